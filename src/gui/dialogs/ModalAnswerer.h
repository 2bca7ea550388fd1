#pragma once

// Every modal question of the program runs through RunModal or AskSaveFileName.
// Normally they run the dialog; while a CModalAnswerer is installed (tests) it
// answers instead, so no question ever waits for a person.
#include <QString>

#include <optional>

class QDialog;
class QWidget;

class CModalAnswerer
{
public:
    virtual ~CModalAnswerer() = default;
    // Answers the dialog by finishing it (for a message box: clicking a button).
    virtual void Answer(QDialog& dialog) = 0;
    // The path a file dialog would return; nullopt when it was cancelled.
    virtual std::optional<QString> AnswerPath(const QString& caption) = 0;
};

// Installs the answerer for all later questions; nullptr restores the dialogs.
// Not owned: whoever installs it removes it before it goes.
void SetModalAnswerer(CModalAnswerer* pAnswerer);
// The installed answerer, null when the dialogs run.
CModalAnswerer* GetModalAnswerer();

// Runs the dialog modally, or hands it to the installed answerer.
int RunModal(QDialog& dialog);

// A save-file dialog; nullopt when cancelled.
std::optional<QString> AskSaveFileName(QWidget* pParent, const QString& caption,
                                       const QString& directory, const QString& filter);
