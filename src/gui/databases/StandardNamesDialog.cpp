/*
 * Shows the database records of one index entry as a tree and puts chosen ones into the document.
 * SetEntry sorts the entry's records into m_records and fills the tree, whose items carry indices
 * into that list. Making an item current leads to ShowRecord, which reads the structure into the
 * preview, and a timer then turns it. Replace and ReplaceAll start from the current item's record
 * and both go through the static ReplaceMolecule. The list holds plain pointers to records the
 * entry owns, so ForgetEntry has to be called before the index reloads them.
 */
#include "gui/databases/StandardNamesDialog.h"

#include "core/model/ToolModes.h"
#include "core/molecule/Molecule.h"
#include "core/sheet/Rules.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "gui/common/NameDatabase.h"
#include "gui/databases/EntryLoading.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/view/GLWidget.h"
#include "util/MatrixMath.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace {
// Record energies are in hartree but are compared and shown in kcal/mol; the 0.001 limit below
// equals about 0.0000016 hartree.
constexpr double kKcalPerHartree = 627.51;
constexpr double kSameEnergyKcal = 0.001;
// Turn added at each timer tick, in the unit rotationMatrix4d takes; at ten ticks a second it adds
// up to -0.6 a second.
constexpr double kTumbleStep = -0.06;

// SetMode takes the 64-bit mode as two 32-bit halves, the low one first.
void ToViewMode(CMolecule& molecule)
{
    molecule.SetMode(static_cast<uint32_t>(MODE_VIEW), static_cast<uint32_t>(MODE_VIEW >> 32));
}

// Collects plain pointers and sorts those, leaving the entry's own order alone. The entry keeps
// ownership, so the list is usable only while its records live.
CIndexRecordList SortedRecords(const CIndexEntry& entry)
{
    CIndexRecordList records;
    for (const auto& pRecord : entry.Records())
        records.push_back(pRecord.get());
    SortRecords(records);
    return records;
}
} // namespace

CStandardNamesDialog::CStandardNamesDialog(QWidget* pMainWindow)
    : CStandardNamesDialog(pMainWindow, MoleculeNameIndex())
{}

// The index is held by reference and has to outlive the dialog.
CStandardNamesDialog::CStandardNamesDialog(QWidget* pMainWindow, CNameDatabase& index)
    : QWidget(pMainWindow, Qt::Tool | Qt::FramelessWindowHint), m_index(index)
{
    setWindowTitle(" ");
    BuildWidgets();
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &CStandardNamesDialog::tumbleTimeout);
    hide();
}

void CStandardNamesDialog::BuildWidgets()
{
    auto* pOuter = new QVBoxLayout(this);
    pOuter->setContentsMargins(0, 0, 0, 0);
    auto* pPanel = new QFrame(this);
    pPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pOuter->addWidget(pPanel);
    auto* pLayout = new QHBoxLayout(pPanel);

    auto* pPreviewFrame = new QFrame(pPanel);
    pPreviewFrame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pPreviewFrame->setLineWidth(2);
    auto* pPreviewLayout = new QVBoxLayout(pPreviewFrame);
    pPreviewLayout->setContentsMargins(2, 2, 2, 2);
    m_pPreview = new CGLWidget(pPreviewFrame);
    m_pPreview->setMinimumSize(250, 250);
    pPreviewLayout->addWidget(m_pPreview);
    pLayout->addWidget(pPreviewFrame);

    auto* pRight = new QVBoxLayout;
    m_pTree = new QTreeWidget(pPanel);
    m_pTree->setColumnCount(1);
    // Items stay in the order FillTree adds them, which is the order of the sorted records;
    // SetEntry counts on this when it selects item 0 as the first method.
    m_pTree->setSortingEnabled(false);
    m_pTree->setHeaderLabel(QString());
    pRight->addWidget(m_pTree);
    auto* pRow = new QHBoxLayout;
    m_pTumble = new QCheckBox(pPanel);
    m_pReplaceAll = new QPushButton(tr("ReplaceAll"), pPanel);
    m_pReplace = new QPushButton(tr("Replace"), pPanel);
    // Nothing is bound yet. The call touches both buttons, so it has to follow their creation.
    EnableButtons(false);
    pRow->addWidget(m_pTumble);
    pRow->addStretch();
    pRow->addWidget(m_pReplaceAll);
    pRow->addWidget(m_pReplace);
    pRight->addLayout(pRow);
    pLayout->addLayout(pRight);

    connect(m_pTree, &QTreeWidget::currentItemChanged, this,
            &CStandardNamesDialog::treeCurrentItemChanged);
    connect(m_pTree, &QTreeWidget::itemCollapsed, this, &CStandardNamesDialog::treeItemCollapsed);
    connect(m_pTumble, &QCheckBox::stateChanged, this, &CStandardNamesDialog::tumbleStateChanged);
    connect(m_pReplace, &QPushButton::clicked, this, &CStandardNamesDialog::replaceClicked);
    connect(m_pReplaceAll, &QPushButton::clicked, this, &CStandardNamesDialog::replaceAllClicked);
}

