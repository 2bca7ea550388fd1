// The job monitor program as a program: started in a private job directory
// of the test's own, stopped by the end of the front end it serves.
#include "core/jobfiles/InUseOwner.h"
#include "core/jobfiles/JobDirectory.h"
#include "core/jobfiles/ListPidTable.h"
#include "core/jobfiles/MonitorClient.h"
#include "core/jobfiles/MonitorMessages.h"
#include "core/jobfiles/ProcessInfo.h"
#include "core/storage/FileHandle.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"

#include "EnvironmentGuard.h"
#include "FileContents.h"
#include "SleepingRunner.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Stands in for the front end's message server: collects every message the
// monitor sends, one per connection.
class CFrontEndListener
{
public:
    CFrontEndListener()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 16);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CFrontEndListener()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }

    int Port() const { return m_port; }
    // A front end too busy to take the monitor's messages: while paused,
    // connections wait unaccepted.
    void Pause(bool paused) { m_paused = paused; }

    // Waits (bounded) until a message equal to the text has arrived.
    bool WaitFor(const std::string& text)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_arrived.wait_for(lock, 15s, [&] {
            for (const std::string& message : m_messages)
                if (message == text)
                    return true;
            return false;
        });
    }

    int Count(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(std::count(m_messages.begin(), m_messages.end(), text));
    }

    bool Arrived(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string& message : m_messages)
            if (message == text)
                return true;
        return false;
    }

private:
    void Serve()
    {
        while (!m_stop) {
            if (m_paused) {
                std::this_thread::sleep_for(10ms);
                continue;
            }
            pollfd entry = {m_listener, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0)
                continue;
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            std::string message;
            char buffer[512];
            for (ssize_t got; (got = ::read(connection, buffer, sizeof buffer)) > 0;)
                message.append(buffer, static_cast<size_t>(got));
            ::close(connection);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_messages.push_back(message);
            m_arrived.notify_all();
        }
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_paused{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<std::string> m_messages;
};

// Runs the program with the arguments and waits for the started process.
int RunProgram(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The monitor's pid from its port file's name; 0 when there is none.
int MonitorPidIn(const std::string& directory)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        const std::string prefix = "QuorvatJobMonitor_";
        if (name.compare(0, prefix.size(), prefix) == 0 && name.find('.') == std::string::npos)
            return std::atoi(name.c_str() + prefix.size());
    }
    return 0;
}

