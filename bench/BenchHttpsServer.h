#pragma once

// The tests' loopback https server (tests/support/https_test_server.py under
// Debian's python3) for the benchmarks: a certificate made with openssl for
// 127.0.0.1, trusted by the program's downloads while the object lives, and
// the files under Root() served as they are at each request.  Port() is 0
// when the server did not start.

#include "gui/dialogs/HttpsDownload.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class CBenchHttpsServer
{
public:
    explicit CBenchHttpsServer(const char* serverScript)
    {
        const QString key = m_dir.filePath("key.pem");
        const QString cert = m_dir.filePath("cert.pem");
        QProcess openssl;
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        openssl.waitForFinished(-1);
        QDir(m_dir.path()).mkdir("files");
        m_server.start("/usr/bin/python3", {serverScript, cert, key, m_dir.path()});
        while (m_server.state() != QProcess::NotRunning && !m_server.canReadLine())
            m_server.waitForReadyRead(-1);
        const QByteArray line = m_server.readLine().trimmed();
        m_port = line.startsWith("PORT ") ? line.mid(5).toInt() : 0;
        SetExtraCaCertificates(QSslCertificate::fromPath(cert));
    }
    ~CBenchHttpsServer()
    {
        SetExtraCaCertificates({});
        m_server.kill();
        m_server.waitForFinished(-1);
    }
    CBenchHttpsServer(const CBenchHttpsServer&) = delete;
    CBenchHttpsServer& operator=(const CBenchHttpsServer&) = delete;

    int Port() const { return m_port; }
    // The served folder: a file at Root() + "/files/x" answers "/files/x".
    QString Root() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    int m_port = 0;
};
