#pragma once

// The main window as the libraries below it see it.  The documents, the 3-D
// view, the dialogs and the panels reach the program's window only through
// these calls; the main window fills them.  The session holds the one main
// window; Current() answers it to libraries that cannot reach the session.
#include <QMainWindow>

#include <string>

class QAction;
class QImage;
class QOpenGLWidget;

// Custom events of the GUI thread handled by the main window (1008 is the
// name indexes' kNameIndexEventType, 1009 kMsgEventType, 1012 kJobStatusEventType).
constexpr int kMinimizerEventType = 1001;
constexpr int kLowerGLEventType = 1010;
constexpr int kUpdateMenusEventType = 1011;
constexpr int QV_USER_EVENT_SAVESHEET = 1013;
constexpr int QV_USER_EVENT_SUBMITSAVE = 1014;
constexpr int QV_USER_EVENT_SUBMITLAUNCH = 1015;

class CDocumentWindow : public QMainWindow
{
    Q_OBJECT

public:
    using QMainWindow::QMainWindow;

    // The session's main window; null before the first session exists, without
    // a session and while the session holds no window.
    static CDocumentWindow* Current();
    // Called by the session: the function that answers its main window.
    static void SetCurrentSource(CDocumentWindow* (*source)());

    // Refresh operations; each does nothing while its panel does not exist.
    virtual void UpdateMenus() = 0;
    virtual void UpdateGL() = 0;
    virtual void RefreshAnimateBar() = 0;
    virtual void RefreshPropertyPanel() = 0;
    virtual void RefreshSurfacesPanel() = 0;
    virtual void RefreshSpectraPanel() = 0;
    virtual void RefreshSimilaritiesPanel() = 0;
    virtual void UpdateColorPanel(int target) = 0;
    // Every panel that exists refreshed, and the 3-D view repainted.
    virtual void RefreshAllPanels() {}
    virtual void RefreshDatabasesStatus() {}
    // The builder's entry page set up again.
    virtual void RefreshBuildEntry() {}
    // The tool bars in the style of the preferences.
    virtual void UpdateToolbarStyle() {}
    // The animation timer at the rate of the preferences, while anything animates.
    virtual void RestartAnimation() {}
    virtual bool IsColorPanelVisible() const { return false; }
    // The parent of the databases' option sheets: the databases panel while
    // it is shown, else the window itself.
    virtual QWidget* ActiveDatabaseWindow() { return this; }
    // The View tool, as its command sets it.
    virtual void ViewTriggered() = 0;
    // Closes the current document (the user may be asked to save it first).
    virtual void CloseTriggered() {}
    // The action that shows the property panel ("Properties"); null when
    // the window has none.
    virtual QAction* PropertiesAction() const { return nullptr; }
    virtual bool IsBuildPanelVisible() const = 0;

    // The 3-D view: null while there is none; its picture at factor times its
    // size (null when it cannot draw); fitted to the whole scene.
    virtual QOpenGLWidget* ViewWidget() const = 0;
    virtual QImage ViewImage(int factor) = 0;
    virtual void FitViewToScene() = 0;

    bool m_deleteKeyDown = false;
    bool m_insertKeyDown = false;
};
