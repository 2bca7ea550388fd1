#include "gui/calc/GUIMessageServer.h"

#include "core/jobfiles/JobDirectory.h"
#include "core/jobfiles/JobFileCodes.h"
#include "core/jobfiles/MonitorClient.h"
#include "core/jobfiles/MonitorMessages.h"
#include "core/jobfiles/ProcessInfo.h"
#include "core/molecule/MolList.h"
#include "core/molecule/Molecule.h"
#include "core/storage/DebugLog.h"
#include "core/storage/DocumentLayout.h"
#include "core/storage/MsgStack.h"
#include "core/storage/PathFunctions.h"
#include "gui/calc/JobStatusEvent.h"
#include "gui/calc/MonitorTreeModel.h"
#include "gui/calc/MonitorWindow.h"
#include "gui/common/ChemicalNames.h"
#include "gui/common/DocumentWindow.h"
#include "gui/document/DocumentJobFailures.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "platform/BundlePath.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kMonitorName = "QuorvatJobMon";
constexpr const char* kMonitorProgram = "QuorvatJobMonitor";
// A message from the monitor is two short lines; more without them is not one.
constexpr int kMaxMessageBytes = 1 << 16;
// How long a connection from our own user may hold the event loop while the
// rest of its message arrives; after that a socket object collects it.
constexpr int kArrivalWaitMs = 2;

std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::string PortFilePath(pid_t pid)
{
    return JobDirectoryPath() + "/" + kMonitorProgram + "_" + std::to_string(pid);
}

// The port in a port file: one positive number below 65536, else 0.
int ReadPortFile(const std::string& path, bool& opened)
{
    opened = false;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    opened = true;
    char text[32] = {};
    const ssize_t got = ::read(descriptor, text, sizeof text - 1);
    ::close(descriptor);
    int port = 0;
    if (got <= 0 || std::sscanf(text, "%d", &port) != 1 || port <= 0 || port > 65535)
        return 0;
    return port;
}

bool WritePortFile(const std::string& path, int port)
{
    const std::string temporary = path + ".tmp";
    ::unlink(temporary.c_str());
    const int descriptor =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    const std::string text = std::to_string(port) + "\n";
    const bool written =
        ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(descriptor);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// An existing file or directory of this user that is not a link.
bool IsOwnPath(const std::string& path)
{
    struct stat info = {};
    return !path.empty() && ::lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode) &&
           info.st_uid == ::getuid();
}

