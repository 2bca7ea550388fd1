/*
 * Keeps the column widths in a map beside the view, so that ResetModel can set them again after a
 * reset, and announces the widget's end while it still has a document.
 */
#include "gui/common/SpreadsheetWidget.h"

#include <QAbstractItemModel>

CSpreadsheetWidget::CSpreadsheetWidget(CQuorDoc* pDocument, QWidget* pParent)
    : QTableView(pParent), m_pDocument(pDocument)
{}

CSpreadsheetWidget::~CSpreadsheetWidget()
{
    if (m_pDocument != nullptr)
        emit unregistering(this);
}

void CSpreadsheetWidget::ResetModel()
{
    reset();
    // The model's new columns take the widths set for them.
    for (const auto& [column, width] : m_columnWidths)
        QTableView::setColumnWidth(column, width);
}

void CSpreadsheetWidget::Refresh()
{
    viewport()->update();
}

void CSpreadsheetWidget::SetColumnWidth(int column, int width)
{
    // Negative widths are refused, which keeps -1 free to mean "none set" in ColumnWidth.
    if (column < 0 || width < 0)
        return;
    m_columnWidths[column] = width;
    QTableView::setColumnWidth(column, width);
}

int CSpreadsheetWidget::ColumnWidth(int column) const
{
    const auto found = m_columnWidths.find(column);
    return found == m_columnWidths.end() ? -1 : found->second;
}
