/*
 * Table cells that sort by a stored place and fall back to their text; both constructors set the
 * item type that the casts to CHitItem rely on.
 */
#include "gui/databases/HitItem.h"

CHitItem::CHitItem(const QString& text) : QTableWidgetItem(text, kType) {}

CHitItem::CHitItem(const QIcon& icon, const QString& text) : QTableWidgetItem(icon, text, kType) {}

bool CHitItem::operator<(const QTableWidgetItem& other) const
{
    if (m_place >= 0 && other.type() == kType) {
        const int otherPlace = static_cast<const CHitItem&>(other).m_place;
        if (otherPlace >= 0)
            return m_place < otherPlace;
    }
    return QTableWidgetItem::operator<(other);
}

CHitItem* CHitItem::Of(QTableWidgetItem* pItem)
{
    return pItem != nullptr && pItem->type() == kType ? static_cast<CHitItem*>(pItem) : nullptr;
}
