/*
 * Turns the pending code on each atom into free valences, gathers all new entities in one list and
 * hands them to the fragment in a single step.
 */
#include "core/builder/PendingFreeValences.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"

namespace {

constexpr int kFirstTrigonalCode = 21;
constexpr int kFirstTetrahedralCode = 31;

} // namespace

int AddPendingFreeValences(CFragment& fragment)
{
    CreatedEntities created;
    int added = 0;
    // The loop adds nothing to m_atoms: the new atoms wait in `created`.
    for (const auto& pAtom : fragment.m_atoms) {
        const int code = pAtom->m_valenceCode;
        // Cleared before the test, so zero and negative codes are reset too and a second call adds
        // nothing.
        pAtom->m_valenceCode = 0;
        if (code <= 0)
            continue;
        const int count = code % 10;
        const size_t before = created.size();
        if (code < kFirstTrigonalCode)
            pAtom->AddLinearFreeValences(count, created);
        else if (code < kFirstTetrahedralCode)
            pAtom->AddTrigonalFreeValences(count, created);
        else
            pAtom->AddTetrahedralFreeValences(count, created);
        // Each free valence contributes an atom and a bond, hence the halving: code 32 adds two
        // tetrahedral valences, the list grows by four, and added rises by 2.
        added += static_cast<int>((created.size() - before) / 2);
    }
    fragment.AdoptEntities(created, true);
    return added;
}
