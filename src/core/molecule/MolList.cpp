/*
 * Keeps the molecules of one document in memory together with handles on the document and its
 * molecule list. Loading walks the list's entries, either filling m_molecules or passing each
 * molecule on and letting it go. Save writes a complete copy beside the document, puts it in place
 * only when everything was written, and then moves the handles to it; after a failure the
 * molecules get their earlier state back. Molecules must release their storage before the document
 * handle is closed, an order that Clear, Close and the destructor keep.
 */
#include "core/molecule/MolList.h"

#include "core/molecule/Molecule.h"
#include "core/molecule/MoleculeStates.h"
#include "core/storage/MoleculeEntries.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/storage/StagedStorage.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <set>

namespace {

// The entry of the document a molecule was loaded from or last saved to (the
// last part of its storage's path), which may differ from its name in letter
// case; its name when it has no storage in that document.
std::string EntryNameOf(const CMolecule& molecule, const CFileHandle& document)
{
    const CFileHandle& handle = molecule.m_fileHandle;
    // The storage belongs to this document only if both the directory and the compound file agree.
    const bool inDocument = !handle.IsNull() && handle.GetDirectory() == document.GetDirectory() &&
                            handle.GetSSFile() == document.GetSSFile();
    if (!inDocument)
        return molecule.m_name;
    const std::string& path =
        handle.GetDirectory() != nullptr ? handle.GetDirPath() : handle.GetBasePath();
    // The path "list/Mol1" gives "Mol1". Without a slash rfind gives npos, and npos + 1 wraps to
    // 0, so the whole path is taken.
    return path.substr(path.rfind('/') + 1);
}

} // namespace

CMolList::~CMolList()
{
    Clear();
    Close();
}

bool CMolList::Open(const std::string& path, const std::string& mode)
{
    // One object holds one document at a time; Close must come before another Open.
    if (path.empty() || !m_documentHandle.IsNull())
        return false;
    m_path = path;
    return m_documentHandle.Open(path, mode, false) == OPEN_OK;
}

bool CMolList::ForEachEntry(const std::function<bool(const std::string&, CFileHandle&)>& visit)
{
    if (m_documentHandle.IsNull())
        return false;
    CMoleculeEntries entries;
    CFileHandle* pList = entries.Open(m_documentHandle, m_listHandle);
    if (pList == nullptr)
        return false;
    std::string name;
    while (entries.Next(name)) {
        CFileHandle entry;
        // An entry that cannot be opened is skipped and does not end the walk.
        if (!entry.OpenExistingChild(name, pList))
            continue;
        const bool goOn = visit(name, entry);
        // The entry handle is reset after each visit, so a visitor must not keep a reference to
        // it.
        entry.Reset();
        if (!goOn)
            break;
    }
    // Also true when the visitor stopped early; false means that the list could not be opened.
    return true;
}

bool CMolList::LoadAll(CMsgStack& messages)
{
    return ForEachEntry([&](const std::string& name, CFileHandle& entry) {
        // The molecule is appended whatever Load answers, and those already in m_molecules stay in
        // front of it.
        auto pMolecule = std::make_unique<CMolecule>(name, name);
        (void)pMolecule->Load(entry, messages);
        m_molecules.push_back(std::move(pMolecule));
        return true;
    });
}

bool CMolList::LoadEach(CMsgStack& messages,
                        const std::function<bool(CMolecule&, bool)>& visit)
{
    // Refuses while the list handle is in use, as LoadMolecule does.
    if (!m_listHandle.IsNull())
        return false;
    return ForEachEntry([&](const std::string& name, CFileHandle& entry) {
        CMolecule molecule(name, name);
        const bool loaded = molecule.Load(entry, messages) == 1;
        const bool goOn = visit(molecule, loaded);
        // The molecule lives only for this visit, so its storage is released before ForEachEntry
        // resets the entry. The visitor must not keep the reference.
        molecule.ReleaseStorage();
        return goOn;
    });
}

bool CMolList::LoadMolecule(const std::string& name, CMolecule& molecule, CMsgStack& messages)
{
    if (m_documentHandle.IsNull() || !m_listHandle.IsNull())
        return false;
    CMoleculeEntries entries;
    CFileHandle* pList = entries.Open(m_documentHandle, m_listHandle);
    if (pList == nullptr)
        return false;
    const std::string wanted = ToUpper(name);
    std::string entryName;
    while (entries.Next(entryName)) {
        CFileHandle entry;
        if (!entry.OpenExistingChild(entryName, pList))
            continue;
        // Each candidate starts from a clean molecule named after its entry. Only the molecule
        // stream is read to learn the stored name; the full Load follows when that name matches,
        // without regard to case.
        molecule.Reset();
        molecule.SetPath(entryName);
        // The stored record may name the molecule otherwise than its entry.
        (void)molecule.LoadMoleculeStream(entry, messages);
        if (ToUpper(molecule.GetPath()) == wanted) {
            const bool loaded = molecule.Load(entry, messages) == 1;
            molecule.ReleaseStorage();
            m_listHandle.Detach();
            if (loaded)
                return true;
            // What could be read of a damaged or cut entry is no molecule to
            // hand on as if it were whole.
            messages.Add(kMsgFailure, "Molecule read failed: " + entryName, "MolList", __LINE__);
            molecule.Reset();
            return false;
        }
        entry.Detach();
    }
    molecule.Reset();
    m_listHandle.Detach();
    return false;
}

