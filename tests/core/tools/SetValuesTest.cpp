/*
 * Checks the setters that move atoms until the picked distance, angle or dihedral has a given
 * value. A test replaces the picks, calls a setter with a target and compares fresh measurements
 * and coordinates with a snapshot taken before. Besides the target itself, the tests hold the
 * setters to three rules: the fixed side keeps its coordinates, the moving side stays rigid, and
 * the stored bond frames are current after a dihedral turn. Picks that cannot be honoured leave
 * one warning and no movement, while unusable numbers and wrong pick counts are ignored without a
 * message.
 */
#include "core/tools/SetValues.h"

#include "MeasureFixture.h"
#include "core/model/ChangeBits.h"
#include "core/model/Measurement.h"
#include "core/storage/MsgStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using Positions = std::vector<std::array<double, 3>>;

// Ethane (C1, C2, H1-H3 on C1, H4-H6 on C2, staggered) and a lone water-like
// second fragment O1 with H7.
class CSetValuesTest : public ::testing::Test, public CMeasureFixture
{
protected:
    // The hydrogens sit on circles of radius 1 around the x axis, those of C2 turned by 60 degrees
    // against those of C1, so H1-C1-C2-H4 starts at 60. Bonds are made in a fixed order, three on
    // C1, three on C2, then C1-C2, and the last test relies on that. Segments are numbered after
    // the final bond, as the tests tell the two fragments apart by them.
    CSetValuesTest()
    {
        m_pC1 = Atom("C1", 0, 0, 0);
        m_pC2 = Atom("C2", 1.54, 0, 0);
        for (int i = 0; i < 3; ++i) {
            const double a = 2.0 * M_PI * i / 3.0;
            m_h.push_back(Atom("H" + std::to_string(i + 1), -0.36, std::cos(a), std::sin(a)));
            Bond("", m_pC1, m_h.back());
        }
        for (int i = 0; i < 3; ++i) {
            const double a = 2.0 * M_PI * i / 3.0 + M_PI / 3.0;
            m_h.push_back(Atom("H" + std::to_string(i + 4), 1.9, std::cos(a), std::sin(a)));
            Bond("", m_pC2, m_h.back());
        }
        m_pCC = Bond("CC", m_pC1, m_pC2);
        m_pO1 = Atom("O1", 0, 5, 0);
        m_pH7 = Atom("H7", 0.9, 5.3, 0);
        Bond("", m_pO1, m_pH7);
        m_geometry.RenumberSegments();
    }
    // Takes a copy of every position, atoms first in list order and then points. Entry i therefore
    // belongs to atom i, and comparing two snapshots reveals any movement at all.
    Positions All() const
    {
        Positions all;
        for (const auto& pAtom : m_geometry.m_atoms) {
            std::array<double, 3> p{};
            pAtom->GetPosition(p.data());
            all.push_back(p);
        }
        for (const auto& pPoint : m_geometry.m_points) {
            std::array<double, 3> p{};
            pPoint->GetPosition(p.data());
            all.push_back(p);
        }
        return all;
    }
    static double Distance(const CEntity* pA, const CEntity* pB)
    {
        double d = 0.0;
        DistanceValue(pA, pB, d);
        return d;
    }
    static double Angle(const CEntity* pA, const CEntity* pB, const CEntity* pC)
    {
        double d = 0.0;
        AngleValue({pA, pB, pC}, d);
        return d;
    }
    static double Dihedral(const CEntity* pA, const CEntity* pB, const CEntity* pC,
                           const CEntity* pD)
    {
        double d = 0.0;
        DihedralValue(pA, pB, pC, pD, &d);
        return d;
    }
    static std::array<double, 3> At(const CEntity* pEntity)
    {
        std::array<double, 3> p{};
        pEntity->GetPosition(p.data());
        return p;
    }

