// The spreadsheet table's copy and paste of cell blocks.
#include "gui/preferences/SpreadsheetWidget.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTableView>

bool CSpreadsheetWidget::CanCopy() const
{
    const QItemSelectionModel* pSelection = m_pTable->selectionModel();
    return m_pTable->model() != nullptr && pSelection != nullptr &&
           pSelection->selection().size() == 1;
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
    const QAbstractItemModel* pModel = m_pTable->model();
    const QItemSelectionRange range = m_pTable->selectionModel()->selection().first();
    QStringList lines;
    for (int row = range.top(); row <= range.bottom(); ++row) {
        QStringList cells;
        for (int column = range.left(); column <= range.right(); ++column)
            cells << pModel->index(row, column).data().toString();
        lines << cells.join('\t');
    }
    QApplication::clipboard()->setText(lines.join('\n'));
}

void CSpreadsheetWidget::Paste()
{
    QAbstractItemModel* pModel = m_pTable->model();
    const QModelIndex start = m_pTable->currentIndex();
    if (pModel == nullptr || !start.isValid())
        return;
    const QStringList lines = QApplication::clipboard()->text().split('\n');
    for (int r = 0; r < lines.size(); ++r) {
        const QStringList cells = lines[r].split('\t');
        for (int c = 0; c < cells.size(); ++c) {
            // Each cell is looked up afresh: an edit may change the table's shape.
            const QModelIndex index = pModel->index(start.row() + r, start.column() + c);
            if (index.isValid())
                pModel->setData(index, cells[c]);
        }
    }
}
