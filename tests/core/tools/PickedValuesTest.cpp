/*
 * Drives the setters that change a distance, angle or dihedral of the atoms picked on a geometry's
 * stack. Each test pushes picks in order, calls a setter with a target, then measures the result
 * afresh and checks what had to stay in place. The order of the picks matters, because the side of
 * the last picked atom is the one that moves. A successful call returns the structure change bit,
 * while a wrong set of picks returns zero and leaves one message.
 */
#include "core/tools/PickedValues.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/Measurement.h"
#include "core/storage/MsgStack.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

// A zig-zag chain C1-C2-C3-C4 (not planar) with a hydrogen on C1 and one on C4.
class CPickedValues : public ::testing::Test
{
protected:
    // Builds the chain in index order: 0 to 3 are the carbons, 4 is the hydrogen on C1 and 5 the
    // one on C4. C4 lies 0.6 above the plane of the first three, so the C1-C2-C3-C4 dihedral is
    // neither 0 nor 180 and has a sign to compare. Segments are renumbered once all the bonds
    // exist.
    void SetUp() override
    {
        const double positions[6][3] = {{0.0, 0.0, 0.0}, {1.5, 0.0, 0.0},   {2.0, 1.4, 0.0},
                                        {3.5, 1.4, 0.6}, {-0.5, -0.9, 0.0}, {4.0, 2.3, 0.6}};
        const char* names[6] = {"C1", "C2", "C3", "C4", "H1", "H2"};
        for (int i = 0; i < 6; ++i)
            m_atoms.push_back(m_geometry.AddNamedAtom(
                names[i], i < 4 ? 6 : 1, 4, 0, positions[i][0], positions[i][1], positions[i][2]));
        for (auto [a, b] : {std::pair{0, 1}, {1, 2}, {2, 3}, {0, 4}, {3, 5}})
            m_geometry.AddLink(m_atoms[a], m_atoms[b], CLink::kSingle);
        m_geometry.RenumberSegments();
    }
    void Pick(std::initializer_list<int> atoms)
    {
        for (int i : atoms)
            m_geometry.m_stack.Push(m_atoms[static_cast<size_t>(i)]);
    }
    double Distance(int a, int b) const
    {
        double d = 0.0;
        DistanceValue(m_atoms[a], m_atoms[b], d);
        return d;
    }
    double Angle(int a, int b, int c) const
    {
        double angle = 0.0;
        AngleValue({m_atoms[a], m_atoms[b], m_atoms[c]}, angle);
        return angle;
    }
    double Dihedral(int a, int b, int c, int d) const
    {
        double angle = 0.0;
        DihedralValue(m_atoms[a], m_atoms[b], m_atoms[c], m_atoms[d], &angle);
        return angle;
    }
    std::array<double, 3> Position(int i) const
    {
        std::array<double, 3> p{};
        m_atoms[i]->GetPosition(p.data());
        return p;
    }

    CGeometry m_geometry;
    std::vector<CCenter*> m_atoms;
    CMsgStack m_messages;
};

} // namespace

TEST_F(CPickedValues, DistanceMovesTheSecondAtomsSide)
{
    const double c2c3 = Distance(1, 2);
    const std::array<double, 3> h1 = Position(4);
    Pick({0, 1});
    EXPECT_EQ(SetPickedDistance(m_geometry, 2.0, m_messages), CHANGE_STRUCTURE);
    EXPECT_NEAR(Distance(0, 1), 2.0, 1e-9);
    // C3 travels with C2, so their bond keeps its length, while H1 hangs on C1 and must keep its
    // exact coordinates.
    EXPECT_NEAR(Distance(1, 2), c2c3, 1e-9);
    EXPECT_EQ(Position(4), h1);
    EXPECT_EQ(m_geometry.GetModified() & CHANGE_STRUCTURE, CHANGE_STRUCTURE);
}

