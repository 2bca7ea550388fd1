/*
 * Renders the open documents through one fixed camera, in mono, red-cyan or column-interlaced
 * stereo, and works out the planes, angles and scales of that camera. A frame runs from paintGL
 * through Render to one of the mono or stereo passes, which set up a projection before drawing the
 * scene. The rubber band comes last because it replaces the viewport and both matrices.
 * SetupProjection takes its size from the GL viewport, so a viewport must be set before it. The
 * view scale is shared by drawing, clipping planes and fitting, and m_lastDraw carries a result of
 * one frame into the quality choice of the next.
 */
#include "gui/view/GLWorkspace.h"

#include "core/render/ColorTable.h"
#include "core/render/GL.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/DebugLog.h"
#include "core/storage/Preferences.h"
#include "gui/common/DocumentWindow.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/view/QGLContext.h"
#include "platform/Assert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#define QV_CHECK_GL() CheckGL("glWorkspace", __LINE__)

namespace {

constexpr double kSceneDistance = 28.0;
constexpr double kHalfAngle = 0.21816615649305557; // 12.5 degrees
constexpr double kOrthoHalfHeight = 7.0;

// The low byte is red and the high byte alpha: 0xFF000080 gives red 128/255 = 0.502, green and
// blue 0, alpha 1.
void UnpackColor(uint32_t color, float rgba[4])
{
    for (int i = 0; i < 4; ++i)
        rgba[i] = static_cast<float>((color >> (8 * i)) & 0xFF) / 255.0f;
}

uint32_t BackgroundColor()
{
    return g_colorTable.m_entries[CColorTable::kBackground].m_color;
}

// Stereo always draws in perspective.
bool IsPerspective(const CPreferences& preferences)
{
    return preferences.m_stereo != 0 || preferences.m_view != 0;
}

} // namespace

// glGetError also clears the flag it returns, so an error is reported at the first check after it
// and not again at later ones.
void CheckGL(const char* source, unsigned line)
{
    if (glGetError() == GL_NO_ERROR)
        return;
#ifndef NDEBUG
    FailAssertion(source, line, "glGetError() == GL_NO_ERROR");
#else
    std::fprintf(stderr, "%s:%u: glGetError() == GL_NO_ERROR failed\n", source, line);
    DebugLog("%s:%u: glGetError() == GL_NO_ERROR failed\n", source, line);
#endif
}

CProjectionPlanes ProjectionPlanes(double sceneRadius, bool perspective)
{
    CProjectionPlanes planes{14.0, 42.0};
    // The default planes are the case of radius 14, so the range grows without a jump: radius 20
    // gives 8 and 48. Radius 30 gives -2 and 58, which glOrtho accepts but glFrustum does not,
    // hence the clamp for perspective.
    if (sceneRadius >= 14.0)
        planes = {kSceneDistance - sceneRadius, kSceneDistance + sceneRadius};
    if (perspective)
        planes.m_near = std::max(planes.m_near, 0.1);
    return planes;
}

double ProjectionHalfAngle(double width, double height)
{
    if (width / height >= 1.0)
        return kHalfAngle;
    // A 400 x 800 view gives atan(0.2217 * 2), about 23.9 degrees; times the aspect of 0.5 the
    // horizontal tangent is 0.2217 again, that of 12.5 degrees.
    return std::atan2(std::tan(kHalfAngle) * height, width);
}

double FitViewScale(double sceneRadius, bool perspective)
{
    // Written as a negated test so that a NaN radius also yields 1.
    if (!(sceneRadius > 0.0))
        return 1.0;
    // The largest sphere about the scene centre that the view shows whole:
    // the orthographic half-height, or the sphere whose outline the
    // perspective cone's half-angle just meets.
    const double fitRadius = perspective ? kSceneDistance * std::sin(kHalfAngle) : kOrthoHalfHeight;
    // For radius 14 the orthographic scale is 7 / 14 = 0.5, the perspective one 6.06 / 14, about
    // 0.43.
    return std::min(1.0, fitRadius / sceneRadius);
}

CViewHalfSize VisibleHalfSize(double width, double height, bool perspective)
{
    // A view without area yields zero extents and never reaches the division.
    if (!(width > 0.0 && height > 0.0))
        return {};
    const double aspect = width / height;
    if (perspective) {
        const double halfHeight = kSceneDistance * std::tan(ProjectionHalfAngle(width, height));
        return {halfHeight * aspect, halfHeight};
    }
    // Orthographic 800 x 400 shows half-extents 14 by 7, and 400 x 800 shows 7 by 14.
    if (aspect > 1.0)
        return {kOrthoHalfHeight * aspect, kOrthoHalfHeight};
    return {kOrthoHalfHeight, kOrthoHalfHeight / aspect};
}

