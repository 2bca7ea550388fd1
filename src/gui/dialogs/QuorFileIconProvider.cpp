/*
 * Tells the program's documents from ordinary files and directories, and gives each its icon and
 * type name. A file is judged by its suffix, a directory by a marker entry inside it. The icons
 * are fetched once in the constructor, which takes most of them from the application's style;
 * later lookups only choose among them.
 */
#include "gui/dialogs/QuorFileIconProvider.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStyle>

namespace {

bool IsDocumentFile(const QFileInfo& info)
{
    // suffix() is the part after the last dot, so "a.b.QUORVAT" matches and a bare "quorvat" does
    // not.
    return info.suffix().compare(QLatin1String("quorvat"), Qt::CaseInsensitive) == 0;
}

bool IsRoot(const QFileInfo& info)
{
    return info.isRoot();
}

} // namespace

DocumentDirectoryKind GetDocumentDirectoryKind(const QString& path)
{
    // The order decides: a directory with both markers counts as a DocumentFolder. The disk is
    // asked on every call, so a marker added or removed shows at once. A path that doesn't exist
    // gives None.
    if (QFileInfo::exists(path + QLatin1String("/_quorvatdir")))
        return DocumentDirectoryKind::DocumentFolder;
    if (QFileInfo::exists(path + QLatin1String("/_quorvat")))
        return DocumentDirectoryKind::MoleculeDirectory;
    return DocumentDirectoryKind::None;
}

CQuorFileIconProvider::CQuorFileIconProvider()
{
    const QStyle* pStyle = QApplication::style();
    m_file = pStyle->standardIcon(QStyle::SP_FileIcon);
    m_fileLink = pStyle->standardIcon(QStyle::SP_FileLinkIcon);
    m_directory = pStyle->standardIcon(QStyle::SP_DirIcon);
    m_directoryLink = pStyle->standardIcon(QStyle::SP_DirLinkIcon);
    m_hardDisk = pStyle->standardIcon(QStyle::SP_DriveHDIcon);
    m_floppy = pStyle->standardIcon(QStyle::SP_DriveFDIcon);
    m_cdrom = pStyle->standardIcon(QStyle::SP_DriveCDIcon);
    m_network = pStyle->standardIcon(QStyle::SP_DriveNetIcon);
    m_computer = pStyle->standardIcon(QStyle::SP_ComputerIcon);
    m_desktop = pStyle->standardIcon(QStyle::SP_DesktopIcon);
    m_trash = pStyle->standardIcon(QStyle::SP_TrashIcon);
    m_document = QIcon(QStringLiteral(":/images/quorvat_doc_32.png"));
    m_documentFolder = QIcon(QStringLiteral(":/images/quorvat_list_32.png"));
    m_moleculeDirectory = QIcon(QStringLiteral(":/images/quorvat_dir_32.png"));
}

CQuorFileIconProvider::~CQuorFileIconProvider() = default;

QIcon CQuorFileIconProvider::icon(IconType type) const
{
    switch (type) {
    case Computer:
        return m_computer;
    case Desktop:
        return m_desktop;
    case Trashcan:
        return m_trash;
    case Network:
        return m_network;
    case Drive:
        return m_hardDisk;
    case Folder:
        return m_directory;
    case File:
        return m_file;
    }
    return {};
}

QIcon CQuorFileIconProvider::icon(const QFileInfo& info) const
{
    // Tested first because a root is also a directory and would otherwise get a folder icon.
    if (IsRoot(info))
        return m_hardDisk;
    if (info.isFile()) {
        // isFile() follows links, so a link to a file arrives here. It gets the link icon even
        // when it leads to a document; directories below are treated the same way.
        if (info.isSymLink())
            return m_fileLink;
        return IsDocumentFile(info) ? m_document : m_file;
    }
    if (info.isDir()) {
        if (info.isSymLink())
            return m_directoryLink;
        switch (GetDocumentDirectoryKind(info.absoluteFilePath())) {
        case DocumentDirectoryKind::DocumentFolder:
            return m_documentFolder;
        case DocumentDirectoryKind::MoleculeDirectory:
            return m_moleculeDirectory;
        case DocumentDirectoryKind::None:
            return m_directory;
        }
    }
    // Reached by what is neither file nor directory, such as a link whose target is missing; the
    // icon is then null.
    return {};
}

QString CQuorFileIconProvider::type(const QFileInfo& info) const
{
    if (IsRoot(info))
        return QFileDialog::tr("Drive");
    if (info.isFile()) {
        if (info.suffix().isEmpty())
            return QFileDialog::tr("File");
        if (IsDocumentFile(info))
            return QStringLiteral("Quorvat Document");
        // "notes.txt" becomes "txt File", while "README", without a suffix, was already named
        // "File" above.
        return info.suffix() + QLatin1Char(' ') + QFileDialog::tr("File");
    }
    if (info.isDir()) {
        switch (GetDocumentDirectoryKind(info.absoluteFilePath())) {
        case DocumentDirectoryKind::DocumentFolder:
            // The second argument of tr only tells equal source texts apart for translators and is
            // never shown.
            return QFileDialog::tr("Quorvat Folder", "All other platforms");
        case DocumentDirectoryKind::MoleculeDirectory:
            return QFileDialog::tr("Quorvat Molecule", "All other platforms");
        case DocumentDirectoryKind::None:
            return QFileDialog::tr("Folder", "All other platforms");
        }
    }
    // Unlike in icon(), links are tested last: a link to a file or directory is named after its
    // target's kind, and only one leading to neither is called an alias.
    if (info.isSymLink())
        return QFileDialog::tr("Alias", "Match OS X Finder");
    return QFileDialog::tr("Unknown");
}
