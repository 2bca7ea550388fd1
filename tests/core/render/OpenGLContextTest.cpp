/*
 * Checks what COpenGLContext sets up: material lists, lights, bond tubes, spheres, quadrics and
 * font metrics. A display list cannot be looked into, so the tests call it and examine the effect:
 * materials are read back from the OpenGL state, shapes are measured in feedback mode or hit in
 * selection mode. Initialize has to run before a list is called; the font test does without it.
 * Material lists keep the colours the shared table had when they were built, so the test that
 * edits the table also restores it.
 */
#include "core/render/OpenGLContext.h"

#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"

#include "GLTestContext.h"

#include <cmath>

namespace {

// Restores a colour-table entry the test changes.
class CColorGuard
{
public:
    // Remembers the colour at construction, so the guard has to be created before the entry is
    // changed.
    explicit CColorGuard(CColorEntry& entry) : m_entry(entry), m_saved(entry.m_color) {}
    // Runs however the test ends, including an early return from an ASSERT, so tests that follow
    // see the shared table unchanged.
    ~CColorGuard() { m_entry.m_color = m_saved; }
    // A copy would write the old colour back a second time, at the end of its own life.
    CColorGuard(const CColorGuard&) = delete;
    CColorGuard& operator=(const CColorGuard&) = delete;

private:
    CColorEntry& m_entry;
    uint32_t m_saved;
};

struct CMaterialState
{
    float m_ambient[4];
    float m_diffuse[4];
    float m_specular[4];
    float m_emission[4];
    float m_shininess;
};

// The material is OpenGL state, so this returns what the last list or SetMaterial call left
// behind. OpenGL writes four floats per colour and one for the shininess, and the struct's fields
// must have room for them.
CMaterialState CurrentMaterial()
{
    CMaterialState state{};
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, state.m_ambient);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, state.m_diffuse);
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, state.m_specular);
    glGetMaterialfv(GL_FRONT, GL_EMISSION, state.m_emission);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &state.m_shininess);
    return state;
}

// The tolerance is finer than one colour step even after the ambient factor: 0.25 / 255 is about
// 0.001.
void ExpectRgba(const float actual[4], float r, float g, float b, float a)
{
    EXPECT_NEAR(actual[0], r, 1e-4);
    EXPECT_NEAR(actual[1], g, 1e-4);
    EXPECT_NEAR(actual[2], b, 1e-4);
    EXPECT_NEAR(actual[3], a, 1e-4);
}

class COpenGLContextTest : public CGLTestContext
{};

TEST_F(COpenGLContextTest, ElementListFollowsTheColourTable)
{
    CColorGuard guard(g_colorTable.m_elementColors[6]);
    // These are 0.8, 0.4 and 0.2 of 255, so ambient becomes 0.2, 0.1, 0.05 and diffuse 0.56, 0.28,
    // 0.14. The change comes before Initialize because the lists take their colours when built.
    g_colorTable.m_elementColors[6].m_color = PackColor(204, 102, 51);
    COpenGLContext context;
    context.Initialize();
    glCallList(context.m_elementMaterials + 6);
    CMaterialState state = CurrentMaterial();
    // default record: ambient x 0.25, diffuse x 0.7, specular 0.35, shininess 128
    ExpectRgba(state.m_ambient, 0.2f, 0.1f, 0.05f, 1.0f);
    ExpectRgba(state.m_diffuse, 0.56f, 0.28f, 0.14f, 1.0f);
    ExpectRgba(state.m_specular, 0.35f, 0.35f, 0.35f, 1.0f);
    EXPECT_NEAR(state.m_shininess, 128.0f, 1e-4);

    const GLuint list = context.m_elementMaterials;
    g_colorTable.m_elementColors[6].m_color = PackColor(0, 255, 0);
    // Rebuilding refills the lists under the same numbers, so a list number stored earlier stays
    // valid and shows the new colour.
    context.BuildMaterialLists();
    EXPECT_EQ(context.m_elementMaterials, list);
    glCallList(context.m_elementMaterials + 6);
    state = CurrentMaterial();
    ExpectRgba(state.m_ambient, 0.0f, 0.25f, 0.0f, 1.0f);
    ExpectRgba(state.m_diffuse, 0.0f, 0.7f, 0.0f, 1.0f);
}

