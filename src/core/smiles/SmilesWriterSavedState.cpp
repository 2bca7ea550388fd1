// The state a write changes in the structure it writes, and its return.

#include "core/smiles/SmilesWriter.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/storage/EntityClass.h"

#include <algorithm>

CSmilesWriter::CSavedState::CSavedState(CFragment& fragment)
    : m_fragment(fragment),
      m_numberOfSegments(fragment.m_numberOfSegments),
      m_currentSegment(fragment.m_currentSegment)
{
    m_atoms.reserve(fragment.m_atoms.size());
    for (const auto& pAtom : fragment.m_atoms)
        m_atoms.push_back({pAtom->m_segment, pAtom->m_hybrid, pAtom->m_formalCharge});
    m_bonds.reserve(fragment.m_links.size());
    for (const auto& pLink : fragment.m_links) {
        const CRelationList& children = pLink->Children();
        m_bondChildren.insert(m_bondChildren.end(), children.begin(), children.end());
        m_bonds.push_back({pLink->m_bondType, pLink->m_directionMark, m_bondChildren.size()});
    }
    // Rings hang on their bonds only: the bonds let go of them, the list
    // keeps them (their own bond lists stay as they are).
    size_t first = 0;
    for (size_t i = 0; i < m_bonds.size(); ++i) {
        CLink& link = *fragment.m_links[i];
        for (size_t k = first; k < m_bonds[i].childrenEnd; ++k)
            if (m_bondChildren[k]->IsClass(QV_CYCLE))
                link.RemoveChild(m_bondChildren[k]);
        first = m_bonds[i].childrenEnd;
    }
    m_metas = std::move(fragment.m_metas);
    fragment.m_metas.clear();
}

// Puts nothing on the heap, so it cannot fail: the child lists regain sizes
// they had before.
CSmilesWriter::CSavedState::~CSavedState()
{
    CFragment& fragment = m_fragment;
    size_t first = 0;
    const size_t bondCount = std::min(m_bonds.size(), fragment.m_links.size());
    for (size_t i = 0; i < bondCount; ++i) {
        CLink& link = *fragment.m_links[i];
        const CBondState& state = m_bonds[i];
        link.RestoreChildren(m_bondChildren.data() + first, m_bondChildren.data() + state.childrenEnd);
        link.m_bondType = state.type;
        link.m_directionMark = state.directionMark;
        first = state.childrenEnd;
    }
    // The writer's own rings go with the list that held them.
    fragment.m_metas = std::move(m_metas);
    const size_t atomCount = std::min(m_atoms.size(), fragment.m_atoms.size());
    for (size_t i = 0; i < atomCount; ++i) {
        CCenter& atom = *fragment.m_atoms[i];
        atom.m_segment = m_atoms[i].segment;
        atom.m_hybrid = m_atoms[i].hybrid;
        atom.m_formalCharge = m_atoms[i].charge;
    }
    fragment.m_numberOfSegments = m_numberOfSegments;
    fragment.m_currentSegment = m_currentSegment;
}