QSize CStandardNamesDialog::sizeHint() const
{
    return {560, 280};
}

void CStandardNamesDialog::EnableButtons(bool enabled)
{
    m_pReplace->setEnabled(enabled);
    m_pReplaceAll->setEnabled(enabled);
}

void CStandardNamesDialog::EmptyPreview()
{
    m_pPreview->PreviewMolecule().Reset();
    m_pPreview->update();
}

// Rebinding is decided by comparing entry pointers. An entry that is null or has no records leaves
// an empty tree, a blank preview and disabled buttons.
void CStandardNamesDialog::SetEntry(const CMolecule* pMolecule, const CIndexEntry* pEntry)
{
    if (pMolecule == nullptr)
        EnableButtons(false);
    if (pEntry == m_pEntry)
        return;
    m_pTree->clear();
    m_pEntry = pEntry;
    m_records.clear();
    if (m_pEntry == nullptr || m_pEntry->Records().empty()) {
        EmptyPreview();
        EnableButtons(false);
        setWindowTitle(" ");
        return;
    }
    EnableButtons(true);
    m_records = SortedRecords(*m_pEntry);
    FillTree();
    // Making the item current fires treeCurrentItemChanged, which loads the preview from
    // m_records; the entry and the list must therefore be set before this point.
    if (QTreeWidgetItem* pFirst = m_pTree->topLevelItem(0))
        m_pTree->setCurrentItem(pFirst);
}

// Clears without comparing pointers. As m_pEntry is null afterwards, the next SetEntry with an
// entry rebuilds the tree even if the entry has the same address as before.
void CStandardNamesDialog::ForgetEntry()
{
    m_pTree->clear();
    m_pEntry = nullptr;
    m_records.clear();
    EmptyPreview();
    EnableButtons(false);
    setWindowTitle(" ");
}

// The item has no parent yet; the caller hands it to the tree or to a method item, which then owns
// it. The user role holds the index into m_records, which CurrentRecord and FillTree read back.
// The check box marks the current item.
QTreeWidgetItem* CStandardNamesDialog::NewItem(const QString& text, int record)
{
    auto* pItem = new QTreeWidgetItem(QStringList(text));
    pItem->setData(0, Qt::UserRole, record);
    pItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    pItem->setCheckState(0, Qt::Unchecked);
    return pItem;
}

// Looks at top-level items only and compares the visible text, so records whose labels are equal
// are gathered under one item.
QTreeWidgetItem* CStandardNamesDialog::FindMethodItem(const QString& label) const
{
    for (int i = 0; i < m_pTree->topLevelItemCount(); ++i)
        if (m_pTree->topLevelItem(i)->text(0) == label)
            return m_pTree->topLevelItem(i);
    return nullptr;
}

// The first record with a given label becomes the method item and later ones are measured against
// it. With the first at -100.000000 hartree, one at -99.999000 gives dE = 0.001 * 627.51 and is
// listed as "rel. Energy: 0.627510". One at -99.999999 gives 0.00062751, below the limit, and with
// the same nonzero checksum it counts as the same structure and is left out, or listed as
// "Mergeable" in test mode.
void CStandardNamesDialog::FillTree()
{
    const bool testMode = GetPreferences().m_testMode != 0;
    for (size_t i = 0; i < m_records.size(); ++i) {
        const CIndexRecord& record = *m_records[i];
        const QString label = record.m_methodIndex == 0
                                  ? QString("Pending")
                                  : QString::fromStdString(m_index.MethodLabel(record));
        QTreeWidgetItem* pMethod = FindMethodItem(label);
        const int index = static_cast<int>(i);
        if (pMethod == nullptr) {
            m_pTree->addTopLevelItem(NewItem(label, index));
            continue;
        }
        // The method item stores the index of its first record, which differs from its row as soon
        // as an earlier method has more than one record.
        const CIndexRecord& first = *m_records[pMethod->data(0, Qt::UserRole).toInt()];
        const double dE = (record.m_energyHartree - first.m_energyHartree) * kKcalPerHartree;
        // A checksum of zero never proves two structures equal, so such a record is listed
        // whatever its energy.
        if (dE >= kSameEnergyKcal || record.m_checksum != first.m_checksum ||
            record.m_checksum == 0) {
            char text[64];
            std::snprintf(text, sizeof text, "rel. Energy: %f", dE);
            pMethod->addChild(NewItem(text, index));
        } else if (testMode) {
            pMethod->addChild(NewItem("Mergeable", index));
        }
    }
}

