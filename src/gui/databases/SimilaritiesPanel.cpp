/*
 * Lists the similarity matches stored with the current document's molecules, previews the current
 * one and retrieves or deletes the selected ones. UpdatePanel takes the document and refills the
 * table; each row's first cell points to an item in m_items, which in turn points to the template
 * molecule and its match. Preview and retrieval both load the library molecule from its file and
 * place it as it matched. Retrieval lets events run between molecules, so it works on copies of
 * the matches and checks that documents and templates still exist.
 */
#include "gui/databases/SimilaritiesPanel.h"

#include "core/model/ToolModes.h"
#include "core/molecule/MolList.h"
#include "core/molecule/Molecule.h"
#include "core/render/ColorTable.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "gui/common/ButtonBoxStyle.h"
#include "gui/common/DocumentWindow.h"
#include "gui/databases/HitRows.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/preferences/ProgramSettings.h"
#include "util/MatrixMath.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr uint32_t kDisplayBitsLo = 0xBFBE00;
constexpr uint32_t kDisplayBitsHi = 0x23C6C00;
constexpr uint32_t kStyleBits = 0x0F40003F;
constexpr uint32_t kBallAndWire = 0x2;
constexpr uint32_t kBallAndSpoke = 0x8;
constexpr uint32_t kFeatureDisplayHi = 0x400000;
// Feature display, and only the similarity centres among the features.
constexpr uint32_t kSimilarityFeaturesHi = 0x4400000;
constexpr int kDatabasePreviewTarget = 0x2000000;
constexpr uint32_t kMatchesDeleted = 0x400000;
// A score that displays as the threshold passes it.
constexpr double kScoreTolerance = 0.0025;

// The order must agree with the header and width arrays in BuildWidgets. The template column also
// carries the row's item pointer.
enum Column
{
    kTemplateColumn,
    kLibraryColumn,
    kScoreColumn,
    kCollisionsColumn,
    kConformerColumn,
    kEnantiomerColumn,
    kLibraryPathColumn,
    kColumnCount
};

// Read as a signed number: a field of 0xFFFFFFFF gives -1, which stands for a generated conformer
// in the table and the caption.
int ConformerOf(const CMatch& match)
{
    return static_cast<int32_t>(match.m_conformer);
}

void ToViewMode(CMolecule& molecule)
{
    // The mode is a 64-bit value, passed as its low and high words.
    molecule.SetMode(static_cast<uint32_t>(MODE_VIEW), static_cast<uint32_t>(MODE_VIEW >> 32));
}

// Ball-and-wire without the residue and surface styles.
void SetPreviewStyle(CMolecule& molecule)
{
    (void)molecule.ClearModelBits(kDisplayBitsLo, kDisplayBitsHi);
    (void)molecule.ClearModelBits(kStyleBits, 0);
    (void)molecule.AddModelBits(kBallAndWire, 0);
}

// The match's conformer or coordinates, mirrored when the mirror image matched.
void PlaceAsMatched(CMolecule& molecule, const CMatch& match)
{
    const int conformer = ConformerOf(match);
    // Stored coordinates win over the conformer number. A number out of range, such as -1 for a
    // generated conformer, leaves the molecule as it was loaded.
    if (!match.m_coordinates.empty())
        molecule.SetCoordinates(match.m_coordinates);
    else if (conformer >= 0 && conformer < molecule.NumberOfConformers())
        (void)molecule.SetConformer(conformer);
    // Last, because the mirroring has to act on the coordinates chosen above.
    if (match.m_mirrored != 0)
        (void)molecule.Reflect();
}

// The record's feature-display flag: 0 shows the similarity features.
bool ShowsFeatures(const CMatch& match)
{
    return match.m_reserved == 0;
}

QTableWidgetItem* NewCell(const QString& text)
{
    auto* pItem = new QTableWidgetItem(text);
    // Without the editable flag a double click cannot change the text.
    pItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return pItem;
}

// Compares addresses and never follows the pointer, so it can be asked about a document that may
// have been closed.
bool DocumentIsOpen(const CQuorDoc* pDocument)
{
    for (int i = 0; i < CQuorSession::DocumentCount(); ++i)
        if (CQuorSession::GetDocumentAt(i) == pDocument)
            return true;
    return false;
}

// As above, the molecule's pointer is compared but not followed; the document itself must exist.
bool HoldsMolecule(const CQuorDoc& document, const CMolecule* pMolecule)
{
    for (int i = 0; i < document.MoleculeCount(); ++i)
        if (document.GetMolecule(i) == pMolecule)
            return true;
    return false;
}

