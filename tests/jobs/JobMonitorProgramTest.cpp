// The job monitor program as a program: started in a private job directory
// of the test's own, stopped by the end of the front end it serves.
#include "core/jobfiles/JobDirectory.h"
#include "core/jobfiles/MonitorClient.h"
#include "core/jobfiles/MonitorMessages.h"
#include "core/jobfiles/ProcessInfo.h"

#include "EnvironmentGuard.h"
#include "FileContents.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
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
    bool m_stop = false;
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
        const int sent = SendMonitorMessage("127.0.0.1", port, "SETROW", kListRow.data(),
                                            long(kListRow.size()));
        ::_exit(sent == 0 ? 0 : 4);
    }
    int status = 0;
    ::waitpid(stranger, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the second uid could not be taken or could not connect";
    // Our own report, sent after, is the only one kept.
    ASSERT_EQ(Send("SETROW", kMoleculeRow), 0);
    ASSERT_TRUE(m_listener.WaitFor("GETBLK\n0|\n"));
    EXPECT_EQ(DatabaseOnceItIs(kMoleculeRow + "\n" + kClosing), kMoleculeRow + "\n" + kClosing);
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
