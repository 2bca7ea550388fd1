#include "gui/calc/SubmitDialog.h"

#include "gui/preferences/HostsPrefs.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

CSubmitDialog::CSubmitDialog(QWidget* pMainWindow) : QDialog(pMainWindow)
{
    setObjectName("SubmitDialog");
    setWindowTitle(tr("Submit"));
    auto* pLayout = new QVBoxLayout(this);
    m_pHosts = new QListWidget(this);
    for (const std::string& host : g_hostsPrefs.m_hosts)
        m_pHosts->addItem(QString::fromStdString(host));
    if (g_hostsPrefs.m_current >= 0 && g_hostsPrefs.m_current < m_pHosts->count())
        m_pHosts->setCurrentRow(g_hostsPrefs.m_current);
    pLayout->addWidget(m_pHosts);
    m_pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    pLayout->addWidget(m_pButtons);
    connect(m_pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

std::string CSubmitDialog::SelectedHost()
{
    const QList<QListWidgetItem*> selected = m_pHosts->selectedItems();
    g_hostsPrefs.m_current = selected.isEmpty() ? -1 : m_pHosts->row(selected.first());
    const std::string host = g_hostsPrefs.CurrentHost();
    return host == "localhost" ? std::string() : host;
}
