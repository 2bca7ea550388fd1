/*
 * Draws through the primitives in a real OpenGL context and inspects the outcome in three ways:
 * feedback mode returns projected primitives to count and measure, selection mode returns name
 * stacks, and pixels read back show colour and coverage. The fixture prepares m_context before
 * each of its tests, and the expected numbers rest on a view where one unit is 16 pixels and the
 * origin falls on pixel 32. Some tests also check the OpenGL state left behind, because later
 * drawing shares it. The stipple table is plain data and needs no context.
 */
#include "core/render/DrawPrimitives.h"

#include "core/render/ColorTable.h"
#include "core/render/OpenGLContext.h"

#include "GLTestContext.h"

#include <algorithm>
#include <cmath>

namespace {

// The bond frame of a bond along +x: z axis (1, 0, 0), x axis (0, 1, 0).
constexpr double kAlongX[16] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};

class CDrawPrimitivesTest : public CGLTestContext
{
protected:
    // The base set-up goes first, since Initialize makes OpenGL calls and these need a current
    // context.
    void SetUp() override
    {
        CGLTestContext::SetUp();
        m_context.Initialize();
    }

    struct CExtent
    {
        int m_polygons = 0;
        // The limits start out inverted so that the first vertex replaces both. With no matching
        // polygon they stay at 1e9 and -1e9.
        float m_minX = 1e9f, m_maxX = -1e9f, m_maxDy = 0.0f;
    };

    // Polygons whose largest distance from the window's middle row exceeds
    // `fromRow` (0: all).
    static CExtent PolygonExtent(const std::vector<CFeedbackPrimitive>& primitives,
                                 float fromRow = 0.0f)
    {
        CExtent e;
        for (const auto& p : primitives) {
            if (!p.IsPolygon())
                continue;
            float dy = 0.0f;
            for (const auto& v : p.m_vertices)
                dy = std::max(dy, std::fabs(v.m_y - kSize / 2.0f));
            // A polygon is judged by its farthest vertex, so a limit between two radii keeps the
            // outer tube and drops the inner one.
            if (dy <= fromRow)
                continue;
            ++e.m_polygons;
            e.m_maxDy = std::max(e.m_maxDy, dy);
            for (const auto& v : p.m_vertices) {
                e.m_minX = std::min(e.m_minX, v.m_x);
                e.m_maxX = std::max(e.m_maxX, v.m_x);
            }
        }
        return e;
    }

    COpenGLContext m_context;
};

TEST_F(CDrawPrimitivesTest, NamesReachTheSelectRecord)
{
    const auto records = Select([&] {
        PushName(7);
        PushName(0);
        // LoadName replaces the top name, turning the stack 7, 0 into 7, 42. The disk is drawn
        // only afterwards, so a single record holds the final pair.
        LoadName(42);
        DrawDisk(&m_context, 0.5);
        PopName();
        PopName();
    });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].m_names, (std::vector<GLuint>{7, 42}));
}

TEST_F(CDrawPrimitivesTest, BondOfTwoColoursHasTwoHalves)
{
    // Materials affect colour only while lighting is on, and Initialize leaves it off.
    glEnable(GL_LIGHTING);
    struct CCase
    {
        uint32_t m_second;
        int m_triangles;
    };
    // Equal colours are drawn as one tube of 48 triangles, different colours as two halves of 48
    // each, which makes 96.
    for (const CCase& c : {CCase{PackColor(255, 0, 0), 48}, CCase{PackColor(0, 0, 255), 96}}) {
        const auto primitives = Feedback([&] {
            DrawBondCylinder(&m_context, -1, 0, 0, 0.5, 2.0, kAlongX, PackColor(255, 0, 0), nullptr,
                             c.m_second, nullptr, 0, 0, 0, 1);
        });
        EXPECT_EQ(PolygonExtent(primitives).m_polygons, c.m_triangles);
    }
    // Feedback mode produces no pixels, so the bond is drawn once more to read its colours back.
    Clear();
    DrawBondCylinder(&m_context, -1, 0, 0, 0.5, 2.0, kAlongX, PackColor(255, 0, 0), nullptr,
                     PackColor(0, 0, 255), nullptr, 0, 0, 0, 1);
    const auto first = Pixel(24, 32);  // x = -0.5
    const auto second = Pixel(40, 32); // x = +0.5
    EXPECT_GT(first[0], first[2] + 60);
    EXPECT_GT(second[2], second[0] + 60);
    glDisable(GL_LIGHTING);
}

