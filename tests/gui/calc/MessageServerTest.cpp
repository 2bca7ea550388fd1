#include "gui/calc/GUIMessageServer.h"

#include "../document/DocumentFixtures.h"
#include "GuiTestSupport.h"
#include "MonitorTestSupport.h"
#include "core/jobfiles/JobDirectory.h"
#include "core/jobfiles/JobRegistry.h"
#include "core/molecule/Molecule.h"
#include "core/records/JobLog.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int ListenOnLoopback(int& port)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(descriptor, 4);
    ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return descriptor;
}

int ConnectTo(int port)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// A process that looks like a running monitor of our job directory: its
// command name holds "QuorvatJobMon", it runs in the job directory and it
// listens on loopback.  It takes one message and reports its bytes through
// a pipe.
class CFakeMonitor
{
public:
    explicit CFakeMonitor(const std::string& jobDirectory)
    {
        int portPipe[2];
        int reportPipe[2];
        if (::pipe(portPipe) != 0 || ::pipe(reportPipe) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_NAME, "QuorvatJobMonFk");
            if (::chdir(jobDirectory.c_str()) != 0)
                ::_exit(1);
            int port = 0;
            const int listener = ListenOnLoopback(port);
            (void)!::write(portPipe[1], &port, sizeof port);
            pollfd entry = {listener, POLLIN, 0};
            if (::poll(&entry, 1, 20000) <= 0)
                ::_exit(2);
            const int connection = ::accept(listener, nullptr, nullptr);
            char buffer[256];
            for (ssize_t got; (got = ::read(connection, buffer, sizeof buffer)) > 0;)
                (void)!::write(reportPipe[1], buffer, static_cast<size_t>(got));
            ::close(connection);
            ::_exit(0);
        }
        ::close(portPipe[1]);
        ::close(reportPipe[1]);
        if (::read(portPipe[0], &m_port, sizeof m_port) != sizeof m_port)
            m_port = 0;
        ::close(portPipe[0]);
        m_report = reportPipe[0];
    }
    ~CFakeMonitor()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_report);
    }

    int Pid() const { return m_pid; }
    int Port() const { return m_port; }
    // What the monitor was sent, once it has ended.
    std::string Received()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = 0;
        std::string received;
        char buffer[256];
        for (ssize_t got; (got = ::read(m_report, buffer, sizeof buffer)) > 0;)
            received.append(buffer, static_cast<size_t>(got));
        return received;
    }

private:
    pid_t m_pid = 0;
    int m_port = 0;
    int m_report = -1;
};

class CMessageServerTest : public ::testing::Test
{
protected:
    CMessageServerTest() : m_noPrograms("QUORVAT_SUPPORT_DIR", m_emptyBundle.Path().c_str())
    {
        g_pSession = &m_session;
        CQuorSession::SetMainWindow(&m_window);
    }
    ~CMessageServerTest() override
    {
        CloseAllDiscarding(m_session);
        CQuorSession::SetMainWindow(nullptr);
        g_pSession = nullptr;
    }

