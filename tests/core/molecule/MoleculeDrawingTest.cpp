/*
 * Draws a molecule in a GL test context and checks the view matrices, picking, the dipole arrow,
 * the caption and the attached graphics. The fixture installs a recording context as the global
 * one, so texts requested during Draw can be compared afterwards. Geometry is observed through GL
 * itself, either by reading the matrix stack or by drawing in selection mode and looking at the
 * names of the hits. Graphics are observed through a surface that logs the options of its draws.
 */
#include "core/model/Center.h"
#include "core/model/HitTest.h"
#include "core/molecule/Molecule.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/GL.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/Preferences.h"
#include "core/surfaces/Surface.h"

#include "GLTestContext.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps the texts the model drawing asks for; the base context draws none.
class CTextRecordingContext : public COpenGLContext
{
public:
    // Only the text is kept; position and size are ignored.
    void DrawTextCentered(const char* text, const double*, double) override
    {
        m_texts.emplace_back(text);
    }
    std::vector<std::string> m_texts;
};

// A graphic that records the display flags of every draw.
class CRecordingSurface : public CSurface
{
public:
    CRecordingSurface() : CSurface("S1") {}
    // As every graphic, a hidden one draws nothing.
    void Draw(uint32_t drawOptions, uint64_t) override
    {
        if (m_display)
            m_draws.push_back(drawOptions);
    }
    std::vector<uint32_t> m_draws;
};

// The model-view matrix applied to a point.
std::array<double, 3> Transformed(const double m[16], double x, double y, double z)
{
    // OpenGL stores matrices by column, so the x row is m[0], m[4], m[8] and the translation sits
    // in m[12] to m[14]. The point's w is taken as 1.
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

void ExpectPoint(const std::array<double, 3>& actual, const std::array<double, 3>& expected)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-12) << "component " << i;
}

// The global context pointer refers to a member of this fixture, so TearDown has to clear it
// before the fixture is destroyed.
class CMoleculeDrawingTest : public CGLTestContext
{
protected:
    void SetUp() override
    {
        CGLTestContext::SetUp();
        m_context.Initialize();
        g_pCurrentGLContext = &m_context;
        // Gives each test the same starting style; the dipole test adds its bit to it.
        m_molecule.m_geometry.m_displayModel = kModelBallAndWire;
    }
    void TearDown() override
    {
        g_pCurrentGLContext = nullptr;
        CGLTestContext::TearDown();
    }

    CTextRecordingContext m_context;
    CMolecule m_molecule{"mol1", "Molecule1"};
};

TEST_F(CMoleculeDrawingTest, ViewMatricesStackTheMoleculeTransformUnderTheViewFollowedByIt)
{
    // Stands for a view already in place, which must end up applied after the molecule's own
    // transform.
    glTranslated(0.0, 0.0, -5.0);
    m_molecule.m_translation = {1.0, 2.0, 3.0};
    m_molecule.m_center = {1.0, 0.0, 0.0};
    GLint baseDepth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &baseDepth);
    {
        // The guard's destructor pops the two matrices pushed here, so the inner block sets how
        // long they last.
        const CGlModelViewPops pops = m_molecule.PushViewMatrices();
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, baseDepth + 2);
        double m[16];
        // the default rotation turns model x (here 1 from the centre) into depth
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        // Traced: (2,0,0) minus the centre is (1,0,0), the rotation makes it (0,0,1), the
        // translation (1,2,3) gives (1,2,4), and the view's -5 in z gives (1,2,-1).
        ExpectPoint(Transformed(m, 2.0, 0.0, 0.0), {1.0, 2.0, -1.0});
        ExpectPoint(Transformed(m, 1.0, 1.0, 0.0), {0.0, 2.0, -2.0});
        // The matrix underneath holds the molecule transform without the view, so the same point
        // now lands at z = 4 instead of -1.
        glPopMatrix();
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        ExpectPoint(Transformed(m, 2.0, 0.0, 0.0), {1.0, 2.0, 4.0});
        glPushMatrix(); // the guard pops two
        // Leaving another matrix mode active checks that the guard pops the model-view stack all
        // the same and then restores the mode it found.
        glMatrixMode(GL_PROJECTION);
    }
    GLint mode = 0, depth = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    glMatrixMode(GL_MODELVIEW);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, baseDepth);
    double m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    // Only the initial shift of -5 is left.
    ExpectPoint(Transformed(m, 2.0, 0.0, 0.0), {2.0, 0.0, -5.0});
}

