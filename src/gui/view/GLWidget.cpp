/*
 * Draws one molecule as a preview in a native child window, lets the mouse rotate, move and zoom
 * it, and finds what lies under a point. The surface window calls initializeGL and paintGL with
 * its context current and sends its pointer events back here. The mouse handlers change only the
 * molecule or m_viewScale and ask for a frame, for which SetupProjection and DrawScene work
 * everything out again. Picking runs these two methods in GL's selection mode, which records names
 * instead of pixels.
 */
#include "gui/view/GLWidget.h"

#include "core/model/Center.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/GL.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/DebugLog.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Preferences.h"
#include "gui/view/GLSurfaceWindow.h"
#include "gui/view/GLWorkspace.h"
#include "util/MatrixMath.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kSceneDistance = 28.0;
constexpr int kPickRegion = 10;
constexpr double kRadiansPerPixel = 0.01;
constexpr double kZoomPerPixel = 0.001;
constexpr double kPi = 3.14159265358979323846;
// The room for hit records alone; the pick buffer must hold kPickHeaderWords more in front of
// them.
constexpr int kSelectionWords = 4091;

// A GL error during a preview pick is logged and the pick counts as a miss.
bool GLFailed(const char* condition, unsigned line)
{
    // glGetError also clears the error it returns, so an error left by earlier GL calls is
    // reported by the first check that follows. The condition text is only logged, not evaluated.
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return false;
    std::fprintf(stderr, "GLWidget:%u: %s failed\n", line, condition);
    DebugLog("GLWidget:%u: %s failed\n", line, condition);
    return true;
}

} // namespace

// The planes lie evenly around the scene's distance of 28: a radius of 7 gives 21 and 35. Below 1
// they stay one unit to each side, so the depth range cannot shrink to nothing. From 28 on the
// near plane is zero or negative, which an orthographic view accepts and SetupProjection raises
// for a perspective one.
CPreviewPlanes PreviewPlanes(double scaledRadius)
{
    if (scaledRadius < 1.0)
        return {27.0, 29.0};
    return {kSceneDistance - scaledRadius, kSceneDistance + scaledRadius};
}

CGLWidget::CGLWidget(QWidget* pParent)
    : QWidget(pParent), m_pRenderContext(std::make_unique<COpenGLContext>())
{
    // The container made next takes ownership of the window and is a child of this widget. Both
    // outlive the destructor's body, which still needs the window's context.
    m_pSurface = new CGLSurfaceWindow([this]() { initializeGL(); }, [this]() { paintGL(); }, *this);
    m_pSurfaceContainer = QWidget::createWindowContainer(m_pSurface, this);
}

CGLWidget::~CGLWidget()
{
    // The context's lists go while the GL context is current, not after.
    makeCurrent();
    // Another view may have set the global since; only a pointer to this widget's own context is
    // cleared.
    if (g_pCurrentGLContext == m_pRenderContext.get())
        g_pCurrentGLContext = nullptr;
    m_pRenderContext.reset();
    doneCurrent();
}

void CGLWidget::makeCurrent()
{
    (void)m_pSurface->MakeCurrent();
}

void CGLWidget::doneCurrent()
{
    m_pSurface->DoneCurrent();
}

void CGLWidget::update()
{
    m_pSurface->RequestFrame();
}

void CGLWidget::repaint()
{
    m_pSurface->DrawFrameNow();
}

// The widgets around were repainted over the view (an update of a panel
// after a colour change, say): the view draws again, as a GL widget would.
void CGLWidget::paintEvent(QPaintEvent*)
{
    m_pSurface->RequestFrame();
}

void CGLWidget::resizeEvent(QResizeEvent* pEvent)
{
    m_pSurfaceContainer->setGeometry(rect());
    QWidget::resizeEvent(pEvent);
}

void CGLWidget::initializeGL()
{
    m_pRenderContext->Initialize();
    g_pCurrentGLContext = m_pRenderContext.get();
}

// A resize is painted here too (the window draws a frame after every
// resize), so nothing draws on the resize itself.
void CGLWidget::paintGL()
{
    // Set for each frame, since initializeGL runs just once and the global may have changed in
    // between.
    g_pCurrentGLContext = m_pRenderContext.get();
    SetupProjection(false, 0, 0, -1, -1);
    DrawScene(true, false);
}