    // Sends the bytes in pieces, running the event loop between them, and
    // closes the connection once the server has dealt with the message.
    void Send(CGUIMessageServer& server, const std::vector<std::string>& pieces)
    {
        const int connection = ConnectTo(server.GuiPort());
        ASSERT_GE(connection, 0);
        for (const std::string& piece : pieces) {
            ASSERT_EQ(::send(connection, piece.data(), piece.size(), MSG_NOSIGNAL), ssize_t(piece.size()))
                << "the server closed before the message was whole";
            PumpUntil([] { return true; });
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        ::shutdown(connection, SHUT_WR);
        // The server closes its end once it has read the whole message (or
        // when this end's close shows it will never come).
        char scratch[16];
        PumpUntil([&] {
            pollfd entry = {connection, POLLIN, 0};
            return ::poll(&entry, 1, 0) > 0 && ::read(connection, scratch, sizeof scratch) <= 0;
        });
        ::close(connection);
        PumpUntil([] { return true; });
        QCoreApplication::sendPostedEvents();
    }

    CTempDir m_emptyBundle;
    CEnvironmentGuard m_noPrograms;
    CJobEnvironment m_jobs;
    CConfigHomeGuard m_config;
    CQuorSession m_session;
    CStatusWindow m_window;
    CQueuedAnswers m_answers;
};

TEST_F(CMessageServerTest, WithoutAMonitorProgramThePortStaysUnknown)
{
    CGUIMessageServer server;
    EXPECT_GT(server.GuiPort(), 0);
    EXPECT_TRUE(m_jobs.Logged("CGUIMessageServer: port allocated to the GUI was " +
                              std::to_string(server.GuiPort()) + "\n"));
    EXPECT_TRUE(m_jobs.Logged("findOrLaunchMonitor: didn't find a monitor, trying to fork\n"));
    EXPECT_EQ(server.GetMonitorPort(), -1);
    EXPECT_TRUE(m_jobs.Logged("GetMonitorPort: port is invalid, looking for valid port\n"));
    EXPECT_FALSE(m_jobs.Logged("RegisterFEWithMonitor"));
}

TEST_F(CMessageServerTest, AMonitorFoundRunningIsSentItsRegistration)
{
    CFakeMonitor monitor(m_jobs.JobDirectory());
    ASSERT_GT(monitor.Port(), 0);
    const std::string portFile =
        m_jobs.JobDirectory() + "/QuorvatJobMonitor_" + std::to_string(monitor.Pid());
    WriteFileText(portFile, std::to_string(monitor.Port()) + "\n");
    const int monitorPid = monitor.Pid();
    CGUIMessageServer server;
    EXPECT_EQ(server.GetMonitorPort(), monitor.Port());
    const std::string payload = std::to_string(::getpid()) + "|" + std::to_string(server.GuiPort()) + "\n";
    EXPECT_EQ(monitor.Received(), "GUIPID|" + std::to_string(payload.size()) + "\n" + payload);
    EXPECT_TRUE(m_jobs.Logged("found a non-zombie monitor at PID " + std::to_string(monitorPid)));
}

TEST_F(CMessageServerTest, AMissingPortFileIsRecreatedFromTheListeningSocket)
{
    CFakeMonitor monitor(m_jobs.JobDirectory());
    ASSERT_GT(monitor.Port(), 0);
    CGUIMessageServer server;
    EXPECT_EQ(server.GetMonitorPort(), monitor.Port());
    const std::string portFile =
        m_jobs.JobDirectory() + "/QuorvatJobMonitor_" + std::to_string(monitor.Pid());
    EXPECT_EQ(ReadFileText(portFile), std::to_string(monitor.Port()) + "\n");
    struct stat info = {};
    ASSERT_EQ(::stat(portFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(m_jobs.Logged("no port file, recreating"));
    EXPECT_NE(monitor.Received().find("GUIPID|"), std::string::npos);
}

TEST_F(CMessageServerTest, AMonitorStartedHereIsNotSentARegistration)
{
    CEnvironmentGuard programs("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR);
    ASSERT_EQ(::access(QUORVAT_SUPPORT_DIR "/Contents/SharedSupport/QuorvatJobMonitor", X_OK), 0)
        << "the job monitor program is missing";
    CGUIMessageServer server;
    EXPECT_TRUE(m_jobs.Logged("EstablishMonitorConnection: We launched the Monitor"));
    EXPECT_FALSE(m_jobs.Logged("RegisterFEWithMonitor"));
    const int port = server.GetMonitorPort();
    EXPECT_GT(port, 0);
    // The monitor runs in our job directory; stop it by its pid.
    int monitorPid = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_jobs.JobDirectory())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("QuorvatJobMonitor_", 0) == 0)
            monitorPid = std::atoi(name.c_str() + std::strlen("QuorvatJobMonitor_"));
    }
    ASSERT_GT(monitorPid, 0);
    EXPECT_EQ(ReadFileText(m_jobs.JobDirectory() + "/QuorvatJobMonitor_" + std::to_string(monitorPid)),
              std::to_string(port) + "\n");
    ::kill(monitorPid, SIGTERM);
}

TEST_F(CMessageServerTest, AFinishedListIsReportedToTheMainWindow)
{
    CGUIMessageServer server;
    struct Case
    {
        std::vector<std::string> pieces;
        const char* message; // null: nothing reported
    };
    const std::vector<Case> cases = {
        {{"UNLLST\n109|0|0|/jobs/a.b.c\n"}, "There were no new tasks to perform for list \"a.b\"."},
        {{"UNLLST\n0|1f|0|/jobs/list.qdoc\n"}, "List \"list\" has completed."},
        // Bytes after the argument line are read and ignored.
        {{"UNLLST\n0|1f|0|/jobs/more.qdoc\nextra line\n"}, "List \"more\" has completed."},
        // The rest of a message that began whole-lined is still one message.
        {{"UNLLST\n", "0|1f|0|/jobs/split.qdoc\n"}, "List \"split\" has completed."},
        // In pieces: acted on once the argument line has ended.
        {{"UNL", "LST\n0|0|0|/jo", "bs/late.qdoc", "\n"}, "List \"late\" has completed."},
        {{"UNLLST\n0|0 0|/jobs/nobar.qdoc\n"}, nullptr},
        {{"UNLLST\n0|0|0|/jobs/only-line-one"}, nullptr},
        {{"UNLLST\n"}, nullptr},
        {{"UNLMOL\nanything\n"}, nullptr},
        {{"NOSUCH\n1|2\n"}, nullptr},
    };
    for (const Case& c : cases) {
        m_window.m_messages.clear();
        Send(server, c.pieces);
        if (c.message == nullptr)
            EXPECT_TRUE(m_window.m_messages.isEmpty()) << c.pieces.front();
        else
            EXPECT_EQ(m_window.m_messages, QStringList{c.message}) << c.pieces.front();
    }
    EXPECT_TRUE(m_jobs.Logged("readClient: ignored NOSUCH\n"));
    EXPECT_TRUE(m_jobs.Logged("readClient: readClient received string UNLLST\n"));
    EXPECT_FALSE(m_jobs.Logged("readClient: ignored UNLMOL"));
}

// A sender on another thread, as the monitor is another process, writes each
// message in two pieces a moment apart: the second piece usually arrives
// while the server is still with the connection, else it goes to a socket.
// Either way every list is reported once and no piece is taken for a message.
TEST_F(CMessageServerTest, MessagesWhoseRestFollowsAtOnceAreEachReportedOnce)
{
    CGUIMessageServer server;
    constexpr int kMessages = 40;
    const int port = server.GuiPort();
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread sender([&] {
        for (int i = 0; i < kMessages; ++i) {
            const int connection = ConnectTo(port);
            const std::string first = "UNLLST\n0|1f|0|/jobs/t";
            const std::string rest = std::to_string(i) + ".qdoc\n";
            if (connection < 0 ||
                ::send(connection, first.data(), first.size(), MSG_NOSIGNAL) != ssize_t(first.size())) {
                ++failures;
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(100 * (i % 4)));
                if (::send(connection, rest.data(), rest.size(), MSG_NOSIGNAL) != ssize_t(rest.size()))
                    ++failures;
                ::shutdown(connection, SHUT_WR);
                // A server that never closes fails the test rather than hanging it.
                const timeval patience = {5, 0};
                ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
                char scratch[16];
                while (::read(connection, scratch, sizeof scratch) > 0) {
                }
            }
            if (connection >= 0)
                ::close(connection);
        }
        done = true;
    });
    // The loop turns without pausing, so that connections are taken while
    // their second piece is still on its way.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    sender.join();
    PumpUntil([&] { return m_window.m_messages.size() >= kMessages; });
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(failures.load(), 0);
    QStringList expected;
    for (int i = 0; i < kMessages; ++i)
        expected << QString("List \"t%1\" has completed.").arg(i);
    EXPECT_EQ(m_window.m_messages, expected);
}

