/*
 * Checks the job monitor window from its generated forms to the signals its menu sends. Database
 * rows are built as text and either merged straight into the tree model or written to a file in a
 * private job directory, from which the window reads them. UpdateMonitor then counts the running
 * tasks and gathers CPU times, for which the tests use their own process or forked children. The
 * menu tests pair such rows with a list-PID table on disk, since stopping a job depends on both.
 * Tree rows are addressed by position, so they are looked up again after a merge.
 */
#include "gui/calc/MonitorWindow.h"

#include "MonitorTestSupport.h"
#include "core/jobfiles/ListPidTable.h"
#include "core/jobfiles/ProcessInfo.h"
#include "gui/calc/MonitorTreeModel.h"
#include "gui/calc/MonitorWindowForm.h"
#include "gui/calc/SubmitDialogForm.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A database row: identifier (list runner's pid in columns 30-37), position
// and tags.
std::string Row(int listPid, const std::string& position, const std::string& tags)
{
    // Eight hex digits and the closing null fit easily. Pid 1234 becomes 000004D2 in columns 30 to
    // 37, which puts the position at column 38 and, as positions here have 24 characters, the tags
    // at column 62.
    char pid[16];
    std::snprintf(pid, sizeof pid, "%08X", listPid);
    return std::string(30, 'J') + pid + position + tags;
}

std::vector<std::string> Block(std::vector<std::string> rows)
{
    // The rows come in by value, so the caller's vector stays without the closing line and can be
    // wrapped a second time, as the merging test does.
    rows.push_back("#closing line");
    return rows;
}

// The first field numbers the list, the second the molecule within it and the third the sub-job; a
// zero field means the row stands above that level. So 0001:0002 followed by zeros is the second
// molecule of the first list.
const char* const kList1 = "0001:0000:0000:0000:0000";
const char* const kMol11 = "0001:0001:0000:0000:0000";
const char* const kJob111 = "0001:0001:0001:0000:0000";
const char* const kMol12 = "0001:0002:0000:0000:0000";
const char* const kList2 = "0002:0000:0000:0000:0000";
const char* const kMol21 = "0002:0001:0000:0000:0000";

// Reads one level of the tree: the rows directly under the parent, without their children. An
// invalid parent gives the lists.
QStringList Column(const CMonitorTreeModel& model, const QModelIndex& parent, int column = 0)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(parent); ++row)
        texts << model.data(model.index(row, column, parent), Qt::DisplayRole).toString();
    return texts;
}

TEST(MonitorForms, MonitorWindowFormBuildsItsWidgetsOnTheHost)
{
    QWidget host;
    Ui::MonitorWindowClass form;
    form.setupUi(&host);
    EXPECT_EQ(host.objectName(), "MonitorWindowClass");
    EXPECT_EQ(host.size(), QSize(722, 238));
    EXPECT_EQ(host.windowTitle(), "Form");
    ASSERT_EQ(host.layout(), form.vboxLayout);
    EXPECT_EQ(form.vboxLayout->objectName(), "vboxLayout");
    EXPECT_EQ(form.vboxLayout->itemAt(0)->widget(), form.m_pStatusLabel);
    EXPECT_EQ(form.vboxLayout->itemAt(1)->widget(), form.m_pTreeView);
    EXPECT_EQ(form.m_pStatusLabel->text(), "TextLabel");
    EXPECT_EQ(form.m_pTreeView->objectName(), "m_pTreeView");
    EXPECT_EQ(form.m_pStatusLabel->parent(), &host);

    QWidget named;
    // setupUi names a host that has no name, as above, but must leave an existing name alone.
    named.setObjectName("Kept");
    Ui::MonitorWindowClass other;
    other.setupUi(&named);
    EXPECT_EQ(named.objectName(), "Kept");
}

