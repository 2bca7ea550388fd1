/*
 * Keeps a document's molecules in memory and moves them to and from its storage. Open must come
 * first, since loading and saving go through the document handle it fills, with the list handle as
 * a child of it. Molecules can hold handles on their entries, so these and the list handle are
 * released before the document is closed. Entry names are matched without regard to case.
 */
#include "core/storage/MolList.h"

#include "core/model/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <set>

CMolList::~CMolList()
{
    Clear();
    Close();
}

bool CMolList::Open(const std::string& path, const std::string& mode)
{
    if (path.empty() || !m_documentHandle.IsNull())
        return false;
    // OPEN_IN_USE gives false too, although the handle is then open; until Close releases it,
    // another Open is refused.
    return m_documentHandle.Open(path, mode, false) == OPEN_OK;
}

bool CMolList::LoadAll(CMsgStack& messages)
{
    std::vector<std::string> names;
    if (m_documentHandle.IsNull())
        return false;
    CFileHandle* pList = m_documentHandle.OpenExistingMoleculeList(m_listHandle, names);
    if (pList == nullptr)
        return false;
    // Molecules are added to those already held. An entry that cannot be opened is skipped, and
    // one that loads with errors is still kept.
    for (const std::string& name : names) {
        CFileHandle entry;
        if (!entry.OpenExistingChild(name, pList))
            continue;
        auto pMolecule = std::make_unique<CMolecule>(name, name);
        (void)pMolecule->Load(entry, messages);
        m_molecules.push_back(std::move(pMolecule));
        entry.Reset();
    }
    return true;
}

bool CMolList::LoadMolecule(const std::string& name, CMolecule& molecule, CMsgStack& messages)
{
    // The list handle must be free. After LoadAll on a compound document it stays open until Clear
    // or Close, and this call gives false.
    if (m_documentHandle.IsNull() || !m_listHandle.IsNull())
        return false;
    std::vector<std::string> names;
    CFileHandle* pList = m_documentHandle.OpenExistingMoleculeList(m_listHandle, names);
    if (pList == nullptr)
        return false;
    const std::string wanted = ToUpper(name);
    for (const std::string& entryName : names) {
        CFileHandle entry;
        if (!entry.OpenExistingChild(entryName, pList))
            continue;
        // Clears what an entry that did not match left behind.
        molecule.Reset();
        molecule.SetPath(entryName);
        // The stored record may name the molecule otherwise than its entry.
        (void)molecule.LoadMoleculeStream(entry, messages);
        if (ToUpper(molecule.GetPath()) == wanted) {
            (void)molecule.Load(entry, messages);
            molecule.ReleaseStorage();
            m_listHandle.Detach();
            return true;
        }
        entry.Detach();
    }
    molecule.Reset();
    m_listHandle.Detach();
    return false;
}

bool CMolList::Save(CMsgStack& messages)
{
    std::vector<std::string> names;
    if (m_documentHandle.IsNull())
        return false;
    CFileHandle* pList = m_documentHandle.OpenOrCreateMoleculeList(m_listHandle, names);
    if (pList == nullptr)
        return false;
    std::set<std::string> kept;
    for (size_t i = 0; i < m_molecules.size(); ++i) {
        m_molecules[i]->m_entryIndex = static_cast<int32_t>(i);
        kept.insert(ToUpper(m_molecules[i]->m_name));
    }
    // Entries without a molecule in memory are dropped before saving. A held "Abc" keeps an entry
    // "ABC", as both become "ABC".
    for (const std::string& entryName : names)
        if (kept.count(ToUpper(entryName)) == 0)
            (void)pList->RemoveStorage(entryName);
    bool saved = true;
    for (const auto& pMolecule : m_molecules) {
        CFileHandle entry;
        // A molecule without a handle gets an entry under its name; the others are written back
        // through the handle they hold.
        if (pMolecule->m_fileHandle.IsNull()) {
            if (!entry.OpenOrCreateChild(pMolecule->m_name, pList))
                return false;
        } else {
            entry = pMolecule->m_fileHandle;
        }
        // Save stands first so that it runs even after an earlier molecule failed.
        saved = pMolecule->Save(entry, messages) != 0 && saved;
        entry.Detach();
    }
    return saved;
}

void CMolList::Clear()
{
    for (const auto& pMolecule : m_molecules)
        pMolecule->ReleaseStorage();
    m_molecules.clear();
    m_listHandle.Detach();
}

void CMolList::Close()
{
    // Unlike Clear, this keeps the molecules in memory and gives up only their storage.
    for (const auto& pMolecule : m_molecules)
        pMolecule->ReleaseStorage();
    m_listHandle.Detach();
    m_documentHandle.Close();
}

CMolecule* CMolList::GetMolecule(int index) const
{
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
    // The stored entry remains until Save finds no molecule of that name.
    m_molecules[static_cast<size_t>(index)]->ReleaseStorage();
    m_molecules.erase(m_molecules.begin() + index);
}
