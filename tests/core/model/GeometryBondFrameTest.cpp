/*
 * Checks the 4x4 matrix that CGeometry::BondFrame builds from two points, which shifts the first
 * to the origin and turns the second onto the positive z axis. The first test checks this and the
 * rotation's properties over several bonds; the second pins the roll about the bond, which those
 * conditions leave free.
 */
#include "core/model/Geometry.h"

#include "core/model/PseudoCenter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A point entity at a place.
struct CPlace
{
    explicit CPlace(double x, double y, double z) : point("P", 0)
    {
        const double p[3] = {x, y, z};
        point.SetPosition(p);
    }
    CPseudoCenter point;
};

// The matrix is stored by columns, with the translation in elements 12 to 14. There is no division
// by a fourth coordinate. out must not be the same array as p, since p is read again after out[0]
// is written.
void Apply(const double m[16], const double p[3], double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = m[i] * p[0] + m[4 + i] * p[1] + m[8 + i] * p[2] + m[12 + i];
}

} // namespace

TEST(BondFrame, MovesTheFirstAtomToTheOriginAndTheBondOntoPlusZ)
{
    struct Case
    {
        double a[3];
        double b[3];
    };
    // Bonds along +x and -x have no y or z part, so the angle of a first turn about x is undefined
    // there; the -z bond needs a half turn.
    const Case cases[] = {
        {{1.0, 2.0, 3.0}, {2.0, 4.0, 5.5}},  {{0.0, 0.0, 0.0}, {0.0, 0.0, -2.0}},
        {{-1.0, 0.5, 0.0}, {2.0, 0.5, 0.0}}, {{0.0, 0.0, 0.0}, {-3.0, 0.0, 0.0}},
        {{0.3, -0.2, 0.1}, {0.3, 1.8, 0.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.b[0] << " " << c.b[1] << " " << c.b[2]);
        CPlace a(c.a[0], c.a[1], c.a[2]);
        CPlace b(c.b[0], c.b[1], c.b[2]);
        double f[16];
        CGeometry::BondFrame(a.point, b.point, f);
        double out[3];
        Apply(f, c.a, out);
        for (double value : out)
            EXPECT_NEAR(value, 0.0, 1e-12);
        Apply(f, c.b, out);
        const double length = std::sqrt((c.b[0] - c.a[0]) * (c.b[0] - c.a[0]) +
                                        (c.b[1] - c.a[1]) * (c.b[1] - c.a[1]) +
                                        (c.b[2] - c.a[2]) * (c.b[2] - c.a[2]));
        EXPECT_NEAR(out[0], 0.0, 1e-12);
        EXPECT_NEAR(out[1], 0.0, 1e-12);
        EXPECT_NEAR(out[2], length, 1e-12);
        // A rotation: orthonormal columns, determinant +1.
        const double* x = f;
        const double* y = f + 4;
        const double* z = f + 8;
        EXPECT_NEAR(x[0] * y[0] + x[1] * y[1] + x[2] * y[2], 0.0, 1e-12);
        EXPECT_NEAR(x[0] * x[0] + x[1] * x[1] + x[2] * x[2], 1.0, 1e-12);
        // Determinant +1 rules out a mirror image, which could also put the bond on z.
        const double det = x[0] * (y[1] * z[2] - y[2] * z[1]) - y[0] * (x[1] * z[2] - x[2] * z[1]) +
                           z[0] * (x[1] * y[2] - x[2] * y[1]);
        EXPECT_NEAR(det, 1.0, 1e-12);
        EXPECT_EQ(f[3], 0.0);
        EXPECT_EQ(f[15], 1.0);
    }
}

TEST(BondFrame, TheRollAboutTheBondIsFixedByTheConstruction)
{
    // u = unit(1, 2, 2): s = sqrt(8)/3; the turn about x, then about y.
    CPlace a(0.0, 0.0, 0.0);
    CPlace b(1.0, 2.0, 2.0);
    double f[16];
    CGeometry::BondFrame(a.point, b.point, f);
    // s is the length of the y-z part of u, about 0.943, and c and t are both about 0.707.
    const double s = std::sqrt(8.0) / 3.0;
    const double c = (2.0 / 3.0) / s;
    const double t = (2.0 / 3.0) / s;
    const double ux = 1.0 / 3.0;
    // The image of the x axis: Rx leaves it, Ry maps it to (s, 0, ux).
    double out[3];
    const double xAxis[3] = {1.0, 0.0, 0.0};
    Apply(f, xAxis, out);
    EXPECT_NEAR(out[0], s, 1e-12);
    EXPECT_NEAR(out[1], 0.0, 1e-12);
    EXPECT_NEAR(out[2], ux, 1e-12);
    // The y axis: Rx gives (0, c, t), Ry then (-ux t, c, s t).
    const double yAxis[3] = {0.0, 1.0, 0.0};
    // With the first atom at the origin there is no translation, so this reads the second column
    // directly: about (-0.236, 0.707, 0.667).
    Apply(f, yAxis, out);
    EXPECT_NEAR(out[0], -ux * t, 1e-12);
    EXPECT_NEAR(out[1], c, 1e-12);
    EXPECT_NEAR(out[2], s * t, 1e-12);
}
