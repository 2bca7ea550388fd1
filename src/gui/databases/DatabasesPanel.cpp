#include "gui/databases/DatabasesPanel.h"

#include "core/model/Center.h"
#include "core/model/Entity.h"
#include "core/molecule/Molecule.h"
#include "core/storage/DebugLog.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "gui/common/DocumentWindow.h"
#include "gui/common/ProgressValue.h"
#include "gui/databases/CSDList.h"
#include "gui/databases/DBInterface.h"
#include "gui/databases/DatabasesPanelFragment3D.h"
#include "gui/databases/HitItem.h"
#include "gui/databases/HitRows.h"
#include "gui/databases/PDBList.h"
#include "gui/databases/QMDList.h"
#include "gui/databases/QRDList.h"
#include "gui/databases/SearchReportInbox.h"
#include "gui/databases/StatusLine.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>

namespace {

constexpr uint32_t kSearchKindMask = 0xFF000000;
constexpr uint32_t kCsdInterfaceOn = 0x4;
constexpr int kCsdOutputPage = 1;
// The longest a slice of pending rows holds the event loop: long enough that
// the table's repaint between slices costs little, short enough that the
// window stays responsive.
constexpr std::chrono::milliseconds kInsertSlice{10};
// Reports taken between two looks at the clock.
constexpr int kReportsPerClockCheck = 32;
// Rows are made in blocks during a slice: a table grows by many rows in one
// step far faster than by one row at a time.
constexpr int kRowsMadeAtOnce = 256;
// While rows stream in, the tables and status pages show them at most this
// often: a repaint of the panel's window costs more than a slice's rows.
constexpr std::chrono::milliseconds kShowEvery{100};
const char* const kStopIcon = ":/images/stop_19.png";
const char* const kOptionsIcon = ":/images/down_small_16.png";

const char* const kTabLabels[CDatabasesPanel::kSourceCount] = {"QMD", "QRD", "PDB", "CSD"};
const char* const kTitles[CDatabasesPanel::kSourceCount] = {
    "The Quorvat Molecular Database", "The Quorvat Reaction Database",
    "The Online Protein Data Bank", "The Cambridge Structural Database"};

int ShowMessage(int32_t type, const std::string& text)
{
    CMsgBox box;
    return box.ShowMessage(type, text, "", 0);
}

uint32_t SearchFilters(CDatabasesPanel::Source source)
{
    const CPreferences& preferences = GetPreferences();
    return source == CDatabasesPanel::kReaction ? preferences.m_rdbFilters
                                                : preferences.m_qcdFilters;
}

bool SearchesByStructure(uint32_t filters)
{
    return (filters & (kSearchByStructure | kSearchForIsomers)) != 0;
}

QString SearchFieldLabel(uint32_t filters)
{
    if ((filters & kSearchByName) != 0)
        return QStringLiteral("By Name:");
    if ((filters & kSearchByFormula) != 0)
        return QStringLiteral("By Formula:");
    if ((filters & kSearchByWeight) != 0)
        return QStringLiteral("By Weight:");
    return QString();
}

// A tool button that shows its action icon-only at 19 x 19.
QToolButton* ActionButton(QWidget* pParent, const QString& text, const char* icon,
                          const QString& name)
{
    auto* pButton = new QToolButton(pParent);
    pButton->setObjectName(name);
    pButton->setDefaultAction(new QAction(QIcon(QString::fromLatin1(icon)), text, pButton));
    pButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    pButton->setFixedSize(19, 19);
    pButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pButton;
}

QFrame* ControlGroup(QWidget* pParent)
{
    auto* pFrame = new QFrame(pParent);
    pFrame->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    pFrame->setLineWidth(1);
    auto* pLayout = new QHBoxLayout(pFrame);
    pLayout->setContentsMargins(2, 2, 2, 2);
    pLayout->setSpacing(2);
    return pFrame;
}

// A row of a searcher that is none of the program's: the texts from text 3
// on, one a column, the record handle with the first cell.
void SetPlainHitRow(QTableWidget& table, int row, const CSearchHit& hit)
{
    const QString* texts[] = {&hit.m_text3, &hit.m_text4, &hit.m_text5, &hit.m_text6, &hit.m_text7};
    const int columns = std::clamp(table.columnCount(), 1, 5);
    table.setItem(row, 0, new CHitItem(*texts[0]));
    for (int column = 1; column < columns; ++column)
        table.setItem(row, column, new QTableWidgetItem(*texts[column]));
    table.item(row, 0)->setData(Qt::UserRole, QVariant::fromValue(HitRecordHandle(hit)));
}

} // namespace

CDatabaseSearchers DefaultDatabaseSearchers()
{
    CDatabaseSearchers searchers;
    searchers.m_pMolecular = std::make_unique<CQMDList>();
    searchers.m_pReaction = std::make_unique<CQRDList>();
    searchers.m_pPdb = std::make_unique<CPDBList>();
    searchers.m_pCsd = std::make_unique<CCSDList>();
    searchers.m_pMoleculeIndex = &MoleculeNameIndex();
    searchers.m_pReactionIndex = &ReactionNameIndex();
    return searchers;
}

CDatabasesPanel::CDatabasesPanel(QWidget* pMainWindow)
    : CDatabasesPanel(pMainWindow, DefaultDatabaseSearchers())
{}