    CCenter* m_pC1 = nullptr;
    CCenter* m_pC2 = nullptr;
    std::vector<CCenter*> m_h;
    CLink* m_pCC = nullptr;
    CCenter* m_pO1 = nullptr;
    CCenter* m_pH7 = nullptr;
    CMsgStack m_messages;
};

} // namespace

TEST_F(CSetValuesTest, DistanceMovesTheSecondAtomsSide)
{
    const Positions before = All();
    SetPicks({m_pC1, m_pC2});
    EXPECT_EQ(SetDistance(m_geometry, 1.60, m_messages), CHANGE_STRUCTURE);
    EXPECT_NEAR(Distance(m_pC1, m_pC2), 1.60, 1e-9);
    const Positions after = All();
    for (size_t i = 0; i < m_geometry.m_atoms.size(); ++i) {
        const CEntity* pAtom = m_geometry.m_atoms[i].get();
        // Picks out C2 and its own hydrogens. These lie about 1.06 from C2 (0.36 along the axis, 1
        // across), so 1.2 takes them in and leaves out the hydrogens of C1. Each must shift by
        // 1.60 - 1.54 = 0.06 along x, and the rest by nothing.
        const bool moves = pAtom == m_pC2 || (pAtom->GetSegment() == 1 &&
                                              Distance(pAtom, m_pC2) < 1.2 && pAtom != m_pC1);
        EXPECT_NEAR(after[i][0] - before[i][0], moves ? 0.06 : 0.0, 1e-12) << pAtom->m_name;
        EXPECT_EQ(after[i][1], before[i][1]);
    }
    EXPECT_EQ(m_geometry.GetModified() & CHANGE_STRUCTURE, CHANGE_STRUCTURE);

    // The same value again, and through the bond alone, changes nothing more.
    EXPECT_EQ(SetDistance(m_geometry, Distance(m_pC1, m_pC2), m_messages), 0u);
    SetPicks({m_pCC});
    EXPECT_EQ(SetDistance(m_geometry, 1.5, m_messages), CHANGE_STRUCTURE);
    EXPECT_NEAR(Distance(m_pC1, m_pC2), 1.5, 1e-9);
    EXPECT_EQ(m_messages.Count(), 0u);
}

TEST_F(CSetValuesTest, ShortTargetsBecomeAQuarterAngstromMirroredWhenNegative)
{
    const std::array<double, 3> h4 = At(m_h[3]);
    SetPicks({m_pC1, m_pC2});
    EXPECT_EQ(SetDistance(m_geometry, 0.1, m_messages), CHANGE_STRUCTURE);
    // The target 0.1 is raised to 0.25, so C2 goes from 1.54 to 0.25 and H4 follows by the same
    // -1.29, from 1.9 to 0.61.
    EXPECT_NEAR(At(m_pC2)[0], 0.25, 1e-12);
    EXPECT_NEAR(At(m_h[3])[0], h4[0] - 1.29, 1e-12);

    EXPECT_EQ(SetDistance(m_geometry, -0.1, m_messages), CHANGE_STRUCTURE);
    EXPECT_NEAR(At(m_pC2)[0], -0.25, 1e-12);
    // The hydrogens now lie on the far side of C2, mirrored.
    EXPECT_NEAR(At(m_h[3])[0], -0.25 - (h4[0] - 1.54), 1e-12);
    EXPECT_NEAR(At(m_h[3])[1], h4[1], 1e-12);
}