void CGLWidget::SetupProjection(bool pick, int x, int y, int w, int h)
{
    // A width of -1 stands for the widget's own rectangle. A view without area leaves the
    // projection as it was, which also keeps the divisions by w and h below from meeting zero.
    if (w == -1) {
        w = rect().right();
        h = rect().bottom();
    }
    if (w <= 0 || h <= 0)
        return;
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The pick matrix has to come before the projection is multiplied on, so that the small region
    // around the point fills the whole clip volume. GL counts y from the bottom: in a viewport 300
    // high, a mouse y of 40 becomes 260.
    if (pick) {
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        gluPickMatrix(x, viewport[3] - y, kPickRegion, kPickRegion, viewport);
    }
    CPreviewPlanes planes = PreviewPlanes(m_molecule.GetViewRadius() * m_viewScale);
    const double aspect = static_cast<double>(w) / h;
    if (GetPreferences().m_view != 0) {
        planes.m_near = std::max(planes.m_near, 0.1);
        // gluPerspective takes the vertical angle. A narrow view gets a wider one, so that 25
        // degrees remain across its width: 100 by 200 pixels give about 47.8 degrees.
        const double fieldOfView =
            aspect >= 1.0 ? 25.0
                          : 2.0 * std::atan2(std::tan(12.5 * kPi / 180.0) * h, w) * 180.0 / kPi;
        gluPerspective(fieldOfView, aspect, planes.m_near, planes.m_far);
    } else if (aspect > 1.0) {
        glOrtho(-7.0 * aspect, 7.0 * aspect, -7.0, 7.0, planes.m_near, planes.m_far);
    } else {
        glOrtho(-7.0, 7.0, -7.0 / aspect, 7.0 / aspect, planes.m_near, planes.m_far);
    }
    if (COpenGLContext* pContext = g_pCurrentGLContext) {
        glGetDoublev(GL_PROJECTION_MATRIX, pContext->m_projection);
        pContext->m_viewScale = m_viewScale;
        pContext->m_aspect = aspect;
    }
    // DrawScene loads its matrix without choosing a mode, so the model-view matrix must be the
    // current one on return.
    glMatrixMode(GL_MODELVIEW);
}

