#pragma once

// The searcher of the reaction database: the molecular searcher's design over
// the reaction name index and the "RDB" options, whose records may carry
// reaction arrows.  A query drawn with arrows is looked for in its reactant,
// transition-state and product forms, one pass each (a record found in two
// passes is listed twice); a query without arrows runs one pass.  A hit row
// retrieves just its record, shown in transition-state form.
#include "gui/common/IndexEntry.h"
#include "gui/databases/QMDList.h"

class CQRDList : public CQMDList
{
    Q_OBJECT

public:
    // The method bits this list knows: 3-21G, 6-31G*, "Other", AM1 and PM3.
    static constexpr uint32_t kMethodMask = 0xD3;

    // Searches the index (the program's reaction index unless a test gives
    // its own, which must outlive the list).
    explicit CQRDList(QWidget* pParent = nullptr, CNameDatabase& index = ReactionNameIndex());
    // Stops and joins a running search while this list's parts still exist.
    ~CQRDList() override;

    bool Retrieve(CQuorDoc* pDocument, int row) override;
    void SearchOptions() override;
    void RetrieveOptions() override;
    bool RetrieveToNewDocument() const override;

protected:
    COptions ReadOptions() const override;
    // The reactant, transition-state and product passes of a query with arrows.
    void SearchByStructure() override;
    void LookUpExactly(const std::string& key) override;
    void ReportCandidate(const CIndexEntry& entry, const std::string& key) override;

private:
    // Four columns without an initial sort, the reaction methods, the query
    // as drawn, no origin text.
    static CListStyle ListStyle();
    // One pass over the index with the query as it stands; false when stopped.
    bool SearchPass(size_t steps);
    bool QueryHasArrows() const;
    // The records (in the order given) that pass the filters and, for a
    // query with arrows, carry it.
    void ReportCarryingRecords(const CIndexEntry& entry, const CIndexRecordList& records,
                               const std::string& key, bool matchArrows);
    // Whether a record's arrows, read over the SMILES into the scratch
    // molecule, carry the query: its structure (arrows checked through the
    // match when `matchArrows`, else afterwards) and all of its arrows.
    bool RecordCarriesQuery(const std::string& arrows, const std::string& smiles, bool matchArrows);
};
