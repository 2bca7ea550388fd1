/*
 * Checks how an atom fills its free valences with hydrogens in linear, trigonal and tetrahedral
 * arrangements. Each test places atoms and bonds by hand, calls one of the Add...FreeValences
 * methods, and measures the distances and angles of what was appended to m_created. That list
 * grows in pairs, a new atom followed by the bond that ties it to the old one, and NewPositions
 * depends on this order. Existing bonds steer the directions, so they must be in place before the
 * call. Further tests cover counts that add nothing and the naming of hydrogens inside a residue.
 */
#include "core/model/Center.h"

#include "core/model/ElementData.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/storage/EntityClass.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

const double kCarbonHydrogen = 1.096;

// A residue stand-in: a group of class QV_PEPTIDE whose members are its parents.
class CTestResidue : public CMeta
{
public:
    CTestResidue() : CMeta("ALA1", 0) { m_class = QV_PEPTIDE; }
    std::unique_ptr<CMeta> Clone() const override { return std::make_unique<CTestResidue>(*this); }
    bool Write(CStream&) const override { return true; }
};

// Owns the atoms and links that a test builds, and collects the entities created by the calls
// under test. The raw pointers returned by Atom and Bond stay valid for the whole test, because
// the vectors hold unique_ptrs and growing them does not move the objects.
class CFreeValenceFixture : public ::testing::Test
{
protected:
    CCenter* Atom(int element, double x, double y, double z, int hybrid = 4,
                  const std::string& name = "C1")
    {
        m_atoms.push_back(
            std::make_unique<CCenter>(name, element, hybrid, 0, 0, 2, 0, -1, x, y, z));
        return m_atoms.back().get();
    }

    CLink* Bond(CCenter* pA, CCenter* pB)
    {
        m_links.push_back(std::make_unique<CLink>("L", pA, pB, CLink::kSingle, -1));
        m_links.back()->UpdateFrame();
        return m_links.back().get();
    }

    // The positions of the new atoms, after checking the created list's shape.
    // Entities created earlier in the test, from `first` on, are skipped.
    std::vector<Vec> NewPositions(const CCenter* pAtom, size_t first = 0) const
    {
        std::vector<Vec> positions;
        // Atom and bond come in pairs, so an odd count means a broken list. The check does not
        // stop the function, and the loop condition i + 1 < size keeps it from reading past the
        // end in that case.
        EXPECT_EQ((m_created.size() - first) % 2, 0u);
        for (size_t i = first; i + 1 < m_created.size(); i += 2) {
            const CEntity* pNew = m_created[i].get();
            const CEntity* pBond = m_created[i + 1].get();
            EXPECT_TRUE(pNew->IsClass(QV_ATOM));
            EXPECT_TRUE(pBond->IsClass(QV_BOND));
            // The parent order is fixed: the atom being filled comes first and the new hydrogen
            // second.
            EXPECT_EQ(pBond->FirstParent(), pAtom);
            EXPECT_EQ(pBond->SecondParent(), pNew);
            Vec p;
            pNew->GetPosition(p.data());
            positions.push_back(p);
        }
        return positions;
    }

    static Vec Minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
    static double Length(const Vec& v)
    {
        return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    }
    static double AngleDegrees(const Vec& a, const Vec& b)
    {
        const double c = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (Length(a) * Length(b));
        // Rounding can push the cosine of two nearly parallel vectors just past 1, for which acos
        // returns NaN, so it is clamped first.
        return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / M_PI;
    }
    static Vec Position(const CCenter* pAtom)
    {
        Vec p;
        pAtom->GetPosition(p.data());
        return p;
    }

    // Members are destroyed in reverse order, so the created entities go first, then the links,
    // and the atoms they refer to last.
    std::vector<std::unique_ptr<CCenter>> m_atoms;
    std::vector<std::unique_ptr<CLink>> m_links;
    CreatedEntities m_created;
};

} // namespace

using FreeValenceTemplates = CFreeValenceFixture;

