/*
 * Answers questions about running processes and loopback TCP connections from the kernel's /proc
 * files and its socket diagnostics. Process queries rest on ReadProcessStat, which parses a single
 * stat line; CPU times, start times and liveness are derived from its fields. Socket queries match
 * rows of the TCP table by inode or port, while TcpSocketOwner first asks the kernel over a
 * netlink socket kept per thread and reads the table only when that gives no answer. A process may
 * vanish between two reads, so a failed read is an ordinary result, reported as false, -1, 0 or an
 * empty value.
 */
#include "core/jobfiles/ProcessInfo.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The listening state as the table's hexadecimal state column gives it.
constexpr int kListenState = 0x0A;

// Reads to the end of the stream rather than by file size, since /proc files report a size of 0. A
// file that cannot be opened gives empty text, which the callers' parsing then rejects.
std::string ReadSmallFile(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string ProcPath(int pid, const char* name)
{
    return "/proc/" + std::to_string(pid) + "/" + name;
}

// One row of /proc/net/tcp: "sl local rem st tx:rx tr:when retrnsmt uid timeout inode".
struct CTcpRow
{
    // Addresses keep the number printed in the table, which is the network-order word read as a
    // host integer. That is why they are compared with htonl(INADDR_LOOPBACK) and not with the
    // plain constant.
    unsigned long m_localAddress = 0;
    int m_localPort = 0;
    unsigned long m_remoteAddress = 0;
    int m_remotePort = 0;
    int m_state = 0;
    int m_uid = -1;
    unsigned long m_inode = 0;
};

// Starred conversions skip columns and are not counted, so a full row yields exactly 7. The row is
// written only after that test, so a bad line leaves it unchanged.
bool ParseTcpRow(const std::string& line, CTcpRow& row)
{
    unsigned int local = 0;
    unsigned int localPort = 0;
    unsigned int remote = 0;
    unsigned int remotePort = 0;
    unsigned int state = 0;
    int uid = -1;
    unsigned long inode = 0;
    const int read = std::sscanf(line.c_str(), " %*d: %8x:%4x %8x:%4x %2x %*x:%*x %*x:%*x %*x %d %*d %lu",
                                 &local, &localPort, &remote, &remotePort, &state, &uid, &inode);
    if (read != 7)
        return false;
    row.m_localAddress = local;
    row.m_localPort = static_cast<int>(localPort);
    row.m_remoteAddress = remote;
    row.m_remotePort = static_cast<int>(remotePort);
    row.m_state = static_cast<int>(state);
    row.m_uid = uid;
    row.m_inode = inode;
    return true;
}

// Lines that do not parse are skipped. The same row object is reused for each call, so a visitor
// that wants to keep one must copy it.
template <typename Visit> void ForEachTcpRow(const std::string& path, Visit visit)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line); // the column titles
    CTcpRow row;
    while (std::getline(file, line))
        if (ParseTcpRow(line, row))
            visit(row);
}

// The inodes of the sockets the process holds open.
std::set<unsigned long> SocketInodes(int pid)
{
    // Open sockets appear under fd as links with targets such as "socket:[12345]"; other
    // descriptors do not match the pattern. The set stays empty when the directory cannot be
    // opened, as for a process that has ended.
    std::set<unsigned long> inodes;
    const std::string directory = ProcPath(pid, "fd");
    DIR* pDirectory = ::opendir(directory.c_str());
    if (pDirectory == nullptr)
        return inodes;
    while (const dirent* pEntry = ::readdir(pDirectory)) {
        char target[128] = {};
        const std::string link = directory + "/" + pEntry->d_name;
        // readlink adds no terminator: the zero-filled buffer and the one byte held back end the
        // text for sscanf.
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        unsigned long inode = 0;
        if (length > 0 && std::sscanf(target, "socket:[%lu]", &inode) == 1)
            inodes.insert(inode);
    }
    ::closedir(pDirectory);
    return inodes;
}

