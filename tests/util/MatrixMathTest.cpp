/*
 * Checks the matrix, LU and rotation routines against results worked out by hand. Matrices are
 * flat arrays whose rows multiply from the left: a point is a row vector, and a translation sits
 * in elements 12 to 14. So in a product the left factor acts on a point first. Tolerance is zero
 * where the arithmetic is exact and small where rounding enters.
 */
#include "util/MatrixMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The tolerance is absolute, and 0.0 demands equality. A mismatch does not stop the loop, so each
// wrong element is reported with its index.
void ExpectMatrixNear(const double* actual, const double* expected, int count, double tolerance)
{
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE("element " + std::to_string(i));
        EXPECT_NEAR(actual[i], expected[i], tolerance);
    }
}

const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace

TEST(ViewportMatrix, MapsWindowOf640By480)
{
    double m[16];
    // Filled with a value that is not expected anywhere, so an element the function fails to write
    // shows up.
    for (double& v : m)
        v = 99;
    makeViewportMatrix(m, 0, 0, 640, 480);
    double expected[16] = {};
    expected[0] = 320;
    expected[5] = 240;
    expected[10] = 16776192.0;
    // Half the width less half a pixel: x = -1 maps to -320 + 319.5 = -0.5 and x = 1 to 639.5,
    // which puts pixel centres on whole numbers.
    expected[12] = 319.5;
    expected[13] = 239.5;
    expected[14] = -16776192.0;
    expected[15] = 1;
    ExpectMatrixNear(m, expected, 16, 0.0);

    makeViewportMatrix(m, 10, 20, 100, 50);
    // The window's origin is added: 10 + 50 - 0.5 = 59.5, and below 20 + 25 - 0.5 = 44.5.
    EXPECT_EQ(m[12], 59.5);
    EXPECT_EQ(m[13], 44.5);
}

TEST(InvertMatrix, InverseTimesMatrixIsIdentity)
{
    const double original[16] = {2, 0.5, 0, 0, -1, 3, 0.25, 0, 0.1, 0.2, 4, 0, 5, -6, 7, 1};
    double m[16];
    copyMatrix4d(m, original);
    double inverse[16];
    ASSERT_EQ(invertMatrix4d(m, inverse), 1);
    double product[16];
    // Both orders are checked, since the result must be a left and a right inverse.
    multiplyMatrices4d(original, inverse, product);
    ExpectMatrixNear(product, kIdentity, 16, 1e-12);
    multiplyMatrices4d(inverse, original, product);
    ExpectMatrixNear(product, kIdentity, 16, 1e-12);
}

TEST(InvertMatrix, InvertsInPlace)
{
    const double original[16] = {2, 0.5, 0, 0, -1, 3, 0.25, 0, 0.1, 0.2, 4, 0, 5, -6, 7, 1};
    double m[16];
    copyMatrix4d(m, original);
    // Input and output are one array, so the product below needs the separate original.
    ASSERT_EQ(invertMatrix4d(m, m), 1);
    double product[16];
    multiplyMatrices4d(original, m, product);
    ExpectMatrixNear(product, kIdentity, 16, 1e-12);
}

TEST(InvertMatrix, IdentityAndPermutationNeedPivoting)
{
    double m[16];
    copyMatrix4d(m, kIdentity);
    double inverse[16];
    ASSERT_EQ(invertMatrix4d(m, inverse), 1);
    ExpectMatrixNear(inverse, kIdentity, 16, 0.0);

    // A row permutation: zero diagonal, so pivoting is required.
    const double swap[16] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    copyMatrix4d(m, swap);
    ASSERT_EQ(invertMatrix4d(m, inverse), 1);
    // The inverse of a permutation matrix is its transpose, which gives the expected result
    // without a second inversion.
    double transposed[16];
    transposeMatrix4d(swap, transposed);
    ExpectMatrixNear(inverse, transposed, 16, 1e-15);
}