TEST_F(CMessageServerTest, AnOpenListIsReloadedBeforeItIsReported)
{
    CTempDir directory;
    const std::string path = directory / "run.quorvat";
    WriteDocument(path, DocumentForm::Compound, {{"M0001"}, {"M0002"}});
    auto pDocument = std::make_unique<CQuorDoc>();
    ASSERT_TRUE(pDocument->Open(path));
    m_session.Append(std::move(pDocument));
    // Another document is the current one: the view still shows the
    // reloaded one beside it, and is asked to draw it anew.
    m_session.SetCurrent(m_session.Append(std::make_unique<CQuorDoc>()));
    CGUIMessageServer server;
    const int repaints = m_window.m_repaints;
    Send(server, {"UNLLST\n0|0|0|" + path + "\n"});
    EXPECT_EQ(m_window.m_messages, QStringList{"List \"run\" has completed."});
    EXPECT_TRUE(m_jobs.Logged("found a QuorDoc"));
    EXPECT_GT(m_window.m_repaints, repaints);
}

// Gives the document's molecule the job log a finished job leaves.
void WriteJobLog(const std::string& path, const std::string& entry, uint32_t code,
                 const std::string& text)
{
    CFileHandle document;
    ASSERT_EQ(document.Open(path, "r+", false), OPEN_OK);
    CFileHandle listHandle;
    std::vector<std::string> names;
    CFileHandle* pList = document.OpenExistingMoleculeList(listHandle, names);
    ASSERT_NE(pList, nullptr);
    CFileHandle child;
    ASSERT_TRUE(child.OpenOrCreateChild(entry, pList));
    CJobLog log;
    log.Add(code, text);
    ASSERT_TRUE(log.Save(child));
    child.Detach();
    listHandle.Detach();
    document.Close();
}

