/*
 * Works out how many hydrogens an atom carries beyond its drawn bonds. An explicit valence field
 * is settled first, then groups 1 and 2 through a small table, then groups 13 to 17 by position in
 * the period; what falls through gets 0. Remaining keeps results from going negative when an atom
 * has more bonds than its valence.
 */
#include "core/formats/MdlValence.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {
constexpr int kNoValence = -1;

// The first element of groups 13 to 17 in each period from the second on.
constexpr std::array<int, 5> kBoronGroupElements = {5, 13, 31, 49, 81};

// Groups 1 and 2: hydrogen and the alkali and alkaline-earth metals.
int LowGroupValence(int element)
{
    switch (element) {
    case 1:
    case 3:
    case 11:
    case 19:
    case 37:
    case 55:
    case 87:
        return 1;
    case 4:
    case 12:
    case 20:
    case 38:
    case 56:
    case 88:
        return 2;
    default:
        return kNoValence;
    }
}

// The valences of a group 13 to 17 atom of the period; empty beyond group 17.
std::vector<int> MainGroupValences(int group, bool secondPeriod)
{
    switch (group) {
    case 13:
        return {3};
    case 14:
        return {4};
    case 15:
        return secondPeriod ? std::vector<int>{3} : std::vector<int>{3, 5};
    case 16:
        return secondPeriod ? std::vector<int>{2} : std::vector<int>{2, 4, 6};
    case 17:
        return secondPeriod ? std::vector<int>{1} : std::vector<int>{1, 3, 5, 7};
    default:
        return {};
    }
}

int Remaining(int valence, int used)
{
    return std::max(0, valence - used);
}
} // namespace

int MdlImplicitHydrogens(int element, int charge, int bondOrderSum, int radicalElectrons,
                         int valenceField)
{
    constexpr int kZeroValence = 15;
    if (valenceField == kZeroValence)
        return 0;
    const int used = bondOrderSum + radicalElectrons;
    if (valenceField > 0 && valenceField < kZeroValence)
        return Remaining(valenceField, used);
    if (const int low = LowGroupValence(element); low != kNoValence)
        return charge == 0 ? Remaining(low, used) : 0;
    for (std::size_t period = 0; period < kBoronGroupElements.size(); ++period) {
        const int first = kBoronGroupElements[period];
        if (element < first || element > first + 4)
            continue;
        // The charge shifts the group: N+ gives 13 + 7 - 5 - 1 = 14 and so valence 4, O- gives 13
        // + 8 - 5 + 1 = 17 and so valence 1.
        const int group = 13 + element - first - charge;
        if (group < 13)
            return 0;
        // The lists must stay in ascending order, as the first valence that fits is taken: a
        // neutral sulfur with 3 used finds 4 in {2, 4, 6} and gets 1 hydrogen.
        for (const int valence : MainGroupValences(group, period == 0))
            if (valence >= used)
                return valence - used;
        return 0;
    }
    return 0;
}
