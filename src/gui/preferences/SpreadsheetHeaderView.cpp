#include "gui/preferences/SpreadsheetHeaderView.h"

#include "gui/preferences/SpreadsheetModel.h"

#include <QEvent>

CSpreadsheetHeaderView::CSpreadsheetHeaderView(QWidget* pParent)
    : QHeaderView(Qt::Horizontal, pParent)
{
    // As a table view's own header is made.
    setSectionsClickable(true);
    setHighlightSections(true);
}

// The font and style are compared, not only followed by their change events:
// the header's viewport hears of a new font first, and has the table lay the
// header out again before the header itself is told.
QSize CSpreadsheetHeaderView::sizeHint() const
{
    if (count() < CSpreadsheetModel::kColumnLabelCycle)
        return QHeaderView::sizeHint();
    if (!m_everyLabel.isValid() || m_measuredFont != font() || m_pMeasuredStyle != style()) {
        m_everyLabel = QHeaderView::sizeHint();
        m_measuredFont = font();
        m_pMeasuredStyle = style();
    }
    return m_everyLabel;
}

// A style sheet may change how the labels are drawn within the same style.
bool CSpreadsheetHeaderView::event(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::StyleChange)
        m_everyLabel = QSize();
    return QHeaderView::event(pEvent);
}
