// The Minimize tool: the main window starts a minimisation of the focus
// molecule and copies each published step into it.
#include "gui/window/MainWindow.h"

#include "core/calcsettings/Calculations.h"
#include "core/calcsettings/Keywords.h"
#include "core/compute/MinLibrary.h"
#include "core/model/DrawModel.h"
#include "core/molecule/Molecule.h"
#include "core/storage/DebugLog.h"
#include "core/storage/Preferences.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/view/GLWorkspace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

// Posts event 1001 to the main window for each note of the minimiser.  A
// child of the window, it is the minimiser's listener from its construction
// to its destruction, so nothing is posted to a window that has gone.
class CMinimizerEventPoster : public QObject, public CMinimizerListener
{
public:
    explicit CMinimizerEventPoster(CMainWindow* pWindow) : QObject(pWindow), m_pWindow(pWindow)
    {
        CMinLibrary::Instance().SetListener(this);
    }
    ~CMinimizerEventPoster() override { CMinLibrary::Instance().SetListener(nullptr); }
    CMinimizerEventPoster(const CMinimizerEventPoster&) = delete;
    CMinimizerEventPoster& operator=(const CMinimizerEventPoster&) = delete;

    void MinimizerStepped() override
    {
        QCoreApplication::postEvent(m_pWindow,
                                    new QEvent(static_cast<QEvent::Type>(kMinimizerEventType)));
    }

private:
    CMainWindow* m_pWindow = nullptr;
};

std::string MinimizeKeywordText(bool shiftHeld, bool testMode, const std::string& calculationLine)
{
    if (shiftHeld && testMode)
        return " " + TrimCopy(calculationLine) + " ";
    return " SECOND ";
}

void CMainWindow::MinimizeTriggered()
{
    static int s_calls = 0; // the debug line counts every call of the program run
    DebugLog("CMainWindow::MinimizeTriggered() %d\n", s_calls++);
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pFocus = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
    if (pFocus == nullptr)
        return;
    if (m_pMinimizerPoster == nullptr)
        m_pMinimizerPoster = new CMinimizerEventPoster(this);
    pFocus->SetVibration(0);
    SetToolMode(MODE_MINIMIZE);
    UpdateGL();
    UpdateMenus();
    CCalculations calculations;
    pFocus->GetCalculations(calculations);
    const bool shiftHeld = (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
    pDocument->Minimize(MinimizeKeywordText(shiftHeld, GetPreferences().m_testMode != 0,
                                            calculations.KeywordLine()));
    pDocument->UpdateMainWindow();
}

void CMainWindow::MinimizerStepped()
{
    CMinLibrary& minimizer = CMinLibrary::Instance();
    // A step of a running minimisation of a model of many atoms waits until
    // the view is due for its next frame, so that its frames take at most a
    // tenth of the time; no other step is posted meanwhile, and the timer
    // takes the newest one.  The end of the run is shown at once.
    const bool running = minimizer.IsActive();
    if (m_pGLWorkspace != nullptr) {
        const bool spaced = running && minimizer.AtomCount() > kManyAtoms;
        const int wait = spaced ? m_pGLWorkspace->AnimationWait() : 0;
        if (wait > 0) {
            if (m_pMinimizerStepTimer == nullptr) {
                m_pMinimizerStepTimer = new QTimer(this);
                m_pMinimizerStepTimer->setSingleShot(true);
                connect(m_pMinimizerStepTimer, &QTimer::timeout, this,
                        &CMainWindow::MinimizerStepped);
            }
            m_pMinimizerStepTimer->start(wait);
            return;
        }
        m_pGLWorkspace->SetAnimating(running);
    }
    if (m_pMinimizerStepTimer != nullptr)
        m_pMinimizerStepTimer->stop();
    // The next step may post again from here on: this handler reads the
    // newest values, whatever arrives meanwhile.
    minimizer.StepTaken();
    for (int i = 0; i < CQuorSession::DocumentCount(); ++i)
        if (CQuorDoc* pRunDocument = CQuorSession::GetDocumentAt(i))
            pRunDocument->MinimizerEnded();
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pFocus = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
    if (pFocus == nullptr)
        return;
    pFocus->PullMinimizerCoordinates();
    pDocument->UpdateMainWindow();
}
