/*
 * Tests how clicks build up an angle and what is then shown for it. Clicks pass through Measure or
 * Constrain to AnglePick, which changes the stack of picks, while the status and value tests set
 * up their picks directly. The atoms, bonds and planes are made once per test by the fixture's
 * constructor, and most expected numbers follow from their coordinates.
 */
#include "core/tools/AngleTool.h"

#include "MeasureFixture.h"
#include "core/model/ChangeBits.h"

#include <gtest/gtest.h>

namespace {

// The classes the molecule hands the measuring and the constraining click.
constexpr uint32_t kMeasureLow = 0x10020;
constexpr uint32_t kMeasureHigh = 0x1000;

// C1 at the origin bonded to C2 and C3; C5-C6 apart, C7 behind C5-C6.
class CAngleToolTest : public ::testing::Test, public CMeasureFixture
{
protected:
    CAngleToolTest()
    {
        m_pC1 = Atom("C1", 0, 0);
        m_pC2 = Atom("C2", 1.5, 0);
        m_pC3 = Atom("C3", 0, 1.5);
        m_pC5 = Atom("C5", 5, 5);
        m_pC6 = Atom("C6", 6, 5);
        m_pC7 = Atom("C7", 5.5, 5, -3);
        m_pB12 = Bond("B12", m_pC1, m_pC2);
        m_pB13 = Bond("B13", m_pC1, m_pC3);
        m_pB23 = Bond("B23", m_pC2, m_pC3);
        m_pB56 = Bond("B56", m_pC5, m_pC6);
        // P1 lies in z = 0; P2's normal is 120 degrees from P1's.
        const double c = std::cos(120.0 * M_PI / 180.0);
        const double s = std::sin(120.0 * M_PI / 180.0);
        m_pP1 = Plane("P1", Atom("A1", 0, 0, 9), Atom("A2", 1, 0, 9), Atom("A3", 0, 1, 9));
        // The plane's two edges are (1, 0, 0) and (0, 0.5, 0.866), with the cross product (0,
        // -0.866, 0.5). Against P1's normal along z that gives a cosine of size 0.5, which the
        // status test below shows as 60 degrees.
        m_pP2 = Plane("P2", Atom("A4", 0, 0, 12), Atom("A5", 1, 0, 12),
                      Atom("A6", 0, -c, 12 + s));
    }
    // Clicks with the measuring classes, under which planes can be picked as well as atoms and
    // bonds.
    uint64_t Measure(std::vector<CEntity*> underCursor)
    {
        return ClickWith(
            [](CGeometry& g, const PickBuffer& b, int n) {
                return AnglePick(g, b, n, kMeasureLow, kMeasureHigh);
            },
            underCursor);
    }
    // With both classes zero, a click passes over planes and points.
    uint64_t Constrain(std::vector<CEntity*> underCursor)
    {
        return ClickWith(
            [](CGeometry& g, const PickBuffer& b, int n) { return AnglePick(g, b, n, 0, 0); },
            underCursor);
    }

    CCenter *m_pC1 = nullptr, *m_pC2 = nullptr, *m_pC3 = nullptr, *m_pC5 = nullptr,
            *m_pC6 = nullptr, *m_pC7 = nullptr;
    CLink *m_pB12 = nullptr, *m_pB13 = nullptr, *m_pB23 = nullptr, *m_pB56 = nullptr;
    CPlane *m_pP1 = nullptr, *m_pP2 = nullptr;
};

} // namespace

