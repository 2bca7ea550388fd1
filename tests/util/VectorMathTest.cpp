/*
 * Checks the vector routines by feeding them small hand-worked inputs and comparing results, in
 * double throughout and in float for some. The normalisers work in place and return 1 when they
 * scaled the vector and 0 when it was too short, so the tests check both the return value and what
 * is left in the array. Other tests cover perpendiculars, angles, dihedrals, plane separation and
 * output that overwrites an input. Each test builds its own arrays, so none depends on another or
 * on the order they run in.
 */
#include "util/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The tolerance is absolute. Passing 0 demands equal values, yet still accepts -0.0 for 0.0, so
// tests that care about the sign of zero use signbit or memcmp.
void ExpectVectorNear(const double* actual, double x, double y, double z, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual[0], x, tolerance);
    EXPECT_NEAR(actual[1], y, tolerance);
    EXPECT_NEAR(actual[2], z, tolerance);
}

} // namespace

TEST(NormalizeVector, ScalesToUnitLengthAndReportsShortVectors)
{
    // One row serves both precisions: result is the expected return value for each, and out is
    // compared to 1e-12 in double but 1e-6 in float.
    struct Case
    {
        double in[3];
        int result;
        double out[3];
    };
    const Case cases[] = {
        {{3000, 4000, 0}, 1, {0.6, 0.8, 0}}, // pre-scaled path
        {{0, -3, 4}, 1, {0, -0.6, 0.8}},
        {{1e-13, 0, 0}, 0, {0, 0, 0}}, // too short: zeroed
        {{1e300, 1e300, 0},
         1,
         {0.70710678118654752, 0.70710678118654752, 0}}, // squares would overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        double v[3] = {c.in[0], c.in[1], c.in[2]};
        EXPECT_EQ(normalizeVector3d(v), c.result);
        ExpectVectorNear(v, c.out[0], c.out[1], c.out[2]);

        float vf[3] = {float(c.in[0]), float(c.in[1]), float(c.in[2])};
        // 1e300 is far above the float maximum of about 3.4e38, so that row is checked in double
        // only. Testing the first component is enough because the oversized row has 1e300 there.
        if (std::isfinite(vf[0])) {
            EXPECT_EQ(normalizeVector3f(vf), c.result);
            EXPECT_NEAR(vf[0], c.out[0], 1e-6);
            EXPECT_NEAR(vf[1], c.out[1], 1e-6);
        }
    }
}

TEST(NormalizeVector, ZeroVectorIsLeftUnchanged)
{
    // The negative zero is a marker: -0.0 == 0.0 holds, so only its sign bit can show whether the
    // array was written to.
    double v[3] = {0.0, -0.0, 0.0};
    EXPECT_EQ(normalizeVector3d(v), 0);
    EXPECT_FALSE(std::signbit(v[0]));
    EXPECT_TRUE(std::signbit(v[1])); // untouched, not overwritten with +0
    EXPECT_EQ(v[2], 0.0);
}

// Given the length it would compute, the normalisation must leave the very
// bits the full one leaves, in both precisions, on the paths it takes itself
// and on those it hands over: rescaled, too short, zero, not finite.
TEST(NormalizeVector, KnownLengthGivesTheFullResultBitForBit)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double vectors[][3] = {
        {1, 0, 0},        {0, -1, 0},         {0, 0, 2.5},          {-0.0, 0.0, -3},
        {0.3, -1.2, 0.7}, {1000, 1000, -999}, {1000.0001, 1, 1},    {-1e5, 2, 3},
        {1e300, 1e300, 0}, {1e-13, 0, 0},     {7e-13, 7e-13, 0},    {5e-324, 0, 0},
        {0, -0.0, 0},     {inf, 1, 1},        {nan, 1, 2},          {0, nan, 0},
        {0.1, 0.2, 0.3},  {1e-6, -3e-7, 2e-6}, {999.5, -0.25, 12.75},
    };
    for (const auto& in : vectors) {
        SCOPED_TRACE(::testing::PrintToString(in));
        double full[3] = {in[0], in[1], in[2]};
        // Both calls overwrite their argument, so each needs its own copy of the input.
        double known[3] = {in[0], in[1], in[2]};
        const int fullResult = normalizeVector3d(full);
        // The length is an argument, so it is computed before the call changes the array.
        EXPECT_EQ(normalizeVector3dOfLength(known, vectorLength3d(known)), fullResult);
        // Comparing bytes tells -0.0 from 0.0 and lets identical NaNs match; == would do the
        // opposite on both counts.
        EXPECT_EQ(std::memcmp(full, known, sizeof full), 0);

        float fullF[3] = {float(in[0]), float(in[1]), float(in[2])};
        // Copied from the rounded floats so that both calls start from the same bits.
        float knownF[3] = {fullF[0], fullF[1], fullF[2]};
        const int fullResultF = normalizeVector3f(fullF);
        EXPECT_EQ(normalizeVector3fOfLength(knownF, vectorLength3f(knownF)), fullResultF);
        EXPECT_EQ(std::memcmp(fullF, knownF, sizeof fullF), 0);
    }
}

