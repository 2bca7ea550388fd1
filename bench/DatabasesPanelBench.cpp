// The databases panel under a stream of hits and a run of row changes (a
// plain main printing times and ratios; the panel is shown, so it needs a
// display: run it under xvfb-run):
//   - a searcher of the benchmark streams 50,000 hits from its worker as fast
//     as it can: the time to `complete` and the heap per row beside the same
//     rows inserted into a bare QTableWidget in a loop (goal: within 1.5x);
//   - the longest gap of the GUI event loop while the hits arrive (from the
//     search's start until its last row is in), measured by a 1 ms timer,
//     beside the longest gap with no hits arriving (goal: within 20x); the
//     longest gap up to the notice, the end's sort included, is printed too;
//   - the end of the search, from the last row in to the notice (the rows
//     sorted on their first column), and a sort of the table by another
//     column, each beside std::stable_sort of the same 50,000 texts (ratios
//     printed);
//   - the preview's latency per row change over an index of 10,000 entries,
//     from the change until the new row and its preview are shown, beside
//     the time to read the same entry alone.  Parts of it are not the
//     panel's: a bare QTableWidget of the same rows and size showing the same
//     row change (the jump scrolls, so Qt paints the whole table again), one
//     frame of the same entry's preview drawn again on its own (the drawing
//     of the 3-D view, on this machine's GL), and what drawing the two in
//     one turn costs beyond each alone: a bare table and a bare preview side
//     by side in one window, each change reading the entry and drawing both.
//     All are measured beside it and printed; what the row change and the
//     frame drawn after it cost beyond the bare pair's, the entry's read
//     counted in, is the panel's own part (goal: within 3x the entry read).
//     The frame after is counted on both sides because what a change leaves
//     undone (the display server's copies, the caches) falls into it, and
//     not alike: the bare pair's next frame takes 0.2-0.4 ms longer than the
//     panel's.  The row change alone beyond the pair's is printed too.  The panel, the bare table and
//     the bare pair take their changes in turns, ten blocks each, so that a
//     drift of the machine's load falls on all three alike.  The frame alone
//     is drawn again with warm caches; the same frame after a pass over 8 MB
//     of other memory is printed beside it.
#include "BenchTempDir.h"
#include "NameIndexFiles.h"
#include "core/model/Entity.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "gui/common/NameDatabase.h"
#include "gui/databases/DBInterface.h"
#include "gui/databases/DatabasesPanel.h"
#include "gui/databases/DatabasesPanelFragment3D.h"
#include "gui/databases/HitRows.h"
#include "gui/databases/QMDList.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorSession.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QTableWidget>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHits = 50000;
constexpr int kIndexEntries = 10000;
constexpr int kRowChanges = 300;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The texts of hit i: a name in scrambled order, a weight, a SMILES, a method.
CSearchHit HitOf(int i)
{
    CSearchHit hit;
    const int scrambled = static_cast<int>((static_cast<long long>(i) * 7919) % kHits);
    hit.m_text3 = QStringLiteral("compound %1").arg(scrambled, 6, 10, QLatin1Char('0'));
    hit.m_text4 = QString::number(100.0 + (scrambled % 9973) * 0.037, 'f', 3);
    hit.m_text5 = QStringLiteral("CC(C)C%1O").arg(i % 97);
    hit.m_text6 = QStringLiteral("AM1");
    return hit;
}

// A searcher whose worker emits kHits hits and then its end, as fast as it can.
class CStreamingSearcher : public CDBInterface
{
    Q_OBJECT

public:
    CStreamingSearcher() { setColumnCount(4); }
    ~CStreamingSearcher() override { Join(); }

