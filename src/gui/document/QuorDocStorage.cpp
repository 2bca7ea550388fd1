// Opening a document from its storage: the lock and in-use questions, the
// document record and every molecule entry.
#include "gui/document/QuorDoc.h"

#include "core/fileio/FileKinds.h"
#include "core/jobfiles/InUseOwner.h"
#include "core/jobfiles/JobDirectory.h"
#include "core/jobfiles/MonitorMessages.h"
#include "core/molecule/Molecule.h"
#include "core/storage/DocumentLayout.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/storage/PathFunctions.h"
#include "core/storage/Stream.h"
#include "gui/common/ChemicalNames.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/DocumentJobFailures.h"
#include "gui/document/QuorExchange.h"
#include "gui/document/QuorSession.h"
#include "platform/Assert.h"

#include <algorithm>
#include <cctype>

namespace {

// Returned by OpenStorage when the user declines a question. Open has no case for it, so it fails
// there without a further message.
constexpr int kOpenCancelled = 8;

bool EqualNoCase(const std::string& a, const char* b)
{
    std::string upper = a;
    std::string other = b;
    // The cast matters for bytes above 127: toupper is undefined for negative values, which a
    // signed char would give.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : other)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper == other;
}

void ShowFailure(const std::string& text)
{
    CMsgBox box;
    box.ShowMessage(kMsgFailure, text, __FILE__, __LINE__);
}

// The file is read by the importer of its kind into this new document, which
// has no storage of its own until it is saved (a molecule list directory
// keeps its path, to be written again).
bool OpenImported(CQuorDoc& document, const std::string& path)
{
    const int type = CQuorDoc::GetImportType(path);
    if (type != kFileTypeListFile && type != kFileTypeUnknown) {
        if (g_pSession != nullptr)
            document.m_name = g_pSession->UntitledName(document.m_name);
        // An empty stem marks the document as untitled: SaveDocument then goes to the Save As
        // panel instead of writing over the imported file.
        document.m_pathStem.clear();
    } else if (type == kFileTypeListFile && g_pSession != nullptr) {
        document.m_name = g_pSession->UntitledName(document.m_name);
    }
    bool read = false;
    switch (type) {
    case kFileTypeSybylMol2:
        read = document.ImportMOL2(path);
        break;
    case kFileTypePdb:
        read = document.ImportPDB(path);
        break;
    case kFileTypeReactionDatabase:
        read = document.ImportReactionDB(path);
        break;
    case kFileTypePlugin:
        read = document.ImportGeneric(path);
        break;
    case kFileTypeDataDirectory:
        read = document.ImportDataDirectory(path);
        break;
    case kFileTypeEntry:
        read = document.ImportEntry(path);
        break;
    case kFileTypeMolfile:
        read = document.ImportSD(path);
        if (read) {
            // Seen straight on and centred, as the coupling and global-model
            // switches spread it.
            (void)document.SetViewMatrices(CMolecule::kIdentity.data());
            document.Center();
        }
        break;
    case kFileTypeSketch:
        read = document.ImportSketch(path);
        break;
    case kFileTypeTgf:
        read = document.ImportTGF(path);
        break;
    case kFileTypeSmiles:
        read = document.ImportSmiles(path);
        break;
    case kFileTypeXyz:
        read = document.ImportXYZ(path);
        break;
    case kFileTypeExchange:
        (void)ReadExchangeFile(document, path);
        document.m_changed = false;
        return true;
    case kFileTypeListFile:
        if (document.ReadListDirectory(path) == 0)
            return false;
        document.m_changed = false;
        return true;
    case kFileTypeQmolFile:
        (void)document.ReadQmolFile(path);
        if (document.MoleculeCount() > 0)
            document.SetFocusIndex(0);
        document.UpdateWindowTitle(true);
        document.m_changed = false;
        return true;
    case kFileTypeUnknown:
        ShowFailure("Unable to determine import file type.");
        return false;
    default:
        read = document.ImportMolecule(path);
        break;
    }
    if (!read)
        return false;
    // The imported content exists in no document storage yet, so SaveChangesPrompt has to ask
    // before it is dropped. Exchange, list and Qmol files returned above with the flag cleared.
    document.m_changed = true;
    return true;
}

int AskReadOnly(int32_t type, const std::string& text)
{
    CMsgBox box;
    return box.ShowMessage(type, text, __FILE__, __LINE__);
}

} // namespace

