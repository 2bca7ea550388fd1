#include "gui/databases/StandardNamesDialog.h"

#include "gui/common/NameDatabase.h"
#include <QListWidget>
#include <QVBoxLayout>

CStandardNamesDialog::CStandardNamesDialog(QWidget* pMainWindow)
    : QWidget(pMainWindow, Qt::Tool | Qt::FramelessWindowHint)
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(2, 2, 2, 2);
    m_pList = new QListWidget(this);
    pLayout->addWidget(m_pList);
    hide();
}

void CStandardNamesDialog::SetEntry(const CMolecule* pMolecule, const std::string& name)
{
    m_pList->clear();
    if (pMolecule != nullptr && !name.empty())
        m_pList->addItem(QString::fromStdString(name));
}

QSize CStandardNamesDialog::sizeHint() const
{
    return {240, 160};
}

int CStandardNamesDialog::EntryCount() const
{
    return m_pList->count();
}