TEST(NormalizeVector, PlaneDividesAllFourByNormalLength)
{
    // The normal (0, 3, 4) has length 5, so the fourth value becomes 10 / 5 = 2.
    double plane[4] = {0, 3, 4, 10};
    EXPECT_EQ(normalizeVector4d(plane), 1);
    ExpectVectorNear(plane, 0, 0.6, 0.8);
    EXPECT_NEAR(plane[3], 2.0, 1e-12);

    // With a zero normal there is no length to divide by, and the fourth value must survive.
    double flat[4] = {0, 0, 0, 5};
    EXPECT_EQ(normalizeVector4d(flat), 0);
    EXPECT_EQ(flat[3], 5.0);
}

TEST(NormalizeVector, ToleranceVersionZeroesBelowTolerance)
{
    // Length 0.001 is under the tolerance of 0.01, so the vector must become exactly zero, while
    // 0.5 below is scaled to 1.
    double v[3] = {0.001, 0, 0};
    EXPECT_EQ(normalizeVector3dTol(v, 0.01), 0);
    ExpectVectorNear(v, 0, 0, 0, 0);
    double w[3] = {0, 0.5, 0};
    EXPECT_EQ(normalizeVector3dTol(w, 0.01), 1);
    ExpectVectorNear(w, 0, 1, 0);
}

TEST(PerpendicularVector, IsUnitAndPerpendicularWithAxisFallback)
{
    double out[3];
    // Any unit vector in the yz plane would be perpendicular here; the expected value pins the one
    // direction callers get.
    const double alongX[3] = {2, 0, 0};
    EXPECT_EQ(perpendicularVector3d(alongX, out), 1);
    ExpectVectorNear(out, 0, 0, -1);

    const double general[3] = {1, 2, 3};
    EXPECT_EQ(perpendicularVector3d(general, out), 1);
    EXPECT_NEAR(dotProduct3d(out, general), 0.0, 1e-12);
    EXPECT_NEAR(vectorLength3d(out), 1.0, 1e-12);

    const double zero[3] = {0, 0, 0};
    // Filled with 7 so that the zeros expected below can only come from the call itself.
    out[0] = out[1] = out[2] = 7;
    EXPECT_EQ(perpendicularVector3d(zero, out), 0);
    ExpectVectorNear(out, 0, 0, 0, 0);
}

TEST(VectorAngle, CoversZeroToPi)
{
    const double x[3] = {1, 0, 0};
    const double minusX[3] = {-1, 0, 0};
    const double y[3] = {0, 5, 0};
    EXPECT_NEAR(vectorAngle3d(x, minusX), kPi, 1e-12);
    EXPECT_NEAR(vectorAngle3d(x, x), 0.0, 1e-12);
    EXPECT_NEAR(vectorAngle3d(x, y), kPi / 2, 1e-12);
    EXPECT_NEAR(unitVectorAngle3d(x, y), kPi / 2, 1e-12);

    // The angle is measured at the middle point b, between the directions (1, 0, 0) and (1, 1, 0),
    // which gives pi / 4.
    const double a[3] = {1, 0, 0};
    const double b[3] = {0, 0, 0};
    const double c[3] = {1, 1, 0};
    EXPECT_NEAR(pointAngle3d(a, b, c), kPi / 4, 1e-12);
}

