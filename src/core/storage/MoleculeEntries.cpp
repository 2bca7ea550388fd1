/*
 * Hands out a document's molecule entry names one at a time; Open must come first, since it picks
 * the listed or the walked form and Next follows that choice.
 */
#include "core/storage/MoleculeEntries.h"

#include "core/storage/FileHandle.h"

CFileHandle* CMoleculeEntries::Open(CFileHandle& document, CFileHandle& listHandle)
{
    m_names.clear();
    m_next = 0;
    m_pFile = nullptr;
    CSSFile* pFile = document.GetSSFile();
    if (pFile == nullptr || !pFile->IsReadOnly() || !listHandle.IsNull())
        return document.OpenExistingMoleculeList(listHandle, m_names);
    if (!listHandle.OpenExistingChild("Molecules", &document) ||
        pFile->BeginStorageWalk(listHandle.GetBasePath(), m_walk) != 1) {
        listHandle.Reset();
        return nullptr;
    }
    // Set last, since Next takes a non-null m_pFile to mean that m_walk has been started.
    m_pFile = pFile;
    return &listHandle;
}

bool CMoleculeEntries::Next(std::string& name)
{
    if (m_pFile != nullptr)
        return m_pFile->NextStorage(m_walk, name) == 1;
    if (m_next >= m_names.size())
        return false;
    name = m_names[m_next++];
    return true;
}
