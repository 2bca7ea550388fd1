#pragma once

// The base of the small views that show one molecule on its own: its own
// rendering context (bitmap text) and preview molecule, a projection with an
// optional 10 x 10 pick region, a fit-to-view scale and mouse rotation,
// translation and zoom.  Subclasses fill the molecule and pick on press and
// release.
#include "core/model/HitTest.h"
#include "core/molecule/Molecule.h"

#include <QOpenGLWidget>
#include <QPoint>

#include <cstdint>
#include <memory>
#include <string>

class COpenGLContext;

// The near and far planes of a preview for its molecule's view radius at
// the view scale.
struct CPreviewPlanes
{
    double m_near = 0.0;
    double m_far = 0.0;
};
CPreviewPlanes PreviewPlanes(double scaledRadius);

class CGLWidget : public QOpenGLWidget
{
    Q_OBJECT

public:
    explicit CGLWidget(QWidget* pParent = nullptr);
    ~CGLWidget() override;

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
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void wheelEvent(QWheelEvent* pEvent) override;

    QPoint m_lastMouse{-1, 0};
    bool m_released = false;

private:
    bool HasContent();

    std::unique_ptr<COpenGLContext> m_pRenderContext;
    CMolecule m_molecule{"", ""};
};