TEST_F(CSetValuesTest, DistanceBetweenFragmentsMovesTheSecondWhole)
{
    const Positions before = All();
    SetPicks({m_pC1, m_pO1});
    EXPECT_EQ(SetDistance(m_geometry, 7.0, m_messages), CHANGE_STRUCTURE);
    EXPECT_NEAR(Distance(m_pC1, m_pO1), 7.0, 1e-9);
    // H7 started 0.3 above O1 in y and still is, so the water moved as one body while the ethane
    // stayed.
    EXPECT_NEAR(At(m_pH7)[1] - At(m_pO1)[1], 0.3, 1e-12);
    EXPECT_EQ(At(m_pC2), before[1]);

    // A free point is a fragment of its own.
    CPseudoCenter* pPoint = Point("Pt", 0, 0, 4);
    SetPicks({m_pC1, pPoint});
    EXPECT_EQ(SetDistance(m_geometry, 2.5, m_messages), CHANGE_STRUCTURE);
    // The point slides along the line from C1 at the origin, from z = 4 to z = 2.5.
    EXPECT_EQ(At(pPoint), (std::array<double, 3>{0, 0, 2.5}));
}

TEST_F(CSetValuesTest, AnglesAndDihedralsReachTheirTargets)
{
    CCenter* pH1 = m_h[0];
    CCenter* pH4 = m_h[3];
    const std::array<double, 3> c1 = At(m_pC1);
    for (double target : {100.0, 140.0, 109.5}) {
        // The third atom's side turns, so C1 as the apex must keep its exact coordinates. The
        // picks are set anew for every target.
        SetPicks({pH1, m_pC1, m_pC2});
        EXPECT_EQ(SetAngle(m_geometry, target, m_messages), CHANGE_STRUCTURE);
        EXPECT_NEAR(Angle(pH1, m_pC1, m_pC2), target, 1e-6);
        EXPECT_NEAR(Distance(m_pC2, pH4), Distance(m_pC2, m_h[4]), 1e-9); // rigid side
        EXPECT_EQ(At(m_pC1), c1);
    }
    for (double target : {60.0, -75.0, 180.0, 0.0}) {
        SetPicks({pH1, m_pC1, m_pC2, pH4});
        EXPECT_EQ(SetDihedral(m_geometry, target, m_messages), CHANGE_STRUCTURE);
        // For a target of 180 the measured value may come out near -180; the remainder by 360
        // treats both as the same turn.
        EXPECT_NEAR(std::remainder(Dihedral(pH1, m_pC1, m_pC2, pH4) - target, 360.0), 0.0,
                    1e-6);
        EXPECT_EQ(At(m_pC1), c1);
    }
    // Another fragment turns whole: O1 against the ethane's C1-C2 axis.
    SetPicks({pH1, m_pC1, m_pC2, m_pO1});
    EXPECT_EQ(SetDihedral(m_geometry, 33.0, m_messages), CHANGE_STRUCTURE);
    EXPECT_NEAR(Dihedral(pH1, m_pC1, m_pC2, m_pO1), 33.0, 1e-6);
    // The distance inside the second fragment is still the one given by its starting offsets of
    // 0.9 and 0.3, which a turn of O1 alone would have changed.
    EXPECT_NEAR(Distance(m_pO1, m_pH7), std::hypot(0.9, 0.3), 1e-9);
    EXPECT_EQ(m_messages.Count(), 0u);
}

namespace {

// Returns the frame by value, so a saved frame keeps its old numbers when the bond is refreshed
// later.
std::array<double, 16> FrameOf(const CLink& link)
{
    return link.Frame();
}

} // namespace

