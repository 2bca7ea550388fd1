/*
 * Exercises ReplaceSybylAtom along the paths it takes by the number of heavy bonds on the atom.
 * With two or more, the atom is retyped in place and its free valences are rebuilt from the
 * directions of its neighbours; with one or none, a template of the new type takes its place.
 * Refusals return 0 and are checked by comparing the written form of the geometry before and
 * after. The last test covers RemoveFreeValences and AddFreeValence on their own.
 */
#include "core/builder/ReplaceSybylAtom.h"

#include "AddFixture.h"
#include "core/model/ChangeBits.h"
#include "util/MatrixMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr double kHalfAngle = 0.9553146927253563; // half the tetrahedral angle, radians

class CReplaceSybylAtomTest : public ::testing::Test
{
protected:
    // Declared first, so it is constructed before the geometry and the messages and destroyed
    // after them.
    CBuilderStateScope m_state;
    CGeometry m_geometry;
    CMsgStack m_messages;
};

// The directions of the atom's free valences, in child order.
std::vector<CVec3> ValenceDirections(const CCenter& atom)
{
    std::vector<CVec3> directions;
    for (const CCenter* pValence : FreeValencesOf(atom))
        directions.push_back(Unit(PositionOf(*pValence) - PositionOf(atom)));
    return directions;
}

// The index follows the order of FreeValencesOf, as ValenceDirections does, and must be below the
// number of free valences.
int ValenceBondType(const CCenter& atom, size_t index)
{
    return atom.FindLinkTo(FreeValencesOf(atom)[index])->m_bondType;
}

// c turned about w by the angle through the library's rotation routine.
CVec3 Turned(const CVec3& c, const CVec3& w, double angle)
{
    // Using the library's routine keeps its sense of rotation, so the expected order of the pair
    // does not depend on a sign convention written down here.
    double m[9];
    const double axis[3] = {w.x, w.y, w.z};
    const double in[3] = {c.x, c.y, c.z};
    double out[3];
    rotationMatrix3d(m, angle, axis);
    transformVector3d(in, m, out);
    return {out[0], out[1], out[2]};
}

} // namespace