void CGLWidget::DrawScene(bool quality, bool pick)
{
    // Red is in the lowest byte: 0x000080FF gives red 1.0, green about 0.5 and blue 0.
    const uint32_t color = *m_pBackground;
    glClearColor(static_cast<float>(color & 0xFF) / 255.0f,
                 static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                 static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((color >> 24) & 0xFF) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // No document: the names 0 and 0 line a hit up with those of the 3-D view.
    PushName(0);
    PushName(0);
    glLoadIdentity();
    // GL applies these to a point in reverse order: it is scaled about the origin first and then
    // moved away, so zooming does not change the scene's distance.
    glTranslated(0.0, 0.0, -kSceneDistance);
    glScaled(m_viewScale, m_viewScale, m_viewScale);
    m_molecule.Draw(quality, pick, std::string());
    PopName();
    PopName();
    glFinish();
}

void CGLWidget::ScaleToFit()
{
    const double radius = m_molecule.GetViewRadius();
    // Brings the scaled radius to 14: a radius of 5 gives a scale of 2.8, and the planes come to
    // 14 and 42. A radius of zero keeps the old scale.
    if (radius > 0.0)
        m_viewScale = 14.0 / radius;
}

bool CGLWidget::HasContent()
{
    return m_molecule.NumberOfAtoms() > 0 || m_molecule.NumberOfMetas() > 0;
}

void CGLWidget::mousePressEvent(QMouseEvent* pEvent)
{
    m_lastMouse = pEvent->position().toPoint();
    m_released = false;
}

void CGLWidget::mouseReleaseEvent(QMouseEvent* pEvent)
{
    // Letting go of one button while the other is held keeps the drag going. An x of -1 means that
    // there is no last position.
    if ((pEvent->buttons() & (Qt::LeftButton | Qt::RightButton)) == 0) {
        m_lastMouse = QPoint(-1, 0);
        m_released = true;
    }
}

void CGLWidget::mouseMoveEvent(QMouseEvent* pEvent)
{
    const CMouseState state = DecodeMouseEvent(pEvent->buttons(), pEvent->modifiers());
    if (m_released)
        return;
    const QPoint position = pEvent->position().toPoint();
    if (m_lastMouse.x() == -1) {
        m_lastMouse = position;
        return;
    }
    const double dx = position.x() - m_lastMouse.x();
    // Screen y grows downwards, so the difference is turned round to make an upward drag positive.
    const double dy = m_lastMouse.y() - position.y();
    if (dx == 0.0 && dy == 0.0)
        return;
    m_lastMouse = position;
    if (!HasContent())
        return;
    double m[16];
    if (state.m_shift) {
        if (state.m_left) {
            const double axis[3] = {0.0, 0.0, 1.0};
            rotationMatrix4d(m, kRadiansPerPixel * dy, axis);
            m_molecule.Rotate(m);
        } else if (state.m_right) {
            m_viewScale *= 1.0 + kZoomPerPixel * dy;
        }
    } else if (state.m_left) {
        const double d = std::sqrt(dx * dx + dy * dy);
        // The axis lies in the screen plane at right angles to the drag. Going 30 pixels right and
        // 40 up gives d = 50, the axis (0.8, -0.6, 0) and a turn of 0.5 radians. The check for no
        // movement above keeps d from being zero.
        const double axis[3] = {dy / d, -dx / d, 0.0};
        rotationMatrix4d(m, kRadiansPerPixel * d, axis);
        m_molecule.Rotate(m);
    } else if (state.m_right && width() > 0 && height() > 0) {
        const double w = width(), h = height();
        // The shorter side spans 14 units, as in the orthographic projection. In a 400 by 200 view
        // a pixel is 0.07 units; at a scale of 2, a drag of 10 pixels moves the molecule by 0.35,
        // because DrawScene scales the shift as well.
        const double k = h / w >= 1.0 ? 14.0 / w : 14.0 / h;
        m_molecule.Translate(dx * k / m_viewScale, dy * k / m_viewScale);
    }
    if (state.m_left || state.m_right)
        update();
}

void CGLWidget::wheelEvent(QWheelEvent* pEvent)
{
    if (m_molecule.NumberOfAtoms() > 0) {
        // An angle delta of 120 enlarges the view by the factor 1.12.
        m_viewScale *= 1.0 + kZoomPerPixel * pEvent->angleDelta().y();
        update();
    }
    QWidget::wheelEvent(pEvent);
}

// Returns the number of hits, with 0 for a miss and for a failure alike. The GL context must
// already be current, as nothing here makes it so.
int CGLWidget::SelectAt(QPoint position, uint32_t flags, PickBuffer& buffer)
{
    buffer.fill(0);
    buffer[0] = static_cast<uint32_t>(position.x());
    buffer[1] = static_cast<uint32_t>(position.y());
    buffer[2] = static_cast<uint32_t>(width());
    buffer[3] = static_cast<uint32_t>(height());
    buffer[4] = flags;
    if (GLFailed("glGetError() == GL_NO_ERROR", __LINE__))
        return 0;
    // GL refuses a new selection buffer while in selection mode, so this has to come before the
    // switch.
    glSelectBuffer(kSelectionWords, buffer.data() + kPickHeaderWords);
    if (GLFailed("glGetError() != GL_INVALID_OPERATION", __LINE__))
        return 0;
    glRenderMode(GL_SELECT);
    // Goes back to render mode, or later frames would produce hit records instead of a picture.
    if (GLFailed("glGetError() == GL_NO_ERROR", __LINE__)) {
        (void)glRenderMode(GL_RENDER);
        return 0;
    }
    glInitNames();
    SetupProjection(true, position.x(), position.y(), -1, -1);
    DrawScene(true, true);
    // Leaving selection mode yields the hit count, which is negative when the records did not fit.
    const int hitCount = glRenderMode(GL_RENDER);
    if (GLFailed("glGetError() == GL_NO_ERROR", __LINE__))
        return 0;
    if (hitCount < 0) {
        DebugLog("GLWidget: the selection buffer is full\n");
        return 0;
    }
    return hitCount;
}

std::string CGLWidget::AttachmentLabel(const PickBuffer& buffer, int hitCount)
{
    HitRecord hit{};
    const uint32_t atom = static_cast<uint32_t>(QV_ATOM);
    // The 64-bit class mask is passed as its low and high halves. A miss, an entity that is no
    // centre and an atom that is no free valence all give an empty label.
    if (FindNearestHit(buffer, hitCount, atom, static_cast<uint32_t>(QV_ATOM >> 32), hit) < 0)
        return std::string();
    const auto* pAtom = dynamic_cast<const CCenter*>(HitEntity(hit));
    if (pAtom == nullptr || !pAtom->IsFreeValence())
        return std::string();
    // The first child that is a bond supplies the name; later ones are not looked at.
    for (const CEntity* pChild : pAtom->Children())
        if (pChild->IsClass(QV_BOND))
            return pChild->GetName();
    return std::string();
}