// Separates the process directories of /proc from entries such as "self" and "net".
bool IsDecimal(const char* text)
{
    if (*text == '\0')
        return false;
    for (; *text != '\0'; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

// The kernel's socket table asked for exactly one loopback connection (the
// same table /proc/net/tcp lists, without reading every row of it).  The
// owner, or -1 when there is no such socket; false when the kernel could not
// be asked.
// This thread's netlink socket for the owner look-ups, kept open: a check
// then costs one request and one reply rather than a socket of its own.  A
// forked child opens its own instead of sharing its parent's replies.
class CDiagSocket
{
public:
    CDiagSocket() = default;
    // Copying is barred because two owners would close the same descriptor, and the second close
    // could hit a descriptor opened since.
    CDiagSocket(const CDiagSocket&) = delete;
    CDiagSocket& operator=(const CDiagSocket&) = delete;
    ~CDiagSocket() { Close(); }

    // The open socket, or -1.
    int Descriptor()
    {
        // Counted forks rather than getpid(): a check then costs no system
        // call beyond its request and reply.
        static const int s_counting = ::pthread_atfork(nullptr, nullptr, CountFork);
        (void)s_counting;
        // The count differs from the remembered one only in a child forked after the socket was
        // opened. Closing there drops the child's copy; the parent's descriptor stays open.
        const unsigned forks = s_forks.load(std::memory_order_relaxed);
        if (m_descriptor >= 0 && m_forks != forks)
            Close();
        if (m_descriptor < 0) {
            m_descriptor = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
            // When the open fails the descriptor stays -1, so the next call tries again.
            m_forks = forks;
        }
        return m_descriptor;
    }
    // The sequence is not reset by Close, so a new socket continues the numbering and replies can
    // still be told apart.
    uint32_t NextSequence() { return ++m_sequence; }
    // After a failed exchange: no half-read reply is left for the next one.
    void Close()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = -1;
    }

private:
    // Runs in every child made by fork(): its copies of the sockets are stale.
    static void CountFork() { s_forks.fetch_add(1, std::memory_order_relaxed); }

    // Shared by all threads, hence atomic. The handler runs in the child alone, so the parent's
    // count does not move.
    static inline std::atomic<unsigned> s_forks{0};
    int m_descriptor = -1;
    unsigned m_forks = 0;
    uint32_t m_sequence = 0;
};

// One socket per thread keeps requests and replies of different threads apart without a lock; it
// is closed when the thread ends.
thread_local CDiagSocket t_diagSocket;

// The kernel's answer to request `sequence`: true with `uid` (-1 when the
// socket is unknown or has no owner), false when the kernel cannot tell.
bool ReadSocketOwnerReply(int descriptor, uint32_t sequence, int& uid, bool& failed)
{
    // Aligned because the bytes are read in place through a message header pointer.
    alignas(nlmsghdr) char reply[8192];
    for (;;) {
        const ssize_t got = ::recv(descriptor, reply, sizeof reply, 0);
        if (got < 0 && errno == EINTR)
            continue;
        const auto* pHeader = reinterpret_cast<const nlmsghdr*>(reply);
        // Nothing received, or a message whose stated length does not fit what arrived. Setting
        // failed, unlike a plain false, makes the caller close the socket.
        if (got <= 0 || !NLMSG_OK(pHeader, static_cast<unsigned>(got))) {
            failed = true;
            return false;
        }
        // A reply to an earlier request that was given up on is passed over.
        if (pHeader->nlmsg_seq != sequence)
            continue;
        uid = -1;
        if (pHeader->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
            pHeader->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            const auto* pSocket = static_cast<const inet_diag_msg*>(NLMSG_DATA(pHeader));
            // A socket whose owner has let go of it (inode 0) has no owner to tell.
            if (pSocket->idiag_inode != 0)
                uid = static_cast<int>(pSocket->idiag_uid);
            return true;
        }
        // An error reply is still a complete exchange, so the socket stays open. ENOENT means no
        // such connection, a final answer with uid -1; any other error returns false and sends the
        // caller to the table.
        if (pHeader->nlmsg_type == NLMSG_ERROR) {
            const auto* pError = static_cast<const nlmsgerr*>(NLMSG_DATA(pHeader));
            // The kernel lacks the lookup: fall back to reading the table.
            return pError->error == -ENOENT;
        }
        return true;
    }
}

// Looks up the socket bound to localPort and connected to remotePort, both ends on 127.0.0.1.
// False means no answer was had; true with uid -1 means the kernel answered and there is no owner
// to name.
bool AskSocketOwner(int localPort, int remotePort, int& uid)
{
    const int descriptor = t_diagSocket.Descriptor();
    if (descriptor < 0)
        return false;
    // Header and request lie back to back as one netlink message, so the size of the whole struct
    // is both the stated length and the number of bytes sent.
    struct
    {
        nlmsghdr m_header;
        inet_diag_req_v2 m_request;
    } message = {};
    const uint32_t sequence = t_diagSocket.NextSequence();
    message.m_header.nlmsg_len = sizeof message;
    message.m_header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // Without the dump flag the kernel looks up a single socket and sends one reply, which is what
    // the reader expects.
    message.m_header.nlmsg_flags = NLM_F_REQUEST;
    message.m_header.nlmsg_seq = sequence;
    message.m_request.sdiag_family = AF_INET;
    message.m_request.sdiag_protocol = IPPROTO_TCP;
    message.m_request.idiag_states = ~(1u << TCP_LISTEN);
    // Ports and addresses go in network byte order. The source side is the socket whose owner is
    // wanted, the destination its partner.
    message.m_request.id.idiag_sport = htons(static_cast<uint16_t>(localPort));
    message.m_request.id.idiag_dport = htons(static_cast<uint16_t>(remotePort));
    message.m_request.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
    message.m_request.id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
    // The cookie would name a socket seen before; this value leaves the match to addresses and
    // ports.
    message.m_request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.m_request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel = {};
    kernel.nl_family = AF_NETLINK;
    bool failed = ::sendto(descriptor, &message, sizeof message, 0,
                           reinterpret_cast<sockaddr*>(&kernel),
                           sizeof kernel) != static_cast<ssize_t>(sizeof message);
    // The reply is awaited only after a complete send, since recv would otherwise wait for an
    // answer that is not coming.
    const bool answered = !failed && ReadSocketOwnerReply(descriptor, sequence, uid, failed);
    if (failed)
        t_diagSocket.Close();
    return answered;
}

} // namespace

