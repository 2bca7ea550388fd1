/*
 * Checks which molecules the 3-D view draws and which projection it draws them with. The fixture
 * opens a real main window over its own session. Its tests fill documents with water molecules and
 * read the result back from GL: selection mode gives the handles of the objects drawn, the frame
 * buffer gives a pixel, and the current context gives its projection matrix. The two tests of the
 * projection functions need no window and only compare numbers. A document has to exist before a
 * pick can find anything, and the view's context must be current while GL calls are made.
 */
#include "gui/view/GLWorkspace.h"

#include "../document/DocumentFixtures.h"
#include "GuiTestSupport.h"
#include "core/model/HandleTable.h"
#include "core/molecule/Molecule.h"
#include "core/render/GL.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/Preferences.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/window/MainWindow.h"

#include <QApplication>

#include <cmath>
#include <set>

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// A main window with its view on screen and the session it draws.
class CGLWorkspaceTest : public ::testing::Test
{
protected:
    // The global session pointer is set before the window is built, so that the window finds this
    // session from the start. Processing the events lets the resize and show reach the view before
    // a test draws.
    CGLWorkspaceTest()
    {
        g_pSession = &m_session;
        m_pWindow = std::make_unique<CMainWindow>();
        m_pWindow->resize(400, 300);
        m_pWindow->show();
        QApplication::processEvents();
    }
    ~CGLWorkspaceTest() override
    {
        // The window goes first, while the session it draws and the global pointer to it are still
        // there.
        m_pWindow.reset();
        CloseAllDiscarding(m_session);
        g_pSession = nullptr;
    }

    // A document of n water molecules, each read from XYZ text.
    CQuorDoc* WaterDocument(int n)
    {
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        for (int i = 0; i < n; ++i) {
            CMolecule* pMolecule = pDocument->NewMolecule(-1, "", i == 0);
            ReadXyz(*pMolecule, kWaterXyz);
        }
        return pDocument;
    }

    // The molecules of the session hit by a pick over the whole view.
    std::set<const void*> PickedMolecules()
    {
        CGLWorkspace& view = *m_pWindow->GLWorkspace();
        view.makeCurrent();
        // GL wants the selection buffer named before selection mode begins. If 65536 entries were
        // too few, glRenderMode would return -1 below and the result would be an empty set.
        std::vector<GLuint> buffer(1 << 16);
        glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
        glRenderMode(GL_SELECT);
        glInitNames();
        glViewport(0, 0, view.width(), view.height());
        // The pick region is centred on the view and as large as it, so whatever is drawn inside
        // the view counts as a hit.
        view.Render(true, true, view.width() / 2, view.height() / 2, view.width(), view.height());
        const GLint hits = glRenderMode(GL_RENDER);
        view.doneCurrent();
        // A handle may belong to something other than a molecule, so a found pointer is kept only
        // if the session lists it as one.
        std::set<const void*> known;
        for (int d = 0; d < m_session.Count(); ++d)
            for (int m = 0; m < m_session.GetDocument(d)->MoleculeCount(); ++m)
                known.insert(m_session.GetDocument(d)->GetMolecule(m));
        std::set<const void*> molecules;
        size_t i = 0;
        for (GLint h = 0; h < hits; ++h) {
            // A hit record is the number of names, two depths, then the names. With two names they
            // sit at i + 3 and i + 4, and the next record starts at i + 5.
            const GLuint count = buffer[i];
            for (GLuint k = 0; k < count; ++k)
                if (const void* pObject = GetHandleTable().Find(buffer[i + 3 + k]);
                    known.count(pObject) != 0)
                    molecules.insert(pObject);
            i += 3 + count;
        }
        return molecules;
    }

    CConfigHomeGuard m_config;
    CQuorSession m_session;
    std::unique_ptr<CMainWindow> m_pWindow;
};

} // namespace

TEST(CGLWorkspaceProjection, PlanesFollowTheSceneRadius)
{
    struct Case
    {
        double radius;
        bool perspective;
        double nearPlane, farPlane;
    };
    // The planes lie evenly about depth 28: radius 20 gives 28 - 20 = 8 and 28 + 20 = 48. Radius
    // 10 still gets 14 on either side. At radius 30 the near plane would be -2, which an
    // orthographic view can use but a perspective one cannot, so there it becomes 0.1.
    const Case cases[] = {{10, false, 14, 42},
                          {20, false, 8, 48},
                          {20, true, 8, 48},
                          {30, false, -2, 58},
                          {30, true, 0.1, 58}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        SCOPED_TRACE(c.perspective);
        const CProjectionPlanes planes = ProjectionPlanes(c.radius, c.perspective);
        EXPECT_DOUBLE_EQ(planes.m_near, c.nearPlane);
        EXPECT_DOUBLE_EQ(planes.m_far, c.farPlane);
    }
}