    int HitsFound() const override { return m_found; }
    int Progress() const override { return 0; }
    bool IsSearching() const override { return m_searching; }
    bool IsStopRequested() const override { return false; }
    void StopSearch() override {}
    bool Retrieve(CQuorDoc*, int) override { return false; }
    void LoadHit(CMolecule*, const QString&) override {}
    int Search(CQuorDoc*) override
    {
        Join();
        emit clearHits();
        m_searching = true;
        m_worker = std::thread([this]() {
            for (int i = 0; i < kHits; ++i) {
                m_found = i + 1;
                emit hitsChanged(i + 1);
                emit hitAdded(HitOf(i));
            }
            m_searching = false;
            emit complete(false);
        });
        return 0;
    }
    void SearchOptions() override {}
    bool CheckAvailable() override { return true; }
    void RetrieveOptions() override {}
    bool RetrieveToNewDocument() const override { return false; }
    int HitCount() const override { return rowCount(); }

    void Join()
    {
        if (m_worker.joinable())
            m_worker.join();
    }

signals:
    void complete(bool stopped);
    void clearHits();
    void hitAdded(CSearchHit hit);
    void hitsChanged(int hits);
    void progressChanged(int percent);
    void outputRefresh();
    void outputAppend(QString text);

private:
    std::thread m_worker;
    std::atomic<bool> m_searching{false};
    std::atomic<int> m_found{0};
};

// Presses a notice's button and notes when it was asked: the end of a search.
class CNoticeTimer : public CModalAnswerer
{
public:
    void Answer(QDialog& dialog) override
    {
        m_askedAt = Clock::now();
        ++m_notices;
        dialog.accept();
        if (m_pLoop != nullptr)
            m_pLoop->quit();
    }
    std::optional<QString> AnswerPath(const QString&) override { return std::nullopt; }

    QEventLoop* m_pLoop = nullptr;
    Clock::time_point m_askedAt;
    int m_notices = 0;
};

// The longest interval between the ticks of a 1 ms timer while it runs.
class CGapMeter
{
public:
    CGapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() {
            const Clock::time_point now = Clock::now();
            m_longest = std::max(m_longest, Seconds(now - m_last));
            m_last = now;
        });
    }
    void Start()
    {
        m_longest = 0.0;
        m_last = Clock::now();
        m_timer.start();
    }
    // The longest gap so far, the one running now included.
    double LongestSoFar() const { return std::max(m_longest, Seconds(Clock::now() - m_last)); }
    double Stop()
    {
        m_timer.stop();
        m_longest = LongestSoFar();
        return m_longest;
    }

private:
    QTimer m_timer;
    Clock::time_point m_last;
    double m_longest = 0.0;
};

// The same rows into a bare table, then sorting switched on as the panel does.
double FillBare(QTableWidget& table)
{
    const Clock::time_point start = Clock::now();
    table.setSortingEnabled(false);
    for (int i = 0; i < kHits; ++i) {
        const CSearchHit hit = HitOf(i);
        const int row = table.rowCount();
        table.insertRow(row);
        const QString* texts[] = {&hit.m_text3, &hit.m_text4, &hit.m_text5, &hit.m_text6};
        for (int column = 0; column < 4; ++column)
            table.setItem(row, column, new QTableWidgetItem(*texts[column]));
    }
    table.setSortingEnabled(true);
    return Seconds(Clock::now() - start);
}