// Fills stat only on success; a pid of 0 or less is refused before any file is read.
bool ReadProcessStat(int pid, CProcessStat& stat)
{
    if (pid <= 0)
        return false;
    const std::string text = ReadSmallFile(ProcPath(pid, "stat"));
    // The command name in parentheses may itself hold blanks and parentheses.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // Index n holds field n + 3 of the stat line, so 11 and 12 are fields 14 and 15, the user and
    // system ticks, and 19 is field 22, the start time. Reading stops once these 20 are in hand.
    std::vector<std::string> values; // values[0] is field 3, the state
    while (fields >> field && values.size() < 20)
        values.push_back(field);
    if (values.size() < 20)
        return false;
    stat.m_state = values[0][0];
    stat.m_parent = std::atoi(values[1].c_str());
    stat.m_processGroup = std::atoi(values[2].c_str());
    stat.m_userTicks = std::strtoul(values[11].c_str(), nullptr, 10);
    stat.m_systemTicks = std::strtoul(values[12].c_str(), nullptr, 10);
    stat.m_startTicks = std::strtoull(values[19].c_str(), nullptr, 10);
    return true;
}

// The line lists the real uid first, then the effective, saved and file system ones. atoi skips
// the tab and stops after the first number. -1 when the process is gone.
int ProcessRealUid(int pid)
{
    std::istringstream status(ReadSmallFile(ProcPath(pid, "status")));
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 4, "Uid:") == 0)
            return std::atoi(line.c_str() + 4);
    return -1;
}

// A zombie still has a stat entry until its parent collects it, so being readable is not enough to
// count as live.
bool IsLiveProcess(int pid)
{
    CProcessStat stat;
    return ReadProcessStat(pid, stat) && stat.m_state != 'Z' && stat.m_state != 'X';
}

