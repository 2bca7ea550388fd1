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

namespace {
// The bonds of the smallest ring through each bond, by its definition: one
// more than the fewest bonds between its atoms without it; 0 for none.
std::vector<size_t> SmallestRingSizes(int atoms, const std::vector<std::pair<int, int>>& bonds)
{
    std::vector<size_t> sizes;
    for (size_t removed = 0; removed < bonds.size(); ++removed) {
        std::vector<int> hops(static_cast<size_t>(atoms), -1);
        std::vector<int> queue{bonds[removed].first};
        hops[static_cast<size_t>(bonds[removed].first)] = 0;
        for (size_t next = 0; next < queue.size(); ++next) {
            const int atom = queue[next];
            for (size_t b = 0; b < bonds.size(); ++b) {
                if (b == removed || (bonds[b].first != atom && bonds[b].second != atom))
                    continue;
                const int other = bonds[b].first == atom ? bonds[b].second : bonds[b].first;
                if (hops[static_cast<size_t>(other)] < 0) {
                    hops[static_cast<size_t>(other)] = hops[static_cast<size_t>(atom)] + 1;
                    queue.push_back(other);
                }
            }
        }
        const int apart = hops[static_cast<size_t>(bonds[removed].second)];
        sizes.push_back(apart < 0 ? 0 : static_cast<size_t>(apart) + 1);
    }
    return sizes;
}

// The list positions of a ring's bonds.
std::vector<size_t> RingLinks(const CFragment& f, const CEntity& ring)
{
    std::vector<size_t> positions;
    for (const CEntity* pParent : ring.Parents())
        for (size_t i = 0; i < f.m_links.size(); ++i)
            if (f.m_links[i].get() == pParent)
                positions.push_back(i);
    return positions;
}

// Whether the bonds close one ring: each of their atoms holds two of them,
// and they join up.
bool FormOneCycle(const std::vector<std::pair<int, int>>& bonds, const std::vector<size_t>& ring)
{
    std::vector<int> degree(64, 0);
    for (size_t b : ring) {
        ++degree[static_cast<size_t>(bonds[b].first)];
        ++degree[static_cast<size_t>(bonds[b].second)];
    }
    if (std::any_of(degree.begin(), degree.end(), [](int d) { return d != 0 && d != 2; }))
        return false;
    // Walk it from its first bond: a single cycle comes back after all of them.
    std::vector<bool> used(ring.size(), false);
    int atom = bonds[ring[0]].second;
    used[0] = true;
    for (size_t step = 1; step < ring.size(); ++step) {
        for (size_t k = 0; k < ring.size(); ++k) {
            const auto& bond = bonds[ring[k]];
            if (!used[k] && (bond.first == atom || bond.second == atom)) {
                used[k] = true;
                atom = bond.first == atom ? bond.second : bond.first;
                break;
            }
        }
    }
    return std::all_of(used.begin(), used.end(), [](bool u) { return u; });
}
} // namespace

