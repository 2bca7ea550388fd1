#include "gui/preferences/SpreadsheetHeaderView.h"

#include "gui/preferences/SpreadsheetModel.h"

#include <QEvent>

CSpreadsheetHeaderView::CSpreadsheetHeaderView(QWidget* pParent)
    : QHeaderView(Qt::Horizontal, pParent)
{
    // As a table view's own header is made.
    setSectionsClickable(true);
    setHighlightSections(true);
    KeepMinimumSectionSize();
}

// Left unset, the minimum section size is worked out from the font again for
// every section Qt lays out, on every change of the column count; set, it is
// read as it stands.  It is set to what Qt would work out, again whenever the
// font or style changes.
void CSpreadsheetHeaderView::KeepMinimumSectionSize()
{
    setMinimumSectionSize(-1);
    setMinimumSectionSize(minimumSectionSize());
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
    const bool handled = QHeaderView::event(pEvent);
    if (pEvent->type() == QEvent::StyleChange || pEvent->type() == QEvent::FontChange)
        KeepMinimumSectionSize();
    return handled;
}