TEST_F(COpenGLContextTest, ElementListsAreConsecutiveAndDistinct)
{
    COpenGLContext context;
    context.Initialize();
    // An element's list is reached by adding its atomic number to the first list, so the numbers
    // may have no gaps.
    for (int z = 0; z < COpenGLContext::kElementListCount; ++z)
        EXPECT_TRUE(glIsList(context.m_elementMaterials + z)) << z;
    EXPECT_NE(context.m_collisionMaterial, context.m_elementMaterials + 111);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // The lights are on but lighting itself is not; drawing that wants shading has to enable
    // GL_LIGHTING.
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(COpenGLContextTest, SetMaterialAlwaysEmitsAlphaOne)
{
    // the orbital-phase record has alpha 0.5; SetMaterial still emits 1
    const CMaterial* records[] = {nullptr, &g_colorTable.m_materials[1]};
    for (uint32_t alpha : {0u, 0x10u, 0xFFu}) {
        SetMaterial(PackColor(255, 0, 0, alpha), nullptr);
        ExpectRgba(CurrentMaterial().m_specular, 0.35f, 0.35f, 0.35f, 1.0f);
        // The low bit of alpha picks the record: 0 and 0x10 are even and take nullptr, 0xFF is odd
        // and takes the orbital-phase record.
        SetMaterial(PackColor(255, 0, 0, alpha), records[alpha & 1]);
        const CMaterialState state = CurrentMaterial();
        EXPECT_NEAR(state.m_ambient[0], 0.25f, 1e-4);
        EXPECT_NEAR(state.m_ambient[3], 1.0f, 1e-4);
        EXPECT_NEAR(state.m_diffuse[3], 1.0f, 1e-4);
        ExpectRgba(state.m_emission, 0.0f, 0.0f, 0.0f, 1.0f);
    }
}

TEST_F(COpenGLContextTest, SurfaceListsKeepTheirRecordAlpha)
{
    COpenGLContext context;
    context.Initialize();
    // SetMaterial would force alpha to 1, whereas these lists must keep the 0.5 of their records,
    // which blending needs to let the background show through.
    glCallList(context.m_glassMaterial);
    CMaterialState state = CurrentMaterial();
    ExpectRgba(state.m_ambient, 0.4f, 0.4f, 0.4f, 0.5f);
    ExpectRgba(state.m_diffuse, 0.6f, 0.6f, 0.6f, 0.5f);
    EXPECT_NEAR(state.m_shininess, 100.0f, 1e-4);
    glCallList(context.m_negativeSurfaceMaterial);
    state = CurrentMaterial();
    EXPECT_NEAR(state.m_ambient[3], 0.5f, 1e-4);
    EXPECT_NEAR(state.m_diffuse[3], 0.5f, 1e-4);
}

TEST_F(COpenGLContextTest, BondShapesAreUnitTubesOfTheirLength)
{
    COpenGLContext context;
    context.Initialize();
    // Turn z (the bond) into the window x direction.
    glRotated(90.0, 0.0, 1.0, 0.0);
    struct CCase
    {
        GLuint m_list;
        int m_triangles;
        float m_minX;
        float m_maxX;
    };
    // window x = 16 * (z + 2); 25 angles give 48 triangles per tube
    const CCase cases[] = {{context.m_bondShape[1], 48, 32.0f, 48.0f},
                           {context.m_bondShapeFirstHalf[1], 48, 32.0f, 40.0f},
                           {context.m_bondShapeSecondHalf[1], 48, 40.0f, 48.0f},
                           {context.m_bondShape[2], 96, 32.0f, 48.0f}};
    // A tube has 24 sides of two triangles, since the 25th angle closes the ring. The two halves
    // meet at z 0.5, which is window x 40.
    for (const CCase& c : cases) {
        const auto primitives = Feedback([&] { glCallList(c.m_list); });
        int triangles = 0;
        float minX = 1e9f, maxX = -1e9f;
        for (const auto& p : primitives) {
            if (!p.IsPolygon())
                continue;
            // Feedback may return a quad whole or already split into triangles. Counting a larger
            // polygon as two gives the same total either way.
            triangles += static_cast<int>(p.m_vertices.size()) == 3 ? 1 : 2;
            for (const auto& v : p.m_vertices) {
                minX = std::min(minX, v.m_x);
                maxX = std::max(maxX, v.m_x);
            }
        }
        EXPECT_EQ(triangles, c.m_triangles);
        EXPECT_NEAR(minX, c.m_minX, 0.01);
        EXPECT_NEAR(maxX, c.m_maxX, 0.01);
    }
}

TEST_F(COpenGLContextTest, SpheresHaveUnitRadius)
{
    COpenGLContext context;
    context.Initialize();
    for (GLuint list :
         {context.m_sphere[0], context.m_sphere[2], context.m_sphere[3], context.m_coarseSphere}) {
        const auto primitives = Feedback([&] { glCallList(list); });
        // Without this an empty list would pass, because the loops below would have nothing to
        // check.
        ASSERT_FALSE(primitives.empty());
        for (const auto& p : primitives)
            for (const auto& v : p.m_vertices) {
                // window = 16 * (coordinate + 2); depth maps -10..10 to 1..0
                const double x = v.m_x / 16.0 - 2.0;
                const double y = v.m_y / 16.0 - 2.0;
                // For example, the sphere's nearest point, z 1, has depth 0.45, and -(0.45 * 20 -
                // 10) gives 1 again.
                const double z = -(v.m_z * 20.0 - 10.0);
                EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 1.0, 1e-3);
            }
    }
}

