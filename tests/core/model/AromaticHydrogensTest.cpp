#include "core/model/AromaticHydrogens.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using Point = std::array<double, 3>;

struct CBond
{
    int a;
    int b;
    int type;
};

// A molecule as atoms (element, charge) and bonds; the atoms sit on a circle
// in the x-y plane, which is all the choice of hydrogens needs.
struct CGraphCase
{
    const char* name;
    std::vector<std::array<int, 2>> atoms;
    std::vector<CBond> bonds;
    std::vector<int> lonePairAtoms; // indices that take one hydrogen more
};

constexpr int A = CLink::kAromatic;

std::vector<CBond> Ring(std::vector<int> atoms)
{
    std::vector<CBond> bonds;
    for (std::size_t i = 0; i < atoms.size(); ++i)
        bonds.push_back({atoms[i], atoms[(i + 1) % atoms.size()], A});
    return bonds;
}

std::vector<CBond> Join(std::vector<CBond> bonds, const std::vector<CBond>& more)
{
    bonds.insert(bonds.end(), more.begin(), more.end());
    return bonds;
}

void Build(CFragment& fragment, const CGraphCase& c)
{
    const double step = 2.0 * M_PI / static_cast<double>(c.atoms.size());
    for (std::size_t i = 0; i < c.atoms.size(); ++i) {
        CCenter* pAtom = fragment.AddAtom(c.atoms[i][0], 0, 0, 2.0 * std::cos(step * i),
                                          2.0 * std::sin(step * i), 0.0);
        if (c.atoms[i][1] != 0)
            pAtom->m_formalCharge = CFraction(c.atoms[i][1], 1);
    }
    for (const CBond& bond : c.bonds)
        fragment.AddLinkByIndex(bond.a, bond.b, bond.type);
}

std::vector<CGraphCase> GraphCases()
{
    const std::array<int, 2> C{6, 0};
    const std::array<int, 2> N{7, 0};
    const std::array<int, 2> O{8, 0};
    const std::array<int, 2> S{16, 0};
    const std::array<int, 2> H{1, 0};
    return {
        {"pyrrole", {C, C, C, C, N}, Ring({0, 1, 2, 3, 4}), {4}},
        {"pyridine", {C, C, C, C, C, N}, Ring({0, 1, 2, 3, 4, 5}), {}},
        {"pyrazine: 1,4-dihydro is no 4n + 2 ring",
         {N, C, C, N, C, C},
         Ring({0, 1, 2, 3, 4, 5}),
         {}},
        {"imidazole: the first of the alike nitrogens",
         {N, C, N, C, C},
         Ring({0, 1, 2, 3, 4}),
         {0}},
        {"1,2,3-triazole takes one, not three", {N, N, N, C, C}, Ring({0, 1, 2, 3, 4}), {0}},
        {"tetrazole takes one", {N, N, N, N, C}, Ring({0, 1, 2, 3, 4}), {0}},
        {"uracil: carbonyl carbons leave both nitrogens",
         {N, C, N, C, C, C, O, O},
         Join(Ring({0, 1, 2, 3, 4, 5}), {{1, 6, 2}, {3, 7, 2}}),
         {0, 2}},
        // The fewest hydrogens would pair every nitrogen: a quinonoid ring
        // system of 8 pi electrons instead of guanine's rings of six.
        {"guanine",
         {N, C, N, C, C, C, N, C, N, O, N},
         Join(Ring({0, 1, 2, 3, 4, 5}),
              {{4, 6, A}, {6, 7, A}, {7, 8, A}, {8, 3, A}, {5, 9, 2}, {1, 10, 1}}),
         {0, 6}},
        {"N-methylpyrrole", {C, C, C, C, N, C}, Join(Ring({0, 1, 2, 3, 4}), {{4, 5, 1}}), {}},
        {"pyrrole with its N-H written",
         {C, C, C, C, N, H},
         Join(Ring({0, 1, 2, 3, 4}), {{4, 5, 1}}),
         {}},
        {"pyridinium", {C, C, C, C, C, {7, 1}}, Ring({0, 1, 2, 3, 4, 5}), {}},
        {"furan", {C, C, C, C, O}, Ring({0, 1, 2, 3, 4}), {}},
        // The oxygen's lone pair makes the five-membered ring's six.
        {"benzofurazan",
         {C, C, C, C, C, C, N, O, N},
         Join(Ring({0, 1, 2, 3, 4, 5}), {{4, 6, A}, {6, 7, A}, {7, 8, A}, {8, 5, A}}),
         {}},
        {"thiazole", {S, C, N, C, C}, Ring({0, 1, 2, 3, 4}), {}},
        // With the nitrogen double the seven atoms cannot all pair: each way
        // the pairing tries must be undone whole, or one would seem to work.
        {"a failed pairing undoes each way it tried",
         {N, C, C, C, C, C, C},
         Join(Ring({0, 1, 2, 4, 5, 6}), {{2, 3, A}, {3, 4, A}}),
         {0}},
        {"five carbons have no alternating form", {C, C, C, C, C}, Ring({0, 1, 2, 3, 4}), {}},
        {"a metal in the system leaves it alone", {C, C, C, {26, 0}, N}, Ring({0, 1, 2, 3, 4}), {}},
        {"two systems counted apart",
         {C, C, C, C, N, C, C, C, C, C, N},
         Join(Ring({0, 1, 2, 3, 4}), Join(Ring({5, 6, 7, 8, 9, 10}), {{0, 5, 1}})),
         {4}},
        {"rings linked by an aromatic bond: the pyrrole's nitrogen only",
         {C, C, C, C, N, C, C, C, C, C, N},
         Join(Ring({0, 1, 2, 3, 4}), Join(Ring({5, 6, 7, 8, 9, 10}), {{0, 5, A}})),
         {4}},
        {"a carboxylate's aromatic bonds are in no ring",
         {C, O, O, C},
         {{0, 1, A}, {0, 2, A}, {0, 3, 1}},
         {}},
        // Azulene with two nitrogens: without hydrogens the whole has ten pi
        // electrons, with two the five-membered ring has six; equal, so the
        // fewer hydrogens.
        {"a diaza-azulene keeps the fewer hydrogens of equal ways",
         {C, C, C, C, N, C, C, C, N, C},
         Join(Ring({0, 1, 2, 3, 7, 8, 9}), {{3, 4, A}, {4, 5, A}, {5, 6, A}, {6, 7, A}}),
         {}},
    };
}

