/*
 * Brings up a throwaway Slurm cluster and takes it down again, reporting trouble as text instead
 * of throwing or asserting. Start makes a key, starts munged, writes slurm.conf, starts the
 * controller and the node daemon, then asks sinfo until the node is idle. Each daemon is held by
 * an object that owns one child process and stops it when destroyed. SLURM_CONF is state of the
 * whole process, so only one cluster can be in use at a time, and Stop must run before its
 * directory goes.
 */
#pragma once

// A private single-node Slurm cluster for tests and benchmarks, run as root
// from one temporary directory: its own munged, slurmctld and slurmd in the
// foreground as children of this process, on free loopback ports, with the
// node "qvnode" standing for this host.  Nothing under /etc is used; the
// clients find the cluster through SLURM_CONF, set while it runs.
#include "SlurmJob.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace slurmtest {

// A file that cannot be opened gives an empty string, so Why can quote a log that was never
// written.
inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Walks back until count + 1 newlines are passed, the extra one being the newline that ends the
// text. For "a\nb\nc\n" and a count of 1 it stops at index 3 and returns "\nc\n", with the newline
// before the line included. A shorter text comes back whole.
inline std::string LastLines(const std::string& path, size_t count = 8)
{
    const std::string text = ReadText(path);
    size_t at = text.size();
    for (size_t lines = 0; at > 0 && lines <= count; --at)
        if (text[at - 1] == '\n')
            ++lines;
    return text.substr(at);
}

// Binding to port 0 lets the kernel pick a free port, which getsockname then reads back. The probe
// is closed so that the daemon can bind the number itself.
inline int FreeLoopbackPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(probe);
    return ntohs(address.sin_port);
}

// The program's standard output; empty when it fails.
inline std::string Capture(const std::vector<std::string>& argv)
{
    std::string printed;
    int status = 0;
    // A program that succeeds without printing looks the same as one that failed; a caller that
    // must tell them apart needs another sign.
    if (!RunCapturing(argv, printed, status, true) || status != 0)
        return std::string();
    return printed;
}

// The condition is tried before the clock is looked at, so it runs at least once even with a limit
// of zero. The wait can overrun the limit by about one step plus the time the condition takes.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                    std::chrono::milliseconds step = std::chrono::milliseconds(100))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

// One daemon in the foreground, its standard error in "<log>.stderr".
class CDaemon
{
public:
    CDaemon() = default;
    CDaemon(std::string name, std::string log, const std::vector<std::string>& argv)
        : m_name(std::move(name)), m_log(std::move(log))
    {
        // The pointers borrow from argv, which outlives the spawn; the list must end in a null
        // pointer.
        std::vector<char*> arguments;
        for (const std::string& argument : argv)
            arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (m_log + ".stderr").c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // There is no search of PATH, so the first argument has to be a full path. After a failed
        // spawn the pid is 0, which HasEnded reports as ended.
        if (::posix_spawn(&m_pid, arguments[0], &actions, nullptr, arguments.data(), environ) != 0)
            m_pid = 0;
        ::posix_spawn_file_actions_destroy(&actions);
    }
    CDaemon(CDaemon&& other) noexcept { *this = std::move(other); }
    // Stops the child held so far, then takes over the other's pid and zeroes it there. Without
    // that, the temporary in "m_node = CDaemon(...)" would kill the new daemon as it is destroyed.
    CDaemon& operator=(CDaemon&& other) noexcept
    {
        Stop();
        m_name = std::move(other.m_name);
        m_log = std::move(other.m_log);
        m_pid = other.m_pid;
        other.m_pid = 0;
        return *this;
    }
    ~CDaemon() { Stop(); }

    bool HasEnded()
    {
        if (m_pid == 0)
            return true;
        int status = 0;
        // With WNOHANG the answer is 0 while the child runs. Once it has ended, this call reaps
        // it, and the pid is forgotten because the system may give the number to another process.
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
            return false;
        m_pid = 0;
        return true;
    }
    std::string Why() const
    {
        return m_name + " did not come up; the end of " + m_log + ":\n" + LastLines(m_log) +
               "and of its standard error:\n" + LastLines(m_log + ".stderr");
    }
    // SIGTERM, a moment to end, then SIGKILL.
    void Stop()
    {
        if (m_pid == 0)
            return;
        ::kill(m_pid, SIGTERM);
        // HasEnded reaps the child and clears the pid when SIGTERM is enough; only after five
        // seconds is the child killed and waited for here.
        if (!WaitFor([this] { return HasEnded(); }, std::chrono::seconds(5),
                     std::chrono::milliseconds(20))) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = 0;
        }
    }

private:
    std::string m_name;
    std::string m_log;
    // Zero means no child. It must not reach kill, where 0 would signal this process's whole
    // group.
    pid_t m_pid = 0;
};

class CSlurmTestCluster
{
public:
    CSlurmTestCluster()
    {
        // mkdtemp writes the final name into this array, so it cannot be a string literal. On
        // failure m_dir stays empty and Start says so.
        char pattern[] = "/tmp/qvslurm.XXXXXX";
        if (::mkdtemp(pattern) != nullptr)
            m_dir = pattern;
    }
    ~CSlurmTestCluster()
    {
        // The daemons write their logs and state in the directory, so they end before it is
        // removed.
        Stop();
        if (!m_dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
        }
    }
    CSlurmTestCluster(const CSlurmTestCluster&) = delete;
    CSlurmTestCluster& operator=(const CSlurmTestCluster&) = delete;