TEST_F(CSetValuesTest, DihedralLeavesEveryBondFrameCurrent)
{
    // A chain C2-X1-X2-X3 beyond the ethane, so that the moving side holds
    // bonds with both ends moved as well as the turned bond itself.
    CCenter* pX1 = Atom("X1", 2.3, 1.2, 0.4);
    CCenter* pX2 = Atom("X2", 3.6, 1.5, -0.5);
    CCenter* pX3 = Atom("X3", 4.4, 2.8, 0.2);
    Bond("", m_pC2, pX1);
    Bond("", pX1, pX2);
    Bond("", pX2, pX3);
    m_geometry.RenumberSegments();
    // Frames are brought up to date first. Otherwise a frame that was stale from the start would
    // count as changed by the turn.
    for (const auto& pLink : m_geometry.m_links)
        pLink->UpdateFrame();
    std::vector<std::array<double, 16>> before;
    for (const auto& pLink : m_geometry.m_links)
        before.push_back(FrameOf(*pLink));
    SetPicks({m_h[0], m_pC1, m_pC2, pX1});
    ASSERT_EQ(SetDihedral(m_geometry, 95.0, m_messages), CHANGE_STRUCTURE);
    size_t changed = 0;
    for (size_t i = 0; i < m_geometry.m_links.size(); ++i) {
        CLink& link = *m_geometry.m_links[i];
        const std::array<double, 16> frame = FrameOf(link);
        const double length = link.m_length;
        changed += frame != before[i] ? 1 : 0;
        // Recomputing a frame from unmoved atoms must reproduce it exactly, so any difference
        // means that the setter left it stale. Frame and length are saved beforehand because this
        // call overwrites them.
        link.UpdateFrame(); // what a current frame must already hold
        EXPECT_EQ(FrameOf(link), frame) << "bond " << i;
        EXPECT_EQ(link.m_length, length) << "bond " << i;
    }
    // Three C-H bonds on C2 and three chain bonds make six. The turned bond may or may not change
    // its frame, hence a lower bound.
    EXPECT_GE(changed, 6u); // H4-H6 and the chain bonds moved
}

TEST_F(CSetValuesTest, DihedralRefreshesTheTurnedBondFramedByMovedNeighbours)
{
    // A double C1=C2 framed by C2's neighbours, which turn: its frame changes
    // although its atoms stay.
    m_pCC->SetBondType(CLink::kDouble);
    m_pC1->m_hybrid = 4;
    m_pC2->m_hybrid = 3;
    m_pCC->UpdateFrame();
    const std::array<double, 16> before = FrameOf(*m_pCC);
    SetPicks({m_h[0], m_pC1, m_pC2, m_h[3]});
    ASSERT_EQ(SetDihedral(m_geometry, 100.0, m_messages), CHANGE_STRUCTURE);
    const std::array<double, 16> frame = FrameOf(*m_pCC);
    // Makes sure the case bites: if the frame did not depend on the turned neighbours, the
    // comparison after the refresh would pass without proving anything.
    EXPECT_NE(frame, before);
    m_pCC->UpdateFrame();
    EXPECT_EQ(FrameOf(*m_pCC), frame);
}

// A turn about one bond of the molecule below, its type set first; picks
// index 0 H1, 1 C1, 2 C2, 3 X1, 4 R1, 5 R2, 6 R4, 7 C7, 8 O8.
struct CTurnCase {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits or
    // underscores, as GoogleTest demands.
    const char* what;
    int turnedBondType;
    int picks[4];
};