bool IsRegularFile(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

CQuorDoc* FindOpenDocument(const std::string& path)
{
    return g_pSession != nullptr ? g_pSession->FindDocument(path) : nullptr;
}

// The positions of the entries in the order a document shows its molecules
// (the natural order of their entry names, as it loads them).
std::vector<size_t> DocumentOrder(const std::vector<std::string>& entries)
{
    std::map<std::string, std::vector<size_t>> positions;
    for (size_t i = entries.size(); i-- > 0;)
        positions[entries[i]].push_back(i);
    std::vector<std::string> sorted = entries;
    SortChemicalNames(sorted);
    std::vector<size_t> order;
    for (const std::string& entry : sorted) {
        std::vector<size_t>& left = positions[entry];
        order.push_back(left.back());
        left.pop_back();
    }
    return order;
}

// The failed molecules of a list document as its storage holds them.
void ReadStoredFailures(const std::string& path, CListFailures& failures)
{
    CMolList list;
    CMsgStack messages;
    if (!list.Open(path, "r") || !list.LoadAll(messages))
        return;
    std::vector<std::string> entries;
    for (int i = 0; i < list.Count(); ++i)
        entries.push_back(list.GetMolecule(i)->m_name);
    for (const size_t i : DocumentOrder(entries)) {
        const CMolecule* pMolecule = list.GetMolecule(static_cast<int>(i));
        failures.Add(static_cast<uint32_t>(pMolecule->m_jobLog.m_status),
                     pMolecule->m_jobLog.FirstText(), pMolecule->GetPath());
    }
}

// The failed molecules of the list as its monitor rows tell them: the rows
// of the runner (its process id) for this document's list name.  A molecule
// the document here still holds is named as it is in the document.
void ReadRowFailures(const CUnlockListArgument& parsed, const CQuorDoc* pDocument,
                     CListFailures& failures)
{
    if (parsed.m_first == 0 || parsed.m_first > INT_MAX)
        return;
    std::string database;
    if (ReadMonitorDbText(database) != 0)
        return;
    const int pid = static_cast<int>(parsed.m_first);
    CListFailures read;
    if (!AddListRowFailures(database, ListRowId(ListNameOf(parsed.m_listPath), pid), read))
        return;
    DebugLog("unlockList: failures of %s read from its monitor rows\n", parsed.m_listPath.c_str());
    std::vector<std::string> entries;
    for (const CMoleculeFailure& failure : read.m_molecules)
        entries.push_back(failure.m_moleculeName);
    for (const size_t i : DocumentOrder(entries)) {
        const CMoleculeFailure& failure = read.m_molecules[i];
        const CMolecule* pMolecule =
            pDocument != nullptr ? pDocument->FindMoleculeByEntry(failure.m_moleculeName) : nullptr;
        const std::string name =
            pMolecule != nullptr ? pMolecule->GetPath() : failure.m_moleculeName;
        failures.AddReported(name, failure.m_text, failure.m_code != 0);
    }
}

// A message is whole once its argument line (the second) has ended.
bool IsWholeMessage(const QByteArray& received)
{
    const qsizetype firstEnd = received.indexOf('\n');
    return firstEnd >= 0 && received.indexOf('\n', firstEnd + 1) >= 0;
}

// Appends the bytes that have arrived on the connection, without waiting
// (and no more than a message may hold), stopping once the message is whole:
// what follows it is never read.  False once the peer has closed its end or
// the connection failed.
bool ReadArrivedBytes(int descriptor, QByteArray& received)
{
    char buffer[4096];
    while (received.size() <= kMaxMessageBytes) {
        const ssize_t got = ::recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            received.append(buffer, qsizetype(got));
            if (IsWholeMessage(received))
                return true;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

// Waits, at most kArrivalWaitMs in all, for the rest of a message whose
// sender has connected and is still writing; false once the peer has closed
// its end or the connection failed.  The monitor writes its message right
// after connecting, so the rest is usually microseconds away: waiting here
// costs less than a socket object and another turn of the event loop.
bool ReadRestOfMessage(int descriptor, QByteArray& received)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kArrivalWaitMs);
    bool open = true;
    while (open && !IsWholeMessage(received) && received.size() <= kMaxMessageBytes) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left < 0)
            break;
        pollfd waiting = {descriptor, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        open = ReadArrivedBytes(descriptor, received);
    }
    return open;
}

// Acts once on a whole message: its command line and its argument line.
void DispatchMessage(const QByteArray& received)
{
    const qsizetype firstEnd = received.indexOf('\n');
    const qsizetype secondEnd = received.indexOf('\n', firstEnd + 1);
    const std::string line1 = received.left(firstEnd + 1).toStdString();
    const std::string argument =
        received.mid(firstEnd + 1, secondEnd - firstEnd - 1).toStdString();
    const std::string command = line1.substr(0, 6);
    if (command == "UNLMOL")
        return;
    if (command == "UNLLST" || command == "OPNLST" || command == "OUTPTH") {
        DebugLog("readClient: readClient received string %s", line1.c_str());
        if (command == "UNLLST")
            CGUIMessageServer::unlockList(argument);
        else if (command == "OPNLST")
            CGUIMessageServer::openList(argument);
        else
            CGUIMessageServer::outputPath(argument);
        return;
    }
    if (command == "GETBLK") {
        CMonitorWindow* pWindow = CMonitorWindow::Instance();
        if (CQuorSession::MainWindow() != nullptr && pWindow != nullptr && pWindow->isVisible()) {
            DebugLog("GETBLK being processed\n");
            pWindow->Reload();
        }
        return;
    }
    DebugLog("readClient: ignored %s\n", line1.c_str());
}

} // namespace

