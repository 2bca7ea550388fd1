#include "gui/properties/SpectraPanel.h"

CSpectraPanel::CSpectraPanel(QWidget* pMainWindow) : QDockWidget(tr("Spectra"), pMainWindow)
{
    setObjectName("SpectraPanel");
}

void CSpectraPanel::UpdateSpectra()
{
    // The spectrum widgets come with the spectra panel itself.
    ++m_updateCount;
}

void CSpectraPanel::showEvent(QShowEvent* pEvent)
{
    QDockWidget::showEvent(pEvent);
    emit shown();
}

void CSpectraPanel::hideEvent(QHideEvent* pEvent)
{
    QDockWidget::hideEvent(pEvent);
    emit hidden();
}