TEST(CFragmentRings, EveryRingIsTheSmallestThroughABondOfItsAndEveryBondInOneHasOne)
{
    // Random graphs from sparse to dense (as repeated atoms make them), the
    // bonds in scrambled order, against the definition of the smallest ring.
    uint32_t seed = 777;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    constexpr int kMaxSize = 9;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const int atoms = 3 + static_cast<int>(next(30));
        const size_t bondCount = next(static_cast<uint32_t>(atoms) * (1 + round % 6));
        std::vector<std::pair<int, int>> bonds;
        for (size_t tries = 0; bonds.size() < bondCount && tries < 10 * bondCount; ++tries) {
            const int a = static_cast<int>(next(static_cast<uint32_t>(atoms)));
            const int z = static_cast<int>(next(static_cast<uint32_t>(atoms)));
            const bool known = std::any_of(bonds.begin(), bonds.end(), [&](const auto& b) {
                return (b.first == a && b.second == z) || (b.first == z && b.second == a);
            });
            if (a != z && !known)
                bonds.emplace_back(a, z);
        }
        const std::vector<size_t> smallest = SmallestRingSizes(atoms, bonds);
        CFragment f;
        BuildCarbons(f, atoms, bonds);
        bool cut = true;
        f.PerceiveCycles(kMaxSize, false, &cut);
        EXPECT_FALSE(cut);
        std::vector<bool> inRing(bonds.size(), false);
        for (const auto& pMeta : f.m_metas) {
            const std::vector<size_t> ring = RingLinks(f, *pMeta);
            ASSERT_FALSE(ring.empty());
            EXPECT_TRUE(FormOneCycle(bonds, ring));
            // Bridged systems add a ring beside the smallest ones: it is
            // still no larger than the search goes.
            EXPECT_LE(ring.size(), static_cast<size_t>(kMaxSize));
            size_t largestSmallest = 0;
            for (size_t b : ring) {
                inRing[b] = true;
                largestSmallest = std::max(largestSmallest, smallest[b]);
            }
            if (pMeta->m_name.empty())
                EXPECT_EQ(largestSmallest, ring.size());
        }
        for (size_t b = 0; b < bonds.size(); ++b) {
            const bool wanted = smallest[b] >= 3 && smallest[b] <= static_cast<size_t>(kMaxSize);
            EXPECT_EQ(inRing[b], wanted) << "bond " << b;
        }
        for (const auto& pAtom : f.m_atoms)
            EXPECT_EQ(pAtom->m_ringMark, 0);
    }
}

TEST(CFragmentRings, ATangleOfBondsAmongFewAtomsTakesLittleWork)
{
    // Every two of 60 atoms bonded, as 60 copies of one atom bonded by
    // distance would be: trying every path of up to nine bonds would take
    // ages; each bond lies in a triangle.
    constexpr int kAtoms = 60;
    std::vector<std::pair<int, int>> bonds;
    for (int a = 0; a < kAtoms; ++a)
        for (int z = a + 1; z < kAtoms; ++z)
            bonds.emplace_back(a, z);
    CFragment f;
    BuildCarbons(f, kAtoms, bonds);
    bool cut = true;
    const int rings = f.PerceiveCycles(9, false, &cut);
    EXPECT_FALSE(cut);
    EXPECT_GT(rings, 0);
    std::vector<bool> inRing(bonds.size(), false);
    for (const auto& pMeta : f.m_metas) {
        EXPECT_EQ(pMeta->NumberOfParents(), 3u);
        for (size_t b : RingLinks(f, *pMeta))
            inRing[b] = true;
    }
    EXPECT_TRUE(std::all_of(inRing.begin(), inRing.end(), [](bool in) { return in; }));
}

TEST(CFragmentRings, TheWorkLimitEndsTheSearchAndKeepsTheRingsFound)
{
    // A triangle, then a ring of 3,000 atoms searched for rings of up to
    // 2,999 bonds: each of its bonds is searched around the whole ring in
    // vain, which the limit, in proportion to the bonds, cuts short.
    constexpr int kLarge = 3000;
    std::vector<std::pair<int, int>> bonds = RingBonds(3);
    for (int i = 0; i < kLarge; ++i)
        bonds.emplace_back(3 + i, 3 + (i + 1) % kLarge);
    CFragment f;
    BuildCarbons(f, 3 + kLarge, bonds);
    bool cut = false;
    EXPECT_EQ(f.PerceiveCycles(kLarge - 1, false, &cut), 1);
    EXPECT_TRUE(cut);
    EXPECT_EQ(RingSizes(f), std::vector<size_t>{3});
    for (const auto& pAtom : f.m_atoms)
        ASSERT_EQ(pAtom->m_ringMark, 0);
    for (const auto& pLink : f.m_links)
        ASSERT_EQ(pLink->m_ringMark, 0);
    // The whole ring is within the limit when it is the size searched for.
    CFragment whole;
    BuildCarbons(whole, kLarge, RingBonds(kLarge));
    EXPECT_EQ(whole.PerceiveCycles(kLarge, false, &cut), 1);
    EXPECT_FALSE(cut);
}
