// The job monitor window's Cancel List on a list queued behind a running one,
// with the real list runner (a stand-in engine), the real job monitor and
// both document forms: the cancelled list ends at once and never runs.
#include "gui/calc/MonitorWindow.h"

#include "gui/calc/MonitorTreeItem.h"
#include "gui/calc/MonitorTreeModel.h"

#include "JobProgramSupport.h"
#include "MonitorTestSupport.h"

#include "core/jobfiles/ListPidTable.h"
#include "core/jobfiles/MonitorMessages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace jobtest;
using namespace std::chrono_literals;

// The parts are chained by ports: the monitor is told the front end's port and each list runner
// the monitor's, so StartMonitor must succeed before Arguments gives a usable command line.
class CMonitorCancelTest : public ::testing::TestWithParam<EDocumentForm>
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir / "bin");
        std::filesystem::create_directories(m_dir / "home");
        // Each engine run leaves a line naming its input's title.
        const std::string engine = m_dir / "bin/mopac";
        // The script adds a line to runs when it starts and then polls until the file go exists.
        // So the test decides how long the first list stays in progress, and the lines in runs
        // count the engine starts.
        WriteFileText(engine, "#!/bin/sh\necho run >> '" + m_dir / "runs" + "'\nwhile [ ! -e '" +
                                  m_dir / "go" + "' ]; do sleep 0.05; done\nexit 1\n");
        ::chmod(engine.c_str(), 0755);
    }
    void TearDown() override
    {
        // The pid stays 0 when StartMonitor found no monitor, and kill with pid 0 would hit the
        // test's own process group.
        if (m_monitorPid > 0)
            ::kill(m_monitorPid, SIGKILL);
    }

    std::vector<std::string> Environment() const
    {
        // The private bin directory comes first on the PATH, so its mopac script is found before
        // an installed one. XDG_RUNTIME_DIR is passed on so that the programs started here share
        // the job directory the window reads.
        return {"PATH=" + m_dir / "bin" + ":/usr/bin:/bin", "HOME=" + m_dir / "home",
                "XDG_RUNTIME_DIR=" + std::string(std::getenv("XDG_RUNTIME_DIR"))};
    }
    std::vector<std::string> Arguments(const std::string& document) const
    {
        return {QUORVAT_LIST_RUNNER,        document, "-v", "4",  "-g",
                std::to_string(::getpid()), "-r",     "P4", "-m", std::to_string(m_monitorPort)};
    }
    void StartMonitor()
    {
        CProgramRun start({QUORVAT_JOB_MONITOR, "-P", std::to_string(::getpid()), "-R",
                           std::to_string(m_frontEnd.Port())},
                          Environment(), m_dir / "monitor.stderr");
        ASSERT_EQ(start.Wait(), 0);
        const std::string prefix = "QuorvatJobMonitor_";
        for (const auto& file : std::filesystem::directory_iterator(m_jobs.JobDirectory())) {
            const std::string name = file.path().filename().string();
            // The file's name ends in the monitor's pid and its text is the port:
            // QuorvatJobMonitor_4321 gives 4321. Names with a dot are passed over.
            if (name.rfind(prefix, 0) == 0 && name.find('.') == std::string::npos)
                m_monitorPid = std::atoi(name.c_str() + prefix.size());
        }
        ASSERT_GT(m_monitorPid, 0);
        m_monitorPort = std::atoi(
            ReadFileText(m_jobs.JobDirectory() + "/" + prefix + std::to_string(m_monitorPid))
                .c_str());
        ASSERT_GT(m_monitorPort, 0);
    }
    // The list row of the description, as the window shows it now.
    QModelIndex ListRow(const std::string& description)
    {
        (void)ReadMonitorBlock(*m_window.Model());
        // The read above may add or drop rows, so an index from an earlier call must not be kept;
        // callers ask again each time.
        CMonitorTreeModel& model = *m_window.Model();
        for (int row = 0; row < model.rowCount(QModelIndex()); ++row) {
            const QModelIndex index = model.index(row, 0, QModelIndex());
            if (model.ItemOf(index)->m_desc == description)
                return index;
        }
        return QModelIndex();
    }
    std::string Status(const std::string& description)
    {
        const QModelIndex index = ListRow(description);
        return index.isValid() ? m_window.Model()->ItemOf(index)->m_status : std::string();
    }

    CTempDir m_dir;
    // Declared ahead of the window, so the private job directory is in place before the window is
    // built and outlives it.
    CJobEnvironment m_jobs;
    CMonitorListener m_frontEnd;
    CMonitorWindow m_window;
    int m_monitorPid = 0;
    int m_monitorPort = 0;
};