CGUIMessageServer::CGUIMessageServer(QObject* pParent)
    : QTcpServer(pParent), ownUid(int(::getuid()))
{
    // Jobs of this user on this machine report here; nobody else may.
    if (!listen(QHostAddress::LocalHost, 0)) {
        DebugLog("CGUIMessageServer: cannot listen: %s\n", errorString().toUtf8().constData());
        return;
    }
    guiPort = int(serverPort());
    DebugLog("CGUIMessageServer: port allocated to the GUI was %d\n", guiPort);
    (void)EstablishMonitorConnection();
}

int CGUIMessageServer::GetMonitorPort()
{
    if (monitorPort < 0) {
        DebugLog("GetMonitorPort: port is invalid, looking for valid port\n");
        (void)EstablishMonitorConnection();
        DebugLog("GetMonitorPort: EstablishMonitorConnection returned a port value of %d\n",
                 monitorPort);
    }
    return monitorPort;
}

int CGUIMessageServer::findOrLaunchMonitor()
{
    DebugLog("findOrLaunchMonitor: ps'ing for Monitor\n");
    std::string directory;
    if (EnsureTmpDirectory(directory) != 0)
        return 0;
    const std::string jobDirectory = RealPath(directory);
    const std::vector<int> candidates = FindOwnProcesses(kMonitorName);
    DebugLog("findOrLaunchMonitor: have a good pipe\n");
    for (int pid : candidates) {
        DebugLog("findOrLaunchMonitor: returned %d %s\n", pid, kMonitorProgram);
        // A monitor serves the job directory it runs in; another one's
        // monitor (another runtime directory) is not ours to talk to.
        if (ProcessWorkingDirectory(pid) != jobDirectory)
            continue;
        DebugLog("findOrLaunchMonitor: found a non-zombie monitor at PID %d\n", pid);
        return pid;
    }
    return 0;
}

int CGUIMessageServer::LaunchMonitor(const std::string& programDirectory, pid_t& pid)
{
    pid = findOrLaunchMonitor();
    if (pid != 0)
        return 0;
    // Everything the child needs is made before the fork: after it, in a
    // threaded program, the child may only exec or end.
    const std::string program = programDirectory + kMonitorProgram;
    const std::string pidText = std::to_string(::getpid());
    const std::string portText = std::to_string(guiPort);
    char failure[4096];
    std::snprintf(failure, sizeof failure,
                  "Quorvat: Error (%d) trying to start QuorvatJobMonitor with command %s -P %s -R %s\n",
                  -1, program.c_str(), pidText.c_str(), portText.c_str());
    const char* arguments[] = {program.c_str(), "-P", pidText.c_str(), "-R", portText.c_str(),
                               nullptr};
    DebugLog("findOrLaunchMonitor: didn't find a monitor, trying to fork\n");
    const pid_t child = ::fork();
    if (child == 0) {
        const int result = ::execv(program.c_str(), const_cast<char* const*>(arguments));
        (void)!::write(STDOUT_FILENO, failure, std::strlen(failure));
        ::_exit(result);
    }
    if (child < 0)
        return 0;
    pid = child;
    return 1;
}

int CGUIMessageServer::LearnPort(pid_t monitorPid)
{
    const std::string path = PortFilePath(monitorPid);
    bool opened = false;
    const int port = ReadPortFile(path, opened);
    if (opened) {
        DebugLog("EstablishMonitorConnection:%s opened\n", path.c_str());
        if (port > 0) {
            monitorPort = port;
            DebugLog("EstablishMonitorConnection: port read from %s was %d\n", path.c_str(), port);
            return 0;
        }
    }
    DebugLog("EstablishMonitorConnection: found Monitor at PID %d, no port file, recreating\n",
             int(monitorPid));
    const int listening = ListeningPortOf(monitorPid);
    DebugLog("EstablishMonitorConnection: portCtr is %d, portID is %d\n", listening != 0 ? 1 : 0,
             listening);
    if (listening == 0)
        return kJobNotFound;
    monitorPort = listening;
    if (!WritePortFile(path, listening)) {
        DebugLog("EstablishMonitorConnection: couldn't recreate %s\n", path.c_str());
        return kJobNotFound;
    }
    DebugLog("EstablishMonitorConnection: created port file %s\n", path.c_str());
    return 0;
}