bool WaitUntilGone(int pid)
{
    for (int i = 0; i < 150; ++i) {
        if (!IsLiveProcess(pid))
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

std::string Row(const std::string& id, const std::string& position, const std::string& tags)
{
    return id + position + tags;
}

class CJobMonitorProgram : public ::testing::Test
{
protected:
    CJobMonitorProgram() : m_environment("XDG_RUNTIME_DIR", m_runtime.Path().c_str()) {}
    ~CJobMonitorProgram() override
    {
        if (m_monitorPid > 0 && IsLiveProcess(m_monitorPid))
            ::kill(m_monitorPid, SIGKILL);
        if (m_frontEnd > 0) {
            ::kill(m_frontEnd, SIGKILL);
            ::waitpid(m_frontEnd, nullptr, 0);
        }
    }

    // Starts the monitor for a front end stand-in (a sleeping child).
    void Start()
    {
        ASSERT_EQ(::access(QUORVAT_JOB_MONITOR, X_OK), 0)
            << "the job monitor program is missing: " << QUORVAT_JOB_MONITOR;
        m_frontEnd = ::fork();
        if (m_frontEnd == 0) {
            ::pause();
            ::_exit(0);
        }
        ASSERT_EQ(RunProgram({QUORVAT_JOB_MONITOR, "-P", std::to_string(m_frontEnd), "-R",
                              std::to_string(m_listener.Port())}),
                  0);
        m_monitorPid = MonitorPidIn(JobDirectory());
        ASSERT_GT(m_monitorPid, 0);
        m_port = ReadFileText(PortFile());
    }

    std::string JobDirectory() const { return m_runtime.Path() + "/quorvat"; }
    std::string PortFile() const
    {
        return JobDirectory() + "/QuorvatJobMonitor_" + std::to_string(m_monitorPid);
    }
    // Read as the front end reads it: under the lock the monitor rewrites it
    // under, so a rewrite in progress (the file emptied first) is never seen.
    std::string Database() const
    {
        const std::string path = JobDirectory() + "/QUORVAT_Monitor_DB";
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            return {};
        std::string text;
        if (SetFileLock(descriptor, F_SETLKW, F_RDLCK, 0, SEEK_SET, 0) == 0) {
            char buffer[4096];
            ssize_t got = 0;
            while ((got = ::read(descriptor, buffer, sizeof buffer)) > 0)
                text.append(buffer, static_cast<size_t>(got));
        }
        ::close(descriptor); // and with it the lock
        return text;
    }
    // The monitor acts on a message after it has closed the connection: wait
    // (bounded) until the database reads as expected.
    std::string DatabaseOnceItIs(const std::string& expected) const
    {
        std::string text = Database();
        for (int i = 0; i < 200 && text != expected; ++i) {
            std::this_thread::sleep_for(25ms);
            text = Database();
        }
        return text;
    }
    int Send(const std::string& command, const std::string& payload) const
    {
        std::string port = m_port;
        if (!port.empty() && port.back() == '\n')
            port.pop_back();
        return SendMonitorMessage("127.0.0.1", port, command, payload.data(), long(payload.size()));
    }

    CTempDir m_runtime;
    CEnvironmentGuard m_environment;
    CFrontEndListener m_listener;
    pid_t m_frontEnd = 0;
    int m_monitorPid = 0;
    std::string m_port;
};

const std::string kListId = std::string(30, 'A') + "00000000";
const std::string kListRow = Row(kListId, "0001:0000:0000:0000:0000", "DESC=\"list\"JSTAT=\"Pending\"");
const std::string kMoleculeRow =
    Row(kListId, "0001:0001:0000:0000:0000", "DESC=\"mol\"JSTAT=\"Pending\"");
const std::string kClosing = "#END OF MONITOR DATABASE\n";

TEST_F(CJobMonitorProgram, RunsInTheBackgroundAndTellsItsPort)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(m_monitorPid, m_frontEnd);
    EXPECT_TRUE(IsLiveProcess(m_monitorPid));
    struct stat info = {};
    ASSERT_EQ(::stat(PortFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_FALSE(m_port.empty());
    EXPECT_EQ(m_port.back(), '\n');
    EXPECT_EQ(std::to_string(ListeningPortOf(m_monitorPid)) + "\n", m_port);
    EXPECT_EQ(ProcessWorkingDirectory(m_monitorPid), JobDirectory());
    EXPECT_EQ(Database(), kClosing);
}

TEST_F(CJobMonitorProgram, KeepsTheDatabaseAndRelaysReportsToTheFrontEnd)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    // Rows come in any order; the database holds each list before its molecules.
    ASSERT_EQ(Send("SETROW", kMoleculeRow), 0);
    ASSERT_EQ(Send("SETROW", kListRow), 0);
    EXPECT_TRUE(m_listener.WaitFor("GETBLK\n0|\n"));
    EXPECT_EQ(DatabaseOnceItIs(kListRow + "\n" + kMoleculeRow + "\n" + kClosing),
              kListRow + "\n" + kMoleculeRow + "\n" + kClosing);
    // A row with the same key replaces the old one.
    const std::string running = Row(kListId, "0001:0000:0000:0000:0000", "DESC=\"list\"JSTAT=\"In Progress\"");
    ASSERT_EQ(Send("SETROW", running), 0);
    ASSERT_EQ(Send("UNLLST", "0|0|0|/data/list.qdoc\n"), 0);
    EXPECT_TRUE(m_listener.WaitFor("UNLLST\n0|0|0|/data/list.qdoc\n"));
    EXPECT_EQ(DatabaseOnceItIs(running + "\n" + kMoleculeRow + "\n" + kClosing),
              running + "\n" + kMoleculeRow + "\n" + kClosing);
    // An argument of more than one line is not passed on.
    ASSERT_EQ(Send("OPNLST", "0|/data/a\nGETBLK\n"), 0);
    ASSERT_EQ(Send("OPNLST", "0|/data/b.qdoc"), 0);
    EXPECT_TRUE(m_listener.WaitFor("OPNLST\n0|/data/b.qdoc\n"));
    EXPECT_FALSE(m_listener.Arrived("OPNLST\n0|/data/a\nGETBLK\n"));
    // Malformed messages change nothing and do not stop the monitor.
    const std::string badLength = "SETROW|99999999999\n";
    SendMonitorBytes("127.0.0.1", std::to_string(ListeningPortOf(m_monitorPid)), badLength.data(),
                     long(badLength.size()));
    ASSERT_EQ(Send("SETROW", "too short"), 0);
    ASSERT_EQ(Send("DELROW", kListId), 0);
    EXPECT_TRUE(IsLiveProcess(m_monitorPid));
    EXPECT_EQ(DatabaseOnceItIs(kClosing), kClosing);
}

// A runner sends every row that changed since its last message in one, a
// row a line: each is set as if it came alone and in order, a line that is
// no row is passed over, and the window is asked to refresh once.
TEST_F(CJobMonitorProgram, SetsEveryRowOfAMessageAndRefreshesTheWindowOnce)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const std::string running =
        Row(kListId, "0001:0000:0000:0000:0000", "DESC=\"list\"JSTAT=\"In Progress\"");
    ASSERT_EQ(Send("SETROW", kMoleculeRow + "\n" + kListRow + "\ntoo short\n\n" + running), 0);
    const std::string expected = running + "\n" + kMoleculeRow + "\n" + kClosing;
    EXPECT_EQ(DatabaseOnceItIs(expected), expected);
    // A later message shows that every refresh of the rows has been passed on.
    ASSERT_EQ(Send("OPNLST", "0|/data/after.qdoc"), 0);
    ASSERT_TRUE(m_listener.WaitFor("OPNLST\n0|/data/after.qdoc\n"));
    EXPECT_EQ(m_listener.Count("GETBLK\n0|\n"), 1);
}

// DELROW removes the rows whose key starts with its payload: a whole row key
// names exactly that row, a list's identifier all of its rows.
TEST_F(CJobMonitorProgram, DeletesTheRowsItsKeyOrKeyPrefixNames)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const std::string both = kListRow + "\n" + kMoleculeRow + "\n" + kClosing;
    struct Case
    {
        std::string payload;
        std::string kept;
    };
    const std::vector<Case> cases = {
        {kMoleculeRow.substr(0, kRowKeyLength), kListRow + "\n" + kClosing},
        {kListRow.substr(0, kRowKeyLength), kMoleculeRow + "\n" + kClosing},
        {kListId, kClosing},
        {std::string(30, 'B') + "00000000", both},
        // One character past a key is no longer a prefix of it.
        {kListRow.substr(0, kRowKeyLength) + "D", both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        ASSERT_EQ(Send("SETROW", kListRow), 0);
        ASSERT_EQ(Send("SETROW", kMoleculeRow), 0);
        ASSERT_EQ(DatabaseOnceItIs(both), both);
        ASSERT_EQ(Send("DELROW", c.payload), 0);
        // A later row shows that the deletion has been done.
        const std::string marker =
            Row(std::string(30, 'Z') + "00000000", "0001:0000:0000:0000:0000", "DESC=\"after\"");
        ASSERT_EQ(Send("SETROW", marker), 0);
        const std::string kept =
            c.kept.substr(0, c.kept.size() - kClosing.size()) + marker + "\n" + kClosing;
        EXPECT_EQ(DatabaseOnceItIs(kept), kept);
        ASSERT_EQ(Send("DELROW", marker.substr(0, kRowKeyLength)), 0);
    }
}

// Front ends that do not take the monitor's messages (busy, or on a loaded
// machine) hold up no runner: each refresh the monitor asks of the two here
// keeps it waiting longer than a sender waits for its report to be taken,
// yet the monitor takes each report at once and acts on it afterwards.
TEST_F(CJobMonitorProgram, FrontEndsSlowToListenHoldUpNoReport)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    CSleepingRunner secondFrontEnd;
    CFrontEndListener secondListener;
    ASSERT_EQ(Send("GUIPID", std::to_string(secondFrontEnd.Pid()) + "|" +
                                 std::to_string(secondListener.Port())),
              0);
    m_listener.Pause(true);
    secondListener.Pause(true);
    std::this_thread::sleep_for(300ms); // past a look already begun
    ASSERT_EQ(Send("SETROW", kListRow), 0);
    // The monitor now waits on the front ends for the refresh it asked for.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Send("SETROW", kMoleculeRow), 0) << "the report was not taken";
    m_listener.Pause(false);
    secondListener.Pause(false);
    const std::string both = kListRow + "\n" + kMoleculeRow + "\n" + kClosing;
    EXPECT_EQ(DatabaseOnceItIs(both), both);
    EXPECT_TRUE(secondListener.WaitFor("GETBLK\n0|\n"));
}

