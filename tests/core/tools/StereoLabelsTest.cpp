#include "core/tools/StereoLabels.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A group hanging off the centre: its first atom's element and the elements
// of atoms bonded to that first atom (each with an optional second level).
struct CGroup
{
    int element;
    std::vector<int> attached;            // single bonds
    std::vector<int> doubleBond;          // double bonds
    std::vector<std::vector<int>> deeper; // per attached atom, its own single-bonded atoms
};

// Builds the centre at the origin with groups a, b, c arranged clockwise as
// seen from +z and d on -z (behind the centre for that viewer).
CCenter* BuildCentre(CFragment& fragment, const CGroup groups[4])
{
    CCenter* pCentre = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    const double h = 0.33;
    const double places[4][3] = {{0.0, 1.0, h},
                                 {std::cos(-M_PI / 6), std::sin(-M_PI / 6), h},
                                 {-std::cos(-M_PI / 6), std::sin(-M_PI / 6), h},
                                 {0.0, 0.0, -1.0}};
    for (int i = 0; i < 4; ++i) {
        const CGroup& g = groups[i];
        const double* p = places[i];
        CCenter* pFirst = fragment.AddAtom(g.element, 4, 0, p[0], p[1], p[2]);
        fragment.AddLink(pCentre, pFirst, CLink::kSingle);
        for (size_t k = 0; k < g.attached.size(); ++k) {
            CCenter* pNext = fragment.AddAtom(g.attached[k], 4, 0, 2 * p[0], 2 * p[1], 2 * p[2]);
            fragment.AddLink(pFirst, pNext, CLink::kSingle);
            if (k < g.deeper.size())
                for (int e : g.deeper[k])
                    fragment.AddLink(pNext, fragment.AddAtom(e, 4, 0, 3 * p[0], 3 * p[1], 3 * p[2]),
                                     CLink::kSingle);
        }
        for (int e : g.doubleBond)
            fragment.AddLink(pFirst, fragment.AddAtom(e, 3, 0, 2 * p[0], 2 * p[1], 2 * p[2]),
                             CLink::kDouble);
    }
    return pCentre;
}

const CGroup kH = {1, {}, {}, {}};
const CGroup kF = {9, {}, {}, {}};
const CGroup kCl = {17, {}, {}, {}};
const CGroup kBr = {35, {}, {}, {}};
const CGroup kMethyl = {6, {1, 1, 1}, {}, {}};
const CGroup kEthyl = {6, {6, 1, 1}, {}, {{1, 1, 1}}};
const CGroup kHydroxy = {8, {1}, {}, {}};
const CGroup kAmino = {7, {1, 1}, {}, {}};
const CGroup kCarboxy = {6, {8}, {8}, {{1}}};
const CGroup kPropyl = {6, {6, 1, 1}, {}, {{6, 1, 1}}};
const CGroup kIsobutyl = {6, {6, 1, 1}, {}, {{6, 6, 1}}};
const CGroup kIsopropyl = {6, {6, 6, 1}, {}, {{1, 1, 1}, {1, 1, 1}}};

struct CLabelCase
{
    std::string name;
    CGroup groups[4]; // clockwise a, b, c seen with d behind
    int label;
};

const std::vector<CLabelCase>& PublishedCases()
{
    static const std::vector<CLabelCase> cases = {
        {"(R)-bromochlorofluoromethane", {kBr, kCl, kF, kH}, 1},
        {"(S)-bromochlorofluoromethane", {kBr, kF, kCl, kH}, 2},
        {"L-alanine (S)", {kAmino, kMethyl, kCarboxy, kH}, 2},
        {"D-alanine (R)", {kAmino, kCarboxy, kMethyl, kH}, 1},
        {"(R)-butan-2-ol", {kHydroxy, kEthyl, kMethyl, kH}, 1},
        {"(S)-butan-2-ol, lowest group in front", {kHydroxy, kEthyl, kH, kMethyl}, 2},
        // Propyl and isopropyl differ only in the second sphere.
        {"2,3-dimethylhexane C3 (R)", {kIsopropyl, kPropyl, kMethyl, kH}, 1},
        // Isobutyl and propyl differ only in the third sphere.
        {"isobutyl before propyl (S)", {kIsobutyl, kMethyl, kPropyl, kH}, 2},
    };
    return cases;
}

} // namespace

TEST(AssignRSLabels, PublishedConfigurations)
{
    for (const CLabelCase& c : PublishedCases()) {
        SCOPED_TRACE(c.name);
        CFragment fragment;
        CCenter* pCentre = BuildCentre(fragment, c.groups);
        AssignRSLabels(fragment);
        EXPECT_EQ(pCentre->m_stereoCenter, c.label);
        EXPECT_EQ(fragment.m_atoms.back()->m_serial,
                  static_cast<int32_t>(fragment.m_atoms.size()) - 1);
    }
}

TEST(AssignRSLabels, NoLabelWithoutFourDifferentGroupsOrAboveTheLimit)
{
    const CGroup same[4] = {kMethyl, kMethyl, kF, kH};
    CFragment fragment;
    CCenter* pCentre = BuildCentre(fragment, same);
    AssignRSLabels(fragment);
    EXPECT_EQ(pCentre->m_stereoCenter, 0);

    const CGroup chiral[4] = {kBr, kCl, kF, kH};
    CFragment large;
    CCenter* pLargeCentre = BuildCentre(large, chiral);
    for (int i = 0; i < kMaxStereoLabelAtoms; ++i)
        large.AddAtom(18, 4, 0, 10.0 + i, 0.0, 0.0);
    AssignRSLabels(large);
    EXPECT_EQ(pLargeCentre->m_stereoCenter, 0);

    // A fifth neighbour: no tetrahedral centre.
    CFragment crowded;
    CCenter* pCrowdedCentre = BuildCentre(crowded, chiral);
    crowded.AddLink(pCrowdedCentre, crowded.AddAtom(53, 4, 0, -1.0, -1.0, 0.0), CLink::kSingle);
    AssignRSLabels(crowded);
    EXPECT_EQ(pCrowdedCentre->m_stereoCenter, 0);
}

TEST(AssignRSLabels, EveryCentreOfAFragmentIsRankedOnItsOwn)
{
    // All the published centres in one fragment, forwards and backwards:
    // nothing of one centre's comparisons may reach the next.
    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "backwards" : "forwards");
        std::vector<const CLabelCase*> order;
        for (const CLabelCase& c : PublishedCases())
            order.push_back(&c);
        if (backwards)
            std::reverse(order.begin(), order.end());
        CFragment fragment;
        std::vector<CCenter*> centres;
        for (const CLabelCase* pCase : order)
            centres.push_back(BuildCentre(fragment, pCase->groups));
        AssignRSLabels(fragment);
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(centres[i]->m_stereoCenter, order[i]->label) << order[i]->name;
    }
}