TEST_F(CMoleculeDrawingTest, PickFindsTheNearerAtomUnderTheDocumentAndMoleculeNames)
{
    // model x is depth: the atom at x = 1 lies nearer the viewer
    CCenter* pFar = m_molecule.m_geometry.AddAtom(6, 4, 0, -1.0, 0.0, 0.0);
    CCenter* pNear = m_molecule.m_geometry.AddAtom(6, 4, 0, 1.0, 0.0, 0.0);
    constexpr GLuint kDocument = 7;
    PickBuffer buffer{};
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The buffer must be handed to GL before selection mode is entered. GL writes after the header
    // words, while FindNearestHit receives the whole array.
    glSelectBuffer(kPickBufferWords - kPickHeaderWords, buffer.data() + kPickHeaderWords);
    glRenderMode(GL_SELECT);
    glInitNames();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The pick matrix has to come before glOrtho. It narrows the view to 5 by 5 pixels at the
    // window centre, where both atoms project because they differ only in depth.
    gluPickMatrix(kSize / 2.0, kSize / 2.0, 5.0, 5.0, viewport);
    glOrtho(-2.0, 2.0, -2.0, 2.0, -10.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    // Draw adds the molecule and atom names beneath these two, which is how the document ends up
    // just before the molecule in the hit.
    PushName(0);
    PushName(kDocument);
    EXPECT_FALSE(m_molecule.Draw(false, false, ""));
    PopName();
    PopName();
    // Leaving selection mode returns the number of hit records, here one for each atom.
    const GLint hits = glRenderMode(GL_RENDER);
    ASSERT_EQ(hits, 2);
    HitRecord hit{};
    ASSERT_GE(FindNearestHit(buffer, hits, static_cast<uint32_t>(QV_ATOM), 0, hit), 0);
    EXPECT_EQ(hit[6], kDocument);
    EXPECT_EQ(hit[7], m_molecule.SelectionHandle());
    EXPECT_EQ(HitEntity(hit), pNear);
    EXPECT_NE(pNear->SelectionHandle(), pFar->SelectionHandle());
}

TEST_F(CMoleculeDrawingTest, DipoleArrowNeedsExactlyThreeValues)
{
    m_molecule.m_geometry.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    m_molecule.m_geometry.m_displayModel |= 0x100;
    struct CCase
    {
        int m_values; // 0: no entry
        bool m_drawn;
    };
    // Too few and too many values are both refused; a vector of four is not cut down to three.
    const CCase cases[] = {{0, false}, {2, false}, {3, true}, {4, false}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_values);
        // Without this, the case with no entry would still see the values of an earlier one.
        m_molecule.m_properties.Clear();
        const std::vector<double> values(static_cast<size_t>(c.m_values), 1.0);
        if (c.m_values > 0) {
            ASSERT_NE(m_molecule.m_properties.SetValues("DIPOLE_VEC", 1, c.m_values, values.data()),
                      nullptr);
        }
        bool drawn = false;
        for (const auto& record : Select([&] { m_molecule.Draw(false, false, ""); }))
            drawn |= record.m_names.size() > 1 && record.m_names[1] == 0x80000;
        EXPECT_EQ(drawn, c.m_drawn);
    }
}

TEST_F(CMoleculeDrawingTest, CaptionUnderTheEmptyPlaceholderNamesThePath)
{
    struct CCase
    {
        std::string m_caption;
        std::string m_shown;
    };
    // The fixture's molecule has no atoms, so the placeholder is drawn first. An empty caption
    // still asks for a second text, an empty one, without the path.
    const CCase cases[] = {{"Doc", "Doc:mol1"}, {"", ""}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_caption);
        m_context.m_texts.clear();
        m_molecule.Draw(false, false, c.m_caption);
        const std::vector<std::string> texts = {"No Structure", c.m_shown};
        EXPECT_EQ(m_context.m_texts, texts);
    }
}

TEST_F(CMoleculeDrawingTest, GraphicsDrawOnlyInViewModeWithThePassFlag)
{
    auto pOwned = std::make_unique<CRecordingSurface>();
    // Ownership moves into the molecule's graphics list on the next line, so this plain pointer
    // stays usable as long as the list keeps the surface.
    CRecordingSurface* pSurface = pOwned.get();
    m_molecule.m_graphics.Add(std::move(pOwned));
    struct CCase
    {
        ToolMode m_mode;
        bool m_pass;
        bool m_shown;
        std::vector<uint32_t> m_draws;
    };
    // The pass argument becomes option 0x2, and without it the option is 0. MODE_ADD suppresses
    // graphics even when combined with MODE_VIEW, while 0x20000000 draws just as view mode does.
    const CCase cases[] = {{MODE_VIEW, true, true, {0x2}},         {MODE_VIEW, false, true, {0}},
                           {0x20000000, false, true, {0}},         {MODE_ADD, true, true, {}},
                           {MODE_VIEW | MODE_ADD, true, true, {}}, {MODE_VIEW, true, false, {}}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.m_mode << " pass " << c.m_pass);
        pSurface->m_draws.clear();
        m_molecule.m_graphics.SurfaceAt(0)->m_display = c.m_shown;
        m_molecule.m_mode = c.m_mode;
        m_molecule.Draw(false, c.m_pass, "");
        EXPECT_EQ(pSurface->m_draws, c.m_draws);
    }
}

} // namespace