CDatabasesPanel::CDatabasesPanel(QWidget* pMainWindow, CDatabaseSearchers searchers)
    : QDockWidget(QString::fromLatin1(kTitles[kMolecular]), pMainWindow),
      m_pMoleculeIndex(searchers.m_pMoleculeIndex ? searchers.m_pMoleculeIndex
                                                  : &MoleculeNameIndex()),
      m_pReactionIndex(searchers.m_pReactionIndex ? searchers.m_pReactionIndex
                                                  : &ReactionNameIndex())
{
    setObjectName("DatabasesPanel");
    RegisterSearchHitType();
    m_pPreview = new CDatabasesPanelFragment3D();
    m_pPreview->setMinimumWidth(100);
    m_pPreview->PreviewMolecule().Reset();
    m_pInsertTimer = new QTimer(this);
    m_pInsertTimer->setSingleShot(true);
    m_pInsertTimer->setInterval(0);
    connect(m_pInsertTimer, &QTimer::timeout, this, &CDatabasesPanel::TakeReportsForASlice);
    BuildTabs(searchers);
    BuildLayout();
    ConnectControls();
    connect(m_pTabs, &QTabWidget::currentChanged, this, &CDatabasesPanel::tabsChanged);
    // The stored place is that of the floating panel.
    connect(this, &QDockWidget::topLevelChanged, this, [this](bool floating) {
        if (floating)
            RestoreGeometry();
    });
    CPreferences& preferences = GetPreferences();
    if ((preferences.m_qcdFilters & kSearchKindMask) == 0)
        preferences.m_qcdFilters |= kSearchByStructure; // not saved here
    RestoreGeometry();
}

CDatabasesPanel::~CDatabasesPanel()
{
    if (auto* pCsd = qobject_cast<CCSDList*>(m_searchers[kCsd]))
        (void)pCsd->RemoveResults();
}

// ---- construction ----

void CDatabasesPanel::BuildTabs(CDatabaseSearchers& searchers)
{
    m_pTabs = new QTabWidget();
    m_pTabs->setObjectName("Tabs");
    std::unique_ptr<CDBInterface>* owned[kSourceCount] = {
        &searchers.m_pMolecular, &searchers.m_pReaction, &searchers.m_pPdb, &searchers.m_pCsd};
    for (int source = 0; source < kSourceCount; ++source)
        m_searchers[source] = owned[source]->release();
    const char* prefixes[kSourceCount] = {"qmd", "qrd", "pdb", "csd"};
    for (int source = kMolecular; source <= kPdb; ++source) {
        ConnectSearcher(Source(source), prefixes[source]);
        m_pTabs->addTab(m_searchers[source], QString::fromLatin1(kTabLabels[source]));
    }
    ConnectSearcher(kCsd, prefixes[kCsd]);
    connect(m_searchers[kCsd], SIGNAL(outputRefresh()), this, SLOT(csdOutputRefresh()));
    connect(m_searchers[kCsd], SIGNAL(outputAppend(QString)), this, SLOT(csdOutputAppend(QString)));
    m_pOutputPane = new QTextEdit();
    m_pOutputPane->setReadOnly(true);
    m_pOutputPane->setLineWrapMode(QTextEdit::NoWrap);
    m_pCsdPage = new QStackedWidget();
    m_pCsdPage->addWidget(m_searchers[kCsd]);
    m_pCsdPage->addWidget(m_pOutputPane);
    m_pTabs->addTab(m_pCsdPage, QString::fromLatin1(kTabLabels[kCsd]));
    // The page stays the tab widget's child while its tab is removed.
}

void CDatabasesPanel::ConnectSearcher(Source source, const char* prefix)
{
    CDBInterface* pSearcher = m_searchers[source];
    // The reports of the table and the status page arrive through the inbox,
    // in order and in bursts; the current row by name: every searcher
    // declares the protocol's signals itself.
    m_inboxes[source] = new CSearchReportInbox(*pSearcher);
    connect(m_inboxes[source], &CSearchReportInbox::reportsWaiting, this,
            &CDatabasesPanel::ScheduleInsertion);
    const auto slot = [prefix](const char* rest) { return QByteArray("1") + prefix + rest; };
    connect(pSearcher, SIGNAL(currentItemChanged(QTableWidgetItem*, QTableWidgetItem*)), this,
            slot("CurrentItemChanged(QTableWidgetItem*,QTableWidgetItem*)").constData());
}

QWidget* CDatabasesPanel::BuildStatusStack()
{
    m_pStatusStack = new QStackedWidget();
    for (int source = 0; source < kSourceCount; ++source) {
        auto* pPage = new QWidget(m_pStatusStack);
        auto* pLayout = new QHBoxLayout(pPage);
        pLayout->setContentsMargins(0, 0, 0, 0);
        CStatusPage& page = m_statusPages[source];
        page.m_pHits = new QLabel(QStringLiteral("Hit(s) = "), pPage);
        page.m_pHits->setObjectName(QStringLiteral("Hits%1").arg(source));
        page.m_pProgress = new QProgressBar(pPage);
        page.m_pProgress->setObjectName(QStringLiteral("Progress%1").arg(source));
        page.m_pProgress->setRange(0, 100);
        pLayout->addWidget(page.m_pHits);
        pLayout->addWidget(page.m_pProgress);
        m_pStatusStack->addWidget(pPage);
    }
    return m_pStatusStack;
}

QFrame* CDatabasesPanel::BuildRetrieveGroup()
{
    QFrame* pGroup = ControlGroup(nullptr);
    m_pRetrieve = new QPushButton(QStringLiteral("Retrieve"), pGroup);
    m_pRetrieve->setObjectName("Retrieve");
    m_pStopRetrieval = ActionButton(pGroup, QStringLiteral("Stop Retrieval"), kStopIcon,
                                    QStringLiteral("StopRetrieval"));
    m_pRetrieveOptions = ActionButton(pGroup, QStringLiteral("Retrieve Options"), kOptionsIcon,
                                      QStringLiteral("RetrieveOptions"));
    for (QWidget* pWidget :
         {static_cast<QWidget*>(m_pRetrieve), static_cast<QWidget*>(m_pStopRetrieval),
          static_cast<QWidget*>(m_pRetrieveOptions)})
        pGroup->layout()->addWidget(pWidget);
    return pGroup;
}

