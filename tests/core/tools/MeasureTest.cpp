/*
 * Checks two geometry helpers on hand-placed carbons: the signed dihedral with its status return,
 * and the shift of a list of atoms along the line through two of them.
 */
#include "core/tools/Measure.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(DihedralValue, SignedDegreesForAtomsOnly)
{
    CFragment fragment;
    CCenter* pA = fragment.AddAtom(6, 4, 0, 1.0, 0.0, 0.0);
    CCenter* pB = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pC = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 1.0);
    CCenter* pD = fragment.AddAtom(6, 4, 0, 0.0, 1.0, 1.0);
    CCenter* pE = fragment.AddAtom(6, 4, 0, 0.0, -1.0, 1.0);
    CCenter* pF = fragment.AddAtom(6, 4, 0, -1.0, 0.0, 1.0);
    double value = 0.0;
    // The axis from B to C runs along +z with A on +x, so D on +y reads +90 and E on -y reads -90.
    ASSERT_EQ(DihedralValue(pA, pB, pC, pD, &value), 1);
    EXPECT_NEAR(value, 90.0, 1e-9);
    ASSERT_EQ(DihedralValue(pA, pB, pC, pE, &value), 1);
    EXPECT_NEAR(value, -90.0, 1e-9);
    ASSERT_EQ(DihedralValue(pA, pB, pC, pF, &value), 1);
    // At a half turn +180 and -180 describe the same geometry, so only the size is compared.
    EXPECT_NEAR(std::fabs(value), 180.0, 1e-9);

    CLink* pLink = fragment.AddLink(pA, pB, 1);
    value = 7.0;
    // A bond in place of an atom returns -1 and leaves the output alone, which the preset 7.0
    // shows.
    EXPECT_EQ(DihedralValue(pLink, pB, pC, pD, &value), -1);
    EXPECT_EQ(value, 7.0);
}

TEST(MoveAlongAxis, MovesAllButTheFirstAndKeepsHalfAnAngstrom)
{
    CFragment fragment;
    CCenter* pA = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pB = fragment.AddAtom(6, 4, 0, 2.0, 0.0, 0.0);
    CCenter* pC = fragment.AddAtom(6, 4, 0, 3.0, 1.0, 0.0);
    CLink* pLink = fragment.AddLink(pA, pB, 1);
    MoveAlongAxis(fragment, pA, pB, -0.5, {pA, pB, pC});
    EXPECT_DOUBLE_EQ(pA->GetX(), 0.0);
    EXPECT_DOUBLE_EQ(pB->GetX(), 1.5);
    EXPECT_DOUBLE_EQ(pC->GetX(), 2.5);
    EXPECT_DOUBLE_EQ(pC->GetY(), 1.0);
    EXPECT_DOUBLE_EQ(pLink->m_length, 1.5);

    // The full shift would put B at 1.5 - 5.0 = -3.5, beyond A; it stops 0.5 short of A instead.
    MoveAlongAxis(fragment, pA, pB, -5.0, {pA, pB});
    EXPECT_DOUBLE_EQ(pB->GetX(), 0.5);
}
