/*
 * Reads and writes the per-user hosts file and tells the user about failures in a message box.
 * Read checks the file and passes its bytes to ReadHosts, which parses them completely before it
 * replaces the list, so a malformed file leaves the hosts as they were. Write checks the home
 * directory, the resource directory and the file in turn, builds the whole text in memory, one
 * WriteHost call per host, and only then replaces the file. Both work on the program-wide list
 * from GetHostsPrefs.
 */
#include "gui/preferences/HostsIO.h"

#include "gui/dialogs/ModalAnswerer.h"
#include "gui/preferences/HostsPrefs.h"
#include "platform/ReplaceFile.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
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
    // RunModal returns once the box is closed, hence the beep comes after it.
    QMessageBox box(QMessageBox::Warning, QObject::tr("Hosts"), text, QMessageBox::Ok);
    RunModal(box);
    QApplication::beep();
}

// Holds one parsed host until the whole document has proved readable; only then does ReadHosts
// create the real entries.
struct CHostLine
{
    std::string m_name;
    std::string m_protocol;
    bool m_default = false;
};

// Attribute text that reads back as it was: the markup characters and the
// blanks that attribute reading would fold become references.
std::string EscapedAttribute(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    // One pass over the characters, so the ampersand of a reference just added is not escaped
    // again: A&B becomes A&amp;B. Bytes of multi-byte characters fall to the default case and pass
    // through unchanged.
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\t':
            escaped += "&#9;";
            break;
        case '\n':
            escaped += "&#10;";
            break;
        case '\r':
            escaped += "&#13;";
            break;
        default:
            escaped += c;
            break;
        }
    }
    return escaped;
}

// Set explicitly after mkdir, because the process's umask can withhold some of these rights from a
// new directory.
constexpr QFileDevice::Permissions kResourceDirectoryPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser | QFileDevice::ReadGroup |
    QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

// The resource directory exists (made 0755 when missing) and can be read;
// false after the warning otherwise.
bool PrepareResourceDirectory(const QString& home, const QString& directory)
{
    const QFileInfo info(directory);
    if (!info.exists()) {
        // The tests run left to right and stop at the first failure, so nothing is created in a
        // home directory that cannot be written. mkdir makes one level only; Write has already
        // checked that the home directory exists.
        if (!QFileInfo(home).isWritable() || !QDir().mkdir(directory) ||
            !QFile::setPermissions(directory, kResourceDirectoryPermissions)) {
            Warn(QObject::tr("Error, Quorvat Resource directory\n\n\t\"%1\"\n\n doesn't exist "
                             "and can't be created.\n\nProgram cannot save hosts")
                     .arg(directory));
            return false;
        }
        return true;
    }
    if (!info.isReadable()) {
        Warn(QObject::tr("Error, Quorvat Resource directory\n\t%1\nexists but is not "
                         "readable\n\nProgram cannot save hosts")
                 .arg(directory));
        return false;
    }
    return true;
}

// The buffer writes straight into the byte array, so a failure cannot leave a half-written file:
// the disk is not touched here.
QByteArray HostsFileBytes(const CHostsPrefs& hosts)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    buffer.write("<?xml version=\"1.0\"?>\n\n<quorvat_resource_hosts>\n");
    for (int i = 0; i < hosts.Count(); ++i) {
        const CHostPrefs* pHost = hosts.GetHost(i);
        // The default is recognised by object identity, so a second host with the same name is not
        // marked as well.
        CHostsIO::WriteHost(buffer, pHost->m_name, pHost->m_protocol, pHost == hosts.GetDefault());
    }
    buffer.write("</quorvat_resource_hosts>\n");
    return bytes;
}

} // namespace

// Returns an empty string when HOME is unset or empty, which callers test before they use the
// path.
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
    // A missing file gives false without a warning, unlike the other failures.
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
    // Fills the program-wide list directly; on a parse error that list keeps its former content
    // and the message carries the reader's text and position.
    if (!ReadHosts(file.readAll(), GetHostsPrefs(), error)) {
        Warn(QObject::tr("Error, Quorvat hosts file\n\t\"%1\"\ncannot be read:\n%2\n\nProgram "
                         "cannot read hosts")
                 .arg(path, error));
        return false;
    }
    return true;
}