QFrame* CDatabasesPanel::BuildSearchGroup()
{
    QFrame* pGroup = ControlGroup(nullptr);
    m_pSearch = new QPushButton(QStringLiteral("Search"), pGroup);
    m_pSearch->setObjectName("Search");
    m_pStopSearch = ActionButton(pGroup, QStringLiteral("Stop Search"), kStopIcon,
                                 QStringLiteral("StopSearch"));
    m_pSearchOptions = ActionButton(pGroup, QStringLiteral("Search Options"), kOptionsIcon,
                                    QStringLiteral("SearchOptions"));
    m_pSpacer = new QWidget(pGroup);
    m_pSpacer->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_pSpacer->setMinimumWidth(10);
    m_pSearchLabel = new QLabel(QStringLiteral("By Formula:"), pGroup);
    m_pSearchLabel->setObjectName("SearchLabel");
    m_pSearchField = new QLineEdit(pGroup);
    m_pSearchField->setObjectName("SearchField");
    for (QWidget* pWidget :
         {static_cast<QWidget*>(m_pSearch), static_cast<QWidget*>(m_pStopSearch),
          static_cast<QWidget*>(m_pSearchOptions), m_pSpacer, static_cast<QWidget*>(m_pSearchLabel),
          static_cast<QWidget*>(m_pSearchField)})
        pGroup->layout()->addWidget(pWidget);
    return pGroup;
}

void CDatabasesPanel::BuildLayout()
{
    auto* pBody = new QWidget(this);
    pBody->setAutoFillBackground(true);
    auto* pLayout = new QVBoxLayout(pBody);
    // Narrow margins: docked beside the view, the panel fits in half the window.
    pLayout->setContentsMargins(2, 2, 2, 2);
    auto* pSplitter = new QSplitter(Qt::Horizontal, pBody);
    pSplitter->setChildrenCollapsible(false);
    pSplitter->addWidget(m_pPreview);
    auto* pTabArea = new QWidget(pSplitter);
    auto* pTabLayout = new QVBoxLayout(pTabArea);
    pTabLayout->setContentsMargins(0, 0, 0, 0);
    pTabLayout->addWidget(m_pTabs, 1);
    pTabLayout->addWidget(BuildStatusStack());
    pSplitter->addWidget(pTabArea);
    m_pStatusLabel = new CStatusLine(pBody);
    m_pStatusLabel->setObjectName("StatusLabel");
    m_pOutputBox = new QCheckBox(QStringLiteral("Output"), pBody);
    m_pOutputBox->setObjectName("Output");
    auto* pControls = new QHBoxLayout();
    pControls->addWidget(BuildRetrieveGroup());
    pControls->addWidget(BuildSearchGroup());
    pControls->addStretch();
    pControls->addWidget(m_pOutputBox);
    pLayout->addWidget(pSplitter, 1);
    pLayout->addWidget(m_pStatusLabel);
    pLayout->addLayout(pControls);
    setWidget(pBody);
}

void CDatabasesPanel::ConnectControls()
{
    connect(m_pRetrieve, &QPushButton::clicked, this, &CDatabasesPanel::retrieveClicked);
    connect(m_pStopRetrieval, &QToolButton::clicked, this, &CDatabasesPanel::retrieveStopClicked);
    connect(m_pRetrieveOptions, &QToolButton::clicked, this,
            &CDatabasesPanel::retrieveOptionsClicked);
    connect(m_pSearch, &QPushButton::clicked, this, &CDatabasesPanel::searchClicked);
    connect(m_pSearchField, &QLineEdit::returnPressed, this, &CDatabasesPanel::searchClicked);
    connect(m_pStopSearch, &QToolButton::clicked, this, &CDatabasesPanel::searchStopClicked);
    connect(m_pSearchOptions, &QToolButton::clicked, this, &CDatabasesPanel::searchOptionsClicked);
    connect(m_pOutputBox, &QCheckBox::stateChanged, this, &CDatabasesPanel::outputStateChanged);
}

// ---- status and controls ----

bool CDatabasesPanel::HasCsdTab() const
{
    return m_pTabs->indexOf(m_pCsdPage) >= 0;
}

CDBInterface* CDatabasesPanel::CurrentSearcher() const
{
    QWidget* pPage = m_pTabs->currentWidget();
    if (pPage != nullptr && pPage == m_pCsdPage)
        return m_searchers[kCsd];
    return qobject_cast<CDBInterface*>(pPage);
}

CDatabasesPanel::Source CDatabasesPanel::CurrentSource() const
{
    const CDBInterface* pSearcher = CurrentSearcher();
    for (int source = 0; source < kSourceCount; ++source)
        if (m_searchers[source] == pSearcher)
            return Source(source);
    return kMolecular;
}

QString CDatabasesPanel::StatusText() const
{
    return m_pStatusLabel->Text();
}

void CDatabasesPanel::UpdateStatus()
{
    ++m_updateCount;
    const bool csdOn = (GetPreferences().m_csdOptions & kCsdInterfaceOn) != 0;
    if (csdOn && !HasCsdTab())
        m_pTabs->addTab(m_pCsdPage, QString::fromLatin1(kTabLabels[kCsd]));
    else if (!csdOn && HasCsdTab())
        m_pTabs->removeTab(m_pTabs->indexOf(m_pCsdPage));
    ClearRowsOfReloadingIndexes();
    m_pStatusLabel->SetText(CurrentHitText());
    RepaintPreview();
    UpdateControls();
}