// out = a x b with out[4i+j] = sum over k of a[4i+k] * b[4k+j].
void MultiplyMatrices(const double* a, const double* b, double* out)
{
    // The result must not share storage with either factor, since its elements are written while
    // the factors are still being read.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[4 * i + k] * b[4 * k + j];
            out[4 * i + j] = sum;
        }
}

// Copies the properties by writing them to a memory stream and reading them back. If the stream
// cannot be opened or written, the target keeps what it had.
void CopyPropertyArchive(const CMolecule& from, CMolecule& to)
{
    CStream stream;
    if (!stream.OpenMemory() || !from.m_properties.WriteBinary(stream))
        return;
    // Writing leaves the position at the end; reading has to begin at the start.
    stream.Rewind();
    (void)to.m_properties.ReadBinary(stream);
}

int ShowMessage(int32_t type, const std::string& text)
{
    CMsgBox box;
    return box.ShowMessage(type, text, "", 0);
}
} // namespace

// ---- the match table ----

CSimilaritiesList::CSimilaritiesList(QWidget* pParent) : QTableWidget(pParent)
{
    setShowGrid(false);
}

// The actions belong to the given menu parent and go with it. Retrieve and Delete only emit this
// list's signals, which the panel connects to the same slots its own controls use.
std::vector<QAction*> CSimilaritiesList::ContextActions(QWidget* pMenuParent)
{
    const bool anySelected = !selectedItems().isEmpty();
    auto* pSelectAll = new QAction(tr("Select All"), pMenuParent);
    connect(pSelectAll, &QAction::triggered, this, &QTableWidget::selectAll);
    auto* pRetrieve = new QAction(tr("Retrieve"), pMenuParent);
    pRetrieve->setEnabled(anySelected);
    connect(pRetrieve, &QAction::triggered, this, &CSimilaritiesList::retrieveItems);
    auto* pDelete = new QAction(tr("Delete"), pMenuParent);
    pDelete->setEnabled(anySelected);
    connect(pDelete, &QAction::triggered, this, &CSimilaritiesList::deleteItems);
    return {pSelectAll, pRetrieve, pDelete};
}

void CSimilaritiesList::contextMenuEvent(QContextMenuEvent* pEvent)
{
    QMenu menu(this);
    for (QAction* pAction : ContextActions(&menu))
        menu.addAction(pAction);
    // Blocks until the menu closes; the menu and the actions it owns go when the function returns.
    menu.exec(pEvent->globalPos());
}

// ---- the preview ----

CSimilaritiesPanelFragment3D::CSimilaritiesPanelFragment3D(QWidget* pParent) : CGLWidget(pParent)
{
    // The user recolours the preview's background as the database background.
    if (const CColorEntry* pEntry = g_colorTable.FindByName("DB Background"))
        m_pBackground = &pEntry->m_color;
}

QSize CSimilaritiesPanelFragment3D::sizeHint() const
{
    return {240, 240};
}

void CSimilaritiesPanelFragment3D::mousePressEvent(QMouseEvent* pEvent)
{
    // A visible colour panel is turned to the preview's background before the press is handled as
    // usual.
    CDocumentWindow* pWindow = CQuorSession::MainWindow();
    if (pWindow != nullptr && pWindow->IsColorPanelVisible())
        pWindow->UpdateColorPanel(kDatabasePreviewTarget);
    CGLWidget::mousePressEvent(pEvent);
}

// ---- the retrieve options ----

