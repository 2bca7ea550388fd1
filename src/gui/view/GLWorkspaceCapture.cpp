// The 3-D view's pictures: high-resolution captures for the clipboard and the
// image exports, printing, and files dropped on the view.
#include "gui/view/GLWorkspace.h"

#include "core/render/ColorTable.h"
#include "core/render/GL.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/DebugLog.h"
#include "gui/document/QuorSession.h"
#include "gui/view/QGLContext.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QPrinter>
#include <QUrl>

#include <utility>

namespace {

// Alpha is part of the value, so a white pixel that is not fully opaque counts as picture content
// in ContentBox.
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

// Handing out a reference lets CCaptureScope read, replace and restore the entry through one
// function.
uint32_t& BackgroundEntry()
{
    return g_colorTable.m_entries[CColorTable::kBackground].m_color;
}

// The bounding box of the pixels that are not opaque white; invalid when
// every pixel is white.
QRect ContentBox(const QImage& image)
{
    // The edges start inverted, and the first coloured pixel pulls them together. In a 10 by 10
    // image a single pixel at (3, 2) gives left = right = 3 and top = bottom = 2, a 1 by 1 box.
    // With no such pixel left stays 9 and right 0, which QRect reports as invalid.
    int left = image.width() - 1;
    int right = 0;
    int top = image.height() - 1;
    int bottom = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* pRow = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (pRow[x] == kOpaqueWhite)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

// Everything a capture changes is put back when the capture ends, on every
// path out of it: the view's rendering context (the temporary one is freed
// while the GL context is still current), the background colour, the rubber
// band and the GL viewport.
class CCaptureScope
{
public:
    // The constructor moves the view's context out of the reference it is given, so from here
    // until the scope ends the view owns only the temporary context. The members are initialised
    // in declaration order, which saves the old values before the body overwrites them.
    CCaptureScope(std::unique_ptr<COpenGLContext>& renderContext, QRect& rubberBand)
        : m_renderContext(renderContext), m_rubberBand(rubberBand),
          m_savedContext(std::move(renderContext)), m_savedBand(rubberBand),
          m_savedBackground(BackgroundEntry()), m_pSavedCurrent(g_pCurrentGLContext)
    {
        glGetIntegerv(GL_VIEWPORT, m_savedViewport);
        m_renderContext = std::make_unique<CQGLContext>();
        BackgroundEntry() = kOpaqueWhite;
    }
    ~CCaptureScope()
    {
        // Assigning the saved context destroys the temporary one on this line, so the scope has to
        // end before the caller's doneCurrent.
        m_renderContext = std::move(m_savedContext);
        // Restored after the swap, so that the global pointer cannot be left on the context just
        // destroyed.
        g_pCurrentGLContext = m_pSavedCurrent;
        BackgroundEntry() = m_savedBackground;
        m_rubberBand = m_savedBand;
        glViewport(m_savedViewport[0], m_savedViewport[1], m_savedViewport[2], m_savedViewport[3]);
    }
    CCaptureScope(const CCaptureScope&) = delete;
    CCaptureScope& operator=(const CCaptureScope&) = delete;

private:
    std::unique_ptr<COpenGLContext>& m_renderContext;
    QRect& m_rubberBand;
    std::unique_ptr<COpenGLContext> m_savedContext;
    QRect m_savedBand;
    uint32_t m_savedBackground;
    COpenGLContext* m_pSavedCurrent;
    GLint m_savedViewport[4] = {0, 0, 0, 0};
};

// Draws the scene into an off-screen buffer factor times the widget's size, then has
// GetTrimmedImage crop it and bring it back to screen size. A 500 by 400 view with factor 4 is
// drawn at 2000 by 1600. The result is a null image when the view has no area, the factor is below
// 1, or there is no usable GL context or frame buffer.
QImage CGLWorkspace::GetHighRezImage(int factor)
{
    DebugLog("GetHighRezImage:top- width is %d, height is %d\n", width(), height());
    if (width() == 0 || height() == 0 || factor < 1)
        return {};
    if (context() == nullptr || !context()->isValid()) {
        DebugLog("GetHighRezImage:pixmap is NULL\n");
        return {};
    }
    makeCurrent();
    QImage captured;
    {
        const int w = factor * width();
        const int h = factor * height();
        // A frame buffer object has no depth buffer unless one is requested, and without it hidden
        // surfaces would be drawn over nearer ones.
        QOpenGLFramebufferObject target(w, h, QOpenGLFramebufferObject::CombinedDepthStencil);
        if (target.isValid() && target.bind()) {
            CCaptureScope scope(m_pRenderContext, m_rubberBand);
            // The three GL handlers are called directly because Qt calls them only for the
            // widget's own frame buffer. The new rendering context is set up first, then sized to
            // the target instead of the widget.
            initializeGL();
            resizeGL(w, h);
            // paintGL draws the rubber band too; out of the picture it leaves
            // only the scene in the capture.
            m_rubberBand = QRect(-8, -8, 2, 2);
            paintGL();
            // GL rows run from the bottom up; the argument true flips them into QImage's top-down
            // order.
            captured = target.toImage(true);
            target.release();
        }
    }
    doneCurrent();
    if (captured.isNull())
        DebugLog("GetHighRezImage:pixmap is NULL\n");
    // By now the scope has put the user's rubber band back, and the trimming below depends on it.
    return GetTrimmedImage(captured, factor);
}

// Crops to the rubber band if one is drawn, otherwise to the content box, and scales the result
// down by factor. The band is in widget pixels and the source in captured pixels, hence the
// multiplication.
QImage CGLWorkspace::GetTrimmedImage(const QImage& source, int factor) const
{
    if (source.isNull()) {
        DebugLog("GetTrimmedImage:srcImage is NULL\n");
        return {};
    }
    // Opaque white is 0xFFFFFFFF premultiplied or not, so the frame buffer's
    // premultiplied picture is scanned as it is, without a copy.
    const bool scannable = source.format() == QImage::Format_ARGB32 ||
                           source.format() == QImage::Format_ARGB32_Premultiplied ||
                           source.format() == QImage::Format_RGB32;
    const QImage image = scannable ? source : source.convertToFormat(QImage::Format_ARGB32);
    const QRect& band = m_rubberBand;
    // Only a band at least five pixels wide counts; the one-pixel band that a plain click leaves
    // behind does not crop anything.
    const bool useBand = band.right() - band.left() > 3;
    const QRect crop = useBand ? QRect(QPoint(band.left() * factor, band.top() * factor),
                                       QPoint(band.right() * factor, band.bottom() * factor))
                               : ContentBox(image);
    if (!crop.isValid())
        return {};
    if (factor == 1)
        return image.copy(crop);
    // With factor 4 a band from 10 to 20 crops columns 40 to 80, 41 pixels, and is scaled to the
    // 11 pixels it covers on screen.
    const QSize size = useBand
                           ? QSize(band.right() - band.left() + 1, band.bottom() - band.top() + 1)
                           : crop.size() / factor;
    return image.copy(crop).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Prints the view as large as the page allows without distorting it.
void CGLWorkspace::Print(QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    const QRect viewport = painter.viewport();
    const QImage image = grabFramebuffer().mirrored(false, true);
    const float iw = static_cast<float>(image.width());
    const float ih = static_cast<float>(image.height());
    const float vw = static_cast<float>(viewport.width());
    const float vh = static_cast<float>(viewport.height());
    if (ih <= 0.0f || vh <= 0.0f)
        return;
    QSize drawn;
    // The picture is limited by the page's width when it is relatively wider than the page,
    // otherwise by the height. An 800 by 600 picture on a 2000 by 3000 page has 1.33 against 0.67,
    // so it fills the width and becomes 2000 by 1500.
    if (iw / ih > vw / vh)
        drawn = QSize(viewport.width(), static_cast<int>(ih * (vw / iw)));
    else
        drawn = QSize(static_cast<int>(iw * (vh / ih)), viewport.height());
    const int h = drawn.height();
    // The second vertical flip cancels the one of the grab.
    if (printer.pageLayout().orientation() == QPageLayout::Landscape) {
        painter.rotate(90);
        painter.scale(1, -1);
        painter.translate(0, viewport.height() - h);
    } else {
        painter.scale(1, -1);
        // The flip sends row y to -y, above the page; the shift by the drawn height makes it h - y
        // and brings the picture back on.
        painter.translate(0, -h);
    }
    painter.drawImage(QRect(viewport.topLeft(), drawn), image);
    painter.end();
}

// Used both to decide on a drag and to carry out the drop, so the two agree on what is acceptable.
std::vector<std::string> CGLWorkspace::DroppedFiles(const QMimeData* pData)
{
    std::vector<std::string> paths;
    if (pData == nullptr || !pData->hasUrls())
        return paths;
    for (const QUrl& url : pData->urls()) {
        const QString path = url.path();
        if (path.isEmpty())
            continue;
        // One path that does not exist rejects the whole drop, including the paths already
        // collected.
        if (!QFileInfo::exists(path))
            return {};
        paths.push_back(path.toStdString());
    }
    return paths;
}

void CGLWorkspace::dragEnterEvent(QDragEnterEvent* pEvent)
{
    if (!DroppedFiles(pEvent->mimeData()).empty())
        pEvent->acceptProposedAction();
}

void CGLWorkspace::dropEvent(QDropEvent* pEvent)
{
    const std::vector<std::string> paths = DroppedFiles(pEvent->mimeData());
    for (const std::string& path : paths) {
        // A file that fails to open does not stop the rest, and one success is enough to accept
        // the drop.
        if (g_pSession != nullptr && g_pSession->OpenFile(path))
            pEvent->acceptProposedAction();
    }
}
