/*
 * Checks the distance tool: the clicks that collect picks for measuring and for constraining, the
 * status text for those picks, and the distance for pairs of atoms, points, lines and planes. The
 * fixture sends a click to the handler under test, which changes the pick stack, and the status
 * functions then read that stack. They may also shorten or empty it, so several tests check the
 * stack after the status. Measuring and constraining treat the same click differently, which is
 * why each has its own table of cases.
 */
#include "core/tools/DistanceTool.h"

#include "MeasureFixture.h"
#include "core/model/ChangeBits.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// C1-C2 along x, C3-C4 further up; C5 stands alone.
class CDistanceToolTest : public ::testing::Test, public CMeasureFixture
{
protected:
    // The two bonds are parallel, each 1.5 long and 3 apart, and C5 is 2 from C1. These are the
    // lengths the tests below expect.
    CDistanceToolTest()
    {
        m_pC1 = Atom("C1", 0, 0);
        m_pC2 = Atom("C2", 1.5, 0);
        m_pC3 = Atom("C3", 0, 3);
        m_pC4 = Atom("C4", 1.5, 3);
        m_pC5 = Atom("C5", 0, -2);
        m_pB12 = Bond("B12", m_pC1, m_pC2);
        m_pB34 = Bond("B34", m_pC3, m_pC4);
        m_geometry.RenumberSegments();
    }
    uint64_t Measure(std::vector<CEntity*> underCursor)
    {
        return ClickWith(DistancePick, underCursor);
    }
    uint64_t Constrain(std::vector<CEntity*> underCursor)
    {
        return ClickWith(DistanceConstraintPick, underCursor);
    }

    CCenter* m_pC1 = nullptr;
    CCenter* m_pC2 = nullptr;
    CCenter* m_pC3 = nullptr;
    CCenter* m_pC4 = nullptr;
    CCenter* m_pC5 = nullptr;
    CLink* m_pB12 = nullptr;
    CLink* m_pB34 = nullptr;
};

} // namespace

