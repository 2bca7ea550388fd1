// The document's side of a calculation run outside the program: the in-use
// marker, noticing that the job has ended, and reloading the molecules.
#include "gui/document/QuorDoc.h"

#include "core/molecule/Molecule.h"
#include "core/storage/DebugLog.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"
#include "gui/dialogs/MsgBox.h"
#include "platform/Assert.h"

#include <strings.h>

namespace {

constexpr const char* kInUseMarker = "_inuse";

bool HasMarker(CFileHandle& storage)
{
    CStream marker;
    const bool found = marker.Open(kInUseMarker, "r", &storage);
    marker.Close();
    return found;
}

void ReportRefreshFailure(CMsgBox& box, const CMolecule& molecule)
{
    box.Add(kMsgFailure, "Molecule refresh failed: " + molecule.GetPath(), "", 0);
    box.Display();
    box.Clear();
}

} // namespace

bool CQuorDoc::MarkSubmitted()
{
    if (!m_documentHandle.IsNull())
        return false;
    CFileHandle storage;
    const int32_t opened = storage.Open(StoredPath(), "r+", false);
    bool created = false;
    if (opened == OPEN_OK && !HasMarker(storage)) {
        CStream marker;
        created =
            marker.Open(kInUseMarker, "w", &storage) && marker.WriteText("Molecule Submitted\n");
        marker.Close();
        if (created)
            m_inUse = true;
    }
    storage.Close();
    return created;
}

bool CQuorDoc::RefreshInUse()
{
    bool answer = m_inUse;
    if (m_documentHandle.IsNull()) {
        CFileHandle probe;
        const int32_t opened = probe.Open(StoredPath(), "r+", false);
        if (opened == OPEN_OK)
            answer = false;
        else if (opened == OPEN_IN_USE)
            answer = true;
        probe.Close();
    } else {
        answer = HasMarker(m_documentHandle);
    }
    m_inUse = answer;
    return answer;
}

void CQuorDoc::UpdateDocument()
{
    const bool wasInUse = m_inUse;
    RefreshInUse();
    if (wasInUse && !m_inUse) {
        DebugLog("UpdateDocument: %s needs refresh\n", m_pathStem.c_str());
        // A worker changes the molecules in place: the reload waits for the
        // next status change.
        if (m_workers.IsBusy()) {
            m_inUse = true;
            return;
        }
        // A storage still open (reloaded once while the marker was there, or
        // opened read-only during the job) is closed: the reload opens it anew.
        CloseStorage();
        if (!Reload())
            m_inUse = wasInUse;
    } else if (!wasInUse && m_inUse) {
        DebugLog("UpdateDocument: discovered %s is inuse\n", m_pathStem.c_str());
    } else if (m_inUse) {
        DebugLog("UpdateDocument: %s is inuse\n", m_pathStem.c_str());
    } else {
        DebugLog("UpdateDocument: %s is NOT inuse\n", m_pathStem.c_str());
    }
}

bool CQuorDoc::Reload()
{
    if (!m_documentHandle.IsNull())
        FailAssertion("QuorDocReload", __LINE__, "m_documentHandle.IsNull()");
    if (!m_listHandle.IsNull())
        FailAssertion("QuorDocReload", __LINE__, "m_listHandle.IsNull()");
    const int32_t opened = m_documentHandle.Open(StoredPath(), "r+", false);
    if (opened != OPEN_OK) {
        m_documentHandle.Close();
        return false;
    }
    std::vector<std::string> names;
    if (CFileHandle* pList = m_documentHandle.OpenExistingMoleculeList(m_listHandle, names))
        if (RefreshMolecules(*pList, names) == 0)
            return false;
    // Opened without the marker: the job has handed the document back, and
    // it is editable again at once, its title and tools with it.
    m_inUse = false;
    m_readOnly = 0;
    UpdateWindowTitle(false);
    UpdateMainWindow();
    UpdateViews(false);
    return true;
}

int CQuorDoc::RefreshMolecules(CFileHandle& list, const std::vector<std::string>& entryNames)
{
    m_names.KeepEntries(entryNames);
    CMsgBox box;
    for (const std::string& entry : entryNames) {
        // Entry names compare as the save compares them, without regard to case.
        CMolecule* pKnown = nullptr;
        for (const auto& pMolecule : m_molecules)
            if (strcasecmp(pMolecule->m_name.c_str(), entry.c_str()) == 0)
                pKnown = pMolecule.get();
        CFileHandle child;
        const bool opened = child.OpenOrCreateChild(entry, &list);
        if (pKnown != nullptr) {
            if (!opened || pKnown->Refresh(child, box) != 1)
                ReportRefreshFailure(box, *pKnown);
        } else {
            CMolecule* pAdded = AppendMolecule(std::make_unique<CMolecule>(entry, entry));
            if (!opened || pAdded->Load(child, box) != 1)
                ReportRefreshFailure(box, *pAdded);
            SetFocusMolecule(pAdded, true);
        }
        child.Reset();
    }
    return 1;
}