TEST_F(CJobMonitorProgram, EndsWhenItsFrontEndIsGone)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(IsLiveProcess(m_monitorPid));
    ::kill(m_frontEnd, SIGKILL);
    ::waitpid(m_frontEnd, nullptr, 0);
    m_frontEnd = 0;
    EXPECT_TRUE(WaitUntilGone(m_monitorPid));
    EXPECT_NE(::access(PortFile().c_str(), F_OK), 0);
}

TEST_F(CJobMonitorProgram, RefusesReportsOfAnotherUser)
{
    ASSERT_EQ(::getuid(), 0u) << "this check needs a second uid: run it as root (as CI does)";
    Start();
    ASSERT_FALSE(HasFatalFailure());
    std::string port = m_port;
    port.pop_back();
    const pid_t stranger = ::fork();
    if (stranger == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        std::string error;
        const int connected = ConnectToMonitorPort("127.0.0.1", port, error);
        if (connected <= 0)
            ::_exit(4);
        ::close(connected);
        // The sender learns that its message was not taken.
        const int sent = SendMonitorMessage("127.0.0.1", port, "SETROW", kListRow.data(),
                                            long(kListRow.size()));
        ::_exit(sent == 1 ? 0 : 5);
    }
    int status = 0;
    ::waitpid(stranger, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "the second uid could not be taken";
    ASSERT_NE(WEXITSTATUS(status), 4) << "the second uid could not connect";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the refused sender was told its message was taken";
    // Our own report, sent after, is the only one kept.
    ASSERT_EQ(Send("SETROW", kMoleculeRow), 0);
    ASSERT_TRUE(m_listener.WaitFor("GETBLK\n0|\n"));
    EXPECT_EQ(DatabaseOnceItIs(kMoleculeRow + "\n" + kClosing), kMoleculeRow + "\n" + kClosing);
}

// A list runner stand-in: a child that waits until it is ended, at the
// latest with the stand-in.
class CRunnerStandIn
{
public:
    CRunnerStandIn() : m_pid(::fork())
    {
        if (m_pid == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    ~CRunnerStandIn() { End(); }
    CRunnerStandIn(const CRunnerStandIn&) = delete;
    CRunnerStandIn& operator=(const CRunnerStandIn&) = delete;

    pid_t Pid() const { return m_pid; }
    void End()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_ended = true;
    }

private:
    pid_t m_pid;
    bool m_ended = false;
};

// The list-finished message the monitor sends for a runner's lost list:
// failed, or not run when no molecule had started; the runner's process id
// names the list's rows.
std::string LostListEnd(pid_t runner, const std::string& document, bool ran = true)
{
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, ran ? "1|%x|1|" : "2|%x|0|",
                  static_cast<unsigned>(runner));
    return "UNLLST\n" + std::string(numbers) + document + "\n";
}

std::string RunnerListId(pid_t runner)
{
    char pid[16];
    std::snprintf(pid, sizeof pid, "%08x", static_cast<unsigned>(runner));
    return std::string(30, 'R') + pid;
}

// The tags of each row of the database text, by the row's key.
std::map<std::string, std::map<std::string, std::string>> RowTags(const std::string& database)
{
    std::map<std::string, std::map<std::string, std::string>> rows;
    std::istringstream lines(database);
    for (std::string line; std::getline(lines, line);)
        if (line.size() >= kRowKeyLength)
            for (const char* tag : {"JSTAT", "DESC2", "WEND"})
                RowTagValue(line, tag, rows[line.substr(0, kRowKeyLength)][tag]);
    return rows;
}

// Runners that end without reporting (killed outright) have their lists ended
// by the monitor: the unfinished list and its running molecule fail with the
// reason, the runner's own run folder (and nothing else: not another live
// runner's folder, nor one not named for the runner, though its record names
// it) goes, its place in the list queue too, and the front end hears of the
// end.  A list that reported its end, or whose runner still runs, is left
// alone.
TEST_F(CJobMonitorProgram, EndsTheListOfARunnerGoneWithoutReporting)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const std::string outside = m_runtime.Path() + "/outside";
    std::filesystem::create_directories(outside + "/run-1");
    std::filesystem::create_symlink(outside, JobDirectory() + "/run-link");
    struct Case
    {
        const char* name;
        const char* listStatus;
        const char* moleculeStatus;
        std::string runFolder;
        bool killed;
        // After: the statuses, the list-finished status (0: no message), the folder kept.
        const char* listAfter;
        const char* moleculeAfter;
        int finished;
        bool folderKept;
    };
    // Made by the runner itself once it runs (named here "own").
    const std::string own = "own";
    CSleepingRunner other;
    ASSERT_GT(other.Pid(), 0);
    const std::string othersFolder = MakeRunFolder(JobDirectory(), other.Pid(), other.StartTicks());
    ASSERT_FALSE(othersFolder.empty());
    const std::string unnamedFolder = JobDirectory() + "/run-Ab12Cd";
    std::filesystem::create_directories(unnamedFolder + "/scratch");
    ::chmod(unnamedFolder.c_str(), 0700);
    const std::vector<Case> cases = {
        {"reported", "Completed", "Completed", JobDirectory() + "/run-keep", true, "Completed",
         "Completed", 0, true},
        {"running", "In Progress", "In Progress", own, true, "Failed", "Failed", 1, false},
        {"another's", "In Progress", "In Progress", othersFolder, true, "Failed", "Failed", 1,
         true},
        {"unnamed", "In Progress", "In Progress", unnamedFolder, true, "Failed", "Failed", 1, true},
        {"waiting", "Pending", "Pending", "", true, "Failed", "Pending", 2, true},
        {"linked", "In Progress", "In Progress", JobDirectory() + "/run-link", true, "Failed",
         "Failed", 1, true},
        {"elsewhere", "In Progress", "In Progress", outside + "/run-1", true, "Failed", "Failed", 1,
         true},
        // A folder named with a further path, inside a run folder or out of it.
        {"nested", "In Progress", "In Progress", JobDirectory() + "/run-nest/inner", true, "Failed",
         "Failed", 1, true},
        {"climbing", "In Progress", "In Progress", JobDirectory() + "/run-up/../../outside", true,
         "Failed", "Failed", 1, true},
        {"alive", "In Progress", "In Progress", "", false, "In Progress", "In Progress", 0, true},
    };
    std::filesystem::create_directories(JobDirectory() + "/run-keep");
    std::filesystem::create_directories(JobDirectory() + "/run-nest/inner/scratch");
    std::filesystem::create_directories(JobDirectory() + "/run-up");
    const std::string table = JobDirectory() + kListPidTableName;
    std::vector<std::unique_ptr<CRunnerStandIn>> standIns;
    std::vector<pid_t> runners;
    std::vector<std::string> folders;
    for (const Case& c : cases) {
        standIns.push_back(std::make_unique<CRunnerStandIn>());
        const pid_t runner = standIns.back()->Pid();
        ASSERT_GT(runner, 0);
        runners.push_back(runner);
        folders.push_back(c.runFolder);
        if (c.runFolder == own) {
            unsigned long long ticks = 0;
            ASSERT_TRUE(ProcessStartTicks(runner, ticks));
            folders.back() = MakeRunFolder(JobDirectory(), runner, ticks);
            ASSERT_FALSE(folders.back().empty());
            std::filesystem::create_directories(folders.back() + "/scratch");
            WriteFileText(folders.back() + "/scratch/job.b", "integrals");
        }
        ASSERT_EQ(AddListPidRecordAt(table, runner, 1), 0);
        CRunnerState state{runner, folders.back(), std::string("/data/") + c.name + ".qdoc"};
        ASSERT_EQ(Send("LSTRUN", RunnerStateArgument(state)), 0);
        const std::string id = RunnerListId(runner);
        ASSERT_EQ(Send("SETROW", Row(id, "0001:0000:0000:0000:0000",
                                     std::string("DESC=\"") + c.name + "\"JSTAT=\"" + c.listStatus +
                                         "\"WSTART=\"5~0\"WEND=\"0\"")),
                  0);
        ASSERT_EQ(Send("SETROW", Row(id, "0001:0001:0000:0000:0000",
                                     std::string("DESC=\"m\"DESC2=\"\"JSTAT=\"") + c.moleculeStatus +
                                         "\"WSTART=\"5~0\"WEND=\"0\"")),
                  0);
    }
    for (size_t i = 0; i < cases.size(); ++i)
        if (cases[i].killed)
            standIns[i]->End();
    for (size_t i = 0; i < cases.size(); ++i)
        if (cases[i].finished != 0)
            ASSERT_TRUE(m_listener.WaitFor(
                LostListEnd(runners[i], std::string("/data/") + cases[i].name + ".qdoc",
                            cases[i].finished == 1)))
                << cases[i].name;
    // A row sent after shows that the monitor has looked at every runner.
    const std::string after = Row(std::string(30, 'Z') + "00000000", "0001:0000:0000:0000:0000", "DESC=\"after\"");
    ASSERT_EQ(Send("SETROW", after), 0);
    std::string database = Database();
    for (int i = 0; i < 400 && database.find(after) == std::string::npos; ++i) {
        std::this_thread::sleep_for(25ms);
        database = Database();
    }
    const auto rows = RowTags(database);
    const std::vector<int> queued = ReadListPidKeysAt(table);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string id = RunnerListId(runners[i]);
        const auto list = rows.find(id + "0001:0000:0000:0000:0000");
        const auto molecule = rows.find(id + "0001:0001:0000:0000:0000");
        ASSERT_TRUE(list != rows.end() && molecule != rows.end());
        EXPECT_EQ(list->second.at("JSTAT"), c.listAfter);
        EXPECT_EQ(molecule->second.at("JSTAT"), c.moleculeAfter);
        const bool failed = std::string(c.listAfter) == "Failed";
        EXPECT_EQ(list->second.at("DESC2"), failed ? kRunnerLostReason : "");
        EXPECT_EQ(list->second.at("WEND") != "0", failed);
        EXPECT_EQ(molecule->second.at("DESC2"),
                  std::string(c.moleculeAfter) == "Failed" ? kRunnerLostReason : "");
        if (c.finished == 0)
            for (const bool ran : {true, false})
                EXPECT_FALSE(m_listener.Arrived(
                    LostListEnd(runners[i], std::string("/data/") + c.name + ".qdoc", ran)));
        if (!folders[i].empty())
            EXPECT_EQ(std::filesystem::exists(folders[i]), c.folderKept);
        EXPECT_EQ(std::count(queued.begin(), queued.end(), runners[i]), failed ? 0 : 1);
    }
    EXPECT_TRUE(std::filesystem::exists(outside + "/run-1"));
    EXPECT_TRUE(std::filesystem::exists(unnamedFolder + "/scratch"));
    EXPECT_TRUE(IsLiveProcess(m_monitorPid));
}

