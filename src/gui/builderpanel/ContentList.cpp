#include "gui/builderpanel/ContentList.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace {
constexpr const char* kMoleculeListFormat = "Quorvat Molecule List R3";

const QMimeData* ClipboardMolecules()
{
    const QMimeData* pData = QApplication::clipboard()->mimeData();
    return pData != nullptr && pData->hasFormat(kMoleculeListFormat) ? pData : nullptr;
}
} // namespace

CContentList::CContentList(QWidget* pParent) : QListWidget(pParent) {}

bool CContentList::CanDelete() const
{
    return !m_readOnly && currentRow() >= 0;
}

bool CContentList::CanPaste() const
{
    return !m_readOnly && ClipboardMolecules() != nullptr;
}

void CContentList::Paste()
{
    const QMimeData* pData = ClipboardMolecules();
    if (m_readOnly || pData == nullptr)
        return;
    auto* pItem = new QListWidgetItem(tr("Fragment %1").arg(count() + 1), this);
    pItem->setData(Qt::UserRole, pData->data(kMoleculeListFormat));
    setCurrentItem(pItem);
}
