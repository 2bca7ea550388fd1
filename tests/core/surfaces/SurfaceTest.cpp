#include "core/surfaces/Surface.h"

#include <gtest/gtest.h>

TEST(CSurfaceInterpolateTriangleValue, LinearInsideClampedOutside)
{
    const FloatVector a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    EXPECT_NEAR(CSurface::InterpolateTriangleValue({0.25f, 0.25f, 0}, a, b, c, 0, 10, 20), 7.5f,
                1e-5f);
    EXPECT_NEAR(CSurface::InterpolateTriangleValue(b, a, b, c, 0, 10, 20), 10.0f, 1e-5f);
    EXPECT_EQ(CSurface::InterpolateTriangleValue({2, 2, 0}, a, b, c, 0, 10, 20), 20.0f);
    EXPECT_EQ(CSurface::InterpolateTriangleValue({-2, -2, 0}, a, b, c, 5, 10, 20), 5.0f);

    // A triangle standing in the x-z plane is solved in that projection, one
    // in the y-z plane in the last.
    const FloatVector zc(0, 0, 1);
    EXPECT_NEAR(CSurface::InterpolateTriangleValue({0.5f, 0, 0.25f}, a, b, zc, 0, 10, 20), 10.0f,
                1e-5f);
    const FloatVector yb(0, 1, 0);
    EXPECT_NEAR(CSurface::InterpolateTriangleValue({0, 0.5f, 0.25f}, a, yb, zc, 0, 10, 20), 10.0f,
                1e-5f);

    // Collinear corners give the mean.
    EXPECT_NEAR(CSurface::InterpolateTriangleValue({0.5f, 0, 0}, a, b, {2, 0, 0}, 0, 10, 20), 10.0f,
                1e-5f);
}