// A document of either form with one molecule entry and the in-use marker,
// naming the runner that holds it.
void MakeMarkedDocument(const std::string& path, bool toDirectory, const CInUseOwner& owner)
{
    CFileHandle root;
    ASSERT_EQ(root.Open(path, "w+", toDirectory), OPEN_OK);
    CFileHandle listHandle;
    std::vector<std::string> names;
    CFileHandle* pList = root.OpenOrCreateMoleculeList(listHandle, names);
    ASSERT_NE(pList, nullptr);
    CFileHandle molecule;
    ASSERT_TRUE(molecule.OpenOrCreateChild("M0001", pList));
    molecule.Detach();
    listHandle.Detach();
    CStream marker;
    ASSERT_TRUE(marker.Open("_inuse", "w", &root));
    ASSERT_TRUE(marker.WriteText("Molecule Submitted\n"));
    marker.Close();
    ASSERT_TRUE(WriteInUseOwner(root, owner));
    root.Close();
}

// Whether the document still carries a marker (read without a writer's lock,
// so a reader holding it open does not hide it).
bool HasMarker(const std::string& path)
{
    CFileHandle probe;
    const int32_t opened = probe.Open(path, "r", false);
    bool found = false;
    if (opened == OPEN_OK || opened == OPEN_IN_USE) {
        CStream marker;
        found = marker.Open("_inuse", "r", &probe);
        marker.Close();
    }
    probe.Close();
    return found;
}

