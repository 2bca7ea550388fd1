#include "core/model/Segments.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Ligands.h"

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
    bool first = true;
    for (auto& pAtom : m_atoms) {
        if (pAtom->m_segment != 0)
            continue;
        if (first) {
            pAtom->m_segment = n;
            first = false;
        } else {
            pAtom->m_segment = ++m_numberOfSegments;
            m_currentSegment = m_numberOfSegments;
        }
        FillSegment(pAtom.get());
    }
}