TEST_F(CPickedValues, APickedBondStandsForItsAtoms)
{
    m_geometry.m_stack.Push(m_geometry.m_links[2].get()); // C3-C4
    EXPECT_EQ(SetPickedDistance(m_geometry, 1.2, m_messages), CHANGE_STRUCTURE);
    EXPECT_NEAR(Distance(2, 3), 1.2, 1e-9);
}

TEST_F(CPickedValues, AngleTurnsTheThirdAtomsSide)
{
    const double c3c4 = Distance(2, 3);
    const double dihedral = Dihedral(0, 1, 2, 3);
    for (double target : {120.0, 95.0, 170.0}) {
        SCOPED_TRACE(target);
        // Clears the picks of the previous round, since the setter refuses a wrong number of them.
        m_geometry.m_stack.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
        Pick({0, 1, 2});
        EXPECT_EQ(SetPickedAngle(m_geometry, target, m_messages), CHANGE_STRUCTURE);
        EXPECT_NEAR(Angle(0, 1, 2), target, 1e-7);
        EXPECT_NEAR(Distance(2, 3), c3c4, 1e-9);
    }
    // The turn lies in the angle's plane: the dihedral about C2-C3 keeps its sign.
    EXPECT_GT(Dihedral(0, 1, 2, 3) * dihedral, 0.0);
}

TEST_F(CPickedValues, DihedralTurnsTheFourthAtomsSideAboutTheMiddleBond)
{
    const std::array<double, 3> c1 = Position(0);
    const double angle = Angle(1, 2, 3);
    for (double target : {60.0, -60.0, 180.0}) {
        SCOPED_TRACE(target);
        m_geometry.m_stack.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
        Pick({0, 1, 2, 3});
        EXPECT_EQ(SetPickedDihedral(m_geometry, target, m_messages), CHANGE_STRUCTURE);
        const double measured = Dihedral(0, 1, 2, 3);
        // The remainder takes out whole turns: for the target 180 a measured -180 differs by -360
        // and still counts as equal.
        EXPECT_NEAR(std::remainder(measured - target, 360.0), 0.0, 1e-7);
        EXPECT_NEAR(Angle(1, 2, 3), angle, 1e-7);
        EXPECT_EQ(Position(0), c1);
    }
}

TEST_F(CPickedValues, InARingOnlyThePickedAtomMoves)
{
    // With the ring closed, C2's side leads back to C1 and cannot move as a rigid body. C2 moves
    // alone, so C3 keeps its exact position and the C2-C3 bond takes up the change.
    m_geometry.AddLink(m_atoms[0], m_atoms[3], CLink::kSingle); // closes C1..C4
    const std::array<double, 3> c3 = Position(2);
    Pick({0, 1});
    EXPECT_EQ(SetPickedDistance(m_geometry, 1.8, m_messages), CHANGE_STRUCTURE);
    EXPECT_NEAR(Distance(0, 1), 1.8, 1e-9);
    EXPECT_EQ(Position(2), c3);
}

TEST_F(CPickedValues, WrongPicksChangeNothing)
{
    // The setters share one signature, so a row can pair a list of picks with the function that
    // must refuse it.
    struct Case
    {
        std::vector<int> picks;
        uint64_t (*set)(CGeometry&, double, CMsgStack&);
    };
    const Case cases[] = {{{0}, SetPickedDistance},
                          {{0, 1, 2}, SetPickedDistance},
                          {{0, 1}, SetPickedAngle},
                          {{0, 1, 2}, SetPickedDihedral},
                          {{0, 0, 1, 2, 3}, SetPickedDihedral}};
    const std::array<double, 3> c2 = Position(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picks.size());
        m_geometry.m_stack.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
        for (int i : c.picks)
            m_geometry.m_stack.Push(m_atoms[static_cast<size_t>(i)]);
        m_messages.Clear();
        EXPECT_EQ(c.set(m_geometry, 2.5, m_messages), 0u);
        EXPECT_EQ(m_messages.Count(), 1u);
        EXPECT_EQ(Position(1), c2);
    }
    // Building the fixture sets no change bits either, so zero here means that none of the refused
    // calls marked the geometry.
    EXPECT_EQ(m_geometry.GetModified(), 0u);
}
