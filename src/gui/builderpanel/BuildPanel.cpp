#include "gui/builderpanel/BuildPanel.h"

#include <QStackedWidget>

CBuildPanel::CBuildPanel(QWidget* pMainWindow) : QDockWidget(tr("Builder"), pMainWindow)
{
    setObjectName("BuildPanel");
    m_pStack = new QStackedWidget(this);
    m_pPreview = new QWidget(m_pStack);
    m_pStack->addWidget(m_pPreview);
    setWidget(m_pStack);
}

void CBuildPanel::UpdateDisplayStack()
{
    m_pStack->setCurrentWidget(m_pPreview);
}

void CBuildPanel::RepaintPreview()
{
    m_pPreview->update();
}

void CBuildPanel::EntryTriggered()
{
    // The entry page and its fragment choice come with the builder panels.
}

void CBuildPanel::showEvent(QShowEvent* pEvent)
{
    QDockWidget::showEvent(pEvent);
    emit shown();
}

void CBuildPanel::closeEvent(QCloseEvent* pEvent)
{
    QDockWidget::closeEvent(pEvent);
    emit closed();
}

void CBuildPanel::mousePressEvent(QMouseEvent* pEvent)
{
    QDockWidget::mousePressEvent(pEvent);
    emit clicked();
}