TEST_F(CReplaceSybylAtomTest, OnTheMiddleCarbonOfPropaneTheTypeDecidesTheFreeValences)
{
    struct Case
    {
        const char* name;
        int type;
        // 1 for a retype, 0 for a refusal. A refused row ends at the comparison of written forms,
        // so its later columns are not read.
        int result;
        int element;
        int hybrid;
        int newValences;
        int bondType; // of the new free valences
    };
    const Case cases[] = {
        {"C.2: one double-bond free valence on the bisector", kTypeC2, 1, 6, 3, 1, 2},
        {"C.3: the tetrahedral pair", kTypeC3, 1, 6, 4, 2, 1},
        {"N.3: the first of the pair", kTypeN3, 1, 7, 4, 1, 1},
        {"O.3: no free valence", kTypeO3, 1, 8, 4, 0, 0},
        {"O.2 with two heavy bonds is refused", kTypeO2, 0, 6, 4, 2, 1},
        {"Na is refused", kTypeNa, 0, 6, 4, 2, 1},
        {"type 35 is refused", 35, 0, 6, 4, 2, 1},
        {"a negative type counts by its value", -kTypeC2, 1, 6, 3, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGeometry g;
        CMsgStack messages;
        const std::array<CCenter*, 3> carbons = BuildPropane(g);
        CCenter* pMiddle = carbons[1];
        const CVec3 before = PositionOf(*pMiddle);
        // A selected bond is cleared whatever happens.
        g.SetSelectedLink(carbons[0]->FindLinkTo(pMiddle));
        g.UpdateRotatingSide();
        g.SetSelectedLink(nullptr);
        // The snapshot is taken with no bond selected because the call clears the selection even
        // when it refuses; before and after are then in the same selection state.
        const std::vector<uint8_t> written = WrittenForm(g);
        // Selected again so that the call has a selection to clear; otherwise the null check below
        // would hold without it.
        g.SetSelectedLink(carbons[0]->FindLinkTo(pMiddle));
        g.UpdateRotatingSide();

        EXPECT_EQ(ReplaceSybylAtom(g, pMiddle, c.type, messages), c.result);
        EXPECT_EQ(g.m_pSelectedLink, nullptr);
        EXPECT_TRUE(g.m_rotatingSide.empty());
        EXPECT_EQ(messages.Count(), 0u);
        if (c.result == 0) {
            EXPECT_EQ(WrittenForm(g), written);
            continue;
        }
        EXPECT_EQ(pMiddle->AtomicNumber(), c.element);
        EXPECT_EQ(pMiddle->m_hybrid, c.hybrid);
        EXPECT_NE(g.GetModified() & CHANGE_STRUCTURE, 0u);
        // Same place, same heavy bonds.
        EXPECT_DOUBLE_EQ(PositionOf(*pMiddle).x, before.x);
        EXPECT_DOUBLE_EQ(PositionOf(*pMiddle).z, before.z);
        EXPECT_NE(pMiddle->FindLinkTo(carbons[0]), nullptr);
        EXPECT_NE(pMiddle->FindLinkTo(carbons[2]), nullptr);
        // An ASSERT leaves the whole test, so a wrong count also skips the remaining rows.
        ASSERT_EQ(static_cast<int>(FreeValencesOf(*pMiddle).size()), c.newValences);
        for (size_t i = 0; i < FreeValencesOf(*pMiddle).size(); ++i) {
            EXPECT_EQ(ValenceBondType(*pMiddle, i), c.bondType);
            const CCenter* pValence = FreeValencesOf(*pMiddle)[i];
            // The ideal length is asked of the finished link, so it reflects the bond type the new
            // free valence was given.
            EXPECT_NEAR(Distance(*pMiddle, *pValence), pMiddle->FindLinkTo(pValence)->IdealLength(),
                        1e-9);
            EXPECT_EQ(pValence->m_segment, pMiddle->m_segment);
        }
    }
}

TEST_F(CReplaceSybylAtomTest, NewFreeValencesPointAlongTheBisectorOrTheTetrahedralPair)
{
    const std::array<CCenter*, 3> carbons = BuildPropane(m_geometry);
    CCenter* pMiddle = carbons[1];
    // Both vectors point from a neighbour to the carbon, so their sum points to the open side.
    // With neighbours along +x and +y they are -x and -y, and the bisector runs midway between
    // those.
    const CVec3 u1 = Unit(PositionOf(*pMiddle) - PositionOf(*carbons[0]));
    const CVec3 u2 = Unit(PositionOf(*pMiddle) - PositionOf(*carbons[2]));
    const CVec3 bisector = Unit(u1 + u2);
    // The order of the two neighbours matters: swapping them flips the normal, and with it which
    // direction of the pair comes first.
    const CVec3 normal = Unit(Cross(u1, u2));

    // C.3: both at 54.7356 degrees from the bisector, in the plane through it
    // perpendicular to C-C-C, the first turned by the routine's +angle.
    ASSERT_EQ(ReplaceSybylAtom(m_geometry, pMiddle, kTypeC3, m_messages), 1);
    // Held by value, so the directions outlive these free valences, which the next retypes
    // replace. The N.3 check at the end compares against them.
    std::vector<CVec3> pair = ValenceDirections(*pMiddle);
    ASSERT_EQ(pair.size(), 2u);
    for (const CVec3& d : pair) {
        EXPECT_NEAR(std::acos(Dot(d, bisector)) * 180.0 / M_PI, 54.7356, 1e-4);
        EXPECT_NEAR(Dot(d, Unit(u1 - u2)), 0.0, 1e-6);
    }
    // Bisector and normal are perpendicular unit vectors, so this axis already has unit length.
    // Turning about it moves the bisector towards or away from the normal.
    const CVec3 w = Cross(bisector, normal);
    ExpectDirection(pair[0], Turned(bisector, w, kHalfAngle));
    ExpectDirection(pair[1], Turned(bisector, w, -kHalfAngle));
    EXPECT_NEAR(std::acos(Dot(pair[0], pair[1])) * 180.0 / M_PI, 109.4712, 1e-3);

    // C.2 on the same centre: one along the bisector.
    ASSERT_EQ(ReplaceSybylAtom(m_geometry, pMiddle, kTypeC2, m_messages), 1);
    ExpectDirection(ValenceDirections(*pMiddle).at(0), bisector);

    // N.3: only the first of the pair.
    ASSERT_EQ(ReplaceSybylAtom(m_geometry, pMiddle, kTypeN3, m_messages), 1);
    ASSERT_EQ(ValenceDirections(*pMiddle).size(), 1u);
    ExpectDirection(ValenceDirections(*pMiddle)[0], pair[0]);
}

TEST_F(CReplaceSybylAtomTest, APlanarCentreGetsItsFreeValenceAlongTheNormal)
{
    // A trigonal carbon with three single bonds in the xy plane.
    CCenter* pCentre = m_geometry.AddNamedAtom("C1", 6, 3, 0, 0.0, 0.0, 0.0);
    // Radians, deliberately tested as nearly even: the three outward unit vectors add up to a
    // length of only about 0.09, and that remainder lies in the plane, while the expected
    // direction is perpendicular to it.
    const double angles[3] = {0.0, 2.0, 4.1};
    std::vector<CCenter*> neighbours;
    for (int i = 0; i < 3; ++i) {
        neighbours.push_back(m_geometry.AddNamedAtom("C" + std::to_string(i + 2), 6, 4, 0,
                                                     1.5 * std::cos(angles[i]),
                                                     1.5 * std::sin(angles[i]), 0.0));
        m_geometry.AddNamedLink("", pCentre, neighbours.back(), 1);
    }
    m_geometry.RenumberSegments();
    ASSERT_EQ(ReplaceSybylAtom(m_geometry, pCentre, kTypeC3, m_messages), 1);
    const CVec3 u1 = Unit(PositionOf(*pCentre) - PositionOf(*neighbours[0]));
    const CVec3 u2 = Unit(PositionOf(*pCentre) - PositionOf(*neighbours[1]));
    ASSERT_EQ(ValenceDirections(*pCentre).size(), 1u);
    // The cross product is (0, 0, sin 2), about 0.91 along +z. Taking the neighbours in the other
    // order would give -z.
    ExpectDirection(ValenceDirections(*pCentre)[0], Cross(u1, u2));
    EXPECT_EQ(pCentre->m_hybrid, 4);

    // Pyramidal: away from all three.
    CGeometry g;
    CCenter* pApex = g.AddNamedAtom("N1", 7, 4, 0, 0.0, 0.0, 0.5);
    std::vector<CCenter*> legs;
    for (int i = 0; i < 3; ++i) {
        legs.push_back(g.AddNamedAtom("C" + std::to_string(i + 1), 6, 4, 0,
                                      1.4 * std::cos(angles[i]), 1.4 * std::sin(angles[i]), 0.0));
        g.AddNamedLink("", pApex, legs.back(), 1);
    }
    g.RenumberSegments();
    ASSERT_EQ(ReplaceSybylAtom(g, pApex, kTypeC3, m_messages), 1);
    CVec3 sum;
    for (CCenter* pLeg : legs)
        sum = sum + Unit(PositionOf(*pApex) - PositionOf(*pLeg));
    // Each leg adds 0.5 / sqrt(1.4² + 0.5²), about 0.34, along z, so the sum is about 1.0 upwards
    // against 0.09 sideways and gives a clear direction, unlike the planar centre.
    ExpectDirection(ValenceDirections(*pApex).at(0), sum);
}

TEST_F(CReplaceSybylAtomTest, AnAtomWithOneHeavyBondIsReplacedByTheTemplate)
{
    CGeometry& g = m_geometry;
    CCenter* pFirst = BuildType(g);
    AttachType(g, FreeValencesOf(*pFirst).front(), kTypeC3, m_messages);
    CCenter* pMethyl = HeavyAtoms(g).back();
    // Copied before the call, since pMethyl is consumed by it and is not used afterwards.
    const CVec3 where = PositionOf(*pMethyl);
    EXPECT_EQ(ReplaceSybylAtom(g, pMethyl, kTypeC2, m_messages), 1);
    // The CH3 carbon became a free valence and was consumed by the C.2
    // template, whose carbon now sits in its place (same bond length).
    const std::vector<CCenter*> heavy = HeavyAtoms(g);
    ASSERT_EQ(heavy.size(), 2u);
    CCenter* pNew = heavy[1];
    EXPECT_EQ(pNew->m_hybrid, 3);
    EXPECT_EQ(pFirst->FindLinkTo(pNew)->m_bondType, 1);
    ExpectDirection(PositionOf(*pNew) - PositionOf(*pFirst), where - PositionOf(*pFirst));
    std::multiset<int> kept;
    for (size_t i = 0; i < FreeValencesOf(*pNew).size(); ++i)
        kept.insert(ValenceBondType(*pNew, i));
    // A multiset ignores the order of the free valences but still counts duplicates. The single
    // bond to pFirst has used one of the template's places, leaving one single and one double.
    EXPECT_EQ(kept, (std::multiset<int>{1, 2}));
    // pFirst gains a free valence when the methyl carbon becomes one and loses it again to the new
    // bond, so the count ends at three.
    EXPECT_EQ(FreeValencesOf(*pFirst).size(), 3u);
}

TEST_F(CReplaceSybylAtomTest, AnIsolatedAtomIsReplacedInPlace)
{
    CCenter* pAtom = m_geometry.AddNamedAtom("O7", 8, 4, 0, 2.0, 3.0, 4.0);
    m_geometry.RenumberSegments();
    EXPECT_EQ(ReplaceSybylAtom(m_geometry, pAtom, kTypeN3, m_messages), 1);
    // The atom is looked up again instead of going through pAtom, because the replacement need not
    // be the same object.
    const std::vector<CCenter*> heavy = HeavyAtoms(m_geometry);
    ASSERT_EQ(heavy.size(), 1u);
    EXPECT_EQ(heavy[0]->AtomicNumber(), 7);
    EXPECT_DOUBLE_EQ(heavy[0]->GetX(), 2.0);
    EXPECT_DOUBLE_EQ(heavy[0]->GetY(), 3.0);
    EXPECT_DOUBLE_EQ(heavy[0]->GetZ(), 4.0);
    // No heavy bond uses up a place here, so N.3 shows all three; on propane's middle carbon two
    // are taken and one is left.
    EXPECT_EQ(FreeValencesOf(*heavy[0]).size(), 3u);
}

TEST_F(CReplaceSybylAtomTest, TheRuleTableAcceptsOnlyItsBondPatterns)
{
    // The centre's heavy bonds by type; the table's answer for the type.
    struct Case
    {
        std::vector<int> bonds;
        int type;
        int result;
        int newValences;
    };
    // Both the number and the types of the bonds decide. For kTypeC2, {1, 2} leaves one place and
    // {2, 1, 1} none, while {2, 2} and four single bonds are refused. Every row has at least two
    // bonds, which keeps the centre off the template path. The last column is not read for refused
    // rows.
    const Case cases[] = {
        {{2, 2}, kTypeC2, 0, 0},
        {{1, 2}, kTypeC2, 1, 1},
        {{2, 1, 1}, kTypeC2, 1, 0},
        {{1, 1, 1, 1}, kTypeC2, 0, 0},
        {{5, 5}, kTypeCar, 1, 1},
        {{1, 5}, kTypeCar, 1, 1},
        {{5, 1, 5}, kTypeCar, 1, 0},
        {{1, 3}, kTypeC1, 1, 0},
        {{1, 1}, kTypeC1, 0, 0},
        {{1, 1, 1}, kTypeC3, 1, 1},
        {{1, 1, 1, 1}, kTypeC3, 1, 0},
        {{1, 1, 1, 1, 1}, kTypeC3, 0, 0},
        {{1, 1}, kTypeO3, 1, 0},
        {{1, 1}, kTypeH, 0, 0},
        {{1, 1}, 19, 1, 1},
        {{1, 1, 1}, 19, 1, 0},
        {{1, 2}, 6, 1, 0},
        {{5, 5}, 11, 1, 0},
        {{1, 1}, 12, 1, 1},
        {{1, 1}, 28, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << ", " << c.bonds.size()
                                          << " bonds, first " << c.bonds.front());
        CGeometry g;
        CMsgStack messages;
        CCenter* pCentre = g.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
        for (size_t i = 0; i < c.bonds.size(); ++i) {
            // Steps of 1.3 radians reach 5.2 for five bonds, short of a full turn, so no two
            // neighbours coincide, and two bonds are never collinear. The alternating height keeps
            // larger sets out of one plane.
            const double angle = 1.3 * static_cast<double>(i);
            CCenter* pOther =
                g.AddNamedAtom("C" + std::to_string(i + 2), 6, 4, 0, 1.5 * std::cos(angle),
                               1.5 * std::sin(angle), 0.4 * static_cast<double>(i % 2));
            g.AddNamedLink("", pCentre, pOther, c.bonds[i]);
        }
        // A free valence of its own, which a retype replaces.
        g.AddNamedLink("", pCentre, g.AddNamedAtom("H1", 1, 1, 1, 0.0, 0.0, -1.1), 1);
        g.RenumberSegments();
        const std::vector<uint8_t> before = WrittenForm(g);
        // H1 is not among the row's bonds. A row such as four single bonds with kTypeC3 expects 0
        // free valences afterwards, so the old one has to go even when no new one is added.
        EXPECT_EQ(ReplaceSybylAtom(g, pCentre, c.type, messages), c.result);
        if (c.result == 0)
            EXPECT_EQ(WrittenForm(g), before);
        else
            EXPECT_EQ(static_cast<int>(FreeValencesOf(*pCentre).size()), c.newValences);
    }
}

TEST_F(CReplaceSybylAtomTest, ANeighbourOnTheAtomRefusesBeforeAnyChange)
{
    CCenter* pCentre = m_geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pOn = m_geometry.AddNamedAtom("C2", 6, 4, 0, 0.00001, 0.0, 0.0);
    CCenter* pOff = m_geometry.AddNamedAtom("C3", 6, 4, 0, 1.5, 0.0, 0.0);
    m_geometry.AddNamedLink("", pCentre, pOn, 1);
    m_geometry.AddNamedLink("", pCentre, pOff, 1);
    m_geometry.RenumberSegments();
    const std::vector<uint8_t> before = WrittenForm(m_geometry);
    EXPECT_EQ(ReplaceSybylAtom(m_geometry, pCentre, kTypeC3, m_messages), 0);
    EXPECT_EQ(WrittenForm(m_geometry), before);
}

TEST(FreeValenceEdits, RemoveAndAddFreeValences)
{
    CGeometry g;
    CCenter* pCarbon = BuildType(g);
    RemoveFreeValences(g, pCarbon);
    EXPECT_EQ(g.m_atoms.size(), 1u);
    EXPECT_TRUE(g.m_links.empty());

    // A point to aim at, not an offset: the expected direction is +y, so x and z match the
    // carbon's own. The 3.0 sets only the direction; the distance comes from the link's ideal
    // length.
    const double towards[3] = {0.0, 3.0, 1.09};
    AddFreeValence(g, pCarbon, towards, 2);
    ASSERT_EQ(FreeValencesOf(*pCarbon).size(), 1u);
    const CCenter* pValence = FreeValencesOf(*pCarbon)[0];
    EXPECT_EQ(pValence->AtomicNumber(), 1);
    EXPECT_EQ(pValence->m_hybrid, 1);
    EXPECT_EQ(pValence->m_segment, pCarbon->m_segment);
    const CLink* pLink = pCarbon->FindLinkTo(pValence);
    EXPECT_EQ(pLink->m_bondType, 2);
    EXPECT_EQ(pLink->m_name, "Bond1");
    EXPECT_EQ(pValence->m_name, "H1");
    EXPECT_NEAR(Distance(*pCarbon, *pValence), pLink->IdealLength(), 1e-9);
    ExpectDirection(PositionOf(*pValence) - PositionOf(*pCarbon), {0.0, 1.0, 0.0});
}
