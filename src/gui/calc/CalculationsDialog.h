#pragma once

// The calculations dialog: loaded from the current document before each run;
// it ends with 0 (Cancel), 1 (OK) or 2 (Submit).  Kept by the main window.
#include <QDialog>

class QLabel;
class QPushButton;

class CCalculationsDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kSubmitResult = 2;

    explicit CCalculationsDialog(QWidget* pMainWindow);

    // Fills the dialog from the current document (nothing without one).
    void Load();
    QPushButton* SubmitButton() const { return m_pSubmit; }
    QPushButton* OkButton() const { return m_pOk; }

private:
    QLabel* m_pDocument = nullptr;
    QPushButton* m_pSubmit = nullptr;
    QPushButton* m_pOk = nullptr;
};
