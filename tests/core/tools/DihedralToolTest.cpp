/*
 * Checks the dihedral tool in three parts: how clicks build up a chain of picks, which angle the
 * chain gives, and what the status shows while measuring or constraining. CMeasureFixture supplies
 * the geometry, the simulated clicks and the pick stack. Most tests set the picks directly, call
 * one tool function and compare the picks or m_status afterwards. The order of the picks matters
 * throughout, since the angle is taken along them.
 */
#include "core/tools/DihedralTool.h"

#include "MeasureFixture.h"
#include "core/model/ChangeBits.h"

#include <gtest/gtest.h>

namespace {

// A chain C2-C1-C3-C4 with C5 on C1.
class CDihedralToolTest : public ::testing::Test, public CMeasureFixture
{
protected:
    // Only three bonds are made: no bond joins C2 and C1, so the tests reach C2 by picking the
    // atom. C4 lies off the z = 0 plane of the others, which gives the chain C2, C1, C3, C4 a
    // dihedral that is neither 0 nor 180.
    CDihedralToolTest()
    {
        m_pC1 = Atom("C1", 0, 0);
        m_pC2 = Atom("C2", -1, 1);
        m_pC3 = Atom("C3", 1.5, 0);
        m_pC4 = Atom("C4", 2.5, 1, 0.5);
        m_pC5 = Atom("C5", -1, -1);
        m_pB13 = Bond("B13", m_pC1, m_pC3);
        m_pB34 = Bond("B34", m_pC3, m_pC4);
        m_pB15 = Bond("B15", m_pC1, m_pC5);
    }
    uint64_t Measure(std::vector<CEntity*> underCursor)
    {
        // DihedralPick takes two more arguments than ClickWith passes, so the lambda supplies
        // them.
        return ClickWith(
            [](CGeometry& g, const PickBuffer& b, int n) { return DihedralPick(g, b, n, 0x20, 0); },
            underCursor);
    }
    // Returns the angle in degrees. The check inside does not stop the test, so if the call fails
    // the caller goes on with whatever is in out.
    double Dihedral(CEntity* pA, CEntity* pB, CEntity* pC, CEntity* pD)
    {
        double out = 0.0;
        EXPECT_EQ(DihedralValue(pA, pB, pC, pD, &out), 1);
        return out;
    }

    CCenter *m_pC1 = nullptr, *m_pC2 = nullptr, *m_pC3 = nullptr, *m_pC4 = nullptr,
            *m_pC5 = nullptr;
    CLink *m_pB13 = nullptr, *m_pB34 = nullptr, *m_pB15 = nullptr;
};

} // namespace

