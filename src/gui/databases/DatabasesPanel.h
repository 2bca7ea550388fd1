#pragma once

// The databases panel: one tool window over the four searchers (molecular,
// reaction, PDB and, while the CSD interface is on, CSD).  Each tab holds a
// searcher, which is also the table of its hits; around the tabs sit the
// preview of the current hit, a status line, a hit count and progress bar per
// source, the search field and the search and retrieve controls.  The main
// window creates it on first use and refreshes its status.
#include "gui/common/NameDatabase.h"
#include "gui/databases/DBInterface.h"
#include "gui/databases/HitOrder.h"

#include <QDockWidget>

#include <array>
#include <chrono>
#include <optional>
#include <memory>
#include <vector>

class CMolecule;
class CDatabasesPanelFragment3D;
class CSearchReportInbox;
class CStatusLine;
class CDocumentWindow;
class CQuorDoc;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidgetItem;
class QTextEdit;
class QTimer;
class QToolButton;

// The searchers a panel shows and the indexes the first two read.  The
// program's panel gets the real ones (DefaultDatabaseSearchers); tests give
// their own.  Each searcher declares the signals of CDBInterface's protocol.
struct CDatabaseSearchers
{
    std::unique_ptr<CDBInterface> m_pMolecular;
    std::unique_ptr<CDBInterface> m_pReaction;
    std::unique_ptr<CDBInterface> m_pPdb;
    std::unique_ptr<CDBInterface> m_pCsd;
    CNameDatabase* m_pMoleculeIndex = nullptr;
    CNameDatabase* m_pReactionIndex = nullptr;
};

CDatabaseSearchers DefaultDatabaseSearchers();

class CDatabasesPanel : public QDockWidget
{
    Q_OBJECT

public:
    // The sources in tab order; the CSD tab is the only one that comes and goes.
    enum Source
    {
        kMolecular = 0,
        kReaction = 1,
        kPdb = 2,
        kCsd = 3,
        kSourceCount = 4
    };

    explicit CDatabasesPanel(QWidget* pMainWindow);
    CDatabasesPanel(QWidget* pMainWindow, CDatabaseSearchers searchers);
    // Removes the CSD search's result files.
    ~CDatabasesPanel() override;

    // Brings the CSD tab in line with "CSDOptions", sets the status label,
    // repaints the preview and updates the controls.
    void UpdateStatus();
    void RepaintPreview();
    // The enabled and shown states of the controls for the current searcher.
    void UpdateControls();
    QString StatusText() const;
    int UpdateCount() const { return m_updateCount; }

    CDBInterface* Searcher(Source source) const { return m_searchers[source]; }
    // The current tab's searcher; null without tabs.
    CDBInterface* CurrentSearcher() const;
    QTabWidget* Tabs() const { return m_pTabs; }
    CDatabasesPanelFragment3D* Preview() const { return m_pPreview; }
    bool IsRetrieving() const { return m_retrieving; }
    // Whether reports of the searchers (hits, counts, ends of searches) wait
    // to be shown.  Rows go in in short slices between events, so that a
    // stream of hits leaves the window responsive; the end of a search waits
    // for its rows.
    bool HasPendingReports() const;
    // Whether the preview has still to follow the current row: it follows
    // once the events waiting now are done, so that a quick run of row
    // changes (a held arrow key) previews only the row it ends on.
    bool HasPendingPreview() const { return m_pendingPreviewSource >= 0; }

    // The geometry of the floating panel in the application's settings
    // ("DBWindowPosition", "DBWindowSize"); nothing while it is docked.
    void SaveGeometry();
    void RestoreGeometry();

signals:
    void closed();

public slots:
    void retrieveClicked();
    void retrieveStopClicked();
    void retrieveOptionsClicked();
    void searchClicked();
    void searchStopClicked();
    void searchOptionsClicked();
    void outputStateChanged(int state);
    void tabsChanged(int index);

    void qmdComplete(bool aborted) { Complete(kMolecular, aborted); }
    void qmdClearHits() { ClearHits(kMolecular); }
    void qmdHitAdded(CSearchHit hit);
    void qmdHitsChanged(int hits) { HitsChanged(kMolecular, hits); }
    void qmdProgressChanged(int percent) { ProgressChanged(kMolecular, percent); }
    void qmdCurrentItemChanged(QTableWidgetItem* pCurrent, QTableWidgetItem*)
    {
        CurrentItemChanged(kMolecular, pCurrent);
    }

    void qrdComplete(bool aborted) { Complete(kReaction, aborted); }
    void qrdClearHits() { ClearHits(kReaction); }
    void qrdHitAdded(CSearchHit hit);
    void qrdHitsChanged(int hits) { HitsChanged(kReaction, hits); }
    void qrdProgressChanged(int percent) { ProgressChanged(kReaction, percent); }
    void qrdCurrentItemChanged(QTableWidgetItem* pCurrent, QTableWidgetItem*)
    {
        CurrentItemChanged(kReaction, pCurrent);
    }

    void pdbComplete(bool aborted) { Complete(kPdb, aborted); }
    void pdbClearHits() { ClearHits(kPdb); }
    void pdbHitAdded(CSearchHit hit);
    void pdbHitsChanged(int hits) { HitsChanged(kPdb, hits); }
    void pdbProgressChanged(int percent) { ProgressChanged(kPdb, percent); }
    void pdbCurrentItemChanged(QTableWidgetItem* pCurrent, QTableWidgetItem*)
    {
        CurrentItemChanged(kPdb, pCurrent);
    }

