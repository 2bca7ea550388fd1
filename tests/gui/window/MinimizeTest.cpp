// The Minimize tool in the main window, with the stand-in minimiser library
// of its own support directory.  The tests hold the library between steps and
// let steps go one at a time, then wait for the main window's events.
#include "gui/window/MainWindow.h"

#include "MainWindowFixture.h"
#include "core/compute/MinLibrary.h"
#include "core/model/Center.h"
#include "core/molecule/Molecule.h"
#include "core/storage/DebugLog.h"
#include "core/storage/Preferences.h"
#include "core/storage/SettingsStore.h"
#include "core/model/StatusMessage.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/window/AnimateBar.h"
#include "gui/window/AnimateBarMinimize.h"
#include "platform/Library.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSettings>
#include <QStackedWidget>
#include <QToolButton>

#include <fstream>
#include <functional>
#include <sstream>

namespace {

// The stand-in's controls for tests.
struct CStandInControls
{
    // The casts fix each exported signature by hand and the compiler cannot check them, so a
    // change to the library's functions has to be repeated here and in the matching fields below.
    CStandInControls()
    {
        void* pLibrary = LoadDynamicLibrary("VUZar.dll");
        m_pHold =
            reinterpret_cast<void (*)(int)>(FindLibrarySymbol(pLibrary, "QvStandInHoldSteps"));
        m_pAllow =
            reinterpret_cast<void (*)(int)>(FindLibrarySymbol(pLibrary, "QvStandInAllowSteps"));
        m_pSoftKills =
            reinterpret_cast<int (*)()>(FindLibrarySymbol(pLibrary, "QvStandInSoftKillRequests"));
        m_pLastKeys =
            reinterpret_cast<const char* (*)()>(FindLibrarySymbol(pLibrary, "QvStandInLastKeys"));
    }
    // A test that drives the library asserts this first, because a single missing symbol would
    // leave a null function pointer to be called later.
    bool Loaded() const { return m_pHold && m_pAllow && m_pSoftKills && m_pLastKeys; }

    void (*m_pHold)(int) = nullptr;
    // Releases the given number of steps to a held run; the tests pass 1, so that one step can be
    // checked before the next begins.
    void (*m_pAllow)(int) = nullptr;
    // A running total, so a test reads it before it stops a run and then expects one more.
    int (*m_pSoftKills)() = nullptr;
    // The keyword text of the run started last, with its surrounding spaces.
    const char* (*m_pLastKeys)() = nullptr;
};

// Counts the minimiser's events that reach the window.
class CEventCounter : public QObject
{
public:
    // As a filter this runs before the window's own handler, but in the same dispatch. When
    // WaitFor next tests its condition, a counted event has therefore also been handled by the
    // window.
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() == kMinimizerEventType)
            ++m_count;
        // False lets the event go on to the window; true would swallow it and the molecule would
        // get no steps.
        return false;
    }
    int m_count = 0;
};

// Keeps the library held from construction to destruction, so that a run started by a test moves
// only when the test allows a step. Between two allowed steps the state is still and can be
// compared exactly.
class CMinimizeTest : public CMainWindowFixture
{
protected:
    CMinimizeTest() : CMainWindowFixture(QUORVAT_STANDIN_SUPPORT_DIR)
    {
        Window().installEventFilter(&m_events);
        // Held before the test body starts; otherwise a run could take steps before the first
        // check, and the expected event counts would depend on timing.
        m_controls.m_pHold(1);
    }
    ~CMinimizeTest() override
    {
        // No run may outlive the window it reports to.
        m_controls.m_pHold(0);
        // Lifting the hold lets a run that a test left unfinished go on to its end. The wait keeps
        // processing events meanwhile, because the window still has to receive what the run posts.
        EXPECT_TRUE(WaitFor([] { return !CMinLibrary::Instance().IsActive(); }));
        // Delivers what is still queued once the library is idle, while the window exists to
        // receive it.
        QCoreApplication::processEvents();
    }

    // Processes events until the condition holds; false after a minute.
    static bool WaitFor(const std::function<bool()>& condition)
    {
        QDeadlineTimer deadline(60000);
        // The condition is tested before any event is processed, so one that already holds returns
        // at once. Callers that need the queue emptied as well call processEvents themselves.
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        return true;
    }
    // Satisfied by count or more events. It cannot show that too many came, which is why tests
    // compare m_count exactly afterwards.
    bool WaitForEvents(int count)
    {
        return WaitFor([this, count] { return m_events.m_count >= count; });
    }

