/*
 * Turns three application events into calls on the main window or the session and consumes them by
 * returning true, even when there is no window or session to act; other events go on to QObject's
 * filter.
 */
#include "gui/window/AppEventHandler.h"

#include "gui/common/TextConversion.h"
#include "gui/document/QuorSession.h"
#include "gui/window/MainWindow.h"

#include <QFileOpenEvent>

bool CAppEventHandler::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    switch (pEvent->type()) {
    case QEvent::ApplicationActivate:
        // Starts the timer even if nothing animates; an idle tick stops it again.
        if (CMainWindow* pWindow = CMainWindow::Current())
            pWindow->StartAnimationTimer();
        return true;
    case QEvent::ApplicationDeactivate:
        if (CMainWindow* pWindow = CMainWindow::Current())
            pWindow->StopAnimationTimer();
        return true;
    case QEvent::FileOpen:
        // The opening code reports its own failures.
        if (g_pSession != nullptr)
            g_pSession->OpenFile(ToUtf8(static_cast<QFileOpenEvent*>(pEvent)->file()));
        return true;
    default:
        return QObject::eventFilter(pWatched, pEvent);
    }
}
