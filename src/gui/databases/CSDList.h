#pragma once

// The searcher of the CSD tab: searches the crystal-structure database with
// the current document's focus molecule as query.  It writes the search
// program's input files into a private results directory, runs the program
// (found through CSDHOME) on a worker thread, lists each REFCODE and compound
// name as the output names them, follows the progress file, passes every
// piece of output on to the panel, and retrieves hits from the structures
// file the program writes.
#include "gui/databases/CSDOutputScanners.h"
#include "gui/databases/CSDSearchProcess.h"
#include "gui/databases/DBInterface.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class CMolecule;

class CCSDList : public CDBInterface
{
    Q_OBJECT

public:
    // Files of the results directory: the clean-up list, in its order.
    static const std::array<const char*, 7> kResultFiles;

    CCSDList();
    // Stops and joins a running search; the results stay (RemoveResults).
    ~CCSDList() override;

    int HitsFound() const override { return m_hitCount; }
    int Progress() const override { return m_progress; }
    bool IsSearching() const override { return m_searching; }
    bool IsStopRequested() const override { return m_stopRequested; }
    void StopSearch() override;
    bool Retrieve(CQuorDoc* pDocument, int row) override;
    void LoadHit(CMolecule*, const QString&) override {}
    // 0 started; 1 no CSDHOME; 2 already searching; 3 no database version;
    // 4 a database file missing; 5 no results directory; 6 old results not
    // removable; 7 input files not written (or no focus molecule); 8 no
    // worker.  Every code from 3 on has emitted complete(true).
    int Search(CQuorDoc* pDocument) override;
    void SearchOptions() override;
    // False, with a warning, while CSDHOME is not set.
    bool CheckAvailable() override;
    void RetrieveOptions() override;
    bool RetrieveToNewDocument() const override;
    int HitCount() const override { return rowCount(); }

    // Sets the cells of an empty row to a hit's (the panel does so for each
    // hitAdded), marked as not yet retrievable.  The table must not be sorting.
    void SetHitRow(int row, const CSearchHit& hit);
    // Appends the row of a hit.
    void AppendHitRow(const CSearchHit& hit);
    // The REFCODE of the current row; empty without one.
    QString CurrentRefcode() const;
    // Marks the rows whose structure "csd.mol2" holds as retrievable.
    void MarkRetrievableHits();
    // Joins a started worker: its join result, -1 when none was started.
    int JoinSearchThread();
    // Removes the result files and then the results directory.
    bool RemoveResults();
    // The lines of the last output that describe the hit.
    std::string HitData(const std::string& refcode) const;
    // Everything the program wrote to its output in the last search.
    std::string OutputText() const;

    // -1 until determined; then kept.
    int Version() const { return m_version; }
    const std::string& ResultsDirectory() const { return m_resultsDirectory; }
    // Whether the panel shows the output pane instead of the hits.
    bool m_outputShown = false;

signals:
    void complete(bool stopped);
    void clearHits();
    void hitAdded(CSearchHit hit);
    void hitsChanged(int hits);
    void progressChanged(int percent);
    void outputRefresh();
    void outputAppend(QString text);

private:
    int FailSearch(int code);
    int DetermineVersion();
    bool CheckDatabaseFiles();
    std::string DatabaseFile(const char* suffix) const;
    bool PrepareResultsDirectory();
    bool RemoveResultFiles() const;
    bool WriteInputFiles();
    bool WriteQueryFile(CMolecule& focus);
    std::string ResultPath(const char* name) const;

    void SearchThread();
    bool SpawnSearch();
    void RunPipes(std::FILE* pCommands);
    bool ReadOutput();
    bool WriteInput(std::FILE* pCommands);
    void DrainErrors();
    void ScanProgressFile();
    void ProcessOutput(std::string_view piece);
    void ReportFailure(const std::string& program, const std::string& reason);

    void ApplyRetrieveOptions(CMolecule& molecule) const;
    void ShowWarning(const QString& text);

    std::atomic<bool> m_searching{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<int> m_progress{0};
    std::array<int, 104> m_queryCounts{};
    std::string m_csdHome;
    int m_version = -1;
    std::string m_resultsDirectory;
    CCSDOutputScanner m_outputScanner;
    CCSDProgressScanner m_progressScanner;
    mutable std::mutex m_outputLock; // the output text, read by the GUI thread
    std::string m_output;
    std::vector<std::string> m_arguments; // of the search program, set before the worker runs
    CCSDSearchProcess m_process;
    std::thread m_worker;
};