// Beyond the ethane: C2-X1, X1 on R1 of an aromatic six-ring R1..R6 with
// its rings perceived, a metal M on the ring's centroid Z, and a carbonyl
// C7=O8 on R4.  Z, M, O8 and C7 come first in the atom list, ahead of the atoms
// their bonds' frames read, so that a bond refreshed before those have
// turned keeps a stale frame.
class CSetDihedralFramesTest : public CSetValuesTest,
                               public ::testing::WithParamInterface<CTurnCase>
{
protected:
    CSetDihedralFramesTest()
    {
        m_pZ = m_geometry.AddNamedAtom("Z", 0, CCenter::kCentroidHybrid, 0, 0, 0, 0);
        CCenter* pMetal = m_geometry.AddNamedAtom("M", 26, 4, 0, 3.6, 3.1, 2.0);
        m_pO8 = Trigonal("O8", 8, 7.9, 2.6, -1.1);
        m_pC7 = Trigonal("C7", 6, 6.7, 2.5, -0.6);
        m_pX1 = Atom("X1", 2.3, 1.2, 0.4);
        Bond("", m_pC2, m_pX1);
        for (int i = 0; i < 6; ++i) {
            const double a = M_PI / 3.0 * i + 3.6;
            // The ring is a regular hexagon of radius 1.4 in a tilted plane: 1.12 and 0.84 across
            // y and z combine to 1.4. The phase of 3.6 radians puts R1 near (2.6, 1.9, -0.3),
            // facing X1, and R4 opposite it, towards C7.
            m_ring.push_back(Trigonal("R" + std::to_string(i + 1), 6, 3.9 + 1.4 * std::cos(a),
                                      2.4 + 1.12 * std::sin(a), 0.1 + 0.84 * std::sin(a)));
            // Every ring atom gets the centroid as its child, so Z depends on all six and has to
            // follow when they turn.
            m_ring.back()->AddChild(m_pZ);
        }
        for (size_t i = 0; i < 6; ++i)
            m_geometry.AddNamedLink("", m_ring[i], m_ring[(i + 1) % 6], CLink::kAromatic);
        Bond("", m_pX1, m_ring[0]);
        Bond("", m_pZ, pMetal);
        Bond("", m_ring[3], m_pC7);
        m_geometry.AddNamedLink("", m_pC7, m_pO8, CLink::kDouble);
        // Rings can be perceived only after all bonds are in place, and the frames are computed
        // last, from the finished molecule.
        m_geometry.PerceiveCycles(9, false);
        m_geometry.RenumberSegments();
        for (const auto& pLink : m_geometry.m_links)
            pLink->UpdateFrame();
    }
    CCenter* Trigonal(const std::string& name, int element, double x, double y, double z)
    {
        return m_geometry.AddNamedAtom(name, element, 3, 0, x, y, z);
    }

    CCenter* m_pZ = nullptr;
    CCenter* m_pO8 = nullptr;
    CCenter* m_pC7 = nullptr;
    CCenter* m_pX1 = nullptr;
    std::vector<CCenter*> m_ring;
};

TEST_P(CSetDihedralFramesTest, EveryFrameMatchesAFullRefreshAfterTheTurn)
{
    // Stops here if no ring was found, since the aromatic cases would then run on plain bonds and
    // check less than they claim.
    ASSERT_FALSE(m_geometry.m_metas.empty()); // the ring was perceived
    const CTurnCase& c = GetParam();
    // The order has to match the index list given with the case type: entry 4 is R1, 5 is R2 and 6
    // is R4, which is element 3 of the ring vector.
    CCenter* const named[] = {m_h[0],    m_pC1,     m_pC2, m_pX1, m_ring[0],
                              m_ring[1], m_ring[3], m_pC7, m_pO8};
    CCenter* picks[4];
    for (int i = 0; i < 4; ++i)
        picks[i] = named[c.picks[i]];
    CLink* pTurned = picks[1]->FindLinkTo(picks[2]);
    ASSERT_NE(pTurned, nullptr);
    pTurned->SetBondType(c.turnedBondType);
    if (c.turnedBondType == CLink::kDouble)
        picks[2]->m_hybrid = 3; // framed by the moved end's neighbours
    pTurned->UpdateFrame();
    const Positions before = All();
    SetPicks({picks[0], picks[1], picks[2], picks[3]});
    ASSERT_EQ(SetDihedral(m_geometry, 73.0, m_messages), CHANGE_STRUCTURE);
    EXPECT_NEAR(Dihedral(picks[0], picks[1], picks[2], picks[3]), 73.0, 1e-9);
    // Guards against a turn that moves nothing, after which every frame would match its refresh
    // trivially.
    EXPECT_NE(All(), before);
    for (size_t i = 0; i < m_geometry.m_links.size(); ++i) {
        CLink& link = *m_geometry.m_links[i];
        const std::array<double, 16> frame = FrameOf(link);
        const double length = link.m_length;
        link.UpdateFrame();
        const std::array<double, 16> refreshed = FrameOf(link);
        for (size_t k = 0; k < frame.size(); ++k)
            EXPECT_NEAR(frame[k], refreshed[k], 1e-12) << "bond " << i << " entry " << k;
        EXPECT_NEAR(link.m_length, length, 1e-12) << "bond " << i;
    }
}

