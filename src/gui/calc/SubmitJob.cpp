/*
 * Passes jobs to one helper process as NUL-separated argument lists written to its standard input.
 * The constructor starts the helper; m_started, set there once, decides whether later calls try to
 * send at all, while m_running follows the life of the process. RunMac and Submit take the same
 * path: they mark the current document as in use, build the arguments and call SendRequest, and
 * they remove the marker again if that fails. SendRequest starts a dead helper again but does not
 * repeat the request, so the launch has to be made anew.
 */
#include "gui/calc/SubmitJob.h"

#include "core/storage/DebugLog.h"
#include "core/storage/DocumentLayout.h"
#include "gui/calc/JobStatusEvent.h"
#include "gui/common/DocumentWindow.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {
constexpr int kStartWaitMs = 5000;
constexpr int kEndWaitMs = 2000;
constexpr size_t kMaxShortHostName = 255;

QString SubmitDirectory()
{
    return QString::fromLocal8Bit(qgetenv("QUOR_SUBMIT"));
}

void ShowSubmitError(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QObject::tr("Submit"), text, QMessageBox::Ok,
                    CQuorSession::MainWindow());
    RunModal(box);
}

void AppendArgument(QByteArray& request, const QString& argument)
{
    request += argument.toUtf8();
    request += '\0';
}

int LookUpLoginName(std::string& name)
{
    // sysconf answers -1 when it has no limit to give; the buffer then gets 1024 bytes.
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<size_t>(std::max(suggested, 1024L)));
    passwd entry = {};
    passwd* pFound = nullptr;
    const int result = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &pFound);
    if (result != 0)
        return result;
    // getpwuid_r does not treat a user without an entry as an error: it returns 0 and a null
    // result, so the error number is supplied here.
    if (pFound == nullptr)
        return ENOENT;
    name = pFound->pw_name;
    return 0;
}

CSubmitJob::UserNameLookup& UserLookup()
{
    // Returned by reference, so that SetUserNameLookup can replace the stored function.
    static CSubmitJob::UserNameLookup lookup = &LookUpLoginName;
    return lookup;
}

std::string ShortHostName()
{
    // One zeroed byte more than gethostname may fill, so that a name cut off at 255 bytes still
    // ends with a NUL.
    char host[kMaxShortHostName + 1] = {};
    if (::gethostname(host, kMaxShortHostName) != 0)
        return "localhost";
    const std::string name = host;
    // "node7.lab" gives "node7"; without a dot, find answers npos and the whole name stays.
    return name.substr(0, name.find('.'));
}

// "<base>.KV<random>.P<pid>.<short host>-<user>" and the document's
// extension: the job's name on the remote side, unique per submission.
QString RemoteJobName(const CQuorDoc& document, const std::string& user)
{
    const std::string stem = document.m_pathStem;
    const std::string base = stem.substr(stem.rfind('/') + 1);
    std::random_device device;
    std::uniform_int_distribution<int> draw(0, 999999);
    char number[64];
    // The stem "/tmp/water", draw 42, process 1234, host "node7" and user "ann" give
    // "water.KV000042.P001234.node7-ann" before the extension.
    std::snprintf(number, sizeof number, ".KV%.6d.P%.6d.", draw(device),
                  static_cast<int>(::getpid()));
    return QString::fromStdString(base + number + ShortHostName() + "-" + user +
                                  document.m_extension);
}

// The job server's arguments after the document for the host text.
QStringList HostArguments(const QString& host, const QString& remoteName)
{
    if (host.isEmpty())
        return {};
    const int at = host.indexOf('@');
    if (at < 0)
        return {"--host", host, "--remote-name", remoteName};
    // For "ann@node7" the sign is at index 3, so the host is "node7" and the user "ann".
    return {"--host", host.mid(at + 1), "--user", host.left(at), "--remote-name", remoteName};
}
} // namespace

void CSubmitJob::SetUserNameLookup(UserNameLookup lookup)
{
    // An empty function brings back the system lookup, so the stored one can be called without a
    // check.
    UserLookup() = lookup ? std::move(lookup) : UserNameLookup(&LookUpLoginName);
}

CSubmitJob::CSubmitJob()
{
    // A helper that has died must not end the front end: its pipe then
    // answers EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    if (!SubmitDirectory().isEmpty())
        m_started = m_running = StartHelper();
}

CSubmitJob::~CSubmitJob()
{
    if (m_pHelper == nullptr || m_pHelper->state() == QProcess::NotRunning)
        return;
    // The end of its input tells the helper to finish. If it has not done so within two seconds it
    // is killed, so the wait here stays bounded.
    m_pHelper->closeWriteChannel();
    if (!m_pHelper->waitForFinished(kEndWaitMs)) {
        m_pHelper->kill();
        m_pHelper->waitForFinished(kEndWaitMs);
    }
}

bool CSubmitJob::StartHelper()
{
    // On a restart the old process is ended first. Its finished signal clears m_running, which
    // SendRequest then sets from the result of the new start.
    if (m_pHelper != nullptr) {
        m_pHelper->kill();
        m_pHelper->waitForFinished(kEndWaitMs);
        delete m_pHelper;
    }
    m_pHelper = new QProcess(this);
    m_pHelper->setProgram(SubmitDirectory() + "/qv_submit");
    m_pHelper->setArguments({"0", "1"});
    m_pHelper->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(m_pHelper, &QProcess::finished, this, [this]() { m_running = false; });
    connect(m_pHelper, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart || error == QProcess::Crashed)
            m_running = false;
    });
    m_pHelper->start();
    // Blocks the caller for up to five seconds.
    return m_pHelper->waitForStarted(kStartWaitMs);
}