TEST_P(CMonitorCancelTest, ACancelledQueuedListEndsAtOnceAndNeverRuns)
{
    StartMonitor();
    // An ASSERT inside StartMonitor leaves just that function, so the test has to stop here
    // itself.
    ASSERT_FALSE(HasFatalFailure());
    const std::string extension = GetParam() == EDocumentForm::Folder ? ".quordir" : ".quorvat";
    const std::string first = m_dir / ("first" + extension);
    const std::string second = m_dir / ("second" + extension);
    WriteListDocument(first, {{"acetone", kWaterXyz, "SOPT AM1"}}, true, GetParam());
    WriteListDocument(second, {{"water", kWaterXyz, "SOPT AM1"}}, true, GetParam());
    CProgramRun one(Arguments(first), Environment(), m_dir / "stderr1");
    // The first engine must be running before the second list is submitted, or the second might be
    // the one to run. The wait gives up after about 60 seconds (2400 times 25 ms).
    for (int i = 0; i < 2400 && !std::filesystem::exists(m_dir / "runs"); ++i)
        std::this_thread::sleep_for(25ms);
    ASSERT_TRUE(std::filesystem::exists(m_dir / "runs")) << ReadFileText(m_dir / "stderr1");
    CProgramRun two(Arguments(second), Environment(), m_dir / "stderr2");
    // The runners send their rows in batches: wait for both.
    for (int i = 0; i < 2400 && (Status("second") != "Pending" || Status("first") != "In Progress");
         ++i)
        std::this_thread::sleep_for(25ms);
    ASSERT_EQ(Status("second"), "Pending");
    EXPECT_EQ(Status("first"), "In Progress");
    EXPECT_EQ(m_window.MenuEntries(ListRow("second")),
              (QStringList{"Start List \"second\"", "Cancel List \"second\""}));

    m_window.RunMenuEntry(ListRow("second"), "Cancel List \"second\"");
    int status = -1;
    ASSERT_TRUE(two.WaitAtMost(20s, status)) << m_jobs.Log();
    EXPECT_EQ(status, 0) << ReadFileText(m_dir / "stderr2");
    for (int i = 0; i < 400 && Status("second") != "Cancelled"; ++i)
        std::this_thread::sleep_for(25ms);
    EXPECT_EQ(Status("second"), "Cancelled");
    EXPECT_FALSE(HasInUseMarker(second));
    EXPECT_EQ(Status("first"), "In Progress");

    // The script now ends with 1, yet its runner is expected to end with 0. Once the first list is
    // gone a second list still queued could start, so the check of runs has to come after this
    // wait.
    WriteFileText(m_dir / "go", "");
    EXPECT_EQ(one.Wait(), 0);
    // Only the first list's engine ever ran.
    EXPECT_EQ(ReadFileText(m_dir / "runs"), "run\n");
    EXPECT_EQ(Status("second"), "Cancelled");
    // Loading the document afresh shows that the reason was saved to disk, not just displayed in
    // the window.
    CLoadedDocument loaded(second);
    ASSERT_TRUE(loaded.IsLoaded());
    EXPECT_EQ(loaded.Find("water")->m_jobLog.FirstText(), "terminated by user request");
}

INSTANTIATE_TEST_SUITE_P(BothForms, CMonitorCancelTest,
                         ::testing::Values(EDocumentForm::Compound, EDocumentForm::Folder),
                         [](const ::testing::TestParamInfo<EDocumentForm>& info) {
                             return std::string(info.param == EDocumentForm::Folder ? "Folder"
                                                                                    : "Compound");
                         });

} // namespace
