#include "core/surfaces/Volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A 3 x 4 x 5 grid of spacing 1 from the origin holding i + 10 j + 100 k, a
// field that trilinear interpolation reproduces exactly.
class CVolumeInterpolate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_volume.m_nx = 3;
        m_volume.m_ny = 4;
        m_volume.m_nz = 5;
        m_volume.m_h = 1.0f;
        m_volume.m_x1 = 2.0f;
        m_volume.m_y1 = 3.0f;
        m_volume.m_z1 = 4.0f;
        for (int k = 0; k < 5; ++k)
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 3; ++i)
                    m_volume.m_values.push_back(static_cast<float>(i + 10 * j + 100 * k));
    }

    CVolume m_volume;
};

} // namespace

TEST_F(CVolumeInterpolate, BlendsTheCellCorners)
{
    EXPECT_FLOAT_EQ(m_volume.Interpolate(0, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(m_volume.Interpolate(1, 2, 3), 321.0f);
    EXPECT_FLOAT_EQ(m_volume.Interpolate(0.5f, 1.25f, 1.5f), 163.0f);
    EXPECT_FLOAT_EQ(m_volume.Interpolate(1.75f, 2.5f, 3.5f), 376.75f);
}

TEST_F(CVolumeInterpolate, MaximumCornerIsTheLastValueAndBeyondIsNaN)
{
    EXPECT_FLOAT_EQ(m_volume.Interpolate(2, 3, 4), 432.0f);
    EXPECT_FLOAT_EQ(m_volume.Interpolate(2, 0.5f, 0), 7.0f);
    EXPECT_TRUE(std::isnan(m_volume.Interpolate(2.001f, 3, 4)));
    EXPECT_TRUE(std::isnan(m_volume.Interpolate(-0.001f, 0, 0)));
    EXPECT_TRUE(std::isnan(m_volume.Interpolate(0, 0, 4.5f)));
    EXPECT_TRUE(std::isnan(m_volume.Interpolate(std::numeric_limits<float>::quiet_NaN(), 1, 1)));
}

TEST_F(CVolumeInterpolate, BoxBeyondTheLastPlaneReadsNoFurther)
{
    m_volume.m_x1 = 2.6f; // a corner that overstates the grid
    EXPECT_FLOAT_EQ(m_volume.Interpolate(2.5f, 0, 0), 2.0f);
    // A spacing so small that the cell index would not fit any integer.
    m_volume.m_h = 1e-30f;
    EXPECT_FLOAT_EQ(m_volume.Interpolate(2.5f, 0, 0), 2.0f);
}

TEST_F(CVolumeInterpolate, UnusableGridsAnswerNaN)
{
    CVolume tooFewValues = m_volume;
    tooFewValues.m_values.pop_back();
    EXPECT_TRUE(std::isnan(tooFewValues.Interpolate(1, 1, 1)));
    CVolume flat = m_volume;
    flat.m_nz = 1;
    EXPECT_TRUE(std::isnan(flat.Interpolate(1, 1, 0)));
    CVolume noSpacing = m_volume;
    noSpacing.m_h = 0.0f;
    EXPECT_TRUE(std::isnan(noSpacing.Interpolate(1, 1, 1)));
    EXPECT_TRUE(std::isnan(CVolume().Interpolate(0, 0, 0)));
}