    // Empty when the node is up and idle, else why not (naming the daemon).
    std::string Start()
    {
        if (m_dir.empty())
            return "no temporary directory for the cluster";
        for (const char* program : {"/usr/sbin/munged", "/usr/sbin/slurmctld", "/usr/sbin/slurmd",
                                    "/usr/bin/sbatch", "/usr/bin/scontrol", "/usr/bin/sinfo",
                                    "/usr/sbin/mungekey"})
            if (::access(program, X_OK) != 0)
                return std::string(program) + " is not installed (see scripts/setup)";
        if (::getuid() != 0)
            return "the private Slurm cluster runs its daemons as root";
        std::filesystem::create_directories(m_dir + "/state");
        std::filesystem::create_directories(m_dir + "/spool");
        const std::string key = m_dir + "/munge.key";
        // Capture is also empty when mungekey succeeds silently, so the key file itself decides.
        if (Capture({"/usr/sbin/mungekey", "-c", "-f", "-k", key}).empty() &&
            !std::filesystem::exists(key))
            return "mungekey could not make " + key;
        ::chmod(key.c_str(), 0600);
        // munged comes first because the Slurm daemons authenticate through its socket.
        if (std::string error = StartMunge(); !error.empty())
            return error;
        // The file and SLURM_CONF are in place before the daemons start, as these read the one and
        // inherit the other.
        WriteConfiguration();
        ::setenv("SLURM_CONF", (m_dir + "/slurm.conf").c_str(), 1);
        // -D keeps the daemon in the foreground, so the spawned pid stays the one to watch and
        // stop.
        m_controller = CDaemon("slurmctld", m_dir + "/slurmctld.log",
                               {"/usr/sbin/slurmctld", "-D", "-f", m_dir + "/slurm.conf"});
        m_node = CDaemon("slurmd", m_dir + "/slurmd.log",
                         {"/usr/sbin/slurmd", "-D", "-f", m_dir + "/slurm.conf", "-N", "qvnode"});
        return WaitForIdleNode();
    }

    // Runs in the reverse of the starting order, and may run again or after a Start that failed
    // halfway, since a daemon without a child is skipped.
    void Stop()
    {
        m_node.Stop();
        m_controller.Stop();
        m_munge.Stop();
        ::unsetenv("SLURM_CONF");
    }

private:
    std::string StartMunge()
    {
        const std::string socket = m_dir + "/munge.sock";
        m_munge = CDaemon("munged", m_dir + "/munged.log",
                          {"/usr/sbin/munged", "-F", "-f", "--key-file=" + m_dir + "/munge.key",
                           "--socket=" + socket, "--pid-file=" + m_dir + "/munged.pid",
                           "--log-file=" + m_dir + "/munged.log",
                           "--seed-file=" + m_dir + "/munge.seed"});
        // Ends early if munged dies; the result is not used because the socket's existence decides
        // below.
        WaitFor([&] { return m_munge.HasEnded() || std::filesystem::exists(socket); },
                std::chrono::seconds(20));
        return std::filesystem::exists(socket) ? std::string() : m_munge.Why();
    }

    std::string WaitForIdleNode()
    {
        std::string failed;
        const bool idle = WaitFor(
            [&] {
                // A dead daemon also ends the wait with true, so "failed" has to be looked at
                // before "idle".
                for (CDaemon* pDaemon : {&m_munge, &m_controller, &m_node})
                    if (pDaemon->HasEnded()) {
                        failed = pDaemon->Why();
                        return true;
                    }
                // Until the controller answers, Capture gives an empty string and the wait goes
                // on. The exact comparison also turns down "idle*", Slurm's mark for a node that
                // does not respond.
                return Capture({"sinfo", "-h", "-n", "qvnode", "-o", "%t"}) == "idle\n";
            },
            std::chrono::seconds(60));
        if (!failed.empty())
            return failed;
        if (!idle)
            return "the node qvnode never became idle\n" + m_controller.Why() + "\n" + m_node.Why();
        return std::string();
    }

    void WriteConfiguration() const
    {
        // One byte less than the array is offered, so a cut-off host name still ends in a zero.
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        const std::string name = host;
        const std::string d = m_dir;
        std::ofstream conf(d + "/slurm.conf");
        // NodeName is the name jobs use, while NodeHostname is the real host. CPUs=1 with
        // select/linear lets one job fill the node, which the cancellation test relies on.
        conf << "ClusterName=qvtest\n"
             << "SlurmctldHost=" << name << "(127.0.0.1)\n"
             << "SlurmUser=root\nSlurmdUser=root\n"
             << "AuthType=auth/munge\nCredType=cred/munge\n"
             << "AuthInfo=socket=" << d << "/munge.sock\n"
             << "SlurmctldPort=" << FreeLoopbackPort() << "\n"
             << "SlurmdPort=" << FreeLoopbackPort() << "\n"
             << "StateSaveLocation=" << d << "/state\nSlurmdSpoolDir=" << d << "/spool\n"
             << "SlurmctldPidFile=" << d << "/slurmctld.pid\nSlurmdPidFile=" << d << "/slurmd.pid\n"
             << "SlurmctldLogFile=" << d << "/slurmctld.log\nSlurmdLogFile=" << d << "/slurmd.log\n"
             << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
             << "JobAcctGatherType=jobacct_gather/none\n"
             << "AccountingStorageType=accounting_storage/none\n"
             << "SchedulerType=sched/builtin\nSelectType=select/linear\n"
             << "ReturnToService=2\nMpiDefault=none\n"
             << "NodeName=qvnode NodeHostname=" << name
             << " NodeAddr=127.0.0.1 CPUs=1 State=UNKNOWN\n"
             << "PartitionName=qvpart Nodes=qvnode Default=YES MaxTime=INFINITE State=UP\n";
    }

    std::string m_dir;
    CDaemon m_munge;
    CDaemon m_controller;
    CDaemon m_node;
};

} // namespace slurmtest
