// The job monitor window's tree and the front end's message server: a plain
// main printing times and their ratios (each against its own baseline in this
// run).
//   a database of 2,000 lists x 10 molecules x 3 sub-jobs: an unchanged
//   re-merge into the tree within 2x of building the tree anew (RebuildTree)
//   10,000 "GETBLK" messages through the server within 1.5x of 10,000 plain
//   loopback connects carrying the same message to a plain listener
// "--messages-only" runs the second case alone.
#include "gui/calc/GUIMessageServer.h"
#include "gui/calc/MonitorTreeModel.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLists = 2000;
constexpr int kMolecules = 10;
constexpr int kSubJobs = 3;
constexpr int kMessages = 10000;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Row(int list, int molecule, int job)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "%030d%08X%04d:%04d:%04d:0000:0000DESC=\"job %d.%d.%d\"DESC2=\"OPT\"JSTAT=\"In "
                  "Progress\"PID=\"0\"WSTART=\"1700000000~0\"WEND=\"0\"CPU=\"1~500000\"",
                  0, 0x10000 + list, list + 1, molecule, job, list, molecule, job);
    return text;
}

std::vector<std::string> Database()
{
    std::vector<std::string> lines;
    for (int list = 0; list < kLists; ++list) {
        lines.push_back(Row(list, 0, 0));
        for (int molecule = 1; molecule <= kMolecules; ++molecule) {
            lines.push_back(Row(list, molecule, 0));
            for (int job = 1; job <= kSubJobs; ++job)
                lines.push_back(Row(list, molecule, job));
        }
    }
    lines.push_back("#closing line");
    return lines;
}

void BenchTree()
{
    const std::vector<std::string> lines = Database();
    CMonitorTreeModel model;
    Clock::time_point start = Clock::now();
    model.MergeBlock(lines);
    const double first = Seconds(start);
    start = Clock::now();
    model.MergeBlock(lines);
    const double again = Seconds(start);
    CMonitorTreeModel rebuilt;
    start = Clock::now();
    rebuilt.RebuildTree(rebuilt.Root(), lines);
    const double rebuild = Seconds(start);
    std::printf("monitor tree, %zu rows: first merge %.3f s, unchanged re-merge %.3f s, "
                "RebuildTree %.3f s; re-merge / rebuild %.2f (goal within 2)\n",
                lines.size() - 1, first, again, rebuild, again / rebuild);
}

int ListenOnLoopback(int& port)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(descriptor, 128);
    ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return descriptor;
}

// One message on one connection, waiting until the receiver closes.
void SendOne(int port, const char* message, size_t length)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        if (length > 0)
            (void)!::write(descriptor, message, length);
        ::shutdown(descriptor, SHUT_WR);
        char scratch[16];
        while (::read(descriptor, scratch, sizeof scratch) > 0) {
        }
    }
    ::close(descriptor);
}

// The message every connection carries.
constexpr char kMessage[] = "GETBLK\n0|\n";

// Baseline: `count` plain connects delivering the same message to a listener
// that reads it and closes.
double PlainConnects(int listener, int port, int count)
{
    std::thread acceptor([&] {
        for (int i = 0; i < count; ++i) {
            const int connection = ::accept(listener, nullptr, nullptr);
            char scratch[16];
            while (::read(connection, scratch, sizeof scratch) > 0) {
            }
            ::close(connection);
        }
    });
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i)
        SendOne(port, kMessage, sizeof kMessage - 1);
    acceptor.join();
    return Seconds(start);
}

// `count` "GETBLK" messages through the server, each on its own connection.
double ServerMessages(CGUIMessageServer& server, int count)
{
    std::atomic<bool> done{false};
    const int serverPort = server.GuiPort();
    const Clock::time_point start = Clock::now();
    std::thread sender([&] {
        for (int i = 0; i < count; ++i)
            SendOne(serverPort, kMessage, sizeof kMessage - 1);
        done = true;
        // Wakes the waiting event loop.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    // The event loop waits for its events as the program's does, rather
    // than spinning and taking a core from the sender.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    sender.join();
    return Seconds(start);
}

// The two forms alternate in rounds, so that a passing load on the machine
// falls on both.
void BenchMessages()
{
    constexpr int kRounds = 10;
    int port = 0;
    const int listener = ListenOnLoopback(port);
    CGUIMessageServer server;
    double plain = 0.0;
    double throughServer = 0.0;
    for (int round = 0; round < kRounds; ++round) {
        plain += PlainConnects(listener, port, kMessages / kRounds);
        throughServer += ServerMessages(server, kMessages / kRounds);
    }
    ::close(listener);
    std::printf("%d GETBLK messages through the server %.3f s, plain connects %.3f s; ratio %.2f "
                "(goal within 1.5)\n",
                kMessages, throughServer, plain, throughServer / plain);
}

} // namespace

int main(int argc, char** argv)
{
    // No monitor is looked for in a job directory of the benchmark's own.
    char directory[] = "/tmp/qvbenchXXXXXX";
    if (::mkdtemp(directory) == nullptr)
        return 1;
    ::setenv("XDG_RUNTIME_DIR", directory, 1);
    ::setenv("QUORVAT_SUPPORT_DIR", directory, 1);
    QCoreApplication application(argc, argv);
    // "--messages-only" skips the tree, for profiling the server alone.
    if (argc < 2 || std::string(argv[1]) != "--messages-only")
        BenchTree();
    BenchMessages();
    std::error_code error;
    std::filesystem::remove_all(directory, error);
    return 0;
}
