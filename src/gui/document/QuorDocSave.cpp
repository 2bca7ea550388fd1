// Saving a document: the dispatch by extension, the storage save (made
// beside the target and swapped into place), Save As, the question before
// closing and the name offered for an untitled document.
#include "gui/document/QuorDoc.h"

#include "core/molecule/Molecule.h"
#include "core/molecule/MoleculeStates.h"
#include "core/records/Card.h"
#include "core/storage/DocumentLayout.h"
#include "core/storage/OpenResult.h"
#include "core/storage/PathFunctions.h"
#include "core/storage/Preferences.h"
#include "core/storage/StagedStorage.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "gui/common/DocumentWindow.h"
#include "gui/common/NameDatabase.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/ExportRows.h"
#include "gui/document/NativeSavePanel.h"
#include "gui/document/QuorExchange.h"
#include "gui/document/QuorSession.h"
#include "gui/document/SaveDocument.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <set>
#include <strings.h>
#include <sys/stat.h>

int g_saveFromPrompt = 0;

namespace {

constexpr uint32_t kDocumentRecordId = 0xBD000140;
constexpr int kReadOnlyResult = 4;
constexpr int kEmbeddedFailed = 0x40;
constexpr int32_t kMsgInformation = 32;

bool EqualNoCase(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

bool IsDocumentExtension(const std::string& extension)
{
    return EqualNoCase(extension, ".quorvat") || EqualNoCase(extension, ".quordir");
}

bool IsStoredDocument(const std::string& path)
{
    return IsCompoundDocument(path) || IsDirectoryDocument(path);
}

// A save to this target writes the program's own document (the storage save);
// any other target is an export.
bool IsDocumentTarget(const std::string& extension, const std::string& target)
{
    return IsDocumentExtension(extension) || IsStoredDocument(target);
}

bool PathExists(const std::string& path)
{
    struct stat info
    {};
    return ::lstat(path.c_str(), &info) == 0;
}

void Show(int32_t type, const std::string& text)
{
    CMsgBox box;
    box.ShowMessage(type, text, __FILE__, __LINE__);
}

// Lets go of a storage the save replaced.  A directory store that stood at the
// target keeps its lock file: that now lies in the old tree, which goes whole,
// while the target's own lock file is the new document's.
void ReleaseReplaced(CFileHandle& handle, const std::string& targetPath, const std::string& oldPath)
{
    if (handle.IsNull())
        return;
    if (handle.GetDirectory() != nullptr && oldPath == targetPath)
        handle.Reset();
    else
        handle.Close();
}

// The result of one export row: the messages shown and the save's result.
// `inPlace` is a save to the document's own list or file (Save, not Save As),
// which is reported as a save.
int ExportRow(CQuorDoc& document, const std::string& extension, const std::string& stem,
              const std::string& path, bool inPlace)
{
    if (document.GetFocus() == nullptr) {
        Show(kMsgFailure, "This document contains no molecules.");
        return 1;
    }
    const std::string failed = "Attempt to export " + document.m_name + " failed.";
    if (EqualNoCase(extension, ".col"))
        return 1;
    if (EqualNoCase(extension, ".qxf")) {
        const CMolecule* pFirst = document.GetMolecule(0);
        if (WriteExchangeFile(document, stem, pFirst->m_rotation.data()) == 1)
            Show(kMsgInformation, document.m_name + " exported to " + stem + ".qxf");
        else
            Show(kMsgFailure, failed);
        return 1;
    }
    const bool list = EqualNoCase(extension, ".qlst");
    if (list || EqualNoCase(extension, ".jxyz")) {
        CMsgBox box;
        const int written =
            list ? document.WriteListDirectory(path, box) : document.WriteJXYZ(path, box);
        const char* done = inPlace ? " saved to " : " exported to ";
        if (written == 1)
            box.Add(kMsgInformation, document.m_name + done + path, __FILE__, __LINE__);
        else
            box.Add(kMsgFailure, failed, __FILE__, __LINE__);
        box.Display();
        return 1;
    }
    return ExportByExtension(document, extension, stem, path);
}

// "Quorvat" followed by digits only: the names the session gives new documents.
bool IsUntitledName(const std::string& name)
{
    const std::string prefix = "Quorvat";
    return name.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

std::string StemOf(const std::string& path)
{
    return RemovePathExtension(path);
}

// The save the question's Save button makes: 1 when something was written.
int SaveFromPrompt(CQuorDoc& document)
{
    g_saveFromPrompt = 1;
    // A document read from a foreign file (or a list directory) would be
    // written back in that format, which is an export: it goes to the panel,
    // which offers the document forms first.
    const int result = !document.m_pathStem.empty() &&
                               IsDocumentTarget(document.m_extension, document.StoredPath())
                           ? SaveDocument(document, "", false)
                           : document.SaveAs(false);
    g_saveFromPrompt = 0;
    return result;
}

} // namespace

int SaveDocument(CQuorDoc& document, const std::string& path, bool submit)
{
    std::string extension = document.m_extension;
    std::string name = document.m_name;
    std::string stem = document.m_pathStem;
    if (!path.empty()) {
        extension = GetPathExtension(path);
        name = GetPathBaseName(path);
        stem = StemOf(path);
    }
    const std::string target = stem + extension;
    if (stem.empty())
        return document.SaveAs(submit);
    if (submit && !IsStoredDocument(target))
        return document.SaveAs(submit);

    int result = 1;
    if (IsDocumentTarget(extension, target)) {
        bool warned = false;
        result = document.WriteStorage(target, GetPreferences().m_fileStyle != 0, warned);
        if (result != 1) {
            Show(kMsgInformation, "Write failed: " + target);
            return result;
        }
        document.m_extension = extension;
        document.m_name = name;
        document.m_pathStem = stem;
        document.m_changed = warned;
    } else {
        result = ExportRow(document, extension, stem, target, path.empty());
    }
    document.UpdateMainWindow();
    document.UpdateWindowTitle(false);
    if (result == 1 && submit) {
        if (CDocumentWindow* pWindow = CQuorSession::MainWindow())
            QCoreApplication::postEvent(
                pWindow, new QEvent(static_cast<QEvent::Type>(QV_USER_EVENT_SUBMITLAUNCH)));
    }
    return result;
}

int CQuorDoc::WriteStorage(const std::string& path, bool toDirectory)
{
    bool warned = false;
    return WriteStorage(path, toDirectory, warned);
}

int CQuorDoc::WriteStorage(const std::string& path, bool toDirectory, bool& warned)
{
    warned = false;
    if (!m_documentHandle.IsNull() && m_documentHandle.IsReadOnly())
        return kReadOnlyResult;
    const bool openHere = !m_documentHandle.IsNull();
    const std::string openPath = openHere ? StoredPath() : std::string();
    // The new storage starts as a copy of the current one; without one it starts empty.
    std::string source = openPath;
    CFileHandle held; // an existing target, kept from other writers while the save runs
    if (!(openHere && IsSameItem(openPath, path)) && PathExists(path)) {
        const int32_t opened = held.Open(path, "r+", false);
        if (opened == OPEN_IN_USE)
            held.Close();
        if (opened != OPEN_OK && opened != OPEN_FAILED)
            return 0;
        // A document closed for a while (or copied here before a Save As)
        // continues from its storage; an untitled one replaces what is there.
        if (opened == OPEN_OK && !openHere && !m_pathStem.empty() && IsStoredDocument(StoredPath()))
            source = path;
    }
    const bool directoryForm = source.empty() ? toDirectory : IsDirectoryDocument(source);

    CStagedStorage stage(path);
    if (!stage.Begin(source))
        return 0;
    CFileHandle temp;
    if (temp.Open(stage.TempPath(), source.empty() ? "w+" : "r+", directoryForm) != OPEN_OK) {
        temp.Close();
        return 0;
    }

    CMoleculeStates states(m_molecules);
    CFileHandle list;
    int saved = 0;
    {
        CStream record;
        std::vector<std::string> names;
        CFileHandle* pList = nullptr;
        if (record.OpenMemory() && WriteDocumentRecord(record) &&
            WriteStreamFromMemory("Document", temp, record) && m_sheet.Write(&temp) &&
            m_charts.Save(&temp))
            pList = temp.OpenOrCreateMoleculeList(list, names);
        if (pList != nullptr)
            saved = SaveMolecules(*pList, names);
    }
    bool ok = saved != 0 && stage.Sync();
    if (ok && directoryForm) {
        // The handles name the temporary's paths: they are let go (the lock
        // file stays and goes with the tree) and the target is opened anew.
        for (const auto& pMolecule : m_molecules)
            pMolecule->ReleaseStorage();
        list.Reset();
        temp.Reset();
    }
    ok = ok && stage.Commit();
    if (!ok) {
        states.Restore();
        list.Reset();
        temp.Close();
        return 0;
    }
    states.Forget();

    ReleaseReplaced(held, path, path);
    ReleaseReplaced(m_listHandle, path, openPath);
    ReleaseReplaced(m_documentHandle, path,
                    openHere && IsSameItem(openPath, path) ? path : openPath);
    if (directoryForm) {
        // The lock file in the new tree names this process: opening takes it over.
        if (const int32_t opened = m_documentHandle.Open(path, "r+", true); opened != OPEN_OK)
            m_documentHandle.Close();
        std::vector<std::string> names;
        if (CFileHandle* pList = m_documentHandle.OpenExistingMoleculeList(m_listHandle, names))
            for (const auto& pMolecule : m_molecules) {
                CFileHandle entry;
                if (entry.OpenExistingChild(pMolecule->m_name, pList))
                    pMolecule->m_fileHandle = entry;
            }
    } else {
        m_documentHandle = std::move(temp);
        m_listHandle = std::move(list);
    }
    stage.RemoveOld();

    if ((saved & kEmbeddedFailed) != 0) {
        warned = true;
        for (const auto& pMolecule : m_molecules)
            if (pMolecule->m_embedded.IsModified() != 0)
                Show(kMsgWarning,
                     "The embedded files of \"" + pMolecule->GetPath() + "\" could not be saved.");
    }
    UpdateMainWindow();
    return 1;
}

int CQuorDoc::SaveMolecules(CFileHandle& list, const std::vector<std::string>& entryNames)
{
    std::set<std::string> kept;
    for (size_t i = 0; i < m_molecules.size(); ++i) {
        m_molecules[i]->m_entryIndex = static_cast<int32_t>(i);
        kept.insert(ToUpper(m_molecules[i]->m_name));
    }
    for (const std::string& entry : entryNames)
        if (kept.count(ToUpper(entry)) == 0 && !list.RemoveStorage(entry))
            return 0;
    int overall = 1;
    for (const auto& pMolecule : m_molecules) {
        CFileHandle entry;
        if (pMolecule->m_fileHandle.IsNull()) {
            if (!entry.OpenOrCreateChild(pMolecule->m_name, &list))
                return 0;
        } else {
            entry = pMolecule->m_fileHandle;
        }
        CMsgStack discarded; // a molecule's own messages are not shown
        const int result = pMolecule->Save(entry, discarded);
        entry.Detach();
        // A molecule left unwritten would be lost with the old storage.
        if (result == 0)
            return 0;
        overall |= result;
    }
    return overall;
}

bool CQuorDoc::WriteDocumentRecord(CStream& stream) const
{
    CCard card;
    card.BeginRecord(kDocumentRecordId);
    for (const int value : {m_coupled, m_globalSurf, m_globalCalc, m_globalModel, m_globalExtra})
        card.PutShort(static_cast<int16_t>(value));
    return card.WriteRecord(&stream);
}

int CQuorDoc::SaveAs(bool submit)
{
    return RunNativeSavePanel(this, submit ? kSavePanelSubmit : kSavePanelSaveAs, "");
}

bool CQuorDoc::SaveChangesPrompt()
{
    if (m_molecules.empty() && m_pathStem.empty())
        return true;
    if (GetModified() != 0)
        m_changed = true;
    if (!m_changed)
        return true;
    const std::string text = !m_pathStem.empty()
                                 ? "Do you want to save the changes to \"" + m_name + "\"?"
                                 : "Do you want to save document \"" + SuggestedName() + "\"?";
    for (;;) {
        CMsgBox box;
        switch (box.ShowMessage(kMsgSaveDiscard, text, __FILE__, __LINE__)) {
        case kMsgBoxSave:
            if (SaveFromPrompt(*this) != 1)
                return false;
            // Only a document save clears the flag: an export chosen in the
            // panel leaves the changes unsaved, and the question comes again.
            if (!m_changed)
                return true;
            break;
        case kMsgBoxDiscard:
            return true;
        default:
            return false;
        }
    }
}

std::string CQuorDoc::SuggestedName() const
{
    if (!m_pathStem.empty() || m_molecules.size() >= 2 || !IsUntitledName(m_name) ||
        m_pFocus == nullptr || m_pFocus->NumberOfAtoms() >= 200)
        return m_name;
    std::string smiles;
    m_pFocus->GetSmiles(smiles);
    std::string name;
    uint32_t cas = 0;
    if (!MoleculeNameIndex().LookupName(smiles, name, cas) || name.empty())
        return m_name;
    auto takenElsewhere = [this](const std::string& candidate) {
        for (int i = 0; i < CQuorSession::DocumentCount(); ++i) {
            const CQuorDoc* pOther = CQuorSession::GetDocumentAt(i);
            if (pOther != this && strcasecmp(pOther->m_name.c_str(), candidate.c_str()) == 0)
                return true;
        }
        return false;
    };
    if (!takenElsewhere(name))
        return name;
    for (int n = 1;; ++n) {
        const std::string candidate = name + "_" + std::to_string(n);
        if (!takenElsewhere(candidate))
            return candidate;
    }
}

bool CQuorDoc::CopyStorageTo(const std::string& sourcePath, const std::string& targetPath)
{
    // Removing the target first would remove the source itself.
    if (IsSameItem(sourcePath, targetPath))
        return false;
    // Any other item at the target is replaced when the copy is in place.
    if (!IsDocumentExtension(GetPathExtension(targetPath)))
        return true;
    const bool toDirectory = GetPreferences().m_fileStyle != 0;
    if (IsDirectoryDocument(sourcePath) && !toDirectory)
        RenumberEntries();
    else
        RebuildEntryMap();
    CStagedStorage stage(targetPath);
    if (!stage.Begin(""))
        return false;
    if (!CopyDocumentStorage(sourcePath, stage.TempPath(), toDirectory, m_names.EntryMap()) ||
        !stage.Sync() || !stage.Commit())
        return false;
    stage.RemoveOld();
    // The following save writes every molecule's graphics again.
    for (const auto& pMolecule : m_molecules)
        pMolecule->m_graphics.SetModified(2, 0);
    return true;
}