// What the status label shows of the current tab's current row.
QString CDatabasesPanel::CurrentHitText() const
{
    const Source source = CurrentSource();
    const CDBInterface* pSearcher = m_searchers[source];
    if (source == kMolecular || source == kReaction) {
        const CNameDatabase* pIndex = source == kMolecular ? m_pMoleculeIndex : m_pReactionIndex;
        if (!pIndex->IsLoaded())
            return QStringLiteral("Database Loading...");
    }
    if (auto* pList = qobject_cast<const CQMDList*>(pSearcher))
        return pList->CurrentHitName();
    if (auto* pList = qobject_cast<const CPDBList*>(pSearcher))
        return pList->CurrentPdbId();
    if (auto* pList = qobject_cast<const CCSDList*>(pSearcher))
        return pList->CurrentRefcode();
    const QTableWidgetItem* pItem =
        pSearcher->currentRow() < 0 ? nullptr : pSearcher->item(pSearcher->currentRow(), 0);
    return pItem == nullptr ? QString() : pItem->text();
}

// The rows of a search hold record handles of their index: once the index
// starts a load they are of no use, and the rows go (with a preview of one).
void CDatabasesPanel::ClearRowsOfReloadingIndexes()
{
    const std::pair<Source, const CNameDatabase*> tabs[] = {{kMolecular, m_pMoleculeIndex},
                                                            {kReaction, m_pReactionIndex}};
    for (const auto& [source, pIndex] : tabs) {
        if (!pIndex->IsLoading())
            continue;
        m_inboxes[source]->DropHits(); // a search's end still comes
        if (m_searchers[source]->rowCount() == 0)
            continue;
        m_searchers[source]->setRowCount(0);
        m_hitOrders[source].Clear();
        if (m_previewSource == source)
            ClearPreview();
    }
}

void CDatabasesPanel::RepaintPreview()
{
    m_pPreview->update();
}

void CDatabasesPanel::ShowSearchField(bool shown)
{
    m_pSpacer->setVisible(shown);
    m_pSearchLabel->setVisible(shown);
    m_pSearchField->setVisible(shown);
}

void CDatabasesPanel::UpdateSearchField(Source source, const CDBInterface& searcher)
{
    if (source == kMolecular || source == kReaction) {
        const uint32_t filters = SearchFilters(source);
        ShowSearchField(!SearchesByStructure(filters));
        m_pSearchLabel->setText(SearchFieldLabel(filters));
        const bool stopping = searcher.IsStopRequested();
        m_statusPages[source].m_pHits->setEnabled(!stopping);
        m_statusPages[source].m_pProgress->setEnabled(!stopping);
        m_pOutputBox->hide();
    } else if (source == kPdb) {
        ShowSearchField(true);
        m_pSearchLabel->setText(QStringLiteral("By PDB ID:"));
        m_pOutputBox->hide();
    } else {
        ShowSearchField(false);
        m_pOutputBox->show();
        const bool shown = OutputShown();
        const QSignalBlocker blocker(m_pOutputBox);
        m_pOutputBox->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
    }
}

bool CDatabasesPanel::SearchAllowed(Source source) const
{
    const bool haveDocument = CQuorSession::CurrentDocument() != nullptr;
    switch (source) {
    case kMolecular:
    case kReaction: {
        const CNameDatabase* pIndex = source == kMolecular ? m_pMoleculeIndex : m_pReactionIndex;
        return pIndex->IsLoaded() && (!SearchesByStructure(SearchFilters(source)) || haveDocument);
    }
    case kPdb:
        return true;
    default:
        return haveDocument;
    }
}

void CDatabasesPanel::UpdateControls()
{
    CDBInterface* pSearcher = CurrentSearcher();
    if (pSearcher == nullptr)
        return;
    const Source source = CurrentSource();
    UpdateSearchField(source, *pSearcher);
    const bool searching = pSearcher->IsSearching();
    // The rows of a search that has ended may still be going in.
    const bool idle = !IsBusy(source) && !m_retrieving;
    m_pSearch->setEnabled(idle && SearchAllowed(source));
    m_pStopSearch->setEnabled(searching);
    m_pSearchOptions->setEnabled(idle && source != kPdb);
    m_pRetrieve->setEnabled(idle && pSearcher->HitCount() != 0);
    m_pStopRetrieval->setEnabled(!searching && m_retrieving);
    m_pRetrieveOptions->setEnabled(idle);
    m_pSearchField->setEnabled(idle);
}

bool CDatabasesPanel::OutputShown() const
{
    if (auto* pCsd = qobject_cast<const CCSDList*>(m_searchers[kCsd]))
        return pCsd->m_outputShown;
    return m_outputShown;
}

void CDatabasesPanel::SetOutputShown(bool shown)
{
    if (auto* pCsd = qobject_cast<CCSDList*>(m_searchers[kCsd]))
        pCsd->m_outputShown = shown;
    else
        m_outputShown = shown;
}

// ---- slots of the controls ----

void CDatabasesPanel::tabsChanged(int index)
{
    if (index >= 0 && index < kCsd) {
        setWindowTitle(QString::fromLatin1(kTitles[index]));
        m_pStatusStack->setCurrentIndex(index);
    } else if (index == kCsd && m_pTabs->widget(index) == m_pCsdPage) {
        if (m_searchers[kCsd]->CheckAvailable()) {
            setWindowTitle(QString::fromLatin1(kTitles[kCsd]));
            m_pStatusStack->setCurrentIndex(kCsd);
        } else {
            m_pTabs->setCurrentIndex(0); // reports the change to tab 0 in turn
        }
    }
    UpdateStatus();
}