// False when the table was not sorted on its first column at the notice.
bool StreamHits()
{
    CNameDatabase moleculeIndex;
    CNameDatabase reactionIndex;
    CDatabaseSearchers searchers;
    searchers.m_pMolecular = std::make_unique<CStreamingSearcher>();
    searchers.m_pReaction = std::make_unique<CStreamingSearcher>();
    auto pStreaming = std::make_unique<CStreamingSearcher>();
    CStreamingSearcher& streaming = *pStreaming;
    searchers.m_pPdb = std::move(pStreaming);
    searchers.m_pCsd = std::make_unique<CStreamingSearcher>();
    searchers.m_pMoleculeIndex = &moleculeIndex;
    searchers.m_pReactionIndex = &reactionIndex;
    CDatabasesPanel panel(nullptr, std::move(searchers));
    panel.Tabs()->setCurrentIndex(CDatabasesPanel::kPdb);
    panel.resize(900, 600);
    panel.show();
    QApplication::processEvents();

    CNoticeTimer notices;
    SetModalAnswerer(&notices);
    QEventLoop loop;
    notices.m_pLoop = &loop;
    CGapMeter gaps;

    // The event loop's own rhythm with nothing arriving.
    gaps.Start();
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    const double idleGap = gaps.Stop();

    // The last row in: the end of the search follows.  The panel makes rows
    // in blocks and fills them in the same turn: the block that holds the
    // last row marks it.
    Clock::time_point lastRowAt;
    double arrivalGap = 0.0;
    QObject::connect(streaming.model(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int, int last) {
                         if (last >= kHits - 1 && lastRowAt == Clock::time_point{}) {
                             lastRowAt = Clock::now();
                             arrivalGap = gaps.LongestSoFar();
                         }
                     });

    const size_t heapBefore = HeapInUse();
    gaps.Start();
    const Clock::time_point start = Clock::now();
    panel.searchClicked();
    loop.exec();
    const double busyGap = gaps.Stop();
    const double panelSeconds = Seconds(notices.m_askedAt - start);
    const double endSeconds = Seconds(notices.m_askedAt - lastRowAt);
    streaming.Join();
    const double panelBytes =
        static_cast<double>(HeapInUse() - std::min(HeapInUse(), heapBefore)) / kHits;
    SetModalAnswerer(nullptr);
    if (streaming.rowCount() != kHits || notices.m_notices != 1) {
        std::fprintf(stderr, "the panel has %d rows and %d notices\n", streaming.rowCount(),
                     notices.m_notices);
        std::exit(1);
    }

    int unsortedRow = 0;
    for (int row = 1; row < kHits && unsortedRow == 0; ++row)
        if (streaming.item(row, 0)->text() < streaming.item(row - 1, 0)->text())
            unsortedRow = row;
    std::vector<QString> names;
    names.reserve(kHits);
    for (int i = 0; i < kHits; ++i)
        names.push_back(HitOf(i).m_text3);
    Clock::time_point sortStart = Clock::now();
    std::stable_sort(names.begin(), names.end());
    const double namesSort = Seconds(Clock::now() - sortStart);

    // The sort of the panel's table by another column beside the same texts.
    std::vector<QString> weights;
    weights.reserve(kHits);
    for (int row = 0; row < kHits; ++row)
        weights.push_back(streaming.item(row, 1)->text());
    sortStart = Clock::now();
    streaming.sortItems(1, Qt::AscendingOrder);
    const double tableSort = Seconds(Clock::now() - sortStart);
    sortStart = Clock::now();
    std::stable_sort(weights.begin(), weights.end());
    const double plainSort = Seconds(Clock::now() - sortStart);
    if (streaming.item(0, 1)->text() != weights.front()) {
        std::fprintf(stderr, "the sorted table does not start with the least text\n");
        std::exit(1);
    }

    double bareSeconds = 0.0;
    double bareBytes = 0.0;
    {
        QTableWidget bare(0, 4);
        bare.resize(900, 600);
        bare.show();
        QApplication::processEvents();
        const size_t before = HeapInUse();
        bareSeconds = FillBare(bare);
        bareBytes = static_cast<double>(HeapInUse() - std::min(HeapInUse(), before)) / kHits;
    }

    std::printf("%d hits streamed to the panel: %.3f s, %.0f heap bytes a row\n", kHits,
                panelSeconds, panelBytes);
    std::printf("the same rows into a bare table: %.3f s, %.0f heap bytes a row\n", bareSeconds,
                bareBytes);
    std::printf("ratio time panel/bare: %.2f (goal within 1.5x); memory: %.2f\n",
                panelSeconds / bareSeconds, panelBytes / bareBytes);
    std::printf("longest event-loop gap: %.4f s while hits arrive, %.4f s idle: ratio %.1f "
                "(goal within 20x)\n",
                arrivalGap, idleGap, arrivalGap / idleGap);
    std::printf("longest event-loop gap up to the notice, the end's sort included: %.4f s: "
                "ratio %.1f\n",
                busyGap, busyGap / idleGap);
    std::printf("end of the search, last row in to the notice, the %d rows sorted: %.4f s, "
                "std::stable_sort of their names %.4f s: ratio %.1f\n",
                kHits, endSeconds, namesSort, endSeconds / namesSort);
    std::printf("sort of %d rows by another column: table %.4f s, std::stable_sort %.4f s: "
                "ratio %.1f\n",
                kHits, tableSort, plainSort, tableSort / plainSort);
    if (unsortedRow != 0)
        std::fprintf(stderr, "at the notice the table was not sorted on its first column: row %d\n",
                     unsortedRow);
    return unsortedRow == 0;
}

