#pragma once

// Folders of one process alone for everything the program finds through the
// environment: HOME (preferences, ~/.quorvatrc and its job registry), the XDG
// configuration, data and state folders, and the runtime folder (the job
// directory, the job monitor serving it and its port file).  Jobs the same
// user runs elsewhere, and their notices, cannot reach the process then, nor
// can its own reach the user's.  The cache folder stays the user's: the
// program keeps nothing there, and the font and GL caches are slow to rebuild.
// The folders go with the object.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>

class CPrivateUserFolders
{
public:
    // Made under TMPDIR (else /tmp) as "<prefix>-XXXXXX"; a process that
    // cannot have them ends, since it would run in the user's own folders.
    explicit CPrivateUserFolders(const std::string& prefix)
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" +
                              prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror(("no private folders in " + pattern).c_str());
            std::exit(1);
        }
        m_root = pattern;
        const std::string home = m_root + "/home";
        const std::string runtime = m_root + "/runtime";
        if (::mkdir(home.c_str(), 0700) != 0 || ::mkdir(runtime.c_str(), 0700) != 0) {
            std::perror(("no private folders in " + m_root).c_str());
            std::exit(1);
        }
        const char* userHome = std::getenv("HOME");
        if (std::getenv("XDG_CACHE_HOME") == nullptr && userHome != nullptr)
            ::setenv("XDG_CACHE_HOME", (std::string(userHome) + "/.cache").c_str(), 1);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
    }
    ~CPrivateUserFolders()
    {
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }
    CPrivateUserFolders(const CPrivateUserFolders&) = delete;
    CPrivateUserFolders& operator=(const CPrivateUserFolders&) = delete;

    // The folder holding home/ and runtime/.
    const std::string& Root() const { return m_root; }

private:
    std::string m_root;
};