CInUseOwner OwnerOf(int pid, unsigned long long startTicks)
{
    CInUseOwner owner = CInUseOwner::OfThisProcess();
    owner.m_pid = pid;
    owner.m_startTicks = startTicks;
    return owner;
}

unsigned long long StartTicksOf(int pid)
{
    unsigned long long ticks = 0;
    EXPECT_TRUE(ProcessStartTicks(pid, ticks));
    return ticks;
}

std::string ListRow(pid_t runner, const std::string& name, const std::string& status)
{
    return Row(std::string(name + std::string(30, ' ')).substr(0, 30) +
                   RunnerListId(runner).substr(30),
               "0001:0000:0000:0000:0000",
               "DESC=\"" + name + "\"DESC2=\"\"JSTAT=\"" + status + "\"WSTART=\"5~0\"WEND=\"0\"");
}

std::string MoleculeRow(pid_t runner, const std::string& name, const std::string& status)
{
    return Row(std::string(name + std::string(30, ' ')).substr(0, 30) +
                   RunnerListId(runner).substr(30),
               "0001:0001:0000:0000:0000",
               "DESC=\"M0001\"DESC2=\"\"JSTAT=\"" + status + "\"WSTART=\"5~0\"WEND=\"0\"");
}

// The tags of the database row with the key of the row given.
std::map<std::string, std::string> TagsOf(const std::string& database, const std::string& row)
{
    std::map<std::string, std::string> tags;
    std::istringstream lines(database);
    for (std::string line; std::getline(lines, line);)
        if (line.size() >= kRowKeyLength &&
            line.compare(0, kRowKeyLength, row, 0, kRowKeyLength) == 0)
            for (const char* tag : {"JSTAT", "DESC2", "CPU"}) {
                std::string value;
                if (RowTagValue(line, tag, value))
                    tags[tag] = value;
            }
    return tags;
}