TEST(CGLWorkspaceProjection, TallViewWidensTheVerticalAngle)
{
    EXPECT_NEAR(ProjectionHalfAngle(100, 100), 12.5 * kDegree, 1e-9);
    EXPECT_NEAR(ProjectionHalfAngle(200, 100), 12.5 * kDegree, 1e-9);
    // A view twice as tall as wide doubles the tangent, not the angle: the result is about 23.9
    // degrees, not 25.
    EXPECT_NEAR(ProjectionHalfAngle(100, 200), std::atan2(2 * std::tan(12.5 * kDegree), 1.0), 1e-9);
}

TEST_F(CGLWorkspaceTest, ViewModeDrawsTheFocusAndMarkedMolecules)
{
    CQuorDoc* pDocument = WaterDocument(3);
    std::set<const void*> picked = PickedMolecules();
    EXPECT_EQ(picked.count(pDocument->GetMolecule(0)), 1u);
    EXPECT_EQ(picked.count(pDocument->GetMolecule(1)), 0u);
    // The third molecule is not in focus; this bit alone brings it into the drawing, while the
    // second has neither and stays out.
    pDocument->GetMolecule(2)->AddModelBits(0x4000, 0);
    picked = PickedMolecules();
    EXPECT_EQ(picked.count(pDocument->GetMolecule(2)), 1u);
    EXPECT_EQ(picked.count(pDocument->GetMolecule(1)), 0u);
}

TEST_F(CGLWorkspaceTest, AnotherToolDrawsOnlyTheCurrentDocument)
{
    CQuorDoc* pFirst = WaterDocument(1);
    CQuorDoc* pSecond = WaterDocument(1);
    EXPECT_EQ(PickedMolecules().size(), 2u);
    // The second document is the current one, having been made last, so its focus molecule's mode
    // decides that the first document disappears.
    pSecond->GetFocus()->SetMode(0x2000000, 0);
    const std::set<const void*> picked = PickedMolecules();
    EXPECT_EQ(picked.count(pSecond->GetFocus()), 1u);
    EXPECT_EQ(picked.count(pFirst->GetFocus()), 0u);
}

TEST_F(CGLWorkspaceTest, NoDocumentShowsTheBackground)
{
    const QImage image = m_pWindow->GLWorkspace()->grabFramebuffer();
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_EQ(centre, QColor(21, 136, 136));
}

// What the view reports it shows at the scene centre's depth is what its
// projection puts at the edges of the viewport, in wide and tall views of
// either kind.
TEST_F(CGLWorkspaceTest, TheVisibleHalfSizeReachesTheViewEdgesAtTheSceneDepth)
{
    WaterDocument(1);
    // The preferences are global, so the old value is put back at the end for later tests.
    const int savedView = GetPreferences().m_view;
    CGLWorkspace& view = *m_pWindow->GLWorkspace();
    struct Case
    {
        int m_view; // the View preference: 0 orthographic
        int m_width;
        int m_height;
    };
    const Case cases[] = {{0, 600, 300}, {0, 300, 600}, {1, 600, 300}, {1, 300, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.m_view << " " << c.m_width << "x" << c.m_height);
        GetPreferences().m_view = c.m_view;
        view.setFixedSize(c.m_width, c.m_height);
        QApplication::processEvents();
        // The matrix read below is the one left by the last drawing, so the view must repaint
        // after the new preference and size.
        view.repaint();
        const CViewHalfSize half = view.VisibleHalfSize();
        // The shorter side shows the square the projection keeps.
        const double side = c.m_view == 0 ? 7.0 : 28.0 * std::tan(12.5 * kDegree);
        EXPECT_NEAR(std::min(half.m_width, half.m_height), side, 1e-9);
        const double* proj = g_pCurrentGLContext->m_projection;
        for (const double sx : {-1.0, 1.0}) {
            for (const double sy : {-1.0, 1.0}) {
                // The scene centre lies 28 units in front of the eye. A corner of the visible area
                // at that depth must land on plus or minus 1 after the division by w; the matrix
                // is stored column by column.
                const double eye[4] = {sx * half.m_width, sy * half.m_height, -28.0, 1.0};
                double clip[4];
                for (int i = 0; i < 4; ++i)
                    clip[i] = proj[i] * eye[0] + proj[4 + i] * eye[1] + proj[8 + i] * eye[2] +
                              proj[12 + i] * eye[3];
                // GL keeps the matrix in single precision.
                EXPECT_NEAR(clip[0] / clip[3], sx, 1e-6);
                EXPECT_NEAR(clip[1] / clip[3], sy, 1e-6);
            }
        }
    }
    GetPreferences().m_view = savedView;
}
