/*
 * Draws one line of text whose size hint depends on the font alone, so SetText needs only a
 * repaint and no new layout.
 */
#include "gui/databases/StatusLine.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

CStatusLine::CStatusLine(QWidget* pParent) : QWidget(pParent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void CStatusLine::SetText(const QString& text)
{
    // Setting the same text again costs no repaint.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(m_text);
    update();
}

// Shortened afresh at each call, so it follows the current width and font.
QString CStatusLine::ShownText() const
{
    return fontMetrics().elidedText(m_text, Qt::ElideRight, contentsRect().width());
}

QSize CStatusLine::sizeHint() const
{
    return {0, fontMetrics().height()};
}

QSize CStatusLine::minimumSizeHint() const
{
    return sizeHint();
}

void CStatusLine::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty())
        return;
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, palette(),
                          isEnabled(), ShownText(), foregroundRole());
}

void CStatusLine::changeEvent(QEvent* pEvent)
{
    // The height comes from the font, so the layout has to ask for the size hint again.
    if (pEvent->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(pEvent);
}
