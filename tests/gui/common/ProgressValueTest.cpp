// A progress bar's new value, painted with the next update.
#include "gui/common/ProgressValue.h"

#include "PaintCounter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProgressBar>
#include <QWidget>
#include <gtest/gtest.h>

// QProgressBar::setValue paints on the spot whenever the change shows; in
// the main window that paint would draw a pending frame of the view too.
TEST(ProgressValueTest, AVisibleChangePaintsWithTheNextUpdateNotAtOnce)
{
    QProgressBar bar;
    bar.setRange(0, 250);
    bar.resize(200, 20);
    bar.show();
    QCoreApplication::processEvents();
    CPaintCounter counter(bar);

    SetProgressValue(bar, 125);
    EXPECT_EQ(bar.value(), 125);
    EXPECT_EQ(counter.m_paints, 0);
    EXPECT_TRUE(bar.updatesEnabled());
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.m_paints, 1);

    // The same value again asks for nothing.
    SetProgressValue(bar, 125);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.m_paints, 1);
}

// Updates turned off by the bar's window come back with the window's.
TEST(ProgressValueTest, ABarUnderAWindowWithUpdatesOffFollowsTheWindow)
{
    QWidget window;
    auto* pBar = new QProgressBar(&window);
    pBar->setRange(0, 10);
    window.setUpdatesEnabled(false);
    SetProgressValue(*pBar, 7);
    EXPECT_EQ(pBar->value(), 7);
    EXPECT_FALSE(pBar->updatesEnabled());
    window.setUpdatesEnabled(true);
    EXPECT_TRUE(pBar->updatesEnabled());
}