// The range check lets callers index m_records with any result that is not negative.
int CStandardNamesDialog::CurrentRecord() const
{
    const QTreeWidgetItem* pItem = m_pTree->currentItem();
    if (pItem == nullptr)
        return -1;
    bool ok = false;
    const int i = pItem->data(0, Qt::UserRole).toInt(&ok);
    return ok && i >= 0 && i < static_cast<int>(m_records.size()) ? i : -1;
}

void CStandardNamesDialog::treeCurrentItemChanged(QTreeWidgetItem* pCurrent,
                                                  QTreeWidgetItem* pPrevious)
{
    // Only the current item carries a check mark; treeItemCollapsed relies on that to find it
    // among the children.
    if (pPrevious != nullptr)
        pPrevious->setCheckState(0, Qt::Unchecked);
    if (pCurrent == nullptr) {
        m_pTree->setHeaderLabel(QString());
        return;
    }
    pCurrent->setCheckState(0, Qt::Checked);
    const int i = CurrentRecord();
    if (m_pEntry != nullptr && i >= 0)
        ShowRecord(i);
}

// When the current conformer disappears under its collapsed parent, the parent becomes current.
// Otherwise the preview and Replace would go on using an item the user cannot see.
void CStandardNamesDialog::treeItemCollapsed(QTreeWidgetItem* pItem)
{
    for (int i = 0; i < pItem->childCount(); ++i)
        if (pItem->child(i)->checkState(0) == Qt::Checked) {
            m_pTree->setCurrentItem(pItem);
            return;
        }
}

void CStandardNamesDialog::ShowRecord(int i)
{
    const CIndexRecord& record = *m_records[static_cast<size_t>(i)];
    // A record without an entry file leaves the previous preview, title and timer as they are.
    if (m_index.EntryFileName(record).empty())
        return;
    // Keeps the timer from turning the molecule while it is being replaced, also during the
    // message box below, and sets the tick count to zero so that each newly loaded record gets a
    // full run.
    stopTimer();
    CMolecule& preview = m_pPreview->PreviewMolecule();
    preview.Reset();
    CStream entry;
    if (entry.OpenFile(m_index.EntryFilePath(record), "rb")) {
        CMsgBox box;
        // An entry file is read from the record's own offset, not from its start.
        if (entry.Seek(record.m_offset, SEEK_SET) == 0)
            (void)preview.ReadFromStream(entry, box);
        else
            box.Add(0, "Cannot read the database entry of " + record.DisplayName() + "\n", "", 0);
        (void)box.Display();
        preview.ResetView();
        m_pPreview->ScaleToFit();
        ToViewMode(preview);
        m_pPreview->update();
        const QString name = QString::fromStdString(record.DisplayName());
        setWindowTitle(name);
        m_pTree->setHeaderLabel(name);
    }
    // While the dialog is hidden the timer stays off; showEvent starts it later.
    if (isVisible())
        startTimer();
}

// Checking the box while the dialog is hidden starts nothing yet; showEvent looks at the box
// again.
void CStandardNamesDialog::tumbleStateChanged(int state)
{
    if (isVisible() && state == Qt::Checked)
        startTimer();
    else
        stopTimer();
}

// The box is tested here, so callers can ask for a start without knowing whether tumbling is
// wanted.
void CStandardNamesDialog::startTimer()
{
    if (m_pTumble->isChecked())
        m_timer.start();
}

void CStandardNamesDialog::stopTimer()
{
    m_timer.stop();
    m_ticks = 0;
}

