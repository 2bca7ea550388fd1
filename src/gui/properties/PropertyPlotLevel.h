#pragma once

// The property page of a picked plot: the tabs "Plot" (the plot pane),
// "X-Scale" (the X axis) and, for an XYZ plot, "Y-Scale" (the Y axis).
#include "gui/properties/PropertyLevel.h"

class CPropertyAxisPane;
class CPropertyPlotPane;
class QTabWidget;

class CPropertyPlotLevel : public CPropertyLevel
{
public:
    CPropertyPlotLevel();
    // Refreshes the panes; a refresh caused by an axis pane's edit keeps
    // that pane in front, any other brings "Plot" forward.
    void Update() override;

    QTabWidget* Tabs() const { return m_pTabs; }
    CPropertyPlotPane* PlotPane() const { return m_pPlotPane; }
    CPropertyAxisPane* XAxisPane() const { return m_pXAxisPane; }
    CPropertyAxisPane* YAxisPane() const { return m_pYAxisPane; }

private:
    QTabWidget* m_pTabs = nullptr;
    CPropertyPlotPane* m_pPlotPane = nullptr;
    CPropertyAxisPane* m_pXAxisPane = nullptr;
    CPropertyAxisPane* m_pYAxisPane = nullptr;
};
