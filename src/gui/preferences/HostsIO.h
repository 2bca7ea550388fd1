#pragma once

// The per-user hosts file $HOME/.quorvatrc/hosts.xml and the program-wide
// host list it fills.
#include <QString>

class CHostsPrefs;
class QXmlStreamReader;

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
    // The file's path; empty when HOME is not set.
    static QString FilePath();
};