CSimilaritiesRetrieveOptionsDialog::CSimilaritiesRetrieveOptionsDialog(QWidget* pParent)
    : QDialog(pParent, Qt::Sheet), m_options(GetPreferences().m_similarityOptions)
{
    // The buttons change m_options, a copy of the stored word, so Cancel has nothing to undo.
    setObjectName("SimilaritiesRetrieveOptionsDialog");
    setWindowTitle(tr("Retrieve Options"));
    auto* pGroup = new QGroupBox(tr("Retrieve to:"), this);
    pGroup->setObjectName("m_pRetrieveToGroup");
    m_pNewDocument = new QRadioButton(tr("New Document"), pGroup);
    m_pNewDocument->setObjectName("m_pNewDocument");
    m_pCurrentDocument = new QRadioButton(tr("Current Document"), pGroup);
    m_pCurrentDocument->setObjectName("m_pCurrentDocument");
    // A single bit decides between the two buttons, so one of them is checked from the start.
    const bool newDocument = (m_options & kNewDocument) != 0;
    m_pNewDocument->setChecked(newDocument);
    m_pCurrentDocument->setChecked(!newDocument);
    auto* pGroupLayout = new QVBoxLayout(pGroup);
    pGroupLayout->addWidget(m_pNewDocument);
    pGroupLayout->addWidget(m_pCurrentDocument);
    auto* pButtons =
        new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, Qt::Horizontal, this);
    pButtons->setObjectName("m_pButtonBox");
    ApplyButtonBoxStyle(*pButtons);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pGroup);
    pLayout->addWidget(pButtons);
    connect(m_pNewDocument, &QRadioButton::clicked, this,
            &CSimilaritiesRetrieveOptionsDialog::NewDocumentClicked);
    connect(m_pCurrentDocument, &QRadioButton::clicked, this,
            &CSimilaritiesRetrieveOptionsDialog::CurrentDocumentClicked);
    connect(pButtons, &QDialogButtonBox::accepted, this,
            &CSimilaritiesRetrieveOptionsDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CSimilaritiesRetrieveOptionsDialog::NewDocumentClicked(bool checked)
{
    if (checked)
        m_options |= kNewDocument;
}

void CSimilaritiesRetrieveOptionsDialog::CurrentDocumentClicked(bool checked)
{
    if (checked)
        m_options &= ~kNewDocument;
}

void CSimilaritiesRetrieveOptionsDialog::accept()
{
    uint32_t& stored = GetPreferences().m_similarityOptions;
    // The settings are saved only when the choice differs from the stored one; pressing OK on an
    // unchanged sheet writes nothing.
    if (m_options != stored) {
        stored = m_options;
        (void)SaveProgramPreferences();
    }
    QDialog::accept();
}

// ---- the panel ----

CSimilaritiesPanel::CSimilaritiesPanel(QWidget* pMainWindow)
    : QDockWidget(tr("Similarities"), pMainWindow)
{
    // Qt saves and restores a dock's place by its object name, so changing it loses the user's
    // layout.
    setObjectName("SimilaritiesPanel");
    // Comes first: the two calls after it use the widgets made here.
    BuildWidgets();
    FillScoreChoices();
    UpdateRetrieveButtons();
}

CSimilaritiesPanel::~CSimilaritiesPanel()
{
    // The rows' items point into m_items.
    m_pTable->setRowCount(0);
}

void CSimilaritiesPanel::BuildWidgets()
{
    auto* pBody = new QWidget(this);
    auto* pSplitter = new QSplitter(Qt::Horizontal, pBody);
    pSplitter->setChildrenCollapsible(false);
    auto* pLeft = new QWidget(pSplitter);
    auto* pLeftLayout = new QVBoxLayout(pLeft);
    pLeftLayout->setContentsMargins(0, 0, 0, 0);
    m_pPreview = new CSimilaritiesPanelFragment3D(pLeft);
    m_pPreview->setMinimumWidth(100);
    m_pCaption = new QLabel(pLeft);
    pLeftLayout->addWidget(m_pPreview, 10);
    pLeftLayout->addWidget(m_pCaption);

    m_pTable = new CSimilaritiesList(pSplitter);
    // Headers and widths are both indexed by Column.
    const char* headers[kColumnCount] = {"Template Molecule", "Library Molecule", "Score",
                                         "Collisions",        "Conformer",        "Enantiomer",
                                         "Similarity Library"};
    const int widths[kColumnCount] = {160, 160, 80, 80, 80, 80, 300};
    m_pTable->setColumnCount(kColumnCount);
    for (int column = 0; column < kColumnCount; ++column) {
        m_pTable->setHorizontalHeaderItem(column, new QTableWidgetItem(tr(headers[column])));
        m_pTable->setColumnWidth(column, widths[column]);
    }
    m_pTable->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pTable->verticalHeader()->hide();
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pTable->setSortingEnabled(true);
    pSplitter->addWidget(pLeft);
    pSplitter->addWidget(m_pTable);
    // Extra width goes to the table; the preview side keeps its size when the panel is widened.
    pSplitter->setStretchFactor(0, 0);
    pSplitter->setStretchFactor(1, 10);

    // Narrow margins: the panel opens docked at its contents' width.
    auto* pLayout = new QVBoxLayout(pBody);
    pLayout->setContentsMargins(2, 2, 2, 2);
    pLayout->addWidget(pSplitter);
    pLayout->addWidget(BuildButtonRow(pBody));
    setWidget(pBody);

    // The table's signals are joined to the panel here, so a context menu choice and the Retrieve
    // button reach the same slot.
    connect(m_pTable, &QTableWidget::currentItemChanged, this,
            &CSimilaritiesPanel::matchCurrentItemChanged);
    connect(m_pTable, &CSimilaritiesList::retrieveItems, this,
            &CSimilaritiesPanel::retrieveClicked);
    connect(m_pTable, &CSimilaritiesList::deleteItems, this, &CSimilaritiesPanel::deleteClicked);
}

QWidget* CSimilaritiesPanel::BuildButtonRow(QWidget* pParent)
{
    auto* pRow = new QWidget(pParent);
    auto* pRowLayout = new QHBoxLayout(pRow);
    pRowLayout->setContentsMargins(0, 0, 0, 0);
    pRowLayout->setSpacing(4);
    auto* pFrame = new QFrame(pRow);
    pFrame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    pFrame->setLineWidth(1);
    auto* pFrameLayout = new QHBoxLayout(pFrame);
    pFrameLayout->setContentsMargins(2, 2, 2, 2);
    pFrameLayout->setSpacing(2);
    m_pRetrieve = new QPushButton(tr("Retrieve"), pFrame);
    // The text is not drawn on these icon-only buttons but serves as their tool tip.
    auto makeToolButton = [pFrame](const char* icon, const char* text) {
        auto* pButton = new QToolButton(pFrame);
        pButton->setIcon(QIcon(icon));
        pButton->setText(tr(text));
        pButton->setToolTip(tr(text));
        pButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
        pButton->setFixedSize(19, 19);
        return pButton;
    };
    m_pStop = makeToolButton(":/images/stop_19.png", "Stop Retrieval");
    m_pOptions = makeToolButton(":/images/down_small_16.png", "Retrieve Options");
    pFrameLayout->addWidget(m_pRetrieve);
    pFrameLayout->addWidget(m_pStop);
    pFrameLayout->addWidget(m_pOptions);

    // The text only holds the place until UpdateMatchCount writes the real numbers.
    m_pCountLabel = new QLabel(tr("### of ### matches"), pRow);
    m_pScoreChoices = new QComboBox(pRow);
    m_pScoreChoices->setEditable(false);
    // Eleven rows show the short list, 0.50 to 1.00 in steps of 0.05, without scrolling.
    m_pScoreChoices->setMaxVisibleItems(11);
    m_pDone = new QPushButton(tr("Done"), pRow);
    pRowLayout->addWidget(pFrame);
    pRowLayout->addStretch(8);
    pRowLayout->addWidget(m_pCountLabel);
    pRowLayout->addStretch(8);
    pRowLayout->addWidget(new QLabel(tr("Minimum Score:"), pRow));
    pRowLayout->addWidget(m_pScoreChoices);
    pRowLayout->addStretch(2);
    pRowLayout->addWidget(m_pDone);

    connect(m_pRetrieve, &QPushButton::clicked, this, &CSimilaritiesPanel::retrieveClicked);
    connect(m_pStop, &QToolButton::clicked, this, &CSimilaritiesPanel::retrieveStopClicked);
    connect(m_pOptions, &QToolButton::clicked, this, &CSimilaritiesPanel::retrieveOptionsClicked);
    connect(m_pDone, &QPushButton::clicked, this, &CSimilaritiesPanel::doneClicked);
    // The activated signal comes from the user's choice alone, so FillScoreChoices can set the
    // index without causing another fill of the table.
    connect(m_pScoreChoices, qOverload<int>(&QComboBox::activated), this,
            &CSimilaritiesPanel::minScoreActivated);
    return pRow;
}

void CSimilaritiesPanel::UpdatePanel()
{
    // Taken anew before the fill, because the table, the preview and deletion all work on this
    // document.
    m_pDocument = CQuorSession::CurrentDocument();
    FillScoreChoices();
    FillMatchTable();
    ClearPreview();
    UpdateRetrieveButtons();
}

// Offers the scores in steps of 0.05 and selects the one nearest the minimum. Outside test mode a
// minimum of 0.50 or more gets the short list: 0.70 gives index 14, which becomes entry 4 of a
// list starting at step 10, and (10 + 4) / 20 is 0.70 again. A minimum of 0.30 gives index 6 in
// the full list.
void CSimilaritiesPanel::FillScoreChoices()
{
    // Keeps the index below within 0 to 20.
    m_minimumScore = std::clamp(m_minimumScore, 0.0, 1.0);
    int index = static_cast<int>(std::lround(m_minimumScore / 0.05));
    int first = 0;
    if (GetPreferences().m_testMode == 0 && index > 9) {
        first = 10;
        index -= 10;
    }
    const int count = 21 - first;
    // The full list has 21 entries and the short one 11, so the count alone tells whether the
    // right one is already there.
    if (m_pScoreChoices->count() != count) {
        m_pScoreChoices->clear();
        for (int step = first; step <= 20; ++step) {
            const double value = step / 20.0;
            // The number travels with the entry as data, so minScoreActivated need not read it
            // back from the rounded text.
            m_pScoreChoices->addItem(QString::number(value, 'f', 2), value);
        }
    }
    m_pScoreChoices->setCurrentIndex(index);
}

void CSimilaritiesPanel::FillMatchTable()
{
    ++m_fillCount;
    // All rows at once: one by one costs a model reset each.
    m_pTable->setRowCount(0);
    // Only after the rows have gone, because their cells point to these items.
    m_items.clear();
    m_pCaption->clear();
    m_totalMatches = 0;
    // With sorting on, a row could move as soon as one of its cells is set, and the remaining
    // cells would land in another row.
    m_pTable->setSortingEnabled(false);
    if (m_pDocument != nullptr)
        for (int i = 0; i < m_pDocument->MoleculeCount(); ++i)
            AddMatchRows(*m_pDocument->GetMolecule(i));
    UpdateMatchCount();
    m_pTable->setSortingEnabled(true);
    // Each fill starts in template order, whatever column was sorted before.
    if (m_pTable->rowCount() > 0)
        m_pTable->sortItems(kTemplateColumn, Qt::AscendingOrder);
}

void CSimilaritiesPanel::AddMatchRows(CMolecule& molecule)
{
    const CMatchList& matches = molecule.m_matches;
    for (size_t i = 0; i < matches.Count(); ++i) {
        CMatch& match = *matches.GetAt(i);
        // The tolerance lets scores just under the minimum through: at 0.70 the limit is 0.6975,
        // so 0.698, shown as 0.70, is listed and 0.69 is not.
        if (match.m_score >= m_minimumScore - kScoreTolerance)
            AddMatchRow(molecule, match);
    }
    // Counts the matches below the minimum too, so that the label can say how many of the total
    // are listed.
    m_totalMatches += static_cast<int>(matches.Count());
}

// Appends one row; sorting must be off while it runs. The match and the molecule are pointed to,
// not copied, so the row is valid only as long as both exist.
void CSimilaritiesPanel::AddMatchRow(CMolecule& molecule, CMatch& match)
{
    const int row = m_pTable->rowCount();
    m_pTable->insertRow(row);
    // Held by unique_ptr, so the item's address, kept in the cell below, stays the same when the
    // vector grows.
    m_items.push_back(std::make_unique<CSimilaritiesMatchItem>(&molecule, &match));
    QTableWidgetItem* pTemplate = NewCell(QString::fromStdString(molecule.GetPath()));
    pTemplate->setData(Qt::UserRole, QVariant::fromValue(m_items.back().get()));
    const int conformer = ConformerOf(match);
    m_pTable->setItem(row, kTemplateColumn, pTemplate);
    m_pTable->setItem(row, kLibraryColumn, NewCell(QString::fromStdString(match.m_entry)));
    m_pTable->setItem(row, kScoreColumn, NewCell(QString::number(match.m_score, 'f', 2)));
    m_pTable->setItem(row, kCollisionsColumn, NewCell(QString::number(match.m_thirdValue, 'f', 0)));
    m_pTable->setItem(row, kConformerColumn,
                      NewCell(conformer == -1 ? tr("Generated") : QString::number(conformer)));
    m_pTable->setItem(row, kEnantiomerColumn,
                      NewCell(match.m_mirrored != 0 ? tr("Inverted") : QString()));
    m_pTable->setItem(row, kLibraryPathColumn, NewCell(QString::fromStdString(match.m_source)));
}

void CSimilaritiesPanel::UpdateMatchCount()
{
    const int rows = m_pTable->rowCount();
    // Three rows out of ten matches read "3 of 10 matches."; with no rows the label is empty, even
    // if matches exist below the minimum.
    m_pCountLabel->setText(rows == 0 ? QString()
                                     : tr("%1 of %2 matches.").arg(rows).arg(m_totalMatches));
}

void CSimilaritiesPanel::UpdateRetrieveButtons()
{
    m_pRetrieve->setEnabled(!m_retrieving);
    // Stop can be pressed once per run: it goes grey as soon as the request is noted, while
    // Retrieve and the options wait for the end.
    m_pStop->setEnabled(m_retrieving && !m_stopRequested);
    m_pOptions->setEnabled(!m_retrieving);
}

CSimilaritiesMatchItem* CSimilaritiesPanel::ItemOfRow(int row) const
{
    // The pointer sits in the row's own cell and moves with it when the table is sorted, so a row
    // number never has to match a position in m_items.
    const QTableWidgetItem* pCell = m_pTable->item(row, kTemplateColumn);
    return pCell ? pCell->data(Qt::UserRole).value<CSimilaritiesMatchItem*>() : nullptr;
}

std::vector<int> CSimilaritiesPanel::SelectedRows() const
{
    return SelectedRowsInColumn(*m_pTable, kTemplateColumn);
}

void CSimilaritiesPanel::ClearPreview()
{
    m_pCaption->clear();
    CMolecule& preview = m_pPreview->PreviewMolecule();
    preview.Reset();
    preview.ResetView();
    m_pPreview->update();
}

bool CSimilaritiesPanel::LoadLibraryMolecule(const std::string& name,
                                             const std::string& libraryPath, CMolecule& molecule,
                                             CMsgStack& messages)
{
    // Emptied before the library is opened, so a failed open leaves no earlier molecule behind.
    molecule.Reset();
    CMolList library;
    if (!library.Open(libraryPath, "r")) {
        // The message goes to the caller's collector; the caller decides when it is displayed.
        messages.Add(0,
                     "Cannot access molecule: " + name + "\n" +
                         "Unable to open library file: " + libraryPath + "\n",
                     "", 0);
        return false;
    }
    return library.LoadMolecule(name, molecule, messages);
}

void CSimilaritiesPanel::matchCurrentItemChanged(QTableWidgetItem* pCurrent,
                                                 QTableWidgetItem* /*pPrevious*/)
{
    if (m_pDocument == nullptr)
        return;
    if (pCurrent == nullptr) {
        m_pCaption->clear();
        return;
    }
    // The item is found through the row, since the current cell may be in any column and only the
    // template cell carries the pointer.
    const CSimilaritiesMatchItem* pItem = ItemOfRow(m_pTable->currentRow());
    if (pItem == nullptr)
        return;
    const CMatch& match = *pItem->m_pMatch;
    const std::string templateName = pItem->m_pMolecule->GetPath();
    CMolecule& preview = m_pPreview->PreviewMolecule();
    CMsgBox box;
    (void)LoadLibraryMolecule(match.m_entry, match.m_source, preview, box);
    (void)box.Display();

    preview.ResetView();
    SetPreviewStyle(preview);
    // Must come before the template is appended: setting coordinates or mirroring would otherwise
    // affect its atoms as well.
    PlaceAsMatched(preview, match);
    if (ShowsFeatures(match))
        (void)preview.AddModelBits(0, kSimilarityFeaturesHi);
    else
        (void)preview.ClearModelBits(0, kSimilarityFeaturesHi);

    // Looked up by name in the document. If there is no such molecule any more, the library
    // molecule is shown alone.
    const CMolecule* pTemplate = m_pDocument->FindMolecule(templateName);
    if (pTemplate == nullptr) {
        m_pPreview->update();
        return;
    }
    // The template brought into the library molecule's frame.
    CMolecule scratch("", "");
    // A scratch copy is transformed and restyled, so the template in the document stays as it is.
    scratch.Reset();
    scratch.ResetView();
    scratch.CopyGeometry(*pTemplate);
    double transform[16];
    double inverse[16];
    std::copy(std::begin(match.m_transform), std::end(match.m_transform), transform);
    // The match's transform leads from the library molecule to the template, hence the inverse
    // here. If it cannot be inverted, the template stays in its own frame.
    if (invertMatrix4d(transform, inverse))
        scratch.TransformGeometry(inverse);
    (void)scratch.ResetEntityModels(kStyleBits, 0);
    (void)scratch.AddEntityModels(kBallAndSpoke, 0);
    // Appended after both parts have their styles: ball-and-wire for the library molecule,
    // ball-and-spoke for the template, which keeps them apart on screen.
    preview.AppendMolecule(scratch);
    (void)preview.UpdateCentre();
    ToViewMode(preview);
    preview.m_geometry.m_hasFeatures = true;

    const int conformer = ConformerOf(match);
    // Conformer 3 of entry X matched to template T reads "X(3) aligned to T", a generated one
    // "X(Gen) aligned to T".
    const QString which = conformer == -1 ? QString("(Gen)") : QString("(%1)").arg(conformer);
    m_pCaption->setText(QString::fromStdString(match.m_entry) + which + " aligned to " +
                        QString::fromStdString(templateName));
    m_pPreview->update();
}

void CSimilaritiesPanel::doneClicked()
{
    hide();
}

void CSimilaritiesPanel::minScoreActivated(int index)
{
    if (index < 0)
        return;
    bool ok = false;
    const double value = m_pScoreChoices->itemData(index).toDouble(&ok);
    // Choosing the value already in force does not refill the table, so the selection is kept.
    if (!ok || value == m_minimumScore)
        return;
    m_minimumScore = value;
    FillMatchTable();
}

void CSimilaritiesPanel::retrieveStopClicked()
{
    // Only leaves a note: retrieveClicked looks at it after each molecule, so the one in progress
    // is finished.
    m_stopRequested = true;
    UpdateRetrieveButtons();
}

void CSimilaritiesPanel::retrieveOptionsClicked()
{
    // The sheet stores the choice itself on OK, so its result is not needed.
    CSimilaritiesRetrieveOptionsDialog dialog(this);
    (void)RunModal(dialog);
}

bool CSimilaritiesPanel::RetrieveMatch(CQuorDoc& target, CQuorDoc* pSource, CMolecule* pTemplate,
                                       const CMatch& match, int count)
{
    // The template may have gone, or its whole document, since the run.
    double view[16];
    // The identity stands in as the view when the template is gone.
    std::copy(CMolecule::kIdentity.begin(), CMolecule::kIdentity.end(), view);
    // The order matters: the source document is followed only once it is known to be open, and the
    // template only once that document is known to hold it.
    if (pSource != nullptr && DocumentIsOpen(pSource) && HoldsMolecule(*pSource, pTemplate))
        pTemplate->GetViewMatrix(view);

    CMolecule scratch("", "");
    CMsgBox box;
    // Loaded into a scratch molecule first, so that a failure adds nothing to the target document.
    if (!LoadLibraryMolecule(match.m_entry, match.m_source, scratch, box)) {
        (void)box.Display();
        return false;
    }
    (void)box.Display();
    PlaceAsMatched(scratch, match);

    CMolecule* pNew = target.NewMolecule(-1, match.m_entry, false);
    // Only the first molecule of a run takes the focus; the later ones are added without moving
    // it.
    if (count == 0) {
        target.SetFocusMolecule(pNew, false);
        target.UpdateMainWindow();
    }
    pNew->ClearModified(0xFFFFFFFF, 0xFFFFFFFF);
    pNew->m_geometry.m_notes.clear();
    pNew->CopyGeometry(scratch);
    // The properties are carried over separately from the geometry.
    CopyPropertyArchive(scratch, *pNew);
    char formula[64];
    // Score and conformer are kept with the molecule as rule formulas: a score of 0.874 gives
    // "=0.87", a generated conformer "=-1".
    std::snprintf(formula, sizeof formula, "=%.2f", match.m_score);
    (void)pNew->m_rules.SetOrRemoveRule("Sim. Score", formula);
    std::snprintf(formula, sizeof formula, "=%d", ConformerOf(match));
    (void)pNew->m_rules.SetOrRemoveRule("Sim. Conf.", formula);

    pNew->ResetView();
    SetPreviewStyle(*pNew);
    // Features are shown for a molecule without atoms and hidden for one that has them.
    if (pNew->NumberOfAtoms() == 0)
        (void)pNew->AddModelBits(0, kFeatureDisplayHi);
    else
        (void)pNew->ClearModelBits(0, kFeatureDisplayHi);
    double aligned[16];
    // The match's transform followed by the template's view, so that the new molecule appears
    // aligned with the template as the user sees it. With the identity as view it is the transform
    // alone.
    MultiplyMatrices(match.m_transform, view, aligned);
    (void)pNew->SetViewMatrix(aligned);
    ToViewMode(*pNew);
    return true;
}

void CSimilaritiesPanel::retrieveClicked()
{
    if (CQuorSession::MainWindow() == nullptr)
        return;
    // Set before the selection is looked at, so each way out below this point has to clear it and
    // update the buttons again.
    m_retrieving = true;
    m_stopRequested = false;
    UpdateRetrieveButtons();
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        (void)ShowMessage(0x20, "First, select matches from the list.");
        m_retrieving = false;
        UpdateRetrieveButtons();
        return;
    }
    // Fixed before anything is retrieved: the panel refreshes as molecules
    // arrive, and a template (with its match list) may go meanwhile.
    std::vector<std::pair<CMolecule*, CMatch>> pairs;
    for (int row : rows)
        if (const CSimilaritiesMatchItem* pItem = ItemOfRow(row))
            pairs.emplace_back(pItem->m_pMolecule, *pItem->m_pMatch);
    // Remembered because m_pDocument may change when events run in the loop.
    CQuorDoc* pSource = m_pDocument;
    // A new document is made only if the option asks for it and a session exists; otherwise the
    // molecules join the source document.
    CQuorDoc* pTarget = (GetPreferences().m_similarityOptions &
                         CSimilaritiesRetrieveOptionsDialog::kNewDocument) != 0 &&
                                g_pSession
                            ? g_pSession->NewEmptyDocument()
                            : pSource;
    if (pTarget != nullptr) {
        int count = 0;
        bool complete = true;
        for (const auto& [pTemplate, match] : pairs) {
            // Events handled after the previous molecule may have closed the target.
            if (!DocumentIsOpen(pTarget))
                break;
            if (!RetrieveMatch(*pTarget, pSource, pTemplate, match, count)) {
                // One failed load ends the run. RetrieveMatch has displayed its messages, so no
                // count follows.
                complete = false;
                break;
            }
            ++count;
            // Lets a click on Stop arrive and the window repaint between molecules.
            QCoreApplication::processEvents();
            if (m_stopRequested)
                break;
        }
        // A stopped run also reports its count: stopped after 3 of 10, it says "3 molecules
        // retrieved."
        if (complete)
            (void)ShowMessage(0x20, std::to_string(count) + " molecules retrieved.");
    }
    m_retrieving = false;
    UpdateRetrieveButtons();
}

