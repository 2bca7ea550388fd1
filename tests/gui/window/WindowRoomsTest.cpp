// The main window's kept panels and its animation clock, each on its own:
// the panels over a stand-in window that counts its menu updates, the clock
// over the session's documents with no window at all.
#include "gui/window/AnimationClock.h"
#include "gui/window/WindowPanels.h"

#include "MainWindowFixture.h"
#include "NullDocumentWindow.h"
#include "gui/dialogs/HelpPanel.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

class CCountingWindow : public CNullDocumentWindow
{
public:
    void UpdateMenus() override { ++m_menuUpdates; }
    int m_menuUpdates = 0;
};

} // namespace

// The command shows a panel out of view and hides one in view; the window's
// menus hear of each change exactly once, however often it was toggled.
TEST(CWindowPanels, ToggleShowsHidesAndBringsBackAMinimizedPanel)
{
    CCountingWindow window;
    CWindowPanels panels(window);
    bool shown = false;
    CHelpPanel* pPanel = panels.ToggleHelp(shown);
    ASSERT_NE(pPanel, nullptr);
    EXPECT_EQ(pPanel->parent(), &window);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(pPanel->isVisible());
    EXPECT_EQ(window.m_menuUpdates, 1);

    EXPECT_EQ(panels.ToggleHelp(shown), pPanel);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(pPanel->isVisible());
    EXPECT_EQ(window.m_menuUpdates, 2);

    (void)panels.ToggleHelp(shown);
    EXPECT_TRUE(shown);
    EXPECT_EQ(window.m_menuUpdates, 3);

    pPanel->showMinimized();
    QApplication::processEvents();
    EXPECT_EQ(panels.ToggleHelp(shown), pPanel);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(pPanel->isVisible());
    EXPECT_FALSE(pPanel->isMinimized());
    pPanel->hide();
}

// Before any command made a panel, nothing counts as shown, the databases'
// sheets go to the window and every refresh does nothing.
TEST(CWindowPanels, RefreshesOfPanelsNotYetMadeDoNothing)
{
    CCountingWindow window;
    CWindowPanels panels(window);
    const CShownPanels shown = panels.ShownPanels();
    EXPECT_FALSE(shown.m_surfaces || shown.m_properties || shown.m_spectra ||
                 shown.m_similarities || shown.m_colors);
    EXPECT_FALSE(panels.IsColorPanelVisible());
    EXPECT_EQ(panels.ActiveDatabaseWindow(), &window);
    const std::function<void(CWindowPanels&)> refreshes[] = {
        &CWindowPanels::RefreshProperties,       &CWindowPanels::RefreshSpectra,
        &CWindowPanels::RefreshSurfaces,         &CWindowPanels::RefreshSimilarities,
        &CWindowPanels::RefreshDatabasesStatus,  &CWindowPanels::RepaintPropertyPreview,
        &CWindowPanels::RepaintDatabasesPreview, [](CWindowPanels& p) { p.SetColorTarget(3); },
        [](CWindowPanels& p) { p.CloseAll(); }};
    for (const auto& refresh : refreshes)
        refresh(panels);
    EXPECT_EQ(panels.DatabasesPanel(false), nullptr);
    EXPECT_EQ(panels.PropertyPanel(false), nullptr);
    EXPECT_EQ(panels.SpectraPanel(false), nullptr);
    EXPECT_EQ(panels.MonitorWindow(), nullptr);
    EXPECT_EQ(window.m_menuUpdates, 0);
}

using CAnimationClockTest = CMainWindowFixture;

// A tick steps each animating document; with a mouse button held in the view
// the documents wait and the clock keeps running; a tick that moved nothing
// stops the clock only while no button is held.
TEST_F(CAnimationClockTest, StepsAnimatingDocumentsAndStopsOnlyWhenIdleAndUnheld)
{
    QObject owner;
    CAnimationClock clock(owner);
    EXPECT_EQ(clock.Timer()->parent(), &owner);
    EXPECT_FALSE(clock.Timer()->isActive());
    CQuorDoc* pAnimating = WaterDocument(3);
    CQuorDoc* pStill = WaterDocument(2);
    pAnimating->m_animating = 1;
    clock.Restart();
    EXPECT_TRUE(clock.Timer()->isActive());

    EXPECT_EQ(clock.Step(false), CAnimationClock::Tick::Stepped);
    EXPECT_EQ(pAnimating->FocusIndex(), 1);
    EXPECT_EQ(pStill->FocusIndex(), 0);
    EXPECT_EQ(clock.Step(true), CAnimationClock::Tick::Idle);
    EXPECT_EQ(pAnimating->FocusIndex(), 1);
    EXPECT_TRUE(clock.Timer()->isActive());

    pAnimating->m_animating = 0;
    EXPECT_EQ(clock.Step(true), CAnimationClock::Tick::Idle);
    EXPECT_TRUE(clock.Timer()->isActive());
    EXPECT_EQ(clock.Step(false), CAnimationClock::Tick::Idle);
    EXPECT_FALSE(clock.Timer()->isActive());
    clock.Restart();
    EXPECT_FALSE(clock.Timer()->isActive());
}