// A list whose job failed or was stopped is reported as such, naming the
// molecule and the reason, whether the document is open here or not; never
// as completed.
TEST_F(CMessageServerTest, AFailedOrStoppedListIsNeverReportedAsCompleted)
{
    struct Case
    {
        const char* name;
        bool open;
        uint32_t code;
        const char* text;
        const char* numbers; // the job's status, run and failure counts
        const char* message;
    };
    const std::vector<Case> cases = {
        {"refused", false, 1, "Unknown option PRINTMO", "1|1|1",
         "Molecule \"M0001\" in list \"refused\" failed with error code 1- Unknown option "
         "PRINTMO"},
        {"refusedopen", true, 1, "Unknown option PRINTMO", "1|1|1",
         "Molecule \"M0001\" in list \"refusedopen\" failed with error code 1- Unknown option "
         "PRINTMO"},
        {"stopped", false, 14, "terminated by user request", "1|0|1",
         "List \"stopped\" computation was terminated by user request."},
        {"stoppedopen", true, 14, "terminated by user request", "1|0|1",
         "List \"stoppedopen\" computation was terminated by user request."},
        // Only the lower 16 bits of a code tell failure.
        {"upper", true, 0x10000, "Completed", "0|1|0", "List \"upper\" has completed."},
    };
    CTempDir directory;
    CGUIMessageServer server;
    for (const Case& c : cases) {
        const std::string path = directory / (std::string(c.name) + ".quorvat");
        WriteDocument(path, DocumentForm::Compound, {{"M0001"}});
        WriteJobLog(path, "M0001", c.code, c.text);
        if (c.open) {
            auto pDocument = std::make_unique<CQuorDoc>();
            ASSERT_TRUE(pDocument->Open(path));
            m_session.Append(std::move(pDocument));
        }
        m_window.m_messages.clear();
        Send(server, {"UNLLST\n" + std::string(c.numbers) + "|" + path + "\n"});
        EXPECT_EQ(m_window.m_messages, QStringList{c.message}) << c.name;
    }
    // A document that cannot be read back still is no success.
    m_window.m_messages.clear();
    Send(server, {"UNLLST\n1|1|1|" + directory / "gone.quorvat" + "\n"});
    EXPECT_EQ(m_window.m_messages, QStringList{"1 Molecules in list \"gone\" failed with errors."});
}

