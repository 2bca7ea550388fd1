#pragma once

// The program's settings go to a fresh directory for the guard's lifetime.
// QSettings reads its user directory from the environment once per process,
// so setting XDG_CONFIG_HOME alone does not move a save made after the first
// one: the user path is pointed at the directory too, and back afterwards.

#include "EnvironmentGuard.h"
#include "TempDir.h"

#include <QSettings>
#include <QString>

#include <cstdlib>
#include <string>

class CSettingsPathGuard
{
public:
    CSettingsPathGuard() : m_previous(UserConfigDir()), m_config("XDG_CONFIG_HOME", Path().c_str())
    {
        SetUserPath(Path());
    }
    ~CSettingsPathGuard() { SetUserPath(m_previous); }
    CSettingsPathGuard(const CSettingsPathGuard&) = delete;
    CSettingsPathGuard& operator=(const CSettingsPathGuard&) = delete;

    const std::string& Path() const { return m_dir.Path(); }
    // The program's settings file while the guard lasts.
    std::string File() const { return m_dir / "korvell/Quorvat.conf"; }

private:
    static std::string UserConfigDir()
    {
        if (const char* config = std::getenv("XDG_CONFIG_HOME"))
            return config;
        const char* home = std::getenv("HOME");
        return std::string(home != nullptr ? home : "") + "/.config";
    }
    static void SetUserPath(const std::string& path)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(path));
    }

    CTempDir m_dir;
    std::string m_previous;
    CEnvironmentGuard m_config;
};
