#include "gui/dialogs/HttpsDownload.h"

#include "core/storage/PreferencesStore.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>

#include <algorithm>

namespace {

QList<QSslCertificate>& ExtraCaCertificates()
{
    static QList<QSslCertificate> certificates;
    return certificates;
}

// Any address in a text (the client names the address in some of its error
// texts, user name and password included) reduced to scheme and host.
QString WithAddressesReduced(const QString& text)
{
    static const QRegularExpression address(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://\\S+"));
    QString reduced;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        reduced += text.mid(from, match.capturedStart() - from);
        reduced += QString::fromStdString(UrlForMessages(match.captured().toStdString()));
        from = match.capturedEnd();
    }
    return reduced + text.mid(from);
}

bool IsRedirect(int status)
{
    return status >= 300 && status < 400;
}

} // namespace

QString HttpsRefusal(const QUrl& url)
{
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty())
        return {};
    const std::string shown = UrlForMessages(url.toString(QUrl::FullyEncoded).toStdString());
    return QObject::tr("Only https addresses are supported: %1").arg(QString::fromStdString(shown));
}

QNetworkRequest MakeHttpsRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/*");
    request.setRawHeader("User-Agent", "Quorvat-Application");
    request.setRawHeader("Connection", "Keep-Alive");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // Every download asks the server: an answer kept from an earlier request
    // would pass for the current entry.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (!ExtraCaCertificates().isEmpty()) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(ExtraCaCertificates());
        request.setSslConfiguration(configuration);
    }
    return request;
}

void SetExtraCaCertificates(const QList<QSslCertificate>& certificates)
{
    ExtraCaCertificates() = certificates;
}

CHttpsDownload::CHttpsDownload(QObject* pParent)
    : QObject(pParent), m_pManager(new QNetworkAccessManager(this))
{
    m_inactivity.setSingleShot(true);
    connect(&m_inactivity, &QTimer::timeout, this, &CHttpsDownload::TimeOut);
}

CHttpsDownload::~CHttpsDownload()
{
    if (m_pReply != nullptr) {
        m_pReply->disconnect(this);
        m_pReply->abort();
    }
}

bool CHttpsDownload::Start(const QUrl& url, QString& refusal)
{
    refusal = HttpsRefusal(url);
    if (!refusal.isEmpty())
        return false;
    if (m_pReply != nullptr) {
        m_pReply->disconnect(this);
        m_pReply->abort();
        m_pReply->deleteLater();
    }
    m_url = url;
    m_body.clear();
    m_errorText.clear();
    m_abortRequested = false;
    m_tooLarge = false;
    m_timedOut = false;
    m_outcome = Outcome::Running;
    // A connection kept from an earlier download was made with the
    // certificates trusted then, and may have been closed by a server that
    // restarted since: each download makes its own.
    m_pManager->clearConnectionCache();
    QNetworkReply* pReply = m_pManager->get(MakeHttpsRequest(url));
    m_pReply = pReply;
    // Only the current request's reports count: a reply left from an earlier
    // Start must never end this one.
    const auto ifCurrent = [this, pReply](void (CHttpsDownload::*step)()) {
        return [this, pReply, step] {
            if (pReply == m_pReply)
                (this->*step)();
        };
    };
    connect(pReply, &QNetworkReply::metaDataChanged, this,
            ifCurrent(&CHttpsDownload::CheckAnnouncedSize));
    connect(pReply, &QNetworkReply::readyRead, this, ifCurrent(&CHttpsDownload::ReadAvailable));
    connect(pReply, &QNetworkReply::finished, this, ifCurrent(&CHttpsDownload::Finish));
    m_inactivity.start(m_inactivityTimeout);
    return true;
}

void CHttpsDownload::Abort()
{
    if (m_pReply == nullptr || !IsRunning())
        return;
    m_abortRequested = true;
    m_pReply->abort();
}

void CHttpsDownload::TimeOut()
{
    if (m_pReply == nullptr || !IsRunning())
        return;
    m_timedOut = true;
    m_pReply->abort();
}

void CHttpsDownload::CheckAnnouncedSize()
{
    m_inactivity.start(m_inactivityTimeout);
    const QVariant length = m_pReply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kMaxDownloadBytes && IsRunning()) {
        m_tooLarge = true;
        m_pReply->abort();
    }
}

void CHttpsDownload::ReadAvailable()
{
    if (m_pReply == nullptr || m_tooLarge || !m_pReply->isOpen())
        return;
    m_inactivity.start(m_inactivityTimeout);
    const qint64 available = m_pReply->bytesAvailable();
    if (m_body.size() + available > kMaxDownloadBytes) {
        // What is kept of a body cut short would pass for the whole of it.
        m_tooLarge = true;
        m_pReply->abort();
        return;
    }
    const QVariant length = m_pReply->header(QNetworkRequest::ContentLengthHeader);
    // The announced size (within the cap) is made room for at once, and each
    // part is read straight into the body: a large body otherwise grows
    // through many copies of itself.
    if (m_body.isEmpty() && length.isValid() && length.toLongLong() <= kMaxDownloadBytes)
        m_body.reserve(length.toLongLong());
    const qsizetype before = m_body.size();
    m_body.resize(before + available);
    const qint64 read = m_pReply->read(m_body.data() + before, available);
    m_body.resize(before + std::max<qint64>(read, 0));
    emit progress(m_body.size(), length.isValid() ? length.toLongLong() : -1);
}

void CHttpsDownload::Finish()
{
    if (m_pReply == nullptr || !IsRunning())
        return;
    ReadAvailable();
    if (m_pReply == nullptr || !IsRunning()) // the last read went over the cap and finished it
        return;
    m_inactivity.stop();
    const QVariant statusAttribute = m_pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    if (m_tooLarge) {
        m_outcome = Outcome::TooLarge;
        m_errorText = tr("response larger than 64 MB");
    } else if (m_timedOut) {
        m_outcome = Outcome::TimedOut;
        m_errorText = tr("no data from the server for %1 s")
                          .arg(std::chrono::duration<double>(m_inactivityTimeout).count());
    } else if (m_abortRequested) {
        m_outcome = Outcome::Aborted;
        m_errorText = ClientErrorText();
    } else if (m_pReply->error() == QNetworkReply::NoError && status == 200) {
        m_outcome = Outcome::Success;
    } else if (status == 200) {
        // The answer began well and then failed: cut short, or refused by
        // the client (a body that inflates beyond reason).
        m_outcome = Outcome::NetworkError;
        m_errorText = tr("the transfer failed after the server's answer began: %1")
                          .arg(ClientErrorText());
    } else if (status != 0 && !IsRedirect(status)) {
        m_outcome = Outcome::HttpStatus;
        m_errorText = m_pReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        if (m_errorText.isEmpty())
            m_errorText = QString::number(status);
    } else {
        m_outcome = Outcome::NetworkError;
        m_errorText = ClientErrorText();
    }
    if (m_outcome != Outcome::Success)
        m_body.clear();
    m_pReply->deleteLater();
    m_pReply = nullptr;
    emit finished();
}

QString CHttpsDownload::ClientErrorText() const
{
    return WithAddressesReduced(m_pReply->errorString());
}