void CDatabasesPanel::searchClicked()
{
    CDBInterface* pSearcher = CurrentSearcher();
    if (pSearcher != nullptr) {
        DebugLog("top of searchClicked\n");
        pSearcher->setSortingEnabled(false);
        DebugLog("searchClicked: hits cleared\n");
        pSearcher->m_searchText = m_pSearchField->text().toLocal8Bit().toStdString();
        (void)pSearcher->Search(CQuorSession::CurrentDocument()); // it tells the user why not
    }
    UpdateControls();
}

// The rows found and not shown yet go too: a stop ends a stream of hits at
// once.
void CDatabasesPanel::searchStopClicked()
{
    if (CDBInterface* pSearcher = CurrentSearcher()) {
        pSearcher->StopSearch(); // the controls follow when its complete arrives
        m_inboxes[CurrentSource()]->DropHits();
    }
}

void CDatabasesPanel::searchOptionsClicked()
{
    if (CDBInterface* pSearcher = CurrentSearcher())
        pSearcher->SearchOptions();
    UpdateControls();
}

void CDatabasesPanel::retrieveOptionsClicked()
{
    if (CDBInterface* pSearcher = CurrentSearcher())
        pSearcher->RetrieveOptions();
    UpdateControls();
}

void CDatabasesPanel::retrieveStopClicked()
{
    if (m_retrieving)
        m_retrieving = false;
}

void CDatabasesPanel::outputStateChanged(int state)
{
    const bool shown = state == Qt::Checked;
    m_pCsdPage->setCurrentIndex(shown ? kCsdOutputPage : 0);
    SetOutputShown(shown);
}

void CDatabasesPanel::csdOutputAppend(QString text)
{
    m_pOutputPane->append(text);
}

void CDatabasesPanel::csdOutputRefresh()
{
    if (auto* pCsd = qobject_cast<CCSDList*>(m_searchers[kCsd]))
        m_pOutputPane->setPlainText(QString::fromLocal8Bit(pCsd->OutputText()));
}

// ---- the searchers' reports ----

void CDatabasesPanel::qmdHitAdded(CSearchHit hit)
{
    AppendHit(kMolecular, hit);
}

void CDatabasesPanel::qrdHitAdded(CSearchHit hit)
{
    AppendHit(kReaction, hit);
}

void CDatabasesPanel::pdbHitAdded(CSearchHit hit)
{
    AppendHit(kPdb, hit);
}

void CDatabasesPanel::csdHitAdded(CSearchHit hit)
{
    AppendHit(kCsd, hit);
}

// The end of a search comes after its rows: while reports wait, it waits too.
void CDatabasesPanel::Complete(Source source, bool aborted)
{
    if (m_inboxes[source]->IsEmpty())
        FinishSearch(source, aborted);
    else
        m_inboxes[source]->complete(aborted);
}

void CDatabasesPanel::FinishSearch(Source source, bool aborted)
{
    ShowNewRows(source);
    if (source == kCsd)
        csdOutputRefresh();
    CDBInterface& table = *m_searchers[source];
    if (aborted)
        ShowHitCount(source, table.rowCount()); // a stop may have dropped rows found
    SortHits(source);
    if (table.rowCount() > 0 && table.item(0, 0) != nullptr)
        table.scrollToItem(table.item(0, 0)); // the sorted table shows its first row
    auto* pCsd = source == kCsd ? qobject_cast<CCSDList*>(&table) : nullptr;
    if (pCsd != nullptr)
        pCsd->MarkRetrievableHits();
    UpdateControls();
    // A failure has told the user already; it neither completed nor was stopped.
    if (!table.SearchFailed())
        (void)ShowMessage(0x20, aborted ? "Search aborted at your request." : "Search completed.");
    if (pCsd != nullptr)
        (void)pCsd->JoinSearchThread();
}

// The table sorted on its first column, ascending, with sorting on for the
// user's clicks.  The order of the first cells' texts was built as the rows
// went in: the table's own sort compares places, not texts, and keeps the
// current row and the selection with their rows.  A table whose rows changed
// otherwise meanwhile sorts by the texts.
void CDatabasesPanel::SortHits(Source source)
{
    CDBInterface& table = *m_searchers[source];
    CHitOrder& order = m_hitOrders[source];
    std::vector<CHitItem*> placed;
    if (order.Size() == table.rowCount()) {
        for (int row : order.SortedRows()) {
            CHitItem* pItem = CHitItem::Of(table.item(row, 0));
            if (pItem == nullptr) {
                placed.clear();
                break;
            }
            placed.push_back(pItem);
        }
    }
    order.Clear();
    for (size_t place = 0; place < placed.size(); ++place)
        placed[place]->m_place = static_cast<int>(place);
    table.horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    table.setSortingEnabled(true); // sorts by the indicator
    // Later sorts compare texts: no place outlives the rows it was made for.
    for (CHitItem* pItem : placed)
        pItem->m_place = -1;
}

bool CDatabasesPanel::IsBusy(Source source) const
{
    return m_searchers[source]->IsSearching() || !m_inboxes[source]->IsEmpty();
}

bool CDatabasesPanel::HasPendingReports() const
{
    return HasWaitingReports() || HasUnshownReports();
}

bool CDatabasesPanel::HasWaitingReports() const
{
    return std::any_of(m_inboxes.begin(), m_inboxes.end(),
                       [](const CSearchReportInbox* pInbox) { return !pInbox->IsEmpty(); });
}

void CDatabasesPanel::ClearPreview()
{
    m_pPreview->PreviewMolecule().Reset();
    m_previewSource = -1;
    RepaintPreview();
}

