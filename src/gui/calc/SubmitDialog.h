#pragma once

// The host choice of the Submit command: one row per calculation host.
// Built for one submission and destroyed after it.
#include <QDialog>

#include <string>

class QDialogButtonBox;
class QListWidget;

class CSubmitDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CSubmitDialog(QWidget* pMainWindow);

    QListWidget* HostList() const { return m_pHosts; }
    QDialogButtonBox* ButtonBox() const { return m_pButtons; }
    // Makes the selected row the default host of the program-wide list (none
    // without a selection) and answers its name, empty for "localhost" or none.
    std::string SelectedHost();

private:
    QListWidget* m_pHosts = nullptr;
    QDialogButtonBox* m_pButtons = nullptr;
};