TEST(MonitorForms, SubmitDialogFormHasTheHostTableAndTwoButtons)
{
    QDialog host;
    Ui::SubmitDialog form;
    form.setupUi(&host);
    EXPECT_EQ(host.objectName(), "SubmitDialog");
    EXPECT_EQ(host.size(), QSize(358, 237));
    EXPECT_EQ(host.windowTitle(), "Submit");
    EXPECT_EQ(form.vboxLayout->spacing(), 6);
    EXPECT_EQ(form.vboxLayout->contentsMargins(), QMargins(9, 9, 9, 9));
    EXPECT_EQ(form.vboxLayout->itemAt(0)->widget(), form.m_pHostsTable);
    EXPECT_EQ(form.vboxLayout->itemAt(1)->widget(), form.m_pButtonBox);
    // Fatal, because horizontalHeaderItem returns null for a column without an item and the next
    // lines dereference it.
    ASSERT_EQ(form.m_pHostsTable->columnCount(), 2);
    EXPECT_EQ(form.m_pHostsTable->horizontalHeaderItem(0)->text(), "Host");
    EXPECT_EQ(form.m_pHostsTable->horizontalHeaderItem(1)->text(), "Protocol");
    EXPECT_EQ(form.m_pButtonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Retranslating a wider table keeps its columns and resets the titles.
    form.m_pHostsTable->setColumnCount(3);
    form.m_pHostsTable->horizontalHeaderItem(0)->setText("changed");
    form.retranslateUi(&host);
    EXPECT_EQ(form.m_pHostsTable->columnCount(), 3);
    EXPECT_EQ(form.m_pHostsTable->horizontalHeaderItem(0)->text(), "Host");
}

class CMonitorWindowTest : public ::testing::Test
{
protected:
    std::string DatabasePath() const { return m_jobs.JobDirectory() + "/QUORVAT_Monitor_DB"; }
    void WriteDatabase(const std::vector<std::string>& rows) const
    {
        std::string text;
        for (const std::string& row : Block(rows))
            text += row + "\n\n"; // empty lines are dropped
        WriteFileText(DatabasePath(), text);
    }
    CMonitorTreeModel& Model() { return *m_window.Model(); }
    // Nested calls read from the inside out: At(0, At(1)) is the first molecule of the second
    // list. Column 0 is used because children hang under that column alone.
    QModelIndex At(int row, const QModelIndex& parent = QModelIndex())
    {
        return Model().index(row, 0, parent);
    }

    // The window comes second so that it is built when the private job directory is already set
    // up, and destroyed before that goes away.
    CJobEnvironment m_jobs;
    CMonitorWindow m_window;
};

TEST_F(CMonitorWindowTest, WindowIsSetUpOnTheForm)
{
    EXPECT_EQ(m_window.windowTitle(), "Quorvat Job Monitor");
    EXPECT_EQ(m_window.parent(), nullptr);
    EXPECT_EQ(CMonitorWindow::Instance(), &m_window);
    const QTreeView* pTree = m_window.Form().m_pTreeView;
    EXPECT_EQ(pTree->model(), &Model());
    const int widths[] = {235, 175, 100, 120};
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(pTree->columnWidth(column), widths[column]) << column;
    QStringList headers;
    for (int column = 0; column < Model().columnCount(); ++column)
        headers << Model().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(headers, (QStringList{"Description", "Analysis", "Status", "Wall/CPU"}));
    EXPECT_FALSE(Model().headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
    EXPECT_EQ(pTree->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(pTree->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(m_window.Form().m_pStatusLabel->font().pointSize(), 12);
    EXPECT_TRUE(m_window.Form().m_pStatusLabel->text().startsWith("0 tasks running on \""));
    // The refresh timer must rest until the window is shown.
    EXPECT_FALSE(m_window.Timer()->isActive());
}

TEST_F(CMonitorWindowTest, ShowingReadsTheDatabaseAndStartsTheRefresh)
{
    const std::string pid = std::to_string(::getpid());
    // The molecule carries this test's own pid, a live process that has already used some CPU
    // time, so a time above zero can be expected below.
    WriteDatabase(
        {Row(7, kList1, "DESC=\"list one\"JSTAT=\"Pending\""),
         Row(7, kMol11,
             "DESC=\"water\"DESC2=\"OPT\"JSTAT=\"In Progress\"PID=\"" + pid + "\"WSTART=\"1\"")});
    QSignalSpy shown(&m_window, &CMonitorWindow::shown);
    QSignalSpy hidden(&m_window, &CMonitorWindow::hidden);
    m_window.show();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_TRUE(m_window.Timer()->isActive());
    // In milliseconds. The checks below run long before a first tick after three seconds, so what
    // they see was done by showing the window.
    EXPECT_EQ(m_window.Timer()->interval(), 3000);
    ASSERT_EQ(Model().rowCount(), 1);
    EXPECT_EQ(Column(Model(), At(0), 1), QStringList{"OPT"});
    // Counted and timed at once, not at the first refresh.
    EXPECT_TRUE(m_window.Form().m_pStatusLabel->text().startsWith("1 task running on \""));
    const CJobTime cpu = Model().ItemOf(At(0, At(0)))->m_cpuAccumulated;
    EXPECT_GT(cpu.m_seconds * 1000000 + cpu.m_microseconds, 0);
    m_window.hide();
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_FALSE(m_window.Timer()->isActive());
}

TEST_F(CMonitorWindowTest, DatabaseBecomesATreeOfListsMoleculesAndSubJobs)
{
    WriteDatabase({Row(7, kList1, "DESC=\"list one\"JSTAT=\"In Progress\""),
                   Row(7, kMol11, "DESC=\"water\"DESC2=\"OPT\"JSTAT=\"In Progress\""),
                   Row(7, kJob111, "DESC=\"scf\"JSTAT=\"Completed\""),
                   Row(7, kMol12, "DESC=\"ethane\"JSTAT=\"Failed\""),
                   Row(9, kList2, "DESC=\"list two\"JSTAT=\"Aborted\""),
                   Row(9, kMol21, "DESC=\"benzene\"JSTAT=\"Pending\"")});
    // Goes through the file, blank lines included, where most tests here merge a block directly; 0
    // means the read succeeded.
    ASSERT_EQ(ReadMonitorBlockAt(Model(), DatabasePath()), 0);
    EXPECT_EQ(Column(Model(), {}), (QStringList{"list one", "list two"}));
    EXPECT_EQ(Column(Model(), At(0)), (QStringList{"water", "ethane"}));
    EXPECT_EQ(Column(Model(), At(0, At(0))), QStringList{"scf"});
    EXPECT_EQ(Column(Model(), At(1)), QStringList{"benzene"});
    EXPECT_EQ(Model().parent(At(0, At(0))), At(0));
    EXPECT_FALSE(Model().parent(At(1)).isValid());
    // Asking under column 1 of a list that has molecules gives no rows, so a view does not find
    // the same children again under the other columns.
    EXPECT_EQ(Model().rowCount(Model().index(0, 1)), 0);
    EXPECT_EQ(Model().flags(At(0)), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    EXPECT_EQ(Model().flags(QModelIndex()), Qt::NoItemFlags);

    // Status colours: only the status column is coloured.
    const auto colour = [&](const QModelIndex& index, int column) {
        // Moves to the wanted column of the same row, since At gives column 0.
        return Model().data(index.siblingAtColumn(column), Qt::ForegroundRole).value<QColor>();
    };
    // In Progress is blue, Completed green, Failed and Aborted red, and Pending black. The failed
    // molecule is asked twice, to show that its description stays black.
    EXPECT_EQ(colour(At(0), 2), QColor(Qt::blue));
    EXPECT_EQ(colour(At(0, At(0)), 2), QColor(Qt::blue));
    EXPECT_EQ(colour(At(0, At(0, At(0))), 2), QColor(Qt::green));
    EXPECT_EQ(colour(At(1, At(0)), 2), QColor(Qt::red));
    EXPECT_EQ(colour(At(1), 2), QColor(Qt::red));
    EXPECT_EQ(colour(At(0, At(1)), 2), QColor(Qt::black));
    EXPECT_EQ(colour(At(1, At(0)), 0), QColor(Qt::black));
    EXPECT_FALSE(Model().data(At(0), Qt::DecorationRole).isValid());
}

TEST_F(CMonitorWindowTest, MergingKeepsUnchangedRowsAndDropsVanishedJobs)
{
    const std::vector<std::string> rows = {
        Row(7, kList1, "DESC=\"list one\"JSTAT=\"In Progress\""),
        Row(7, kMol11, "DESC=\"water\"JSTAT=\"In Progress\""),
        Row(7, kJob111, "DESC=\"scf\"JSTAT=\"In Progress\""),
        Row(9, kList2, "DESC=\"list two\"JSTAT=\"Pending\""),
        Row(9, kMol21, "DESC=\"benzene\"JSTAT=\"Pending\"")};
    // The first fill comes before the spies are attached, so they count nothing but the later
    // merges.
    Model().MergeBlock(Block(rows));
    QSignalSpy inserted(&Model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&Model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&Model(), &QAbstractItemModel::dataChanged);
    CMonitorTreeItem* pWater = Model().ItemOf(At(0, At(0)));
    Model().MergeBlock(Block(rows));
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    // One signal for each of the five rows, even though no text differs: a merge reports a matched
    // row as changed without comparing.
    EXPECT_EQ(changed.count(), 5);
    // The same item object is still in place, so the row was updated rather than replaced, which
    // lets a view keep its selection and expanded rows.
    EXPECT_EQ(Model().ItemOf(At(0, At(0))), pWater);

    // The first list vanishes with its molecule and sub-job; a status changes.
    Model().MergeBlock(Block({Row(9, kList2, "DESC=\"list two\"JSTAT=\"In Progress\""),
                              Row(9, kMol21, "DESC=\"benzene\"JSTAT=\"Pending\"")}));
    // Three rows disappear but one removal is signalled: taking out the list takes its molecule
    // and sub-job along.
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(Column(Model(), {}), QStringList{"list two"});
    EXPECT_EQ(Column(Model(), {}, 2), QStringList{"In Progress"});
    EXPECT_EQ(Column(Model(), At(0)), QStringList{"benzene"});
    // An empty value keeps the column it would set.
    Model().MergeBlock(Block({Row(9, kList2, "DESC=\"\"JSTAT=\"Completed\"")}));
    EXPECT_EQ(Column(Model(), {}), QStringList{"list two"});
    // The last block no longer names benzene, so the molecule goes while its list stays.
    EXPECT_EQ(Model().rowCount(At(0)), 0);
}

TEST_F(CMonitorWindowTest, ASubJobWithoutItsMoleculeGoesUnderItsList)
{
    // The sub-job's position points to molecule 0001:0001, which has no row, so it falls back to
    // list 0001. The last row has neither molecule nor list and lands at the top level.
    Model().MergeBlock(Block({Row(7, kList1, "DESC=\"list one\"JSTAT=\"In Progress\""),
                              Row(7, kJob111, "DESC=\"orphan\"JSTAT=\"In Progress\""),
                              Row(5, "0005:0001:0001:0000:0000", "DESC=\"no list\"")}));
    EXPECT_EQ(Column(Model(), {}), (QStringList{"list one", "no list"}));
    EXPECT_EQ(Column(Model(), At(0)), QStringList{"orphan"});
}

TEST_F(CMonitorWindowTest, RebuildingGivesTheSameTreeWithNewRows)
{
    const std::vector<std::string> rows = Block({Row(7, kList1, "DESC=\"list one\""),
                                                 Row(7, kMol11, "DESC=\"water\""),
                                                 Row(7, kJob111, "DESC=\"scf\""),
                                                 Row(7, kMol12, "DESC=\"ethane\"")});
    Model().RebuildTree(Model().Root(), rows);
    EXPECT_EQ(Column(Model(), {}), QStringList{"list one"});
    EXPECT_EQ(Column(Model(), At(0)), (QStringList{"water", "ethane"}));
    EXPECT_EQ(Column(Model(), At(0, At(0))), QStringList{"scf"});
    QSignalSpy inserted(&Model(), &QAbstractItemModel::rowsInserted);
    // Merging the same rows into the rebuilt tree inserts nothing, so rebuilt items can be matched
    // by a later merge just like merged ones.
    Model().MergeBlock(rows);
    EXPECT_EQ(inserted.count(), 0);
}

TEST_F(CMonitorWindowTest, TimesShowWallAndCpuAndARunningJobKeepsGrowing)
{
    CJobTime now{2000, 0};
    // The clock captures now by reference, so assigning to it later moves the model's time without
    // setting the clock again.
    Model().SetClock([&] { return now; });
    // Times are seconds, optionally followed by a tilde and microseconds. From 1000 to 4600 is
    // 3600 s, shown as 001:00:00.00, and the 2 s of CPU take the same long form. From 1000 to
    // 1303.25 is 303.25 s, or 05:03.25. An end of 0 means still running, so the third row counts
    // from 1990 to the clock's 2000. Without a start the column is empty.
    Model().MergeBlock(Block({Row(7, kList1, "DESC=\"l\"WSTART=\"1000~0\"WEND=\"4600~0\"CPU=\"2\""),
                              Row(7, kMol11, "DESC=\"m\"WSTART=\"1000\"WEND=\"1303~250000\"CPU=\"1~500000\""),
                              Row(7, kMol12, "DESC=\"r\"WSTART=\"1990~0\"WEND=\"0\""),
                              Row(7, "0001:0003:0000:0000:0000", "DESC=\"not started\"")}));
    EXPECT_EQ(Column(Model(), {}, 3), QStringList{"001:00:00.00/000:00:02.00"});
    EXPECT_EQ(Column(Model(), At(0), 3), (QStringList{"05:03.25/00:01.50", "10.00/00.00", ""}));
    // The running row now spans 1990 to 2005.5, hence 15.50; the ended molecule must not move.
    now = {2005, 500000};
    m_window.UpdateMonitor();
    EXPECT_EQ(Column(Model(), At(0), 3), (QStringList{"05:03.25/00:01.50", "15.50/00.00", ""}));
}

TEST_F(CMonitorWindowTest, RefreshAddsTheCpuTimeOfRunningProcessesToTheirAncestors)
{
    // Burn a little CPU so that this process has a visible CPU time.
    volatile double sink = 0;
    // The volatile sink keeps the compiler from dropping the loop.
    for (long i = 0; i < 30000000; ++i)
        sink = sink + double(i) * 0.5;
    const std::string pid = std::to_string(::getpid());
    // The same live pid stands in two places: in a sub-job of molecule a, and in molecule b
    // itself. Molecule a has no pid of its own, so a time shown there can come from its sub-job
    // alone.
    Model().MergeBlock(Block({Row(7, kList1, "DESC=\"l\"JSTAT=\"In Progress\"WSTART=\"1\""),
                              Row(7, kMol11, "DESC=\"a\"JSTAT=\"In Progress\"WSTART=\"1\""),
                              Row(7, kJob111, "DESC=\"job\"JSTAT=\"In Progress\"PID=\"" + pid + "\"WSTART=\"1\""),
                              Row(7, kMol12, "DESC=\"b\"JSTAT=\"In Progress\"PID=\"" + pid + "\"WSTART=\"1\""),
                              Row(7, "0001:0003:0000:0000:0000", "DESC=\"c\"JSTAT=\"Pending\"")}));
    m_window.UpdateMonitor();
    const CMonitorTreeItem* pList = Model().ItemOf(At(0));
    const CMonitorTreeItem* pJob = Model().ItemOf(At(0, At(0, At(0))));
    const CMonitorTreeItem* pB = Model().ItemOf(At(1, At(0)));
    const auto micros = [](const CJobTime& time) { return time.m_seconds * 1000000 + time.m_microseconds; };
    EXPECT_GT(micros(pJob->m_cpuAccumulated), 0);
    EXPECT_EQ(micros(Model().ItemOf(At(0, At(0)))->m_cpuAccumulated), micros(pJob->m_cpuAccumulated));
    // The list gathers both running processes' times (each read once).
    EXPECT_GE(micros(pList->m_cpuAccumulated), micros(pJob->m_cpuAccumulated) + micros(pB->m_cpuAccumulated) - 20000);
    // Four rows are In Progress, yet two tasks are counted: the list is left out, and molecule a
    // and its sub-job make one task, not two. The pending row adds nothing.
    EXPECT_TRUE(m_window.Form().m_pStatusLabel->text().startsWith("2 tasks running on \""));
    // The log line begins with the row's description. The sub-job's own time is gathered, while
    // molecule a is skipped because a sub-job is executing below it.
    EXPECT_TRUE(m_jobs.Logged("job- HasNoExecutingSubjobs: accumulating time\n"));
    EXPECT_FALSE(m_jobs.Logged("a- HasNoExecutingSubjobs"));
}

// The CPU column holds a job's own time: a running row reads its own process
// and never its parent (the front end, however long it has run), and a row
// that has ended shows the time its job sent, whatever its process id holds now.
TEST_F(CMonitorWindowTest, CpuTimeIsTheRunningJobsOwnNotItsParentsNorAnEndedRowsProcess)
{
    // Gives this process far more CPU time than the limits checked below, so reading it by mistake
    // for one of the rows would show up.
    volatile double sink = 0;
    for (long i = 0; i < 60000000; ++i)
        sink = sink + double(i) * 0.5;
    // A child that merely pauses uses next to no CPU time, and its own count starts from zero at
    // the fork.
    const pid_t idle = ::fork();
    if (idle == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(idle, 0);
    const std::string self = std::to_string(::getpid());
    // Row a runs in the idle child and names this busy process as its parent; b has ended and c is
    // pending, and both carry the busy process's pid. None of the three may pick up its time.
    Model().MergeBlock(Block(
        {Row(7, kList1, "DESC=\"l\"JSTAT=\"In Progress\"WSTART=\"1\""),
         Row(7, kMol11, "DESC=\"a\"JSTAT=\"In Progress\"PID=\"" + std::to_string(idle) +
                            "\"PARPID=\"" + self + "\"WSTART=\"1\"WEND=\"0\""),
         Row(7, kMol12, "DESC=\"b\"JSTAT=\"Completed\"PID=\"" + self + "\"PARPID=\"" + self +
                            "\"WSTART=\"100~0\"WEND=\"101~0\"CPU=\"0~210000\""),
         Row(7, "0001:0003:0000:0000:0000",
             "DESC=\"c\"JSTAT=\"Pending\"PID=\"" + self + "\"WSTART=\"1\"")}));
    m_window.UpdateMonitor();
    const auto micros = [](const CJobTime& time) { return time.m_seconds * 1000000 + time.m_microseconds; };
    const CMonitorTreeItem* pList = Model().ItemOf(At(0));
    EXPECT_LT(micros(Model().ItemOf(At(0, At(0)))->m_cpuAccumulated), 100000);
    EXPECT_EQ(micros(Model().ItemOf(At(1, At(0)))->m_cpuAccumulated), 0);
    EXPECT_EQ(micros(Model().ItemOf(At(2, At(0)))->m_cpuAccumulated), 0) << "a pending row runs nothing";
    EXPECT_LT(micros(pList->m_cpuAccumulated), 100000);
    // Wall time is 101 minus 100 seconds. The CPU part is the 210000 microseconds from the row's
    // own tag, although the gathered time of that row is zero.
    EXPECT_EQ(Column(Model(), At(0), 3)[1], "01.00/00.21");
    ::kill(idle, SIGKILL);
    ::waitpid(idle, nullptr, 0);
}

// A running molecule's process is its list runner, which waits while the
// engine it started computes (and the engine's own helpers): their time is
// the job's, the runner's alone is next to nothing.
TEST_F(CMonitorWindowTest, ARunningRowCountsTheProgramsItsProcessStarted)
{
    // The test learns the runner's pid from fork, but the engine and its helper are started
    // further down, so their pids come back through this pipe.
    int pids[2];
    ASSERT_EQ(::pipe(pids), 0);
    const pid_t runner = ::fork();
    if (runner == 0) {
        ::setpgid(0, 0);
        const pid_t engine = ::fork();
        if (engine == 0) {
            // As the real runner gives its engine: a process group of its own,
            // so that its parent and its group are different processes.
            ::setpgid(0, 0);
            const pid_t helper = ::fork();
            // Both processes pass here after the fork. In the engine the array holds its own pid
            // and the helper's; in the helper the second value is 0, so it writes nothing and goes
            // straight to the busy loop.
            const int spinning[2] = {static_cast<int>(::getpid()), static_cast<int>(helper)};
            if (helper != 0)
                (void)!::write(pids[1], spinning, sizeof spinning);
            for (volatile unsigned long i = 0;; i = i + 1) {
            }
        }
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(runner, 0);
    ::close(pids[1]);
    int spinning[2] = {0, 0};
    // Blocks until the engine has started its helper and sent both pids, so neither can be missing
    // afterwards.
    ASSERT_EQ(::read(pids[0], spinning, sizeof spinning), ssize_t(sizeof spinning));
    ::close(pids[0]);
    const auto micros = [](long seconds, long microseconds) { return seconds * 1000000 + microseconds; };
    const auto used = [&](int pid) {
        // The zeros stand if the call fills in nothing, and the loop below then simply keeps
        // waiting.
        long seconds = 0;
        long microseconds = 0;
        ProcessCpuTime(pid, seconds, microseconds);
        return micros(seconds, microseconds);
    };
    // Waits, for about 10 seconds at most, until engine and helper have each used 0.3 s. Together
    // that makes the 600000 microseconds demanded below, which the runner's own time, under
    // 100000, could not supply.
    for (int i = 0; i < 1000 && (used(spinning[0]) < 300000 || used(spinning[1]) < 300000); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Model().MergeBlock(Block({Row(runner, kList1, "DESC=\"l\"JSTAT=\"In Progress\"WSTART=\"1\"WEND=\"0\""),
                              Row(runner, kMol11, "DESC=\"a\"JSTAT=\"In Progress\"PID=\"" +
                                                      std::to_string(runner) + "\"WSTART=\"1\"WEND=\"0\"")}));
    m_window.UpdateMonitor();
    const CJobTime counted = Model().ItemOf(At(0, At(0)))->m_cpuAccumulated;
    EXPECT_GE(micros(counted.m_seconds, counted.m_microseconds), 600000);
    EXPECT_LT(used(runner), 100000);
    ::kill(-spinning[0], SIGKILL); // the engine's group: it and its helper
    ::kill(-runner, SIGKILL);
    ::waitpid(runner, nullptr, 0);
}

TEST_F(CMonitorWindowTest, MenuOffersWhatTheListsStatusAllows)
{
    // One list for each kind of state: pending, running and completed. The molecule of the running
    // list has no pid tag; the pid is in its sub-job's row.
    Model().MergeBlock(Block({Row(7, kList1, "DESC=\"waiting\"JSTAT=\"Pending\""),
                              Row(7, kMol11, "DESC=\"water\"JSTAT=\"Pending\""),
                              Row(9, kList2, "DESC=\"running\"JSTAT=\"In Progress\""),
                              Row(9, kMol21, "DESC=\"benzene\"JSTAT=\"In Progress\""),
                              Row(9, "0002:0001:0001:0000:0000", "DESC=\"scf\"PID=\"4321\""),
                              Row(11, "0003:0000:0000:0000:0000", "DESC=\"done\"JSTAT=\"Completed\"")}));
    EXPECT_EQ(m_window.MenuEntries(At(0)),
              (QStringList{"Start List \"waiting\"", "Cancel List \"waiting\""}));
    // A molecule of a waiting list offers the entries of its list, as it has no process to stop by
    // itself.
    EXPECT_EQ(m_window.MenuEntries(At(0, At(0))),
              (QStringList{"Start List \"waiting\"", "Cancel List \"waiting\""}));
    EXPECT_EQ(m_window.MenuEntries(At(0, At(1))),
              (QStringList{"Stop Molecule \"benzene\"", "Stop List \"running\""}));
    EXPECT_EQ(m_window.MenuEntries(At(2)), QStringList{});
    // For molecule benzene the pid 4321 comes from the sub-job below it, and the list's pid 9 from
    // the hex digits in the row identifier.
    EXPECT_TRUE(m_jobs.Logged("contextMenuRequested:found molPID 4321, listPID 9 for selection\n"));
}

TEST_F(CMonitorWindowTest, StartListMarksTheListStartedInTheListPidTable)
{
    const std::string table = m_jobs.JobDirectory() + "/QUORVAT_List_PIDs";
    // The table holds pairs of 32-bit integers, a list runner's pid and its started flag, so these
    // two records take 16 bytes. Starting the list whose row carries pid 1234 must turn that
    // record's 0 into 1 and leave the record of 77 untouched.
    const std::vector<int32_t> records = {77, 0, 1234, 0};
    std::ofstream(table, std::ios::binary)
        .write(reinterpret_cast<const char*>(records.data()), std::streamsize(records.size() * 4));
    Model().MergeBlock(Block({Row(1234, kList1, "DESC=\"waiting\"JSTAT=\"Pending\"")}));
    m_window.RunMenuEntry(At(0), "Start List \"waiting\"");
    std::vector<int32_t> after(4);
    std::ifstream(table, std::ios::binary).read(reinterpret_cast<char*>(after.data()), 16);
    EXPECT_EQ(after, (std::vector<int32_t>{77, 0, 1234, 1}));
}

// A list runner stand-in: a sleeping child leading its own process group.
class CRunner
{
public:
    CRunner()
    {
        // setpgid is called on both sides of the fork, so the group exists when the constructor
        // returns, whichever process gets to run first.
        m_pid = ::fork();
        if (m_pid == 0) {
            // What the test process blocks or ignores, a job does not.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGTERM, SIG_DFL);
            ::setpgid(0, 0);
            // pause returns once a signal handler has run, so the loop keeps the child asleep.
            for (;;)
                ::pause();
        }
        ::setpgid(m_pid, m_pid);
    }
    ~CRunner()
    {
        // The pid is 0 once EndingSignal has reaped the child and -1 if the fork failed; passed to
        // kill, either would reach processes other than the runner.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    int Pid() const { return m_pid; }
    // The signal that ended it, or 0 when it still runs.
    int EndingSignal()
    {
        int status = 0;
        // Polls for about 2 seconds (200 times 10 ms). A test that expects the runner to survive
        // therefore takes the full time.
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // After the reaping the system may give this number to another process, so the
                // destructor must not signal it any more.
                m_pid = 0;
                // A child that exited by itself gives -1, which matches neither the 0 for still
                // running nor a signal.
                return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
            }
            ::usleep(10000);
        }
        return 0;
    }

private:
    pid_t m_pid = 0;
};

TEST_F(CMonitorWindowTest, StopSignalsOnlyAJobThatIsOursBeyondDoubt)
{
    const std::string table = m_jobs.JobDirectory() + "/QUORVAT_List_PIDs";
    // Each call replaces the whole table, marking the given pids as started; an empty list leaves
    // an empty file.
    const auto listRunners = [&](const std::vector<int32_t>& pids) {
        std::vector<int32_t> records;
        for (int32_t pid : pids)
            records.insert(records.end(), {pid, 1});
        std::ofstream(table, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(records.data()), std::streamsize(records.size() * 4));
    };
    // The job's recorded start, seconds from now.
    const auto rows = [&](int pid, long fromNow) {
        // time cuts off the fraction of a second, so a start recorded as now could lie just before
        // the runner's real one. An offset of 1 puts the record after the fork, and -3600 makes it
        // an hour older than the process.
        const long started = long(std::time(nullptr)) + fromNow;
        const std::string start = "WSTART=\"" + std::to_string(started) + "\"";
        Model().MergeBlock(Block({Row(pid, kList1, "DESC=\"l\"JSTAT=\"In Progress\"" + start),
                                  Row(pid, kMol11, "DESC=\"m\"JSTAT=\"In Progress\"" + start),
                                  Row(pid, kJob111, "DESC=\"j\"PID=\"" + std::to_string(pid) + "\"" + start)}));
    };
    {
        // Not in the list-PID table: not ours to stop.
        CRunner runner;
        listRunners({});
        rows(runner.Pid(), 1);
        m_window.RunMenuEntry(At(0, At(0)), "Stop Molecule \"m\"");
        m_window.RunMenuEntry(At(0), "Stop List \"l\"");
        // The recorded start fits this runner, so its absence from the table is what must hold the
        // signal back, for the molecule and the list alike.
        EXPECT_EQ(runner.EndingSignal(), 0);
        EXPECT_TRUE(m_jobs.Logged("contextMenuRequested: pid " + std::to_string(runner.Pid()) +
                                  " is not our job\n"));
    }
    {
        // The process started well after the job was recorded: a reused pid.
        CRunner runner;
        // This time the pid is in the table, so the start time is all that speaks against the
        // process.
        listRunners({runner.Pid()});
        rows(runner.Pid(), -3600);
        m_window.RunMenuEntry(At(0), "Cancel List \"l\"");
        EXPECT_EQ(runner.EndingSignal(), 0);
    }
    {
        CRunner runner;
        listRunners({runner.Pid()});
        rows(runner.Pid(), 1);
        // Table and start time now agree. The molecule's row has no pid, so the one to signal is
        // taken from its sub-job. SIGTERM, not SIGKILL, leaves the runner a chance to tidy up.
        m_window.RunMenuEntry(At(0, At(0)), "Stop Molecule \"m\"");
        EXPECT_EQ(runner.EndingSignal(), SIGTERM);
    }
    {
        CRunner runner;
        listRunners({runner.Pid()});
        rows(runner.Pid(), 1);
        // The same for the whole list, whose pid is the one in the row identifier.
        m_window.RunMenuEntry(At(0), "Stop List \"l\"");
        EXPECT_EQ(runner.EndingSignal(), SIGTERM);
    }
}

TEST_F(CMonitorWindowTest, AMissingOrLockedDatabaseLeavesTheTreeAsItIs)
{
    Model().MergeBlock(Block({Row(7, kList1, "DESC=\"kept\"")}));
    // No database file has been written yet; that counts as nothing to read, not as an error, and
    // must not empty the tree.
    EXPECT_EQ(ReadMonitorBlock(Model()), 0);
    EXPECT_EQ(Column(Model(), {}), QStringList{"kept"});
    WriteDatabase({Row(7, kList1, "DESC=\"new\"")});
    // The monitor holds the database: the read gives up instead of hanging.
    const int holder = ::open(DatabasePath().c_str(), O_RDWR);
    // Zeroed, so start and length of 0 cover the whole file, and the pid field is 0 as this kind
    // of lock requires.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // An open-file-description lock belongs to this descriptor, so it conflicts even with a read
    // in the same process. An ordinary fcntl lock would not, as a process does not conflict with
    // its own locks.
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lock), 0);
    EXPECT_EQ(ReadMonitorBlock(Model()), EAGAIN);
    EXPECT_EQ(Column(Model(), {}), QStringList{"kept"});
    ::close(holder);
    // Closing the descriptor released the lock, so the read goes through. The row has the same
    // runner pid and position as before, so its description changes and no second list appears.
    EXPECT_EQ(ReadMonitorBlock(Model()), 0);
    EXPECT_EQ(Column(Model(), {}), QStringList{"new"});
}

} // namespace
