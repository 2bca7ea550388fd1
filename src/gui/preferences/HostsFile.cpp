/*
 * Builds the hosts document in memory from the program-wide list and replaces the file in a single
 * step at the end.
 */
#include "gui/preferences/HostsFile.h"

#include "gui/preferences/HostsIO.h"
#include "gui/preferences/HostsPrefs.h"
#include "platform/ReplaceFile.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QXmlStreamWriter>

bool WriteHostsFile()
{
    const QString path = CHostsIO::FilePath();
    // An empty path means that HOME is unset or empty; mkpath also succeeds when the directory
    // already exists.
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path()))
        return false;
    const CHostsPrefs& hosts = GetHostsPrefs();
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement("hosts");
    for (int i = 0; i < hosts.Count(); ++i) {
        const CHostPrefs* pHost = hosts.GetHost(i);
        writer.writeStartElement("host");
        writer.writeAttribute("name", QString::fromStdString(pHost->m_name));
        writer.writeAttribute("protocol", QString::fromStdString(pHost->m_protocol));
        // Compares the objects, not the names, so of two hosts with equal names only the default
        // one is marked.
        if (pHost == hosts.GetDefault())
            writer.writeAttribute("default", "yes");
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    // Any result other than Done counts as failure.
    return ReplaceFileContents(path.toStdString(), bytes.constData(),
                               static_cast<size_t>(bytes.size())) == ReplaceFileResult::Done;
}
