#pragma once

// The calculation hosts: the list the Submit command offers and the host
// chosen last.  One program-wide object, g_hostsPrefs, built empty.
#include <string>
#include <vector>

struct CHostsPrefs
{
    std::vector<std::string> m_hosts;
    // Index into m_hosts of the current host; -1: none (the local machine).
    int m_current = -1;

    // The current host's name; empty for none.
    std::string CurrentHost() const;
};

extern CHostsPrefs g_hostsPrefs;

// Writes $HOME/.quorvatrc/hosts.xml from g_hostsPrefs (the directory is made
// when missing), replacing the old file whole; false when HOME is unset or a
// write fails, the old file then kept.
[[nodiscard]] bool WriteHostsFile();
