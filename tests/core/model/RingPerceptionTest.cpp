#include "core/model/Fragment.h"

#include "core/model/Center.h"
#include "core/model/Cycle.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {
// Carbons on a circle (positions only keep bond frames defined) with the
// given bonds, each pair of atom indices, of alternating types when asked.
void BuildCarbons(CFragment& f, int count, const std::vector<std::pair<int, int>>& bonds,
                  bool alternate = false)
{
    for (int i = 0; i < count; ++i) {
        const double angle = 2.0 * M_PI * i / count;
        f.AddAtom(6, 4, 0, 1.5 * std::cos(angle), 1.5 * std::sin(angle), 0.1 * i);
    }
    int k = 0;
    for (const auto& bond : bonds)
        f.AddLinkByIndex(bond.first, bond.second, alternate && (k++ % 2 == 0) ? 2 : 1);
}

std::vector<std::pair<int, int>> RingBonds(int count)
{
    std::vector<std::pair<int, int>> bonds;
    for (int i = 0; i < count; ++i)
        bonds.emplace_back(i, (i + 1) % count);
    return bonds;
}

void AddHydrogens(CFragment& f, int atom, int count)
{
    for (int i = 0; i < count; ++i) {
        CCenter* pH = f.AddAtom(1, 1, 0, f.m_atoms[atom]->GetX() + 1.0 + i, 0.5, 0.0);
        f.AddLink(f.m_atoms[atom].get(), pH, 1);
    }
}

std::vector<size_t> RingSizes(const CFragment& f)
{
    std::vector<size_t> sizes;
    for (const auto& pMeta : f.m_metas) {
        if (pMeta->IsClass(QV_CYCLE))
            sizes.push_back(pMeta->NumberOfParents());
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}
} // namespace

TEST(CFragmentRings, PerceivesTheRingsOfSmallSystems)
{
    struct Case
    {
        const char* name;
        int atoms;
        std::vector<std::pair<int, int>> bonds;
        bool alternate;
        std::vector<size_t> sizes;
    };
    std::vector<std::pair<int, int>> naphthalene = RingBonds(6);
    for (auto bond : std::vector<std::pair<int, int>>{{1, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 2}})
        naphthalene.push_back(bond);
    const Case cases[] = {
        {"cyclohexane", 6, RingBonds(6), false, {6}},
        {"benzene", 6, RingBonds(6), true, {6}},
        {"naphthalene", 10, naphthalene, true, {6, 6}},
        {"cyclopropane", 3, RingBonds(3), false, {3}},
        {"ten-ring", 10, RingBonds(10), false, {}},
        {"chain", 4, {{0, 1}, {1, 2}, {2, 3}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFragment f;
        BuildCarbons(f, c.atoms, c.bonds, c.alternate);
        EXPECT_EQ(f.PerceiveCycles(9, false), static_cast<int>(c.sizes.size()));
        EXPECT_EQ(RingSizes(f), c.sizes);
        EXPECT_EQ(f.PerceiveCycles(9, false), 0);
        EXPECT_EQ(RingSizes(f), c.sizes);
        for (const auto& pAtom : f.m_atoms)
            EXPECT_EQ(pAtom->m_ringMark, 0);
    }
}

TEST(CFragmentRings, BridgedSystemGetsItsThirdRingOnce)
{
    // Norbornane: bridgeheads 0 and 3, bridges 1-2, 4-5 and 6.
    CFragment f;
    BuildCarbons(f, 7, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {0, 6}, {6, 3}});
    for (int atom : {0, 3})
        AddHydrogens(f, atom, 1);
    for (int atom : {1, 2, 4, 5, 6})
        AddHydrogens(f, atom, 2);

    f.m_atoms[6]->m_name = "CYCLE2"; // a name in use is passed over, in any case

    EXPECT_EQ(f.PerceiveCycles(9, true), 3);
    EXPECT_EQ(RingSizes(f), (std::vector<size_t>{5, 5, 6}));
    EXPECT_EQ(f.m_metas[0]->m_name, "Cycle1");
    EXPECT_EQ(f.m_metas[1]->m_name, "Cycle3");
    EXPECT_EQ(f.m_metas[2]->m_name, "Cycle4");
    EXPECT_EQ(f.PerceiveCycles(9, true), 0);
    EXPECT_EQ(f.m_metas.size(), 3u);
}

TEST(CFragmentRings, NewRingsTakeTheFirstCycleNamesNotInUse)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> names; // given to the first atoms, in list order
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"none in use", {}, {"Cycle1", "Cycle2", "Cycle3"}},
        {"in use out of order, in any case", {"Cycle3", "cYcLe1"}, {"Cycle2", "Cycle4", "Cycle5"}},
        {"a run in use, listed twice",
         {"Cycle2", "Cycle1", "Cycle2"},
         {"Cycle3", "Cycle4", "Cycle5"}},
        {"no numbers",
         {"Cycle0", "Cycle01", "Cycle", "Cycle2x", "Cyclo3"},
         {"Cycle1", "Cycle2", "Cycle3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Three separate triangles.
        CFragment f;
        BuildCarbons(f, 9,
                     {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}, {6, 7}, {7, 8}, {8, 6}});
        for (size_t i = 0; i < c.names.size(); ++i)
            f.m_atoms[i]->m_name = c.names[i];
        ASSERT_EQ(f.PerceiveCycles(9, true), 3);
        std::vector<std::string> names;
        for (const auto& pMeta : f.m_metas)
            names.push_back(pMeta->m_name);
        EXPECT_EQ(names, c.expected);
    }
}

