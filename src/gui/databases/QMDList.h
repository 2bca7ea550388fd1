#pragma once

// The searcher of the molecular database: the table of its hits and the
// search of the molecular name index by structure (exact or substructure),
// name, formula, weight or isomer of the query, on a worker thread of its own.
// Records are filtered by method, data and directory with the options of the
// preferences record, read when a search starts.  A hit row retrieves its
// record group from the entry file into a new molecule of a document.
// The reaction database's searcher is built on this one (QRDList.h): its
// style, options and structure passes come through the protected hooks.
#include "core/model/EntityArena.h"
#include "core/model/Geometry.h"
#include "gui/common/NameDatabase.h"
#include "gui/databases/DBInterface.h"
#include "gui/databases/KeyGraphQuery.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CFragment;
class CIndexEntry;
class CKeyDegreeScreen;

// Search kinds in the high byte of "QCDFilters2".
constexpr uint32_t kSearchByStructure = 0x01000000;
constexpr uint32_t kSearchByName = 0x02000000;
constexpr uint32_t kSearchByFormula = 0x04000000;
constexpr uint32_t kSearchByWeight = 0x08000000;
constexpr uint32_t kSearchForIsomers = 0x10000000;

class CQMDList : public CDBInterface
{
    Q_OBJECT

public:
    // Elements a formula counts (atomic numbers 0..111).
    static constexpr int kFormulaElements = 112;
    // The method bits this list knows; a record's other bits count as "Other".
    static constexpr uint32_t kMethodMask = 0xF3F;

    // Searches the index (the program's molecular index unless a test gives
    // its own, which must outlive the list).
    explicit CQMDList(QWidget* pParent = nullptr, CNameDatabase& index = MoleculeNameIndex());
    // Stops and joins a running search.
    ~CQMDList() override;

    int HitsFound() const override { return m_hitCount; }
    int Progress() const override { return m_progress; }
    bool IsSearching() const override { return m_searching; }
    bool IsStopRequested() const override { return m_stopRequested; }
    void StopSearch() override;
    bool Retrieve(CQuorDoc* pDocument, int row) override;
    void LoadHit(CMolecule* pMolecule, const QString& id) override;
    int Search(CQuorDoc* pDocument) override;
    void SearchOptions() override;
    bool CheckAvailable() override { return true; }
    void RetrieveOptions() override;
    bool RetrieveToNewDocument() const override;
    int HitCount() const override { return rowCount(); }

    // Sets the cells of an empty row to a hit's (the panel does so for each
    // hitAdded): one column per text from text 3 on, the record handle with
    // the name cell.  The table must not be sorting.
    void SetHitRow(int row, const CSearchHit& hit);
    // Appends the row of a hit.
    void AppendHitRow(const CSearchHit& hit);
    // The name of the current row; empty without one.
    QString CurrentHitName() const;
    // Whether the last structure query (as prepared, else as drawn) is a
    // substructure of the molecule; the matched atoms of both are partnered.
    bool MatchQuery(CMolecule& molecule);
    // Shows the "Origin" column while "TestMode" is on.
    void UpdateOriginColumn();

    // Reads a formula from the position on ("C6H6", "CH3(CH2)2CH3"): counts
    // per atomic number and the weight are added to.  Stops, keeping what it
    // read, at a character that continues no formula; false at a letter that
    // starts no element symbol or a group left open.
    static bool ParseFormula(const std::string& text, size_t& position, double& weight,
                             int counts[kFormulaElements]);
    // The formula of the text in canonical form (carbon first, then by atomic
    // number, every count written: "C1H4") and its weight.
    static std::string CanonicalFormula(const std::string& text, double& weight);
    // Atoms per atomic number (0..103) read from the atoms of a SMILES text:
    // bracket atoms by their whole symbol, the others from the organic subset.
    // Never fewer than the text holds.
    static void CountKeyElements(const std::string& key, int counts[CGeometry::kCountedElements]);
    // The rings a SMILES text closes with ring-closure numbers outside
    // brackets ("1", "%12"): for one written in full, its bonds less its
    // atoms plus its parts.
    static int CountKeyRingClosures(const std::string& key);

    // Entries of the last substructure scan that passed every cheaper test
    // and reached the atom-by-atom match (benchmarks show the screen's share).
    int SubstructureCandidates() const { return m_substructureCandidates; }

    // Tests: called by the worker at every entry of a scan, before it looks
    // at the stop request.
    void SetScanSeam(std::function<void()> seam) { m_scanSeam = std::move(seam); }
    // Tests and benchmarks: the threads a substructure scan reads and matches
    // keys on; 0 (the default) for one per processor the program may use.
    void SetScanThreads(size_t threads) { m_scanThreads = threads; }

signals:
    void complete(bool stopped);
    void clearHits();
    void hitAdded(CSearchHit hit);
    void hitsChanged(int hits);
    void progressChanged(int percent);

protected:
    // The options of one search, read from the preferences when it starts.
    struct COptions
    {
        uint32_t m_filters = 0;
        uint32_t m_dataMask = 0;
        uint32_t m_directoryMask = 0;
    };

    // What sets a searcher of this design apart from the molecular one.
    struct CListStyle
    {
        int m_columns = 5;                   // "Name", "Weight", "Smiles", "Basis" and "Origin"
        bool m_sortedByName = true;          // the table starts sorted by column 0
        uint32_t m_methodMask = kMethodMask; // a record's other method bits count as "Other"
        bool m_normalizesQuery = true;       // charge-separated groups of the query normalised
        bool m_reportsOrigin = true;         // text 7 of a hit
        const char* m_kind = "molecular";    // the database's kind, as messages name it
    };

    CQMDList(QWidget* pParent, CNameDatabase& index, const CListStyle& style);