// Removes the match from its molecule, then the item, then the row. The item's pointers are needed
// for the first step, and erasing it frees them.
void CSimilaritiesPanel::RemoveMatchRow(int row)
{
    CSimilaritiesMatchItem* pItem = ItemOfRow(row);
    if (pItem != nullptr) {
        (void)pItem->m_pMolecule->m_matches.Remove(pItem->m_pMatch);
        m_items.erase(std::find_if(m_items.begin(), m_items.end(),
                                   [pItem](const auto& pOwned) { return pOwned.get() == pItem; }));
    }
    m_pTable->removeRow(row);
    // The record is gone from its list as well.
    --m_totalMatches;
    // Both numbers fall together: "5 of 8 matches." becomes "4 of 7 matches."
    UpdateMatchCount();
}

void CSimilaritiesPanel::deleteClicked()
{
    if (m_pDocument == nullptr)
        return;
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    CMsgBox box;
    const int answer = box.ShowMessage(
        kMsgOkCancel, "Delete " + std::to_string(rows.size()) + " similarities?", "", 0);
    if (answer == kMsgBoxOk) {
        // From the bottom up, because removing a row shifts those below it; the rows still to be
        // visited keep their numbers.
        for (int row = m_pTable->rowCount() - 1; row >= 0; --row) {
            const QTableWidgetItem* pCell = m_pTable->item(row, kTemplateColumn);
            if (pCell != nullptr && pCell->isSelected())
                RemoveMatchRow(row);
        }
        // Only after OK: the match lists belong to the document's molecules, so deleting from them
        // changes the document.
        m_pDocument->SetModified(kMatchesDeleted);
    }
    ClearPreview();
}

void CSimilaritiesPanel::showEvent(QShowEvent* pEvent)
{
    QDockWidget::showEvent(pEvent);
    // Emitted after the base class has handled the event; hideEvent does the same with its own
    // signal.
    emit shown();
}

void CSimilaritiesPanel::hideEvent(QHideEvent* pEvent)
{
    QDockWidget::hideEvent(pEvent);
    emit hidden();
}
