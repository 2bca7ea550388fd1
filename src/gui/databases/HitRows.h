#pragma once

// Hits of the name-index searchers (molecular, reaction) in their tables: the
// record handle travels in the hit and stays with the row's first cell
// (Qt::UserRole), to be checked against the live index when it is used.
#include "gui/common/NameDatabase.h"

#include <QMetaType>
#include <QTableWidget>

#include <initializer_list>
#include <vector>

class CSearchHit;
class QString;
class QTableWidgetItem;

Q_DECLARE_METATYPE(CRecordHandle)

void SetHitRecordHandle(CSearchHit& hit, const CRecordHandle& handle);
CRecordHandle HitRecordHandle(const CSearchHit& hit);
// The handle kept with the cell; an empty handle when it holds none.
CRecordHandle ItemRecordHandle(const QTableWidgetItem& item);
// Sets the cells of an empty row to the texts, one per column from column 0,
// the first cell a CHitItem keeping the handle.  The table must not be
// sorting: a sorting table would move the row while its cells are set.
void SetHitRowTexts(QTableWidget& table, int row, std::initializer_list<const QString*> texts,
                    const CRecordHandle& handle);

// The rows whose cell in the column is selected and holds an item, in the
// selection's order, as QTableWidget::selectedItems lists those cells.  The
// rows come from the selection's indexes: a cell asked for its own row
// searches every cell of the table once the table has been sorted.
std::vector<int> SelectedRowsInColumn(const QTableWidget& table, int column);

// Appends an empty row and has fill(row) set its cells, with the table's
// sorting held off meanwhile.
template <class Fill>
void AppendTableRow(QTableWidget& table, Fill fill);

template <class Fill>
void AppendTableRow(QTableWidget& table, Fill fill)
{
    const bool sorting = table.isSortingEnabled();
    table.setSortingEnabled(false);
    const int row = table.rowCount();
    table.insertRow(row);
    fill(row);
    table.setSortingEnabled(sorting);
}