    CStandInControls m_controls;
    CEventCounter m_events;
};

} // namespace

// First in the file: the call counter starts at 0 in the test's process.
TEST_F(CMinimizeTest, DebugLineCountsEveryCallFromZero)
{
    ASSERT_TRUE(m_controls.Loaded());
    CTempDir directory;
    const std::string logPath = directory.Path() + "/debug.log";
    CMemorySettingsStore store;
    // The log path comes from a store in memory, so the test neither reads nor changes the user's
    // settings.
    store.SetValue("VEZevurerDebug", logPath);
    OpenDebugLog(store);
    m_pWindow->MinimizeTriggered(); // no document: only the line
    CQuorDoc* pDocument = WaterDocument(1);
    m_pWindow->MinimizeTriggered();
    EXPECT_TRUE(pDocument->GetFocus()->IsMinimizing());

    // Nothing closes the log before this read, so a line has to be in the file by the time
    // MinimizeTriggered returns.
    std::ifstream log(logPath);
    std::stringstream text;
    text << log.rdbuf();
    const std::string all = text.str();
    // The newline belongs to the pattern: without it the search for call 1 would also match call
    // 10.
    const size_t first = all.find("CMainWindow::MinimizeTriggered() 0\n");
    const size_t second = all.find("CMainWindow::MinimizeTriggered() 1\n");
    EXPECT_NE(first, std::string::npos) << all;
    EXPECT_NE(second, std::string::npos) << all;
    // Order alone is not enough: with the second line missing, second is npos, the largest size_t,
    // and this check would pass. The two checks against npos rule that out.
    EXPECT_LT(first, second);
}

// Walks a whole run one step at a time. A run of n steps must give n events and then one more for
// its end, with the document locked and its worker counted until then.
TEST_F(CMinimizeTest, EachStepIsOneEventAndTheEndOneMore)
{
    ASSERT_TRUE(m_controls.Loaded());
    CQuorDoc* pDocument = WaterDocument(1);
    CMolecule& molecule = *pDocument->GetFocus();
    const std::vector<double> start = Coordinates(molecule);
    // The centroid is kept because minimising may change the shape of the molecule but must not
    // let it drift; it is compared again after the run.
    double centre[3];
    molecule.m_geometry.GetCentroid(centre);

    m_pWindow->MinimizeTriggered();
    EXPECT_EQ(molecule.GetMode(), MODE_MINIMIZE);
    EXPECT_TRUE(CMinLibrary::Instance().IsActive());
    EXPECT_TRUE(pDocument->IsLocked());
    EXPECT_STREQ(m_controls.m_pLastKeys(), " SECOND ");
    EXPECT_TRUE(molecule.HasSavedGeometry()); // Undo brings back the start
    EXPECT_EQ(m_events.m_count, 0);

    int steps = 0;
    // The limit of 100 steps makes a run that does not converge fail in the checks below instead
    // of looping for ever.
    while (CMinLibrary::Instance().IsActive() && steps < 100) {
        m_controls.m_pAllow(1);
        ++steps;
        // Waiting for the event before looking at IsActive keeps the loop from allowing a further
        // step while this one is still under way.
        ASSERT_TRUE(WaitForEvents(steps));
        // Unreleased, the run has posted nothing beyond its steps, and the
        // document's worker stays counted between them (no reload meanwhile).
        if (CMinLibrary::Instance().IsActive()) {
            EXPECT_EQ(m_events.m_count, steps);
            EXPECT_TRUE(pDocument->Workers().IsBusy());
        }
    }
    // The converging step was followed by the end of the run.
    ASSERT_TRUE(WaitForEvents(steps + 1));
    // One more pass over the queue, so that a surplus event would be counted before the exact
    // comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_events.m_count, steps + 1);
    // With fewer steps the checks between steps would hardly have been exercised.
    EXPECT_GT(steps, 2);

    EXPECT_NE(Coordinates(molecule), start);
    double after[3];
    molecule.m_geometry.GetCentroid(after);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(after[k], centre[k], 1e-9);
    EXPECT_FALSE(pDocument->IsLocked());
    EXPECT_FALSE(pDocument->Workers().IsBusy());

    CStatusMessage status;
    // The mode is set before the call: GetPrompt is asked for the Minimize prompt, and the other
    // fields are read from what it fills in.
    status.m_mode = MODE_MINIMIZE;
    molecule.GetPrompt(status);
    // The stand-in library of the build says what it is.
    EXPECT_EQ(status.m_text, "Minimizer completed. This stand-in uses no force field.");
    EXPECT_EQ(status.m_type, 4);
    EXPECT_EQ(status.m_info, "Energy() = ");
    EXPECT_EQ(status.m_lockDisabled, 1);
    // The same value that MinimizeProgressValue gives for a finished run.
    EXPECT_EQ(status.m_count, 250);
    EXPECT_LE(status.m_number2, 1e-4);
}

