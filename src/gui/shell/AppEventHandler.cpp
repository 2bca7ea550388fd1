/*
 * An event filter that starts and stops the main window's animation timer as the application gains
 * and loses focus, and opens files the system hands over. Handled events are consumed by returning
 * true, even when no window or session exists.
 */
#include "gui/shell/AppEventHandler.h"

#include "gui/shell/MainWindow.h"
#include "gui/shell/QuorSession.h"
#include "gui/shell/TextConversion.h"

#include <QFileOpenEvent>

bool CAppEventHandler::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    switch (pEvent->type()) {
    case QEvent::ApplicationActivate:
        if (CMainWindow* pWindow = CQuorSession::MainWindow())
            pWindow->StartAnimationTimer();
        return true;
    case QEvent::ApplicationDeactivate:
        if (CMainWindow* pWindow = CQuorSession::MainWindow())
            pWindow->StopAnimationTimer();
        return true;
    case QEvent::FileOpen:
        // The opening code reports its own failures.
        if (g_pSession != nullptr)
            g_pSession->OpenFile(ToUtf8(static_cast<QFileOpenEvent*>(pEvent)->file()));
        return true;
    default:
        // Other events take the default path, which lets them reach their target.
        return QObject::eventFilter(pWatched, pEvent);
    }
}