// Entries of small molecules, 10,000 SMILES made of a head, a chain, a tail
// and a ring.
std::vector<std::string> IndexSmiles()
{
    const char* const heads[] = {"", "O", "N", "Cl", "F", "OC", "NC", "C(=O)O", "C#N", "S"};
    const char* const tails[] = {"", "O", "N", "Br", "F", "CO", "CN", "C(=O)N", "C=O", "SC"};
    const char* const rings[] = {"", "c1ccccc1", "C1CC1", "C1CCOCC1"};
    std::vector<std::string> smiles;
    for (const char* ring : rings)
        for (int chain = 1; chain <= 25; ++chain)
            for (const char* head : heads)
                for (const char* tail : tails)
                    smiles.push_back(std::string(head) + std::string(chain, 'C') + ring + tail);
    smiles.resize(kIndexEntries);
    return smiles;
}

// The row the k-th change of the run goes to: jumps over the whole table.
int RowOfChange(int k, int rows)
{
    return static_cast<int>((static_cast<long long>(k) * 7919) % rows);
}

// A bare table holding the same texts as the list, showing the same cells:
// the same size, headers, column widths, hidden columns, row height, grid
// and selection of whole rows.
void CopyIntoBareTable(QTableWidget& bare, const QTableWidget& list, int rows)
{
    bare.setRowCount(rows);
    bare.setColumnCount(list.columnCount());
    for (int column = 0; column < list.columnCount(); ++column) {
        bare.setColumnWidth(column, list.columnWidth(column));
        bare.setColumnHidden(column, list.isColumnHidden(column));
        if (const QTableWidgetItem* pHeader = list.horizontalHeaderItem(column))
            bare.setHorizontalHeaderItem(column, new QTableWidgetItem(pHeader->text()));
    }
    bare.verticalHeader()->setHidden(list.verticalHeader()->isHidden());
    bare.verticalHeader()->setDefaultSectionSize(list.verticalHeader()->defaultSectionSize());
    bare.horizontalHeader()->setStretchLastSection(list.horizontalHeader()->stretchLastSection());
    bare.horizontalHeader()->setSortIndicatorShown(list.horizontalHeader()->isSortIndicatorShown());
    bare.horizontalHeader()->setSortIndicator(list.horizontalHeader()->sortIndicatorSection(),
                                              list.horizontalHeader()->sortIndicatorOrder());
    bare.setShowGrid(list.showGrid());
    bare.setSelectionBehavior(list.selectionBehavior());
    bare.setSelectionMode(list.selectionMode());
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < list.columnCount(); ++column)
            if (const QTableWidgetItem* pItem = list.item(row, column))
                bare.setItem(row, column, new QTableWidgetItem(pItem->text()));
    bare.setFont(list.font());
    bare.resize(list.size());
}

