#pragma once

// Icons and type names of the file dialogs, in which the program's directory
// documents look like documents rather than folders.
#include <QFileIconProvider>
#include <QIcon>

class QString;

// What a directory is to the program, by its marker entries.
enum class DocumentDirectoryKind
{
    None,
    DocumentFolder,    // holds "_quorvatdir"
    MoleculeDirectory, // holds "_quorvat" but no "_quorvatdir"
};

DocumentDirectoryKind GetDocumentDirectoryKind(const QString& path);

class CQuorFileIconProvider : public QFileIconProvider
{
public:
    // Takes the standard icons from the application's current style.
    CQuorFileIconProvider();
    ~CQuorFileIconProvider() override;

    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

private:
    QIcon m_file;
    QIcon m_fileLink;
    QIcon m_directory;
    QIcon m_directoryLink;
    QIcon m_hardDisk;
    QIcon m_floppy;
    QIcon m_cdrom;
    QIcon m_network;
    QIcon m_computer;
    QIcon m_desktop;
    QIcon m_trash;
    QIcon m_document;
    QIcon m_documentFolder;
    QIcon m_moleculeDirectory;
};
