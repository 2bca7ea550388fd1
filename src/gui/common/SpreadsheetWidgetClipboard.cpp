// The spreadsheet table's copy and paste of cell blocks.
#include "gui/common/SpreadsheetWidget.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QMimeData>

bool CSpreadsheetWidget::CanCopy() const
{
    const QItemSelectionModel* pSelection = selectionModel();
    // The size counts ranges, not cells: one block of 3 by 4 cells gives 1, two separate blocks
    // give 2, and no selection gives 0. Copy relies on this when it takes only the first range.
    return model() != nullptr && pSelection != nullptr && pSelection->selection().size() == 1;
}

bool CSpreadsheetWidget::CanPaste() const
{
    const QMimeData* pData = QApplication::clipboard()->mimeData();
    return CanCopy() && pData != nullptr && pData->hasText();
}

void CSpreadsheetWidget::Copy()
{
    if (!CanCopy())
        return;
    const QItemSelectionRange range = selectionModel()->selection().first();
    QStringList lines;
    for (int row = range.top(); row <= range.bottom(); ++row) {
        QStringList cells;
        for (int column = range.left(); column <= range.right(); ++column)
            cells << model()->index(row, column).data().toString();
        lines << cells.join('\t');
    }
    QApplication::clipboard()->setText(lines.join('\n'));
}

void CSpreadsheetWidget::Paste()
{
    const QModelIndex start = currentIndex();
    // Only the current cell matters here; the extent of the selection does not limit what is
    // written.
    if (model() == nullptr || !start.isValid())
        return;
    const QStringList lines = QApplication::clipboard()->text().split('\n');
    for (int r = 0; r < lines.size(); ++r) {
        const QStringList cells = lines[r].split('\t');
        for (int c = 0; c < cells.size(); ++c) {
            // With the current cell at row 2, column 1, the text "a", tab, "b", newline, "c" puts
            // a at (2, 1), b at (2, 2) and c at (3, 1).
            const QModelIndex index = model()->index(start.row() + r, start.column() + c);
            if (index.isValid())
                model()->setData(index, cells[c]);
        }
    }
}