TEST_F(FreeValenceTemplates, IsolatedCarbonGetsATetrahedronOfHydrogens)
{
    CCenter* pCarbon = Atom(6, 1.0, 2.0, 3.0);
    pCarbon->AddTetrahedralFreeValences(4, m_created);
    // Four hydrogens and four bonds. This has to be an ASSERT because the loop below indexes the
    // list by 2 * i and 2 * i + 1.
    ASSERT_EQ(m_created.size(), 8u);
    const std::vector<Vec> positions = NewPositions(pCarbon);
    const Vec a = Position(pCarbon);
    for (size_t i = 0; i < positions.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(Length(Minus(positions[i], a)), kCarbonHydrogen, 1e-9);
        // Starting j after i visits each of the six pairs once. The tetrahedral angle is
        // acos(-1/3), about 109.47 degrees.
        for (size_t j = i + 1; j < positions.size(); ++j)
            EXPECT_NEAR(AngleDegrees(Minus(positions[i], a), Minus(positions[j], a)), 109.47, 0.1);
        const auto* pHydrogen = static_cast<const CCenter*>(m_created[2 * i].get());
        EXPECT_EQ(pHydrogen->m_element, 1);
        EXPECT_EQ(pHydrogen->m_hybrid, 1);
        EXPECT_EQ(pHydrogen->m_freeValence, 1);
        // The new hydrogen is expected in segment 2, the number that Atom() passes for the atoms
        // it makes.
        EXPECT_EQ(pHydrogen->m_segment, 2);
        EXPECT_EQ(pHydrogen->m_massNumber, 1);
        EXPECT_EQ(pHydrogen->m_fold, -1);
        EXPECT_TRUE(pHydrogen->m_name.empty());
        const auto* pBond = static_cast<const CLink*>(m_created[2 * i + 1].get());
        EXPECT_EQ(pBond->m_bondType, CLink::kSingle);
        EXPECT_NEAR(pBond->m_length, kCarbonHydrogen, 1e-9);
    }
}

TEST_F(FreeValenceTemplates, NewEntitiesTakeTheAtomsModelWord)
{
    CCenter* pCarbon = Atom(6, 0, 0, 0);
    // One bit lies in the low half and one above bit 31, so a copy cut down to 32 bits would fail
    // the comparison.
    pCarbon->SetModelWord(0x8 | 0x100000000ull);
    pCarbon->AddLinearFreeValences(2, m_created);
    ASSERT_EQ(m_created.size(), 4u);
    for (const auto& pEntity : m_created)
        EXPECT_EQ(pEntity->GetModel(), 0x8 | 0x100000000ull);
}