int CGUIMessageServer::EstablishMonitorConnection()
{
    const std::string directory = GetBundlePath() + "/Contents/SharedSupport/";
    pid_t pid = 0;
    const int launched = LaunchMonitor(directory, pid);
    int result = 0;
    if (launched == 1) {
        DebugLog("EstablishMonitorConnection: We launched the Monitor (PID %d)\n", int(pid));
        int status = 0;
        pid_t waited = 0;
        do {
            waited = ::waitpid(pid, &status, 0);
        } while (waited < 0 && errno == EINTR);
        result = int(waited);
        DebugLog("EstablishMonitorConnection: wait finished (%d), raw status int from process "
                 "was %d\n",
                 result, status);
        // The monitor now runs in the background under a pid of its own.
        if (LaunchMonitor(directory, pid) == 1) {
            do {
                waited = ::waitpid(pid, &status, 0);
            } while (waited < 0 && errno == EINTR);
            pid = findOrLaunchMonitor();
        }
    }
    if (pid == 0)
        return kJobNotFound;
    const int portResult = LearnPort(pid);
    if (portResult != 0)
        return portResult;
    // A monitor started here learnt our pid and port from its command line.
    if (launched == 0)
        return RegisterFEWithMonitor();
    return result;
}

int CGUIMessageServer::RegisterFEWithMonitor()
{
    char payload[64];
    std::snprintf(payload, sizeof payload, "%d|%d\n", int(::getpid()), guiPort);
    char portText[16];
    std::snprintf(portText, sizeof portText, "%d", monitorPort);
    DebugLog("RegisterFEWithMonitor: targeting monitor port %s with GUIPID xaction %s", portText,
             payload);
    const int result = SendMonitorMessage("127.0.0.1", portText, "GUIPID", payload,
                                          static_cast<long>(std::strlen(payload)));
    if (result != 0)
        DebugLog("Quorvat was unable to make a connection to the Quorvat Job Monitor on port %d\n",
                 monitorPort);
    return result;
}

void CGUIMessageServer::incomingConnection(qintptr socketDescriptor)
{
    const int descriptor = int(socketDescriptor);
    // Any local user can connect to a loopback port: only our own user's
    // monitor may drive documents and windows.
    const int owner = LoopbackPeerUid(descriptor, guiPort);
    if (owner != ownUid) {
        DebugLog("readClient: refused connection from uid %d\n", owner);
        ::close(descriptor);
        return;
    }
    // The monitor writes its message as soon as it has connected, so it has
    // usually arrived by now: it is then acted on and the connection closed
    // here, without a socket object or another turn of the event loop.
    QByteArray received;
    bool open = ReadArrivedBytes(descriptor, received);
    if (open && !IsWholeMessage(received))
        open = ReadRestOfMessage(descriptor, received);
    if (IsWholeMessage(received)) {
        DispatchMessage(received);
        ::close(descriptor);
        return;
    }
    if (!open || received.size() > kMaxMessageBytes) {
        ::close(descriptor);
        return;
    }
    // The rest is still on its way: a socket collects it.
    auto* pSocket = new GUIMessageServerSocket(this, std::move(received));
    pSocket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState,
                                 QIODevice::ReadWrite);
    // Bytes that came in meanwhile are read at once.
    if (pSocket->bytesAvailable() > 0)
        pSocket->readClient();
}

GUIMessageServerSocket::GUIMessageServerSocket(QObject* pParent, QByteArray received)
    : QTcpSocket(pParent), m_received(std::move(received))
{
    connect(this, &QTcpSocket::readyRead, this, &GUIMessageServerSocket::readClient);
    connect(this, &QTcpSocket::disconnected, this, &QObject::deleteLater);
}

void GUIMessageServerSocket::readClient()
{
    if (m_handled) {
        readAll();
        return;
    }
    m_received += readAll();
    // Only a message whose argument line has ended is acted on.
    if (!IsWholeMessage(m_received)) {
        if (m_received.size() > kMaxMessageBytes) {
            m_handled = true;
            abort();
        }
        return;
    }
    m_handled = true;
    DispatchMessage(m_received);
    disconnectFromHost();
}

