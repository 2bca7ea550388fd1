#pragma once

// The base of the small views that show one molecule on its own: its own
// rendering context (bitmap text) and preview molecule, a projection with an
// optional 10 x 10 pick region, a fit-to-view scale and mouse rotation,
// translation and zoom.  Subclasses fill the molecule and pick on press and
// release.
//
// It draws into a native child window of its own size (CGLSurfaceWindow), so
// that a frame of the preview redraws the preview alone; its mouse and wheel
// events reach the widget as they would without it.
#include "core/model/HitTest.h"
#include "core/molecule/Molecule.h"

#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class CGLSurfaceWindow;
class COpenGLContext;

// The near and far planes of a preview for its molecule's view radius at
// the view scale.
struct CPreviewPlanes
{
    double m_near = 0.0;
    double m_far = 0.0;
};
CPreviewPlanes PreviewPlanes(double scaledRadius);

class CGLWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CGLWidget(QWidget* pParent = nullptr);
    ~CGLWidget() override;

    // The GL context made current on the view (created on first use, once
    // the view has a native window), as a GL widget's would be; nothing
    // happens before.
    void makeCurrent();
    void doneCurrent();
    // A frame of the view at the next turn of the event loop; repaint draws
    // it at once.  (They stand for the widget's own: the widget itself has
    // nothing to paint.)
    void update();
    void repaint();

    // w = -1 stands for the whole widget; nothing happens for an empty region.
    void SetupProjection(bool pick, int x, int y, int w, int h);
    void DrawScene(bool quality, bool pick);
    // Scales the view so that the molecule fills 14 scene units; a molecule
    // of view radius 0 keeps the scale.
    void ScaleToFit();

    CMolecule& PreviewMolecule() { return m_molecule; }

    // Selects at the position (pixels, y from the top) as a press would: the
    // number of selection records, 0 for a miss, a GL error or a full
    // selection buffer.  The GL context must be current.
    int SelectAt(QPoint position, uint32_t flags, PickBuffer& buffer);
    // The attachment label of a pick: the name of the bond that joins the
    // picked free valence; empty for a miss, another atom or no atom.
    // hitCount is the selection's record count (negative: the buffer was full).
    static std::string AttachmentLabel(const PickBuffer& buffer, int hitCount);
    double m_viewScale = 1.0;
    // The colour cleared to; subclasses may point it at a colour of their own.
    const uint32_t* m_pBackground = &m_background;
    uint32_t m_background = 0xFF000000;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void wheelEvent(QWheelEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

    QPoint m_lastMouse{-1, 0};
    bool m_released = false;

private:
    void initializeGL();
    void paintGL();
    bool HasContent();

    std::unique_ptr<COpenGLContext> m_pRenderContext;
    // Owned by its container, a child of this widget.
    CGLSurfaceWindow* m_pSurface = nullptr;
    QWidget* m_pSurfaceContainer = nullptr;
    CMolecule m_molecule{"", ""};
};
