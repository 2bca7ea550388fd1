/*
 * Reads the models of a PDB stream on a worker thread while the dialog shows progress, then moves
 * the resulting molecules into the document. The constructor starts the worker, which builds one
 * molecule per model and posts an event after each; the GUI thread answers these in event(), and
 * the finished event joins the worker and ends the modal loop that RunToEnd started. Molecules and
 * messages are collected under m_mutex, while the counters and the stop flag are atomics read by
 * both threads.
 */
#include "gui/document/PDBProgressDialog.h"

#include "core/formats/PDBLines.h"
#include "core/formats/ReadPDB.h"
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "gui/common/ButtonBoxStyle.h"
#include "gui/common/ProgressValue.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The constructor copies the seam, so setting another one later does not disturb a worker already
// running.
CPDBProgressDialog::ModelSeam& Seam()
{
    static CPDBProgressDialog::ModelSeam seam;
    return seam;
}

int& ModelLimit()
{
    static int limit = 0;
    return limit;
}

} // namespace

void CPDBProgressDialog::SetModelSeam(ModelSeam seam)
{
    Seam() = std::move(seam);
}

void CPDBProgressDialog::SetModelLimit(int limit)
{
    ModelLimit() = limit;
}

CPDBProgressDialog::CPDBProgressDialog(CQuorDoc& document, CStream& stream, QWidget* pParent)
    : QDialog(pParent), m_document(document), m_pLoadLabel(new QLabel(tr("Loading..."), this)),
      m_pProgress(new QProgressBar(this)),
      m_pButtonBox(new QDialogButtonBox(QDialogButtonBox::Cancel, this)), m_seam(Seam()),
      m_modelLimit(ModelLimit() > 0 ? ModelLimit() : kPDBModelLimit)
{
    setWindowTitle(tr("Open"));
    m_pLoadLabel->setObjectName("LoadLabel");
    m_pLoadLabel->setAlignment(Qt::AlignCenter);
    m_pProgress->setObjectName("ProgressBar");
    m_pProgress->setTextVisible(false);
    m_pButtonBox->setObjectName("m_pButtonBox");
    ApplyButtonBoxStyle(*m_pButtonBox);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pLoadLabel);
    pLayout->addWidget(m_pProgress);
    pLayout->addWidget(m_pButtonBox);
    connect(m_pButtonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &CPDBProgressDialog::reject);
    updateProgress();
    // Started last, because the worker at once uses the seam, the limit and the counters and posts
    // events to this dialog. std::ref is needed since std::thread would otherwise copy the stream.
    m_worker = std::thread(&CPDBProgressDialog::ReadModels, this, std::ref(stream));
}

void CPDBProgressDialog::reject()
{
    // QDialog::reject is not called, so exec keeps running until the finished event. The worker
    // tests the flag only between models; the one being read is still completed and kept.
    m_stop = true;
    m_pButtonBox->button(QDialogButtonBox::Cancel)->setEnabled(false);
}

void CPDBProgressDialog::updateProgress()
{
    const int current = m_modelsRead;
    if (current == 0) {
        // An empty bar: with a range of 0 to 0 Qt would show a busy indicator instead.
        m_pProgress->setRange(0, 1);
        m_pProgress->setValue(0);
        m_pLoadLabel->setText(tr("Initializing..."));
        return;
    }
    // The worker stores the count before it sets m_modelsRead to 1, so a nonzero current model
    // comes with the real count, not the initial 1.
    const int count = m_modelCount;
    m_pProgress->setRange(0, count);
    SetProgressValue(*m_pProgress, current);
    m_pLoadLabel->setText(tr("Loading model %1 of %2...").arg(current).arg(count));
}

CPDBProgressDialog::~CPDBProgressDialog()
{
    // Destroying a joinable std::thread terminates the program, and the worker uses members and
    // the stream until it ends.
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
}

void CPDBProgressDialog::ReadModels(CStream& stream)
{
    // The file is passed once: each model's read then sees only the lines
    // outside the models and its own.  A file too large to hold is read
    // again for each model instead.
    CPDBLines lines;
    stream.Rewind();
    const bool linesRead = lines.Read(stream);
    // m_modelCount starts at 1, so the first model is tried before the count is known; its read
    // then sets the real one. With a count of 3 the loop goes on to models 2 and 3, with 0 it ends
    // after model 1.
    for (int model = 1; model <= m_modelCount && !m_stop; ++model) {
        if (m_seam)
            m_seam(*this, model);
        auto pMolecule = std::make_unique<CMolecule>("", "");
        CMsgStack messages;
        int count = 0;
        if (linesRead) {
            count = pMolecule->ReadPDB(lines, model, messages);
        } else {
            stream.Rewind();
            count = pMolecule->ReadPDB(stream, model, messages);
        }
        if (model == 1)
            m_modelCount = PDBModelsToRead(count, messages, m_modelLimit);
        // Taken only after the read, so parsing does not hold the lock. A model without atoms adds
        // no molecule, but its messages stay and it counts as progress.
        std::lock_guard<std::mutex> lock(m_mutex);
        KeepMessages(messages);
        if (pMolecule->NumberOfAtoms() > 0)
            m_read.push_back(std::move(pMolecule));
        m_modelsRead = model;
        // Widgets may be touched only on the GUI thread, so the worker just posts; Qt deletes the
        // event after delivery.
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(kPDBLoadProgressEvent)));
    }
    // Posted after a stop as well: without it a cancelled dialog would never close.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(kPDBLoadFinishedEvent)));
}

void CPDBProgressDialog::KeepMessages(const CMsgStack& messages)
{
    // Every model's read sees the lines outside the models, so file-wide
    // warnings repeat.
    for (const CMsgRecord& record : messages.Records()) {
        const auto& kept = m_messages.Records();
        // Only the text is compared, so a repeat with another type or line is dropped and the
        // first record stays.
        const bool known = std::any_of(kept.begin(), kept.end(), [&record](const CMsgRecord& k) {
            return k.m_text == record.m_text;
        });
        if (!known)
            m_messages.Add(record.m_type, record.m_text, record.m_sourceFile, record.m_line);
    }
}

bool CPDBProgressDialog::event(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::Type(kPDBLoadProgressEvent)) {
        updateProgress();
        return true;
    }
    if (pEvent->type() == QEvent::Type(kPDBLoadFinishedEvent)) {
        Finish();
        accept();
        return true;
    }
    return QDialog::event(pEvent);
}

void CPDBProgressDialog::Finish()
{
    // Both the finished event and RunToEnd come here; the second call does nothing.
    if (m_finished)
        return;
    m_finished = true;
    // Joined before the lock is taken: the worker needs m_mutex to store its last model, so the
    // other order could deadlock.
    if (m_worker.joinable())
        m_worker.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& pMolecule : m_read) {
        // Names are chosen here since the document belongs to the GUI thread, and one molecule at
        // a time, so that each is appended before the next name is asked for.
        pMolecule->SetPath(m_document.UniqueMoleculeName(""));
        pMolecule->m_name = m_document.NewEntryName();
        m_document.AppendMolecule(std::move(pMolecule));
    }
    m_read.clear();
}

void CPDBProgressDialog::RunToEnd()
{
    // If an event loop has already delivered the finished event, exec would wait for one that
    // never comes.
    if (!m_finished)
        exec();
    // Does nothing after a normal run. The worker has been joined once it returns, so the messages
    // can be read without the lock.
    Finish();
    CMsgBox box;
    for (const CMsgRecord& record : m_messages.Records())
        box.Add(record.m_type, record.m_text, record.m_sourceFile, record.m_line);
    box.Display();
}
