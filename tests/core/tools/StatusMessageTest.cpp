/*
 * Writes a status record through its setters and reads the public fields back. The first test
 * compares a new record with one that was filled and then reset. The second runs the setters in
 * turn on one object, so a check can also show what a call clears from the call before it.
 */
#include "core/model/StatusMessage.h"

#include <gtest/gtest.h>

TEST(CStatusMessage, NewAndResetRecords)
{
    CStatusMessage status;
    EXPECT_EQ(status.m_type, CStatusMessage::kTypeInfo);
    EXPECT_TRUE(status.m_readOnly);
    EXPECT_TRUE(status.m_lockDisabled);
    EXPECT_FALSE(status.m_locked);
    EXPECT_EQ(status.m_text, "");
    EXPECT_EQ(status.m_value, "");
    EXPECT_EQ(status.m_formula, "");
    EXPECT_EQ(status.m_mode, 0u);
    EXPECT_EQ(status.m_constraintClass, 0u);
    EXPECT_EQ(status.m_info, CStatusMessage::DefaultInfo());
    EXPECT_NE(status.m_info.find("Quorvat"), std::string::npos);

    // Puts values into the formula and the mode, so that the checks after Reset cannot pass on
    // what the constructor left.
    status.SetMeasure("Distance(C1,C2)", "1.000 \xC5", false, "=@distance(C1,C2)");
    status.m_mode = 0x80;
    status.Reset();
    // Here a reset record differs from a new one, whose text is empty.
    EXPECT_EQ(status.m_text, "Ready.");
    EXPECT_EQ(status.m_info, CStatusMessage::DefaultInfo());
    EXPECT_EQ(status.m_type, CStatusMessage::kTypeInfo);
    EXPECT_TRUE(status.m_readOnly);
    EXPECT_EQ(status.m_mode, 0u);
    EXPECT_EQ(status.m_formula, "");
}

TEST(CStatusMessage, SettersStoreTheirFieldsAndTheClass)
{
    CStatusMessage status;
    // The shown value is rounded to -12.3457, while m_number keeps the unrounded -12.34567.
    status.SetMinimizer(-12.34567, 7, 0.5, true);
    EXPECT_EQ(status.m_type, CStatusMessage::kTypeMinimizer);
    EXPECT_EQ(status.m_info, "Energy() = ");
    EXPECT_EQ(status.m_value, "-12.3457 kcal/mol");
    EXPECT_EQ(status.m_number, -12.34567);
    EXPECT_EQ(status.m_count, 7);
    EXPECT_FALSE(status.m_lockDisabled);

    status.SetConstraint("Constraint(C1,C2) = ", "1.500 \xC5", false, true, false, 0x80,
                         "=@constraint(Con1)");
    EXPECT_EQ(status.m_constraintClass, 0x80u);
    // The class is still 0x80 from the constraint, so the zero below shows that SetText clears it.
    status.SetText("Select two atoms, a bond, ...");
    EXPECT_EQ(status.m_constraintClass, 0u);

    status.SetText("Select two atoms, a bond, ...");
    status.SetConstraint("Constraint(C1,C2) = ", "", true, false, false, 0x1000, "");
    EXPECT_EQ(status.m_constraintClass, 0x1000u);
    EXPECT_EQ(status.m_type, CStatusMessage::kTypeConstraint);

    status.SetMeasure("Angle( , , )", "", true, "");
    EXPECT_TRUE(status.m_lockDisabled);
    EXPECT_EQ(status.m_constraintClass, 0u);
    status.SetMeasure("Angle(A,B,C)", "90.00\xB0", false, "=@angle(A,B,C)");
    EXPECT_FALSE(status.m_lockDisabled);
    EXPECT_EQ(status.m_type, CStatusMessage::kTypeMeasure);

    status.SetFold("Fold(B1) = ", "2", false);
    EXPECT_EQ(status.m_type, CStatusMessage::kTypeFold);
    EXPECT_FALSE(status.m_lockDisabled);
}