    // The options of the search about to start.
    virtual COptions ReadOptions() const;
    // The structure search of the worker: the query as it stands, once.
    virtual void SearchByStructure();
    // The hits of the entry whose key is the query's SMILES, when there is one.
    virtual void LookUpExactly(const std::string& key);
    // The hits of an entry of the substructure scan that contains the query.
    virtual void ReportCandidate(const CIndexEntry& entry, const std::string& key);

    // One search of the current query: an exact look-up, or a substructure
    // scan when the query has wild free valences (which it leaves as hydrogens).
    void SearchStructureOnce();
    void StopAndJoin();
    bool PassesFilters(const CIndexRecord& record) const;
    void ReportProgress(int percent);
    void ReportHit(const CIndexRecord& record, const CIndexEntry& entry, const std::string& smiles);

    CNameDatabase& m_index;
    COptions m_options;
    std::atomic<int> m_progress{0};
    // Scans report (done + n) / steps of the work; steps 0 stands for the
    // entry count.  A search of several scans sets both before each.
    size_t m_scanDone = 0;
    size_t m_scanSteps = 0;
    std::unique_ptr<CMolecule> m_pQuery;
    std::unique_ptr<CMolecule> m_pScratch; // the worker's molecule built from a key

private:
    // One signal of the worker, waiting to be emitted on the GUI thread.
    struct CReport
    {
        enum class Kind
        {
            Clear,
            Hit,
            Progress,
            Complete
        };
        Kind m_kind = Kind::Clear;
        int m_value = 0; // the hit count, the percent, or whether stopped
        CSearchHit m_hit;
    };

    // The worker's signals reach the GUI thread in batches, in the order the
    // worker made them: one posted event per batch rather than one per
    // signal, as a scan may find tens of thousands of hits.  A batch is
    // posted at once for the start and the end of a search, otherwise once
    // kDeliveryInterval has passed since the last (each post wakes the GUI
    // thread); FlushReports posts what waits once that time has passed.
    void PostReport(CReport report);
    void FlushReports();
    // Posts a delivery unless one is on its way or, for reports that are not
    // urgent, the last was posted too recently; the report lock is held.
    void PostDeliveryIfDue(bool urgent);
    void DeliverReports();

    void PrepareQuery(CMolecule& focus);
    void ClearUnmarkedFreeValences();
    void SearchThread();
    void RunSearch();
    // What a substructure scan asks of every key before matching it.
    struct CScanScreens
    {
        double m_minimumWeight = 0.0;
        uint64_t m_words[3] = {0, 0, 0};
        int m_counts[CGeometry::kCountedElements] = {};
        int m_rings = 0;
        const CKeyDegreeScreen* m_pDegrees = nullptr;
        const CKeyGraphQuery* m_pGraphQuery = nullptr;
    };
    // What one thread of a scan matches with: its own copy of the query and
    // the fragment a key is read into (to make its graph, or to match it when
    // it has none), and its graph-matching state.  The fragment's atoms and
    // bonds come from the slot's arena: a first search reads tens of
    // thousands of keys, and the heap's allocation and freeing of each atom
    // and bond was a third of that.
    struct CScanSlot
    {
        std::unique_ptr<CFragment> m_pQuery;
        std::unique_ptr<CEntityArena> m_pArena;
        std::unique_ptr<CFragment> m_pScratch;
        CKeyGraphQuery::CState m_graphState;
    };
    void ScanSubstructures(double minimumWeight);
    // Whether the entry passes the screens and its key holds the query: its
    // graph (made on the first need, in the slot's scratch fragment) matched
    // when it has one, else the key read into the scratch fragment and
    // matched against the slot's query copy (matching marks both).  Called
    // on several threads at once, each with its own slot.
    bool KeyHoldsQuery(const CEntryScanRow& row, const CScanScreens& screens, CScanSlot& slot);
    // Whether the key's text passes the screens: the query's screened
    // elements, each as often, its rings and its atoms' neighbour counts.
    static bool KeyTextMayHold(const std::string& key, const CScanScreens& screens);
    bool GraphHoldsQuery(const std::string& key, const CKeyGraph& graph,
                         const CScanScreens& screens, CScanSlot& slot);
    size_t ScanThreadCount(size_t entries) const;
    void SearchByName();
    void SearchByFormula();
    void SearchByWeight();
    void ScanByWeight(double weight, const std::string& upperFormula);
    CMolecule& ScratchFromKey(const std::string& key);

    // The record filters and the entry tests of the scans.
    bool PassesMethod(const CIndexRecord& record) const;
    bool PassesData(const CIndexRecord& record) const;
    bool PassesDirectory(const CIndexRecord& record) const;
    bool SomeRecordPasses(const CIndexEntry& entry,
                          bool (CQMDList::*test)(const CIndexRecord&) const) const;
    // Whether the scan goes on to entry n (1-based) of total: the seam, the
    // stop request, then the progress step.
    bool StepScan(size_t n, size_t total);
    // The first passing record of each conformer group becomes a hit.
    void ReportGroups(const CIndexEntry& entry, const std::string& smiles);

    CListStyle m_style;
    std::thread m_worker;
    std::atomic<bool> m_searching{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<int> m_substructureCandidates{0};
    // What the worker reads: set by Search before the worker starts.
    std::string m_workText;
    std::unique_ptr<CMolecule> m_pQueryAsDrawn;
    std::unique_ptr<CMolecule> m_pQueryPrepared;
    std::function<void()> m_scanSeam;
    size_t m_scanThreads = 0;
    std::mutex m_reportLock; // guards the three below
    std::vector<CReport> m_reports;
    bool m_deliveryPosted = false; // a DeliverReports is on its way
    std::chrono::steady_clock::time_point m_lastPost;
};
