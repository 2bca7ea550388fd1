/*
 * Searches the reaction index for a drawn query and brings a chosen hit into a document.
 * SearchByStructure steps the query through the forms of its reaction and runs SearchPass on each.
 * Candidates and exact look-ups both end in ReportCarryingRecords, which applies the filters and,
 * for a query with arrows, reads a record's arrows into the scratch molecule to compare them.
 * Query and scratch molecule are changed in place, so the order of the transition calls matters.
 * Retrieve resolves a row to its index record and loads just that one.
 */
#include "gui/databases/QRDList.h"

#include "core/model/ToolModes.h"
#include "core/molecule/Molecule.h"
#include "core/smiles/SmilesReader.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "gui/databases/DBOptionsSheet.h"
#include "gui/databases/EntryLoading.h"
#include "gui/databases/HitRows.h"
#include "gui/databases/QRDSearchOptionsDialog.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"

#include <utility>
#include <vector>

namespace {

// Display-model bit of the high word that a retrieved reaction drops.
constexpr uint32_t kRetrievedModelBitHigh = 0x80;

} // namespace

// Static because the constructor hands the result to the base class before this object exists.
CQMDList::CListStyle CQRDList::ListStyle()
{
    CListStyle style;
    style.m_columns = 4;
    style.m_sortedByName = false;
    style.m_methodMask = CQRDList::kMethodMask;
    style.m_normalizesQuery = false;
    style.m_reportsOrigin = false;
    style.m_kind = "reaction";
    return style;
}

CQRDList::CQRDList(QWidget* pParent, CNameDatabase& index) : CQMDList(pParent, index, ListStyle())
{}

CQRDList::~CQRDList()
{
    // The worker runs this class's passes: it ends before they go.
    StopAndJoin();
}

CQMDList::COptions CQRDList::ReadOptions() const
{
    const CPreferences& preferences = GetPreferences();
    // The values go into COptions by position: filters, mask, directory mask.
    return {preferences.m_rdbFilters, preferences.m_rdbMask, preferences.m_rdbDirectoryMask};
}

void CQRDList::SearchOptions()
{
    CQRDSearchOptionsDialog dialog(OptionsSheetParent(), m_index);
    RunModal(dialog);
}

void CQRDList::RetrieveOptions()
{
    CQRDRetrieveOptionsDialog dialog(OptionsSheetParent());
    RunModal(dialog);
}

bool CQRDList::RetrieveToNewDocument() const
{
    return (GetPreferences().m_rdbPostFilters & 1u) != 0;
}

// ---- the worker ----

bool CQRDList::QueryHasArrows() const
{
    return m_pQuery->NumberOfTransitions() > 0;
}

void CQRDList::SearchByStructure()
{
    const size_t total = m_index.EntryCount();
    m_scanDone = 0;
    // Without arrows the query has a single form, and one pass over the index covers it.
    if (!QueryHasArrows()) {
        (void)SearchPass(total);
        return;
    }
    // The steps' messages concern the drawing, which the user sees anyway.
    CMsgStack dropped;
    CGeometry& query = m_pQuery->m_geometry;
    // A query drawn half way, with a zero-type link, is first carried on to an end form, so that
    // the passes start from an end.
    if (m_pQuery->HasZeroTypeLink())
        (void)query.ApplyTransitionsSecondHalf(dropped);
    // Both ends of the reaction are written as SMILES to compare them; the second whole step
    // brings the query back to the end it started from.
    std::string reactant;
    (void)m_pQuery->GetSmiles(reactant);
    (void)query.ApplyTransitions(dropped);
    std::string product;
    (void)m_pQuery->GetSmiles(product);
    (void)query.ApplyTransitions(dropped);
    const bool sameProduct = reactant == product;
    // With 1000 entries this is 4000 steps: one end, half way, the other end, half way back. Ends
    // with equal SMILES need no pass of their own for the second, which leaves 3000.
    const size_t steps = (sameProduct ? 3 : 4) * total;
    if (!SearchPass(steps))
        return;
    (void)query.ApplyTransitionsFirstHalf(dropped);
    if (!SearchPass(steps))
        return;
    (void)query.ApplyTransitionsSecondHalf(dropped);
    if (!sameProduct && !SearchPass(steps))
        return;
    (void)query.ApplyTransitionsFirstHalf(dropped);
    if (!SearchPass(steps))
        return;
    (void)query.ApplyTransitionsSecondHalf(dropped);
}

