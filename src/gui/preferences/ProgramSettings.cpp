/*
 * Brings the stored settings into the program at start-up and writes the preferences record back,
 * turning failures into text for one installed reporter. Loading mends the file on disk before a
 * store's values are read, then loads, and only then normalises, because the last step works on
 * the loaded preferences and may write. Problems met on the way are collected, so start-up never
 * stops at the first one.
 */
#include "gui/preferences/ProgramSettings.h"

#include "core/storage/DebugLog.h"
#include "core/storage/Preferences.h"
#include "core/storage/PreferencesStore.h"
#include "gui/preferences/ColorsIO.h"
#include "gui/preferences/HostsIO.h"
#include "gui/preferences/QtSettingsStore.h"
#include "gui/preferences/RadiiIO.h"
#include "gui/preferences/SettingsFileCheck.h"

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Set by the main window for its lifetime, GUI thread only.
CSettingsProblemReporter& Reporter()
{
    // Built on first use and empty until a reporter is installed, which is what sends early
    // problems to standard error.
    static CSettingsProblemReporter reporter;
    return reporter;
}

std::string SaveFailureText(const CQtSettingsStore& store)
{
    return "Unable to save the preferences: " + store.FileName();
}

std::string UnreadableKeysText(const std::vector<std::string>& keys)
{
    std::string text = "Settings whose stored values could not be read keep their defaults:";
    for (size_t i = 0; i < keys.size(); ++i)
        text += (i == 0 ? " " : ", ") + keys[i];
    return text;
}

} // namespace

void SetSettingsProblemReporter(CSettingsProblemReporter reporter)
{
    Reporter() = std::move(reporter);
}

void ReportSettingsProblem(const std::string& text)
{
    DebugLog("%s\n", text.c_str());
    if (Reporter())
        Reporter()(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

void ReportSaveFailure(const CQtSettingsStore& store)
{
    ReportSettingsProblem(SaveFailureText(store));
}

void LoadProgramSettings()
{
    CPreferences& preferences = GetPreferences();
    std::vector<std::string> problems;
    // Mending can replace or move the file, so it has to finish before the loads below.
    if (std::optional<std::string> mended = MendSettingsFile(CQtSettingsStore().FileName()))
        problems.push_back(*mended);
    {
        const CQtSettingsStore store;
        const std::vector<std::string> unreadable = LoadPreferences(preferences, store);
        if (!unreadable.empty())
            problems.push_back(UnreadableKeysText(unreadable));
    }
    (void)CColorsIO::Load();
    (void)CRadiiIO::Load();
    (void)CHostsIO::Read();
    CQtSettingsStore store;
    // The call can add its own entries to the problems, while a false result adds the save
    // failure.
    if (!NormalizePathsAndJobLimits(preferences, store, problems))
        problems.push_back(SaveFailureText(store));
    if (problems.empty())
        return;
    std::string text;
    // Two problems "A" and "B" become "A", a newline and "B", with no newline at either end.
    for (const std::string& problem : problems)
        text += (text.empty() ? "" : "\n") + problem;
    ReportSettingsProblem(text);
}

bool SaveProgramPreferences()
{
    CQtSettingsStore store;
    if (SavePreferences(GetPreferences(), store))
        return true;
    ReportSaveFailure(store);
    return false;
}
