// The list runner on a list of many small molecules, MMFF energy on each: the
// real runner and job monitor, and a front end stand-in that reads the
// monitor database into the monitor window's tree on every refresh message,
// as the front end does while the window is shown.  Everything runs on one
// core.  Prints the molecules a second (goal: at least 200) for the folder
// and the single-file document, and checks that the document and the monitor
// hold every molecule's end.  A plain main; by default 1,000 molecules,
// --full for 10,000.
#include "BenchSize.h"
#include "BenchTempDir.h"

#include "core/jobfiles/MonitorMessages.h"
#include "core/model/Center.h"
#include "core/molecule/MolList.h"
#include "core/molecule/Molecule.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "gui/calc/MonitorTreeModel.h"

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Writes a document of many molecules, starts the job monitor and the list runner as separate
// processes, and answers refresh messages until the runner has ended and the messages stop.
// RunCase drives this for one document form; the monitor must be up first, since its port file
// supplies the port handed to the runner. Messages arrive on a loopback socket, where ServeOne
// merges the monitor database into a tree model. Processor times are differences taken around the
// run, and CheckEnds then reads document and database to decide the result.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Only printed: the exit status depends on the completeness check, not on the speed.
constexpr double kGoal = 200.0;
const char* const kSmiles[] = {"CCO",   "CCCC",      "CC(=O)O", "c1ccccc1O", "CCN(C)C",
                               "OCCCl", "CC(C)CC=O", "C1CCCC1", "NCC(=O)O",  "COc1ccccc1"};

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// This process and all it starts run on one processor.
bool PinToOneCore()
{
    // Choosing from the allowed set matters where processor 0 is not open to this process: with 2
    // and 3 allowed, 2 is taken.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        return ::sched_setaffinity(0, sizeof one, &one) == 0;
    }
    return false;
}

// Small molecules, each a slightly moved copy of one of a few structures.
bool WriteDocument(const std::string& path, bool folder, int count)
{
    std::vector<std::unique_ptr<CMolecule>> bases;
    for (const char* pSmiles : kSmiles) {
        auto pBase = std::make_unique<CMolecule>("base", "base");
        if (!pBase->ReadSmiles(pSmiles, "").empty())
            return false;
        bases.push_back(std::move(pBase));
    }
    CFileHandle document;
    if (document.Open(path, "w+", folder) != OPEN_OK)
        return false;
    CFileHandle listHandle;
    std::vector<std::string> names;
    CFileHandle* pList = document.OpenOrCreateMoleculeList(listHandle, names);
    bool written = pList != nullptr;
    for (int i = 0; written && i < count; ++i) {
        const std::string name = "M" + std::to_string(i + 1);
        CMolecule molecule(name, name);
        molecule.CopyGeometry(*bases[static_cast<size_t>(i) % bases.size()]);
        // Integer division moves each round of ten structures one step further: molecules 0 to 9
        // shift by 0, 10 to 19 by 0.001, 490 to 499 by 0.049, and 500 starts at 0 again. All atoms
        // of a molecule move alike, so its shape stays the same.
        const double shift = 0.001 * static_cast<double>(i / static_cast<int>(bases.size()) % 50);
        for (const auto& pAtom : molecule.m_geometry.m_atoms) {
            double xyz[3];
            pAtom->GetPosition(xyz);
            xyz[0] += shift;
            xyz[1] -= shift;
            pAtom->SetPosition(xyz);
        }
        molecule.m_geometry.m_calculations.SetKeywordLine("SOPT MMFF");
        CFileHandle child;
        CMsgStack messages;
        written = child.OpenOrCreateChild(name, pList) && molecule.Save(child, messages) != 0;
        molecule.ReleaseStorage();
        child.Detach();
    }
    listHandle.Detach();
    document.Close();
    return written;
}

// The port is left at zero, so the system picks a free one, which getsockname reads back for the
// caller. Close-on-exec keeps the socket out of the monitor and the runner, and the backlog lets
// connections queue while a refresh is being merged.
int Listen(int& port)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

// Returns the child's pid, or -1 when it could not be started. posix_spawn does no PATH search, so
// the first argument must be a path.
pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    // The caller's variables go first, so a lookup that takes the first match finds the new HOME
    // ahead of the inherited one.
    std::vector<std::string> variables = environment;
    for (char** p = environ; *p != nullptr; ++p)
        variables.push_back(*p);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // Pointers are taken only once variables is complete, since a later push_back could move the
    // strings and leave them dangling.
    for (const std::string& variable : variables)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    return ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
}

