#pragma once

// The per-user hosts file $HOME/.quorvatrc/hosts.xml and the program-wide
// host list it fills.
#include <QString>

#include <string>

class CHostsPrefs;
class QIODevice;

class CHostsIO
{
public:
    CHostsIO() = delete;
    // Refills the program-wide list from the file; false, the list unchanged,
    // when there is no file (quietly) or it cannot be read or parsed (the
    // user is warned).
    static bool Read();
    // The list from a whole XML text: every "host" element anywhere, in order;
    // false with the parser's message and position when it is not well formed
    // (the list then stays as it was).
    static bool ReadHosts(const QByteArray& xml, CHostsPrefs& hosts, QString& error);
    // Writes the program-wide list to the file, creating $HOME/.quorvatrc
    // (0755) when it is missing.  The file is made whole beside the old one
    // and renamed over it, so a failure (the user is warned) leaves the old
    // file as it was; false then.
    [[nodiscard]] static bool Write();
    // One host line: name and protocol XML-escaped, UTF-8, the default marked.
    static void WriteHost(QIODevice& device, const std::string& name, const std::string& protocol,
                          bool isDefault);
    // The file's path; empty when HOME is not set.
    static QString FilePath();
};