CGLWorkspace::CGLWorkspace(QWidget* pParent)
    : QOpenGLWidget(pParent), m_pRenderContext(std::make_unique<CQGLContext>())
{
    setFocusPolicy(Qt::StrongFocus);
    setEnabled(true);
    setAcceptDrops(true);
}

CGLWorkspace::~CGLWorkspace()
{
    // The context's lists and quadrics go while the GL context is current.
    makeCurrent();
    // The global pointer is cleared only if it names this view's context; another view's context
    // stays current.
    if (g_pCurrentGLContext == m_pRenderContext.get())
        g_pCurrentGLContext = nullptr;
    m_pRenderContext.reset();
    doneCurrent();
}

void CGLWorkspace::initializeGL()
{
    m_pRenderContext->Initialize();
    g_pCurrentGLContext = m_pRenderContext.get();
}

void CGLWorkspace::RebuildMaterialLists()
{
    // isValid is false until Qt has created the GL context, and without one there is nothing to
    // compile the lists in.
    if (!isValid())
        return;
    makeCurrent();
    g_pCurrentGLContext = m_pRenderContext.get();
    m_pRenderContext->BuildMaterialLists();
    doneCurrent();
}

void CGLWorkspace::resizeGL(int w, int h)
{
    g_pCurrentGLContext = m_pRenderContext.get();
    // The band is held in widget pixels, which no longer mark the same part of the scene after a
    // resize.
    m_rubberBand = QRect();
    SetViewport(w, h, 0, 0);
}

void CGLWorkspace::paintGL()
{
    const auto start = std::chrono::steady_clock::now();
    g_pCurrentGLContext = m_pRenderContext.get();
    // m_lastDraw still holds the result of the previous drawing here, since Render updates it
    // later. Full quality is used when nothing moves, or whenever the preference asks for it.
    const bool still = !m_moving && !m_animating && m_lastDraw == 0;
    const bool quality = GetPreferences().m_dynamicQuality != 0 || still;
    // The region arguments matter only to a pick pass and are ignored here.
    Render(false, quality, 0, 0, 5, 5);
    m_frameEnd = std::chrono::steady_clock::now();
    m_frameLength = m_frameEnd - start;
}

int CGLWorkspace::AnimationWait() const
{
    // A frame that took 20 ms makes the next one due 180 ms after its end, so drawing takes 20 of
    // every 200 ms.
    const auto due = m_frameEnd + 9 * m_frameLength;
    const auto now = std::chrono::steady_clock::now();
    if (due <= now)
        return 0;
    // Rounded up, so that a wait never ends before the frame is due.
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() + 1);
}

// A width of -1 takes both sizes from the widget, whatever h is. QRect's right and bottom are one
// less than its width and height. An empty size answers false and leaves the viewport as it was.
bool CGLWorkspace::SetViewport(int w, int h, int x, int y)
{
    if (w == -1) {
        w = rect().right();
        h = rect().bottom();
    }
    if (w <= 0 || h <= 0)
        return false;
    glViewport(x, y, w, h);
    return true;
}

double CGLWorkspace::GetSceneRadius() const
{
    return UnscaledSceneRadius() * m_viewScale;
}

CViewHalfSize CGLWorkspace::VisibleHalfSize() const
{
    return ::VisibleHalfSize(width(), height(), IsPerspective(GetPreferences()));
}

double CGLWorkspace::UnscaledSceneRadius()
{
    double radius = 0.0;
    int index = 0;
    while (CQuorDoc* pDocument = CQuorSession::GetNextDocument(index))
        radius = std::max(radius, pDocument->GetRadius());
    return radius;
}

void CGLWorkspace::FitScene()
{
    m_viewScale = FitViewScale(UnscaledSceneRadius(), IsPerspective(GetPreferences()));
    update();
}

// Each document's centroid is weighted by the count it returns: 10 at x = 0 and 30 at x = 4 give x
// = 3. A total of 0 gives the origin and the answer 0, which callers can test.
int CGLWorkspace::GetSceneCentroid(double& x, double& y, double& z) const
{
    double sum[3] = {0, 0, 0};
    int total = 0;
    int index = 0;
    while (CQuorDoc* pDocument = CQuorSession::GetNextDocument(index)) {
        double centroid[3] = {0, 0, 0};
        const int count = pDocument->GetCentroid(centroid);
        for (int k = 0; k < 3; ++k)
            sum[k] += count * centroid[k];
        total += count;
    }
    x = total > 0 ? sum[0] / total : 0.0;
    y = total > 0 ? sum[1] / total : 0.0;
    z = total > 0 ? sum[2] / total : 0.0;
    return total;
}

