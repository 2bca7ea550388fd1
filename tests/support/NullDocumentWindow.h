// A document window that answers every request with nothing: the panels and
// documents under test need a window, not its drawing.  Tests derive from it
// and override only the requests they count or forward.
#pragma once

#include "gui/common/DocumentWindow.h"

#include <QImage>

class CNullDocumentWindow : public CDocumentWindow
{
public:
    void UpdateMenus() override {}
    void UpdateGL() override {}
    void RefreshAnimateBar() override {}
    void RefreshPropertyPanel() override {}
    void RefreshSurfacesPanel() override {}
    void RefreshSpectraPanel() override {}
    void RefreshSimilaritiesPanel() override {}
    void UpdateColorPanel(int) override {}
    void ViewTriggered() override {}
    bool IsBuildPanelVisible() const override { return false; }
    QOpenGLWidget* ViewWidget() const override { return nullptr; }
    QImage ViewImage(int) override { return {}; }
    void FitViewToScene() override {}
};
