#pragma once

// The progress dialog of a PDB import: a worker thread reads the models of an
// open PDB stream into molecules of their own, and the dialog hands them to
// the document on the GUI thread once the read has finished or was cancelled.
#include "core/storage/MsgStack.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CMolecule;
class CQuorDoc;
class CStream;
class QDialogButtonBox;
class QLabel;
class QProgressBar;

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

    // Tests: called on the worker right before it reads each model (from 1),
    // for every dialog made while it is set.
    using ModelSeam = std::function<void(CPDBProgressDialog& dialog, int model)>;
    static void SetModelSeam(ModelSeam seam);
    // Tests: the most models a dialog made after the call reads (0 for kPDBModelLimit).
    static void SetModelLimit(int limit);

public slots:
    // "Initializing..." before the first model, then "Loading model n of m...".
    void updateProgress();
    // Cancel, Escape and closing the window only ask the worker to stop: the
    // dialog stays until the models read so far are in the document.
    void reject() override;

protected:
    bool event(QEvent* pEvent) override;

private:
    void ReadModels(CStream& stream);
    void Finish();
    // Adds the messages whose texts are not kept yet; m_mutex held.
    void KeepMessages(const CMsgStack& messages);

    CQuorDoc& m_document;
    QLabel* m_pLoadLabel = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QDialogButtonBox* m_pButtonBox = nullptr;
    ModelSeam m_seam;
    int m_modelLimit;
    std::atomic<bool> m_stop{false};
    // The model being read or last read (0 before the first).
    std::atomic<int> m_modelsRead{0};
    std::atomic<int> m_modelCount{1};
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CMolecule>> m_read; // guarded by m_mutex
    CMsgStack m_messages;                           // guarded by m_mutex
    bool m_finished = false;
    std::thread m_worker;
};