TEST_F(COpenGLContextTest, SpheresAreHitInSelectionMode)
{
    COpenGLContext context;
    context.Initialize();
    for (GLuint list : {context.m_sphere[0], context.m_sphere[3], context.m_coarseSphere}) {
        const auto records = Select([&] {
            // The list number doubles as the name. OpenGL writes one record per state of the name
            // stack that was hit, not per polygon, hence exactly one record.
            glPushName(list);
            glCallList(list);
            glPopName();
        });
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].m_names, std::vector<GLuint>{list});
    }
}

// A widget moved to another window gets a new OpenGL context and initialises
// its context object again: the quadrics of the first go (the leak check at
// exit tells), and drawing uses the new ones.
TEST_F(COpenGLContextTest, InitialisedAgainItKeepsOneSetOfQuadrics)
{
    COpenGLContext context;
    context.Initialize();
    context.Initialize();
    for (const CQuadricPtr* pQuadric : {&context.m_lineQuadricArc, &context.m_fillQuadricArc,
                                        &context.m_lineQuadric, &context.m_fillQuadric})
        EXPECT_NE(pQuadric->get(), nullptr);
    const auto primitives = Feedback([&] { DrawDisk(&context, 0.5); });
    EXPECT_FALSE(primitives.empty());
}

TEST_F(COpenGLContextTest, EmptyBaseFontsMeasureZero)
{
    COpenGLContext context;
    // Measuring needs only the metrics, so Initialize is not called here.
    EXPECT_EQ(context.TextWidth("", 0), 0.0);
    context.m_font1.m_metrics['A'][0] = 5.0f; // black-box width
    context.m_font1.m_metrics['A'][2] = 1.0f; // origin x
    context.m_font1.m_metrics['A'][4] = 7.0f; // cell increment
    context.m_font1.m_metrics['A'][1] = 2.0f; // black-box height
    context.m_font1.m_metrics['A'][3] = 3.0f; // origin y
    EXPECT_EQ(context.TextWidth("A", 1), 5.0);
    // A letter before the last counts by its cell increment and the last by its black box: 7 + 5 =
    // 12. Font 0 stands for the selected font, which is font 1 at the start.
    EXPECT_EQ(context.TextWidth("AA", 0), 12.0);
    EXPECT_EQ(context.TextAscent("A", 1), 3.0);
    // The box begins 3 above the baseline and is 2 high, so it ends above it. The descent is then
    // 0, not 2 - 3 = -1.
    EXPECT_EQ(context.TextDescent("A", 1), 0.0);
    EXPECT_EQ(context.TextWidth("AA", 2), 0.0);
    // SelectFont returns the font that was selected before. From here 0 means font 2, which has no
    // metrics, so the same text measures 0.
    EXPECT_EQ(context.SelectFont(2), 1);
    EXPECT_EQ(context.TextWidth("AA", 0), 0.0);
    EXPECT_EQ(context.SelectFont(1), 2);
    const double point[3] = {0, 0, 0};
    // No result is compared; the two calls only have to return when the context object was never
    // initialised.
    context.DrawTextCentered("AB", point, 0.5);
    context.DrawTextAtVertical("AB", 0, 0, 0, 0.5);
}

} // namespace
