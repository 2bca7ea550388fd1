#pragma once

// The plots dialog, run modally by the Plots command and refreshed before
// each run.  Kept by the main window.
#include <QDialog>

class CPlotsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CPlotsDialog(QWidget* pMainWindow);

    // Refreshes the dialog's lists before it runs.
    void Refresh();
    int RefreshCount() const { return m_refreshCount; }

private:
    int m_refreshCount = 0;
};