// The first two cases turn everything beyond C1-C2, the third turns the ring about X1-R1, and the
// last swings O8 about R4-C7. There the first pick is R2, two bonds from R4, so the picks need not
// form a bonded chain.
INSTANTIATE_TEST_SUITE_P(
    Turns, CSetDihedralFramesTest,
    ::testing::Values(CTurnCase{"SingleBondWithTheRingBeyond", CLink::kSingle, {0, 1, 2, 3}},
                      CTurnCase{"DoubleBondFramedByTheTurnedSide", CLink::kDouble, {0, 1, 2, 3}},
                      CTurnCase{"OntoTheAromaticRing", CLink::kSingle, {2, 3, 4, 5}},
                      CTurnCase{"TheCarbonylOffTheRing", CLink::kSingle, {5, 6, 7, 8}}),
    [](const ::testing::TestParamInfo<CTurnCase>& info) { return std::string(info.param.what); });

// The two arms point in opposite directions, so their cross product is zero and they define no
// plane to turn in. The test fixes the angle, the B-C length and the place of A, but not the
// direction in which C swings out.
TEST_F(CSetValuesTest, CollinearAtomsTurnAboutAnAxisAcrossTheFirstArm)
{
    CCenter* pA = Atom("A", 10, 0, 0);
    CCenter* pB = Atom("B", 11, 0, 0);
    CCenter* pC = Atom("C", 12, 0, 0);
    Bond("", pA, pB);
    Bond("", pB, pC);
    m_geometry.RenumberSegments();
    SetPicks({pA, pB, pC});
    EXPECT_EQ(SetAngle(m_geometry, 90.0, m_messages), CHANGE_STRUCTURE);
    EXPECT_NEAR(Angle(pA, pB, pC), 90.0, 1e-6);
    EXPECT_NEAR(Distance(pB, pC), 1.0, 1e-12);
    EXPECT_EQ(At(pA), (std::array<double, 3>{10, 0, 0}));
}

