#pragma once

// A small modal dialog that downloads one text resource over https and keeps
// the body in memory: the spectra look-ups build it with the address, show
// it, start the download, run it modally and, on result 1, take Data().
#include <QByteArray>
#include <QDialog>
#include <QString>

class CHttpsDownload;
class QDialogButtonBox;
class QLabel;

class HttpWindow : public QDialog
{
    Q_OBJECT

public:
    HttpWindow(const QString& url, QWidget* pParent = nullptr);

    // The body received, up to its first NUL byte.
    QString Data() const;
    // "Initializing...", then "Downloading..." (status) and "<n>bytes" (progress).
    QString StatusText() const;
    QString ProgressText() const;

public slots:
    void downloadFile();
    void cancelDownload();

private slots:
    void downloadFinished();
    void updateDataReadProgress(qint64 done, qint64 total);

private:
    void ShowInformation(const QString& text);

    QString m_url;
    QLabel* m_pStatusLabel = nullptr;
    QLabel* m_pProgressLabel = nullptr;
    QDialogButtonBox* m_pButtonBox = nullptr;
    CHttpsDownload* m_pDownload = nullptr;
    bool m_cancelled = false;
    QByteArray m_data;
};