void CStandardNamesDialog::tumbleTimeout()
{
    ++m_ticks;
    // At 100 ms a tick, 6000 ticks are ten minutes. Tick 6001 unchecks the box, and that signal
    // reaches tumbleStateChanged, which stops the timer and clears the count.
    if (m_ticks > kMaxTumbleTicks) {
        m_pTumble->setChecked(false);
        return;
    }
    if (!isVisible())
        return;
    // Each tick turns the preview molecule a little further about the y axis, so the turns add up;
    // the document's molecule is not touched.
    const double axis[3] = {0, 1, 0};
    double turn[16];
    rotationMatrix4d(turn, kTumbleStep, axis);
    m_pPreview->PreviewMolecule().Rotate(turn);
    m_pPreview->repaint();
}

void CStandardNamesDialog::showEvent(QShowEvent* pEvent)
{
    startTimer();
    QWidget::showEvent(pEvent);
}

void CStandardNamesDialog::hideEvent(QHideEvent* pEvent)
{
    stopTimer();
    QWidget::hideEvent(pEvent);
}

// Reads the group twice: first into a scratch molecule to learn whether it can be read, then into
// the real one. Only after the first read succeeds is the molecule reset, so a negative index, an
// empty group or an unreadable entry returns false with nothing changed.
bool CStandardNamesDialog::ReplaceMolecule(CMolecule& molecule, const CNameDatabase& index,
                                           const CIndexRecordList& records, int i,
                                           CMsgStack& messages)
{
    if (i < 0)
        return false;
    CIndexRecordList group;
    if (CollectConformers(records, static_cast<size_t>(i), group) == 0)
        return false;
    // Read once aside: an entry that cannot be read leaves the molecule whole.
    {
        CMolecule scratch("", "");
        if (!LoadRecordGroup(scratch, index, group, messages))
            return false;
    }
    // These have to be copied before Reset and put back after the load, which fills the same
    // molecule. They are restored even if the second read fails.
    const CRules cells = molecule.m_rules;
    const std::string path = molecule.GetPath();
    const ToolMode mode = molecule.GetMode();
    molecule.Reset();
    molecule.ClearModified(0x1, 0);
    const bool loaded = LoadRecordGroup(molecule, index, group, messages);
    molecule.SetPath(path);
    molecule.SetMode(static_cast<uint32_t>(mode), static_cast<uint32_t>(mode >> 32));
    molecule.m_rules = cells;
    CleanKeywordLine(molecule);
    return loaded;
}

void CStandardNamesDialog::replaceClicked()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pFocus = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
    const int i = CurrentRecord();
    if (pFocus == nullptr || i < 0)
        return;
    CMsgBox box;
    (void)ReplaceMolecule(*pFocus, m_index, m_records, i, box);
    (void)box.Display();
    // The views are refreshed whether or not the replacement succeeded; a failure has been shown
    // by the box.
    pDocument->UpdateViews(false);
    pDocument->UpdateMainWindow();
}

// The current record supplies only the method. Each molecule of the document is looked up by its
// own SMILES, and one without an entry, or without a record of that method, stays as it is.
void CStandardNamesDialog::replaceAllClicked()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pFocus = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
    const int i = CurrentRecord();
    if (pFocus == nullptr || i < 0)
        return;
    const uint16_t method = m_records[static_cast<size_t>(i)]->m_methodIndex;
    CMsgBox question;
    if (question.ShowMessage(kMsgOkCancel,
                             "Replace ALL molecules in the current document with database "
                             "structures?",
                             "", 0) != kMsgBoxOk)
        return;
    // One box gathers the messages of all molecules and is displayed once after the loop.
    CMsgBox box;
    for (int m = 0; m < pDocument->MoleculeCount(); ++m) {
        CMolecule& molecule = *pDocument->GetMolecule(m);
        std::string smiles;
        std::string name;
        (void)molecule.GetSmiles(smiles);
        const CIndexEntry* pEntry = m_index.FindEntry(smiles, name);
        if (pEntry == nullptr || pEntry->Records().empty())
            continue;
        const CIndexRecordList records = SortedRecords(*pEntry);
        // Takes the first sorted record of the method: with methods 2, 5, 5 and 5 wanted, r is 1,
        // and ReplaceMolecule gathers the conformers around that record.
        for (size_t r = 0; r < records.size(); ++r)
            if (records[r]->m_methodIndex == method) {
                (void)ReplaceMolecule(molecule, m_index, records, static_cast<int>(r), box);
                break;
            }
    }
    (void)box.Display();
    pDocument->m_changed = true;
    pDocument->UpdateWindowTitle(true);
    pDocument->UpdateViews(false);
    pDocument->UpdateMainWindow();
}
