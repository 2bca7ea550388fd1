// The main window's custom events, keys, closing and timers.
#include "gui/window/MainWindow.h"

#include "core/storage/DebugLog.h"
#include "core/storage/Preferences.h"
#include "gui/calc/JobStatusEvent.h"
#include "gui/calc/SubmitQuorvat.h"
#include "gui/common/NameDatabase.h"
#include "gui/databases/StandardNamesDialog.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/preferences/ProgramSettings.h"
#include "gui/view/GLWorkspace.h"
#include "gui/window/StatusBar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace {
// A modal widget or a pop-up is up, or the user is typing into a line edit.
bool UserIsBusyElsewhere()
{
    // An open menu or the list of a combo box counts as a pop-up, so the timers hold still while
    // the user is choosing from one.
    return QApplication::activeModalWidget() != nullptr ||
           QApplication::activePopupWidget() != nullptr;
}

// Kept apart from UserIsBusyElsewhere because typing pauses the animation but not the polling of
// jobs. Without a focused widget the cast gives null and the answer is false.
bool TypingInLineEdit()
{
    return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
}
} // namespace

bool CMainWindow::event(QEvent* pEvent)
{
    const int type = pEvent->type();
    // A cheap range test picks out the program's own events; numbers inside the range without a
    // case fall to the default branch. The base class still receives every event afterwards.
    if (type >= kMinimizerEventType && type <= QV_USER_EVENT_SUBMITLAUNCH)
        HandleCustomEvent(*pEvent);
    return QMainWindow::event(pEvent);
}

void CMainWindow::HandleCustomEvent(QEvent& event)
{
    switch (static_cast<int>(event.type())) {
    case kMinimizerEventType:
        MinimizerStepped();
        break;
    case kNameIndexEventType:
        // The remembered names have to go before the status is refreshed, or the refresh could
        // show answers from the old index.
        m_statusAnswers.ForgetNames();
        // The popup's record handles go stale with a reload.
        m_pStatusBar->NamesPopup()->ForgetEntry();
        RefreshDatabasesStatus();
        // What the loaders had to say (a bad directory list, an index file of
        // another version, too many directories).
        for (CNameDatabase* pIndex : {&MoleculeNameIndex(), &ReactionNameIndex()}) {
            // A fresh box for each index keeps the messages of the two apart.
            CMsgBox box;
            pIndex->TakeMessages(box);
            box.Display();
        }
        break;
    case kMsgEventType:
        // The event number does not prove the class, so the cast is checked and an event of
        // another class is ignored.
        if (auto* pMessage = dynamic_cast<CMsgEvent*>(&event))
            pMessage->m_box.Display();
        break;
    case kLowerGLEventType:
        LowerGL();
        break;
    case kUpdateMenusEventType:
        UpdateMenus();
        break;
    case kJobStatusEventType:
        if (auto* pStatus = dynamic_cast<JobStatusEvent*>(&event))
            ShowJobStatusMessage(pStatus->m_message, pStatus->m_informativeText);
        break;
    case QV_USER_EVENT_SUBMITSAVE:
        DebugLog("CMainWindow::event: handling QV_USER_EVENT_SUBMITSAVE\n");
        SubmitTriggered();
        break;
    case QV_USER_EVENT_SUBMITLAUNCH:
        HandleSubmitLaunch();
        break;
    default:
        // 1002-1007 belong to progress dialogs; 1013 ends the save that posted it.
        break;
    }
}

void CMainWindow::HandleSubmitLaunch()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    DebugLog("CMainWindow::event: handling QV_USER_EVENT_SUBMITLAUNCH\n");
    // View mode is entered only after a successful launch, while the refresh below happens either
    // way.
    if (m_pJobs->LaunchSaved())
        ViewTriggered();
    if (pDocument != nullptr)
        pDocument->UpdateMainWindow();
}

void CMainWindow::ToggleStereo(int value)
{
    CPreferences& preferences = GetPreferences();
    // Asking for the active value switches stereo off. From 0, key 4 gives 2, key 3 then gives 1,
    // and key 3 again gives 0. The result of saving is dropped, so the change applies for this
    // session even if it cannot be stored.
    preferences.m_stereo = preferences.m_stereo == value ? 0 : value;
    (void)SaveProgramPreferences();
    UpdateGL();
}

