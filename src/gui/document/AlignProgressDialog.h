#pragma once

// The sheet that shows "Aligning molecule %d of %d..." while a worker thread
// aligns every molecule of a document to its focus molecule.  The caller
// constructs it for one run (the worker starts at once), runs it modally and
// reads the aligned count afterwards.  Cancel, Escape and closing only ask the
// worker to stop after its current molecule; the dialog closes when the
// worker reports that it is done (event 1002), and it joins the worker then.
// While the worker runs, the document counts as locked.
#include "core/molecule/Alignment.h"
#include "core/molecule/Molecule.h"
#include "gui/document/QuorDoc.h"

#include <QDialog>

#include <atomic>
#include <optional>
#include <thread>

class CMatchList;
class CStream;
class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QVBoxLayout;

// Events the worker posts to its dialog.
constexpr int kAlignDoneEventType = 1002;
constexpr int kAlignStepEventType = 1003;

class CAlignProgressDialog : public QDialog
{
    Q_OBJECT

public:
    // The document must have a focus molecule.
    CAlignProgressDialog(CQuorDoc& document, QWidget* pParent);
    // A worker still running is cancelled and joined.
    ~CAlignProgressDialog() override;

    int AlignedCount() const { return m_alignedCount.load(); }
    QLabel* LoadLabel() const { return m_pLoadLabel; }
    QProgressBar* ProgressBar() const { return m_pProgressBar; }
    QDialogButtonBox* ButtonBox() const { return m_pButtonBox; }
    bool IsCancelled() const { return m_alignment.m_cancel.load(); }

public slots:
    void updateProgress();
    // Asks the worker to stop; the dialog stays open until it has.
    void reject() override;
    void complete();

protected:
    bool event(QEvent* pEvent) override;

private:
    void BuildForm();
    void StartWorker();
    void Work();
    void AlignOne(CMolecule& molecule, CMatchList& matches, CStream& log);
    void JoinWorker();

    QVBoxLayout* m_pLayout = nullptr;
    QLabel* m_pLoadLabel = nullptr;
    QProgressBar* m_pProgressBar = nullptr;
    QDialogButtonBox* m_pButtonBox = nullptr;
    // Written by the worker, read by the GUI thread.
    std::atomic<int> m_current{0};
    int m_count = 0;
    CQuorDoc& m_document;
    CMolecule* m_pMolecule = nullptr; // the focus molecule, the reference
    CAlignment m_alignment;
    CMolecule m_template{"", ""};
    std::atomic<int> m_alignedCount{0};
    std::atomic<bool> m_stepPosted{false}; // a step event waits in the queue
    std::optional<CDocumentWorkerMark> m_busy;
    std::thread m_worker;
};
