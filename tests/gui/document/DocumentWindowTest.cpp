/*
 * Checks that the static window lookup depends on two settings together: the global session
 * pointer and the main window set through the session. It gives null while either one is missing.
 * The stub counts view fits, so the test also sees the session's static fit call reach the window
 * that was set.
 */
#include "gui/common/DocumentWindow.h"

#include "gui/document/QuorSession.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// A main window that counts the view fits the session asks of it.
class CStubWindow : public CDocumentWindow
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
    void FitViewToScene() override { ++m_fits; }

    int m_fits = 0;
};

// The libraries below the session see exactly the session's main window.
TEST(DocumentWindowTest, CurrentIsTheSessionsMainWindow)
{
    CQuorSession session;
    CStubWindow window;
    EXPECT_EQ(CDocumentWindow::Current(), nullptr);

    g_pSession = &session;
    EXPECT_EQ(CDocumentWindow::Current(), nullptr);
    CQuorSession::SetMainWindow(&window);
    EXPECT_EQ(CDocumentWindow::Current(), &window);
    EXPECT_EQ(CQuorSession::MainWindow(), &window);
    CQuorSession::FitViewToScene();
    EXPECT_EQ(window.m_fits, 1);

    CQuorSession::SetMainWindow(nullptr);
    EXPECT_EQ(CDocumentWindow::Current(), nullptr);
    CQuorSession::SetMainWindow(&window);
    // The window was set again just above, so the null expected next comes from the missing
    // session alone.
    g_pSession = nullptr;
    EXPECT_EQ(CDocumentWindow::Current(), nullptr);
}

} // namespace
