#pragma once

// The central 3-D view: draws the session's documents in one scene.
#include "core/model/HitTest.h"

#include <QOpenGLWidget>
#include <QPoint>
#include <QRect>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class COpenGLContext;
class CQuorDoc;
class QDragEnterEvent;
class QDropEvent;
class QImage;
class QMimeData;
class QMouseEvent;
class QPrinter;
class QWheelEvent;

// A mouse event as the view's handlers read it: the code of held buttons and
// modifiers (left 0x01, right 0x02, Shift 0x04, Control 0x08, middle 0x10,
// Alt 0x20) and the separate flags; Meta has no bit in the code.
struct CMouseState
{
    uint32_t m_code = 0;
    bool m_left = false;
    bool m_right = false;
    bool m_middle = false;
    bool m_alt = false;
    bool m_shift = false;
    bool m_meta = false;
};
CMouseState DecodeMouseEvent(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

// The near and far planes and the half-angle of a view; exposed for tests.
struct CProjectionPlanes
{
    double m_near = 0.0;
    double m_far = 0.0;
};
// The planes around the scene centre at z = -28 for a scene radius; the near
// plane of a perspective view is kept at 0.1 at least.
CProjectionPlanes ProjectionPlanes(double sceneRadius, bool perspective);
// The vertical half-angle in radians: 12.5 degrees, widened in a tall view so
// that the horizontal half-angle stays 12.5 degrees.
double ProjectionHalfAngle(double width, double height);
// The view scale at which a scene of this radius (at scale 1, around the
// scene centre) lies wholly inside the shorter side of the view; never above
// 1, so that a small molecule keeps its natural size.  1 for an empty scene.
double FitViewScale(double sceneRadius, bool perspective);
// What a view of this many pixels shows across and up at the depth of the
// scene centre, as half-extents in scene units.  The projection keeps a
// square of half-side 7 (orthographic) or of the 12.5-degree cone's reach
// (perspective) and widens the longer side by the aspect; plots, drawn
// without the view scale, fit the view by these.
struct CViewHalfSize
{
    double m_width = 0.0;
    double m_height = 0.0;
};
CViewHalfSize VisibleHalfSize(double width, double height, bool perspective);

// Checks that no GL error is pending: stops a debug build; a release build logs
// the place and goes on, so a driver fault does not cost unsaved documents.
void CheckGL(const char* source, unsigned line);

class CGLWorkspace : public QOpenGLWidget
{
    Q_OBJECT

public:
    explicit CGLWorkspace(QWidget* pParent = nullptr);
    ~CGLWorkspace() override;

    bool SetViewport(int w, int h, int x, int y);
    void SetupProjection(int eye, bool pick, int x, int y, int w, int h);
    void DrawScene(bool quality, bool pick);
    void Render(bool pick, bool quality, int x, int y, int w, int h);
    void DrawRubberBand();
    double GetSceneRadius() const;
    // VisibleHalfSize of the widget as the current projection kind shows it.
    CViewHalfSize VisibleHalfSize() const;
    int GetSceneCentroid(double& x, double& y, double& z) const;

    // A click at a widget position: a selection pass of 5 x 5 pixels handed
    // to the current document; a click on another molecule or document only
    // makes it the focus.  Answers the document's change bits, 0 when no pick
    // was dispatched.
    uint64_t Pick(uint32_t code, QPoint position, bool doubleClick);
    // The focus molecule's picks become its entities inside the rubber band.
    void PickRectangle();
    // Turns every open document, about one scene centre (Centering 0) or
    // each document's own centroid (Centering 1).
    void RotateAll(const double m[16]);
    void TranslateAll(double dx, double dy);
    // The view scale times the factor; a NaN factor stops the program.
    void Scale(double factor);
    // The view scale at which the whole scene fits the view (FitViewScale);
    // asks for a repaint.
    void FitScene();
    // Compiles the context's material display lists again from the colour
    // table, which a repaint alone does not; nothing before the first paint.
    void RebuildMaterialLists();
    // While a computation moves the model on screen (a running minimisation)
    // its frames are drawn as while the mouse moves it: at the quality the
    // "DynamicQuality" preference gives moving models.
    void SetAnimating(bool animating) { m_animating = animating; }
    // Milliseconds to wait before the next frame of such a computation, so
    // that its frames take at most a tenth of the time: nine times the
    // drawing of the last frame, counted from its end; 0 when due.
    int AnimationWait() const;

    // Filled by the last point pick: header, selection records, hit count.
    PickBuffer m_pickBuffer{};
    int m_hitCount = 0;

    // Clipboard enable tests on the current document's focus molecule.
    static bool CanCut();
    static bool CanCopy();
    static bool CanPaste();
    static bool CanClear();
    // The clipboard holds data of the format "Quorvat Molecule List R3".
    static bool HasClipboardMolecule();

    // The Edit commands on the current document's focus molecule, printing
    // and captures; the caller refreshes the windows afterwards.
    void Cut();
    void Copy();
    // Adds the focus molecule (its picked part when something is picked) to
    // the data and hands the data to the clipboard.
    static void PutMoleculeOnClipboard(CQuorDoc& document, std::unique_ptr<QMimeData> pData);
    static void Paste();
    void Print(QPrinter& printer);
    // The scene drawn on white at factor x the widget's size and trimmed;
    // null for a zero-sized view or a view without its GL context.
    QImage GetHighRezImage(int factor);
    // Cut to the rubber band when it is five or more pixels wide, else to the
    // pixels that are not opaque white, and filtered down by the factor.
    QImage GetTrimmedImage(const QImage& source, int factor) const;
    // The existing local files of a drag, in order; empty when any is missing.
    static std::vector<std::string> DroppedFiles(const QMimeData* pData);

    double m_viewScale = 1.0;
    int m_lastDraw = 0;
    QRect m_rubberBand;
    QPoint m_lastMouse{-1, 0};
    double m_dragLength = 0.0;
    bool m_idle = true;
    bool m_moving = false;
    bool m_doubleClick = false;
    bool m_animating = false;

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void wheelEvent(QWheelEvent* pEvent) override;
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;

private:
    // The largest radius of the open documents, at view scale 1.
    static double UnscaledSceneRadius();
    void MoveWithButtons(const CMouseState& state, double dx, double dy);
    // 14 scene units across the shorter side of the widget, per pixel.
    double PixelUnits() const;
    void RefreshAnimateBar() const;
    // A selection pass over the region into the selection words; answers the
    // hit count (negative when the words overflowed).
    int SelectPass(int x, int y, int w, int h, uint32_t* pWords, int wordCount);
    void RenderMono(bool pick, bool quality, int x, int y, int w, int h);
    void RenderAnaglyph(bool quality);
    void RenderInterlaced(bool quality);

    std::unique_ptr<COpenGLContext> m_pRenderContext;
    std::chrono::steady_clock::time_point m_frameEnd{};
    std::chrono::steady_clock::duration m_frameLength{};
};
