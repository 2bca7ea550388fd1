/*
 * The fixture's constructor points the process-wide state that the dialog uses (environment,
 * settings directory, current window, processor count, problem reporter, hosts) at values of its
 * own, and the destructor and the guard members undo this. A test sets the preferences, opens a
 * dialog without a parent, and drives it through child widgets found by object name. Results are
 * then read from the dialog, the preferences record or the settings store. The window and
 * processor callbacks are plain functions, so they reach the test's values through globals.
 */
#pragma once

// The preferences dialog's tests: a private HOME and settings store, a
// stand-in main window that counts what it is told, the processor count
// given by the test, and the settings problems collected.
#include "gui/preferences/PreferencesDialog.h"

#include "EnvironmentGuard.h"
#include "GuiTestSupport.h"
#include "NullDocumentWindow.h"
#include "PreferencesGuard.h"
#include "TempDir.h"
#include "core/model/RadiusSet.h"
#include "core/storage/Preferences.h"
#include "gui/common/DocumentWindow.h"
#include "gui/common/NameDatabase.h"
#include "gui/preferences/HostsIO.h"
#include "gui/preferences/HostsPrefs.h"
#include "gui/preferences/ProgramSettings.h"
#include "gui/preferences/QtSettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace prefstest {

constexpr uint64_t Bit(int n)
{
    // The one is 64 bits wide before it is shifted, so n may run from 0 to 63; Bit(40) would not
    // fit in a shifted int.
    return uint64_t{1} << n;
}

class CStandInWindow : public CNullDocumentWindow
{
public:
    void UpdateMenus() override { ++m_menus; }
    void UpdateGL() override { ++m_repaints; }
    void RefreshAllPanels() override { ++m_allPanels; }
    void RefreshDatabasesStatus() override { ++m_databases; }
    void RefreshBuildEntry() override { ++m_buildEntry; }
    void UpdateToolbarStyle() override { ++m_toolbars; }
    void RestartAnimation() override { ++m_animation; }

    int m_menus = 0;
    int m_repaints = 0;
    int m_allPanels = 0;
    int m_databases = 0;
    int m_buildEntry = 0;
    int m_toolbars = 0;
    int m_animation = 0;
};

inline CStandInWindow* g_pWindow = nullptr;
inline long g_processors = 8;

inline CDocumentWindow* StandInWindow()
{
    return g_pWindow;
}

inline long Processors()
{
    return g_processors;
}

class CPreferencesDialogTest : public ::testing::Test
{
protected:
    CPreferencesDialogTest()
        : m_home("HOME", m_dir.Path().c_str()), m_config("XDG_CONFIG_HOME", ConfigDir().c_str()),
          m_radii(g_radiusSet)
    {
        std::filesystem::create_directories(ConfigDir());
        // Qt works out its default settings directory once per process, so the environment
        // variable alone would not move it for a later test. The call affects QSettings objects
        // made after it.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(ConfigDir()));
        g_pWindow = &m_window;
        CDocumentWindow::SetCurrentSource(&StandInWindow);
        g_processors = 8;
        CPreferencesDialog::SetProcessorCounter(&Processors);
        // The callback holds this fixture's address, so the destructor has to take it out again.
        SetSettingsProblemReporter([this](const std::string& text) { m_problems.push_back(text); });
        GetHostsPrefs().Clear();
        CPreferences& p = GetPreferences();
        p.m_testMode = 0;
        p.m_dialogButtons = 0;
        p.m_databasePaths.clear();
        p.m_reactionPaths.clear();
        p.m_unparsedDirectoryLists.clear();
        p.m_concListQuota = 1;
    }
    ~CPreferencesDialogTest() override
    {
        // Applying a changed list may have started a load, so the indexes stop first, while the
        // temporary directory and the guards still exist; members are destroyed after this body.
        MoleculeNameIndex().Shutdown();
        ReactionNameIndex().Shutdown();
        SetSettingsProblemReporter(nullptr);
        CPreferencesDialog::SetProcessorCounter(nullptr);
        CDocumentWindow::SetCurrentSource(nullptr);
        g_pWindow = nullptr;
        GetHostsPrefs().Clear();
        g_radiusSet = m_radii;
    }

    std::string ConfigDir() const { return m_dir / "config"; }
    static std::optional<std::string> Stored(const std::string& key)
    {
        const CQtSettingsStore store;
        return store.Value(key);
    }
    // Nothing at all was saved to the settings store.
    bool NothingSaved() const
    {
        // The organisation and application names give the path below the directory set in the
        // constructor; the first saved key would create the file.
        return !std::filesystem::exists(ConfigDir() + "/korvell/Quorvat.conf");
    }

    std::unique_ptr<CPreferencesDialog> Open(bool showTestMode = false)
    {
        auto pDialog = std::make_unique<CPreferencesDialog>(nullptr);
        pDialog->Initialize(showTestMode);
        return pDialog;
    }
    template <typename T> static T* Find(const CPreferencesDialog& dialog, const char* name)
    {
        // A missing widget is reported under its name but does not end the test, so the name must
        // match the widget's object name exactly.
        T* pWidget = dialog.findChild<T*>(name);
        EXPECT_NE(pWidget, nullptr) << name;
        return pWidget;
    }
    static bool ApplyEnabled(const CPreferencesDialog& dialog)
    {
        return dialog.ApplyButton()->isEnabled();
    }
    static void Type(QLineEdit* pEdit, const char* text)
    {
        pEdit->setText(text);
        // setText does not send editingFinished, which Qt ties to Return or to losing the focus,
        // so it is sent by hand.
        emit pEdit->editingFinished();
    }

    // The order of these members matters: the guards take their values from the directory's path,
    // so it is built before them and removed after them.
    CTempDir m_dir;
    CEnvironmentGuard m_home;
    CEnvironmentGuard m_config;
    CPreferencesGuard m_preferences;
    RadiusSet m_radii;
    CStandInWindow m_window;
    std::vector<std::string> m_problems;
};

} // namespace prefstest
