/*
 * Builds models on a worker thread while the GUI thread shows the progress. The worker puts models
 * into m_made under m_mutex and posts events; event() answers them by moving the models into the
 * document, and the finished event also closes the dialog. Cancelling sets an atomic flag that the
 * worker reads between ligands.
 */
#include "gui/databases/PharmaProgressDialog.h"

#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "gui/common/ButtonBoxStyle.h"
#include "gui/common/ProgressValue.h"
#include "gui/databases/PharmaExtraction.h"
#include "gui/document/QuorDoc.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {
// The constructor copies this seam, so setting another one later does not affect a dialog that
// already runs.
CPharmaProgressDialog::LigandSeam& Seam()
{
    static CPharmaProgressDialog::LigandSeam seam;
    return seam;
}
} // namespace

void CPharmaProgressDialog::SetLigandSeam(LigandSeam seam)
{
    Seam() = std::move(seam);
}

CPharmaProgressDialog::CPharmaProgressDialog(CQuorDoc* pDocument, CMolecule* pSource,
                                             std::vector<int> ligands, QWidget* pMainWindow)
    : QDialog(pMainWindow, Qt::Sheet), m_pDocument(pDocument), m_pSource(pSource),
      m_ligands(std::move(ligands)), m_options(GetPreferences().m_pharmaOptions),
      m_pLoadLabel(new QLabel(tr("Loading..."), this)), m_pProgress(new QProgressBar(this)),
      m_pButtonBox(new QDialogButtonBox(QDialogButtonBox::Cancel, this)), m_seam(Seam()),
      m_count(static_cast<int>(m_ligands.size()))
{
    setObjectName("PharmaProgressDialog");
    setWindowTitle(tr("Dialog"));
    m_pLoadLabel->setObjectName("LoadLabel");
    m_pLoadLabel->setScaledContents(true);
    m_pLoadLabel->setAlignment(Qt::AlignCenter);
    m_pProgress->setObjectName("ProgressBar");
    m_pProgress->setOrientation(Qt::Horizontal);
    m_pProgress->setValue(0);
    m_pButtonBox->setObjectName("m_pButtonBox");
    m_pButtonBox->setCenterButtons(true);
    ApplyButtonBoxStyle(*m_pButtonBox);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pLoadLabel);
    pLayout->addWidget(m_pProgress);
    pLayout->addWidget(m_pButtonBox);
    connect(m_pButtonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &CPharmaProgressDialog::reject);
    // Runs while m_current is still 0, so the bar gets its range even if the worker is past the
    // first ligand when its first event is handled.
    updateProgress();
    if (m_pDocument == nullptr || m_pSource == nullptr)
        m_ligands.clear();
    // Started last, because the worker reads m_ligands, m_options and m_seam without a lock.
    m_worker = std::thread(&CPharmaProgressDialog::PharmaExtractThread, this);
}

CPharmaProgressDialog::~CPharmaProgressDialog()
{
    // The join must come before the members go: the worker uses them and posts events to this
    // object.
    m_cancelRequested = true;
    if (m_worker.joinable())
        m_worker.join();
}

void CPharmaProgressDialog::updateProgress()
{
    // Read once, since the worker may advance it meanwhile. With 2 of 5, the bar gets 2 and the
    // label says ligand 3.
    const int current = m_current;
    if (current >= m_count)
        return;
    if (current == 0)
        m_pProgress->setRange(0, m_count);
    SetProgressValue(*m_pProgress, current);
    m_pLoadLabel->setText(tr("Scanning ligand %1 of %2...").arg(current + 1).arg(m_count));
}

void CPharmaProgressDialog::reject()
{
    // QDialog::reject is not called, so a modal exec goes on until the finished event; the run
    // then ends through accept even after a cancel.
    m_cancelRequested = true;
}

void CPharmaProgressDialog::complete()
{
    accept();
}

void CPharmaProgressDialog::PharmaExtractThread(CPharmaProgressDialog* pDialog)
{
    pDialog->Extract();
    QCoreApplication::postEvent(pDialog, new QEvent(QEvent::Type(kPharmaExtractFinishedEvent)));
}

void CPharmaProgressDialog::Extract()
{
    // One builder for the run: what it learns of the source serves every ligand.
    CLigandModelBuilder builder(*m_pSource);
    for (int current = 0; current < static_cast<int>(m_ligands.size()) && !m_cancelRequested;
         ++current) {
        m_current = current;
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(kPharmaExtractProgressEvent)));
        if (m_seam)
            m_seam(*this, current);
        std::unique_ptr<CMolecule> pModel = builder.Build(m_ligands[current], m_options);
        // Locked after the build, so the GUI thread can take earlier models while a long build
        // runs.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_made.push_back(std::move(pModel));
    }
}

bool CPharmaProgressDialog::event(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::Type(kPharmaExtractProgressEvent)) {
        TakeModels();
        updateProgress();
    } else if (pEvent->type() == QEvent::Type(kPharmaExtractFinishedEvent)) {
        Finish();
        complete();
    }
    return QDialog::event(pEvent);
}

void CPharmaProgressDialog::TakeModels()
{
    std::vector<std::unique_ptr<CMolecule>> made;
    {
        // The swap keeps the lock short: the document work below does not hold up the worker.
        std::lock_guard<std::mutex> lock(m_mutex);
        made.swap(m_made);
    }
    for (auto& pModel : made) {
        pModel->SetPath(m_pDocument->UniqueMoleculeName(""));
        pModel->m_name = m_pDocument->NewEntryName();
        CMolecule* pAdded = m_pDocument->AppendMolecule(std::move(pModel));
        m_pDocument->SetFocusMolecule(pAdded, false);
    }
}

void CPharmaProgressDialog::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    // Joining before the last TakeModels ensures that no model can be added after it.
    if (m_worker.joinable())
        m_worker.join();
    TakeModels();
}

void CPharmaProgressDialog::RunToEnd()
{
    // If the finished event was handled before this call, accept has already run and exec would
    // wait for an event that never comes again.
    if (!m_finished)
        exec();
    Finish();
}
