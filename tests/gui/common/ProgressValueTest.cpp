// A progress bar's new value, painted with the next update.
#include "gui/common/ProgressValue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace {

class CPaintCounter : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Paint)
            ++m_paints;
        return false;
    }
    int m_paints = 0;
};

} // namespace

// QProgressBar::setValue paints on the spot whenever the change shows; in
// the main window that paint would draw a pending frame of the view too.
TEST(ProgressValueTest, AVisibleChangePaintsWithTheNextUpdateNotAtOnce)
{
    QProgressBar bar;
    bar.setRange(0, 250);
    bar.resize(200, 20);
    bar.show();
    QCoreApplication::processEvents();
    CPaintCounter counter;
    bar.installEventFilter(&counter);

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

TEST(ProgressValueTest, ABarWithUpdatesOffKeepsThemOff)
{
    QProgressBar bar;
    bar.setRange(0, 10);
    bar.setUpdatesEnabled(false);
    SetProgressValue(bar, 7);
    EXPECT_EQ(bar.value(), 7);
    EXPECT_FALSE(bar.updatesEnabled());
}