TEST(CFragmentRings, RingBondsFollowTheListOrder)
{
    CFragment f;
    BuildCarbons(f, 4, {{2, 3}, {0, 1}, {3, 0}, {1, 2}});
    ASSERT_EQ(f.PerceiveCycles(9, false), 1);
    const CEntity& ring = *f.m_metas[0];
    ASSERT_EQ(ring.NumberOfParents(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(ring.Parents()[i], f.m_links[i].get());
    EXPECT_EQ(ring.m_name, "");
}

TEST(CFragmentRings, RingThroughOneBondIsSearchedEvenWhenItHasOne)
{
    CFragment f;
    BuildCarbons(f, 5, RingBonds(5));
    EXPECT_EQ(f.PerceiveCycleThroughLink(f.m_links[4].get(), 9), 1);
    EXPECT_EQ(f.PerceiveCycleThroughLink(f.m_links[4].get(), 9), 1);
    EXPECT_EQ(RingSizes(f), (std::vector<size_t>{5, 5}));
    EXPECT_EQ(f.m_metas[1]->m_name, "Cycle2");

    CFragment chain;
    BuildCarbons(chain, 5, {{0, 1}, {1, 2}});
    EXPECT_EQ(chain.PerceiveCycleThroughLink(chain.m_links[0].get(), 9), 0);
}

TEST(CFragmentRings, FindsTheBondsNoRingPassesThrough)
{
    struct Case
    {
        const char* name;
        int atoms;
        std::vector<std::pair<int, int>> bonds;
        std::vector<bool> bridges;
    };
    // Two triangles joined by a bond, and a ten-ring (larger than the ring
    // search goes, still no bridge) with a tail.
    std::vector<std::pair<int, int>> tailedRing = RingBonds(10);
    tailedRing.emplace_back(0, 10);
    std::vector<bool> tailedBridges(10, false);
    tailedBridges.push_back(true);
    const Case cases[] = {
        {"chain", 4, {{0, 1}, {1, 2}, {2, 3}}, {true, true, true}},
        {"triangle", 3, RingBonds(3), {false, false, false}},
        {"joined triangles",
         6,
         {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 5}, {5, 3}},
         {false, false, false, true, false, false, false}},
        {"tailed ten-ring", 11, tailedRing, tailedBridges},
        {"two pieces", 4, {{0, 1}, {2, 3}}, {true, true}},
        {"doubled bond", 3, {{0, 1}, {1, 0}, {1, 2}}, {false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFragment f;
        BuildCarbons(f, c.atoms, c.bonds);
        EXPECT_EQ(f.FindBridges(), c.bridges);
    }
}

// Whether removing the bond leaves its two atoms apart: the definition the
// search must agree with.
bool SplitsItsAtoms(int atoms, const std::vector<std::pair<int, int>>& bonds, size_t removed)
{
    std::vector<int> piece(static_cast<size_t>(atoms));
    for (int i = 0; i < atoms; ++i)
        piece[static_cast<size_t>(i)] = i;
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t b = 0; b < bonds.size(); ++b) {
            if (b == removed)
                continue;
            int& a = piece[static_cast<size_t>(bonds[b].first)];
            int& z = piece[static_cast<size_t>(bonds[b].second)];
            if (a != z) {
                a = z = std::min(a, z);
                changed = true;
            }
        }
    }
    return piece[static_cast<size_t>(bonds[removed].first)] !=
           piece[static_cast<size_t>(bonds[removed].second)];
}

TEST(CFragmentRings, BridgesAreTheBondsWhoseLossSplitsTheirAtoms)
{
    // Random sparse graphs: chains, rings, fused and bridged systems, several
    // pieces and lone atoms, with the bonds in scrambled order.
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const int atoms = 2 + static_cast<int>(next(30));
        const size_t bondCount = next(static_cast<uint32_t>(atoms) + 6);
        std::vector<std::pair<int, int>> bonds;
        while (bonds.size() < bondCount) {
            const int a = static_cast<int>(next(static_cast<uint32_t>(atoms)));
            const int z = static_cast<int>(next(static_cast<uint32_t>(atoms)));
            if (a != z)
                bonds.emplace_back(a, z);
        }
        std::vector<bool> expected;
        for (size_t b = 0; b < bonds.size(); ++b)
            expected.push_back(SplitsItsAtoms(atoms, bonds, b));
        CFragment f;
        BuildCarbons(f, atoms, bonds);
        EXPECT_EQ(f.FindBridges(), expected);
    }
}

TEST(CFragmentRings, FindsBridgesOfALongChainWithoutDeepRecursion)
{
    CFragment f;
    std::vector<std::pair<int, int>> bonds;
    for (int i = 0; i + 1 < 20000; ++i)
        bonds.emplace_back(i, i + 1);
    BuildCarbons(f, 20000, bonds);
    const std::vector<bool> bridges = f.FindBridges();
    EXPECT_EQ(std::count(bridges.begin(), bridges.end(), true), 19999);
}
