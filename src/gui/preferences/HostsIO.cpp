#include "gui/preferences/HostsIO.h"

#include "gui/dialogs/ModalAnswerer.h"
#include "gui/preferences/HostsPrefs.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QXmlStreamReader>

#include <memory>
#include <vector>

namespace {

// A warning without parent; the program beeps once it is closed.
void Warn(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QObject::tr("Hosts"), text, QMessageBox::Ok);
    RunModal(box);
    QApplication::beep();
}

struct CHostLine
{
    std::string m_name;
    std::string m_protocol;
    bool m_default = false;
};

} // namespace

QString CHostsIO::FilePath()
{
    const QByteArray home = qgetenv("HOME");
    if (home.isEmpty())
        return {};
    return QString::fromLocal8Bit(home) + "/.quorvatrc" + "/hosts.xml";
}

bool CHostsIO::Read()
{
    const QString path = FilePath();
    if (path.isEmpty()) {
        Warn(
            QObject::tr("Error, HOME environment variable undefined\n\nProgram cannot read hosts"));
        return false;
    }
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    if (!info.isReadable()) {
        Warn(QObject::tr("Error, Quorvat hosts file\n\t\"%1\"\nis not readable.\n\nProgram cannot "
                         "read hosts")
                 .arg(path));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Warn(QObject::tr("Error, Unable to open hosts file\n\t\"%1\"\nwith read permission.\n\n"
                         "Program cannot read hosts")
                 .arg(path));
        return false;
    }
    QString error;
    if (!ReadHosts(file.readAll(), GetHostsPrefs(), error)) {
        Warn(error);
        return false;
    }
    return true;
}

bool CHostsIO::ReadHosts(const QByteArray& xml, CHostsPrefs& hosts, QString& error)
{
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    std::vector<CHostLine> lines;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != u"host")
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        lines.push_back({attributes.value("name").toString().toStdString(),
                         attributes.value("protocol").toString().toStdString(),
                         attributes.value("default").compare(u"yes", Qt::CaseInsensitive) == 0});
    }
    if (reader.hasError()) {
        error = reader.errorString() + "\n   Line:" + QString::number(reader.lineNumber()) +
                " Column:" + QString::number(reader.columnNumber());
        return false;
    }
    hosts.Clear();
    for (const CHostLine& line : lines) {
        CHostPrefs* pHost =
            hosts.Append(std::make_unique<CHostPrefs>(line.m_name, line.m_protocol));
        if (line.m_default)
            hosts.SetDefault(pHost);
    }
    hosts.MoveLocalhostFirst();
    if (hosts.GetDefault() == nullptr)
        hosts.SetDefault(hosts.GetHost(0));
    return true;
}
