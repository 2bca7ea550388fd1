// Removing the molecules of a document whose structure an earlier one has.
#include "gui/document/QuorDoc.h"

#include "core/molecule/Molecule.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

void CQuorDoc::RemoveDuplicateMolecules(int first)
{
    if (MoleculeCount() < 2)
        return;
    SetFocusMolecule(m_molecules.front().get(), false);
    // The first of equal molecules stays: walking forward, a SMILES seen
    // before marks a duplicate.  Molecules before `first` only count as seen.
    // The SMILES of a molecule over 500 atoms is empty and says nothing
    // about its structure, so it never matches.  The set holds views of the
    // texts each molecule caches, which live until the deletions below.
    std::vector<bool> duplicate(m_molecules.size(), false);
    {
        std::unordered_set<std::string_view> seen;
        seen.reserve(m_molecules.size());
        std::string smiles;
        for (size_t i = 0; i < m_molecules.size(); ++i) {
            if (m_molecules[i]->GetSmiles(smiles) != 0 || smiles.empty())
                continue;
            const bool isNew = seen.insert(m_molecules[i]->m_geometry.m_smiles).second;
            duplicate[i] = !isNew && static_cast<int>(i) >= first;
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < m_molecules.size(); ++i) {
        if (duplicate[i])
            m_names.Forget(*m_molecules[i]);
        else
            m_molecules[kept++] = std::move(m_molecules[i]);
    }
    if (kept != m_molecules.size())
        m_changed = true;
    m_molecules.resize(kept);
}
