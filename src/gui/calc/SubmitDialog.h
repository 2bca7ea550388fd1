#pragma once

// The host choice of the Submit command: one table row per calculation host
// with its protocol.  Built for one submission and destroyed after it.
#include "gui/calc/SubmitDialogForm.h"

#include <QDialog>

#include <string>

class QDialogButtonBox;
class QTableWidget;

class CSubmitDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CSubmitDialog(QWidget* pMainWindow);

    QTableWidget* HostsTable() const { return m_form.m_pHostsTable; }
    QDialogButtonBox* ButtonBox() const { return m_form.m_pButtonBox; }
    // Makes the selected row the default host of the program-wide list (none
    // without a selection) and answers its name, empty for "localhost" or none.
    std::string SelectedHost();

private:
    Ui::SubmitDialog m_form;
};
