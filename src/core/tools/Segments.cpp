/*
 * Clears every segment number first, since zero marks an atom not yet reached, then opens a new
 * number at each atom still zero.
 */
#include "core/tools/Segments.h"

#include "core/model/Center.h"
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
