#pragma once

// The larger editor of the free option text of the calculation keyword line.
#include <QDialog>

#include <string>

class CCalcParser;
class QTextEdit;

class CCalculationsOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CCalculationsOptionsDialog(QWidget* pParent = nullptr);

    void SetText(const std::string& text);
    std::string Text() const;
    QTextEdit* Editor() const { return m_pEditor; }

public slots:
    void okClicked();
    void cancelClicked();

private:
    QTextEdit* m_pEditor = nullptr;
};

// The Options command of the calculations dialog: the parser's free option
// text in the dialog; when accepted it becomes the free text, and the line is
// built and parsed again, so that a known keyword moves into its field.
// False, nothing changed, when cancelled.
bool EditFreeOptions(CCalcParser& parser, QWidget* pParent);