TEST_F(CSetValuesTest, RefusalsLeaveEveryCoordinate)
{
    // A three-ring R1-R2-R3 and a four-ring S1..S4, each its own fragment; a
    // point, a plane and two coincident atoms apart.
    CCenter* pR1 = Atom("R1", 20, 0, 0);
    CCenter* pR2 = Atom("R2", 21.5, 0, 0);
    CCenter* pR3 = Atom("R3", 20.7, 1.2, 0);
    Bond("", pR1, pR2);
    Bond("", pR2, pR3);
    Bond("", pR3, pR1);
    std::vector<CCenter*> s;
    // The comparisons add 0 or 1, giving corners (30,0), (31,0), (31,1) and (30,1). The growing z
    // puckers the ring, so its dihedral is well defined and the refusal must come from the closed
    // ring.
    for (int i = 0; i < 4; ++i)
        s.push_back(Atom("S" + std::to_string(i + 1), 30 + (i == 1 || i == 2), i >= 2, 0.3 * i));
    for (int i = 0; i < 4; ++i)
        Bond("", s[i], s[(i + 1) % 4]);
    CCenter* pQ1 = Atom("Q1", 40, 0, 0);
    CCenter* pQ2 = Atom("Q2", 40, 0, 0);
    CPseudoCenter* pPoint = Point("Pt", 3, 3, 3);
    CPlane* pPlane = Plane("P1", m_pC1, m_pC2, m_h[0]);
    m_geometry.RenumberSegments();
    using Setter = uint64_t (*)(CGeometry&, double, CMsgStack&);
    struct Case
    {
        std::vector<CEntity*> picks;
        Setter set;
        const char* text;
        const char* source;
    };
    // Texts are compared in full, including the final period that some of them lack. C1 and H4 are
    // refused because they share a fragment without being bonded. H4-C1-C2-H5 fails because both
    // end atoms hang on C2, so turning that side would carry the first atom along with the fourth.
    const Case cases[] = {
        {{pR1, pR2}, SetDistance, "Unable to set dependent distance", "SetDistance"},
        {{m_pC1, m_h[3]}, SetDistance, "Unable to set dependent distance", "SetDistance"},
        {{m_pC1, pPlane}, SetDistance, "Can only set distance between atoms and points.",
         "SetDistance"},
        {{pR1, pR2, pR3}, SetAngle, "Unable to set dependent angle", "SetAngle"},
        {{m_pC1, pPoint, m_h[3]}, SetAngle,
         "Unable to set angle. The first and third atoms are on the same fragment.", "SetAngle"},
        {{m_pC1, m_pC2, pPlane}, SetAngle, "Cannot set angle.", "SetAngle"},
        {{m_pC1, pQ1, pQ2, m_pO1}, SetDihedral,
         "Unable to set dihedral. Second and third atoms/points are coincident", "SetDihedral"},
        {{s[0], s[1], s[2], s[3]}, SetDihedral, "Unable to set a dependent dihedral",
         "SetDihedral"},
        {{m_h[3], m_pC1, m_pC2, m_h[4]}, SetDihedral, "Unable to set a dependent dihedral.",
         "SetDihedral"},
        {{m_pC1, pPoint, m_pC2, m_h[3]}, SetDihedral, "Unable to set dihedral.", "SetDihedral"},
        {{m_pC1, m_pC2, m_h[3], pPlane}, SetDihedral,
         "Can only set a dihedral between atoms and points", "SetDihedral"},
    };
    const Positions before = All();
    // Building the molecules may already have set change bits, so the refusals are checked against
    // this value and not against zero.
    const uint64_t modified = m_geometry.GetModified();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetPicks(c.picks);
        m_messages.Clear();
        // The value 77.0 is finite and the pick counts fit, so each refusal is due to the kind or
        // the bonding of the picks.
        EXPECT_EQ(c.set(m_geometry, 77.0, m_messages), 0u);
        ASSERT_EQ(m_messages.Count(), 1u);
        EXPECT_EQ(m_messages.Records()[0].m_type, kMsgWarning);
        EXPECT_EQ(m_messages.Records()[0].m_text, c.text);
        EXPECT_EQ(m_messages.Records()[0].m_sourceFile, c.source);
        EXPECT_EQ(All(), before);
    }
    EXPECT_EQ(m_geometry.GetModified(), modified);

    // Not a finite number, or the wrong number of picks: nothing, silently.
    m_messages.Clear();
    SetPicks({m_pC1, m_pC2});
    for (double value : {std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()})
        EXPECT_EQ(SetDistance(m_geometry, value, m_messages), 0u);
    // Three picks suit only the angle, which is refused here for its infinite value; the distance
    // and the dihedral fail on the count. Unlike the setters for picked values, these leave no
    // message for a wrong count.
    SetPicks({m_pC1, m_pC2, m_h[3]});
    EXPECT_EQ(SetAngle(m_geometry, -std::numeric_limits<double>::infinity(), m_messages), 0u);
    EXPECT_EQ(SetDistance(m_geometry, 2.0, m_messages), 0u);
    EXPECT_EQ(SetDihedral(m_geometry, 2.0, m_messages), 0u);
    EXPECT_EQ(m_messages.Count(), 0u);
    EXPECT_EQ(All(), before);
}

TEST_F(CSetValuesTest, LinkBondTypeByPosition)
{
    // Positions count from 0 in order of creation: the six C-H bonds of the ethane take 0 to 5, so
    // 6 is the C1-C2 bond.
    SetLinkBondType(m_geometry, 6, 2);
    EXPECT_EQ(m_pCC->m_bondType, 2);
}