TEST(CAromaticHydrogens, LendsALonePairWhereTheRingsNeedIt)
{
    for (const CGraphCase& c : GraphCases()) {
        SCOPED_TRACE(c.name);
        CFragment fragment;
        Build(fragment, c);
        const CAromaticHydrogens aromatic(fragment);
        std::vector<int> found;
        for (std::size_t i = 0; i < fragment.m_atoms.size(); ++i)
            if (aromatic.ExtraFor(fragment.m_atoms[i].get()) != 0)
                found.push_back(static_cast<int>(i));
        EXPECT_EQ(found, c.lonePairAtoms);
        EXPECT_EQ(aromatic.LonePairAtoms().size(), found.size());
    }
}

Point PositionOf(const CEntity* pEntity)
{
    Point p;
    pEntity->GetPosition(p.data());
    return p;
}

Point Minus(const Point& a, const Point& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double Dot(const Point& a, const Point& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Pyrrole as a flat pentagon in the x-y plane, the nitrogen last.
CCenter* Pyrrole(CFragment& fragment)
{
    constexpr double kRadius = 1.19;
    std::vector<CCenter*> ring;
    for (int i = 0; i < 5; ++i) {
        const double angle = M_PI / 2.0 + 2.0 * M_PI * i / 5.0;
        ring.push_back(fragment.AddAtom(i == 4 ? 7 : 6, 0, 0, kRadius * std::cos(angle),
                                        kRadius * std::sin(angle), 0.0));
    }
    for (int i = 0; i < 5; ++i)
        fragment.AddLink(ring[i], ring[(i + 1) % 5], CLink::kAromatic);
    return ring[4];
}

TEST(CFragmentAddMissingFreeValences, PyrroleNitrogenTakesItsHydrogenInTheRingPlane)
{
    for (const bool useHybrids : {false, true}) {
        SCOPED_TRACE(useHybrids);
        CFragment fragment;
        CCenter* pN = Pyrrole(fragment);
        pN->m_hybrid = 3; // as a MOL2 reader leaves an aromatic nitrogen
        CreatedEntities created;
        EXPECT_EQ(fragment.AddMissingFreeValences(created, useHybrids), 5);
        ASSERT_EQ(created.size(), 10u);
        EXPECT_EQ(pN->CountLinksOfTypes(255), 3);
        EXPECT_EQ(pN->m_hybrid, 3);

        std::vector<CCenter*> neighbors;
        pN->GetNeighbors(neighbors);
        ASSERT_EQ(neighbors.size(), 3u);
        const CCenter* pH = neighbors[2];
        EXPECT_EQ(pH->m_element, 1);
        // In the plane, pointing away from the ring centre (the origin).
        const Point nh = Minus(PositionOf(pH), PositionOf(pN));
        EXPECT_NEAR(nh[2], 0.0, 1e-6);
        const Point outward = PositionOf(pN);
        const double cosine = Dot(nh, outward) / std::sqrt(Dot(nh, nh) * Dot(outward, outward));
        EXPECT_NEAR(cosine, 1.0, 1e-6);
        EXPECT_GT(std::sqrt(Dot(nh, nh)), 0.9);
        EXPECT_LT(std::sqrt(Dot(nh, nh)), 1.1);
    }
}

TEST(CAromaticHydrogensFill, AddsTheExtraOnlyWhereThereIsRoom)
{
    // A tetrahedral code leaves room for the extra too; a linear one has none
    // beside the two ring bonds.
    const struct
    {
        int hybrid;
        int added;
    } cases[] = {{4, 1}, {3, 1}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hybrid);
        CFragment fragment;
        CCenter* pN = Pyrrole(fragment);
        const CAromaticHydrogens aromatic(fragment);
        CreatedEntities created;
        EXPECT_EQ(aromatic.Fill(*pN, created, c.hybrid, nullptr), c.added);
        EXPECT_EQ(created.size(), 2u * c.added);
        EXPECT_EQ(pN->m_hybrid, 0); // a given code is not stored
    }
}

} // namespace
