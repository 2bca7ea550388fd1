/*
 * Checks the geometry helpers that measure distance, angle and dihedral between model entities,
 * and the one that slides atoms along an axis. The measuring calls return a status and write the
 * result through an out argument: 1 for a value, 0 for a missing entity, -1 for an entity kind or
 * count that cannot be measured. Entities are built either alone on the stack or inside a
 * CFragment that owns them, and the axis cases run in sequence on one fragment, so each starts
 * from the positions the last one left.
 */
#include "core/model/Measurement.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/PseudoCenter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

CCenter MakeAtom(double x, double y, double z)
{
    return CCenter("C", 6, 4, 0, 0, 0, 0, -1, x, y, z);
}

TEST(DistanceValue, AtomsAndPoints)
{
    CCenter a = MakeAtom(0.0, 0.0, 0.0);
    CCenter b = MakeAtom(3.0, 4.0, 0.0);
    CPseudoCenter point("P", 0);
    const double at[3] = {0.0, 0.0, 2.0};
    point.SetPosition(at);

    // Seeded with a value no distance can have, so a call that returns 1 without writing the
    // result is caught.
    double out = -1.0;
    EXPECT_EQ(DistanceValue(&a, &b, out), 1);
    EXPECT_DOUBLE_EQ(out, 5.0);
    EXPECT_EQ(DistanceValue(&a, &point, out), 1);
    EXPECT_DOUBLE_EQ(out, 2.0);

    out = 9.0;
    EXPECT_EQ(DistanceValue(&a, nullptr, out), 0);
    EXPECT_EQ(DistanceValue(nullptr, &b, out), 0);
    // A bond is a line: the point lies 2 off the line through a and b.
    CLink link("L", &a, &b, 1, -1);
    EXPECT_EQ(DistanceValue(&point, &link, out), 1);
    EXPECT_DOUBLE_EQ(out, 2.0);
    // The seed is overwritten with 0: a line measured against itself is a valid result, not a
    // refusal.
    out = 9.0;
    EXPECT_EQ(DistanceValue(&link, &link, out), 1);
    EXPECT_EQ(out, 0.0);
}

TEST(AngleValue, ThreeAtomsOrPointsWithTheVertexInTheMiddle)
{
    CCenter a = MakeAtom(1.0, 0.0, 0.0);
    CCenter vertex = MakeAtom(0.0, 0.0, 0.0);
    CCenter c = MakeAtom(-1.0, 1.0, 0.0);
    double out = 0.0;
    EXPECT_EQ(AngleValue({&a, &vertex, &c}, out), 1);
    EXPECT_NEAR(out, 135.0, 1e-12);
    // The middle entry is the vertex, so reordering changes the answer. Seen from c at (-1, 1),
    // the arms are (2, -1) and (1, -1): cosine 3 / sqrt(10), about 18.43 degrees.
    EXPECT_EQ(AngleValue({&a, &c, &vertex}, out), 1);
    EXPECT_NEAR(out, 18.43494882292201, 1e-9);

    EXPECT_EQ(AngleValue({&a, &vertex, nullptr}, out), 0);
    // A null entity gives 0, while a bond in the list, or a list of two, gives -1.
    CLink link("L", &a, &vertex, 1, -1);
    EXPECT_EQ(AngleValue({&a, &vertex, &link}, out), -1);
    EXPECT_EQ(AngleValue({&a, &vertex}, out), -1);
}

TEST(AngleValueDeathTest, MissingFirstEntityIsAnInternalError)
{
    CCenter a = MakeAtom(1.0, 0.0, 0.0);
    double out = 0.0;
    // A null first entity ends the process, unlike a null third one, which returns 0. The pattern
    // needs "Measurement" ahead of "entA" in the message.
    EXPECT_DEATH(AngleValue({nullptr, &a, &a}, out), "Measurement.*entA");
}

} // namespace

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
    // Looking along the z axis from pB to pC, pA lies on +x. pD on +y then gives +90, pE on -y
    // gives -90, and pF on -x gives a half turn.
    ASSERT_EQ(DihedralValue(pA, pB, pC, pD, &value), 1);
    EXPECT_NEAR(value, 90.0, 1e-9);
    ASSERT_EQ(DihedralValue(pA, pB, pC, pE, &value), 1);
    EXPECT_NEAR(value, -90.0, 1e-9);
    ASSERT_EQ(DihedralValue(pA, pB, pC, pF, &value), 1);
    // A half turn may come out as 180 or -180 depending on rounding, so the sign is dropped.
    EXPECT_NEAR(std::fabs(value), 180.0, 1e-9);

    CLink* pLink = fragment.AddLink(pA, pB, 1);
    // The refusal also resets the output to 0, which the seed of 7 makes visible.
    value = 7.0;
    EXPECT_EQ(DihedralValue(pLink, pB, pC, pD, &value), -1);
    EXPECT_EQ(value, 0.0);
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

    // From a gap of 1.5, a move of -5 would carry pB past pA; it is cut short so that 0.5 remains.
    MoveAlongAxis(fragment, pA, pB, -5.0, {pA, pB});
    EXPECT_DOUBLE_EQ(pB->GetX(), 0.5);

    // A list that moves its first entity as well moves the whole distance.
    MoveAlongAxis(fragment, pA, pB, -1.0, {pA, pC, pA});
    EXPECT_DOUBLE_EQ(pA->GetX(), -1.0);
    EXPECT_DOUBLE_EQ(pC->GetX(), 1.5);

    // Coincident ends: nothing moves (no direction to move along).
    CCenter* pD = fragment.AddAtom(6, 4, 0, 0.5, 0.0, 0.0);
    MoveAlongAxis(fragment, pB, pD, 1.0, {pB, pD});
    EXPECT_DOUBLE_EQ(pD->GetX(), 0.5);
    EXPECT_FALSE(std::isnan(pD->GetY()));
}
