/*
 * Fills the widget's whole rectangle with m_color made opaque, then lets QFrame draw its sunken
 * border over the edges of that fill.
 */
#include "gui/common/ColorSample.h"

#include <QPainter>

CColorSample::CColorSample(QWidget* pParent) : QFrame(pParent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
}

QSize CColorSample::sizeHint() const
{
    return {50, 50};
}

void CColorSample::paintEvent(QPaintEvent* pEvent)
{
    {
        QPainter painter(this);
        painter.fillRect(rect(),
                         QColor::fromRgb(qRgb(qRed(m_color), qGreen(m_color), qBlue(m_color))));
    }
    QFrame::paintEvent(pEvent);
}
