#pragma once

// What the job tools learn about local processes and loopback sockets from
// /proc: no outside program is run and no text meant for people is parsed.
#include <string>
#include <vector>

// The fields of /proc/<pid>/stat that the job tools use.
struct CProcessStat
{
    char m_state = 0;               // R, S, Z, ...
    int m_parent = 0;
    int m_processGroup = 0;
    unsigned long m_userTicks = 0;
    unsigned long m_systemTicks = 0;
    unsigned long long m_startTicks = 0; // field 22: start time after boot
};

// False when the process does not exist or its stat line cannot be read.
bool ReadProcessStat(int pid, CProcessStat& stat);
// The process's real user id; -1 when unknown.
int ProcessRealUid(int pid);
// True for an existing process that is not a zombie.
bool IsLiveProcess(int pid);
// The CPU time (user + system) of the process; false when it is unknown.
bool ProcessCpuTime(int pid, long& seconds, long& microseconds);
// The same for the process and every live process descended from it (the
// programs it has started and not yet waited for); false when the process
// itself is unknown.
bool ProcessTreeCpuTime(int pid, long& seconds, long& microseconds);
// When the process started, in seconds since the epoch (the boot time plus
// its start ticks); false when unknown.
bool ProcessStartEpoch(int pid, long& seconds);
// The same for a process of this boot that started at the ticks after boot
// (whether it still runs or not); false when unknown.
bool StartTicksEpoch(unsigned long long startTicks, long& seconds);
// When the process started: clock ticks after boot (field 22 of its stat
// line), exact for the process's whole life; false when unknown.
bool ProcessStartTicks(int pid, unsigned long long& ticks);
// This boot's identifier (/proc/sys/kernel/random/boot_id); empty when unknown.
std::string BootId();
// The working directory of the process; empty when it cannot be read.
std::string ProcessWorkingDirectory(int pid);

// The live processes of this real user whose command name contains the text,
// in ascending process id order.
std::vector<int> FindOwnProcesses(const std::string& namePart);

// The port of an IPv4 socket listening on 127.0.0.1 (or any address) that the
// process holds open; with several, the last one found.  0 when none.
int ListeningPortOf(int pid);

// The owner of the local IPv4 TCP socket bound to localPort and connected to
// remotePort, from the kernel's socket table (asked for that one socket, else
// read from /proc/net/tcp); -1 when there is no such socket or it has no
// owner any more.
int TcpSocketOwner(int localPort, int remotePort);
// The owner of the peer of a connected loopback socket descriptor (the peer's
// socket looked up by its port); -1 when unknown.
int LoopbackPeerUid(int descriptor);
// The same for a connection accepted by a listener bound to 127.0.0.1 on
// `localPort`, whose own end is then known without asking.
int LoopbackPeerUid(int descriptor, int localPort);
