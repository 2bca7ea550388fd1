// The valence rules of CCenter: default valences, the count of missing free
// valences with its element exceptions, and the filling of free valences.
#include "core/model/Center.h"

#include "core/model/Link.h"

#include <vector>

namespace {

constexpr int kHybridAboveSix = 50;

// Profiles of BondProfile: 4-bit counters of bonds per type, type t at 16^t.
constexpr uint32_t kOneSingle = 0x10;
constexpr uint32_t kTwoSingle = 0x20;
constexpr uint32_t kOneDouble = 0x100;
constexpr uint32_t kTwoDouble = 0x200;
constexpr uint32_t kTwoDoubleOneSingle = 0x210;
constexpr uint32_t kOneDoubleOneSingle = 0x110;
constexpr uint32_t kTwoSingleOneDouble = 0x120;
constexpr uint32_t kTwoAromatic = 0x200000;
constexpr uint32_t kOneSingleTwoAromatic = 0x200010;

int DoubleBondCount(const CCenter& atom)
{
    return static_cast<int>((atom.BondProfile() >> 8) & 0xF);
}

int KindOfHybrid(int hybrid)
{
    switch (hybrid) {
    case 2:
        return CCenter::kPlaceLinear;
    case 3:
        return CCenter::kPlaceTrigonal;
    default:
        return CCenter::kPlaceTetrahedral;
    }
}

// A carbon with exactly two single bonds, both to oxygens.
bool IsTwoOxygenCarbon(const CCenter& atom, uint32_t profile)
{
    if (atom.m_element != 6 || profile != kTwoSingle)
        return false;
    std::vector<CCenter*> neighbors;
    atom.GetNeighbors(neighbors);
    int oxygens = 0;
    for (const CCenter* pNeighbor : neighbors)
        if (pNeighbor->m_element == 8)
            ++oxygens;
    return oxygens == 2;
}

// A nitrogen with one single bond to a conjugated carbon lies in the
// carbon's plane: its free valences go trigonal, and its bond is framed by
// the carbon's plane normal.
void ApplyConjugatedNitrogen(CCenter& nitrogen, int& kind)
{
    std::vector<CLink*> links;
    nitrogen.GetLinks(links);
    for (CLink* pLink : links) {
        const CCenter* pCarbon = pLink->OtherAtom(&nitrogen);
        if (!pCarbon || pCarbon->m_element != 6)
            continue;
        const uint32_t profile = pCarbon->BondProfile();
        if (profile != kOneSingleTwoAromatic && profile != kTwoSingleOneDouble)
            continue;
        kind = CCenter::kPlaceTrigonal;
        double normal[3];
        pCarbon->BondPlaneNormal(normal);
        pLink->SetFrameReference(normal);
    }
}

bool HasCarbonWithTwoDoubleBonds(const CCenter& atom)
{
    std::vector<CCenter*> neighbors;
    atom.GetNeighbors(neighbors);
    for (const CCenter* pNeighbor : neighbors)
        if (pNeighbor->m_element == 6 && DoubleBondCount(*pNeighbor) == 2)
            return true;
    return false;
}

// The element exceptions to the default valence and the placement kind.
void ApplyElementRules(CCenter& atom, int& valence, int& kind)
{
    const uint32_t profile = atom.BondProfile();
    switch (atom.m_element) {
    case 6:
        if (IsTwoOxygenCarbon(atom, profile))
            kind = CCenter::kPlaceTetrahedral;
        break;
    case 7:
        if (profile == kOneDouble && HasCarbonWithTwoDoubleBonds(atom))
            valence = 2;
        else if (profile == kOneSingle)
            ApplyConjugatedNitrogen(atom, kind);
        break;
    case 8:
        if (profile == kTwoAromatic) {
            kind = CCenter::kPlaceTetrahedral;
            valence = 3;
        }
        break;
    case 16:
        if (profile == kTwoDouble || profile == kTwoDoubleOneSingle) {
            kind = CCenter::kPlaceTetrahedral;
            valence = 6;
        } else if (profile == kOneDoubleOneSingle) {
            kind = CCenter::kPlaceTetrahedral;
            valence = 4;
        }
        break;
    default:
        break;
    }
}

} // namespace

int CCenter::DefaultValence(int element)
{
    switch (element) {
    case 1:
    case 9:
    case 17:
    case 35:
    case 53:
    case 85:
        return 1;
    case 4:
    case 8:
    case 16:
    case 34:
    case 52:
    case 84:
        return 2;
    case 5:
    case 7:
    case 13:
    case 15:
    case 31:
    case 33:
    case 49:
    case 51:
    case 81:
    case 83:
        return 3;
    case 6:
    case 14:
    case 32:
    case 50:
    case 82:
        return 4;
    default:
        break;
    }
    const bool transition = (element >= 21 && element <= 30) || (element >= 39 && element <= 48) ||
                            (element >= 57 && element <= 80) || (element >= 89);
    return transition ? 4 : 0;
}

int CCenter::CountOpenValences(int& toAdd, int& excess, int& kind, int hybrid)
{
    toAdd = 0;
    excess = 0;
    kind = kPlaceTetrahedral;
    if (m_element == 0 || IsMetal())
        return 1;

    const double sum = BondOrderSum() - FormalChargeValue();
    kind = KindOfHybrid(hybrid != 0 ? hybrid : PerceiveHybrid());
    int valence = DefaultValence();
    ApplyElementRules(*this, valence, kind);

    if (valence > sum) {
        toAdd = valence - static_cast<int>(sum + 0.51);
        const int positions = kind + 1 - CountLinksOfTypes(255);
        if (toAdd > positions) {
            toAdd = positions > 0 ? positions : 0;
            return 0;
        }
        return 1;
    }
    excess = static_cast<int>(sum - valence);
    return 1;
}

int CCenter::FillFreeValences(CreatedEntities& created, int hybrid, CEntityArena* pArena)
{
    // A centroid atom is marked by its hybrid code; it never takes hydrogens.
    if (IsCentroid())
        return 0;
    int toAdd = 0;
    int excess = 0;
    int kind = kPlaceTetrahedral;
    CountOpenValences(toAdd, excess, kind, hybrid);

    const size_t before = created.size();
    if (toAdd > 0) {
        if (kind == kPlaceLinear)
            AddLinearFreeValences(toAdd, created, pArena);
        else if (kind == kPlaceTrigonal)
            AddTrigonalFreeValences(toAdd, created, pArena);
        else
            AddTetrahedralFreeValences(toAdd, created, pArena);
    }
    if (hybrid == 0) {
        const int bonds = CountLinksOfTypes(255);
        m_hybrid = bonds > 6 ? kHybridAboveSix : bonds;
    }
    // Each free valence is an atom followed by its bond.
    return static_cast<int>((created.size() - before) / 2);
}
