#pragma once

// A searcher of the tests: it finds nothing itself.  The test scripts its
// reports (hits, progress, the end of a search) and what Search, Retrieve and
// the option sheets do, and reads back what the panel asked of it.
#include "core/molecule/Molecule.h"
#include "gui/databases/DBInterface.h"
#include "gui/document/QuorDoc.h"

#include <functional>
#include <string>
#include <vector>

class CFakeSearcher : public CDBInterface
{
    Q_OBJECT

public:
    explicit CFakeSearcher(int columns = 2)
    {
        setColumnCount(columns);
        setSortingEnabled(true);
    }

    int HitsFound() const override { return m_hitCount; }
    int Progress() const override { return 0; }
    bool IsSearching() const override { return m_searching; }
    bool IsStopRequested() const override { return m_stopRequested; }
    void StopSearch() override { m_stopRequested = m_searching; }
    bool Retrieve(CQuorDoc* pDocument, int row) override
    {
        m_retrieved.push_back(row);
        if (m_onRetrieve)
            m_onRetrieve(row);
        if (!m_retrieveSucceeds || pDocument == nullptr)
            return false;
        pDocument->NewMolecule(-1, item(row, 0)->text().toStdString(), false);
        return true;
    }
    void LoadHit(CMolecule*, const QString&) override {}
    int Search(CQuorDoc* pDocument) override
    {
        m_searches.push_back(m_searchText);
        m_searchDocuments.push_back(pDocument);
        m_searching = true;
        m_stopRequested = false;
        m_searchFailed = false;
        m_hitCount = 0;
        emit clearHits();
        return 0;
    }
    void SearchOptions() override { ++m_searchOptionRuns; }
    bool CheckAvailable() override { return m_available; }
    void RetrieveOptions() override { ++m_retrieveOptionRuns; }
    bool RetrieveToNewDocument() const override { return m_toNewDocument; }
    int HitCount() const override { return rowCount(); }

    // One hit named name (text 3), with the second text in text 4.
    void ReportHit(const QString& name, const QString& second = QString())
    {
        CSearchHit hit;
        hit.m_text3 = name;
        hit.m_text4 = second;
        emit hitsChanged(++m_hitCount);
        emit hitAdded(hit);
    }
    void ReportProgress(int percent) { emit progressChanged(percent); }
    void Finish(bool stopped)
    {
        m_searching = false;
        emit complete(stopped);
    }
    // Ends the search as failed (the searcher has told the user why).
    void Fail(bool stopped)
    {
        m_searchFailed = true;
        Finish(stopped);
    }

    bool m_searching = false;
    bool m_stopRequested = false;
    bool m_available = true;
    bool m_toNewDocument = false;
    bool m_retrieveSucceeds = true;
    int m_searchOptionRuns = 0;
    int m_retrieveOptionRuns = 0;
    std::vector<std::string> m_searches;
    std::vector<CQuorDoc*> m_searchDocuments;
    std::vector<int> m_retrieved;
    std::function<void(int)> m_onRetrieve;

signals:
    void complete(bool stopped);
    void clearHits();
    void hitAdded(CSearchHit hit);
    void hitsChanged(int hits);
    void progressChanged(int percent);
    void outputRefresh();
    void outputAppend(QString text);
};