// The front end's part: every message read; on "GETBLK" the database is
// merged into the window's tree.
void ServeOne(int listener, CMonitorTreeModel& model, const std::string& database, int& refreshes)
{
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
        return;
    std::string bytes;
    char buffer[4096];
    for (;;) {
        pollfd in = {connection, POLLIN, 0};
        // Each wait ends after 2 s, so a sender that connects and stays silent does not stall the
        // run.
        if (::poll(&in, 1, 2000) <= 0)
            break;
        const ssize_t got = ::read(connection, buffer, sizeof buffer);
        if (got <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(got));
        // The second line end completes a message; without it, the end of the connection or the
        // timeout does.
        if (bytes.find('\n') != std::string::npos &&
            bytes.find('\n', bytes.find('\n') + 1) != std::string::npos)
            break;
    }
    if (bytes.compare(0, 7, "GETBLK\n") == 0) {
        (void)ReadMonitorBlockAt(model, database);
        ++refreshes;
    }
    ::close(connection);
}

// The defaults stand for nothing finished, so a document or database that cannot be read fails the
// check in RunCase.
struct CCounts
{
    int m_documentDone = 0;
    int m_monitorDone = 0;
    bool m_listCompleted = false;
};

CCounts CheckEnds(const std::string& document, const std::string& database)
{
    CCounts counts;
    CMolList list;
    CMsgStack messages;
    if (list.Open(document, "r") && list.LoadAll(messages))
        for (int i = 0; i < list.Count(); ++i) {
            double energy = 0.0;
            const CMolecule* pMolecule = list.GetMolecule(i);
            if (pMolecule->m_jobLog.m_status == 0 && pMolecule->GetEnergy(&energy, 1) &&
                std::isfinite(energy))
                ++counts.m_documentDone;
        }
    std::ifstream in(database);
    for (std::string row; std::getline(in, row);) {
        std::string status;
        if (!RowTagValue(row, "JSTAT", status))
            continue;
        // The row at depth 1 is the list's own; rows at other depths count as molecules, so a list
        // of 1,000 needs 1,000 completed rows besides it.
        if (RowDepth(row) == 1)
            counts.m_listCompleted = status == "Completed";
        else if (status == "Completed")
            ++counts.m_monitorDone;
    }
    return counts;
}