TEST_F(CAngleToolTest, MeasureClicksBuildTheVertexInTheMiddle)
{
    struct Case
    {
        const char* name;
        std::vector<CEntity*> before;
        std::vector<CEntity*> underCursor;
        uint64_t result;
        std::vector<CEntity*> after;
    };
    // A bond that shares an atom with the picks adds its other atom and puts the shared one in the
    // middle: C1, C2 and the bond C1-C3 give C2, C1, C3. A bond sharing none is passed over for
    // the atom behind it. The result is 1024 where the stack changed and 0 where it did not.
    const Case cases[] = {
        {"a bond at the first atom", {m_pC1, m_pC2}, {m_pB13}, 1024, {m_pC2, m_pC1, m_pC3}},
        {"a bond at the second atom", {m_pC1, m_pC2}, {m_pB23}, 1024, {m_pC1, m_pC2, m_pC3}},
        {"the bond of both atoms", {m_pC1, m_pC2}, {m_pB12}, 1024, {}},
        {"a bond elsewhere gives way", {m_pC1}, {m_pB56, m_pC7}, 1024, {m_pC1, m_pC7}},
        {"the first atom again", {m_pC1, m_pC2}, {m_pC1}, 0, {m_pC1, m_pC2}},
        {"the second atom again", {m_pC1, m_pC2}, {m_pC2}, 1024, {m_pC1}},
        {"a bond first", {}, {m_pB12}, 1024, {m_pC1, m_pC2}},
        {"two planes", {m_pP1}, {m_pP2}, 1024, {m_pP1, m_pP2}},
        {"a full stack starts anew", {m_pC1, m_pC2, m_pC3}, {m_pC5}, 1024, {m_pC5}},
        {"empty space", {m_pC1}, {}, 0, {m_pC1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case sets its own starting stack, so the order of the cases does not matter.
        SetPicks(c.before);
        EXPECT_EQ(Measure(c.underCursor), c.result);
        EXPECT_EQ(Picks(), c.after);
    }
}

TEST_F(CAngleToolTest, ConstrainingNeverHitsPointsPlanesOrFeatures)
{
    SetPicks({m_pC1});
    EXPECT_EQ(Constrain({m_pP1}), 0u);
    EXPECT_EQ(Constrain({Point("Pt", 1, 1, 1)}), 0u);
    EXPECT_EQ(Picks(), std::vector<CEntity*>{m_pC1});
    // The plane lies in front, yet the click goes through it to the atom.
    EXPECT_EQ(Constrain({m_pP1, m_pC2}), 1024u);
    EXPECT_EQ(Picks(), (std::vector<CEntity*>{m_pC1, m_pC2}));
}

TEST_F(CAngleToolTest, MeasureStatusByPicks)
{
    struct Case
    {
        std::vector<CEntity*> picks;
        const char* label;
        const char* value;
        bool readOnly;
        const char* formula;
        int kept;
    };
    // Only three atoms give a value that can be edited; the angle of two planes is read-only. A
    // fourth pick is cut off, and a bond, which is no part of an angle here, empties the stack.
    // The byte B0 is the degree sign in Latin-1.
    const Case cases[] = {
        {{}, "Angle( , , )", "", true, "", 0},
        {{m_pC1}, "Angle(C1,   ,   )", "", true, "", 1},
        {{m_pC1, m_pC2}, "Angle(C1,C2,   )", "", true, "", 2},
        {{m_pP1, m_pP2}, "Angle(P1,P2)", "60.00\xB0", true, "=@angle(P1,P2)", 2},
        {{m_pC2, m_pC1, m_pC3}, "Angle(C2,C1,C3)", "90.00\xB0", false, "=@angle(C2,C1,C3)", 3},
        {{m_pC2, m_pC1, m_pC3, m_pC5}, "Angle(C2,C1,C3)", "90.00\xB0", false,
         "=@angle(C2,C1,C3)", 3},
        {{m_pB12}, "Angle( , , )", "", true, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetPicks(c.picks);
        // The call also trims the stack it is given, which the last check of each case relies on.
        AngleStatus(m_status, m_geometry.m_stack);
        EXPECT_EQ(m_status.m_type, CStatusMessage::kTypeMeasure);
        EXPECT_EQ(m_status.m_info, c.label);
        EXPECT_EQ(m_status.m_value, c.value);
        EXPECT_EQ(m_status.m_readOnly, c.readOnly);
        EXPECT_EQ(m_status.m_formula, c.formula);
        EXPECT_EQ(m_geometry.m_stack.Count(), c.kept);
    }
}

TEST_F(CAngleToolTest, ConstrainStatusOffersTheLockOrTheTarget)
{
    // No constraint joins these atoms yet, so the status offers the measured 90 degrees, unlocked.
    SetPicks({m_pC2, m_pC1, m_pC3});
    AngleConstraintStatus(m_geometry, m_status);
    EXPECT_EQ(m_status.m_info, "Constraint(C2,C1,C3) = ");
    EXPECT_EQ(m_status.m_value, "90.00\xB0");
    EXPECT_FALSE(m_status.m_locked);
    EXPECT_FALSE(m_status.m_lockDisabled);

    // The constraint lists the atoms from the other end, C3, C1, C2, and is still found for the
    // picks C2, C1, C3. The status now shows its target of 100 instead of the measured 90.
    CConstraint* pDynamic = Constraint("Con2", {m_pC3, m_pC1, m_pC2}, 100.0, QV_DYNAMIC_ANGLE);
    AngleConstraintStatus(m_geometry, m_status);
    EXPECT_EQ(m_status.m_value, "100.00\xB0");
    EXPECT_EQ(m_status.m_formula, "=@constraint(Con2)");
    EXPECT_TRUE(m_status.m_locked);
    EXPECT_EQ(m_status.m_constraintClass, QV_DYNAMIC_ANGLE);

    SetPicks({pDynamic});
    AngleConstraintStatus(m_geometry, m_status);
    EXPECT_EQ(m_status.m_info, "Constraint(Con2) = ");
    EXPECT_EQ(m_status.m_constraintClass, QV_DYNAMIC_ANGLE);

    // An atom and a plane cannot be constrained as an angle, so the status is blank and the picks
    // are dropped.
    SetPicks({m_pC1, m_pP1});
    AngleConstraintStatus(m_geometry, m_status);
    EXPECT_EQ(m_status.m_info, "Constraint( , , ) = ");
    EXPECT_EQ(m_geometry.m_stack.Count(), 0);
}

TEST_F(CAngleToolTest, AngleValueOfLinesAndPlanes)
{
    double out = 0.0;
    // The line C1-C2 lies in P1's direction: 0; a line along z stands at 90.
    EXPECT_EQ(AngleValue({m_pP1, m_pC1, m_pC2}, out), 1);
    // The angle is taken to the plane itself and not to its normal: the line runs along x at 90
    // degrees to the normal, which makes 0. The line along the normal makes 90, and the one rising
    // by 1 over 1 makes 45.
    EXPECT_NEAR(out, 0.0, 1e-9);
    CCenter* pUp = Atom("Up", 0, 0, 3);
    // The plane may come after the two atoms as well as before them.
    EXPECT_EQ(AngleValue({m_pC1, pUp, m_pP1}, out), 1);
    EXPECT_NEAR(out, 90.0, 1e-9);
    CCenter* pSlope = Atom("Slope", 1, 0, 1);
    EXPECT_EQ(AngleValue({m_pP1, m_pC1, pSlope}, out), 1);
    EXPECT_NEAR(out, 45.0, 1e-9);
    // The target of 0 plays no part: the value is measured from the three parent atoms.
    CConstraint* pAngle = Constraint("Con1", {m_pC2, m_pC1, m_pC3}, 0.0);
    EXPECT_EQ(AngleValue({pAngle}, out), 1);
    EXPECT_NEAR(out, 90.0, 1e-9);
    // A bond cannot stand in for the plane, and -1 reports that these picks have no angle.
    EXPECT_EQ(AngleValue({m_pB12, m_pC1, m_pC2}, out), -1);
    // A damaged angle constraint (two parents) has no angle.
    CConstraint* pShort = Constraint("Con3", {m_pC2, m_pC1}, 0.0, QV_ANGLE_CONSTRAINT);
    EXPECT_EQ(AngleValue({pShort}, out), -1);
}
