/*
 * Holds a session that g_pSession points to during the test, and sets the preferences to their
 * defaults before and after it. Window() creates the main window on its first call, so a test can
 * prepare documents or preferences beforehand. WaterDocument fills a new document through
 * ReadWater, with the first molecule in focus.
 */
#pragma once

// A shown main window on a fresh settings store and preferences, with the
// session, for the tests of the menu commands, the clipboard and captures.
#include "DocumentFixtures.h"
#include "GuiTestSupport.h"
#include "core/model/Molecule.h"
#include "core/storage/Preferences.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/QuorDoc.h"
#include "gui/shell/QuorSession.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSettings>
#include <QTest>

#include <memory>

class CCommandsTest : public ::testing::Test
{
protected:
    CCommandsTest() : m_support("QUORVAT_SUPPORT_DIR", m_bundle.Path().c_str())
    {
        QCoreApplication::setOrganizationName("Korvellation");
        QCoreApplication::setApplicationName("QuorvatTest");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_config.Path()));
        GetPreferences() = CPreferences();
        g_pSession = &m_session;
    }
    ~CCommandsTest() override
    {
        // The window goes first, while the session and its documents still exist. The documents
        // are then closed before g_pSession is cleared.
        m_pWindow.reset();
        CloseAllDiscarding(m_session);
        g_pSession = nullptr;
        GetPreferences() = CPreferences();
    }

    // The main window, shown and active so that keyboard focus works.
    CMainWindow& Window()
    {
        if (!m_pWindow) {
            m_pWindow = std::make_unique<CMainWindow>();
            m_pWindow->show();
            m_pWindow->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(m_pWindow.get()));
        }
        return *m_pWindow;
    }

    CQuorDoc* WaterDocument(int molecules)
    {
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        for (int i = 0; i < molecules; ++i)
            ReadWater(*pDocument->NewMolecule(-1, "", i == 0));
        return pDocument;
    }

    static void ReadWater(CMolecule& molecule)
    {
        CStream text;
        ASSERT_TRUE(text.OpenMemory());
        ASSERT_TRUE(text.WriteText(kWaterXyz));
        // Writing leaves the stream at its end, so without going back to the start ReadXYZ would
        // find no text.
        text.Rewind();
        CMsgStack messages;
        ASSERT_TRUE(molecule.ReadXYZ(text, messages));
    }

    CConfigHomeGuard m_config;
    CTempDir m_bundle;
    CEnvironmentGuard m_support;
    CQuorSession m_session;
    std::unique_ptr<CMainWindow> m_pWindow;
};
