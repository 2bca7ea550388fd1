#pragma once

// The child widgets of the submit dialog: the table of calculation hosts
// (columns "Host" and "Protocol") above the OK and Cancel buttons.
class QDialog;
class QDialogButtonBox;
class QTableWidget;
class QVBoxLayout;

namespace Ui {

class SubmitDialog
{
public:
    QVBoxLayout* vboxLayout = nullptr;
    QTableWidget* m_pHostsTable = nullptr;
    QDialogButtonBox* m_pButtonBox = nullptr;

    void setupUi(QDialog* pHost);
    void retranslateUi(QDialog* pHost);
};

} // namespace Ui
