// Remote submission through a real single-node Slurm cluster that the test
// starts itself (see SlurmTestCluster.h) once for its cases and stops by the
// daemons' pids after them.  A daemon that cannot start fails every case
// with its log's last lines.
#include "JobProgramSupport.h"

#include "../gui/calc/MonitorTestSupport.h"
#include "GuiTestSupport.h"
#include "SlurmJob.h"
#include "SlurmTestCluster.h"
#include "gui/calc/SubmitDialog.h"
#include "gui/calc/SubmitJob.h"
#include "gui/calc/SubmitQuorvat.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/preferences/HostsIO.h"
#include "gui/preferences/HostsPrefs.h"
#include "gui/preferences/NewEditHostDialog.h"
#include "gui/preferences/PreferencesDialog.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <regex>

namespace {

using namespace jobtest;
using namespace slurmtest;

// The cluster is started once for the cases below and stopped after them.
class CSlurmSubmitTest : public ::testing::Test
{
protected:
    // gtest builds a new fixture object for each case, so the cluster hangs on static members. The
    // error text from Start is only stored here; SetUp turns it into a failure of each case.
    static void SetUpTestSuite()
    {
        s_pCluster = new CSlurmTestCluster();
        s_error = s_pCluster->Start();
    }
    // Stop ends the daemons, and the delete then removes the cluster's directory; the destructor's
    // own Stop finds no children left.
    static void TearDownTestSuite()
    {
        s_pCluster->Stop();
        delete s_pCluster;
        s_pCluster = nullptr;
    }
    // A fatal failure in SetUp keeps gtest from running the case's body, so no case submits to a
    // cluster that is not up.
    void SetUp() override { ASSERT_TRUE(s_error.empty()) << s_error; }

    std::string Registry() const { return ReadFileText(m_dir / "home/.quorvatrc/submit_quorvat"); }
    // The registry is read afresh at each try and searched as plain text, so the caller passes
    // enough of the colon-separated fields to single out its line.
    bool WaitForRegistry(const std::string& text)
    {
        return WaitFor([&] { return Registry().find(text) != std::string::npos; }, 120s);
    }

