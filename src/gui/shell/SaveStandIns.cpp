/*
 * Answers save requests through a function that can be replaced, and prepares the storage at a new
 * path before a save. SaveDocument() calls the installed function if there is one and otherwise
 * reports a failed write. CopyStorageTo() clears the target, brings the document's entry names up
 * to date and then copies.
 */
#include "gui/shell/SaveStandIns.h"

#include "core/model/Molecule.h"
#include "core/storage/DocumentLayout.h"
#include "core/storage/PathFunctions.h"
#include "core/storage/Preferences.h"
#include "gui/shell/MsgBox.h"
#include "gui/shell/QuorDoc.h"

#include <strings.h>

int g_saveFromPrompt = 0;

namespace {

// A local static is constructed on first use, so a function can be installed whatever the order in
// which other statics are set up.
SaveDocumentFunction& InstalledSaveDocument()
{
    static SaveDocumentFunction function;
    return function;
}

bool HasDocumentExtension(const std::string& path)
{
    // Case is ignored, so ".QUORVAT" counts as a document extension too.
    const std::string extension = GetPathExtension(path);
    return strcasecmp(extension.c_str(), ".quorvat") == 0 ||
           strcasecmp(extension.c_str(), ".quordir") == 0;
}

} // namespace

void SetSaveDocumentStandIn(SaveDocumentFunction function)
{
    InstalledSaveDocument() = std::move(function);
}

int SaveDocument(CQuorDoc& document, const std::string& path, bool submit)
{
    if (InstalledSaveDocument())
        return InstalledSaveDocument()(document, path, submit);
    const std::string target = path.empty() ? document.StoredPath() : path;
    CMsgBox box;
    box.ShowMessage(32, "Write failed: " + target, __FILE__, __LINE__);
    return 0;
}

std::string SuggestedName(const CQuorDoc& document)
{
    return document.m_name;
}

bool CopyStorageTo(CQuorDoc& document, const std::string& sourcePath, const std::string& targetPath)
{
    (void)RemoveDocument(targetPath); // nothing there is no failure
    if (!HasDocumentExtension(targetPath))
        return true;
    const bool toDirectory = GetPreferences().m_fileStyle != 0;
    // The entry names must be ready before the copy below uses them. They are renumbered only when
    // a directory document becomes a single file; in the other cases the map is rebuilt.
    if (IsDirectoryDocument(sourcePath) && !toDirectory)
        document.RenumberEntries();
    else
        document.RebuildEntryMap();
    if (!CopyDocumentStorage(sourcePath, targetPath, toDirectory, document.m_entryNames))
        return false;
    // The following save writes every molecule's graphics again.
    for (int i = 0; i < document.MoleculeCount(); ++i)
        document.GetMolecule(i)->m_graphics.SetModified(2, 0);
    return true;
}