bool CHostsIO::ReadHosts(const QByteArray& xml, CHostsPrefs& hosts, QString& error)
{
    QXmlStreamReader reader(xml);
    // Without namespace processing, an undeclared prefix in the file does not count as an error.
    reader.setNamespaceProcessing(false);
    std::vector<CHostLine> lines;
    while (!reader.atEnd()) {
        // Matches "host" elements at any depth and ignores the root's name, so files with the root
        // "hosts" and "quorvat_resource_hosts" both read. Anything else is passed over.
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != u"host")
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        // An absent attribute gives empty text, so a host without a protocol is still kept. The
        // default mark ignores case: "YES" counts, "true" does not.
        lines.push_back({attributes.value("name").toString().toStdString(),
                         attributes.value("protocol").toString().toStdString(),
                         attributes.value("default").compare(u"yes", Qt::CaseInsensitive) == 0});
    }
    // atEnd is also true after an error, so leaving the loop does not prove that the document was
    // complete.
    if (reader.hasError()) {
        error = reader.errorString() + "\n   Line:" + QString::number(reader.lineNumber()) +
                " Column:" + QString::number(reader.columnNumber());
        return false;
    }
    // From here on nothing can fail, so the old list may go.
    hosts.Clear();
    for (const CHostLine& line : lines) {
        CHostPrefs* pHost =
            hosts.Append(std::make_unique<CHostPrefs>(line.m_name, line.m_protocol));
        // The pointer returned by Append is used, as the unique_ptr has given up ownership. With
        // several marked hosts, SetDefault is called last for the last of them.
        if (line.m_default)
            hosts.SetDefault(pHost);
    }
    // Must come before the fallback below, which takes whichever host is then at index 0 when none
    // was marked.
    hosts.MoveLocalhostFirst();
    if (hosts.GetDefault() == nullptr)
        hosts.SetDefault(hosts.GetHost(0));
    return true;
}

// Each check warns about its own cause and returns false, so the user sees one message per failed
// save.
bool CHostsIO::Write()
{
    const QByteArray homeBytes = qgetenv("HOME");
    if (homeBytes.isEmpty()) {
        Warn(
            QObject::tr("Error, HOME environment variable undefined\n\nProgram cannot save hosts"));
        return false;
    }
    const QString home = QString::fromLocal8Bit(homeBytes);
    if (!QFileInfo(home).isDir()) {
        Warn(QObject::tr("Error, the directory\n\n    \"%1\"\n\ndoesn't exist.\n\nProgram cannot "
                         "save hosts")
                 .arg(home));
        return false;
    }
    const QString directory = home + "/.quorvatrc";
    const QString path = directory + "/hosts.xml";
    if (!PrepareResourceDirectory(home, directory))
        return false;
    const QFileInfo file(path);
    // A missing file is fine, as it will be created. An existing one is tested because a
    // replacement by rename depends on the directory's rights and could succeed over a
    // write-protected file.
    if (file.exists() && !file.isWritable()) {
        Warn(QObject::tr("Error, Quorvat hosts file\n\t\"%1\"\nis not writable.\n\nProgram "
                         "cannot save hosts")
                 .arg(path));
        return false;
    }
    const QByteArray bytes = HostsFileBytes(GetHostsPrefs());
    // encodeName turns the path into the byte form that the file system uses. The old file is not
    // opened here; ReplaceFileContents gets the finished bytes in one call.
    if (ReplaceFileContents(QFile::encodeName(path).toStdString(), bytes.constData(),
                            static_cast<size_t>(bytes.size())) != ReplaceFileResult::Done) {
        Warn(QObject::tr("Error, Unable to open hosts file\n\t\"%1\"\nwith write permission.\n\n"
                         "Program cannot save hosts")
                 .arg(path));
        return false;
    }
    return true;
}

// Writes one line that ReadHosts can read back. The default attribute is written for the default
// host alone, because its absence already reads as false.
void CHostsIO::WriteHost(QIODevice& device, const std::string& name, const std::string& protocol,
                         bool isDefault)
{
    // Both values are escaped before they go between the quotes; a raw quote in a name would end
    // the attribute early and make the file unreadable.
    std::string line = "  <host name=\"" + EscapedAttribute(name) + "\" protocol=\"" +
                       EscapedAttribute(protocol) + "\"";
    if (isDefault)
        line += " default=\"yes\"";
    line += "/>\n";
    device.write(line.data(), static_cast<qint64>(line.size()));
}
