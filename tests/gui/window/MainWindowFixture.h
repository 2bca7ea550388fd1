#pragma once

// The setting the main-window tests share: a settings store and support
// directory of the test's own, default preferences, and a session set as the
// program's. The main window is made on first use and goes before the
// session's documents are closed (their leftover changes discarded).
#include "../document/DocumentFixtures.h"
#include "GuiTestSupport.h"
#include "PreferencesGuard.h"
#include "core/model/Center.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/window/MainWindow.h"

#include <QCoreApplication>
#include <QSettings>

#include <memory>
#include <vector>

// The atoms' positions in order, three values an atom.
inline std::vector<double> Coordinates(const CMolecule& molecule)
{
    std::vector<double> xyz;
    for (const auto& pAtom : molecule.m_geometry.m_atoms) {
        double p[3];
        pAtom->GetPosition(p);
        xyz.insert(xyz.end(), p, p + 3);
    }
    return xyz;
}

class CMainWindowFixture : public ::testing::Test
{
protected:
    // supportDir: where the program finds its libraries; by default an empty
    // directory of the test's own.
    explicit CMainWindowFixture(const char* supportDir = nullptr)
        : m_support("QUORVAT_SUPPORT_DIR", supportDir ? supportDir : m_bundle.Path().c_str())
    {
        QCoreApplication::setOrganizationName("Korvellation");
        QCoreApplication::setApplicationName("QuorvatTest");
        // Qt keeps the first settings directory of the process; this test's own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_config.Path()));
        GetPreferences() = CPreferences();
        g_pSession = &m_session;
    }
    ~CMainWindowFixture() override
    {
        m_pWindow.reset();
        CloseAllDiscarding(m_session);
        g_pSession = nullptr;
    }

    CMainWindow& Window()
    {
        if (!m_pWindow)
            m_pWindow = std::make_unique<CMainWindow>();
        return *m_pWindow;
    }

    // A new document of molecules read from the XYZ texts; the first is in focus.
    CQuorDoc* XyzDocument(const std::vector<const char*>& texts)
    {
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        for (size_t i = 0; i < texts.size(); ++i)
            ReadXyz(*pDocument->NewMolecule(-1, "", i == 0), texts[i]);
        return pDocument;
    }

    CQuorDoc* WaterDocument(int molecules)
    {
        return XyzDocument(std::vector<const char*>(static_cast<size_t>(molecules), kWaterXyz));
    }

    CConfigHomeGuard m_config;
    CTempDir m_bundle;
    CEnvironmentGuard m_support;
    CPreferencesGuard m_preferences;
    CQuorSession m_session;
    std::unique_ptr<CMainWindow> m_pWindow;
};
