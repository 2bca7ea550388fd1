/*
 * Decides which sulfur and phosphorus centres keep a lone pair, and its zero-based neighbour
 * place.
 */
#include "core/smiles/SmilesLonePair.h"

bool IsLonePairCentre(int element, int charge, uint32_t profile)
{
    if (element == 16)
        return (profile == kLonePairOneDoubleTwoSingle && charge == 0) ||
               (profile == kLonePairThreeSingle && charge == 1);
    return element == 15 && profile == kLonePairThreeSingle && charge == 0;
}

size_t LonePairPlace(uint32_t profile, size_t ringDigits)
{
    // One ring digit gives 0 for profile 0x30 but 1 for 0x120.
    return profile == kLonePairThreeSingle && ringDigits == 1 ? 0 : 1;
}