// A process id that a later runner is given while the monitor still knows
// the earlier one: the earlier list ends with its own document and run
// folder, and the later runner's document and folder are left alone.  The
// earlier runner's start time is told in its message (injected here: a
// process gone before the later one started), the later one is a live
// process.
TEST_F(CJobMonitorProgram, AReusedPidEndsTheEarlierListWithItsOwnDocumentAndFolder)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    CRunnerStandIn later;
    const pid_t pid = later.Pid();
    const unsigned long long laterStart = StartTicksOf(pid);
    ASSERT_GT(laterStart, 500u);
    const unsigned long long earlierStart = laterStart - 500;
    const std::string earlierDocument = m_runtime.Path() + "/earlier.qdoc";
    const std::string laterDocument = m_runtime.Path() + "/later.qdoc";
    MakeMarkedDocument(earlierDocument, false, OwnerOf(pid, earlierStart));
    MakeMarkedDocument(laterDocument, true, OwnerOf(pid, laterStart));
    const std::string earlierFolder = MakeRunFolder(JobDirectory(), pid, earlierStart);
    const std::string laterFolder = MakeRunFolder(JobDirectory(), pid, laterStart);
    ASSERT_FALSE(earlierFolder.empty() || laterFolder.empty());
    ASSERT_EQ(Send("SETROW", ListRow(pid, "earlier", "In Progress")), 0);
    ASSERT_EQ(Send("SETROW", MoleculeRow(pid, "earlier", "In Progress")), 0);
    ASSERT_EQ(
        Send("LSTRUN", RunnerStateArgument({pid, earlierFolder, earlierDocument, earlierStart})),
        0);
    ASSERT_EQ(Send("LSTRUN", RunnerStateArgument({pid, laterFolder, laterDocument, laterStart})),
              0);
    ASSERT_TRUE(m_listener.WaitFor(LostListEnd(pid, earlierDocument)));
    const std::string database = Database();
    EXPECT_EQ(TagsOf(database, ListRow(pid, "earlier", ""))["JSTAT"], "Failed");
    EXPECT_EQ(TagsOf(database, MoleculeRow(pid, "earlier", ""))["DESC2"], kRunnerLostReason);
    EXPECT_FALSE(HasMarker(earlierDocument));
    EXPECT_FALSE(std::filesystem::exists(earlierFolder));
    EXPECT_TRUE(HasMarker(laterDocument));
    EXPECT_TRUE(std::filesystem::exists(laterFolder));
    EXPECT_FALSE(m_listener.Arrived(LostListEnd(pid, laterDocument)));
}

// A lost list whose document another process holds open waits for it off
// the monitor's loop: the messages of another runner, sent meanwhile, are
// all taken at once, its completed list stays completed, and the lost list's
// end is announced once the document is handed back.
TEST_F(CJobMonitorProgram, ADocumentHeldOpenHoldsUpNoOtherRunnersMessages)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    CRunnerStandIn lost;
    CRunnerStandIn finishing;
    const pid_t lostPid = lost.Pid();
    const unsigned long long lostStart = StartTicksOf(lostPid);
    const std::string document = m_runtime.Path() + "/held.qdoc";
    MakeMarkedDocument(document, false, OwnerOf(lostPid, lostStart));
    ASSERT_EQ(Send("LSTRUN", RunnerStateArgument({lostPid, "", document, lostStart})), 0);
    ASSERT_EQ(Send("SETROW", ListRow(lostPid, "held", "In Progress")), 0);
    ASSERT_EQ(Send("SETROW", MoleculeRow(lostPid, "held", "In Progress")), 0);
    CFileHandle reader;
    ASSERT_EQ(reader.Open(document, "r", false), OPEN_IN_USE);
    lost.End();
    for (int i = 0;
         i < 400 && TagsOf(Database(), ListRow(lostPid, "held", ""))["JSTAT"] != "Failed"; ++i)
        std::this_thread::sleep_for(25ms);
    ASSERT_EQ(TagsOf(Database(), ListRow(lostPid, "held", ""))["JSTAT"], "Failed");

    const pid_t pid = finishing.Pid();
    const std::string other = "/data/other.qdoc";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Send("LSTRUN", RunnerStateArgument({pid, "", other, 0})), 0);
    for (const char* status : {"Pending", "In Progress", "Completed"}) {
        ASSERT_EQ(Send("SETROW", MoleculeRow(pid, "other", status)), 0) << status;
        ASSERT_EQ(Send("SETROW", ListRow(pid, "other", status)), 0) << status;
    }
    ASSERT_EQ(Send("UNLLST", "0|1|0|" + other), 0);
    EXPECT_TRUE(m_listener.WaitFor("UNLLST\n0|1|0|" + other + "\n"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s)
        << "the monitor waited on the document";
    finishing.End();
    const std::string after =
        Row(std::string(30, 'Z') + "00000000", "0001:0000:0000:0000:0000", "DESC=\"after\"");
    ASSERT_EQ(Send("SETROW", after), 0);
    for (int i = 0; i < 400 && Database().find(after) == std::string::npos; ++i)
        std::this_thread::sleep_for(25ms);
    ASSERT_NE(Database().find(after), std::string::npos);
    std::this_thread::sleep_for(1500ms); // the monitor's look at the finished runner
    EXPECT_EQ(TagsOf(Database(), ListRow(pid, "other", ""))["JSTAT"], "Completed");
    EXPECT_EQ(TagsOf(Database(), MoleculeRow(pid, "other", ""))["JSTAT"], "Completed");
    EXPECT_TRUE(HasMarker(document));
    EXPECT_FALSE(m_listener.Arrived(LostListEnd(lostPid, document)));

    reader.Close();
    EXPECT_TRUE(m_listener.WaitFor(LostListEnd(lostPid, document)));
    EXPECT_FALSE(HasMarker(document));
    EXPECT_TRUE(IsLiveProcess(m_monitorPid));
}

