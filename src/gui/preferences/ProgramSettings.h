#pragma once

// The program's settings in the user's settings store at start-up and on
// every save of the preferences, with their problems shown to the user.
#include <functional>
#include <string>

class CQtSettingsStore;

// Shows a settings problem to the user.  The main window installs one that
// shows a warning box and removes it when it goes; while none is installed
// problems go to standard error.
using CSettingsProblemReporter = std::function<void(const std::string& text)>;
void SetSettingsProblemReporter(CSettingsProblemReporter reporter);
void ReportSettingsProblem(const std::string& text);

// "Unable to save the preferences: <file>", for a store whose sync failed.
void ReportSaveFailure(const CQtSettingsStore& store);

// Start-up: the check of the settings file (MendSettingsFile), the
// preferences, colours, radii and hosts file, then the normalisation of the
// job limits and directory lists.  Damaged lines or an unreadable settings
// file, unreadable values, a directory list with an invalid entry and a
// failed write are reported together, in one message.
void LoadProgramSettings();

// Saves the whole preferences record; false, after reporting it, when the
// store could not be written.
bool SaveProgramPreferences();