// A new search starts: what the last one left waiting goes with its rows.
void CDatabasesPanel::ClearHits(Source source)
{
    CSearchReportInbox& inbox = *m_inboxes[source];
    while (inbox.Oldest() != nullptr)
        inbox.DropOldest();
    ClearTable(source);
}

// What was taken of the search before and not shown yet goes too, and the
// empty table repaints (also when a slice cleared it after rows it had taken).
void CDatabasesPanel::ClearTable(Source source)
{
    m_unshown[source] = CUnshownReports();
    m_searchers[source]->setUpdatesEnabled(true);
    ClearPreview();
    m_pStatusLabel->SetText(QString());
    ShowHitCount(source, 0);
    SetProgressValue(*m_statusPages[source].m_pProgress, 0);
    CDBInterface& table = *m_searchers[source];
    for (int row = table.rowCount() - 1; row >= 0; --row)
        table.removeRow(row);
    m_hitOrders[source].Clear();
}

void CDatabasesPanel::AppendHit(Source source, const CSearchHit& hit)
{
    m_inboxes[source]->hitAdded(hit);
}

void CDatabasesPanel::HitsChanged(Source source, int hits)
{
    m_inboxes[source]->hitsChanged(hits);
}

void CDatabasesPanel::ScheduleInsertion()
{
    if (!m_pInsertTimer->isActive())
        m_pInsertTimer->start();
}

// One slice: the reports of each source in turn, from a different source
// each time, until the slice's time is up.  Showing what the slices took is
// a turn of its own, when due or once nothing waits: its repaint is the
// longest step of a stream, and follows the turn at once.
void CDatabasesPanel::TakeReportsForASlice()
{
    const auto now = std::chrono::steady_clock::now();
    if (HasUnshownReports() && (now >= m_lastShown + kShowEvery || !HasWaitingReports())) {
        for (int source = 0; source < kSourceCount; ++source)
            ShowNewRows(Source(source));
        m_lastShown = now;
    } else {
        const int first = std::exchange(m_firstSource, (m_firstSource + 1) % kSourceCount);
        for (int i = 0; i < kSourceCount; ++i)
            ProcessPendingReports(Source((first + i) % kSourceCount), now + kInsertSlice);
    }
    if (HasPendingReports())
        ScheduleInsertion();
}

bool CDatabasesPanel::HasUnshownReports() const
{
    return std::any_of(m_unshown.begin(), m_unshown.end(), [](const CUnshownReports& unshown) {
        return unshown.m_rows || unshown.m_count || unshown.m_progress;
    });
}

// The rows, count and progress taken since they were last shown.
void CDatabasesPanel::ShowNewRows(Source source)
{
    CUnshownReports& unshown = m_unshown[source];
    if (std::exchange(unshown.m_rows, false)) {
        CDBInterface& table = *m_searchers[source];
        table.setUpdatesEnabled(true);
        table.scrollToBottom();
    }
    if (unshown.m_count)
        ShowHitCount(source, *std::exchange(unshown.m_count, std::nullopt));
    if (unshown.m_progress)
        ProgressChanged(source, *std::exchange(unshown.m_progress, std::nullopt));
}

// The rows go in with the table neither sorting nor repainting, to be shown
// later (ShowNewRows); rows of a running search are in arrival order, so
// the newest is the last.  The count and the progress show the last ones
// reported.  The end of the search follows once the reports before it are
// done, in a slice with most of its time left: the sort and the notice take
// a while.
void CDatabasesPanel::ProcessPendingReports(Source source,
                                            std::chrono::steady_clock::time_point deadline)
{
    using Kind = CSearchReport::Kind;
    CSearchReportInbox& inbox = *m_inboxes[source];
    CDBInterface& table = *m_searchers[source];
    CUnshownReports& unshown = m_unshown[source];
    bool inserting = false;
    int nextRow = 0; // rows from here to the table's end are made and still empty
    int done = 0;
    for (CSearchReport* pReport = inbox.Oldest();
         pReport != nullptr && pReport->m_kind != Kind::Complete; pReport = inbox.Oldest()) {
        if (pReport->m_kind == Kind::Hit) {
            if (!std::exchange(inserting, true)) {
                table.setSortingEnabled(false);
                table.setUpdatesEnabled(false);
                nextRow = table.rowCount();
            }
            if (nextRow == table.rowCount())
                table.setRowCount(nextRow + kRowsMadeAtOnce);
            SetHitRow(source, nextRow++, pReport->m_hit);
        } else if (pReport->m_kind == Kind::Count) {
            unshown.m_count = pReport->m_value;
        } else if (pReport->m_kind == Kind::Progress) {
            unshown.m_progress = pReport->m_value;
        } else if (pReport->m_kind == Kind::Clear) {
            ClearTable(source);
            inserting = false;
        }
        inbox.DropOldest();
        if (++done % kReportsPerClockCheck == 0 && std::chrono::steady_clock::now() >= deadline)
            break;
    }
    if (inserting) {
        table.setRowCount(nextRow); // the rows made and not needed
        m_hitOrders[source].SortAppended();
        unshown.m_rows = true;
    }
    const CSearchReport* pReport = inbox.Oldest();
    if (pReport != nullptr && pReport->m_kind == Kind::Complete &&
        std::chrono::steady_clock::now() + kInsertSlice / 2 < deadline) {
        const bool aborted = pReport->m_value != 0;
        inbox.DropOldest();
        FinishSearch(source, aborted); // its notice runs a modal loop: nothing is held across it
    }
}

