#pragma once

// A molecule's functional-group profile as the database index computes it:
// on a copy, after normalising charge-separated groups and perceiving
// aromaticity.
#include "core/builder/FragmentLibrary.h"
#include "core/model/Fragment.h"
#include "core/structure/Smiles.h"

#include <array>
#include <cstdint>

inline std::array<uint64_t, 3> DatabaseProfile(const CFragment& molecule,
                                               const CFragmentLibrary::FragmentList& masks)
{
    CFragment copy;
    copy.Assign(molecule);
    CSmiles::NormalizeChargeSeparatedGroups(copy);
    CSmiles::PerceiveAromaticity(copy);
    return {copy.GetFunctionalGroups(0, masks), copy.GetFunctionalGroups(1, masks),
            copy.GetFunctionalGroups(2, masks)};
}