// The entry of the row's first cell read into the molecule, as the preview
// reads it; aborts when it cannot.
void ReadRowEntry(const QTableWidget& list, int row, const CNameDatabase& index,
                  CMolecule& molecule)
{
    const CIndexRecord* pRecord = index.Resolve(ItemRecordHandle(*list.item(row, 0)));
    CStream entry;
    CMsgBox messages;
    if (pRecord == nullptr || !entry.OpenFile(index.EntryFilePath(*pRecord), "r") ||
        entry.Seek(pRecord->m_offset, SEEK_SET) != 0 || !molecule.ReadFromStream(entry, messages))
        std::abort();
}

// The same row changes with nothing of the panel in them: a bare table of the
// list's rows and a bare preview of the panel's preview size side by side in
// one window.  A change selects the row, reads its entry into the preview,
// shown as the panel shows it, and waits until both are drawn.  What it costs
// beyond the bare table's change, the frame and the read alone is what
// drawing both in one turn costs on this machine (the caches each leaves to
// the other, the display server's copies), whoever draws them.
class CBarePair
{
public:
    CBarePair(const QTableWidget& list, int rows, QSize previewSize)
    {
        m_pTable = new QTableWidget(&m_window);
        CopyIntoBareTable(*m_pTable, list, rows);
        m_pPreview = new CDatabasesPanelFragment3D(&m_window);
        m_pPreview->setGeometry(m_pTable->width(), 0, previewSize.width(), previewSize.height());
        m_window.resize(m_pTable->width() + previewSize.width(),
                        std::max(m_pTable->height(), previewSize.height()));
        m_window.show();
    }
    QWidget& Window() { return m_window; }
    // The time until the row and its entry are shown.
    double Change(const QTableWidget& list, int row, const CNameDatabase& index)
    {
        const Clock::time_point start = Clock::now();
        m_pTable->setCurrentCell(row, 0);
        CMolecule& molecule = m_pPreview->PreviewMolecule();
        molecule.Reset();
        ReadRowEntry(list, row, index, molecule);
        molecule.SetModel(static_cast<uint32_t>(kModelBallAndWire), 0);
        molecule.ResetView();
        m_pPreview->update();
        QApplication::processEvents();
        return Seconds(Clock::now() - start);
    }
    // The time of the preview's frame drawn again alone.
    double Frame()
    {
        const Clock::time_point start = Clock::now();
        m_pPreview->repaint();
        return Seconds(Clock::now() - start);
    }

private:
    QWidget m_window;
    QTableWidget* m_pTable = nullptr;
    CDatabasesPanelFragment3D* m_pPreview = nullptr;
};