    void csdComplete(bool aborted) { Complete(kCsd, aborted); }
    void csdClearHits() { ClearHits(kCsd); }
    void csdHitAdded(CSearchHit hit);
    void csdOutputRefresh();
    void csdOutputAppend(QString text);
    void csdHitsChanged(int hits) { HitsChanged(kCsd, hits); }
    void csdProgressChanged(int percent) { ProgressChanged(kCsd, percent); }
    void csdCurrentItemChanged(QTableWidgetItem* pCurrent, QTableWidgetItem*)
    {
        CurrentItemChanged(kCsd, pCurrent);
    }

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    // One status page: the hit count and the progress of a source.
    struct CStatusPage
    {
        QLabel* m_pHits = nullptr;
        QProgressBar* m_pProgress = nullptr;
    };

    void BuildTabs(CDatabaseSearchers& searchers);
    void ConnectSearcher(Source source, const char* prefix);
    QWidget* BuildStatusStack();
    QFrame* BuildRetrieveGroup();
    QFrame* BuildSearchGroup();
    void BuildLayout();
    void ConnectControls();

    bool HasCsdTab() const;
    Source CurrentSource() const;
    QString CurrentHitText() const;
    void ClearRowsOfReloadingIndexes();
    void UpdateSearchField(Source source, const CDBInterface& searcher);
    void ShowSearchField(bool shown);
    bool SearchAllowed(Source source) const;
    bool OutputShown() const;
    void SetOutputShown(bool shown);

    void Complete(Source source, bool aborted);
    void ClearHits(Source source);
    void AppendHit(Source source, const CSearchHit& hit);
    void HitsChanged(Source source, int hits);
    void ProgressChanged(Source source, int percent);
    void CurrentItemChanged(Source source, QTableWidgetItem* pCurrent);
    void ClearTable(Source source);
    // Sets the cells of an empty row to the hit's, as the source's searcher
    // lays them out, in a table that is not repainting.
    void SetHitRow(Source source, int row, const CSearchHit& hit);
    void ScheduleInsertion();
    void TakeReportsForASlice();
    void ShowNewRows(Source source);
    // Reports in the searchers' inboxes; reports taken and not shown yet.
    bool HasWaitingReports() const;
    bool HasUnshownReports() const;
    void ProcessPendingReports(Source source, std::chrono::steady_clock::time_point deadline);
    void FinishSearch(Source source, bool aborted);
    void SortHits(Source source);
    // Searching, or showing what a finished search found.
    bool IsBusy(Source source) const;
    void ShowHitCount(Source source, int hits);
    void ShowCurrentHit();
    void ClearPreview();
    // The preview of a hit: an index record (molecular or reaction tab, its
    // query's matched atoms picked for a structure search), a PDB model, a
    // CSD structure named by its REFCODE in the structures file.  Null or
    // empty: an empty preview.
    void ShowIndexHit(Source source, const CRecordHandle& handle);
    void ShowPdbHit(const CMolecule* pModel);
    void ShowCsdHit(const QString& file, const QString& refcode);
    void PickFocusMatch(CMolecule& preview);

    // The retrieval loop over the rows into the target document.
    void RetrieveRows(CDocumentWindow& window, CDBInterface& searcher,
                      const std::vector<int>& rows);
    static std::vector<int> RowsToRetrieve(const CDBInterface& searcher);
    static void RefreshMainWindow(CDocumentWindow& window);

    bool m_retrieving = false;
    std::array<CDBInterface*, kSourceCount> m_searchers{};
    std::array<CStatusPage, kSourceCount> m_statusPages{};
    // Each searcher's reports that its table and status page do not show
    // yet, in order; owned by the searcher.
    std::array<CSearchReportInbox*, kSourceCount> m_inboxes{};
    // The order of each table's rows by their first cells, built as the rows
    // go in, for the sort at the end of the search.
    std::array<CHitOrder, kSourceCount> m_hitOrders;
    // What each source's slices took and its table and status page do not
    // show yet.
    struct CUnshownReports
    {
        bool m_rows = false; // rows in a table not repainting
        std::optional<int> m_count;
        std::optional<int> m_progress;
    };
    std::array<CUnshownReports, kSourceCount> m_unshown{};
    std::chrono::steady_clock::time_point m_lastShown;
    // The source a slice starts with, in turn.
    int m_firstSource = 0;
    // Inserts a slice of the pending rows once the events waiting now are done.
    QTimer* m_pInsertTimer = nullptr;
    CNameDatabase* m_pMoleculeIndex = nullptr;
    CNameDatabase* m_pReactionIndex = nullptr;
    // The source whose hit the preview shows; -1 while it shows none.
    int m_previewSource = -1;
    // The source whose current row the preview is to show next; -1 for none.
    int m_pendingPreviewSource = -1;
    // Whether the CSD page shows the output pane, for a CSD searcher other
    // than the program's (whose own flag is kept otherwise).
    bool m_outputShown = false;

    CDatabasesPanelFragment3D* m_pPreview = nullptr;
    CStatusLine* m_pStatusLabel = nullptr;
    QPushButton* m_pRetrieve = nullptr;
    QToolButton* m_pStopRetrieval = nullptr;
    QToolButton* m_pRetrieveOptions = nullptr;
    QPushButton* m_pSearch = nullptr;
    QToolButton* m_pStopSearch = nullptr;
    QToolButton* m_pSearchOptions = nullptr;
    QWidget* m_pSpacer = nullptr;
    QLabel* m_pSearchLabel = nullptr;
    QLineEdit* m_pSearchField = nullptr;
    QCheckBox* m_pOutputBox = nullptr;
    QTabWidget* m_pTabs = nullptr;
    QStackedWidget* m_pCsdPage = nullptr;
    QTextEdit* m_pOutputPane = nullptr;
    QStackedWidget* m_pStatusStack = nullptr;
    int m_updateCount = 0;
};
