/*
 * Sets up the top-level window around the 3-D view and passes refresh requests on to that view.
 * The constructor registers the window with the session, creates the view, restores the stored
 * geometry and then runs the first refreshes; the destructor takes the registration back. The
 * panel refreshes are empty, so a refresh of everything comes down to a repaint of the view.
 */
#include "gui/shell/MainWindow.h"

#include "core/storage/Preferences.h"
#include "gui/shell/GLWorkspace.h"
#include "gui/shell/MsgBox.h"
#include "gui/shell/QuorDoc.h"
#include "gui/shell/QuorSession.h"

#include <QSettings>
#include <QTimer>

int AnimationIntervalMs(int framesPerSecond)
{
    // A rate of 0 or less would divide by zero or give a negative interval, hence the floor of 1.
    // The division drops the remainder: 30 frames a second give 33 ms.
    return 1000 / (framesPerSecond < 1 ? 1 : framesPerSecond);
}

CMainWindow::CMainWindow()
{
    CQuorSession::SetMainWindow(this);
    GetPreferences().m_webApplication = "firefox";
    GetPreferences().m_documentViewer = "xpdf";
    // The view becomes a child of the window as its central widget.
    m_pGLWorkspace = new CGLWorkspace;
    // The window takes ownership of its central widget, so the destructor does not delete the
    // view.
    setCentralWidget(m_pGLWorkspace);
    ReadWindowSettings();
    UpdateMenus();
    setWindowTitle(tr("Quorvat Verdant Graphical User Interface"));
    UpdateGL();
    RefreshAnimateBar();
}

CMainWindow::~CMainWindow()
{
    CQuorSession::SetMainWindow(nullptr);
}

void CMainWindow::ReadWindowSettings()
{
    QSettings settings;
    const QPoint position = settings.value("MainWindowPosition", QPoint(20, 20)).toPoint();
    const QSize size = settings.value("MainWindowSize", QSize(1024, 768)).toSize();
    // The position is set again after the resize, so that the stored position is the last geometry
    // request made.
    move(position);
    resize(size);
    move(position);
}

bool CMainWindow::event(QEvent* pEvent)
{
    // A message event ends here: true is returned even when the cast fails, so the base class does
    // not see this event type.
    if (pEvent->type() == static_cast<QEvent::Type>(kMsgEventType)) {
        if (auto* pMessage = dynamic_cast<CMsgEvent*>(pEvent))
            pMessage->m_box.Display();
        return true;
    }
    return QMainWindow::event(pEvent);
}

void CMainWindow::UpdateMenus()
{
    // The menus and tool bars are built with the actions.
}

void CMainWindow::UpdateGL()
{
    // update() only schedules a repaint, so several refreshes in a row can end in a single paint.
    if (m_pGLWorkspace != nullptr)
        m_pGLWorkspace->update();
}

void CMainWindow::RefreshAnimateBar()
{
    // The mode bar is built with the tool modes.
}

void CMainWindow::RefreshPropertyPanel() {}
void CMainWindow::RefreshSurfacesPanel() {}
void CMainWindow::RefreshSpectraPanel() {}
void CMainWindow::RefreshSimilaritiesPanel() {}
void CMainWindow::UpdateColorPanel(int /*target*/) {}

void CMainWindow::RefreshAllPanels()
{
    UpdateGL();
    RefreshAnimateBar();
    RefreshSurfacesPanel();
    RefreshPropertyPanel();
    RefreshSpectraPanel();
    RefreshSimilaritiesPanel();
}

void CMainWindow::ViewTriggered()
{
    // The tool modes come with the Model menu; the view shows the change.
    UpdateGL();
}

void CMainWindow::StartAnimationTimer()
{
    // Starting a timer that already runs restarts it, which is how a changed rate takes effect.
    if (m_pAnimateTimer != nullptr)
        m_pAnimateTimer->start(AnimationIntervalMs(GetPreferences().m_animationRate));
}

void CMainWindow::StopAnimationTimer()
{
    if (m_pAnimateTimer != nullptr)
        m_pAnimateTimer->stop();
}
