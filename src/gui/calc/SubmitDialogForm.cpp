/*
 * Builds the submit dialog's widgets: setupUi creates them under the given dialog and then calls
 * retranslateUi for the texts. The order matters, because retranslateUi works on the table that
 * setupUi has created. The dialog owns the widgets through Qt's parent links; this object only
 * keeps pointers to them.
 */
#include "gui/calc/SubmitDialogForm.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMetaObject>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Ui {

void SubmitDialog::setupUi(QDialog* pHost)
{
    if (pHost->objectName().isEmpty())
        pHost->setObjectName("SubmitDialog");
    pHost->resize(358, 237);
    vboxLayout = new QVBoxLayout(pHost);
    vboxLayout->setSpacing(6);
    vboxLayout->setContentsMargins(9, 9, 9, 9);
    vboxLayout->setObjectName("vboxLayout");
    m_pHostsTable = new QTableWidget(pHost);
    m_pHostsTable->setObjectName("m_pHostsTable");
    vboxLayout->addWidget(m_pHostsTable);
    m_pButtonBox = new QDialogButtonBox(pHost);
    m_pButtonBox->setObjectName("m_pButtonBox");
    m_pButtonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    vboxLayout->addWidget(m_pButtonBox);
    retranslateUi(pHost);
    // Connects slots of the dialog by the pattern on_name_signal, so the children's object names
    // have to be set before.
    QMetaObject::connectSlotsByName(pHost);
}

void SubmitDialog::retranslateUi(QDialog* pHost)
{
    pHost->setWindowTitle(QCoreApplication::translate("SubmitDialog", "Submit"));
    if (m_pHostsTable->columnCount() < 2)
        m_pHostsTable->setColumnCount(2);
    // The table owns its header items and deletes those that are replaced, so this can run again.
    m_pHostsTable->setHorizontalHeaderItem(
        0, new QTableWidgetItem(QCoreApplication::translate("SubmitDialog", "Host")));
    m_pHostsTable->setHorizontalHeaderItem(
        1, new QTableWidgetItem(QCoreApplication::translate("SubmitDialog", "Protocol")));
}

} // namespace Ui
