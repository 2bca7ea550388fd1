#include "gui/preferences/HostsPrefs.h"

#include "platform/ReplaceFile.h"

#include <QByteArray>
#include <QDir>
#include <QXmlStreamWriter>

#include <cstdlib>

CHostsPrefs g_hostsPrefs;

std::string CHostsPrefs::CurrentHost() const
{
    if (m_current < 0 || m_current >= static_cast<int>(m_hosts.size()))
        return {};
    return m_hosts[static_cast<size_t>(m_current)];
}

bool WriteHostsFile()
{
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0')
        return false;
    const QString directory = QString::fromLocal8Bit(home) + "/.quorvatrc";
    if (!QDir().mkpath(directory))
        return false;
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement("hosts");
    writer.writeAttribute("current", QString::fromStdString(g_hostsPrefs.CurrentHost()));
    for (const std::string& host : g_hostsPrefs.m_hosts) {
        writer.writeStartElement("host");
        writer.writeAttribute("name", QString::fromStdString(host));
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    const std::string path = (directory + "/hosts.xml").toStdString();
    return ReplaceFileContents(path, bytes.constData(), static_cast<size_t>(bytes.size())) ==
           ReplaceFileResult::Done;
}