void CGUIMessageServer::unlockList(const std::string& argument)
{
    CUnlockListArgument parsed;
    if (!ParseUnlockList(argument, parsed))
        return;
    const std::string listName = ListNameOf(parsed.m_listPath);
    DebugLog("unlockList: parentPath is %s\n", parsed.m_listPath.c_str());
    CListFailures failures;
    bool reloaded = false;
    CQuorDoc* pDocument = FindOpenDocument(parsed.m_listPath);
    if (pDocument != nullptr) {
        DebugLog("found a QuorDoc, %s\n", pDocument->WindowTitle().c_str());
        pDocument->CloseStorage();
        reloaded = pDocument->Reload();
        pDocument->UpdateWindowTitle(false);
        // The view shows every open document in View mode, not only the
        // current one, whose reload alone asks for a repaint.
        if (CDocumentWindow* pWindow = CQuorSession::MainWindow())
            pWindow->UpdateGL();
        if (reloaded)
            failures = DocumentJobFailures(*pDocument);
    }
    // A document that is not open here (or could not be read back) still
    // tells which molecule failed and why from its storage.
    if (!reloaded && parsed.m_second != 0)
        ReadStoredFailures(parsed.m_listPath, failures);
    // Held elsewhere, the document could not be read (or holds no failure the
    // job counted): the monitor's rows of this run still tell why.
    if (failures.m_count == 0 && parsed.m_second != 0)
        ReadRowFailures(parsed, pDocument, failures);
    const std::string message =
        ListFinishedMessage(parsed.m_status, listName, failures, static_cast<int>(parsed.m_second));
    if (QObject* pWindow = CQuorSession::MainWindow())
        QCoreApplication::postEvent(pWindow,
                                    new JobStatusEvent(QString::fromStdString(message), QString()));
}

void CGUIMessageServer::openList(const std::string& argument)
{
    std::string path;
    if (!ParseOpenList(argument, path))
        return;
    std::string directory;
    splitPath(path, &directory, nullptr);
    // Only an existing document of this user, reached without a link, is
    // opened: the request crosses a socket.
    if (IsOwnPath(directory) && IsDirectoryDocument(directory)) {
        DebugLog("openList: opening list directory %s\n", directory.c_str());
        if (g_pSession != nullptr)
            (void)g_pSession->OpenFile(directory);
    } else if (IsOwnPath(path) && IsCompoundDocument(path)) {
        DebugLog("openList: opening storage %s\n", path.c_str());
        if (g_pSession != nullptr)
            (void)g_pSession->OpenFile(path);
    } else {
        DebugLog("openList: %s was not in a recognized format- ignoring\n", path.c_str());
    }
}

void CGUIMessageServer::outputPath(const std::string& argument)
{
    if (CQuorSession::CurrentDocument() == nullptr)
        return;
    COutputPathArgument parsed;
    if (!ParseOutputPath(argument, parsed))
        return;
    DebugLog("outputPath: outType:%c, itemPath:%s outputPath:%s\n", parsed.m_type,
             parsed.m_itemPath.c_str(), parsed.m_outputPath.c_str());
    if (parsed.m_type != 'M' && parsed.m_type != 'V')
        return;
    std::string documentPath;
    std::string entryName;
    if (parsed.m_itemPath.find('/') != std::string::npos)
        splitPath(parsed.m_itemPath, &documentPath, &entryName);
    DebugLog("outputPath:  parentPath:%s molName:%s\n", documentPath.c_str(), entryName.c_str());
    CQuorDoc* pDocument = FindOpenDocument(documentPath);
    if (pDocument == nullptr)
        return;
    DebugLog("found a QuorDoc, %s\n", pDocument->WindowTitle().c_str());
    CMolecule* pMolecule = pDocument->FindMoleculeByEntry(entryName);
    if (pMolecule == nullptr)
        return;
    DebugLog("found a Molecule, %s\n", pMolecule->GetPath().c_str());
    // The output text is read from the file: never from a device or a directory.
    if (!IsRegularFile(parsed.m_outputPath))
        return;
    CTextBlock& block = parsed.m_type == 'M' ? pMolecule->m_output : pMolecule->m_output2;
    block.SetLocation(parsed.m_outputPath, 0, -1);
}
