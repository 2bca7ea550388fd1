#pragma once

// The progress dialog of a PDB import: a worker thread reads the models of an
// open PDB stream into molecules of their own, and the dialog hands them to
// the document on the GUI thread once the read has finished or was cancelled.
#include "core/storage/MsgStack.h"

#include <QDialog>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CMolecule;
class CQuorDoc;
class CStream;
class QProgressBar;
class QPushButton;

constexpr int kPDBLoadFinishedEvent = 1004;
constexpr int kPDBLoadProgressEvent = 1005;

class CPDBProgressDialog : public QDialog
{
    Q_OBJECT

public:
    // Starts reading at once; the stream and the document must outlive the dialog.
    CPDBProgressDialog(CQuorDoc& document, CStream& stream, QWidget* pParent);
    ~CPDBProgressDialog() override;
    CPDBProgressDialog(const CPDBProgressDialog&) = delete;
    CPDBProgressDialog& operator=(const CPDBProgressDialog&) = delete;

    // Runs modally until the molecules read are in the document, then shows
    // the readers' warnings, each once.
    void RunToEnd();

protected:
    bool event(QEvent* pEvent) override;

private:
    void ReadModels(CStream& stream);
    void Finish();
    // Adds the messages whose texts are not kept yet; m_mutex held.
    void KeepMessages(const CMsgStack& messages);

    CQuorDoc& m_document;
    QProgressBar* m_pProgress = nullptr;
    QPushButton* m_pCancel = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_modelsRead{0};
    std::atomic<int> m_modelCount{1};
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CMolecule>> m_read; // guarded by m_mutex
    CMsgStack m_messages;                           // guarded by m_mutex
    bool m_finished = false;
    std::thread m_worker;
};