// The table is not repainting and repaints whole when its new rows are
// shown, so its views need not hear of each cell set (a third of a row's
// time went to telling them).
void CDatabasesPanel::SetHitRow(Source source, int row, const CSearchHit& hit)
{
    CDBInterface& table = *m_searchers[source];
    const QSignalBlocker quiet(table.model());
    if (auto* pList = qobject_cast<CQMDList*>(&table)) // the reaction searcher too
        pList->SetHitRow(row, hit);
    else if (auto* pPdb = qobject_cast<CPDBList*>(&table))
        pPdb->SetHitRow(row, hit);
    else if (auto* pCsd = qobject_cast<CCSDList*>(&table))
        pCsd->SetHitRow(row, hit);
    else
        SetPlainHitRow(table, row, hit);
    for (int column = 0; column < table.columnCount(); ++column)
        if (QTableWidgetItem* pItem = table.item(row, column))
            pItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (const QTableWidgetItem* pFirst = table.item(row, 0))
        m_hitOrders[source].Append(pFirst->text());
}

void CDatabasesPanel::ShowHitCount(Source source, int hits)
{
    m_statusPages[source].m_pHits->setText(QStringLiteral("Hit(s) = ") + QString::number(hits));
}

void CDatabasesPanel::ProgressChanged(Source source, int percent)
{
    SetProgressValue(*m_statusPages[source].m_pProgress, percent);
}

// The status line follows at once; the preview reads an entry and repaints,
// and follows once the events waiting now are done.  It is queued as an
// event, not a timer: events go before the window's repaint, so the new row
// and its preview are drawn in one pass.  The row is the table's current
// row, not the item's: once the table is sorted, an item finds its own row
// by a search through every cell of the table.
void CDatabasesPanel::CurrentItemChanged(Source source, QTableWidgetItem* pCurrent)
{
    if (CurrentSearcher() != m_searchers[source])
        return;
    const CDBInterface& table = *m_searchers[source];
    const int nameColumn = source == kCsd ? 1 : 0;
    const int row = table.currentRow();
    const QTableWidgetItem* pName =
        pCurrent == nullptr || row < 0 ? nullptr : table.item(row, nameColumn);
    m_pStatusLabel->SetText(pName == nullptr ? QString() : pName->text());
    if (std::exchange(m_pendingPreviewSource, source) < 0)
        QMetaObject::invokeMethod(this, &CDatabasesPanel::ShowCurrentHit, Qt::QueuedConnection);
}

// The preview of the current row of the source as it is now: the rows may
// have changed or gone since the change was reported.
void CDatabasesPanel::ShowCurrentHit()
{
    const int pending = std::exchange(m_pendingPreviewSource, -1);
    if (pending < 0 || CurrentSearcher() != m_searchers[pending])
        return;
    const Source source = Source(pending);
    const CDBInterface& table = *m_searchers[source];
    const int row = table.currentRow();
    const QTableWidgetItem* pFirst = row < 0 ? nullptr : table.item(row, 0);
    if (source == kCsd) {
        const QTableWidgetItem* pFile = pFirst ? table.item(row, 2) : nullptr;
        if (pFirst == nullptr)
            ShowCsdHit(QString(), QString());
        else if (pFile != nullptr)
            ShowCsdHit(pFile->text(), pFirst->text());
        return;
    }
    if (source == kPdb) {
        const auto* pPdb = qobject_cast<const CPDBList*>(&table);
        bool ok = false;
        const qulonglong model = pFirst ? pFirst->data(Qt::UserRole).toULongLong(&ok) : 0;
        ShowPdbHit(pPdb != nullptr && ok ? pPdb->Model(static_cast<int>(model)) : nullptr);
        return;
    }
    ShowIndexHit(source, pFirst == nullptr ? CRecordHandle() : ItemRecordHandle(*pFirst));
}

// ---- the preview ----

void CDatabasesPanel::ShowIndexHit(Source source, const CRecordHandle& handle)
{
    const CNameDatabase& index = source == kMolecular ? *m_pMoleculeIndex : *m_pReactionIndex;
    const CIndexRecord* pRecord = index.Resolve(handle);
    if (pRecord == nullptr) {
        ClearPreview();
        return;
    }
    CMolecule& preview = m_pPreview->PreviewMolecule();
    preview.Reset();
    CStream entry;
    if (entry.OpenFile(index.EntryFilePath(*pRecord), "r") && pRecord->m_offset >= 0 &&
        pRecord->m_offset < entry.GetSize() && entry.Seek(pRecord->m_offset, SEEK_SET) == 0) {
        CMsgBox messages;
        messages.m_pParent = this;
        (void)preview.ReadFromStream(entry, messages);
        (void)messages.Display();
        preview.SetModel(static_cast<uint32_t>(kModelBallAndWire), 0);
        preview.ResetView();
    }
    (void)preview.SetPicks({});
    auto* pList = qobject_cast<CQMDList*>(m_searchers[source]);
    if (pList != nullptr && (SearchFilters(source) & kSearchByStructure) != 0 &&
        preview.m_geometry.m_atoms.size() > 0 && pList->MatchQuery(preview)) {
        std::vector<CEntity*> matched;
        for (const auto& pAtom : preview.m_geometry.m_atoms)
            if (pAtom->m_pPartner != nullptr)
                matched.push_back(pAtom.get());
        (void)preview.SetPicks(matched);
    }
    m_previewSource = source;
    RepaintPreview();
}

void CDatabasesPanel::ShowPdbHit(const CMolecule* pModel)
{
    CMolecule& preview = m_pPreview->PreviewMolecule();
    preview.Reset();
    if (pModel != nullptr)
        preview.CopyGeometry(*pModel);
    m_previewSource = pModel == nullptr ? -1 : kPdb;
    RepaintPreview();
}