// The eye is -1 or 1 for the two stereo views and 0 for mono. An empty viewport leaves the
// matrices and the matrix mode untouched.
void CGLWorkspace::SetupProjection(int eye, bool pick, int x, int y, int w, int h)
{
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    QV_CHECK_GL();
    if (viewport[2] > 0 && viewport[3] > 0) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        QV_CHECK_GL();
        const CPreferences& preferences = GetPreferences();
        const bool perspective = IsPerspective(preferences);
        const CProjectionPlanes planes = ProjectionPlanes(GetSceneRadius(), perspective);
        const double aspect = static_cast<double>(viewport[2]) / viewport[3];
        if (perspective) {
            const double theta = ProjectionHalfAngle(viewport[2], viewport[3]);
            const double shift = eye == 0 ? 0.0 : eye * preferences.m_eyeOffset;
            const double top = planes.m_near * std::tan(theta);
            // The frustum is skewed to match the sideways shift, so that the scene centre stays in
            // the middle of the picture for both eyes. With shift 1 and near plane 14 the offset
            // is 0.5, just where a point at x = 1 and depth 28 meets the near plane.
            const double offset = planes.m_near * shift / kSceneDistance;
            glFrustum(-top * aspect + offset, top * aspect + offset, -top, top, planes.m_near,
                      planes.m_far);
            // This goes into the projection matrix, so the glLoadIdentity on the modelview matrix
            // in DrawScene does not undo it.
            glTranslated(shift, 0.0, 0.0);
        } else {
            const CViewHalfSize half = ::VisibleHalfSize(viewport[2], viewport[3], false);
            glOrtho(-half.m_width, half.m_width, -half.m_height, half.m_height, planes.m_near,
                    planes.m_far);
        }
        QV_CHECK_GL();
        // Copied before the pick matrix is applied, so the context holds the projection of the
        // whole view even during a pick.
        if (COpenGLContext* pContext = g_pCurrentGLContext) {
            glGetDoublev(GL_PROJECTION_MATRIX, pContext->m_projection);
            pContext->m_viewScale = m_viewScale;
            pContext->m_aspect = aspect;
        }
        if (pick) {
            double saved[16];
            glGetDoublev(GL_PROJECTION_MATRIX, saved);
            glGetIntegerv(GL_VIEWPORT, viewport);
            glLoadIdentity();
            // The pick matrix must stand to the left of the projection, hence the reload and
            // multiplication. GL counts y from the bottom, the caller from the top.
            gluPickMatrix(x, viewport[3] - y, w, h, viewport);
            glMultMatrixd(saved);
            QV_CHECK_GL();
        }
        // DrawScene loads its matrix without choosing a mode, so the modelview matrix must be left
        // selected.
        glMatrixMode(GL_MODELVIEW);
    }
    QV_CHECK_GL();
}

void CGLWorkspace::DrawScene(bool quality, bool pick)
{
    CQuorDoc* pCurrent = CQuorSession::CurrentDocument();
    if (pCurrent == nullptr)
        return;
    glLoadIdentity();
    // Points are scaled first and moved afterwards, so the scene centre stays at depth 28 at every
    // view scale.
    glTranslated(0.0, 0.0, -kSceneDistance);
    glScaled(m_viewScale, m_viewScale, m_viewScale);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    QV_CHECK_GL();
    const ToolMode mode = pCurrent->GetMode();
    // In view mode or mode 0 all documents are drawn and one true answer is enough to set
    // m_lastDraw; in other modes the current document is drawn alone.
    if (mode == MODE_VIEW || mode == 0) {
        m_lastDraw = 0;
        int index = 0;
        while (CQuorDoc* pDocument = CQuorSession::GetNextDocument(index)) {
            QV_CHECK_GL();
            if (pDocument->Draw(quality, pick))
                m_lastDraw = 1;
            QV_CHECK_GL();
        }
    } else {
        m_lastDraw = pCurrent->Draw(quality, pick) ? 1 : 0;
    }
    if (CDocumentWindow* pWindow = CQuorSession::MainWindow();
        pWindow != nullptr && m_lastDraw != 0)
        pWindow->RefreshAnimateBar();
}