// A runner killed outright keeps the processor time it and its engine had
// used as its rows' figure.
TEST_F(CJobMonitorProgram, ARunnerKilledOutrightKeepsItsLastProcessorTime)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const pid_t runner = ::fork();
    if (runner == 0) {
        // Half a second of its own processor time, however loaded the machine.
        timespec used = {};
        for (volatile unsigned long i = 0; used.tv_sec == 0 && used.tv_nsec < 500000000; i = i + 1)
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(runner, 0);
    // Ended with the test whatever fails.
    std::unique_ptr<pid_t, void (*)(pid_t*)> guard(new pid_t(runner), [](pid_t* pPid) {
        if (::kill(*pPid, SIGKILL) == 0)
            ::waitpid(*pPid, nullptr, 0);
        delete pPid;
    });
    ASSERT_EQ(Send("LSTRUN", RunnerStateArgument({runner, "", "/data/spin.qdoc", 0})), 0);
    ASSERT_EQ(Send("SETROW", ListRow(runner, "spin", "In Progress")), 0);
    ASSERT_EQ(Send("SETROW", MoleculeRow(runner, "spin", "In Progress")), 0);
    // Spun and paused: its figure no longer changes.
    CProcessStat stat;
    for (int i = 0; i < 800 && (!ReadProcessStat(runner, stat) || stat.m_state != 'S'); ++i)
        std::this_thread::sleep_for(25ms);
    ASSERT_EQ(stat.m_state, 'S');
    // The monitor reads a runner's time at most once a second, after it has
    // acted on the reports taken (twice a look): past that second, three
    // reports each sent once the one before was acted on show a look, and so
    // a reading, since the spin ended, however long the monitor took.
    std::this_thread::sleep_for(1100ms);
    for (const char* name : {"first", "second", "third"}) {
        const std::string row = Row(std::string(30, 'Y') + "00000000", "0001:0000:0000:0000:0000",
                                    std::string("DESC=\"") + name + "\"");
        ASSERT_EQ(Send("SETROW", row), 0);
        for (int i = 0; i < 400 && Database().find(row) == std::string::npos; ++i)
            std::this_thread::sleep_for(25ms);
        ASSERT_NE(Database().find(row), std::string::npos) << name;
    }
    long seconds = 0;
    long microseconds = 0;
    ASSERT_TRUE(ProcessTreeCpuTime(runner, seconds, microseconds));
    ASSERT_GT(seconds * 1000000 + microseconds, 100000);
    guard.reset(); // killed outright
    ASSERT_TRUE(m_listener.WaitFor(LostListEnd(runner, "/data/spin.qdoc")));
    for (const std::string& row : {ListRow(runner, "spin", ""), MoleculeRow(runner, "spin", "")}) {
        std::map<std::string, std::string> tags = TagsOf(Database(), row);
        EXPECT_EQ(tags["JSTAT"], "Failed");
        CJobTime cpu;
        ASSERT_TRUE(ParseJobTime(tags["CPU"], cpu)) << tags["CPU"];
        EXPECT_EQ(cpu.m_seconds * 1000000 + cpu.m_microseconds, seconds * 1000000 + microseconds)
            << tags["CPU"];
    }
}

// A monitor started after one that was killed together with a runner ends
// that runner's list (its rows fail with the reason and without a processor
// time it never read, its document is handed back in either form, its run
// folder goes), keeps watching a runner still
// running, shows a list that the earlier monitor ended while no front end
// was there to hear of it, and removes the killed monitor's port file.
TEST_F(CJobMonitorProgram, AMonitorStartedAfterAKilledOneEndsItsLostLists)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    CRunnerStandIn killedWithIt;
    CRunnerStandIn stillRunning;
    CRunnerStandIn killedAlone;
    struct CList
    {
        CRunnerStandIn* m_pRunner;
        const char* m_name;
        bool m_toDirectory;
        std::string m_document;
        std::string m_folder;
    };
    std::vector<CList> lists = {{&killedWithIt, "withit", true, "", ""},
                                {&stillRunning, "running", false, "", ""},
                                {&killedAlone, "alone", false, "", ""}};
    for (CList& list : lists) {
        const pid_t pid = list.m_pRunner->Pid();
        const unsigned long long start = StartTicksOf(pid);
        list.m_document = m_runtime.Path() + "/" + list.m_name + ".qdoc";
        list.m_folder = MakeRunFolder(JobDirectory(), pid, start);
        ASSERT_FALSE(list.m_folder.empty());
        std::filesystem::create_directories(list.m_folder + "/scratch");
        MakeMarkedDocument(list.m_document, list.m_toDirectory, OwnerOf(pid, start));
        ASSERT_EQ(Send("LSTRUN", RunnerStateArgument({pid, list.m_folder, list.m_document, start})),
                  0);
        ASSERT_EQ(Send("SETROW", ListRow(pid, list.m_name, "In Progress")), 0);
        ASSERT_EQ(Send("SETROW", MoleculeRow(pid, list.m_name, "In Progress")), 0);
    }
    // The front end goes; the runners keep the monitor.
    ::kill(m_frontEnd, SIGKILL);
    ::waitpid(m_frontEnd, nullptr, 0);
    m_frontEnd = 0;
    const pid_t alonePid = killedAlone.Pid();
    killedAlone.End();
    for (int i = 0; i < 400 && HasMarker(lists[2].m_document); ++i)
        std::this_thread::sleep_for(25ms);
    ASSERT_FALSE(HasMarker(lists[2].m_document));
    const pid_t withItPid = killedWithIt.Pid();
    ::kill(m_monitorPid, SIGKILL);
    killedWithIt.End();
    ASSERT_TRUE(WaitUntilGone(m_monitorPid));
    // The killed monitor's port file is left behind; the next one removes it.
    const std::string killedPortFile = PortFile();
    ASSERT_TRUE(std::filesystem::exists(killedPortFile));

    Start();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(std::filesystem::exists(killedPortFile));
    EXPECT_TRUE(std::filesystem::exists(PortFile()));
    ASSERT_TRUE(m_listener.WaitFor(LostListEnd(withItPid, lists[0].m_document)));
    const std::string database = Database();
    for (const auto& [pid, name, status] : std::vector<std::tuple<pid_t, std::string, std::string>>{
             {withItPid, "withit", "Failed"},
             {stillRunning.Pid(), "running", "In Progress"},
             {alonePid, "alone", "Failed"}}) {
        SCOPED_TRACE(name);
        for (const std::string& row : {ListRow(pid, name, ""), MoleculeRow(pid, name, "")}) {
            std::map<std::string, std::string> tags = TagsOf(database, row);
            EXPECT_EQ(tags["JSTAT"], status);
            EXPECT_EQ(tags["DESC2"], status == "Failed" ? kRunnerLostReason : "");
            // This monitor never read the processor time of the runner
            // killed with the earlier one: it writes none.
            if (pid == withItPid)
                EXPECT_EQ(tags.count("CPU"), 0u) << tags["CPU"];
        }
    }
    EXPECT_FALSE(HasMarker(lists[0].m_document));
    EXPECT_FALSE(std::filesystem::exists(lists[0].m_folder));
    EXPECT_TRUE(HasMarker(lists[1].m_document));
    EXPECT_TRUE(std::filesystem::exists(lists[1].m_folder));
    EXPECT_FALSE(std::filesystem::exists(lists[2].m_folder));
    // The list ended unheard is shown once: a monitor started after this one
    // no longer holds it, the one still running it does.
    ::kill(m_monitorPid, SIGKILL);
    ASSERT_TRUE(WaitUntilGone(m_monitorPid));
    ::kill(m_frontEnd, SIGKILL);
    ::waitpid(m_frontEnd, nullptr, 0);
    m_frontEnd = 0;
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const std::string third = Database();
    EXPECT_TRUE(TagsOf(third, ListRow(alonePid, "alone", "")).empty());
    EXPECT_EQ(TagsOf(third, ListRow(stillRunning.Pid(), "running", ""))["JSTAT"], "In Progress");
}

