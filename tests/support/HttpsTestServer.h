#pragma once

// A local https server for the download tests (https_test_server.py under
// Debian's python3), with a key and a self-signed certificate for 127.0.0.1
// made in its own temporary directory.  The client trusts the certificate only
// through SetExtraCaCertificates, installed for the server's lifetime.  A
// server that cannot start fails the test.
#include "TempDir.h"
#include "gui/dialogs/HttpsDownload.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

class CHttpsTestServer
{
public:
    CHttpsTestServer()
    {
        std::filesystem::create_directories(m_dir / "files");
        QProcess openssl;
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", Path("key.pem"), "-out", Path("cert.pem"), "-days", "2",
                       "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        if (!openssl.waitForFinished(-1) || openssl.exitCode() != 0) {
            ADD_FAILURE() << "openssl could not make the certificate: "
                          << openssl.readAllStandardError().toStdString();
            return;
        }
        m_server.start("/usr/bin/python3",
                       {QUORVAT_TEST_DATA_DIR "/../support/https_test_server.py", Path("cert.pem"),
                        Path("key.pem"), QString::fromStdString(m_dir.Path())});
        while (m_server.state() != QProcess::NotRunning && !m_server.canReadLine())
            m_server.waitForReadyRead(-1);
        const QByteArray line = m_server.readLine().trimmed();
        if (!line.startsWith("PORT ")) {
            ADD_FAILURE() << "the https test server did not start: "
                          << m_server.readAllStandardError().toStdString();
            return;
        }
        m_port = line.mid(5).toInt();
        SetExtraCaCertificates(QSslCertificate::fromPath(Path("cert.pem")));
    }
    ~CHttpsTestServer()
    {
        SetExtraCaCertificates({});
        m_server.kill();
        m_server.waitForFinished(-1);
    }
    CHttpsTestServer(const CHttpsTestServer&) = delete;
    CHttpsTestServer& operator=(const CHttpsTestServer&) = delete;

    bool IsRunning() const { return m_port > 0; }
    int Port() const { return m_port; }
    // "https://127.0.0.1:<port>" followed by the path.
    QString Url(const QString& path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    // The server's self-signed certificate, which the client trusts while
    // the server lives.
    QList<QSslCertificate> Certificates() const
    {
        return QSslCertificate::fromPath(Path("cert.pem"));
    }
    // Served as /files/<name>.
    void AddFile(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(m_dir / ("files/" + name), std::ios::binary) << bytes;
    }
    // The heads of the requests so far: request line and headers, a blank
    // line after each.
    std::string Requests() const
    {
        QFile file(Path("requests.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll().toStdString();
    }

private:
    QString Path(const std::string& name) const { return QString::fromStdString(m_dir / name); }

    CTempDir m_dir;
    QProcess m_server;
    int m_port = 0;
};