// A document held elsewhere (another program has it open for writing) cannot
// be read back: the rows of the list in the job monitor's database, named by
// the runner's process id in the message, give each failed molecule and its
// reason, named as the document open here names it.  Rows of another
// runner's list of the same name are not taken; without rows of its own the
// count alone is told.  A folder document is read whoever holds it.  A
// document that holds no failure though the job counted one (its log could
// not be saved) is told from the rows too.
TEST_F(CMessageServerTest, AListHeldElsewhereIsReportedWithTheReasonsItsRowsGive)
{
    struct Case
    {
        const char* name;
        DocumentForm form;
        bool open;
        bool held;
        uint32_t storedCode; // the code of the molecule's log in the document
        int rowsPid;         // the pid of the runner whose rows are in the database
        const char* message;
    };
    constexpr int kRunner = 0x4d2;
    const std::vector<Case> cases = {
        {"held", DocumentForm::Compound, false, true, 1, kRunner,
         "1 Molecules in list \"held\" failed with errors.\nMolecule \"M0001\": Unknown option "
         "PRINTMO"},
        {"heldopen", DocumentForm::Compound, true, true, 1, kRunner,
         "1 Molecules in list \"heldopen\" failed with errors.\nMolecule \"water\": Unknown "
         "option PRINTMO"},
        {"heldother", DocumentForm::Compound, false, true, 1, kRunner + 1,
         "1 Molecules in list \"heldother\" failed with errors."},
        {"folder", DocumentForm::Directory, false, true, 1, kRunner,
         "Molecule \"M0001\" in list \"folder\" failed with error code 1- Unknown option PRINTMO"},
        {"unsaved", DocumentForm::Compound, false, false, 0, kRunner,
         "1 Molecules in list \"unsaved\" failed with errors.\nMolecule \"M0001\": Unknown option "
         "PRINTMO"},
    };
    CTempDir directory;
    CGUIMessageServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = directory / (std::string(c.name) + FormExtension(c.form));
        WriteDocument(path, c.form, {{"M0001"}});
        WriteJobLog(path, "M0001", c.storedCode,
                    c.storedCode != 0 ? "Unknown option PRINTMO" : "Completed");
        if (c.open) {
            auto pDocument = std::make_unique<CQuorDoc>();
            ASSERT_TRUE(pDocument->Open(path));
            // Submitted: the storage is let go while the job runs.
            pDocument->CloseStorage();
            pDocument->FindMoleculeByEntry("M0001")->SetPath("water");
            m_session.Append(std::move(pDocument));
        }
        char id[16];
        std::snprintf(id, sizeof id, "%08x", static_cast<unsigned>(c.rowsPid));
        const std::string rowId = (std::string(c.name) + std::string(30, ' ')).substr(0, 30) + id;
        WriteFileText(m_jobs.JobDirectory() + "/QUORVAT_Monitor_DB",
                      rowId + "0001:0000:0000:0000:0000DESC=\"" + c.name +
                          "\"DESC2=\"Unknown option "
                          "PRINTMO\"JSTAT=\"Failed\"WSTART=\"100~0\"WEND=\"101~0\"\n" +
                          rowId +
                          "0001:0001:0000:0000:0000DESC=\"M0001\"DESC2=\"Unknown option "
                          "PRINTMO\"JSTAT=\"Failed\"WSTART=\"100~0\"WEND=\"101~0\"\n" +
                          "#END OF MONITOR DATABASE\n");
        CFileHandle elsewhere;
        if (c.held)
            ASSERT_EQ(elsewhere.Open(path, "r+", false), OPEN_OK);
        m_window.m_messages.clear();
        char numbers[32];
        std::snprintf(numbers, sizeof numbers, "1|%x|1|", static_cast<unsigned>(kRunner));
        Send(server, {"UNLLST\n" + std::string(numbers) + path + "\n"});
        EXPECT_EQ(m_window.m_messages, QStringList{c.message});
        elsewhere.Close();
    }
}

TEST_F(CMessageServerTest, OutputPathPointsTheMoleculeAtARegularFileOnly)
{
    CTempDir directory;
    const std::string path = directory / "run.quorvat";
    WriteDocument(path, DocumentForm::Compound, {{"M0001"}});
    auto pDocument = std::make_unique<CQuorDoc>();
    ASSERT_TRUE(pDocument->Open(path));
    CQuorDoc* pOpen = m_session.Append(std::move(pDocument));
    CMolecule* pMolecule = pOpen->FindMoleculeByEntry("M0001");
    ASSERT_NE(pMolecule, nullptr);
    const std::string output = directory / "M0001.out";
    WriteFileText(output, "output text\n");
    CGUIMessageServer server;

    Send(server, {"OUTPTH\n0|M|" + path + "/M0001 " + output + "\n"});
    EXPECT_EQ(pMolecule->m_output.GetLocationPath(), "");
    Send(server, {"OUTPTH\n0|M|\"" + path + "/M0001\" \"" + directory.Path() + "\"\n"});
    EXPECT_EQ(pMolecule->m_output.GetLocationPath(), "");
    Send(server, {"OUTPTH\n0|L|\"" + path + "/M0001\" \"" + output + "\"\n"});
    EXPECT_EQ(pMolecule->m_output.GetLocationPath(), "");
    Send(server, {"OUTPTH\n0|M|\"" + path + "/M0001\" \"" + output + "\"\n"});
    EXPECT_EQ(pMolecule->m_output.GetLocationPath(), output);
    EXPECT_EQ(pMolecule->m_output.GetLocationLength(), -1);
    EXPECT_EQ(pMolecule->m_output2.GetLocationPath(), "");
    Send(server, {"OUTPTH\n0|V|\"" + path + "/M0001\" \"" + output + "\"\n"});
    EXPECT_EQ(pMolecule->m_output2.GetLocationPath(), output);
}