TEST_F(CDistanceToolTest, MeasureClicksCollectAtomsOrOneBond)
{
    struct Step
    {
        CEntity* pHit; // null: a click on empty space
        uint64_t result;
        std::vector<CEntity*> picks;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    // The steps of a case build on each other: each click acts on the picks left by the one
    // before. A bond that holds the picked atom replaces it, another bond joins it as second
    // entry, and a click after two entries starts a new pair.
    const std::vector<Case> cases = {
        {"the same atom twice", {{m_pC1, 1024, {m_pC1}}, {m_pC1, 1024, {}}}},
        {"a bond replaces its atom",
         {{m_pC1, 1024, {m_pC1}}, {m_pB12, 1024, {m_pB12}}, {m_pC3, 1024, {m_pC3}}}},
        {"two atoms, then a new start",
         {{m_pC1, 1024, {m_pC1}}, {m_pC3, 1024, {m_pC1, m_pC3}}, {m_pC5, 1024, {m_pC5}}}},
        {"a bond not holding the atom is the second entry",
         {{m_pC1, 1024, {m_pC1}}, {m_pB34, 1024, {m_pC1, m_pB34}}}},
        {"empty space changes nothing", {{m_pC1, 1024, {m_pC1}}, {nullptr, 0, {m_pC1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share one geometry, so each begins from an empty stack.
        SetPicks({});
        for (const Step& step : c.steps) {
            std::vector<CEntity*> under;
            if (step.pHit)
                under.push_back(step.pHit);
            EXPECT_EQ(Measure(under), step.result);
            EXPECT_EQ(Picks(), step.picks);
        }
    }
    // The second click takes the atom off again, and that must also reset the atom's own m_pick
    // mark, not just the stack entry.
    SetPicks({});
    Measure({m_pC1});
    Measure({m_pC1});
    EXPECT_EQ(m_pC1->m_pick, 0);
}

TEST_F(CDistanceToolTest, MeasureStatusShowsLengthsAndDistances)
{
    struct Case
    {
        std::vector<CEntity*> picks;
        const char* text; // null: the prompt is not set
        const char* label;
        const char* value;
        bool readOnly;
        const char* formula;
    };
    // A name with a space has to be quoted in the formula, while the label shows it plain.
    m_pC5->m_name = "C 5";
    // The last row pushes three picks, which clicks do not produce here. Only the first two count:
    // C5 at y = -2 and C1 at y = 0 give 2.000. It has to stay last, because the checks after the
    // loop look at the stack it leaves.
    const Case cases[] = {
        {{}, "Select two atoms, a bond, ...", "Distance( , )", "", true, ""},
        {{m_pB12}, nullptr, "Length(B12)", "1.500 \xC5", false, "=@Length(B12)"},
        {{m_pC1}, nullptr, "Distance(C1,   )", "", true, ""},
        {{m_pC1, m_pC3}, nullptr, "Distance(C1,C3)", "3.000 \xC5", false, "=@distance(C1,C3)"},
        {{m_pC5, m_pC1, m_pC3},
         nullptr,
         "Distance(C 5,C1)",
         "2.000 \xC5",
         false,
         "=@distance(\"C 5\",C1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetPicks(c.picks);
        // A new status for each row, since the prompt set by the first row would otherwise remain
        // and fail the rows that expect no text.
        m_status = CStatusMessage();
        DistanceStatus(m_status, m_geometry.m_stack);
        EXPECT_EQ(m_status.m_text, c.text ? c.text : "");
        EXPECT_EQ(m_status.m_type, CStatusMessage::kTypeMeasure);
        EXPECT_EQ(m_status.m_info, c.label);
        EXPECT_EQ(m_status.m_value, c.value);
        EXPECT_EQ(m_status.m_readOnly, c.readOnly);
        EXPECT_EQ(m_status.m_formula, c.formula);
    }
    // DistanceStatus itself shortened the stack from three entries to two and cleared the mark of
    // the dropped atom.
    EXPECT_EQ(m_geometry.m_stack.Count(), 2); // the third pick was dropped
    EXPECT_EQ(m_pC3->m_pick, 0);
}

TEST_F(CDistanceToolTest, ConstrainClicksCollectTwoAtomsOrOneBond)
{
    // Con7 does not touch C1 and Con8 does, so the two cases with C1 picked differ only in that.
    CConstraint* pOther = Constraint("Con7", {m_pC3, m_pC4}, 2.0, QV_DYNAMIC_DISTANCE);
    CConstraint* pOwn = Constraint("Con8", {m_pC1, m_pC5}, 2.5, QV_DYNAMIC_DISTANCE);
    struct Case
    {
        const char* name;
        std::vector<CEntity*> before;
        CEntity* pHit;
        uint64_t result;
        std::vector<CEntity*> after;
    };
    // Unlike when measuring, a bond at the picked atom adds its other end here, and a bond or
    // constraint elsewhere is refused with 0 instead of becoming a second entry.
    const Case cases[] = {
        {"a bond adds its other atom", {m_pC1}, m_pB12, 1024, {m_pC1, m_pC2}},
        {"a bond elsewhere changes nothing", {m_pC1}, m_pB34, 0, {m_pC1}},
        {"a bond first stays alone", {}, m_pB12, 1024, {m_pB12}},
        {"after a bond the click starts anew", {m_pB12}, m_pC3, 1024, {m_pC3}},
        {"the same atom unpicks it", {m_pC1}, m_pC1, 1024, {}},
        {"a second atom", {m_pC1}, m_pC3, 1024, {m_pC1, m_pC3}},
        {"a constraint holding the atom replaces it", {m_pC1}, pOwn, 1024, {pOwn}},
        {"a constraint elsewhere changes nothing", {m_pC1}, pOther, 0, {m_pC1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPicks(c.before);
        EXPECT_EQ(Constrain({c.pHit}), c.result);
        EXPECT_EQ(Picks(), c.after);
    }
}

TEST_F(CDistanceToolTest, ConstrainStatusOffersTheLockOrTheTarget)
{
    // No constraint exists yet, so the measured length of 1.5 is shown read-only and the lock is
    // open but can be used.
    SetPicks({m_pC1, m_pC2});
    DistanceConstraintStatus(m_geometry, m_status);
    EXPECT_EQ(m_status.m_type, CStatusMessage::kTypeConstraint);
    EXPECT_EQ(m_status.m_info, "Constraint(C1,C2) = ");
    EXPECT_EQ(m_status.m_value, "1.500 \xC5");
    EXPECT_TRUE(m_status.m_readOnly);
    EXPECT_FALSE(m_status.m_locked);
    EXPECT_FALSE(m_status.m_lockDisabled);
    EXPECT_EQ(m_status.m_constraintClass, 0u);

    SetPicks({m_pB12});
    DistanceConstraintStatus(m_geometry, m_status);
    EXPECT_EQ(m_status.m_info, "Constraint(B12) = ");
    EXPECT_EQ(m_status.m_value, "1.500 \xC5");
    // With the bond picked the class is already set before any constraint exists, whereas the same
    // two atoms picked singly give 0.
    EXPECT_EQ(m_status.m_constraintClass, QV_DISTANCE_CONSTRAINT);

    // The parents are in the reverse order of the picks, so the lookup must not depend on order.
    // The target of 1.25 replaces the measured 1.500 in the status and can be edited.
    Constraint("Con1", {m_pC2, m_pC1}, 1.25);
    // The constraint must be found both from its two atoms and from the bond between them.
    for (const std::vector<CEntity*>& picks : {std::vector<CEntity*>{m_pC1, m_pC2},
                                               std::vector<CEntity*>{m_pB12}}) {
        SetPicks(picks);
        DistanceConstraintStatus(m_geometry, m_status);
        EXPECT_EQ(m_status.m_value, "1.250 \xC5");
        EXPECT_EQ(m_status.m_formula, "=@constraint(Con1)");
        EXPECT_TRUE(m_status.m_locked);
        EXPECT_FALSE(m_status.m_readOnly);
        EXPECT_FALSE(m_status.m_lockDisabled);
        EXPECT_EQ(m_status.m_constraintClass, QV_DISTANCE_CONSTRAINT);
    }

    // One atom is not enough for a constraint, so the lock is disabled although Con1 holds C1.
    SetPicks({m_pC1});
    DistanceConstraintStatus(m_geometry, m_status);
    EXPECT_EQ(m_status.m_info, "Constraint(C1,   ) = ");
    EXPECT_TRUE(m_status.m_lockDisabled);

    // An atom and a bond together cannot be constrained. The status falls back to the empty label
    // and also clears the stack.
    SetPicks({m_pC1, m_pB34});
    DistanceConstraintStatus(m_geometry, m_status);
    EXPECT_EQ(m_status.m_info, "Constraint( , ) = ");
    EXPECT_EQ(m_geometry.m_stack.Count(), 0);
}

TEST_F(CDistanceToolTest, DamagedLinesAreNoHit)
{
    // A bond whose two parents are one atom, and a constraint with one parent.
    CLink* pLoop = Bond("Loop", m_pC1, m_pC1);
    CConstraint* pLone = Constraint("Lone", {m_pC1}, 1.0, QV_DISTANCE_CONSTRAINT);
    // C1, which both damaged lines hold, is picked first, so the tools would have to find the
    // line's other end, and there is none. Both must report no change and keep the pick.
    for (CEntity* pDamaged : std::vector<CEntity*>{pLoop, pLone}) {
        SetPicks({m_pC1});
        EXPECT_EQ(Measure({pDamaged}), 0u);
        EXPECT_EQ(Constrain({pDamaged}), 0u);
        EXPECT_EQ(Picks(), std::vector<CEntity*>{m_pC1});
    }
}

// Planes, lines and points in every supported pairing; each value holds
// after the whole fixture moved rigidly.
TEST_F(CDistanceToolTest, DistanceValueOfEveryKind)
{
    // Rise per unit length for slopes of 1 degree and of 0.0002 degrees. The larger tilts a bond,
    // the smaller a plane.
    const double tilt = std::tan(1.0 * M_PI / 180.0);
    const double slight = std::tan(0.0002 * M_PI / 180.0);
    CPlane* pP1 = Plane("P1", Atom("A1", 0, 0, 0), Atom("A2", 4, 0, 0), Atom("A3", 0, 4, 0));
    CPlane* pP2 = Plane("P2", Atom("A4", 0, 0, 1), Atom("A5", 4, 0, 1), Atom("A6", 0, 4, 1));
    // A8 rises by 4 * slight over a length of 4, which tilts P3 by 0.0002 degrees. That already
    // has to count as not parallel to P1, so the tolerance for planes is tighter than this.
    CPlane* pP3 = Plane("P3", Atom("A7", 0, 0, 2), Atom("A8", 4, 0, 2 + 4 * slight),
                        Atom("A9", 0, 4, 2));
    // Lies in the plane of P1, so its distance is 0 and not undefined.
    CLink* pFlat = Bond("Flat", Atom("D1", 1, 1, 0), Atom("D2", 2, 1, 0));
    CLink* pTilted = Bond("Tilted", Atom("D3", 1, 1, 0.5), Atom("D4", 2, 1, 0.5 + tilt));
    // Runs along y at height 2 while B12 runs along x at height 0. Their common perpendicular is
    // the z axis, hence 2.000.
    CLink* pSkew = Bond("Skew", Atom("D5", 0, 0, 2), Atom("D6", 0, 1, 2));
    CConstraint* pTiltedConstraint = Constraint("Con1", {m_pC1, Atom("D7", 0, 0.1, 1)}, 1.0);
    // Height 7 is the distance to P1. To C5 it is sqrt(9 + 36 + 49) = 9.695. To B12 it is sqrt(16
    // + 49) = 8.062, measured to the endless line: the foot at x = 3 lies beyond the bond's end at
    // 1.5, and the bond's nearest end would give 8.201.
    CPseudoCenter* pPoint = Point("Pt", 3, 4, 7);
    struct Case
    {
        CEntity* pA;
        CEntity* pB;
        const char* info; // the start of m_info
        const char* value;
    };
    // A null value marks pairs that are not parallel; for these only the type of the status is
    // checked. The rows also put a plane first and second, since either order must work.
    const Case cases[] = {
        {pP1, pP2, "Distance(P1,P2)", "1.000 \xC5"},
        {pP1, pP3, "Planes not parallel, Distance(P1,P3) is not defined.", nullptr},
        {pFlat, pP1, "Distance(Flat,P1)", "0.000 \xC5"},
        {pP1, pTilted, "Plane not parallel to bond.\nDistance(P1,Tilted)", nullptr},
        {pTiltedConstraint, pP1, "Plane not parallel to constraint.\nDistance(Con1,P1)", nullptr},
        {pPoint, pP1, "Distance(Pt,P1)", "7.000 \xC5"},
        {m_pB12, pSkew, "Distance(B12,Skew)", "2.000 \xC5"},
        {m_pB12, m_pB34, "Distance(B12,B34)", "3.000 \xC5"},
        {pPoint, m_pB12, "Distance(Pt,B12)", "8.062 \xC5"},
        {m_pC5, pPoint, "Distance(C5,Pt)", "9.695 \xC5"},
    };
    // The second pass repeats all pairs after the motion, so a formula that holds only for lines
    // and planes along the axes would fail there.
    for (bool moved : {false, true}) {
        if (moved)
            MoveRigidly();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.info) + (moved ? " moved" : ""));
            SetPicks({c.pA, c.pB});
            DistanceStatus(m_status, m_geometry.m_stack);
            // rfind with position 0 tests for a prefix, since the messages for pairs that are not
            // parallel may go on after the given text.
            EXPECT_EQ(m_status.m_info.rfind(c.info, 0), 0u) << m_status.m_info;
            if (c.value)
                EXPECT_EQ(m_status.m_value, c.value);
            else
                EXPECT_EQ(m_status.m_type, CStatusMessage::kTypeInfo);
        }
    }
    // A pair of kinds without a distance clears the picks.
    CConstraint* pAngle = Constraint("Ang", {m_pC1, m_pC2, m_pC3}, 90.0);
    SetPicks({m_pC1, pAngle});
    DistanceStatus(m_status, m_geometry.m_stack);
    EXPECT_EQ(m_status.m_info, "Distance( , )");
    EXPECT_EQ(m_geometry.m_stack.Count(), 0);
    // Starts at 1.0 so that the check below proves the failing call set it to 0. A pair of
    // unsupported kinds returns -1, and a missing second entity returns 0.
    double out = 1.0;
    EXPECT_EQ(DistanceValue(m_pC1, pAngle, out), -1);
    EXPECT_EQ(out, 0.0);
    EXPECT_EQ(DistanceValue(m_pC1, nullptr, out), 0);
}
