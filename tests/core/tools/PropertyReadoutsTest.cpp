/*
 * Checks the status line texts for folds, NOE constraints, charges, dipoles and energies, and the
 * pick that feeds the charge readout. The readouts fill one shared status object, from the pick
 * stack, a property archive or the geometry's list of energies. Because that object is reused from
 * row to row, a field left over from an earlier readout would show up as a wrong value in the next
 * one.
 */
#include "core/tools/PropertyReadouts.h"

#include "MeasureFixture.h"
#include "core/model/ChangeBits.h"
#include "core/records/PropertyArchive.h"

#include <gtest/gtest.h>

namespace {

class CReadoutsTest : public ::testing::Test, public CMeasureFixture
{
protected:
    CReadoutsTest()
    {
        m_pC1 = Atom("C1", 0, 0);
        m_pC2 = Atom("C2", 1.5, 0);
        m_pB12 = Bond("B12", m_pC1, m_pC2);
    }
    CCenter* m_pC1 = nullptr;
    CCenter* m_pC2 = nullptr;
    CLink* m_pB12 = nullptr;
};

} // namespace

TEST_F(CReadoutsTest, FoldPageShowsFoldsAndNoeConstraints)
{
    m_pB12->SetFold(-1);
    m_pC1->m_fold = 3;
    struct Case
    {
        std::vector<CEntity*> picks;
        int32_t type;
        const char* label;
        const char* value;
        bool readOnly;
    };
    // A bond whose fold was set to -1 reads as 0 and stays editable. Two atoms switch the line to
    // a constraint, and its 5.000 is not measured, as the atoms are 1.5 apart. The byte C5 is the
    // Angstrom sign in Latin-1, so a UTF-8 literal would not compare equal.
    const Case cases[] = {
        {{}, CStatusMessage::kTypeFold, "Fold( ) = ", "", true},
        {{m_pB12}, CStatusMessage::kTypeFold, "Fold(B12) = ", "0", false},
        {{m_pC1}, CStatusMessage::kTypeFold, "Fold(C1) = ", "3", false},
        {{m_pC1, m_pC2}, CStatusMessage::kTypeConstraint, "NOE(C1,C2) = ", "5.000 \xC5", true},
        {{m_pC1, m_pC2, m_pB12}, CStatusMessage::kTypeFold, "Fold( ) = ", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetPicks(c.picks);
        FoldStatus(m_status, m_geometry.m_stack);
        EXPECT_EQ(m_status.m_type, c.type);
        EXPECT_EQ(m_status.m_info, c.label);
        EXPECT_EQ(m_status.m_value, c.value);
        EXPECT_EQ(m_status.m_readOnly, c.readOnly);
    }
    SetPicks({m_pC1, m_pC2});
    FoldStatus(m_status, m_geometry.m_stack);
    EXPECT_FALSE(m_status.m_locked);
    EXPECT_FALSE(m_status.m_lockDisabled);
    EXPECT_EQ(m_status.m_constraintClass, QV_NOE);

    // The lock creates the NOE constraint at the shown distance.
    EXPECT_NE(m_geometry.SetPickedConstraint(5.0, 0, static_cast<uint32_t>(QV_NOE >> 32)), 0);
    ASSERT_EQ(m_geometry.m_constraints.size(), 1u);
    const std::string name = m_geometry.m_constraints[0]->GetName();
    // Once the constraint exists, the same two picks give a locked but editable line whose formula
    // refers to the constraint by its name.
    FoldStatus(m_status, m_geometry.m_stack);
    EXPECT_TRUE(m_status.m_locked);
    EXPECT_FALSE(m_status.m_readOnly);
    EXPECT_EQ(m_status.m_formula, "=@constraint(" + name + ")");
}

TEST_F(CReadoutsTest, ChargeDipoleAndEnergyReadouts)
{
    CPickBufferBuilder builder;
    builder.Hit(*m_pB12, 5);
    // A bond under the cursor is no target for a charge. After the atom is hit as well, the pick
    // succeeds and the atom alone is on the stack.
    EXPECT_EQ(ChargePick(m_geometry, builder.Buffer(), builder.Hits()), 0u);
    builder.Hit(*m_pC1, 9);
    EXPECT_EQ(ChargePick(m_geometry, builder.Buffer(), builder.Hits()), 1024u);
    EXPECT_EQ(Picks(), std::vector<CEntity*>{m_pC1});
    ChargeStatus(m_status, m_geometry.m_stack);
    EXPECT_EQ(m_status.m_type, CStatusMessage::kTypeReadout);
    EXPECT_EQ(m_status.m_info, "Charge = ");
    // An atom without an assigned charge prints as infinity; an assigned -0.416 is rounded to two
    // decimals.
    EXPECT_EQ(m_status.m_value, "inf Electrons");
    m_pC1->SetExtra(&CCenterExtras::m_espCharge, -0.416);
    ChargeStatus(m_status, m_geometry.m_stack);
    EXPECT_EQ(m_status.m_value, "-0.42 Electrons");
    SetPicks({m_pC1, m_pC2});
    ChargeStatus(m_status, m_geometry.m_stack);
    EXPECT_EQ(m_status.m_value, "Undefined");

    CPropertyArchive archive;
    DipoleStatus(archive, m_status);
    EXPECT_EQ(m_status.m_value, "");
    // The readout is the length of the vector: the square root of 1 + 4 + 4 is 3. The second
    // triple is there for the call that stores two rows, for which the line stays blank.
    const double dipole[6] = {1.0, 2.0, 2.0, 1.0, 2.0, 2.0};
    archive.SetValues("DIPOLE_VEC", 1, 3, dipole);
    DipoleStatus(archive, m_status);
    EXPECT_EQ(m_status.m_info, "Dipole = ");
    EXPECT_EQ(m_status.m_value, "3.00 debyes");
    archive.SetValues("DIPOLE_VEC", 2, 3, dipole);
    DipoleStatus(archive, m_status);
    EXPECT_EQ(m_status.m_value, "");

    struct Case
    {
        std::vector<double> energies;
        const char* value;
    };
    // One to three energies give a value, and none or four give Undefined. A second energy of 0.0
    // leaves the first one shown, so -76.0 and 0.0 print -76.0000.
    const Case cases[] = {{{}, "Undefined"},
                          {{-75.5}, "-75.5000 hartrees"},
                          {{-76.0, 0.0}, "-76.0000 hartrees"},
                          {{-76.0, -76.25}, "-76.2500 hartrees"},
                          {{-1, -2, -3}, "-3.0000 hartrees"},
                          {{-1, -2, -3, -4}, "Undefined"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        m_geometry.m_energies = c.energies;
        EnergyStatus(m_geometry, m_status);
        EXPECT_EQ(m_status.m_info, "Energy = ");
        EXPECT_EQ(m_status.m_value, c.value);
        EXPECT_TRUE(m_status.m_readOnly);
    }
}
