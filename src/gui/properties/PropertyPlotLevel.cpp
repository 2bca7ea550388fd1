/*
 * Puts the plot pane and two axis panes into tabs and refreshes them from the picked plot. The Y
 * tab comes and goes with the plot's style, while its pane lives as long as the page. After a
 * refresh the tab in front depends on which axis pane, if any, is being edited.
 */
#include "gui/properties/PropertyPlotLevel.h"

#include "core/sheet/Plot.h"
#include "core/storage/EntityClass.h"
#include "gui/properties/PlotSources.h"
#include "gui/properties/PropertyAxisPane.h"
#include "gui/properties/PropertyPlotPane.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The Y tab goes back behind "Plot" (0) and "X-Scale" (1).
constexpr int kYScaleTab = 2;

} // namespace

CPropertyPlotLevel::CPropertyPlotLevel()
{
    m_pTabs = new QTabWidget(this);
    m_pPlotPane = new CPropertyPlotPane(this);
    m_pXAxisPane = new CPropertyAxisPane("X-Axis", this);
    m_pYAxisPane = new CPropertyAxisPane("Y-Axis", this);
    m_pTabs->addTab(m_pPlotPane, tr("Plot"));
    m_pTabs->addTab(m_pXAxisPane, tr("X-Scale"));
    m_pTabs->addTab(m_pYAxisPane, tr("Y-Scale"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pTabs);
}

void CPropertyPlotLevel::Update()
{
    const auto* pPlot = dynamic_cast<const CPlot*>(SinglePickOfClass(QV_PLOT));
    if (pPlot == nullptr)
        return;
    const bool xyz = pPlot->m_plotStyle != 0;
    m_pPlotPane->Update();
    m_pXAxisPane->Update();
    // The tab widget itself records whether the Y tab is in: indexOf gives -1 when it is not, so
    // repeated refreshes neither insert nor remove it twice.
    const int yTab = m_pTabs->indexOf(m_pYAxisPane);
    if (xyz) {
        if (yTab < 0)
            m_pTabs->insertTab(kYScaleTab, m_pYAxisPane, tr("Y-Scale"));
        m_pYAxisPane->Update();
    } else if (yTab >= 0) {
        // The pane stays a child of the level while it is out of the tabs.
        m_pTabs->removeTab(yTab);
        m_pYAxisPane->hide();
    }
    // The Y pane is considered for XYZ plots only, as otherwise it has no tab to bring forward.
    if (m_pXAxisPane->EditDepth() != 0)
        m_pTabs->setCurrentWidget(m_pXAxisPane);
    else if (xyz && m_pYAxisPane->EditDepth() != 0)
        m_pTabs->setCurrentWidget(m_pYAxisPane);
    else
        m_pTabs->setCurrentWidget(m_pPlotPane);
}