void CDatabasesPanel::ShowCsdHit(const QString& file, const QString& refcode)
{
    CMolecule& preview = m_pPreview->PreviewMolecule();
    preview.Reset();
    m_previewSource = -1;
    if (!file.isEmpty() && !refcode.isEmpty()) {
        CMsgBox messages;
        messages.m_pParent = this;
        if (preview.ReadSybylMol2(file.toLocal8Bit().toStdString(),
                                  refcode.toLocal8Bit().toStdString(), messages)) {
            preview.SetModel(static_cast<uint32_t>(kModelBallAndWire), 0);
            (void)preview.FindLigands();
            PickFocusMatch(preview);
            m_previewSource = kCsd;
        }
        preview.ResetView();
        m_pPreview->ScaleToFit();
    }
    RepaintPreview();
}

// The searched structure is the current focus molecule: the preview picks the
// atoms it matches, in the focus molecule's atom order.  The partners the
// match leaves are cleared again, so that neither molecule keeps a pointer
// into the other.
void CDatabasesPanel::PickFocusMatch(CMolecule& preview)
{
    const CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pFocus = pDocument == nullptr ? nullptr : pDocument->GetFocus();
    if (pFocus == nullptr)
        return;
    CMatchResult result;
    std::vector<CEntity*> matched;
    if (preview.MatchFragment(pFocus->m_geometry, 0, 1, result, false, 1, true))
        for (const auto& pAtom : pFocus->m_geometry.m_atoms)
            if (pAtom->m_pPartner != nullptr)
                matched.push_back(pAtom->m_pPartner);
    for (CFragment* pFragment : {&pFocus->m_geometry, &preview.m_geometry})
        for (const auto& pAtom : pFragment->m_atoms)
            pAtom->m_pPartner = nullptr;
    (void)preview.SetPicks(matched);
}

// ---- retrieval ----

std::vector<int> CDatabasesPanel::RowsToRetrieve(const CDBInterface& searcher)
{
    return SelectedRowsInColumn(searcher, 0);
}

void CDatabasesPanel::retrieveClicked()
{
    CDocumentWindow* pWindow = CQuorSession::MainWindow();
    if (pWindow == nullptr)
        return;
    if (CDBInterface* pSearcher = CurrentSearcher()) {
        const std::vector<int> rows = RowsToRetrieve(*pSearcher);
        if (rows.empty()) {
            (void)ShowMessage(0x20, "First, select compounds from the list.");
            return;
        }
        RetrieveRows(*pWindow, *pSearcher, rows);
    }
    UpdateControls();
    RefreshMainWindow(*pWindow);
}

void CDatabasesPanel::RetrieveRows(CDocumentWindow& window, CDBInterface& searcher,
                                   const std::vector<int>& rows)
{
    m_retrieving = true;
    UpdateControls();
    m_pTabs->setEnabled(false);
    searcher.setEnabled(false);
    CQuorDoc* pTarget = CQuorSession::CurrentDocument();
    const bool isNew = pTarget == nullptr || searcher.RetrieveToNewDocument();
    window.ViewTriggered();
    if (isNew) {
        pTarget = g_pSession == nullptr ? nullptr : g_pSession->NewDocument();
        pTarget = pTarget == nullptr ? nullptr : CQuorSession::CurrentDocument();
        if (pTarget != nullptr) {
            pTarget->DeleteMolecule(-1, false);
            pTarget->m_coupled = 1;
            pTarget->SetModified(0x20);
        }
    }
    if (pTarget != nullptr) {
        // Events run between hits, and the user may close the target meanwhile:
        // its guard tells, where its address (perhaps reused) would not.
        const std::weak_ptr<const void> alive = pTarget->LifeGuard();
        for (int row : rows) {
            if (alive.expired())
                break;
            (void)searcher.Retrieve(pTarget, row); // it tells the user of a failure
            QApplication::processEvents();
            if (!m_retrieving)
                break;
        }
        if (alive.expired()) {
            // nothing of the target is left to close or retitle
        } else if (isNew && pTarget->MoleculeCount() == 0) {
            if (CQuorSession::MakeCurrent(pTarget) == 0)
                window.CloseTriggered();
        } else {
            pTarget->UpdateWindowTitle(false);
        }
    }
    m_retrieving = false;
    UpdateControls();
    m_pTabs->setEnabled(true);
    searcher.setEnabled(true);
}

void CDatabasesPanel::RefreshMainWindow(CDocumentWindow& window)
{
    window.UpdateGL();
    window.RefreshAnimateBar();
    window.RefreshPropertyPanel();
    window.RefreshSurfacesPanel();
    window.RefreshSpectraPanel();
    window.UpdateMenus();
}

// ---- closing and geometry ----

void CDatabasesPanel::closeEvent(QCloseEvent* pEvent)
{
    SaveGeometry();
    QDockWidget::closeEvent(pEvent);
    emit closed();
}

void CDatabasesPanel::SaveGeometry()
{
    if (!isFloating())
        return; // docked, the main window's layout places it
    QSettings settings;
    if (isMaximized()) {
        showNormal();
        settings.setValue("DBWindowPosition", normalGeometry().topLeft());
        settings.setValue("DBWindowSize", normalGeometry().size());
        return;
    }
    settings.setValue("DBWindowPosition", pos());
    settings.setValue("DBWindowSize", size());
}

void CDatabasesPanel::RestoreGeometry()
{
    if (!isFloating())
        return;
    QSettings settings;
    const QRect normal = normalGeometry();
    const QPoint position = settings.value("DBWindowPosition", normal.topLeft()).toPoint();
    const QSize extent = settings.value("DBWindowSize", normal.size()).toSize();
    move(position);
    resize(extent);
    move(position);
}