// Leaving the tool in mid-run must ask the library to stop exactly once, keep the coordinates of
// the last delivered step, and still let the end event through.
TEST_F(CMinimizeTest, ViewDuringARunStopsItAndKeepsTheLastStep)
{
    ASSERT_TRUE(m_controls.Loaded());
    CQuorDoc* pDocument = WaterDocument(1);
    CMolecule& molecule = *pDocument->GetFocus();
    const int softKills = m_controls.m_pSoftKills();
    m_pWindow->MinimizeTriggered();
    m_controls.m_pAllow(1);
    ASSERT_TRUE(WaitForEvents(1));
    const std::vector<double> afterStep = Coordinates(molecule);

    m_pWindow->ViewTriggered();
    EXPECT_EQ(m_controls.m_pSoftKills(), softKills + 1);
    // The atoms are given up as soon as View is chosen, before the end event has been processed.
    EXPECT_EQ(CMinLibrary::Instance().AtomCount(), 0);
    ASSERT_TRUE(WaitForEvents(2)); // the end of the run still arrives
    QCoreApplication::processEvents();
    EXPECT_FALSE(CMinLibrary::Instance().IsActive());
    EXPECT_EQ(m_events.m_count, 2);
    // Compared without tolerance, so even a small late change to the coordinates would show.
    EXPECT_EQ(Coordinates(molecule), afterStep);
    EXPECT_EQ(molecule.GetMode(), MODE_VIEW);
}

// Without atoms there is nothing to minimise: the molecule still enters MODE_MINIMIZE, but the
// library stays idle.
TEST_F(CMinimizeTest, AnEmptyMoleculeRunsNothingAndKeepsTheTool)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    pDocument->NewMolecule(-1, "", true);
    m_pWindow->MinimizeTriggered();
    EXPECT_EQ(pDocument->GetFocus()->GetMode(), MODE_MINIMIZE);
    EXPECT_FALSE(CMinLibrary::Instance().IsActive());
}

TEST_F(CMinimizeTest, AnotherDocumentNeitherStartsASecondRunNorReceivesTheFirst)
{
    ASSERT_TRUE(m_controls.Loaded());
    CQuorDoc* pFirst = WaterDocument(1);
    m_pWindow->MinimizeTriggered();
    ASSERT_TRUE(CMinLibrary::Instance().IsActive());

    // Same atom count, another molecule: refused without a word (a question
    // would fail the test), and the first run's steps do not reach it.
    CQuorDoc* pSecond = WaterDocument(1);
    // MinimizeTriggered works on the current document, so without this the second call below could
    // hit the first document and prove nothing.
    ASSERT_EQ(CQuorSession::CurrentDocument(), pSecond);
    CMolecule& other = *pSecond->GetFocus();
    const std::vector<double> otherStart = Coordinates(other);
    const std::vector<double> firstStart = Coordinates(*pFirst->GetFocus());
    m_pWindow->MinimizeTriggered();
    EXPECT_EQ(other.GetMode(), MODE_MINIMIZE);
    m_controls.m_pAllow(1);
    // The window does receive this step's event, but while another document is current it changes
    // neither molecule, as the next two checks show.
    ASSERT_TRUE(WaitForEvents(1));
    EXPECT_EQ(Coordinates(other), otherStart);
    EXPECT_EQ(Coordinates(*pFirst->GetFocus()), firstStart);
    EXPECT_TRUE(CMinLibrary::Instance().IsActive());

    // Back in the first document, the next step arrives.
    CQuorSession::MakeCurrent(pFirst);
    m_controls.m_pAllow(1);
    ASSERT_TRUE(WaitForEvents(2));
    EXPECT_NE(Coordinates(*pFirst->GetFocus()), firstStart);
}