bool CQRDList::SearchPass(size_t steps)
{
    m_progress = 0;
    m_scanSteps = steps;
    SearchStructureOnce();
    // Adds up over the passes: with 1000 entries the third pass starts at 2000 of m_scanSteps.
    m_scanDone += m_index.EntryCount();
    return !IsStopRequested();
}

void CQRDList::LookUpExactly(const std::string& key)
{
    std::string name;
    const CIndexEntry* pEntry = m_index.FindEntry(key, name);
    if (pEntry == nullptr)
        return;
    CIndexRecordList records;
    for (const auto& pRecord : pEntry->Records())
        records.push_back(pRecord.get());
    // The records keep the entry's own order here, and the arrows are checked after the structure
    // match instead of through it.
    ReportCarryingRecords(*pEntry, records, key, false);
}

void CQRDList::ReportCandidate(const CIndexEntry& entry, const std::string& key)
{
    CIndexRecordList records;
    for (const auto& pRecord : entry.Records())
        records.push_back(pRecord.get());
    SortRecords(records);
    ReportCarryingRecords(entry, records, key, true);
}

void CQRDList::ReportCarryingRecords(const CIndexEntry& entry, const CIndexRecordList& records,
                                     const std::string& key, bool matchArrows)
{
    const bool arrows = QueryHasArrows();
    // The records of an entry share its key: each arrows text is read and
    // matched once.
    std::vector<std::pair<std::string, bool>> answers;
    const auto carries = [&](const CIndexRecord& record) {
        const std::string& text = record.Arrows();
        for (const auto& [known, answer] : answers)
            if (known == text)
                return answer;
        const bool answer = RecordCarriesQuery(text, key, matchArrows);
        answers.emplace_back(text, answer);
        return answer;
    };
    // The filters come first, so a record they refuse never has its arrows read.
    for (const CIndexRecord* pRecord : records)
        if (PassesFilters(*pRecord) && (!arrows || carries(*pRecord)))
            ReportHit(*pRecord, entry, key);
}

bool CQRDList::RecordCarriesQuery(const std::string& arrows, const std::string& smiles,
                                  bool matchArrows)
{
    if (arrows.empty())
        return false;
    // Matching reads the connection table and the arrows alone: no
    // coordinates and no stereo marks, so the key is not placed in 3-D.
    CSmilesReader reader;
    (void)reader.ReadConnectivityWithTransitions(m_pScratch->m_geometry, smiles, arrows);
    if (matchArrows)
        return m_pScratch->HasSubstructure(m_pQuery->m_geometry, true);
    // The structure is matched without regard to arrows; only when it fits are the query's arrows
    // looked for.
    return m_pScratch->HasSubstructure(m_pQuery->m_geometry, false) &&
           m_pScratch->ContainsTransitions(*m_pQuery);
}

// ---- retrieval (GUI thread) ----

bool CQRDList::Retrieve(CQuorDoc* pDocument, int row)
{
    const QTableWidgetItem* pItem = item(row, 0);
    if (pDocument == nullptr || pItem == nullptr)
        return false;
    // The row holds a handle, not a record; one that no longer resolves ends here, before the
    // document is touched.
    const CIndexRecord* pRecord = m_index.Resolve(ItemRecordHandle(*pItem));
    if (pRecord == nullptr)
        return false;
    CMolecule* pMolecule = pDocument->NewMolecule(-1, "", true);
    pDocument->SetMode(MODE_VIEW);
    CMsgBox messages;
    const bool read = LoadRecordStructure(*pMolecule, m_index, *pRecord, messages);
    if (!read)
        pDocument->DeleteMolecule(-1, false); // an empty molecule would pass for the hit
    messages.Display();
    if (!read)
        return false;
    // Emptied first, so that the molecule's present name does not count as taken when a unique one
    // is asked for.
    pMolecule->SetPath("");
    pMolecule->SetPath(pDocument->UniqueMoleculeName(pItem->text().toLatin1().toStdString()));
    pDocument->MoleculeNamesChanged();
    CleanKeywordLine(*pMolecule);
    // The first half step leads to the transition-state form; a structure with a zero-type link is
    // already there and must not be moved on.
    if (!pMolecule->HasZeroTypeLink()) {
        CMsgStack dropped;
        (void)pMolecule->m_geometry.ApplyTransitionsFirstHalf(dropped);
    }
    (void)pMolecule->ClearModelBits(0, kRetrievedModelBitHigh);
    return true;
}
