#include "gui/calc/SubmitDialog.h"

#include "gui/preferences/HostsPrefs.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

CSubmitDialog::CSubmitDialog(QWidget* pMainWindow) : QDialog(pMainWindow)
{
    m_form.setupUi(this);
    QTableWidget* pTable = m_form.m_pHostsTable;
    pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    pTable->setSelectionMode(QAbstractItemView::SingleSelection);
    pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pTable->verticalHeader()->hide();
    pTable->horizontalHeader()->setStretchLastSection(true);
    const CHostsPrefs& hosts = GetHostsPrefs();
    pTable->setRowCount(hosts.Count());
    for (int i = 0; i < hosts.Count(); ++i) {
        const CHostPrefs* pHost = hosts.GetHost(i);
        pTable->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(pHost->m_name)));
        pTable->setItem(i, 1, new QTableWidgetItem(QString::fromStdString(pHost->m_protocol)));
        if (pHost == hosts.GetDefault())
            pTable->selectRow(i);
    }
    QDialogButtonBox* pButtons = m_form.m_pButtonBox;
    pButtons->button(QDialogButtonBox::Ok)->setText(tr("Submit"));
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

std::string CSubmitDialog::SelectedHost()
{
    const QList<QTableWidgetItem*> selected = m_form.m_pHostsTable->selectedItems();
    CHostsPrefs& hosts = GetHostsPrefs();
    CHostPrefs* pHost = selected.isEmpty() ? nullptr : hosts.GetHost(selected.first()->row());
    hosts.SetDefault(pHost);
    if (pHost == nullptr || pHost->m_name == "localhost")
        return {};
    return pHost->m_name;
}
