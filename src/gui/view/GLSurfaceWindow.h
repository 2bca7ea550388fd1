#pragma once

// A native window that a small GL view draws into directly, with a context
// of its own.  A GL widget inside an ordinary window makes Qt compose that
// whole window through GL on every repaint of any of its widgets (with a
// software rasteriser, a window copy, upload and draw per frame); a native
// child window repaints alone and leaves the rest of the window raster.
//
// The owner draws through two calls made with the context current: the first
// once, before anything else is drawn or picked, the other for each frame.
// Mouse and wheel events go on to the owner's receiver, positions unchanged
// (the window covers the receiver exactly).
#include <QWindow>

#include <functional>
#include <memory>

class QOpenGLContext;

class CGLSurfaceWindow : public QWindow
{
public:
    CGLSurfaceWindow(std::function<void()> initialize, std::function<void()> paint,
                     QObject& eventReceiver);
    ~CGLSurfaceWindow() override;

    // Makes the context current on the window, first creating the context
    // and initialising the owner's GL state; false while the window has no
    // native window or the context fails.
    bool MakeCurrent();
    void DoneCurrent();
    // A frame once the events posted before are done, as a widget's repaint
    // would follow (a window's own update request may wait for a timer);
    // frames asked for meanwhile make one.
    void RequestFrame();
    // A frame now, when the window is on screen.
    void DrawFrameNow();

protected:
    bool event(QEvent* pEvent) override;
    void exposeEvent(QExposeEvent* pEvent) override;

private:
    std::function<void()> m_initialize;
    std::function<void()> m_paint;
    QObject& m_eventReceiver;
    std::unique_ptr<QOpenGLContext> m_pContext;
    bool m_initialized = false;
    bool m_framePosted = false;
};
