/*
 * Runs one download behind a modal dialog and reports its end through the dialog's result.
 * downloadFile starts the transfer, progress signals update the label, and downloadFinished closes
 * with 1 and the body stored, or with 0 after a message. Cancelling goes through the same ending,
 * steered by m_cancelled.
 */
#include "gui/dialogs/HttpWindow.h"

#include "gui/common/ButtonBoxStyle.h"
#include "gui/dialogs/HttpsDownload.h"
#include "gui/dialogs/ModalAnswerer.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

HttpWindow::HttpWindow(const QString& url, QWidget* pParent)
    : QDialog(pParent), m_url(url), m_pStatusLabel(new QLabel(tr("Initializing..."), this)),
      m_pProgressLabel(new QLabel(this)),
      m_pButtonBox(new QDialogButtonBox(QDialogButtonBox::Cancel, Qt::Horizontal, this)),
      m_pDownload(new CHttpsDownload(this))
{
    setWindowTitle(tr("HTTP"));
    ApplyButtonBoxStyle(*m_pButtonBox);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pStatusLabel);
    pLayout->addWidget(m_pProgressLabel);
    pLayout->addWidget(m_pButtonBox);
    connect(m_pButtonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &HttpWindow::cancelDownload);
    connect(m_pDownload, &CHttpsDownload::progress, this, &HttpWindow::updateDataReadProgress);
    connect(m_pDownload, &CHttpsDownload::finished, this, &HttpWindow::downloadFinished);
}

// Latin-1 turns each byte into one character, so no byte sequence is rejected. Without a NUL the
// whole body is returned.
QString HttpWindow::Data() const
{
    const qsizetype end = m_data.indexOf('\0');
    return QString::fromLatin1(end < 0 ? m_data : m_data.left(end));
}

QString HttpWindow::StatusText() const
{
    return m_pStatusLabel->text();
}

QString HttpWindow::ProgressText() const
{
    return m_pProgressLabel->text();
}

// Clears the flag and the data of an earlier run, so a failed attempt leaves Data() empty.
void HttpWindow::downloadFile()
{
    m_cancelled = false;
    m_data.clear();
    QString refusal;
    if (!m_pDownload->Start(QUrl(m_url), refusal)) {
        // Ends the modal run the caller starts after this call.
        QMetaObject::invokeMethod(
            this,
            [this, refusal] {
                ShowInformation(refusal);
                done(0);
            },
            Qt::QueuedConnection);
        return;
    }
    m_pStatusLabel->setText(tr("Downloading..."));
}

void HttpWindow::cancelDownload()
{
    // Set before the abort, because downloadFinished reads it to tell a cancelled run from a
    // failed one.
    m_cancelled = true;
    if (m_pDownload->IsRunning())
        m_pDownload->Abort();
    else if (m_pDownload->Result() == CHttpsDownload::Outcome::Idle)
        downloadFinished(); // nothing was sent: the run ends all the same
}

void HttpWindow::updateDataReadProgress(qint64 done, qint64)
{
    if (!m_cancelled)
        m_pProgressLabel->setText(tr("%1bytes").arg(done));
}

void HttpWindow::downloadFinished()
{
    // Tested before the result, as an aborted download would otherwise be reported as failed.
    if (m_cancelled) {
        ShowInformation(tr("Download aborted by user."));
        done(0);
        return;
    }
    if (m_pDownload->Result() != CHttpsDownload::Outcome::Success) {
        ShowInformation(tr("Download failed: %1.").arg(m_pDownload->ErrorText()));
        done(0);
        return;
    }
    // The body is stored before done(1), so it is ready when the modal run returns.
    m_data = m_pDownload->Body();
    done(1);
}

// Blocks until the message is answered, so the done call that follows it closes the dialog only
// afterwards.
void HttpWindow::ShowInformation(const QString& text)
{
    QMessageBox box(QMessageBox::Information, tr("HTTP"), text, QMessageBox::Ok, this);
    RunModal(box);
}
