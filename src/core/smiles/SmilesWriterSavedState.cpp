// The state a write changes in the structure it writes, and its return.

#include "core/smiles/SmilesWriter.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/storage/EntityClass.h"

#include <algorithm>

CSmilesWriter::CSavedState::CSavedState(CFragment& fragment, CSavedStorage& storage)
    : m_fragment(fragment),
      m_storage(storage),
      m_numberOfSegments(fragment.m_numberOfSegments),
      m_currentSegment(fragment.m_currentSegment)
{
    std::vector<CSavedAtom>& atoms = storage.atoms;
    std::vector<CSavedBond>& bonds = storage.bonds;
    std::vector<CEntity*>& bondChildren = storage.bondChildren;
    atoms.clear();
    bonds.clear();
    bondChildren.clear();
    atoms.reserve(fragment.m_atoms.size());
    for (const auto& pAtom : fragment.m_atoms)
        atoms.push_back({pAtom->m_segment, pAtom->m_hybrid, pAtom->m_formalCharge});
    bonds.reserve(fragment.m_links.size());
    for (const auto& pLink : fragment.m_links) {
        const CRelationList& children = pLink->Children();
        bondChildren.insert(bondChildren.end(), children.begin(), children.end());
        bonds.push_back({pLink->m_bondType, pLink->m_directionMark, bondChildren.size()});
    }
    // Rings hang on their bonds only: the bonds let go of them, the list
    // keeps them (their own bond lists stay as they are).
    size_t first = 0;
    for (size_t i = 0; i < bonds.size(); ++i) {
        CLink& link = *fragment.m_links[i];
        for (size_t k = first; k < bonds[i].childrenEnd; ++k)
            if (bondChildren[k]->IsClass(QV_CYCLE))
                link.RemoveChild(bondChildren[k]);
        first = bonds[i].childrenEnd;
    }
    m_metas = std::move(fragment.m_metas);
    fragment.m_metas.clear();
}

// Puts nothing on the heap, so it cannot fail: the child lists regain sizes
// they had before.
CSmilesWriter::CSavedState::~CSavedState()
{
    CFragment& fragment = m_fragment;
    const std::vector<CSavedAtom>& atoms = m_storage.atoms;
    const std::vector<CSavedBond>& bonds = m_storage.bonds;
    const std::vector<CEntity*>& bondChildren = m_storage.bondChildren;
    size_t first = 0;
    const size_t bondCount = std::min(bonds.size(), fragment.m_links.size());
    for (size_t i = 0; i < bondCount; ++i) {
        CLink& link = *fragment.m_links[i];
        const CSavedBond& state = bonds[i];
        link.RestoreChildren(bondChildren.data() + first, bondChildren.data() + state.childrenEnd);
        link.m_bondType = state.type;
        link.m_directionMark = state.directionMark;
        first = state.childrenEnd;
    }
    // The writer's own rings go with the list that held them.
    fragment.m_metas = std::move(m_metas);
    const size_t atomCount = std::min(atoms.size(), fragment.m_atoms.size());
    for (size_t i = 0; i < atomCount; ++i) {
        CCenter& atom = *fragment.m_atoms[i];
        atom.m_segment = atoms[i].segment;
        atom.m_hybrid = atoms[i].hybrid;
        atom.m_formalCharge = atoms[i].charge;
    }
    fragment.m_numberOfSegments = m_numberOfSegments;
    fragment.m_currentSegment = m_currentSegment;
}
