#pragma once

// Writing the per-user hosts file that CHostsIO reads.

// Writes $HOME/.quorvatrc/hosts.xml from the program-wide host list (the
// directory is made when missing): one "host" element per host with its name
// and protocol, the default one marked default="yes".  The file is written
// whole beside the old one and renamed over it; false when HOME is unset or a
// write fails, the old file then kept.
[[nodiscard]] bool WriteHostsFile();
