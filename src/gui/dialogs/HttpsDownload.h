#pragma once

// The program's downloads.  Data comes only over https, since a download over
// plain http could be altered on the way; redirects may not lead to a less
// safe scheme, certificate errors fail the request, and a body is never kept
// beyond kMaxDownloadBytes.  Credentials in an address go to the request but
// never into a message: messages name an address by scheme and host only.
// A server that goes quiet for kInactivityTimeout ends the download.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

constexpr qint64 kMaxDownloadBytes = 64 * 1024 * 1024;
constexpr std::chrono::milliseconds kInactivityTimeout{30000};

// Empty when the address may be fetched; otherwise why not ("Only https
// addresses are supported: <scheme>://<host>").
QString HttpsRefusal(const QUrl& url);

// The GET request of an address: the program's headers, the redirect policy
// and the trusted certificates (the system's and any a test added).
QNetworkRequest MakeHttpsRequest(const QUrl& url);

// Tests: certificates trusted beside the system's by every later request
// (a test server's own); an empty list trusts the system's only.
void SetExtraCaCertificates(const QList<QSslCertificate>& certificates);

// One GET at a time over https, the body collected in memory.
class CHttpsDownload : public QObject
{
    Q_OBJECT

public:
    enum class Outcome
    {
        Idle,
        Running,
        Success,
        // The server answered with a status other than 200.
        HttpStatus,
        TooLarge,
        // Nothing arrived for the inactivity time-out.
        TimedOut,
        Aborted,
        // A transport, TLS or redirect failure.
        NetworkError
    };

    explicit CHttpsDownload(QObject* pParent = nullptr);
    ~CHttpsDownload() override;
    CHttpsDownload(const CHttpsDownload&) = delete;
    CHttpsDownload& operator=(const CHttpsDownload&) = delete;

    // Sends the request; false, with the refusal text, when the address is
    // not https (nothing is sent then).  A running download is aborted first.
    bool Start(const QUrl& url, QString& refusal);
    // Aborts a running download; finished follows, with Outcome Aborted.
    void Abort();
    bool IsRunning() const { return m_outcome == Outcome::Running; }
    // How long the server may stay silent (before its answer or within its
    // body) before the download ends; for later Starts.
    void SetInactivityTimeout(std::chrono::milliseconds timeout) { m_inactivityTimeout = timeout; }

    Outcome Result() const { return m_outcome; }
    // The body received; empty unless the download succeeded.
    const QByteArray& Body() const { return m_body; }
    // Why the download failed, fit to show: the reason phrase of an HTTP
    // status, the client's error text with any address reduced to scheme and
    // host, "response larger than 64 MB", or "no data from the server for
    // 30 s".
    const QString& ErrorText() const { return m_errorText; }

signals:
    // Bytes received so far and the announced total (-1 when unknown).
    void progress(qint64 received, qint64 total);
    void finished();

private:
    void ReadAvailable();
    void CheckAnnouncedSize();
    void TimeOut();
    void Finish();
    QString ClientErrorText() const;

    QNetworkAccessManager* m_pManager = nullptr;
    QPointer<QNetworkReply> m_pReply;
    // Restarted by whatever arrives.
    QTimer m_inactivity;
    std::chrono::milliseconds m_inactivityTimeout = kInactivityTimeout;
    QUrl m_url;
    QByteArray m_body;
    QString m_errorText;
    Outcome m_outcome = Outcome::Idle;
    bool m_abortRequested = false;
    bool m_tooLarge = false;
    bool m_timedOut = false;
};