// Stored documents, compound or directory, go to OpenStorage and everything else to the importers.
// The name parts are set first because OpenStorage quotes m_name in its questions and the
// importers start from it.
bool CQuorDoc::Open(const std::string& path)
{
    m_extension = GetPathExtension(path);
    m_name = GetPathBaseName(path);
    m_pathStem = RemovePathExtension(path);
    if (IsCompoundDocument(path) || IsDirectoryDocument(path)) {
        switch (OpenStorage(m_pathStem + m_extension)) {
        case OPEN_OK:
            m_changed = false;
            return true;
        case OPEN_FAILED:
            ShowFailure("Cannot open the Document.");
            return false;
        case OPEN_LOCKED:
            ShowFailure("Cannot open.  The Document is locked by another program.");
            return false;
        // Reached when the marker could not be removed, or when the open that followed the user's
        // answer still found the document in use. In the second case the handle has not been
        // closed yet.
        case OPEN_IN_USE:
            m_documentHandle.Close();
            ShowFailure("Cannot open.  The Document is locked for analysis.");
            return false;
        default:
            return false;
        }
    }
    // The caller must route these two kinds elsewhere; they are not meant to reach the importers.
    if (EqualNoCase(m_extension, ".qvinput") || EqualNoCase(m_extension, ".quorchive"))
        FailAssertion("QuorDocStorage", __LINE__, "loose molecule files go to the session");
    return OpenImported(*this, path);
}

// Gets a usable handle, asking the user where needed, then reads the document record, sheet,
// charts and molecules in that order. If the handle is already open, all questions are skipped and
// only the reading is done. The result is an open code or kOpenCancelled.
int CQuorDoc::OpenStorage(const std::string& path)
{
    bool lostJobEnded = false;
    if (m_documentHandle.IsNull()) {
        m_documentHandle.Reset();
        int result = m_documentHandle.Open(path, "r+", false);
        if (result == OPEN_IN_USE) {
            // A job that died together with its monitor (a crash, a logout, a
            // power cut) left its marker: it is ended as the monitor ends a
            // lost list, and the document opens as any other.
            m_documentHandle.Close();
            lostJobEnded = EndLostInUse(path, JobDirectoryPath());
            result = m_documentHandle.Open(path, "r+", false);
        }
        // Tested afresh and not as an else, because the result may come from the second open: a
        // job that is still running gives OPEN_IN_USE again and leads to the question.
        if (result == OPEN_IN_USE) {
            const int answer = AskReadOnly(kMsgOpenReadOnlyInUse,
                                           "\"" + m_name + "\" has a computation in progress.");
            // Discard removes the marker and opens for writing, Yes leaves the marker and opens
            // for reading, and any other answer cancels.
            if (answer == kMsgBoxDiscard) {
                m_documentHandle.Close();
                if (!RemoveInUseMarker(path))
                    return OPEN_IN_USE;
                result = m_documentHandle.Open(path, "r+", false);
            } else if (answer == kMsgBoxYes) {
                m_documentHandle.Close();
                // The flag makes GetStatus report the document as locked. It lasts until Reload
                // finds the job finished and clears it.
                m_readOnly = 1;
                result = m_documentHandle.Open(path, "r", false);
            } else {
                return kOpenCancelled;
            }
        } else if (result == OPEN_LOCKED || result == OPEN_READ_ONLY) {
            const std::string text =
                result == OPEN_LOCKED
                    ? "\"" + m_name + "\" is already open."
                    : "You won't be able to modify \"" + m_name + "\" in its current location.";
            if (AskReadOnly(kMsgOpenReadOnly, text) != kMsgBoxYes)
                return kOpenCancelled;
            m_readOnly = 1;
            result = m_documentHandle.Open(path, "r", false);
        }
        if (result != OPEN_OK)
            return result;
    }

    CStream documentStream;
    // A storage without this record still opens; the document then keeps the settings it already
    // has.
    if (documentStream.Open("Document", "r", &m_documentHandle)) {
        ReadDocumentRecord(documentStream);
        documentStream.Close();
    }
    // A damaged sheet keeps what was read before the damage; the document opens.
    CMsgStack sheetMessages;
    (void)m_sheet.Read(&m_documentHandle, sheetMessages);
    for (const CMsgRecord& message : sheetMessages.Records())
        ShowFailure(message.m_text);
    CMsgStack chartMessages;
    // Chart messages are shown only if the load fails, while those of the sheet are shown in any
    // case. Neither stops the opening.
    if (!m_charts.Load(&m_documentHandle, chartMessages))
        for (const CMsgRecord& message : chartMessages.Records())
            ShowFailure(message.m_text);

    std::vector<std::string> entryNames;
    m_listHandle.Reset();
    CFileHandle* pList = m_documentHandle.OpenExistingMoleculeList(m_listHandle, entryNames);
    // The molecule list is the one part that must be there: without it the opening fails, even
    // though record, sheet and charts have been read.
    if (pList == nullptr)
        return OPEN_FAILED;
    const int loaded = LoadMolecules(*pList, std::move(entryNames));
    // Nobody else is left to tell of the lost job's end: its report is
    // given here, as the monitor's end of the list would have given it.
    const CListFailures failures = lostJobEnded ? DocumentJobFailures(*this) : CListFailures();
    // Asked for after LoadMolecules, since the failures are gathered from the loaded document.
    // With none counted, the recovered document opens without a word.
    if (failures.m_count > 0) {
        constexpr int kListFailed = 1;
        CMsgBox box;
        box.ShowMessage(kMsgWarning,
                        ListFinishedMessage(kListFailed, ListNameOf(path), failures, 0), __FILE__,
                        __LINE__);
    }
    return loaded;
}

