/*
 * Checks how UnpackColor turns a packed 32-bit colour into four floats from 0 to 1.
 */
#include "core/sheet/PackedColor.h"

#include <gtest/gtest.h>

TEST(UnpackColor, SplitsBytesFromTheLowestAsRedGreenBlueAlpha)
{
    struct CCase
    {
        uint32_t m_packed;
        float m_rgba[4];
    };
    // In 0x80FF3300 the lowest byte is red 0, then 0x33 gives 51 / 255 = 0.2, 0xFF gives 1 and
    // 0x80 is alpha.
    const CCase cases[] = {{0x00000000u, {0.0f, 0.0f, 0.0f, 0.0f}},
                           {0xFF000000u, {0.0f, 0.0f, 0.0f, 1.0f}},
                           {0x000000FFu, {1.0f, 0.0f, 0.0f, 0.0f}},
                           {0x80FF3300u, {0.0f, 0.2f, 1.0f, 128.0f / 255.0f}}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_packed);
        float r = -1, g = -1, b = -1, a = -1;
        UnpackColor(c.m_packed, &r, &g, &b, &a);
        EXPECT_FLOAT_EQ(r, c.m_rgba[0]);
        EXPECT_FLOAT_EQ(g, c.m_rgba[1]);
        EXPECT_FLOAT_EQ(b, c.m_rgba[2]);
        EXPECT_FLOAT_EQ(a, c.m_rgba[3]);
    }
}