    static CSlurmTestCluster* s_pCluster;
    static std::string s_error;
    // Belongs to one case: HOME for the job programs lies below it, so one case's registry is not
    // seen by the next.
    CTempDir m_dir;
};

CSlurmTestCluster* CSlurmSubmitTest::s_pCluster = nullptr;
std::string CSlurmSubmitTest::s_error;

// Goes the whole way in one process: submit, wait for the registry, poll for the messages, then
// reload the document and read its energy. The inner block ends the poll and the job before the
// session's documents are closed.
TEST_F(CSlurmSubmitTest, ASubmittedDocumentRunsOnTheNodeAndIsReportedAndReloaded)
{
    // Missing programs are reported here at once instead of as a registry line that does not come
    // within two minutes.
    const std::string programs = QUORVAT_SUPPORT_DIR "/Contents/SharedSupport";
    for (const char* program : {"qv_submit", "quorvatd", "DodEziDaza"})
        ASSERT_EQ(::access((programs + "/" + program).c_str(), X_OK), 0) << program << " is missing";
    ASSERT_EQ(::access("/usr/bin/mopac", X_OK), 0) << "the engine mopac is not installed";
    std::filesystem::create_directories(m_dir / "home");
    // Registry() reads below this same directory, so HOME must be set before anything is
    // submitted.
    CEnvironmentGuard home("HOME", (m_dir / "home").c_str());
    CEnvironmentGuard submit("QUOR_SUBMIT", programs.c_str());
    CJobEnvironment jobs;
    CConfigHomeGuard config;
    CQuorSession session;
    g_pSession = &session;
    CStatusWindow window;
    CQuorSession::SetMainWindow(&window);
    CQueuedAnswers answers;

    const std::string path = m_dir / "h2.quorvat";
    WriteListDocument(path, {{"h2", kH2Xyz, "SOPT PM3"}}, false);
    {
        // The poll first: it names this front end to the job programs.
        CSubmitQuorvat poll;
        // Each reading of the clock is one second later than the last (1001, 1002, ...), so time
        // passes for the poll without a real wait.
        std::time_t now = 1000;
        poll.SetClock([&now] { return ++now; });
        CSubmitJob job;
        ASSERT_TRUE(job.IsRunning());
        ASSERT_TRUE(session.OpenFile(path));
        CQuorDoc* pDocument = CQuorSession::CurrentDocument();
        // The host is the NodeName that the cluster's slurm.conf gives its single node.
        ASSERT_EQ(job.Submit("qvnode"), 1);
        // The watcher's line, beside the runner's own (which names no front end).
        ASSERT_TRUE(WaitForRegistry(":qvnode:" + std::to_string(::getpid()) + ":completed:"))
            << Registry();
        // With uid 0, pid 4321 and job 2 this wants "0:h2:2:qvnode:4321:pending:" and later
        // "0:h2:2:qvnode:4321:completed:". The back-reference \1 ties both lines to the same job
        // id, and [\s\S]* lets other lines stand between them, since a dot would stop at a line
        // end.
        const std::string prefix = std::to_string(::getuid()) + ":h2:";
        const std::regex lines(prefix + "([0-9]+):qvnode:" + std::to_string(::getpid()) +
                               ":pending:\n[\\s\\S]*" + prefix + "\\1:qvnode:" +
                               std::to_string(::getpid()) + ":completed:\n");
        EXPECT_TRUE(std::regex_search(Registry(), lines)) << Registry();
        // The answers must be waiting before the poll runs, one for each of the two messages it
        // brings up.
        answers.Queue("OK");
        answers.Queue("OK");
        // The registry already holds both the pending and the completed line, so a single poll
        // reports both, in that order.
        poll.PollJobStatus();
        std::vector<std::string> shown;
        for (const CAskedQuestion& asked : answers.Asked())
            shown.push_back(asked.m_text);
        EXPECT_EQ(shown, (std::vector<std::string>{"Job h2 has been submitted", "Job h2 has completed"}));
        // The completed line alone does not show that the document is free again, so it is updated
        // repeatedly until its in-use state clears; the results are read only after that.
        ASSERT_TRUE(WaitFor(
            [&] {
                pDocument->UpdateDocument();
                return !pDocument->m_inUse;
            },
            30s));
        ASSERT_EQ(pDocument->MoleculeCount(), 1);
        double energy = 0.0;
        EXPECT_TRUE(pDocument->GetMolecule(0)->GetEnergy(&energy, 1));
        // The variable starts at 0.0, so a value that was never filled in fails here as well as a
        // NaN or an infinity.
        EXPECT_TRUE(std::isfinite(energy) && energy != 0.0) << energy;
        // The job's own output lies beside the document.
        bool output = false;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
            output = output || entry.path().extension() == ".out";
        EXPECT_TRUE(output);
    }
    // The window and the session are locals of this case, so the global pointers to them are
    // cleared before they go out of scope.
    CloseAllDiscarding(session);
    CQuorSession::SetMainWindow(nullptr);
    g_pSession = nullptr;
}

// The host name travels from the preferences page to the hosts file, back through a fresh read
// into the chooser, and from there into Submit; no step is handed the name directly except the
// first.
TEST_F(CSlurmSubmitTest, AHostEnteredInThePreferencesTakesASubmittedDocumentToCompletion)
{
    const std::string programs = QUORVAT_SUPPORT_DIR "/Contents/SharedSupport";
    for (const char* program : {"qv_submit", "quorvatd", "DodEziDaza"})
        ASSERT_EQ(::access((programs + "/" + program).c_str(), X_OK), 0)
            << program << " is missing";
    ASSERT_EQ(::access("/usr/bin/mopac", X_OK), 0) << "the engine mopac is not installed";
    std::filesystem::create_directories(m_dir / "home");
    CEnvironmentGuard home("HOME", (m_dir / "home").c_str());
    CEnvironmentGuard submit("QUOR_SUBMIT", programs.c_str());
    CJobEnvironment jobs;
    CConfigHomeGuard config;
    CQuorSession session;
    g_pSession = &session;
    CStatusWindow window;
    CQuorSession::SetMainWindow(&window);
    // The host preferences are shared by the whole process, so hosts left by another case would
    // spoil the row count below.
    GetHostsPrefs().Clear();
    {
        // Entered on the hosts page and applied: the hosts file names it.
        CPreferencesDialog preferences(nullptr);
        preferences.Initialize(false);
        CQueuedAnswers answers;
        // Queued before the click, because the click brings up the dialog that this action fills
        // in and accepts. The cast to a reference throws if some other dialog appears.
        answers.QueueAction([](QDialog& dialog) {
            auto& editor = dynamic_cast<CNewEditHostDialog&>(dialog);
            editor.HostCombo()->setEditText("qvnode");
            editor.accept();
        });
        preferences.findChild<QPushButton*>("m_pHostsNewButton")->click();
        ASSERT_TRUE(preferences.applyClicked());
    }
    EXPECT_NE(ReadFileText(m_dir / "home/.quorvatrc/hosts.xml")
                  .find("<host name=\"qvnode\" protocol=\"ssh/scp\" default=\"yes\"/>"),
              std::string::npos);
    // The next start-up reads it, and the Submit command's chooser offers it.
    GetHostsPrefs().Clear();
    // The list was emptied just before, so the single row in the chooser can only come from the
    // file.
    ASSERT_TRUE(CHostsIO::Read());
    std::string host;
    {
        CSubmitDialog chooser(nullptr);
        ASSERT_EQ(chooser.HostsTable()->rowCount(), 1);
        EXPECT_EQ(chooser.HostsTable()->item(0, 0)->text(), "qvnode");
        chooser.HostsTable()->selectRow(0);
        host = chooser.SelectedHost();
    }
    ASSERT_EQ(host, "qvnode");

    const std::string path = m_dir / "h2.quorvat";
    WriteListDocument(path, {{"h2", kH2Xyz, "SOPT PM3"}}, false);
    {
        CSubmitQuorvat poll;
        std::time_t now = 1000;
        poll.SetClock([&now] { return ++now; });
        CSubmitJob job;
        ASSERT_TRUE(job.IsRunning());
        ASSERT_TRUE(session.OpenFile(path));
        CQuorDoc* pDocument = CQuorSession::CurrentDocument();
        ASSERT_EQ(job.Submit(QString::fromStdString(host)), 1);
        // An EXPECT, so that the clean-up at the end still runs when the line does not come.
        EXPECT_TRUE(WaitForRegistry(":qvnode:" + std::to_string(::getpid()) + ":completed:"))
            << Registry();
        EXPECT_TRUE(WaitFor(
            [&] {
                pDocument->UpdateDocument();
                return !pDocument->m_inUse;
            },
            30s));
    }
    GetHostsPrefs().Clear();
    CloseAllDiscarding(session);
    CQuorSession::SetMainWindow(nullptr);
    g_pSession = nullptr;
}

// Runs the server program directly, without a front end; the 4242 given as BUILDER_PID is the
// number expected in the registry's front-end field.
TEST_F(CSlurmSubmitTest, ACancelledJobIsAnErrorWithItsState)
{
    std::filesystem::create_directories(m_dir / "home");
    std::filesystem::create_directories(m_dir / "runtime");
    ::chmod((m_dir / "runtime").c_str(), 0700);
    // The node's only processor is taken, so the job waits and can be cancelled.
    const std::string blocker = ParseSubmittedJobId(Capture(
        {"sbatch", "--parsable", "--output=/dev/null", "--wrap", "sleep 300"}));
    // Without the blocker the job could start and finish before scancel reaches it. Its 300
    // seconds outlast the 120 that the registry is waited for.
    ASSERT_FALSE(blocker.empty());
    const std::string path = m_dir / "h2.quorvat";
    WriteListDocument(path, {{"h2", kH2Xyz, "SOPT PM3"}});
    CProgramRun server({QUORVAT_SUPPORT_DIR "/Contents/SharedSupport/quorvatd", path, "--host",
                        "qvnode", "--remote-name", "h2.KV000001.P000001.h-u.quorvat"},
                       {"HOME=" + m_dir / "home", "XDG_RUNTIME_DIR=" + m_dir / "runtime",
                        "BUILDER_PID=4242"},
                       m_dir / "stderr");
    // The server returns while the job is still pending, so the registry can be read straight
    // away.
    EXPECT_EQ(server.Wait(), 0) << ReadFileText(m_dir / "stderr");
    std::smatch match;
    // The match keeps iterators into this string, so it has to be a named one that lives until the
    // id is taken from it.
    const std::string pending = Registry();
    ASSERT_TRUE(std::regex_search(pending, match, std::regex(":h2:([0-9]+):qvnode:4242:pending:")))
        << pending;
    const std::string id = match[1];
    Capture({"scancel", id});
    // Kept rather than asserted on the spot: the blocker must be cancelled first, or a failure
    // here would leave the only processor taken for a later case.
    const bool ended = WaitForRegistry(":error:");
    Capture({"scancel", blocker});
    ASSERT_TRUE(ended) << Registry();
    EXPECT_NE(Registry().find(":h2:" + id + ":qvnode:4242:error:CANCELLED ExitCode="),
              std::string::npos)
        << Registry();
    // A cancelled job has to free its document just as a completed one does.
    EXPECT_TRUE(WaitFor([&] { return !HasInUseMarker(path); }, 10s));
}

} // namespace