TEST_F(CDrawPrimitivesTest, ShapeZeroDrawsOnlyTheDashedTube)
{
    // window y = 16 * (y + 2): radius 1 is 16 pixels, the dashed tube 4
    struct CCase
    {
        int m_shape;
        float m_maxDy;
    };
    // The dashed tube has a quarter of the bond's radius, 4 of 16 pixels, but covers the same
    // length, from x 16 to 48.
    for (const CCase& c : {CCase{0, 4.0f}, CCase{1, 16.0f}}) {
        const auto primitives = Feedback([&] {
            DrawBondCylinder(&m_context, -1, 0, 0, 1.0, 2.0, kAlongX, 0xFF, nullptr, 0xFF, nullptr,
                             0, 0, 0, c.m_shape);
        });
        const CExtent e = PolygonExtent(primitives);
        EXPECT_NEAR(e.m_maxDy, c.m_maxDy, 0.05) << c.m_shape;
        EXPECT_NEAR(e.m_minX, 16.0f, 0.05);
        EXPECT_NEAR(e.m_maxX, 48.0f, 0.05);
    }
    // A 1D texture left enabled would tint whatever is drawn next.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_1D));
}

TEST_F(CDrawPrimitivesTest, SleeveOfAShortPickedBondIsTrimmed)
{
    // Scale 8: one angstrom is 128 pixels; the bond of 0.3 starts at x 12.8.
    glScaled(8, 8, 8);
    struct CCase
    {
        int m_firstPicked, m_secondPicked;
        float m_minX, m_maxX;
    };
    // An end that is not picked loses 9.6 pixels of sleeve, a quarter of the bond's 38.4. With
    // only the first end picked, 38.4 - 9.6 = 28.8 remain, measured from the bond's start.
    const CCase cases[] = {{0, 0, 12.8f + 9.6f, 12.8f + 28.8f},
                           {1, 1, 12.8f, 12.8f + 38.4f},
                           {1, 0, 12.8f, 12.8f + 28.8f}};
    for (const CCase& c : cases) {
        const auto primitives = Feedback([&] {
            DrawBondCylinder(&m_context, -0.15, 0, 0, 0.1, 0.3, kAlongX, 0xFF, nullptr, 0xFF,
                             nullptr, c.m_firstPicked, c.m_secondPicked, 1, 1);
        });
        // The bond's own radius is 12.8 pixels, the sleeve's 19.2.
        const CExtent sleeve = PolygonExtent(primitives, 14.0f);
        // The sleeve is one and a half times as thick as the bond: 1.5 * 12.8 = 19.2.
        EXPECT_NEAR(sleeve.m_maxDy, 19.2f, 0.05);
        EXPECT_NEAR(sleeve.m_minX, c.m_minX, 0.05);
        EXPECT_NEAR(sleeve.m_maxX, c.m_maxX, 0.05);
    }
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_STIPPLE));
}

TEST_F(CDrawPrimitivesTest, UnpickedBondHasNoSleeve)
{
    // Both ends are flagged as picked but the flag after them is 0, and that suffices to leave the
    // sleeve out. The bond's own radius is 8 pixels, so the limit of 8.5 ignores its polygons.
    const auto primitives = Feedback([&] {
        DrawBondCylinder(&m_context, -1, 0, 0, 0.5, 2.0, kAlongX, 0xFF, nullptr, 0xFF, nullptr, 1,
                         1, 0, 1);
    });
    EXPECT_EQ(PolygonExtent(primitives, 8.5f).m_polygons, 0);
}