bool CSubmitJob::SendRequest(const QStringList& arguments)
{
    QByteArray request;
    for (const QString& argument : arguments)
        AppendArgument(request, argument);
    // This empty argument ends the request: {"chdir:", "/a"} takes 7 + 3 bytes, and with this NUL
    // 11.
    request += '\0';
    // m_running is tested first, as it is true only when there is a helper object. A short write,
    // or bytes not passed on within two seconds, counts as a failure too.
    if (m_running && m_pHelper->state() == QProcess::Running &&
        m_pHelper->write(request) == request.size() && m_pHelper->waitForBytesWritten(kEndWaitMs))
        return true;
    DebugLog("CSubmitJob: the submit helper does not take requests (%s); starting it again\n",
             qPrintable(m_pHelper->errorString()));
    m_running = StartHelper();
    return false;
}

bool CSubmitJob::MarkDocument(CQuorDoc& document)
{
    document.CloseStorage();
    // Stays set when the marker cannot be written, as m_inUse does below.
    document.m_readOnly = 1;
    if (!document.MarkSubmitted()) {
        ShowSubmitError(tr("Error, unable create \"_inuse\" lock."));
        // Most often another job's marker is there: the document waits for it.
        document.m_inUse = true;
        return false;
    }
    document.UpdateWindowTitle(true);
    return true;
}

void CSubmitJob::ReleaseDocument(CQuorDoc& document)
{
    // The poll of the job registry reloads the document once the marker is gone.
    (void)RemoveInUseMarker(document.StoredPath());
}

bool CSubmitJob::RunMac(int port)
{
    const QString directory = SubmitDirectory();
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (!m_started || directory.isEmpty() || pDocument == nullptr)
        return false;
    if (!MarkDocument(*pDocument))
        return false;
    // The list runner's whole argument list; "-1" tells it the monitor's port is unknown.
    const QStringList arguments = {directory + "/DodEziDaza",
                                   QString::fromStdString(pDocument->StoredPath()),
                                   "-v",
                                   "4",
                                   "-g",
                                   QString::number(getpid()),
                                   "-r",
                                   "P4",
                                   "-m",
                                   QString::number(port < 0 ? -1 : port)};
    for (int i = 0; i < arguments.size(); ++i)
        DebugLog("RunMac: arg[%d]=%s\n", i, qPrintable(arguments[i]));
    // The marker was written before the request; left in place, it would stand for a job that was
    // never handed over.
    if (!SendRequest(arguments)) {
        ReleaseDocument(*pDocument);
        return false;
    }
    // The event queue takes the event over, and the window receives it later from the event loop.
    if (CDocumentWindow* pWindow = CQuorSession::MainWindow())
        QCoreApplication::postEvent(
            pWindow, new JobStatusEvent(QObject::tr("Job \"%1\" has started.")
                                            .arg(QString::fromStdString(pDocument->m_name)),
                                        QString()));
    return true;
}

int CSubmitJob::Submit(const QString& host)
{
    const QString directory = SubmitDirectory();
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (!m_started || directory.isEmpty() || pDocument == nullptr)
        return 0;
    // The name is looked up first: a submission that cannot be named leaves
    // the document as it was.
    std::string user;
    const int error = UserLookup()(user);
    // A lookup that reports success but gives an empty name counts as a failure too and is shown
    // as ENOENT.
    if (error != 0 || user.empty()) {
        ShowSubmitError(tr("Error, unable to get user's name.\n\n%1")
                            .arg(QString::fromLocal8Bit(std::strerror(error != 0 ? error : ENOENT))));
        return 0;
    }
    if (!MarkDocument(*pDocument))
        return 0;
    const QString remoteName = RemoteJobName(*pDocument, user);
    // For an empty host HostArguments adds nothing: the request is then just the server and the
    // document path, and the remote name goes unused.
    const QStringList arguments = QStringList{directory + "/quorvatd",
                                              QString::fromStdString(pDocument->StoredPath())} +
                                  HostArguments(host, remoteName);
    if (!SendRequest(arguments)) {
        ReleaseDocument(*pDocument);
        return 0;
    }
    return 1;
}

int CSubmitJob::ChangeToHomeDirectory()
{
    const char* pHome = std::getenv("HOME");
    if (pHome == nullptr)
        return -1;
    // The result of the request is dropped: 0 says that HOME is set, even when no helper was there
    // to be told.
    if (m_started)
        (void)SendRequest({"chdir:", QString::fromLocal8Bit(pHome)});
    return 0;
}

int CSubmitJob::ChangeToCurrentDirectory()
{
    // Given a null buffer, getcwd allocates the text itself, so it has to go back through
    // std::free.
    const std::unique_ptr<char, decltype(&std::free)> pDirectory(::getcwd(nullptr, 0), &std::free);
    if (pDirectory == nullptr)
        return -1;
    if (m_started)
        (void)SendRequest({"chdir:", QString::fromLocal8Bit(pDirectory.get())});
    return 0;
}

// Sends two requests, the change to HOME first so that it comes before the command.
int CSubmitJob::RunCommand(const QString& command)
{
    if (!m_started)
        return 0;
    (void)ChangeToHomeDirectory();
    (void)SendRequest({command});
    // 1 says that the helper was started once, not that either request was written.
    return 1;
}