TEST(InvertMatrix, SingularMatricesFail)
{
    struct Case
    {
        const char* name;
        double m[16];
    };
    // In "inexact dependence" row 3 is row 1 plus row 2, but 0.1 + 0.2 is not exactly 0.3 in
    // binary. Elimination can then leave a tiny pivot instead of zero, so a test for exact zero
    // would not be enough to report these matrices as singular.
    const Case cases[] = {
        {"zero row", {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 1, 0, 0, 1}},
        {"equal rows", {1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 0, 0, 0, 1, 0}},
        {"row is sum of two", {1, 2, 3, 4, 5, 6, 7, 9, 6, 8, 10, 13, 0, 0, 0, 1}},
        {"inexact dependence",
         {0.1, 0.2, 0.3, 0.7, 0.3, 0.1, 0.9, 0.2, 0.4, 0.3, 1.2, 0.9, 0, 0, 0, 1}},
        {"flattening scale", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 3, 4, 5, 1}},
        // Row 4 is 0.3 x row 1 + 0.1 x row 2, typed in decimals.
        {"decimal dependence", {4, 4, 8, 7, 4, 6, 9, 4, 5, -8, 4, -9, 1.6, 1.8, 3.3, 2.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double m[16];
        copyMatrix4d(m, c.m);
        double inverse[16];
        EXPECT_EQ(invertMatrix4d(m, inverse), 0);
    }
}

TEST(InvertMatrix, BadlyScaledWellConditionedMatricesInvert)
{
    struct Case
    {
        const char* name;
        double m[16];
        double inverse[16];
    };
    // The counterpart of the singular cases: a pivot of 1e-12 is small but valid when its whole
    // row is that small, so a fixed limit on pivot size would wrongly reject it. The upper block
    // of "huge column" has determinant 2e10 - 1e10 = 1e10, which gives 2e-10, -1e-10, -1 and 1.
    const Case cases[] = {
        {"tiny and huge diagonal",
         {1e-12, 0, 0, 0, 0, 1e12, 0, 0, 0, 0, 1e20, 0, 0, 0, 0, 1},
         {1e12, 0, 0, 0, 0, 1e-12, 0, 0, 0, 0, 1e-20, 0, 0, 0, 0, 1}},
        {"huge column",
         {1e10, 1, 0, 0, 1e10, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
         {2e-10, -1e-10, 0, 0, -1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double m[16];
        copyMatrix4d(m, c.m);
        double inverse[16];
        ASSERT_EQ(invertMatrix4d(m, inverse), 1);
        // The tolerance is relative because the elements range from 1e-20 to 1e12. Where zero is
        // expected it is zero too, so those elements must match exactly.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(inverse[i], c.inverse[i], 1e-12 * std::fabs(c.inverse[i])) << i;
    }
}

TEST(LuDecompose, NumericallySingularFailsBadlyScaledSolves)
{
    double dependent[16] = {4, 4, 8, 7, 4, 6, 9, 4, 5, -8, 4, -9, 1.6, 1.8, 3.3, 2.5};
    int pivot[4];
    int parity = 0;
    EXPECT_EQ(luDecompose(dependent, 4, pivot, &parity), 0);

    // 1e-12 x = 3e-12, 1e12 y = 5e12.
    double scaled[4] = {1e-12, 0, 0, 1e12};
    int pivot2[2];
    ASSERT_EQ(luDecompose(scaled, 2, pivot2, &parity), 1);
    double b[2] = {3e-12, 5e12};
    // Solving needs the factors that luDecompose left in the same array, together with its pivots.
    // The solution replaces the right-hand side in `b`.
    luBackSubstitute(scaled, 2, pivot2, b);
    EXPECT_NEAR(b[0], 3.0, 1e-12);
    EXPECT_NEAR(b[1], 5.0, 1e-12);
}

TEST(LuDecompose, ZeroRowFailsAndSolveMatchesKnownSolution)
{
    double zeroRow[9] = {1, 2, 3, 0, 0, 0, 4, 5, 6};
    int pivot[3];
    int parity = 0;
    EXPECT_EQ(luDecompose(zeroRow, 3, pivot, &parity), 0);

    // 2x + y = 5, x + 3y = 10: x = 1, y = 3.
    double a[4] = {2, 1, 1, 3};
    int pivot2[2];
    ASSERT_EQ(luDecompose(a, 2, pivot2, &parity), 1);
    double b[2] = {5, 10};
    luBackSubstitute(a, 2, pivot2, b);
    EXPECT_NEAR(b[0], 1.0, 1e-12);
    EXPECT_NEAR(b[1], 3.0, 1e-12);

    // The zero in the first place forces one row exchange, and a single exchange makes the parity
    // -1.
    double swapped[4] = {0, 1, 1, 0};
    ASSERT_EQ(luDecompose(swapped, 2, pivot2, &parity), 1);
    EXPECT_EQ(parity, -1);
}

TEST(RotationMatrix, AxisLettersAndGeneralAxisAgree)
{
    const double angle = 0.7;
    struct Case
    {
        char letter;
        double axis[3];
    };
    const Case cases[] = {{'x', {1, 0, 0}}, {'y', {0, 1, 0}}, {'z', {0, 0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter));
        double general[16];
        double byLetter[16];
        // The letter form rotates the other way round: it is the transpose.
        rotationMatrix4d(general, -angle, c.axis);
        axisRotationMatrix4d(byLetter, angle, c.letter);
        ExpectMatrixNear(byLetter, general, 16, 1e-15);

        double general3[9];
        double byLetter3[9];
        rotationMatrix3d(general3, -angle, c.axis);
        axisRotationMatrix3d(byLetter3, angle, c.letter);
        ExpectMatrixNear(byLetter3, general3, 9, 1e-15);
    }
    double m[16];
    // An unknown axis letter gives the identity; `m` is uninitialised before the call, so the
    // function must write all of it.
    axisRotationMatrix4d(m, angle, 'w');
    ExpectMatrixNear(m, kIdentity, 16, 0.0);
}

TEST(RotationMatrix, RotatesVectorAboutAxis)
{
    // A quarter turn about z is [0, -1, 0; 1, 0, 0; 0, 0, 1] in m[0..8]; under
    // out[j] = sum v[i] m[3i+j] it takes x to -y.
    const double z[3] = {0, 0, 1};
    double m[9];
    // The computed cosine of kPi / 2 is not exactly zero, hence the small tolerance below.
    rotationMatrix3d(m, kPi / 2, z);
    const double expected[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    ExpectMatrixNear(m, expected, 9, 1e-15);
    const double x[3] = {1, 0, 0};
    double out[3];
    transformVector3d(x, m, out);
    EXPECT_NEAR(out[0], 0.0, 1e-15);
    EXPECT_NEAR(out[1], -1.0, 1e-15);
    EXPECT_NEAR(out[2], 0.0, 1e-15);
    // The matrix is orthogonal: its transpose undoes it.
    double back[9];
    transposeMatrix3d(m, back);
    // `out` is both input and output, so the function must not overwrite a component it still
    // needs.
    transformVector3d(out, back, out);
    EXPECT_NEAR(out[0], 1.0, 1e-15);
    EXPECT_NEAR(out[1], 0.0, 1e-15);
}

TEST(TransformPoint, TranslationAndPerspectiveDivision)
{
    double m[16];
    identityMatrix4d(m);
    translateMatrix4d(m, 1, 2, 3);
    // The scale is applied to a point before the earlier translation: 1 * 2 + 1 = 3, 1 * 2 + 2 = 4
    // and 1 * 2 + 3 = 5. The opposite order would give 4, 6 and 8.
    scaleMatrix4d(m, 2, 2, 2);
    const double p[3] = {1, 1, 1};
    double out[3];
    transformPoint4d(p, m, out);
    EXPECT_NEAR(out[0], 3, 1e-15);
    EXPECT_NEAR(out[1], 4, 1e-15);
    EXPECT_NEAR(out[2], 5, 1e-15);

    m[15] = 2; // w doubles: everything halves
    transformPoint4d(p, m, out);
    EXPECT_NEAR(out[0], 1.5, 1e-15);

    identityMatrix4d(m);
    translateMatrix4d(m, 1, 2, 3);
    double h[4];
    // With w = 2 the translation counts twice and the result is divided by w: x is (2 + 2 * 1) / 2
    // = 2, y is (2 + 2 * 2) / 2 = 3.
    const double point[4] = {2, 2, 2, 2};
    transformHomogeneous4d(point, m, h);
    EXPECT_NEAR(h[0], 2, 1e-15);
    EXPECT_NEAR(h[1], 3, 1e-15);
    EXPECT_NEAR(h[2], 4, 1e-15);
}

TEST(MultiplyMatrices, PostMultiplyInPlaceMatchesProduct)
{
    const double a[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const double b[16] = {0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 3, 0, 1, 1, 1, 1};
    double product[16];
    multiplyMatrices4d(b, a, product);
    double m[16];
    copyMatrix4d(m, a);
    // This replaces m by b times m, so it must equal the product above, with b as the left factor.
    multiplyMatrix4d(m, b);
    // Row i of b picks and scales the rows of a: row 0 of b (0 1 0 0) picks row 1.
    const double expected[16] = {5, 6, 7, 8, 2, 4, 6, 8, 27, 30, 33, 36, 28, 32, 36, 40};
    ExpectMatrixNear(product, expected, 16, 0.0);
    ExpectMatrixNear(m, product, 16, 0.0);

    // The values are small whole numbers that a float holds exactly, so the mixed product can be
    // compared with no tolerance.
    float af[16];
    convertMatrix4dTo4f(a, af);
    float bf[16];
    convertMatrix4dTo4f(b, bf);
    float mixed[16];
    multiplyMatrices4mixed(b, af, mixed);
    double back[16];
    convertMatrix4fTo4d(mixed, back);
    ExpectMatrixNear(back, product, 16, 0.0);
}

TEST(TransposeMatrix, InPlace)
{
    double m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // In place, elements must be exchanged in pairs; plain copying would lose 2 when 4 is written
    // over it.
    transposeMatrix3d(m, m);
    const double expected[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
    ExpectMatrixNear(m, expected, 9, 0.0);
}
