#pragma once

// The property page of a picked plot curve: the tabs "Curve" (the curve
// pane) and "Scale" (the curve's own axis).
#include "gui/properties/PropertyLevel.h"

class CPropertyAxisPane;
class CPropertyCurvePane;
class QTabWidget;

class CPropertyCurveLevel : public CPropertyLevel
{
public:
    CPropertyCurveLevel();
    // Refreshes both panes; a refresh caused by the axis pane's edit keeps
    // "Scale" in front, any other brings "Curve" forward.
    void Update() override;

    QTabWidget* Tabs() const { return m_pTabs; }
    CPropertyCurvePane* CurvePane() const { return m_pCurvePane; }
    CPropertyAxisPane* AxisPane() const { return m_pAxisPane; }

private:
    QTabWidget* m_pTabs = nullptr;
    CPropertyCurvePane* m_pCurvePane = nullptr;
    CPropertyAxisPane* m_pAxisPane = nullptr;
};
