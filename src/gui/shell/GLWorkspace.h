#pragma once

// The central 3-D view: draws the session's documents in one scene.
#include <QOpenGLWidget>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <memory>

class COpenGLContext;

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
    int GetSceneCentroid(double& x, double& y, double& z) const;

    // Clipboard enable tests on the current document's focus molecule.
    static bool CanCut();
    static bool CanCopy();
    static bool CanPaste();
    static bool CanClear();
    // The clipboard holds data of the format "Quorvat Molecule List R3".
    static bool HasClipboardMolecule();

    double m_viewScale = 1.0;
    int m_lastDraw = 0;
    QRect m_rubberBand;
    QPoint m_lastMouse{-1, 0};
    double m_dragLength = 0.0;
    bool m_idle = true;
    bool m_moving = false;
    bool m_doubleClick = false;

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    std::unique_ptr<COpenGLContext> m_pRenderContext;
};
