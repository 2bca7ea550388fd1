#include "core/model/Segments.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Ligands.h"

#include <algorithm>

int RenumberSegments(const std::vector<std::unique_ptr<CCenter>>& atoms)
{
    for (const auto& pAtom : atoms)
        pAtom->m_segment = 0;
    int count = 0;
    for (const auto& pAtom : atoms) {
        if (pAtom->m_segment != 0)
            continue;
        pAtom->m_segment = ++count;
        FillSegment(pAtom.get());
    }
    return count;
}

int CFragment::RenumberSegments()
{
    m_numberOfSegments = ::RenumberSegments(m_atoms);
    m_currentSegment = m_numberOfSegments > 0 ? 1 : 0;
    return m_numberOfSegments;
}

void CFragment::SplitSegment(int n)
{
    for (auto& pAtom : m_atoms) {
        if (pAtom->m_segment == n)
            pAtom->m_segment = 0;
    }
    // The group of the first atom keeps n; each further group gets a new number.
    bool numbered = false;
    for (auto& pAtom : m_atoms) {
        if (pAtom->m_segment != 0)
            continue;
        pAtom->m_segment = numbered ? ++m_numberOfSegments : n;
        numbered = true;
        FillSegment(pAtom.get());
    }
    if (numbered) {
        m_currentSegment = n;
        return;
    }
    // Segment n lost its last atom: the numbers above it close the gap.
    for (auto& pAtom : m_atoms) {
        if (pAtom->m_segment > n)
            --pAtom->m_segment;
    }
    m_numberOfSegments = std::max(m_numberOfSegments - 1, 0);
    m_currentSegment = m_numberOfSegments;
}