namespace {

// Every process's ticks, and the processes each has started.
struct CProcessTable
{
    // Keyed by parent pid. A key may have no entry in m_ticks, as with parent 0.
    std::map<int, std::vector<int>> m_children;
    std::map<int, unsigned long long> m_ticks;
};

CProcessTable ReadProcessTable()
{
    // A process started while the table is read is missed for this reading only.
    CProcessTable table;
    DIR* pProc = ::opendir("/proc");
    if (pProc == nullptr)
        return table;
    while (const dirent* pEntry = ::readdir(pProc)) {
        CProcessStat stat;
        // Entries that are not processes, and processes that ended since the directory was listed,
        // are skipped.
        if (!IsDecimal(pEntry->d_name) || !ReadProcessStat(std::atoi(pEntry->d_name), stat))
            continue;
        const int pid = std::atoi(pEntry->d_name);
        table.m_children[stat.m_parent].push_back(pid);
        table.m_ticks[pid] = stat.m_userTicks + stat.m_systemTicks;
    }
    ::closedir(pProc);
    return table;
}

// The ticks of the processes descended from pid.
unsigned long long DescendantTicks(int pid)
{
    // Walks down from the direct children with an explicit stack. If 100 started 101 and 102, and
    // 101 started 103, the sum covers 101, 102 and 103; the ticks of 100 itself are left to the
    // caller.
    CProcessTable table = ReadProcessTable();
    unsigned long long total = 0;
    std::vector<int> pending = table.m_children[pid];
    // The table is not read in one instant, so a pid used again during the reading could form a
    // loop. Each pid is therefore counted once, and the root is entered at the start so that it is
    // not added.
    std::set<int> counted = {pid};
    while (!pending.empty()) {
        const int next = pending.back();
        pending.pop_back();
        if (!counted.insert(next).second)
            continue;
        total += table.m_ticks[next];
        // The lookup may insert an empty entry, which is why the table is not const; map
        // insertions leave existing references valid.
        const std::vector<int>& below = table.m_children[next];
        pending.insert(pending.end(), below.begin(), below.end());
    }
    return total;
}

// Both results are 0 when it fails. The tree's sum covers processes still listed in /proc; the
// time of children already collected by their parents is not included.
bool CpuTime(int pid, bool withDescendants, long& seconds, long& microseconds)
{
    seconds = 0;
    microseconds = 0;
    CProcessStat stat;
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!ReadProcessStat(pid, stat) || ticksPerSecond <= 0)
        return false;
    const unsigned long long ticks = stat.m_userTicks + stat.m_systemTicks +
                                     (withDescendants ? DescendantTicks(pid) : 0);
    const auto perSecond = static_cast<unsigned long long>(ticksPerSecond);
    seconds = static_cast<long>(ticks / perSecond);
    // Multiplying before dividing keeps the fraction: 1234 ticks at 100 a second give 12 seconds
    // and 34 * 1000000 / 100 = 340000 microseconds.
    microseconds = static_cast<long>(ticks % perSecond * 1000000ULL / perSecond);
    return true;
}

} // namespace

bool ProcessCpuTime(int pid, long& seconds, long& microseconds)
{
    return CpuTime(pid, false, seconds, microseconds);
}

bool ProcessTreeCpuTime(int pid, long& seconds, long& microseconds)
{
    return CpuTime(pid, true, seconds, microseconds);
}

bool ProcessStartEpoch(int pid, long& seconds)
{
    CProcessStat stat;
    return ReadProcessStat(pid, stat) && StartTicksEpoch(stat.m_startTicks, seconds);
}

// Adds whole seconds since boot to the boot time in the btime line: 12345 ticks at 100 a second
// add 123. The result is left untouched on failure.
bool StartTicksEpoch(unsigned long long startTicks, long& seconds)
{
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0)
        return false;
    std::istringstream systemStat(ReadSmallFile("/proc/stat"));
    std::string line;
    while (std::getline(systemStat, line)) {
        if (line.compare(0, 6, "btime ") == 0) {
            const long bootTime = std::atol(line.c_str() + 6);
            seconds = bootTime + static_cast<long>(startTicks /
                                                   static_cast<unsigned long long>(ticksPerSecond));
            return true;
        }
    }
    return false;
}

