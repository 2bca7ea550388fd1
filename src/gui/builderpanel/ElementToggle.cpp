/*
 * Wraps one element's symbol and name in a checkable action and reports drags that end outside the
 * button to the chooser.
 */
#include "gui/builderpanel/ElementToggle.h"

#include "core/render/ColorTable.h"
#include "gui/builderpanel/ElementChooser.h"

#include <QAction>
#include <QMouseEvent>

CElementToggle::CElementToggle(int element, CElementChooser* pChooser)
    : QToolButton(nullptr), m_atomicNumber(element)
{
    // The element indexes the colour table unchecked, so it must be a valid entry there.
    const CColorEntry& entry = g_colorTable.m_elementColors[element];
    m_pAction = new QAction(QString::fromStdString(entry.m_symbol), pChooser);
    m_pAction->setToolTip(QString::fromStdString(entry.m_name));
    m_pAction->setCheckable(true);
    setDefaultAction(m_pAction);
    connect(this, &QToolButton::triggered, pChooser, &CElementChooser::ElementTriggered);
}

void CElementToggle::enterEvent(QEnterEvent*)
{
    if (!isDown() && !isChecked())
        setDown(true);
}

void CElementToggle::leaveEvent(QEvent*)
{
    if (isDown() && !isChecked())
        setDown(false);
}

void CElementToggle::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() == Qt::LeftButton) {
        // Qt delivers the release to the pressed widget, so the position can be negative or beyond
        // the size; x equal to width() is already outside.
        const QPoint p = pEvent->position().toPoint();
        if (p.x() < 0 || p.y() < 0 || p.x() >= width() || p.y() >= height())
            emit mouseRelease(pEvent->globalPosition().toPoint());
    }
    QToolButton::mouseReleaseEvent(pEvent);
}