TEST_F(CDihedralToolTest, ClicksExtendTheChainAtItsEnds)
{
    // Given no class word, so its class follows from its three parents.
    CConstraint* pAngle = Constraint("Ang", {m_pC2, m_pC1, m_pC3}, 90.0);
    struct Case
    {
        const char* name;
        std::vector<CEntity*> before;
        std::vector<CEntity*> underCursor;
        uint64_t result;
        std::vector<CEntity*> after;
    };
    // A result of 1024 goes with changed picks and 0 with unchanged ones. In the first row B13
    // touches C1, the first pick, so the chain is turned round to C2, C1 before C3 is added. B15
    // meets the chain C2, C1, C3 only at its middle atom and is refused. In the fourth row the
    // refused bond is nearest and C5 lies behind it, yet C5 is not picked instead.
    const Case cases[] = {
        {"a bond at the first atom", {m_pC1, m_pC2}, {m_pB13}, 1024, {m_pC2, m_pC1, m_pC3}},
        {"a bond continuing from the third", {m_pC2, m_pC1, m_pC3}, {m_pB34}, 1024,
         {m_pC2, m_pC1, m_pC3, m_pC4}},
        {"a bond off the chain's end", {m_pC2, m_pC1, m_pC3}, {m_pB15}, 0,
         {m_pC2, m_pC1, m_pC3}},
        {"a bond not at the one atom", {m_pC2}, {m_pB34, m_pC5}, 0, {m_pC2}},
        {"the third atom again", {m_pC2, m_pC1, m_pC3}, {m_pC3}, 1024, {m_pC2, m_pC1}},
        {"the first atom again", {m_pC2, m_pC1}, {m_pC2}, 0, {m_pC2, m_pC1}},
        {"an angle constraint first", {}, {pAngle}, 1024, {m_pC2, m_pC1, m_pC3}},
        {"a full chain starts anew", {m_pC2, m_pC1, m_pC3, m_pC4}, {m_pC5}, 1024, {m_pC5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPicks(c.before);
        EXPECT_EQ(Measure(c.underCursor), c.result);
        EXPECT_EQ(Picks(), c.after);
    }
}

TEST_F(CDihedralToolTest, ValuesOfPlanarAndGaucheChains)
{
    CCenter* pA = Atom("A", 0, 1, 0);
    CCenter* pB = Atom("B", 0, 0, 0);
    CCenter* pC = Atom("C", 1, 0, 0);
    CCenter* pCis = Atom("Cis", 1, 1, 0);
    CCenter* pTrans = Atom("Trans", 1, -1, 0);
    CCenter* pGauche = Atom("Gauche", 1, 0.5, 0.5 * std::sqrt(3.0));
    EXPECT_NEAR(Dihedral(pA, pB, pC, pCis), 0.0, 1e-9);
    // 180 and -180 degrees are the same angle, so only the size is compared.
    EXPECT_NEAR(std::fabs(Dihedral(pA, pB, pC, pTrans)), 180.0, 1e-9);
    // By hand: looking down B->C (+x), A points along +y and Gauche at 60
    // degrees from +y towards +z.  The normals (A-B)x(C-B) = -z and
    // (B-C)x(D-C) = (0, 0.866, -0.5) make 60 degrees; their cross product
    // (0.866, 0, 0) points along C-B, so the sign is positive.
    EXPECT_NEAR(Dihedral(pA, pB, pC, pGauche), 60.0, 1e-9);

    SetPicks({pA, pB, pC, pCis});
    DihedralStatus(m_status, m_geometry.m_stack);
    EXPECT_EQ(m_status.m_info, "Dihedral(A,B,C,Cis)");
    // \xB0 is the degree sign as a single Latin-1 byte, so the comparison would fail against UTF-8
    // text.
    EXPECT_EQ(m_status.m_value, "0.00\xB0");
    EXPECT_EQ(m_status.m_formula, "=@dihedral(A,B,C,Cis)");
    EXPECT_FALSE(m_status.m_readOnly);

    // The target of 170 differs from the 180 the atoms make, so the value below shows that
    // measuring reports the geometry and not the target. The value is read-only here, unlike that
    // of four picked atoms.
    CConstraint* pTorsion = Constraint("Tor", {pA, pB, pC, pTrans}, 170.0);
    SetPicks({pTorsion});
    DihedralStatus(m_status, m_geometry.m_stack);
    EXPECT_EQ(m_status.m_info, "Dihedral(Tor)");
    EXPECT_EQ(m_status.m_value, "180.00\xB0");
    EXPECT_EQ(m_status.m_formula, "=@dihedral(Tor)");
    EXPECT_TRUE(m_status.m_readOnly);

    double out = 0.0;
    // A bond cannot stand for one of the four atoms, so the result is -1.
    EXPECT_EQ(DihedralValue(m_pB13, pB, pC, pCis, &out), -1);
    // The class says dihedral but the fourth parent is null, which also has to give -1.
    CConstraint* pShort = Constraint("Short", {pA, pB, pC}, 0.0, QV_DIHEDRAL_CONSTRAINT);
    EXPECT_EQ(DihedralValue(pShort, nullptr, nullptr, nullptr, &out), -1);
}

TEST_F(CDihedralToolTest, ConstrainStatusByPicks)
{
    struct Case
    {
        std::vector<CEntity*> picks;
        const char* label;
        bool lockDisabled;
    };
    // The lock is offered only once four atoms are picked. A bond on its own is no start for a
    // dihedral constraint and gives the same label as no pick at all.
    const Case cases[] = {
        {{}, "Constraint( , , , ) = ", true},
        {{m_pC2}, "Constraint(C2,   ,   ,   )", true},
        {{m_pC2, m_pC1}, "Constraint(C2,C1,   ,   ) = ", true},
        {{m_pC2, m_pC1, m_pC3, m_pC4}, "Constraint(C2,C1,C3,C4) = ", false},
        {{m_pB13}, "Constraint( , , , ) = ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetPicks(c.picks);
        DihedralConstraintStatus(m_geometry, m_status);
        EXPECT_EQ(m_status.m_type, CStatusMessage::kTypeConstraint);
        EXPECT_EQ(m_status.m_info, c.label);
        EXPECT_EQ(m_status.m_lockDisabled, c.lockDisabled);
    }
    // The atoms themselves make about 26.57 degrees (C2 lies along +y from the axis, C4 at y 1, z
    // 0.5), so a displayed 45.00 can only be the constraint's target.
    CConstraint* pDynamic =
        Constraint("Con4", {m_pC2, m_pC1, m_pC3, m_pC4}, 45.0, QV_DYNAMIC_DIHEDRAL);
    SetPicks({m_pC2, m_pC1, m_pC3, m_pC4});
    DihedralConstraintStatus(m_geometry, m_status);
    EXPECT_EQ(m_status.m_value, "45.00\xB0");
    EXPECT_EQ(m_status.m_constraintClass, QV_DYNAMIC_DIHEDRAL);
    EXPECT_EQ(m_status.m_formula, "=@constraint(Con4)");
    // Picking the constraint itself has to lead to the same class as picking its four atoms, but
    // the label then carries its name.
    SetPicks({pDynamic});
    DihedralConstraintStatus(m_geometry, m_status);
    EXPECT_EQ(m_status.m_info, "Constraint(Con4) = ");
    EXPECT_EQ(m_status.m_constraintClass, QV_DYNAMIC_DIHEDRAL);
}
