/*
 * Moves a record handle between a search hit and the first cell of a table row, and lists selected
 * rows. The hit keeps pointer and generation as plain members, the cell keeps the whole handle as
 * a QVariant. The pointer is only converted here, not followed.
 */
#include "gui/databases/HitRows.h"

#include "gui/databases/DBInterface.h"
#include "gui/databases/HitItem.h"

#include <QItemSelectionModel>
#include <QTableWidget>
#include <QVariant>

void SetHitRecordHandle(CSearchHit& hit, const CRecordHandle& handle)
{
    hit.m_handle1 = reinterpret_cast<quintptr>(handle.m_pRecord);
    hit.m_generation = handle.m_generation;
}

CRecordHandle HitRecordHandle(const CSearchHit& hit)
{
    return {reinterpret_cast<const CIndexRecord*>(hit.m_handle1), hit.m_generation};
}

CRecordHandle ItemRecordHandle(const QTableWidgetItem& item)
{
    const QVariant value = item.data(Qt::UserRole);
    // A cell without data holds an invalid QVariant, which cannot convert and so gives the empty
    // handle.
    return value.canConvert<CRecordHandle>() ? value.value<CRecordHandle>() : CRecordHandle{};
}

void SetHitRowTexts(QTableWidget& table, int row, std::initializer_list<const QString*> texts,
                    const CRecordHandle& handle)
{
    int column = 0;
    for (const QString* pText : texts) {
        QTableWidgetItem* pItem = column == 0 ? new CHitItem(*pText) : new QTableWidgetItem(*pText);
        if (column == 0)
            pItem->setData(Qt::UserRole, QVariant::fromValue(handle));
        // The table takes ownership of the item.
        table.setItem(row, column++, pItem);
    }
}

std::vector<int> SelectedRowsInColumn(const QTableWidget& table, int column)
{
    std::vector<int> rows;
    const QItemSelectionModel* pSelection = table.selectionModel();
    // A hidden column gives no rows, even when its cells are selected.
    if (pSelection == nullptr || table.isColumnHidden(column))
        return rows;
    for (const QModelIndex& index : pSelection->selectedIndexes())
        if (index.column() == column && !table.isRowHidden(index.row()) &&
            table.item(index.row(), column) != nullptr)
            rows.push_back(index.row());
    return rows;
}