TEST_F(FreeValenceTemplates, CountsOutsideTheTablesAddNothing)
{
    // The atoms differ in how many bonds they already have, since the limit on new tetrahedral
    // hydrogens depends on that number.
    CCenter* pLone = Atom(6, 0, 0, 0);
    CCenter* pOneBond = Atom(6, 5, 0, 0);
    Bond(pOneBond, Atom(6, 6.5, 0, 0));
    CCenter* pThreeBonds = Atom(6, 10, 0, 0);
    Bond(pThreeBonds, Atom(1, 11, 0, 0, 1));
    Bond(pThreeBonds, Atom(1, 10, 1, 0, 1));
    Bond(pThreeBonds, Atom(1, 10, 0, 1, 1));
    CCenter* pTwoBonds = Atom(6, 20, 0, 0);
    Bond(pTwoBonds, Atom(1, 21, 0, 0, 1));
    Bond(pTwoBonds, Atom(1, 20, 1, 0, 1));

    // With one entry already in the list, a size of 1 after a call shows both that nothing was
    // appended and that the list was not cleared.
    m_created.push_back(std::make_unique<CCenter>("keep", 1, 1, 0, 0, 0, 0, -1, 0, 0, 0));
    struct Case
    {
        const char* what;
        // Default arguments do not apply through a member pointer, so the loop passes the null
        // arena explicitly.
        void (CCenter::*add)(int, CreatedEntities&, CEntityArena*);
        CCenter* pAtom;
        int count;
    };
    // The lone atom gets counts just outside what each arrangement offers. For the bonded atoms,
    // existing bonds and new hydrogens add up to five, one more than a tetrahedron has corners: 1
    // + 4, 2 + 3 and 3 + 2.
    const Case cases[] = {
        {"linear 0", &CCenter::AddLinearFreeValences, pLone, 0},
        {"linear 3", &CCenter::AddLinearFreeValences, pLone, 3},
        {"trigonal -1", &CCenter::AddTrigonalFreeValences, pLone, -1},
        {"trigonal 4", &CCenter::AddTrigonalFreeValences, pLone, 4},
        {"tetrahedral 5", &CCenter::AddTetrahedralFreeValences, pLone, 5},
        {"tetrahedral 4 with a bond", &CCenter::AddTetrahedralFreeValences, pOneBond, 4},
        {"tetrahedral 3 with two bonds", &CCenter::AddTetrahedralFreeValences, pTwoBonds, 3},
        {"tetrahedral 2 with three bonds", &CCenter::AddTetrahedralFreeValences, pThreeBonds, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (c.pAtom->*c.add)(c.count, m_created, nullptr);
        EXPECT_EQ(m_created.size(), 1u);
    }
}

TEST_F(FreeValenceTemplates, LinearContinuesTheExistingBond)
{
    CCenter* pCarbon = Atom(6, 0, 0, 0, 2);
    // The neighbor lies at distance 1, so the opposite direction is (0.6, 0.8, 0). Scaled by
    // 1.096, the hydrogen belongs at about (0.658, 0.877, 0).
    CCenter* pNeighbor = Atom(6, -0.6, -0.8, 0, 2);
    Bond(pCarbon, pNeighbor);
    pCarbon->AddLinearFreeValences(1, m_created);
    const std::vector<Vec> positions = NewPositions(pCarbon);
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_NEAR(positions[0][0], 0.6 * kCarbonHydrogen, 1e-9);
    EXPECT_NEAR(positions[0][1], 0.8 * kCarbonHydrogen, 1e-9);
    EXPECT_NEAR(positions[0][2], 0.0, 1e-9);
}

TEST_F(FreeValenceTemplates, TrigonalOneNeighbourAt120Degrees)
{
    CCenter* pCarbon = Atom(6, 0, 0, 0, 3);
    // The bond is aligned with no axis, so the arrangement has to be turned onto it. With the
    // carbon at the origin, positions can be used directly as directions.
    CCenter* pNeighbor = Atom(6, 1.2, 0.5, -0.3, 3);
    Bond(pCarbon, pNeighbor);
    pCarbon->AddTrigonalFreeValences(2, m_created);
    const std::vector<Vec> positions = NewPositions(pCarbon);
    ASSERT_EQ(positions.size(), 2u);
    const Vec toNeighbor = Position(pNeighbor);
    EXPECT_NEAR(AngleDegrees(positions[0], toNeighbor), 120.0, 0.01);
    EXPECT_NEAR(AngleDegrees(positions[1], toNeighbor), 120.0, 0.01);
    // Three angles of 120 degrees add up to 360, which also proves that both hydrogens lie in one
    // plane with the neighbor.
    EXPECT_NEAR(AngleDegrees(positions[0], positions[1]), 120.0, 0.01);
}

TEST_F(FreeValenceTemplates, TrigonalBetweenSymmetricNeighboursIsPerpendicular)
{
    CCenter* pCarbon = Atom(6, 0, 0, 0, 3);
    // The two bond directions (0, 1, 0) and (0, -1, 0) cancel, so there is no bisector to point
    // away from. A perpendicular direction is expected instead, and which one is left open: only
    // the angle and the length are checked.
    CCenter* pN0 = Atom(6, 0, 1.4, 0, 3);
    CCenter* pN1 = Atom(6, 0, -1.4, 0, 3);
    Bond(pCarbon, pN0);
    Bond(pCarbon, pN1);
    pCarbon->AddTrigonalFreeValences(1, m_created);
    const std::vector<Vec> positions = NewPositions(pCarbon);
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_NEAR(AngleDegrees(positions[0], Position(pN0)), 90.0, 1e-6);
    EXPECT_NEAR(Length(positions[0]), kCarbonHydrogen, 1e-9);
}

TEST_F(FreeValenceTemplates, TetrahedralAroundOneBond)
{
    CCenter* pCarbon = Atom(6, 0, 0, 0);
    CCenter* pNeighbor = Atom(6, 0.3, -1.2, 0.8);
    Bond(pCarbon, pNeighbor);
    pCarbon->AddTetrahedralFreeValences(3, m_created);
    const std::vector<Vec> positions = NewPositions(pCarbon);
    ASSERT_EQ(positions.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(AngleDegrees(positions[i], Position(pNeighbor)), 109.47, 0.1);
        // The modulo closes the ring, giving the pairs 0-1, 1-2 and 2-0.
        EXPECT_NEAR(AngleDegrees(positions[i], positions[(i + 1) % 3]), 109.47, 0.1);
    }
    // The same atom again: the bonds just made stay registered with it, so
    // a second carbon takes the one-valence case.
    CCenter* pOther = Atom(6, 5, 0, 0);
    CCenter* pOtherNeighbor = Atom(6, 5.3, -1.2, 0.8);
    Bond(pOther, pOtherNeighbor);
    // The first carbon left six entries, three atoms and three bonds. They must be skipped,
    // because NewPositions expects its bonds to start at the atom passed in.
    const size_t first = m_created.size();
    pOther->AddTetrahedralFreeValences(1, m_created);
    const std::vector<Vec> single = NewPositions(pOther, first);
    ASSERT_EQ(single.size(), 1u);
    // This carbon is not at the origin, so both vectors are taken relative to it before measuring
    // the angle.
    EXPECT_NEAR(AngleDegrees(Minus(single[0], Position(pOther)),
                             Minus(Position(pOtherNeighbor), Position(pOther))),
                109.5, 0.1);
}

TEST_F(FreeValenceTemplates, TetrahedralWithTwoBondsBisects)
{
    CCenter* pCarbon = Atom(6, 0, 0, 0);
    CCenter* pN0 = Atom(6, 1.5, 0, 0);
    // The cosine to the first bond is -0.5 / 1.5, so the two bonds are already about 109.47
    // degrees apart. Both lie in the plane z = 0, which is why the hydrogens may differ only in
    // the sign of z.
    CCenter* pN1 = Atom(6, -0.5, 1.414, 0);
    Bond(pCarbon, pN0);
    Bond(pCarbon, pN1);
    pCarbon->AddTetrahedralFreeValences(2, m_created);
    const std::vector<Vec> positions = NewPositions(pCarbon);
    ASSERT_EQ(positions.size(), 2u);
    // Mirror images across the plane of the two bonds.
    EXPECT_NEAR(positions[0][0], positions[1][0], 1e-9);
    EXPECT_NEAR(positions[0][1], positions[1][1], 1e-9);
    EXPECT_NEAR(positions[0][2], -positions[1][2], 1e-9);
}

TEST_F(FreeValenceTemplates, TetrahedralWithOpposedBondsAddsNothing)
{
    CCenter* pCarbon = Atom(6, 0, 0, 0);
    // The bonds point in opposite directions and define neither a bisector nor a plane. Unlike the
    // trigonal case, no perpendicular direction is chosen, and asking for one or two hydrogens
    // leaves the list empty.
    Bond(pCarbon, Atom(6, 1.5, 0, 0));
    Bond(pCarbon, Atom(6, -1.5, 0, 0));
    pCarbon->AddTetrahedralFreeValences(1, m_created);
    pCarbon->AddTetrahedralFreeValences(2, m_created);
    EXPECT_TRUE(m_created.empty());
}

TEST_F(FreeValenceTemplates, TetrahedralWithThreeCollinearBondsGoesPerpendicular)
{
    CCenter* pCarbon = Atom(6, 0, 0, 0);
    Bond(pCarbon, Atom(6, 0, 0, 1.5));
    Bond(pCarbon, Atom(6, 0, 0, -1.5));
    // This neighbor repeats the direction of the first at twice the distance, so all three bonds
    // lie on the z axis. The hydrogen must then have z = 0, while its direction within that plane
    // is left open.
    Bond(pCarbon, Atom(6, 0, 0, 3.0));
    pCarbon->AddTetrahedralFreeValences(1, m_created);
    const std::vector<Vec> positions = NewPositions(pCarbon);
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_NEAR(positions[0][2], 0.0, 1e-9);
    EXPECT_NEAR(Length(positions[0]), kCarbonHydrogen, 1e-9);
}

TEST_F(FreeValenceTemplates, ResidueAtomsGetNamedHydrogensInTheResidue)
{
    CCenter* pAlpha = Atom(6, 0, 0, 0, 4, "CA");
    CCenter* pNitrogen = Atom(7, -1.45, 0, 0, 3, "N");
    Bond(pAlpha, pNitrogen);
    CTestResidue residue;
    // A group's members are its parents, so the residue is added as a child of both atoms, and
    // this must happen before hydrogens are requested.
    pAlpha->AddChild(&residue);
    pNitrogen->AddChild(&residue);

    pAlpha->AddTetrahedralFreeValences(2, m_created);
    ASSERT_EQ(m_created.size(), 4u);
    const auto* pH1 = static_cast<const CCenter*>(m_created[0].get());
    const auto* pH2 = static_cast<const CCenter*>(m_created[2].get());
    // The names combine a running number, H and the carbon's name without its element letter: CA
    // gives 1HA and 2HA. Outside a residue the name stays empty and m_freeValence is 1 rather than
    // 0.
    EXPECT_EQ(pH1->m_name, "1HA");
    EXPECT_EQ(pH2->m_name, "2HA");
    for (const CCenter* pHydrogen : {pH1, pH2}) {
        EXPECT_EQ(pHydrogen->m_freeValence, 0);
        EXPECT_EQ(pHydrogen->Residue(), &residue);
        EXPECT_NEAR(Length(Position(pHydrogen)), kCarbonHydrogen, 1e-9); // still moved
    }
    // The two atoms added by hand plus the two new hydrogens, which joined the residue themselves.
    EXPECT_EQ(residue.NumberOfParents(), 4u);

    pNitrogen->AddTrigonalFreeValences(1, m_created);
    ASSERT_EQ(m_created.size(), 6u);
    // Entries 0 to 3 belong to the alpha carbon, so the nitrogen's hydrogen is entry 4. As the
    // only one on an atom named just N, it gets neither number nor suffix.
    EXPECT_EQ(m_created[4]->m_name, "H");
    EXPECT_NEAR(Length(Minus(Position(static_cast<const CCenter*>(m_created[4].get())),
                             Position(pNitrogen))),
                1.012, 1e-9); // the N-H single-bond length
}