TEST_F(CDrawPrimitivesTest, FacingMarkerShowsOnlyWhenTheSecondPointIsNearer)
{
    struct CCase
    {
        double m_segment[6];
        size_t m_bitmaps;
    };
    // A greater z is nearer the viewer. Points at equal depth draw nothing, so the second point
    // has to be strictly nearer.
    const CCase cases[] = {{{0, 0, -1, 0, 0, 1}, 2}, // second point nearer the viewer
                           {{0, 0, 1, 0, 0, -1}, 0},
                           {{-1, 0, 0, 1, 0, 0}, 0}}; // one depth
    for (const CCase& c : cases) {
        const auto primitives = Feedback([&] { DrawFacingMarker(&m_context, c.m_segment); });
        const auto bitmaps = std::count_if(primitives.begin(), primitives.end(),
                                           [](auto& p) { return p.m_token == GL_BITMAP_TOKEN; });
        EXPECT_EQ(static_cast<size_t>(bitmaps), c.m_bitmaps);
    }
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(CDrawPrimitivesTest, FacingSphereKeepsItsSizeUnderRotationAndFollowsZoom)
{
    glColor3ub(255, 255, 255);
    struct CCase
    {
        double m_zoom, m_angle;
        int m_inside, m_outside; // pixel offsets from the middle
    };
    // Radius 1 covers 16 pixels at zoom 1 and 8 at zoom 0.5; the two offsets lie 2 pixels inside
    // and outside that edge. The angle must make no difference.
    for (const CCase& c :
         {CCase{1.0, 0.0, 14, 18}, CCase{1.0, 70.0, 14, 18}, CCase{0.5, 30.0, 6, 10}}) {
        // Scaling and rotation multiply into the current matrix, so without the reset each case
        // would inherit those before it.
        ResetView();
        glScaled(c.m_zoom, c.m_zoom, c.m_zoom);
        glRotated(c.m_angle, 0.3, 1.0, 0.2);
        Clear();
        DrawSphereXYZ(&m_context, 3, 0, 0, 0, 1.0);
        EXPECT_GT(Pixel(32 + c.m_inside, 32)[0], 200);
        EXPECT_EQ(Pixel(32 + c.m_outside, 32)[0], 0);
    }
}

TEST_F(CDrawPrimitivesTest, CrossIsThreeLinesThroughThePoint)
{
    const auto primitives = Feedback([&] { DrawCross(&m_context, 0, 0, 0); });
    ASSERT_EQ(primitives.size(), 3u);
    for (const auto& p : primitives)
        EXPECT_TRUE(p.IsLine());
    // window units: 0.15 angstrom is 2.4 pixels
    EXPECT_NEAR(primitives[0].m_vertices[0].m_x, 34.4f, 0.01);
    EXPECT_NEAR(primitives[1].m_vertices[0].m_y, 34.4f, 0.01);
}

TEST_F(CDrawPrimitivesTest, FlatShapesDrawWithoutError)
{
    DrawCircle(&m_context, 1.0);
    DrawAnnulus(&m_context, 0.5, 1.0);
    DrawArc(&m_context, 1.0, 90.0, -45.0);
    DrawSector(&m_context, 0.4, 0.0, 90.0);
    DrawArcBand(&m_context, 0.5, 0.6, 90.0, 270.0);
    DrawScreenCircle(&m_context, 0, 0, 0, 1.0);
    const double centre[3] = {0, 0, 0}, tip[3] = {1, 0, 0}, up[3] = {0, 1, 0};
    DrawStretchedSphere(&m_context, centre, tip, up);
    DrawTube(&m_context, 0, 0, 0, 0.1, 1.0, kAlongX);
    DrawBondMidEllipsoid(&m_context, 1.0);
    // OpenGL keeps an error until it is read, so this one check covers all the calls above, though
    // it cannot tell which of them failed.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(StipplePatterns, RowsFollowTheirTables)
{
    struct CCase
    {
        int m_pattern, m_row;
        uint8_t m_byte;
    };
    const CCase cases[] = {{0, 5, 0x00},  {16, 31, 0xFF}, {8, 0, 0xAA},  {8, 1, 0x55},
                           {8, 30, 0xAA}, {3, 15, 0x88},  {3, 16, 0x11}, {1, 4, 0x44},
                           {12, 7, 0x77}, {15, 4, 0xEE}};
    // A pattern is 32 rows of 4 bytes, so row 31 is bytes 124 to 127. The four bytes of a tested
    // row are equal, which repeats the pattern every 8 pixels across.
    for (const CCase& c : cases)
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(g_stipplePatterns[c.m_pattern][c.m_row * 4 + b], c.m_byte)
                << c.m_pattern << " row " << c.m_row;
}

} // namespace
