#pragma once

// The contract between the databases panel and its searchers (molecular,
// reaction, CSD, PDB): each searcher is the table of its hits and the engine
// that finds them.  A search runs off the GUI thread and reports through the
// signals every searcher declares, in this order:
//   clearHits() once before any hit; per hit hitsChanged(n) and then
//   hitAdded(hit), n counting this hit; progressChanged(percent) whenever the
//   progress grows; complete(stopped) exactly once, after the searcher reads
//   as idle again, true when a stop request or a failure ended it.  A search
//   that failed (and told the user why) reads SearchFailed() from then on.
// Made on a worker thread they reach the panel in order on the GUI thread,
// queued one by one or (the molecular and reaction searchers) emitted there a
// batch at a time; CSearchHit travels by value for that reason.
#include <QMetaType>
#include <QString>
#include <QTableWidget>

#include <atomic>
#include <string>

class CMolecule;
class CQuorDoc;

// One hit as a searcher reports it.  Which text carries what depends on the
// source (the molecular searcher: 3 name, 4 weight, 5 SMILES, 6 method,
// 7 origin).  The handles refer to what the searcher or its index owns; a hit
// owns neither.
class CSearchHit
{
public:
    CSearchHit() = default;
    CSearchHit(const CSearchHit&) = default;
    CSearchHit& operator=(const CSearchHit&) = default;
    // Hits are handed on in bulk: a move leaves the texts' counts alone.
    CSearchHit(CSearchHit&&) noexcept = default;
    CSearchHit& operator=(CSearchHit&&) noexcept = default;
    virtual ~CSearchHit() = default;

    QString m_text1;
    QString m_text2;
    QString m_text3;
    QString m_text4;
    QString m_text5;
    QString m_text6;
    QString m_text7;
    quintptr m_handle1 = 0;
    quintptr m_handle2 = 0;
    // The load of the index that m_handle1 was taken from (CRecordHandle).
    quint64 m_generation = 0;
};

Q_DECLARE_METATYPE(CSearchHit)

// Registers CSearchHit as the meta type "CSearchHit", so that hitAdded can be
// queued across threads.  Called by the panel (and tests) before the first
// connection to a searcher; calling it again does no harm.
void RegisterSearchHitType();

class CDBInterface : public QTableWidget
{
    Q_OBJECT

public:
    using QTableWidget::QTableWidget;

    virtual int HitsFound() const = 0;
    // 0..100, of the running or last search.
    virtual int Progress() const = 0;
    virtual bool IsSearching() const = 0;
    virtual bool IsStopRequested() const = 0;
    // Asks the running search to stop; nothing while idle.
    virtual void StopSearch() = 0;
    // Adds the hit of the table row to the document as a new molecule; false
    // when it could not (the searcher tells the user why).
    virtual bool Retrieve(CQuorDoc* pDocument, int row) = 0;
    virtual void LoadHit(CMolecule* pMolecule, const QString& id) = 0;
    // Starts a search for m_searchText (and a structure query of the
    // document's focus molecule, which may be null): 0 started or nothing to
    // start, 1 the source is not ready, 2 a search runs already.
    virtual int Search(CQuorDoc* pDocument) = 0;
    virtual void SearchOptions() = 0;
    virtual bool CheckAvailable() = 0;
    virtual void RetrieveOptions() = 0;
    virtual bool RetrieveToNewDocument() const = 0;
    // Rows of the table, which the user may have sorted or thinned since.
    virtual int HitCount() const = 0;
    // Whether the last search ended in a failure rather than its end or a stop.
    bool SearchFailed() const { return m_searchFailed; }

    // What the user typed in the panel's search field, stored by the panel
    // right before it calls Search.
    std::string m_searchText;

protected:
    // Hits of the current or last search; written by whoever does the work.
    std::atomic<int> m_hitCount{0};
    // Set by the searcher when a search fails, cleared when one starts.
    std::atomic<bool> m_searchFailed{false};
};