TEST_F(CMessageServerTest, OpenListOpensOnlyOurOwnExistingDocuments)
{
    CTempDir directory;
    const std::string path = directory / "list.quorvat";
    WriteDocument(path, DocumentForm::Compound, {{"M0001"}});
    const std::string link = directory / "link.quorvat";
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    CGUIMessageServer server;
    Send(server, {"OPNLST\n0|" + link + "\n"});
    EXPECT_EQ(m_session.Count(), 0);
    Send(server, {"OPNLST\n0|" + directory.Path() + "/missing.quorvat\n"});
    EXPECT_EQ(m_session.Count(), 0);
    EXPECT_TRUE(m_jobs.Logged("was not in a recognized format- ignoring\n"));
    Send(server, {"OPNLST\n0" + path + "\n"});
    EXPECT_EQ(m_session.Count(), 0);
    Send(server, {"OPNLST\n1a|" + path + "\n"});
    ASSERT_EQ(m_session.Count(), 1);
    EXPECT_EQ(m_session.GetDocument(0)->StoredPath(), path);
}

TEST_F(CMessageServerTest, ConnectionsOfAnotherUserAreRefused)
{
    ASSERT_EQ(::getuid(), 0u) << "this check needs a second uid: run it as root (as CI does)";
    CGUIMessageServer server;
    const int port = server.GuiPort();
    const pid_t stranger = ::fork();
    if (stranger == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int connection = ConnectTo(port);
        if (connection < 0)
            ::_exit(4);
        const char message[] = "UNLLST\n109|0|0|/jobs/theirs.qdoc\n";
        (void)!::write(connection, message, sizeof message - 1);
        ::shutdown(connection, SHUT_WR);
        pollfd entry = {connection, POLLIN, 0};
        ::poll(&entry, 1, 10000);
        ::_exit(0);
    }
    int status = 0;
    PumpUntil([&] { return ::waitpid(stranger, &status, WNOHANG) == stranger; });
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the second uid could not be taken or could not connect";
    PumpUntil([] { return true; });
    EXPECT_TRUE(m_window.m_messages.isEmpty());
    EXPECT_TRUE(m_jobs.Logged("readClient: refused connection from uid 65534\n"));
    // Our own connection still gets through.
    Send(server, {"UNLLST\n109|0|0|/jobs/ours.qdoc\n"});
    EXPECT_EQ(m_window.m_messages.size(), 1);
}

// A variable of the environment of the process that started this program;
// empty when it has none.
std::string ParentEnvironment(const std::string& name)
{
    std::ifstream file("/proc/" + std::to_string(::getppid()) + "/environ", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string key = name + "=";
    for (size_t at = 0; at < all.size(); at = all.find('\0', at) + 1) {
        if (all.compare(at, key.size(), key) == 0)
            return all.substr(at + key.size(), all.find('\0', at) - at - key.size());
        if (all.find('\0', at) == std::string::npos)
            break;
    }
    return {};
}

// Jobs the user runs elsewhere report through the job registry in the home
// folder and through the monitor of the runtime folder: a GUI test program
// has both of its own, private folders that are not its starter's.
TEST(CGuiTestFolders, EachProgramHasAHomeAndARuntimeFolderOfItsOwn)
{
    const char* pHome = std::getenv("HOME");
    const char* pRuntime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(pHome, nullptr);
    ASSERT_NE(pRuntime, nullptr);
    const std::string home = pHome;
    const std::string runtime = pRuntime;
    EXPECT_NE(home, ParentEnvironment("HOME"));
    EXPECT_NE(runtime, ParentEnvironment("XDG_RUNTIME_DIR"));
    for (const std::string& folder : {home, runtime}) {
        SCOPED_TRACE(folder);
        struct stat info = {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, ::getuid());
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    EXPECT_EQ(JobRegistryPath(), home + "/.quorvatrc/submit_quorvat");
    EXPECT_EQ(JobDirectoryPath(), runtime + "/quorvat");
}

} // namespace
