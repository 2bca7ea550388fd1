#include "gui/calc/SubmitJob.h"

#include "gui/calc/JobStatusEvent.h"
#include "gui/common/DocumentWindow.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>

#include <unistd.h>

namespace {
constexpr int kStartWaitMs = 5000;
constexpr int kEndWaitMs = 2000;

QString SubmitDirectory()
{
    return QString::fromLocal8Bit(qgetenv("QUOR_SUBMIT"));
}

void ReportMarkerFailure()
{
    QMessageBox box(QMessageBox::Critical, QObject::tr("Submit"),
                    QObject::tr("Error, unable create \"_inuse\" lock."), QMessageBox::Ok,
                    CQuorSession::MainWindow());
    RunModal(box);
}

void AppendArgument(QByteArray& request, const QString& argument)
{
    request += argument.toUtf8();
    request += '\0';
}
} // namespace

CSubmitJob::CSubmitJob()
{
    const QString directory = SubmitDirectory();
    if (directory.isEmpty())
        return;
    m_pHelper = new QProcess(this);
    m_pHelper->setProgram(directory + "/qv_submit");
    m_pHelper->setArguments({"0", "1"});
    m_pHelper->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(m_pHelper, &QProcess::finished, this, [this]() { m_running = false; });
    connect(m_pHelper, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart || error == QProcess::Crashed)
            m_running = false;
    });
    m_pHelper->start();
    m_running = m_pHelper->waitForStarted(kStartWaitMs);
}

CSubmitJob::~CSubmitJob()
{
    if (m_pHelper == nullptr || m_pHelper->state() == QProcess::NotRunning)
        return;
    m_pHelper->closeWriteChannel();
    if (!m_pHelper->waitForFinished(kEndWaitMs)) {
        m_pHelper->kill();
        m_pHelper->waitForFinished(kEndWaitMs);
    }
}

bool CSubmitJob::RunMac(int port)
{
    const QString directory = SubmitDirectory();
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (!m_running || directory.isEmpty() || pDocument == nullptr)
        return false;
    const QString path = QString::fromStdString(pDocument->StoredPath());
    pDocument->CloseStorage();
    pDocument->m_readOnly = 1;
    if (!pDocument->MarkSubmitted()) {
        ReportMarkerFailure();
        // Most often another job's marker is there: the document waits for it.
        pDocument->m_inUse = true;
        return false;
    }
    pDocument->UpdateWindowTitle(true);
    QByteArray request;
    AppendArgument(request, directory + "/DodEziDaza");
    // The list runner's whole argument list; "-1" tells it the monitor's port is unknown.
    const QString arguments[] = {path, "-v", "4", "-g", QString::number(getpid()), "-r", "P4",
                                 "-m", QString::number(port < 0 ? -1 : port)};
    for (const QString& argument : arguments)
        AppendArgument(request, argument);
    request += '\0';
    if (m_pHelper->write(request) != request.size() || !m_pHelper->waitForBytesWritten(kEndWaitMs))
        return false;
    if (CDocumentWindow* pWindow = CQuorSession::MainWindow())
        QCoreApplication::postEvent(
            pWindow, new JobStatusEvent(QObject::tr("Job \"%1\" has started.")
                                            .arg(QString::fromStdString(pDocument->m_name)),
                                        QString()));
    return true;
}