// The runners file an earlier monitor left is taken over record by record,
// and a record ends only what its own runner made: a record without its
// start time cannot be told from whatever process has the pid now (pid 1
// lives as long as the machine), so it counts as gone at once, keeps the
// monitor from ending no longer than one look, and no folder goes for it;
// a gone runner's record that names another live runner's folder leaves it;
// a gone runner's own folder goes, and its rows fail without a processor
// time this monitor never read.
TEST_F(CJobMonitorProgram, ATakenOverRecordEndsOnlyWhatItsOwnRunnerMade)
{
    std::string directory;
    ASSERT_EQ(EnsureTmpDirectory(directory), 0);
    ASSERT_EQ(directory, JobDirectory());
    CSleepingRunner live;
    CSleepingRunner naming;
    CSleepingRunner owning;
    ASSERT_TRUE(live.Pid() > 0 && naming.Pid() > 0 && owning.Pid() > 0);
    const std::string liveFolder = MakeRunFolder(directory, live.Pid(), live.StartTicks());
    const std::string ownFolder = MakeRunFolder(directory, owning.Pid(), owning.StartTicks());
    const std::string initFolder = RunFolderPrefix(directory, 1, 0) + "Ab12Cd";
    ASSERT_TRUE(std::filesystem::create_directories(initFolder));
    ::chmod(initFolder.c_str(), 0700);
    ASSERT_FALSE(liveFolder.empty() || ownFolder.empty());
    naming.End();
    owning.End();
    const std::vector<CRunnerState> records = {
        {1, initFolder, m_runtime.Path() + "/init.qdoc", 0},
        {naming.Pid(), liveFolder, m_runtime.Path() + "/naming.qdoc", naming.StartTicks()},
        {owning.Pid(), ownFolder, m_runtime.Path() + "/owning.qdoc", owning.StartTicks()}};
    std::string runners = "boot " + BootId() + "\n";
    std::string rows;
    for (const CRunnerState& record : records) {
        runners += "R " + RunnerStateArgument(record) + "\n";
        const std::string name = std::filesystem::path(record.m_document).stem().string();
        rows += ListRow(record.m_pid, name, "In Progress") + "\n" +
                MoleculeRow(record.m_pid, name, "In Progress") + "\n";
    }
    WriteFileText(directory + "/QUORVAT_Monitor_Runners", runners);
    WriteFileText(directory + "/QUORVAT_Monitor_DB", rows + kClosing);
    Start();
    ASSERT_FALSE(HasFatalFailure());
    for (const CRunnerState& record : records)
        ASSERT_TRUE(m_listener.WaitFor(LostListEnd(record.m_pid, record.m_document)))
            << record.m_document;
    const std::string database = Database();
    for (const CRunnerState& record : records) {
        const std::string name = std::filesystem::path(record.m_document).stem().string();
        SCOPED_TRACE(name);
        for (const std::string& row :
             {ListRow(record.m_pid, name, ""), MoleculeRow(record.m_pid, name, "")}) {
            std::map<std::string, std::string> tags = TagsOf(database, row);
            EXPECT_EQ(tags["JSTAT"], "Failed");
            EXPECT_EQ(tags["DESC2"], kRunnerLostReason);
            EXPECT_EQ(tags.count("CPU"), 0u) << tags["CPU"];
        }
    }
    EXPECT_TRUE(std::filesystem::exists(initFolder));
    EXPECT_TRUE(std::filesystem::exists(liveFolder));
    EXPECT_FALSE(std::filesystem::exists(ownFolder));
    ::kill(m_frontEnd, SIGKILL);
    ::waitpid(m_frontEnd, nullptr, 0);
    m_frontEnd = 0;
    EXPECT_TRUE(WaitUntilGone(m_monitorPid));
}

TEST(JobMonitorProgramArguments, BadArgumentsEndAtOnce)
{
    ASSERT_EQ(::access(QUORVAT_JOB_MONITOR, X_OK), 0)
        << "the job monitor program is missing: " << QUORVAT_JOB_MONITOR;
    CTempDir runtime;
    CEnvironmentGuard environment("XDG_RUNTIME_DIR", runtime.Path().c_str());
    EXPECT_EQ(RunProgram({QUORVAT_JOB_MONITOR, "-P", "abc", "-R", "5"}), 2);
    EXPECT_EQ(RunProgram({QUORVAT_JOB_MONITOR, "-P"}), 2);
    EXPECT_EQ(RunProgram({QUORVAT_JOB_MONITOR, "-X", "1"}), 2);
}

} // namespace