bool CMolList::Save(CMsgStack& messages)
{
    // A document opened read-only cannot be saved, not even through the copy.
    if (m_documentHandle.IsNull() || m_documentHandle.IsReadOnly())
        return false;
    const bool directoryForm = m_documentHandle.GetDirectory() != nullptr;
    CStagedStorage stage(m_path);
    if (!stage.Begin(m_path))
        return false;
    CFileHandle temp;
    if (temp.Open(stage.TempPath(), "r+", directoryForm) != OPEN_OK) {
        temp.Close();
        return false;
    }
    std::vector<std::string> entries;
    // Taken while m_documentHandle is still the old document, which EntryNameOf compares with. The
    // names run parallel to m_molecules, and SaveInto and TakeOver rely on that order.
    for (const auto& pMolecule : m_molecules)
        entries.push_back(EntryNameOf(*pMolecule, m_documentHandle));
    // Must be set up before SaveInto, which already changes the molecules, for example their entry
    // index.
    CMoleculeStates states(m_molecules);
    CFileHandle list;
    // Each step runs only if the one before succeeded, so Commit never replaces the document with
    // a copy that is incomplete or not synced.
    bool saved = SaveInto(temp, list, entries, messages) && stage.Sync();
    if (saved && directoryForm) {
        // The handles name the copy's paths: they are let go (its lock file
        // stays and goes with the tree) and the document is opened anew.
        for (const auto& pMolecule : m_molecules)
            pMolecule->ReleaseStorage();
        list.Reset();
        temp.Reset();
    }
    saved = saved && stage.Commit();
    if (!saved) {
        // The molecules are restored before the handles on the copy are let go.
        states.Restore();
        list.Reset();
        temp.Close();
        return false;
    }
    states.Forget();
    TakeOver(temp, list, entries);
    // Comes last, because TakeOver first has to let go of the handles on the old document.
    stage.RemoveOld();
    return true;
}

bool CMolList::SaveInto(CFileHandle& document, CFileHandle& list,
                        const std::vector<std::string>& entries, CMsgStack& messages)
{
    std::vector<std::string> names;
    CFileHandle* pList = document.OpenOrCreateMoleculeList(list, names);
    if (pList == nullptr)
        return false;
    std::set<std::string> kept;
    for (size_t i = 0; i < m_molecules.size(); ++i) {
        m_molecules[i]->m_entryIndex = static_cast<int32_t>(i);
        // Names are compared in upper case, so the entry "mol1" is kept for a molecule saved as
        // "Mol1". Entries without a molecule in memory, such as those of removed molecules, are
        // deleted from the copy.
        kept.insert(ToUpper(entries[i]));
    }
    for (const std::string& entryName : names)
        if (kept.count(ToUpper(entryName)) == 0 && !pList->RemoveStorage(entryName))
            return false;
    // A molecule left unwritten would be lost with the old document.
    for (size_t i = 0; i < m_molecules.size(); ++i) {
        CFileHandle entry;
        if (!entry.OpenOrCreateChild(entries[i], pList))
            return false;
        const bool saved = m_molecules[i]->Save(entry, messages) != 0;
        entry.Detach();
        if (!saved)
            return false;
    }
    return true;
}

void CMolList::TakeOver(CFileHandle& temp, CFileHandle& list,
                        const std::vector<std::string>& entries)
{
    m_listHandle.Reset();
    // In the directory form Save has already reset temp, so a null handle here means that the
    // document must be opened again by its path.
    if (!temp.IsNull()) {
        // The compound file keeps its open descriptor across the rename.
        m_documentHandle.Close();
        m_documentHandle = std::move(temp);
        m_listHandle = std::move(list);
        return;
    }
    // The old tree, set aside, holds this handle's lock file and goes whole;
    // the lock file in the new tree names this process: opening takes it over.
    m_documentHandle.Reset();
    if (m_documentHandle.Open(m_path, "r+", true) != OPEN_OK) {
        m_documentHandle.Close();
        return;
    }
    std::vector<std::string> names;
    CFileHandle* pList = m_documentHandle.OpenExistingMoleculeList(m_listHandle, names);
    if (pList == nullptr)
        return;
    // The molecules released their storage before the commit; here each gets a handle on its entry
    // in the new tree, found by the same index in entries.
    for (size_t i = 0; i < m_molecules.size(); ++i) {
        CFileHandle entry;
        if (entry.OpenExistingChild(entries[i], pList))
            m_molecules[i]->m_fileHandle = entry;
    }
}

void CMolList::Clear()
{
    // Empties the list but leaves the document open, whereas Close lets go of the document and
    // keeps the molecules in memory.
    for (const auto& pMolecule : m_molecules)
        pMolecule->ReleaseStorage();
    m_molecules.clear();
    m_listHandle.Detach();
}

void CMolList::Close()
{
    for (const auto& pMolecule : m_molecules)
        pMolecule->ReleaseStorage();
    m_listHandle.Detach();
    m_documentHandle.Close();
    m_path.clear();
}

CMolecule* CMolList::GetMolecule(int index) const
{
    // An index out of range gives null. The list keeps ownership of the molecule returned.
    if (index < 0 || index >= Count())
        return nullptr;
    return m_molecules[static_cast<size_t>(index)].get();
}

void CMolList::Append(std::unique_ptr<CMolecule> pMolecule)
{
    if (pMolecule)
        m_molecules.push_back(std::move(pMolecule));
}

void CMolList::Remove(int index)
{
    if (index < 0 || index >= Count())
        return;
    // Only the copy in memory goes; its entry leaves the document at the next Save. Pointers to
    // the molecule become invalid, and the molecules behind it move down by one index.
    m_molecules[static_cast<size_t>(index)]->ReleaseStorage();
    m_molecules.erase(m_molecules.begin() + index);
}
