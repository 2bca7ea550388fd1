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
    const CHostsPrefs& hosts = GetHostsPrefs();
    for (int i = 0; i < hosts.Count(); ++i) {
        m_pHosts->addItem(QString::fromStdString(hosts.GetHost(i)->m_name));
        if (hosts.GetHost(i) == hosts.GetDefault())
            m_pHosts->setCurrentRow(i);
    }
    pLayout->addWidget(m_pHosts);
    m_pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    pLayout->addWidget(m_pButtons);
    connect(m_pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

std::string CSubmitDialog::SelectedHost()
{
    const QList<QListWidgetItem*> selected = m_pHosts->selectedItems();
    CHostsPrefs& hosts = GetHostsPrefs();
    CHostPrefs* pHost = selected.isEmpty() ? nullptr : hosts.GetHost(m_pHosts->row(selected.first()));
    hosts.SetDefault(pHost);
    if (pHost == nullptr || pHost->m_name == "localhost")
        return {};
    return pHost->m_name;
}