TEST(DihedralAngle, SignFollowsHandedness)
{
    // The axis from b to c is +z, with a towards +x and d towards +y, so the turn from a to d is
    // +90 degrees. Swapping only a and d reverses the turn; reversing all four points would keep
    // the sign.
    const double a[3] = {1, 0, 0};
    const double b[3] = {0, 0, 0};
    const double c[3] = {0, 0, 1};
    const double d[3] = {0, 1, 1};
    EXPECT_NEAR(dihedralAngle3d(a, b, c, d), kPi / 2, 1e-12);
    EXPECT_NEAR(dihedralAngle3d(d, b, c, a), -kPi / 2, 1e-12);

    const float af[3] = {1, 0, 0};
    const float bf[3] = {0, 0, 0};
    const float cf[3] = {0, 0, 1};
    const float df[3] = {0, 1, 1};
    EXPECT_NEAR(dihedralAngle3f(af, bf, cf, df), kPi / 2, 1e-6);
    EXPECT_NEAR(dihedralAngle3f(df, bf, cf, af), -kPi / 2, 1e-6);
}

TEST(DihedralAngle, TransAndCollinearCases)
{
    const double b[3] = {0, 0, 0};
    const double c[3] = {0, 0, 1};
    const double a[3] = {1, 0, 0};
    const double trans[3] = {-1, 0, 1};
    EXPECT_NEAR(dihedralAngle3d(a, b, c, trans), kPi, 1e-12); // +pi, never -pi
    // This point lies on the line through b and c, so b, c and d span no plane and the angle is
    // undefined; the result must be exactly 0.
    const double onAxis[3] = {0, 0, 2};
    EXPECT_EQ(dihedralAngle3d(a, b, c, onAxis), 0.0);
}

TEST(DihedralAngle, UnchangedByRigidMotion)
{
    const double pts[4][3] = {{1.2, 0.3, -0.4}, {0.1, 0.2, 0.3}, {-0.5, 1.1, 0.9}, {0.4, 2.0, 1.7}};
    const double before = dihedralAngle3d(pts[0], pts[1], pts[2], pts[3]);
    // Rotate 90 degrees about z and shift.
    double moved[4][3];
    // Maps (x, y, z) to (-y + 5, x - 2, z + 1), so the first point becomes (4.7, -0.8, 0.6). The
    // signs matter: a mirror image would negate the dihedral.
    for (int i = 0; i < 4; ++i) {
        moved[i][0] = -pts[i][1] + 5;
        moved[i][1] = pts[i][0] - 2;
        moved[i][2] = pts[i][2] + 1;
    }
    EXPECT_NEAR(dihedralAngle3d(moved[0], moved[1], moved[2], moved[3]), before, 1e-12);
}

TEST(VectorArithmetic, OutputMayAliasInput)
{
    double a[3] = {1, 2, 3};
    const double b[3] = {4, 5, 6};
    // The x result, 2*6 - 3*5 = -3, must not replace a[0] before y is computed: y is 3*4 - 1*6 =
    // 6, but would be 30 if it read the new -3.
    crossProduct3d(a, b, a);
    ExpectVectorNear(a, -3, 6, -3);
    double c[3] = {1, 2, 3};
    subtractVector3d(c, b, c);
    ExpectVectorNear(c, -3, -3, -3);
    // By now c holds (-3, -3, -3), so the differences from b are 7, 8 and 9.
    EXPECT_NEAR(distance3d(b, c), std::sqrt(49.0 + 64.0 + 81.0), 1e-12);

    double n[3] = {0, 1, -2};
    negateVector3d(n);
    // Negating +0 must give -0; computing 0 - x would leave +0, which the comparison below could
    // not detect.
    EXPECT_TRUE(std::signbit(n[0]));
    ExpectVectorNear(n, 0, -1, 2);
}

TEST(PlaneSeparation, UsesNormalisedNormal)
{
    // p - q is (1, 2, 4) and its dot product with the normal is 40; dividing by the normal's
    // length of 10 gives 4, positive because p lies on the side the normal points to.
    const double p[3] = {1, 2, 5};
    const double q[3] = {0, 0, 1};
    const double normal[3] = {0, 0, 10};
    EXPECT_NEAR(planeSeparation3d(p, q, normal), 4.0, 1e-12);
}
