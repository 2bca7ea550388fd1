#pragma once

// The progress of pharmacophore extraction from the selected ligands of a
// molecule into a new document.  A worker thread builds one model per ligand
// in a molecule of its own; the dialog hands the models to the document on
// the GUI thread as they come.
#include <QDialog>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CMolecule;
class CQuorDoc;
class QDialogButtonBox;
class QLabel;
class QProgressBar;

constexpr int kPharmaExtractFinishedEvent = 1006;
constexpr int kPharmaExtractProgressEvent = 1007;

class CPharmaProgressDialog : public QDialog
{
    Q_OBJECT

public:
    // Starts the worker at once.  Ligands are positions in the source
    // molecule's group list; the document receives the models.  Both must
    // outlive the dialog, and the source must not change meanwhile.
    CPharmaProgressDialog(CQuorDoc* pDocument, CMolecule* pSource, std::vector<int> ligands,
                          QWidget* pMainWindow);
    // A worker still running is asked to stop and waited for.
    ~CPharmaProgressDialog() override;
    CPharmaProgressDialog(const CPharmaProgressDialog&) = delete;
    CPharmaProgressDialog& operator=(const CPharmaProgressDialog&) = delete;

    // Runs modally until the worker has finished and every model it made is
    // in the document.
    void RunToEnd();

    // Tests: called on the worker right before it builds each ligand's model
    // (from 0), for every dialog made while it is set.
    using LigandSeam = std::function<void(CPharmaProgressDialog& dialog, int ligand)>;
    static void SetLigandSeam(LigandSeam seam);

public slots:
    // "Scanning ligand n of m..." for the ligand in hand.
    void updateProgress();
    // Cancel, Escape and closing the window only ask the worker to stop after
    // the ligand in hand: the dialog stays until the worker has finished.
    void reject() override;
    void complete();

protected:
    bool event(QEvent* pEvent) override;

private:
    static void PharmaExtractThread(CPharmaProgressDialog* pDialog);
    void Extract();
    // Appends the models made so far to the document (GUI thread).
    void TakeModels();
    void Finish();

    CQuorDoc* m_pDocument = nullptr;
    const CMolecule* m_pSource = nullptr;
    std::vector<int> m_ligands;
    uint32_t m_options = 0;
    QLabel* m_pLoadLabel = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QDialogButtonBox* m_pButtonBox = nullptr;
    LigandSeam m_seam;
    std::atomic<int> m_current{0};
    const int m_count = 0;
    std::atomic<bool> m_cancelRequested{false};
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CMolecule>> m_made; // guarded by m_mutex
    bool m_finished = false;
    std::thread m_worker;
};
