/*
 * Holds a borrowed icon and a caption, replaced together by updateIcon and drawn at each repaint.
 */
#include "gui/builderpanel/BuildPanelFragmentIcon.h"

#include <QIcon>
#include <QPainter>

CBuildPanelFragmentIcon::CBuildPanelFragmentIcon(QWidget* pParent) : QWidget(pParent)
{
    setBackgroundRole(QPalette::Window);
    // Qt fills the background before paintEvent, which wipes the previous icon.
    setAutoFillBackground(true);
}

QSize CBuildPanelFragmentIcon::sizeHint() const
{
    return {224, 120};
}

void CBuildPanelFragmentIcon::updateIcon(QIcon* pIcon, const QString& text)
{
    m_pIcon = pIcon;
    m_text = text;
    update();
}

void CBuildPanelFragmentIcon::mousePressEvent(QMouseEvent*)
{
    emit clicked();
}

void CBuildPanelFragmentIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(QFont("Helvetica", 14, QFont::Bold, false));
    if (m_pIcon != nullptr)
        m_pIcon->paint(&painter, rect(), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    // Drawn after the icon so that the caption lies on top.
    if (!m_text.isEmpty())
        painter.drawText(rect(), Qt::AlignCenter, m_text);
}
