#include "core/surfaces/VolumeGradient.h"

#include "core/surfaces/Volume.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A 4 x 4 x 4 grid of spacing 0.5 holding the linear field x + 10 y + 100 z.
CVolume LinearVolume()
{
    CVolume volume;
    volume.m_divx = volume.m_divy = volume.m_divz = 4;
    volume.m_resolution = 0.5f;
    volume.m_xmax = volume.m_ymax = volume.m_zmax = 1.5f;
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                volume.m_values.push_back(0.5f * (i + 10 * j + 100 * k));
    return volume;
}

void ExpectUnit(const float v[3], float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    EXPECT_NEAR(v[0], x / length, 1e-5f);
    EXPECT_NEAR(v[1], y / length, 1e-5f);
    EXPECT_NEAR(v[2], z / length, 1e-5f);
}

} // namespace

TEST(VolumeGradient, PointsDownhillAndUphill)
{
    const CVolume volume = LinearVolume();
    float down[3];
    ASSERT_EQ(VolumeGradient({0.7f, 0.7f, 0.7f}, down, volume), 1);
    ExpectUnit(down, -1, -10, -100);
    float up[3];
    ASSERT_EQ(VolumeGradientUphill({0.7f, 0.7f, 0.7f}, up, volume), 1);
    ExpectUnit(up, 1, 10, 100);
}

TEST(VolumeGradient, OneSidedDifferencesAtTheEdge)
{
    // Near the minimum corner the lower samples fall outside the grid; the
    // doubled one-sided difference keeps the direction of a linear field.
    const CVolume volume = LinearVolume();
    float down[3];
    ASSERT_EQ(VolumeGradient({0.1f, 0.1f, 0.1f}, down, volume), 1);
    ExpectUnit(down, -1, -10, -100);
}

TEST(VolumeGradient, FlatOrEmptyVolumeDoesNotNormalise)
{
    CVolume flat = LinearVolume();
    for (float& v : flat.m_values)
        v = 3.0f;
    float out[3];
    EXPECT_EQ(VolumeGradient({0.7f, 0.7f, 0.7f}, out, flat), 0);
    const CVolume empty;
    EXPECT_EQ(VolumeGradient({0, 0, 0}, out, empty), 0);
}
