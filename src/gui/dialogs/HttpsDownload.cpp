#include "gui/dialogs/HttpsDownload.h"

#include "core/storage/PreferencesStore.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>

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
{}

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
    m_outcome = Outcome::Running;
    m_pReply = m_pManager->get(MakeHttpsRequest(url));
    connect(m_pReply, &QNetworkReply::metaDataChanged, this, &CHttpsDownload::CheckAnnouncedSize);
    connect(m_pReply, &QNetworkReply::readyRead, this, &CHttpsDownload::ReadAvailable);
    connect(m_pReply, &QNetworkReply::finished, this, &CHttpsDownload::Finish);
    return true;
}

void CHttpsDownload::Abort()
{
    if (m_pReply == nullptr || !IsRunning())
        return;
    m_abortRequested = true;
    m_pReply->abort();
}

void CHttpsDownload::CheckAnnouncedSize()
{
    const QVariant length = m_pReply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kMaxDownloadBytes && IsRunning()) {
        m_tooLarge = true;
        m_pReply->abort();
    }
}

void CHttpsDownload::ReadAvailable()
{
    if (m_pReply == nullptr || m_tooLarge)
        return;
    const qint64 available = m_pReply->bytesAvailable();
    if (m_body.size() + available > kMaxDownloadBytes) {
        // What is kept of a body cut short would pass for the whole of it.
        m_tooLarge = true;
        m_pReply->abort();
        return;
    }
    m_body += m_pReply->read(available);
    const QVariant length = m_pReply->header(QNetworkRequest::ContentLengthHeader);
    emit progress(m_body.size(), length.isValid() ? length.toLongLong() : -1);
}

void CHttpsDownload::Finish()
{
    if (m_pReply == nullptr || !IsRunning())
        return;
    ReadAvailable();
    if (m_pReply == nullptr || !IsRunning()) // the last read went over the cap and finished it
        return;
    const QVariant statusAttribute = m_pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    if (m_tooLarge) {
        m_outcome = Outcome::TooLarge;
        m_errorText = tr("response larger than 64 MB");
    } else if (m_abortRequested) {
        m_outcome = Outcome::Aborted;
        m_errorText = ClientErrorText();
    } else if (m_pReply->error() == QNetworkReply::NoError && status == 200) {
        m_outcome = Outcome::Success;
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
