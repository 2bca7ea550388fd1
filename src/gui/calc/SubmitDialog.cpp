/*
 * Fills the host table from the program-wide host list and turns the chosen row back into a host
 * name. Row i of the table stands for host i of that list, so sorting stays off and the list must
 * keep its order while the dialog is open. The chosen host becomes the list's default, which the
 * next dialog selects at the start.
 */
#include "gui/calc/SubmitDialog.h"

#include "gui/preferences/HostsPrefs.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace {

QTableWidgetItem* NewCell(const std::string& text)
{
    auto* pItem = new QTableWidgetItem(QString::fromStdString(text));
    pItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return pItem;
}

// The protocol column's text: the local machine shows as "<local>".
std::string ProtocolText(const CHostPrefs& host)
{
    // A "localhost" entry with a protocol of its own shows that protocol instead.
    return host.m_name == "localhost" && host.m_protocol.empty() ? "<local>" : host.m_protocol;
}

} // namespace

CSubmitDialog::CSubmitDialog(QWidget* pMainWindow) : QDialog(pMainWindow, Qt::Sheet)
{
    m_form.setupUi(this);
    QTableWidget* pTable = m_form.m_pHostsTable;
    pTable->setSortingEnabled(false);
    pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    pTable->setSelectionMode(QAbstractItemView::SingleSelection);
    pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pTable->verticalHeader()->hide();
    pTable->horizontalHeader()->setStretchLastSection(false);
    pTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    pTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    CHostsPrefs& hosts = GetHostsPrefs();
    // Without a default no row would start out selected. The first host is made the default in the
    // shared list at once, before the user accepts anything.
    if (hosts.GetDefault() == nullptr && hosts.Count() > 0)
        hosts.SetDefault(hosts.GetHost(0));
    pTable->setRowCount(hosts.Count());
    for (int i = 0; i < hosts.Count(); ++i) {
        const CHostPrefs* pHost = hosts.GetHost(i);
        pTable->setItem(i, 0, NewCell(pHost->m_name));
        pTable->setItem(i, 1, NewCell(ProtocolText(*pHost)));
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
    // Selecting a row selects its cells together, so the first item is enough to find the row.
    CHostPrefs* pHost = selected.isEmpty() ? nullptr : hosts.GetHost(selected.first()->row());
    hosts.SetDefault(pHost);
    if (pHost == nullptr || pHost->m_name == "localhost")
        return {};
    return pHost->m_name;
}