void CGLWorkspace::Render(bool pick, bool quality, int x, int y, int w, int h)
{
    float background[4];
    UnpackColor(BackgroundColor(), background);
    glClearColor(background[0], background[1], background[2], background[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    QV_CHECK_GL();
    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    const int stereo = GetPreferences().m_stereo;
    // Picks always take the mono path. Interlacing needs a stencil buffer and falls back to mono
    // without one.
    if (!pick && stereo == 2 && stencilBits > 0)
        RenderInterlaced(quality);
    else if (!pick && stereo == 1)
        RenderAnaglyph(quality);
    else
        RenderMono(pick, quality, x, y, w, h);
    // Waiting for GL to finish makes the time measured in paintGL cover the drawing itself, not
    // just the issuing of commands.
    glFinish();
    QV_CHECK_GL();
}

void CGLWorkspace::RenderMono(bool pick, bool quality, int x, int y, int w, int h)
{
    SetupProjection(0, pick, x, y, w, h);
    DrawScene(quality, pick);
    if (!pick)
        DrawRubberBand();
}

// Red-cyan: the left eye in green and blue, the right eye in red.
void CGLWorkspace::RenderAnaglyph(bool quality)
{
    SetupProjection(-1, false, 0, 0, 0, 0);
    glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);
    DrawScene(quality, false);
    SetupProjection(1, false, 0, 0, 0, 0);
    glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_TRUE);
    // Without this the depths of the first eye would hide parts of the second. The colours of the
    // first eye stay, as the two masks share no colour channel.
    glClear(GL_DEPTH_BUFFER_BIT);
    DrawScene(quality, false);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    DrawRubberBand();
}

// Alternate pixel columns carry the eyes: in the marked columns green comes
// from the left eye and red and blue from the right, elsewhere the other way.
void CGLWorkspace::RenderInterlaced(bool quality)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    // Every fragment of the full-view polygon writes 1 to the stencil, whatever the depth test
    // says. The stipple byte 0x55 is 01010101, so only every other column gets fragments, and the
    // closed colour mask keeps the polygon invisible.
    glStencilFunc(GL_ALWAYS, 1, 1);
    glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    glColor3ub(255, 255, 255);
    GLubyte stipple[128];
    std::fill(std::begin(stipple), std::end(stipple), static_cast<GLubyte>(0x55));
    glPolygonStipple(stipple);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glEnable(GL_POLYGON_STIPPLE);
    glBegin(GL_POLYGON);
    glVertex3d(-1, -1, 0);
    glVertex3d(-1, 1, 0);
    glVertex3d(1, 1, 0);
    glVertex3d(1, -1, 0);
    glVertex3d(-1, -1, 0);
    glEnd();
    glDisable(GL_POLYGON_STIPPLE);
    // From here on the stencil is only read, so the column marks survive the four scene passes.
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    QV_CHECK_GL();
    for (int eye : {-1, 1}) {
        SetupProjection(eye, false, 0, 0, 0, 0);
        // Cleared once per eye: its two passes touch separate columns and can share the depth
        // buffer. The first clear also removes any depth left by the marking polygon.
        glClear(GL_DEPTH_BUFFER_BIT);
        const GLboolean green = eye < 0 ? GL_TRUE : GL_FALSE;
        const GLboolean redBlue = eye < 0 ? GL_FALSE : GL_TRUE;
        glStencilFunc(GL_EQUAL, 1, 1);
        glColorMask(redBlue, green, redBlue, GL_TRUE);
        DrawScene(quality, false);
        glStencilFunc(GL_NOTEQUAL, 1, 1);
        glColorMask(green, redBlue, green, GL_TRUE);
        DrawScene(quality, false);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    DrawRubberBand();
}

void CGLWorkspace::DrawRubberBand()
{
    QV_CHECK_GL();
    const int right = rect().right();
    const int bottom = rect().bottom();
    if (right <= 0 || bottom <= 0)
        return;
    const uint32_t inverse = ~BackgroundColor();
    glDisable(GL_LIGHTING);
    // Setting the top bit keeps each channel at 128 or more, so the band shows on mid-grey too:
    // 0x80 inverts to 0x7F and becomes 0xFF.
    glColor3ub(static_cast<GLubyte>((inverse & 0xFF) | 0x80),
               static_cast<GLubyte>(((inverse >> 8) & 0xFF) | 0x80),
               static_cast<GLubyte>(((inverse >> 16) & 0xFF) | 0x80));
    glViewport(0, 0, right, bottom);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit per pixel with y running down, so the band's widget coordinates are used as they
    // are.
    glOrtho(0, right, bottom, 0, 1, -1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    // The pattern 0x7777 has three bits of four set and each counts twice: dashes of six pixels
    // with gaps of two.
    glLineStipple(2, 0x7777);
    glEnable(GL_LINE_STIPPLE);
    const QRect& band = m_rubberBand;
    glBegin(GL_LINE_STRIP);
    glVertex3i(band.left(), band.top(), 0);
    glVertex3i(band.left(), band.bottom(), 0);
    glVertex3i(band.right(), band.bottom(), 0);
    glVertex3i(band.right(), band.top(), 0);
    glVertex3i(band.left(), band.top(), 0);
    glEnd();
    glEnable(GL_DEPTH_TEST);
    glLineStipple(1, 0xFFFF);
    glDisable(GL_LINE_STIPPLE);
    QV_CHECK_GL();
}