// Makes one molecule per list entry and reports trouble entry by entry, so one bad entry does not
// stop the others. The result is therefore OPEN_OK even when some could not be read.
int CQuorDoc::LoadMolecules(CFileHandle& list, std::vector<std::string> entryNames)
{
    // The sorted order becomes the order of the molecules in the document, and SaveMolecules later
    // numbers the entries by it.
    SortChemicalNames(entryNames);
    m_names.KeepEntries(entryNames);
    for (const std::string& entry : entryNames) {
        auto pMolecule = std::make_unique<CMolecule>(entry, entry);
        CFileHandle child;
        // The second call asks only for an existing entry, a fallback for a list in which the
        // first call fails.
        if (!child.OpenOrCreateChild(entry, &list) && !child.OpenExistingChild(entry, &list)) {
            ShowFailure("Molecule Storage Open failed: " + pMolecule->GetPath());
        } else {
            CMsgStack messages;
            if (pMolecule->Load(child, messages) != 1)
                ShowFailure(ReadFailureText(pMolecule->GetPath(), messages));
        }
        // Appended even after a failed read. SaveMolecules removes every list entry that has no
        // molecule of its name, so leaving this one out would delete its entry at the next save.
        AppendMolecule(std::move(pMolecule));
        child.Reset();
    }
    RebuildEntryMap();
    // Sorting makes this the first name in order. An empty document keeps no focus, which the
    // focus requests have to allow for.
    if (MoleculeCount() > 0)
        SetFocusIndex(0);
    return OPEN_OK;
}

std::string CQuorDoc::ReadFailureText(const std::string& name, const CMsgStack& messages)
{
    std::string text = "Molecule read failed: " + name;
    // Only failures are added, each on a line of its own. A read that left one warning and one
    // failure gives the heading and a single further line.
    for (const CMsgRecord& message : messages.Records())
        if (message.m_type == kMsgFailure)
            text += "\n" + message.m_text;
    return text;
}

// Lets go from the inside out: the molecules' entries, then the list, then the document that
// contains them. Calling it with no open storage does nothing. UpdateDocument needs it before
// Reload, which asserts that both handles are null.
void CQuorDoc::CloseStorage()
{
    if (m_documentHandle.IsNull())
        return;
    for (int i = 0; i < MoleculeCount(); ++i)
        GetMolecule(i)->ReleaseStorage();
    m_listHandle.Reset();
    m_documentHandle.Close();
}
