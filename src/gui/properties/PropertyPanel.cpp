#include "gui/properties/PropertyPanel.h"

CPropertyPanel::CPropertyPanel(QWidget* pMainWindow) : QDockWidget(tr("Properties"), pMainWindow)
{
    setObjectName("PropertyPanel");
    m_pPreview = new QWidget(this);
    setWidget(m_pPreview);
}

void CPropertyPanel::UpdatePropertyPanel()
{
    // The property pages come with the property panel itself.
    ++m_updateCount;
}

void CPropertyPanel::showEvent(QShowEvent* pEvent)
{
    QDockWidget::showEvent(pEvent);
    emit shown();
}

void CPropertyPanel::hideEvent(QHideEvent* pEvent)
{
    QDockWidget::hideEvent(pEvent);
    emit hidden();
}