void CMainWindow::keyPressEvent(QKeyEvent* pEvent)
{
    // Repeats are ignored for the stereo keys, as holding one would otherwise flip the display and
    // save the preferences over and over. The selection keys accept them, so holding Page Up keeps
    // stepping.
    const bool repeated = pEvent->isAutoRepeat();
    switch (pEvent->key()) {
    case Qt::Key_Delete:
        if (!repeated)
            m_deleteKeyDown = true;
        break;
    case Qt::Key_Insert:
        if (!repeated)
            m_insertKeyDown = true;
        break;
    case Qt::Key_3:
        if (!repeated)
            ToggleStereo(1);
        break;
    case Qt::Key_4:
        if (!repeated)
            ToggleStereo(2);
        break;
    case Qt::Key_Home:
        if (g_pSession != nullptr)
            g_pSession->SelectFirst();
        break;
    case Qt::Key_End:
        if (g_pSession != nullptr)
            g_pSession->SelectLast();
        break;
    case Qt::Key_PageUp:
        if (g_pSession != nullptr)
            g_pSession->SelectNext();
        break;
    case Qt::Key_PageDown:
        if (g_pSession != nullptr)
            g_pSession->SelectPrevious();
        break;
    default:
        break;
    }
    QMainWindow::keyPressEvent(pEvent);
}

void CMainWindow::keyReleaseEvent(QKeyEvent* pEvent)
{
    // A held key can produce release events between its repeats; skipping those keeps the flag
    // true until the key is really let go.
    if (!pEvent->isAutoRepeat()) {
        if (pEvent->key() == Qt::Key_Delete)
            m_deleteKeyDown = false;
        else if (pEvent->key() == Qt::Key_Insert)
            m_insertKeyDown = false;
    }
    QMainWindow::keyReleaseEvent(pEvent);
}

void CMainWindow::moveEvent(QMoveEvent* pEvent)
{
    // Move and resize events can arrive while the window has no status bar.
    if (m_pStatusBar != nullptr)
        m_pStatusBar->mainGeometryChanged();
    QMainWindow::moveEvent(pEvent);
}

void CMainWindow::resizeEvent(QResizeEvent* pEvent)
{
    if (m_pStatusBar != nullptr)
        m_pStatusBar->mainGeometryChanged();
    QMainWindow::resizeEvent(pEvent);
}

void CMainWindow::closeEvent(QCloseEvent* pEvent)
{
    // Comes before any teardown: if the documents are not all closed, the event is ignored and the
    // panels, settings and name indexes are still untouched.
    if (g_pSession != nullptr && !g_pSession->CloseAll()) {
        pEvent->ignore();
        return;
    }
    m_panels.CloseAll();
    WriteWindowSettings();
    // Both indexes, so that no loader thread is left running into the
    // program's teardown.
    MoleculeNameIndex().Shutdown();
    ReactionNameIndex().Shutdown();
    m_statusAnswers.ForgetNames();
    pEvent->accept();
}

bool CMainWindow::ButtonHeldInView() const
{
    // Without a workspace no button can be held, so the timers are not blocked.
    return m_pGLWorkspace != nullptr && !m_pGLWorkspace->m_idle;
}

void CMainWindow::AnimateTimeout()
{
    // Returning before Step also leaves the animation clock where it is, so the animation pauses
    // instead of jumping ahead later.
    if (UserIsBusyElsewhere() || TypingInLineEdit())
        return;
    switch (m_animationClock.Step(ButtonHeldInView())) {
    case CAnimationClock::Tick::Stepped:
        // A step refreshes the menus and panels along with the view; a vibration tick redraws the
        // view alone, which keeps the frequent case cheap.
        UpdateMenus();
        UpdateGL();
        RefreshAnimateBar();
        RefreshPropertyPanel();
        RefreshSpectraPanel();
        RefreshSurfacesPanel();
        break;
    case CAnimationClock::Tick::Vibrated:
        UpdateGL();
        break;
    case CAnimationClock::Tick::Idle:
        break;
    }
}

void CMainWindow::JobMonitorTimeout()
{
    // Skips this poll altogether while the user is dragging in the view or has a dialog or menu
    // open.
    if (ButtonHeldInView() || UserIsBusyElsewhere())
        return;
    m_pJobs->SubmitQuorvat().PollJobStatus();
}