// The keywords passed in are used only when both flags are set; the other three combinations give
// " SECOND ". The text used is trimmed and gets one space on each side, so "  OPT MMFF   " becomes
// " OPT MMFF ".
TEST(MinimizeKeywordText, SecondUnlessShiftInTestMode)
{
    struct Case
    {
        bool shift;
        bool testMode;
        const char* expected;
    };
    const Case cases[] = {{false, false, " SECOND "},
                          {true, false, " SECOND "},
                          {false, true, " SECOND "},
                          {true, true, " OPT MMFF "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shift) + std::to_string(c.testMode));
        EXPECT_EQ(MinimizeKeywordText(c.shift, c.testMode, "  OPT MMFF   "), c.expected);
    }
}

TEST(MinimizePage, ProgressAndEnergyOfAStep)
{
    struct Case
    {
        double convergence;
        bool finished;
        int progress;
    };
    // The unfinished rows with a positive convergence fit 170 - 20 * log10(convergence), rounded
    // and kept within 0 to 250: 0.01 gives 170 + 40 = 210, 0.5 gives 176, and 1e12 would give -70
    // and becomes 0. A finished run gives 250 whatever its convergence, and so does a negative
    // value.
    const Case cases[] = {{1.0, false, 170},   {0.01, false, 210}, {0.5, false, 176},
                          {100.0, false, 130}, {1e8, false, 10},   {0.0001, false, 250},
                          {1e-9, false, 250},  {0.5, true, 250},   {1e12, false, 0},
                          {1e300, false, 0},   {-1.0, false, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.convergence);
        EXPECT_EQ(MinimizeProgressValue(c.convergence, c.finished), c.progress);
    }
    // The energy is multiplied by 4.184, from kcal to kJ: -10.0 becomes -41.84, shown with four
    // decimals.
    EXPECT_EQ(MinimizeEnergyText(-10.0), "-41.8400 kJ/mol");
    EXPECT_EQ(MinimizeEnergyText(0.0), "0.0000 kJ/mol");
}

TEST_F(CMinimizeTest, ThePageFollowsTheRunAndStopEndsIt)
{
    ASSERT_TRUE(m_controls.Loaded());
    const CAnimateBar::CMinimizeControls& page = m_pWindow->AnimateBar()->MinimizePage();
    WaterDocument(1);
    m_pWindow->MinimizeTriggered();
    m_controls.m_pAllow(1);
    ASSERT_TRUE(WaitForEvents(1));
    EXPECT_EQ(m_pWindow->AnimateBar()->Pages()->currentIndex(), CAnimateBar::kMinimizePage);
    EXPECT_FALSE(page.m_pStopButton->isHidden());
    EXPECT_TRUE(page.m_pStop->isEnabled());
    EXPECT_EQ(page.m_pLabel->text(), "Energy() = ");
    // The run is held after its first step, so the library still reports the step that the page
    // has just shown.
    const CMinimizerStep step = CMinLibrary::Instance().GetStep();
    EXPECT_EQ(page.m_pEdit->text(), MinimizeEnergyText(step.m_energy));
    EXPECT_EQ(page.m_pProgress->value(), MinimizeProgressValue(step.m_convergence, false));

    const int softKills = m_controls.m_pSoftKills();
    {
        // The queued answer lives only in this block, so it cannot serve a question that comes
        // after it.
        CQueuedAnswers answers;
        answers.Queue("OK");
        page.m_pStopButton->click();
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(answers.Asked()[0].m_text, "Minimization aborted at your request.\n");
    }
    EXPECT_EQ(m_controls.m_pSoftKills(), softKills + 1);
    ASSERT_TRUE(WaitForEvents(2));
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.m_pStopButton->isHidden());
    EXPECT_EQ(page.m_pProgress->value(), 250);

    // Disabled, Stop does nothing: no question comes.
    page.m_pStop->trigger();
    // QAction::trigger() on a disabled action emits nothing, so the line above does not reach the
    // handler. Calling the handler directly tests its own check of the action.
    m_pWindow->AnimateBar()->MinimizeStopTriggered(page.m_pStop);
}
