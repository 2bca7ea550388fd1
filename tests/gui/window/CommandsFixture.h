#pragma once

// A shown main window on a fresh settings store and preferences, with the
// session, for the tests of the menu commands, the clipboard and captures.
#include "MainWindowFixture.h"

#include <QTest>

class CCommandsTest : public CMainWindowFixture
{
protected:
    // The main window, shown and active so that keyboard focus works.
    CMainWindow& Window()
    {
        if (!m_pWindow) {
            CMainWindowFixture::Window().show();
            m_pWindow->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(m_pWindow.get()));
        }
        return *m_pWindow;
    }
};
