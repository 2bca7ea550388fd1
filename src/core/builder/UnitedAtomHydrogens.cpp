/*
 * Turns hydrogen codes left in the atoms' marks into real atoms and bonds, collecting them aside
 * and adding them to the fragment after the loop.
 */
#include "core/builder/UnitedAtomHydrogens.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"

int AddUnitedAtomHydrogens(CFragment& fragment)
{
    CreatedEntities created;
    int added = 0;
    // The loop adds nothing to m_atoms: the new atoms wait in `created`.
    for (const auto& pAtom : fragment.m_atoms) {
        const int code = pAtom->m_mark;
        pAtom->m_mark = 0;
        if (code <= 0)
            continue;
        // Code 33, for example, asks for three in tetrahedral geometry.
        const int count = code % 10;
        const size_t before = created.size();
        if (code < 21)
            pAtom->AddLinearFreeValences(count, created);
        else if (code < 31)
            pAtom->AddTrigonalFreeValences(count, created);
        else
            pAtom->AddTetrahedralFreeValences(count, created);
        // Each hydrogen accounts for two created entities, its atom and its bond.
        added += static_cast<int>((created.size() - before) / 2);
    }
    fragment.AdoptEntities(created, true);
    return added;
}