// The processor time of a process that is not ours to wait for (the monitor
// runs in the background), from /proc.
long long ProcessProcessorMs(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    // The program name in parentheses may itself hold spaces or parentheses, so counting starts
    // after the last one. Skipping two characters lands on field 3; fields 14 and 15 are user and
    // system time in clock ticks. At 100 ticks a second, 150 + 50 ticks give 2000 ms.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::atoll(field.c_str());
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

long long ProcessorMs(int who)
{
    rusage usage = {};
    ::getrusage(who, &usage);
    // User and system time together: 1.25 s and 0.5 s give 1000 + 750 = 1750 ms. RUSAGE_CHILDREN
    // covers only children already waited for.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

bool RunCase(bool folder, int count)
{
    CBenchTempDir root;
    // Directories of the case's own keep its monitor files apart from the user's and from the
    // other case's.
    const std::string home = root.File("home");
    const std::string runtime = root.File("runtime");
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    const std::string document = root.File(folder ? "list" : "list.quorvat");
    const Clock::time_point writeStart = Clock::now();
    if (!WriteDocument(document, folder, count)) {
        std::fprintf(stderr, "the document could not be written\n");
        return false;
    }
    const double writeSeconds = Seconds(writeStart);
    const std::vector<std::string> environment = {"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime};
    int frontEndPort = 0;
    const int listener = Listen(frontEndPort);
    // The monitor goes into the background: the started process ends at once.
    const pid_t starter = Spawn(
        {QUORVAT_JOB_MONITOR, "-P", std::to_string(::getpid()), "-R", std::to_string(frontEndPort)},
        environment);
    // The monitor's files are looked for once, without a retry, so they must exist by the time the
    // starter ends.
    int status = 0;
    ::waitpid(starter, &status, 0);
    const std::string jobDirectory = runtime + "/quorvat";
    int monitorPid = 0;
    std::error_code ignored;
    for (const auto& file : std::filesystem::directory_iterator(jobDirectory, ignored)) {
        const std::string name = file.path().filename().string();
        // The file name ends in the monitor's pid and the content is its port:
        // QuorvatJobMonitor_4321 gives 4321. Names with a dot are passed over. If nothing matches,
        // pid and port stay zero and the check below ends the case.
        if (name.rfind("QuorvatJobMonitor_", 0) == 0 && name.find('.') == std::string::npos)
            monitorPid = std::atoi(name.c_str() + std::strlen("QuorvatJobMonitor_"));
    }
    std::ifstream portFile(jobDirectory + "/QuorvatJobMonitor_" + std::to_string(monitorPid));
    int monitorPort = 0;
    portFile >> monitorPort;
    if (monitorPid <= 0 || monitorPort <= 0) {
        std::fprintf(stderr, "the job monitor did not start\n");
        ::close(listener);
        return false;
    }
    const std::string database = jobDirectory + "/QUORVAT_Monitor_DB";
    CMonitorTreeModel model;
    int refreshes = 0;
    // Taken after the starter has been waited for, so its time is not charged to the runner.
    const long long processorBefore = ProcessorMs(RUSAGE_CHILDREN);
    const long long frontEndBefore = ProcessorMs(RUSAGE_SELF);
    const long long monitorBefore = ProcessProcessorMs(monitorPid);
    const Clock::time_point start = Clock::now();
    const pid_t runner =
        Spawn({QUORVAT_LIST_RUNNER, document, "-v", "4", "-g", std::to_string(::getpid()), "-r",
               "P4", "-m", std::to_string(monitorPort)},
              environment);
    bool running = runner > 0;
    while (running) {
        pollfd entry = {listener, POLLIN, 0};
        if (::poll(&entry, 1, 20) > 0)
            ServeOne(listener, model, database, refreshes);
        // With WNOHANG, 0 means still running; the pid or an error ends the loop. This wait also
        // adds the runner's time to RUSAGE_CHILDREN.
        running = ::waitpid(runner, &status, WNOHANG) == 0;
    }
    // The list-finished message and the refreshes still on their way.
    for (;;) {
        pollfd entry = {listener, POLLIN, 0};
        // 300 ms without a connection count as the end; that wait is part of the measured time.
        if (::poll(&entry, 1, 300) <= 0)
            break;
        ServeOne(listener, model, database, refreshes);
    }
    const double seconds = Seconds(start);
    const long long runnerMs = ProcessorMs(RUSAGE_CHILDREN) - processorBefore;
    const long long frontEndMs = ProcessorMs(RUSAGE_SELF) - frontEndBefore;
    // Read before the monitor is killed, because its /proc entry goes with it.
    const long long monitorMs = ProcessProcessorMs(monitorPid) - monitorBefore;
    ::kill(monitorPid, SIGKILL);
    ::close(listener);
    const CCounts counts = CheckEnds(document, database);
    const bool whole =
        counts.m_documentDone == count && counts.m_monitorDone == count && counts.m_listCompleted;
    std::printf("%-12s %6d molecules: %7.2f s, %7.1f molecules/s (goal: at least %.0f)\n",
                folder ? "folder" : "single-file", count, seconds, count / seconds, kGoal);
    std::printf("%-12s processor: runner %.2f s, monitor %.2f s, front end %.2f s (%d window "
                "refreshes); document written in %.2f s\n",
                "", static_cast<double>(runnerMs) / 1000.0, static_cast<double>(monitorMs) / 1000.0,
                static_cast<double>(frontEndMs) / 1000.0, refreshes, writeSeconds);
    std::printf("%-12s at the end: %d of %d molecules done in the document, %d in the monitor, "
                "list row %s%s\n",
                "", counts.m_documentDone, count, counts.m_monitorDone,
                counts.m_listCompleted ? "Completed" : "not Completed",
                whole ? "" : "  <-- NOT UP TO DATE");
    std::fflush(stdout);
    return whole;
}

} // namespace

int main(int argc, char** argv)
{
    const bool full = BenchFullSize(argc, argv, "1,000 molecules", "10,000 molecules");
    const int count = full ? 10000 : 1000;
    // Done before the application object and the child processes exist, so that they inherit the
    // one core.
    if (!PinToOneCore())
        std::printf("(could not pin to one core)\n");
    QCoreApplication application(argc, argv);
    bool whole = true;
    // RunCase stands left of &&, so the single-file case runs even after the folder case failed.
    for (const bool folder : {true, false})
        whole = RunCase(folder, count) && whole;
    return whole ? 0 : 1;
}
