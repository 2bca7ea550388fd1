#include "gui/document/AlignProgressDialog.h"

#include "core/records/MatchList.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "gui/common/ButtonBoxStyle.h"
#include "gui/common/ProgressValue.h"
#include "gui/document/QuorDoc.h"
#include "platform/Assert.h"
#include "platform/WorkerPriority.h"
#include "util/MatrixMath.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <string>

namespace {

constexpr const char* kAlignScores = "Align Scores";
// The progress display changes at most this often: a step event wakes the GUI
// thread to relabel and repaint, and doing that for every molecule of a fast
// run slows the run for a display nobody can read.  A molecule that takes
// longer than this is still shown as soon as it is done.
constexpr std::chrono::milliseconds kProgressInterval{40};

void PostToDialog(QObject* pDialog, int type)
{
    QCoreApplication::postEvent(pDialog, new QEvent(static_cast<QEvent::Type>(type)));
}

const CMatch* BestMatch(const CMatchList& matches)
{
    const CMatch* pBest = nullptr;
    for (size_t i = 0; i < matches.Count(); ++i)
        if (pBest == nullptr || matches.GetAt(i)->m_score > pBest->m_score)
            pBest = matches.GetAt(i);
    return pBest;
}

} // namespace

CAlignProgressDialog::CAlignProgressDialog(CQuorDoc& document, QWidget* pParent)
    : QDialog(pParent, Qt::Sheet), m_document(document)
{
    BuildForm();
    m_pMolecule = document.GetFocus();
    m_count = document.MoleculeCount();
    m_alignment.m_cancel.store(false);
    m_alignment.m_mode = GetPreferences().m_alignOptions;
    m_alignment.m_structureMode = (m_alignment.m_mode & CAlignment::kByStructure) != 0 ? 1 : 0;
    if (m_pMolecule == nullptr)
        FailAssertion("gui/document/AlignProgressDialog.cpp", __LINE__, "m_pMolecule");
    m_template.CopyGeometry(*m_pMolecule);
    m_template.PerceiveAromaticity();
    m_alignment.KeepMarkedAtoms(m_template);
    updateProgress();
    StartWorker();
}

CAlignProgressDialog::~CAlignProgressDialog()
{
    m_alignment.m_cancel.store(true);
    JoinWorker();
}

void CAlignProgressDialog::BuildForm()
{
    setObjectName("AlignProgressDialog");
    resize(222, 103);
    setWindowTitle(QCoreApplication::translate("AlignProgressDialog", "Dialog"));
    m_pLayout = new QVBoxLayout(this);
    m_pLayout->setObjectName("vboxLayout");
    m_pLayout->setSpacing(6);
    m_pLayout->setContentsMargins(8, 8, 8, 8);
    m_pLoadLabel =
        new QLabel(QCoreApplication::translate("AlignProgressDialog", "Loading..."), this);
    m_pLoadLabel->setObjectName("LoadLabel");
    m_pLoadLabel->setScaledContents(true);
    m_pLoadLabel->setAlignment(Qt::AlignCenter);
    m_pLayout->addWidget(m_pLoadLabel);
    m_pProgressBar = new QProgressBar(this);
    m_pProgressBar->setObjectName("ProgressBar");
    m_pProgressBar->setOrientation(Qt::Horizontal);
    m_pProgressBar->setValue(0);
    m_pLayout->addWidget(m_pProgressBar);
    m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_pButtonBox->setObjectName("m_pButtonBox");
    m_pButtonBox->setCenterButtons(true);
    m_pLayout->addWidget(m_pButtonBox);
    ApplyButtonBoxStyle(*m_pButtonBox);
    connect(m_pButtonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &CAlignProgressDialog::reject);
}

void CAlignProgressDialog::StartWorker()
{
    m_alignedCount.store(0);
    m_busy.emplace(m_document.Workers());
    m_worker = std::thread([this] { Work(); });
    LowerToWorkerPriority(m_worker.native_handle());
}

void CAlignProgressDialog::JoinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
    m_busy.reset();
}

void CAlignProgressDialog::updateProgress()
{
    const int current = m_current.load();
    if (current >= m_count)
        return;
    if (current == 0)
        m_pProgressBar->setRange(0, m_count);
    SetProgressValue(*m_pProgressBar, current);
    m_pLoadLabel->setText(
        QCoreApplication::translate("AlignProgressDialog", "Aligning molecule %1 of %2...")
            .arg(current + 1)
            .arg(m_count));
}

void CAlignProgressDialog::reject()
{
    m_alignment.m_cancel.store(true);
}

void CAlignProgressDialog::complete()
{
    QDialog::accept();
}

bool CAlignProgressDialog::event(QEvent* pEvent)
{
    if (pEvent->type() == kAlignDoneEventType) {
        JoinWorker();
        complete();
    } else if (pEvent->type() == kAlignStepEventType) {
        m_stepPosted.store(false);
        updateProgress();
    }
    return QDialog::event(pEvent);
}

void CAlignProgressDialog::Work()
{
    CStream log;
    (void)log.OpenMemory(); // the alignment's log is scratch; a failed open only loses it
    CMatchList matches;
    std::chrono::steady_clock::time_point lastStep = std::chrono::steady_clock::now();
    for (int i = 0; i < m_count && !m_alignment.m_cancel.load(); ++i) {
        CMolecule* pMolecule = m_document.GetMolecule(i);
        if (pMolecule == m_pMolecule)
            pMolecule->m_rules.SetOrRemoveRule(kAlignScores, "");
        else if (pMolecule != nullptr)
            AlignOne(*pMolecule, matches, log);
        m_current.store(i);
        // The display may skip values: one step event waits at a time, and
        // only after the interval, so a fast run does not keep waking the GUI
        // thread for label updates nobody can read.
        const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        if (now - lastStep >= kProgressInterval && !m_stepPosted.exchange(true)) {
            lastStep = now;
            PostToDialog(this, kAlignStepEventType);
        }
    }
    m_current.store(m_count);
    log.Close();
    matches.Clear();
    PostToDialog(this, kAlignDoneEventType);
}

void CAlignProgressDialog::AlignOne(CMolecule& molecule, CMatchList& matches, CStream& log)
{
    m_alignment.SetMolecule(molecule, "", -1, 0);
    matches.Clear();
    const CMatch* pBest = nullptr;
    if (m_alignment.Run(m_template, matches, log))
        pBest = BestMatch(matches);
    if (pBest == nullptr) {
        molecule.m_rules.SetOrRemoveRule(kAlignScores, "");
        return;
    }
    std::string score;
    AppendFormat(score, "=%.2f", pBest->m_score);
    molecule.m_rules.SetOrRemoveRule(kAlignScores, score);
    double view[16];
    m_pMolecule->GetViewMatrix(view);
    multiplyMatrix4d(view, pBest->m_transform);
    molecule.SetViewMatrix(view);
    m_alignedCount.fetch_add(1);
}
