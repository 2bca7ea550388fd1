/*
 * Gives a window its own OpenGL context and decides when the owner draws into it. Posted update
 * requests and expose events both end in DrawFrameNow, which makes the context current, calls the
 * paint function and swaps the buffers. MakeCurrent does the one-time setup on first use, so its
 * callers need no separate start-up step.
 */
#include "gui/view/GLSurfaceWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QExposeEvent>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <algorithm>
#include <utility>

namespace {

// The program's format with the buffers a preview draws with; frames are
// drawn on demand, never animated, so a swap need not wait for the display.
QSurfaceFormat PreviewFormat()
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    // Sizes that are not set are -1 in Qt; the maximum raises those and keeps larger ones.
    format.setDepthBufferSize(std::max(format.depthBufferSize(), 24));
    format.setStencilBufferSize(std::max(format.stencilBufferSize(), 8));
    format.setSwapInterval(0);
    return format;
}

bool IsPointerEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

} // namespace

CGLSurfaceWindow::CGLSurfaceWindow(std::function<void()> initialize, std::function<void()> paint,
                                   QObject& eventReceiver)
    : m_initialize(std::move(initialize)), m_paint(std::move(paint)), m_eventReceiver(eventReceiver)
{
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(PreviewFormat());
}

CGLSurfaceWindow::~CGLSurfaceWindow() = default;

bool CGLSurfaceWindow::MakeCurrent()
{
    if (handle() == nullptr)
        return false;
    if (m_pContext == nullptr) {
        auto pContext = std::make_unique<QOpenGLContext>();
        pContext->setFormat(requestedFormat());
        if (!pContext->create())
            return false;
        // Kept only once it has been created, so after a failure the next call tries again.
        m_pContext = std::move(pContext);
    }
    if (!m_pContext->makeCurrent(this))
        return false;
    // The flag is set before the call, so an initialise function that gets back to MakeCurrent
    // does not start a second time.
    if (!std::exchange(m_initialized, true))
        m_initialize();
    return true;
}

void CGLSurfaceWindow::DoneCurrent()
{
    if (m_pContext != nullptr)
        m_pContext->doneCurrent();
}

void CGLSurfaceWindow::RequestFrame()
{
    if (!std::exchange(m_framePosted, true))
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest));
}

void CGLSurfaceWindow::DrawFrameNow()
{
    // A frame for a hidden window is dropped; exposeEvent draws when the window appears.
    if (!isExposed() || !MakeCurrent())
        return;
    m_paint();
    m_pContext->swapBuffers(this);
}

bool CGLSurfaceWindow::event(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::UpdateRequest) {
        // Cleared before drawing, so a request made while painting posts another frame instead of
        // being lost.
        m_framePosted = false;
        DrawFrameNow();
        return true;
    }
    if (IsPointerEvent(pEvent->type()))
        return QCoreApplication::sendEvent(&m_eventReceiver, pEvent);
    return QWindow::event(pEvent);
}

// Also after each resize: a resized window is exposed anew.
void CGLSurfaceWindow::exposeEvent(QExposeEvent*)
{
    DrawFrameNow();
}