// Brings the window over the others and lets it draw what that uncovered.
void BringToTop(QWidget& window)
{
    window.raise();
    for (int turn = 0; turn < 5; ++turn) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Runs change(k, timed) for the run's changes in blocks, the contenders'
// windows in turn, each brought to the top and given one untimed change
// first: a drift of the machine's load falls on all of them alike.
void RunInTurns(const std::vector<std::pair<QWidget*, std::function<void(int, bool)>>>& contenders)
{
    constexpr int kBlocks = 10;
    for (int block = 0; block < kBlocks; ++block)
        for (const auto& [pWindow, change] : contenders) {
            BringToTop(*pWindow);
            change(block + kRowChanges, false);
            for (int k = block * kRowChanges / kBlocks; k < (block + 1) * kRowChanges / kBlocks;
                 ++k)
                change(k, true);
        }
}

void PreviewLatency()
{
    CBenchTempDir directory;
    {
        CNameIndexFiles files(directory.Path(), "bench");
        const std::vector<std::string> smiles = IndexSmiles();
        for (size_t i = 0; i < smiles.size(); ++i) {
            const std::string name = "entry " + std::to_string(i);
            CMolecule molecule(name, name);
            if (!molecule.ReadSmiles(smiles[i], "").empty() || !files.Add(molecule))
                std::abort();
        }
        if (!files.Close())
            std::abort();
    }
    CNameDatabase moleculeIndex;
    CNameDatabase reactionIndex;
    moleculeIndex.Start(directory.Path());
    if (!moleculeIndex.Wait())
        std::abort();
    CPreferences& preferences = GetPreferences();
    preferences.m_qcdFilters = kSearchByName | CQMDList::kMethodMask;
    preferences.m_qcdMask = 0;
    preferences.m_qcdDirectoryMask = 0xFFFFFFFFu;

    CDatabaseSearchers searchers;
    auto pList = std::make_unique<CQMDList>(nullptr, moleculeIndex);
    CQMDList& list = *pList;
    searchers.m_pMolecular = std::move(pList);
    searchers.m_pReaction = std::make_unique<CStreamingSearcher>();
    searchers.m_pPdb = std::make_unique<CStreamingSearcher>();
    searchers.m_pCsd = std::make_unique<CStreamingSearcher>();
    searchers.m_pMoleculeIndex = &moleculeIndex;
    searchers.m_pReactionIndex = &reactionIndex;
    CDatabasesPanel panel(nullptr, std::move(searchers));
    panel.resize(900, 600);
    panel.show();
    panel.Tabs()->setCurrentIndex(CDatabasesPanel::kMolecular);

    CNoticeTimer notices;
    SetModalAnswerer(&notices);
    QEventLoop loop;
    notices.m_pLoop = &loop;
    list.m_searchText = "entry";
    if (list.Search(nullptr) != 0)
        std::abort();
    loop.exec();
    SetModalAnswerer(nullptr);
    const int rows = list.rowCount();
    if (rows < kIndexEntries / 2) {
        std::fprintf(stderr, "only %d rows\n", rows);
        std::exit(1);
    }

    std::vector<double> changes(kRowChanges);
    std::vector<double> handlers(kRowChanges);
    std::vector<double> reads(kRowChanges);
    std::vector<double> frames(kRowChanges);
    auto panelChange = [&](int k, bool timed) {
        const int row = RowOfChange(k, rows);
        Clock::time_point start = Clock::now();
        list.setCurrentCell(row, 0);
        // The preview follows as a queued call, before the window's repaint.
        QCoreApplication::sendPostedEvents(&panel, QEvent::MetaCall);
        if (panel.HasPendingPreview())
            std::abort();
        const double handler = Seconds(Clock::now() - start);
        QApplication::processEvents(); // the repaint it scheduled
        const double change = Seconds(Clock::now() - start);
        // The same entry's frame again, on its own.
        start = Clock::now();
        panel.Preview()->repaint();
        const double frame = Seconds(Clock::now() - start);
        start = Clock::now();
        CMolecule molecule("read", "read");
        ReadRowEntry(list, row, moleculeIndex, molecule);
        if (timed) {
            reads[k] = Seconds(Clock::now() - start);
            handlers[k] = handler;
            changes[k] = change;
            frames[k] = frame;
        }
    };
    QTableWidget bareTable;
    CopyIntoBareTable(bareTable, list, rows);
    bareTable.show();
    std::vector<double> bare(kRowChanges);
    auto bareChange = [&](int k, bool timed) {
        const Clock::time_point start = Clock::now();
        bareTable.setCurrentCell(RowOfChange(k, rows), 0);
        QApplication::processEvents();
        if (timed)
            bare[k] = Seconds(Clock::now() - start);
    };
    CBarePair pair(list, rows, panel.Preview()->size());
    std::vector<double> pairChanges(kRowChanges);
    std::vector<double> pairFrames(kRowChanges);
    auto pairChange = [&](int k, bool timed) {
        const double change = pair.Change(list, RowOfChange(k, rows), moleculeIndex);
        const double frame = pair.Frame();
        if (timed) {
            pairChanges[k] = change;
            pairFrames[k] = frame;
        }
    };
    RunInTurns({{&panel, panelChange}, {&bareTable, bareChange}, {&pair.Window(), pairChange}});
    if (Median(pairFrames) < 0.5 * Median(frames)) {
        std::fprintf(stderr, "the bare preview drew %.6f s a frame against the panel's %.6f s\n",
                     Median(pairFrames), Median(frames));
        std::exit(1);
    }

    // The same entries' frames again, each after a pass over more memory
    // than the core's own cache holds: inside a row change the frame follows
    // the entry's read and the table's paint, and starts with the caches
    // holding those.  Printed beside the rest, not taken from the goal's part.
    std::vector<double> coldFrames;
    std::vector<char> sweep(size_t{8} << 20);
    BringToTop(panel);
    for (int k = 0; k < kRowChanges; ++k) {
        list.setCurrentCell(RowOfChange(k, rows), 0);
        QApplication::processEvents();
        for (size_t i = 0; i < sweep.size(); i += 64)
            ++sweep[i];
        const Clock::time_point start = Clock::now();
        panel.Preview()->repaint();
        coldFrames.push_back(Seconds(Clock::now() - start));
    }
    std::vector<double> beyondParts;
    std::vector<double> together;
    std::vector<double> ownParts;
    std::vector<double> changeParts;
    for (int k = 0; k < kRowChanges; ++k) {
        beyondParts.push_back(changes[k] - bare[k] - frames[k]);
        together.push_back(pairChanges[k] - bare[k] - pairFrames[k] - reads[k]);
        changeParts.push_back(changes[k] - pairChanges[k] + reads[k]);
        ownParts.push_back(changes[k] + frames[k] - pairChanges[k] - pairFrames[k] + reads[k]);
    }
    const double change = Median(changes);
    const double read = Median(reads);
    std::printf("preview per row change over %zu entries (%d rows): median %.6f s\n",
                moleculeIndex.EntryCount(), rows, change);
    std::printf("one entry read alone: median %.6f s: ratio %.2f\n", read, change / read);
    std::printf("the row change and the preview's read, without its repaint: median %.6f s: "
                "ratio %.2f\n",
                Median(handlers), Median(handlers) / read);
    std::printf("not the panel's: the same row change in a bare table of the same rows %.6f s "
                "(ratio %.2f), one frame of the entry's preview alone %.6f s (ratio %.2f)\n",
                Median(bare), Median(bare) / read, Median(frames), Median(frames) / read);
    std::printf("the row change beyond both: median %.6f s: ratio %.2f\n", Median(beyondParts),
                Median(beyondParts) / read);
    std::printf("not the panel's either: a bare table and a bare preview in one window, the same "
                "row change with the entry read and drawn %.6f s (ratio %.2f), its preview's "
                "frame alone %.6f s; beyond the bare table, that frame and the read %.6f s "
                "(ratio %.2f), what drawing both in one turn costs\n",
                Median(pairChanges), Median(pairChanges) / read, Median(pairFrames),
                Median(together), Median(together) / read);
    std::printf("the row change alone beyond the bare pair's, the entry's read counted in: "
                "median %.6f s: ratio %.2f\n",
                Median(changeParts), Median(changeParts) / read);
    std::printf("the panel's own part, the row change and the frame after it beyond the bare "
                "pair's, the entry's read counted in: median %.6f s: ratio %.2f (goal within "
                "3x)\n",
                Median(ownParts), Median(ownParts) / read);
    std::printf("for comparison: one frame of the preview alone after 8 MB of other memory "
                "traffic %.6f s, %.6f s over the frame alone (ratio %.2f)\n",
                Median(coldFrames), Median(coldFrames) - Median(frames),
                (Median(coldFrames) - Median(frames)) / read);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    CQuorSession session;
    g_pSession = &session;
    const bool sorted = StreamHits();
    PreviewLatency();
    g_pSession = nullptr;
    return sorted ? 0 : 1;
}

#include "DatabasesPanelBench.moc"