// Gives the raw tick count, finer than the whole seconds of ProcessStartEpoch and independent of
// the boot time line.
bool ProcessStartTicks(int pid, unsigned long long& ticks)
{
    CProcessStat stat;
    if (!ReadProcessStat(pid, stat))
        return false;
    ticks = stat.m_startTicks;
    return true;
}

// The kernel draws this id anew at each boot. Start ticks count from boot, so they can be compared
// only between readings with the same id. Empty when it cannot be read.
std::string BootId()
{
    std::string text = ReadSmallFile("/proc/sys/kernel/random/boot_id");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The text is built from the returned length because readlink does not terminate it. Empty when
// the process is gone or its link may not be read.
std::string ProcessWorkingDirectory(int pid)
{
    std::vector<char> target(4096);
    const std::string link = ProcPath(pid, "cwd");
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size() - 1);
    return length > 0 ? std::string(target.data(), static_cast<size_t>(length)) : std::string();
}

// Finds live processes with the caller's real uid whose command name contains namePart; the caller
// itself is included if it matches. The kernel cuts that name to 15 characters, so a longer part
// finds no ordinary process.
std::vector<int> FindOwnProcesses(const std::string& namePart)
{
    std::vector<int> found;
    DIR* pProc = ::opendir("/proc");
    if (pProc == nullptr)
        return found;
    const int uid = static_cast<int>(::getuid());
    while (const dirent* pEntry = ::readdir(pProc)) {
        if (!IsDecimal(pEntry->d_name))
            continue;
        const int pid = std::atoi(pEntry->d_name);
        std::string name = ReadSmallFile(ProcPath(pid, "comm"));
        // The name is tested first so that the further files are read for matching processes
        // alone.
        if (name.find(namePart) == std::string::npos)
            continue;
        if (ProcessRealUid(pid) == uid && IsLiveProcess(pid))
            found.push_back(pid);
    }
    ::closedir(pProc);
    // Directory order is not guaranteed; sorting gives callers ascending pids.
    std::sort(found.begin(), found.end());
    return found;
}

// Joins the process's socket inodes with the listening rows of the TCP table. 0 when there is
// none; with several the last row listed wins.
int ListeningPortOf(int pid)
{
    const std::set<unsigned long> inodes = SocketInodes(pid);
    int port = 0;
    // Read through the process's own net directory, which shows the table of its network
    // namespace.
    ForEachTcpRow(ProcPath(pid, "net/tcp"), [&](const CTcpRow& row) {
        const bool loopbackOrAny = row.m_localAddress == htonl(INADDR_LOOPBACK) || row.m_localAddress == 0;
        if (row.m_state == kListenState && loopbackOrAny && inodes.count(row.m_inode) != 0)
            port = row.m_localPort;
    });
    return port;
}

// Returns -1 when no owner is known, so callers must not take the result for a uid without testing
// it. A kernel answer of -1 is final and does not lead to the table.
int TcpSocketOwner(int localPort, int remotePort)
{
    int uid = -1;
    if (AskSocketOwner(localPort, remotePort, uid))
        return uid;
    ForEachTcpRow("/proc/net/tcp", [&](const CTcpRow& row) {
        if (row.m_localPort == localPort && row.m_remotePort == remotePort &&
            row.m_state != kListenState && row.m_inode != 0)
            uid = row.m_uid;
    });
    return uid;
}

// For callers that do not know their own port: it is read from the descriptor. Sockets other than
// IPv4 give -1.
int LoopbackPeerUid(int descriptor)
{
    sockaddr_in local = {};
    socklen_t localSize = sizeof local;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        local.sin_family != AF_INET)
        return -1;
    return LoopbackPeerUid(descriptor, ntohs(local.sin_port));
}

int LoopbackPeerUid(int descriptor, int localPort)
{
    sockaddr_in peer = {};
    socklen_t peerSize = sizeof peer;
    if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 ||
        peer.sin_family != AF_INET || peer.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
        return -1;
    // The peer's own socket: bound to the peer's port, connected to ours.
    return TcpSocketOwner(ntohs(peer.sin_port), localPort);
}
