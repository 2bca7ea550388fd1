#pragma once

// The program's single top-level window: the 3-D view in the centre and the
// refresh operations through which documents and panels update each other.
#include <QMainWindow>

class CGLWorkspace;
class QTimer;

// The animation interval in milliseconds for a frames-per-second preference;
// a rate below 1 counts as 1.
int AnimationIntervalMs(int framesPerSecond);

class CMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    CMainWindow();
    ~CMainWindow() override;

    CGLWorkspace* GLWorkspace() const { return m_pGLWorkspace; }

    // Refresh operations; each does nothing while its panel does not exist.
    void UpdateMenus();
    void UpdateGL();
    void RefreshAnimateBar();
    void RefreshPropertyPanel();
    void RefreshSurfacesPanel();
    void RefreshSpectraPanel();
    void RefreshSimilaritiesPanel();
    void UpdateColorPanel(int target);
    void RefreshAllPanels();
    // The View tool of the Model menu.
    void ViewTriggered();

    void StartAnimationTimer();
    void StopAnimationTimer();

    bool m_deleteKeyDown = false;
    bool m_insertKeyDown = false;

protected:
    bool event(QEvent* pEvent) override;

private:
    void ReadWindowSettings();

    QTimer* m_pAnimateTimer = nullptr; // child of the window once animation exists
    CGLWorkspace* m_pGLWorkspace = nullptr;
};
