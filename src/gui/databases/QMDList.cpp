#include "gui/databases/QMDList.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/ToolModes.h"
#include "core/molecule/Molecule.h"
#include "core/render/ColorTable.h"
#include "core/smiles/SmilesReader.h"
#include "core/storage/DebugLog.h"
#include "core/storage/Preferences.h"
#include "core/storage/StringHelpers.h"
#include "gui/common/KeyGraph.h"
#include "gui/databases/DBOptionsSheet.h"
#include "gui/databases/EntryLoading.h"
#include "gui/databases/HitRows.h"
#include "gui/databases/KeyDegreeScreen.h"
#include "gui/databases/OrderedScan.h"
#include "gui/databases/QMDSearchOptionsDialog.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "platform/MachineResources.h"
#include "platform/WorkerPriority.h"

#include <QHeaderView>
#include <QPointer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kHydrogen = 1;
constexpr int kCarbon = 6;
// Elements whose counts in a key the substructure scan compares with the
// query's: those written without brackets, which CountKeyElements reads
// exactly, and bracket atoms it reads by their whole symbol.
constexpr int kScreenedElements[] = {5, 6, 7, 8, 9, 15, 16, 17, 35, 53}; // B C N O F P S Cl Br I
constexpr uint32_t kOtherMethodBit = 0x10;
constexpr double kWeightWindow = 0.05;
constexpr double kWeightSlack = 0.001;
// How often a running search wakes the GUI thread with its reports at most:
// often enough for a table filling smoothly, seldom enough that waking it
// costs the worker little.
constexpr std::chrono::milliseconds kDeliveryInterval{20};

struct CColumn
{
    const char* m_title;
    int m_width;
};

constexpr CColumn kColumns[] = {
    {"Name", 160}, {"Weight", 80}, {"Smiles", 200}, {"Basis", 80}, {"Origin", 80}};
constexpr int kOriginColumn = 4;

// As printf's "%8.3f" writes it (to_chars with a precision rounds as printf
// does), without printf's parsing of the format for each of many hits.
std::string FormatWeight(double weight)
{
    constexpr size_t kWidth = 8;
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, weight, std::chars_format::fixed, 3);
    if (!std::isfinite(weight) || result.ec != std::errc()) {
        std::snprintf(text, sizeof text, "%8.3f", weight);
        return text;
    }
    const auto length = static_cast<size_t>(result.ptr - text);
    std::string formatted(length < kWidth ? kWidth - length : 0, ' ');
    formatted.append(text, length);
    return formatted;
}

// The number at the start of the text (blanks before it skipped); 0 when
// there is none.  Never depends on the locale.
double LeadingNumber(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return 0.0;
    if (text[start] == '+')
        ++start;
    double value = 0.0;
    const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
    return result.ec == std::errc() && std::isfinite(value) ? value : 0.0;
}

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Consecutive digits from the position on; 0 for none.  Huge counts saturate
// rather than overflow.
int ReadCount(const std::string& text, size_t& position)
{
    constexpr int kLargestCount = 1000000;
    int count = 0;
    while (position < text.size() && IsDigit(text[position])) {
        count = std::min(kLargestCount, count * 10 + (text[position] - '0'));
        ++position;
    }
    return count;
}

// The element symbol at the position: two letters as typed when they are a
// symbol ("Cl", "Co"), else the first letter upper-cased ("co" reads C, O).
bool ReadElementSymbol(const std::string& text, size_t& position, int& element)
{
    if (position >= text.size() || !IsLetter(text[position]))
        return false;
    if (position + 1 < text.size() && IsLetter(text[position + 1])) {
        element = g_colorTable.ElementFromSymbol(text.substr(position, 2));
        if (element > 0) {
            position += 2;
            return true;
        }
    }
    element = g_colorTable.ElementFromSymbol(std::string(1, Upper(text[position])));
    if (element <= 0)
        return false;
    ++position;
    return true;
}

void CountAtom(int element, int counts[CGeometry::kCountedElements])
{
    if (element > 0 && element < CGeometry::kCountedElements)
        ++counts[element];
}

// The independent rings of a fragment's bonds: bonds - atoms + connected
// parts.  A substructure's bonds map one to one onto bonds of the molecule,
// so it never has more than the molecule.
int IndependentRings(const CFragment& fragment)
{
    std::unordered_map<const CCenter*, size_t> indexOf;
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i)
        indexOf.emplace(fragment.m_atoms[i].get(), i);
    std::vector<size_t> parent(fragment.m_atoms.size());
    std::iota(parent.begin(), parent.end(), size_t{0});
    const auto root = [&parent](size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    int rings = 0;
    for (const auto& pLink : fragment.m_links) {
        const auto a = indexOf.find(pLink->AtomA());
        const auto b = indexOf.find(pLink->AtomB());
        if (a == indexOf.end() || b == indexOf.end())
            continue;
        const size_t rootA = root(a->second);
        const size_t rootB = root(b->second);
        if (rootA == rootB)
            ++rings;
        else
            parent[rootA] = rootB;
    }
    return rings;
}

} // namespace

CQMDList::CQMDList(QWidget* pParent, CNameDatabase& index) : CQMDList(pParent, index, CListStyle())
{}

CQMDList::CQMDList(QWidget* pParent, CNameDatabase& index, const CListStyle& style)
    : CDBInterface(pParent), m_index(index), m_pQuery(std::make_unique<CMolecule>("", "")),
      m_pScratch(std::make_unique<CMolecule>("", "")), m_style(style),
      m_pQueryAsDrawn(std::make_unique<CMolecule>("", "")),
      m_pQueryPrepared(std::make_unique<CMolecule>("", ""))
{
    setColumnCount(std::clamp(m_style.m_columns, 1, static_cast<int>(std::size(kColumns))));
    QStringList titles;
    for (int i = 0; i < columnCount(); ++i) {
        titles << tr(kColumns[i].m_title);
        setColumnWidth(i, kColumns[i].m_width);
    }
    setHorizontalHeaderLabels(titles);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(true);
    if (m_style.m_sortedByName)
        sortByColumn(0, Qt::AscendingOrder);
    verticalHeader()->hide();
    UpdateOriginColumn();
    m_index.AddSearchStopper(this, [this]() { StopAndJoin(); });
}

CQMDList::~CQMDList()
{
    m_index.RemoveSearchStopper(this);
    StopAndJoin();
}

void CQMDList::StopSearch()
{
    if (m_searching)
        m_stopRequested = true;
}

void CQMDList::StopAndJoin()
{
    StopSearch();
    if (m_worker.joinable())
        m_worker.join();
}

void CQMDList::LoadHit(CMolecule*, const QString&) {}

void CQMDList::SearchOptions()
{
    CQMDSearchOptionsDialog dialog(OptionsSheetParent(), m_index);
    RunModal(dialog);
}

void CQMDList::RetrieveOptions()
{
    CQMDRetrieveOptionsDialog dialog(OptionsSheetParent());
    RunModal(dialog);
}

bool CQMDList::RetrieveToNewDocument() const
{
    return (GetPreferences().m_qcdPostFilters & 1u) != 0;
}

void CQMDList::UpdateOriginColumn()
{
    if (columnCount() > kOriginColumn)
        setColumnHidden(kOriginColumn, GetPreferences().m_testMode == 0);
}

QString CQMDList::CurrentHitName() const
{
    const int row = currentRow();
    const QTableWidgetItem* pItem = row >= 0 ? item(row, 0) : nullptr;
    return pItem != nullptr ? pItem->text() : QString();
}

void CQMDList::SetHitRow(int row, const CSearchHit& hit)
{
    if (columnCount() > kOriginColumn)
        SetHitRowTexts(*this, row,
                       {&hit.m_text3, &hit.m_text4, &hit.m_text5, &hit.m_text6, &hit.m_text7},
                       HitRecordHandle(hit));
    else
        SetHitRowTexts(*this, row, {&hit.m_text3, &hit.m_text4, &hit.m_text5, &hit.m_text6},
                       HitRecordHandle(hit));
}

void CQMDList::AppendHitRow(const CSearchHit& hit)
{
    AppendTableRow(*this, [this, &hit](int row) { SetHitRow(row, hit); });
}

// ---- starting a search (GUI thread) ----

int CQMDList::Search(CQuorDoc* pDocument)
{
    if (!m_index.IsLoaded())
        return 1;
    if (IsSearching())
        return 2;
    // An empty list of folders gives an index without entries: a search of
    // it would report no hits as if there were none to find.
    if (m_index.DirectoryList().empty()) {
        CMsgBox box;
        const std::string kind = m_style.m_kind;
        box.ShowMessage(kMsgFailure,
                        "No " + kind + " database is configured: add its folder to the " + kind +
                            " database directories on the Paths page of Preferences.",
                        "", 0);
        return 1;
    }
    m_options = ReadOptions();
    m_workText = m_searchText;
    if ((m_options.m_filters & (kSearchByStructure | kSearchForIsomers)) != 0) {
        CMolecule* pFocus = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
        if (pFocus == nullptr)
            return 0;
        PrepareQuery(*pFocus);
    }
    // The isomers' formula is worked out here, so that the worker never
    // writes the text the panel writes.
    const bool isomers = (m_options.m_filters & 0x1F000000) == kSearchForIsomers;
    if (isomers) {
        m_searchText = m_pQuery->GetFormula(0);
        m_workText = m_searchText;
    }
    // The previous worker has emitted its complete; it is released here.
    if (m_worker.joinable())
        m_worker.join();
    m_searching = true;
    m_stopRequested = false;
    UpdateOriginColumn();
    m_worker = std::thread(&CQMDList::SearchThread, this);
    LowerToWorkerPriority(m_worker.native_handle());
    DebugLog("CQMDList::Search: thread created\n");
    return 0;
}

void CQMDList::PrepareQuery(CMolecule& focus)
{
    m_pQuery->SetFragment(focus.m_geometry);
    m_pQuery->PerceiveRings();
    m_pQueryAsDrawn->CopyGeometry(*m_pQuery);
    if (m_style.m_normalizesQuery)
        m_pQuery->NormalizeFunctionalGroups();
    m_pQuery->PerceiveAromaticity();
    ClearUnmarkedFreeValences();
    m_pQueryPrepared->CopyGeometry(*m_pQuery);
}

CQMDList::COptions CQMDList::ReadOptions() const
{
    const CPreferences& preferences = GetPreferences();
    return {preferences.m_qcdFilters, preferences.m_qcdMask, preferences.m_qcdDirectoryMask};
}

void CQMDList::ClearUnmarkedFreeValences()
{
    for (const auto& pAtom : m_pQuery->m_geometry.m_atoms)
        if (pAtom->IsFreeValence() && pAtom->m_wildcard == 0)
            pAtom->m_freeValence = 0;
}

bool CQMDList::MatchQuery(CMolecule& molecule)
{
    return molecule.HasSubstructure(m_pQueryPrepared->m_geometry, false) ||
           molecule.HasSubstructure(m_pQueryAsDrawn->m_geometry, false);
}

// ---- the worker ----

void CQMDList::SearchThread()
{
    RunSearch();
    m_searching = false;
    PostReport({CReport::Kind::Complete, m_stopRequested ? 1 : 0, {}});
}

void CQMDList::RunSearch()
{
    m_hitCount = 0;
    m_progress = 0;
    m_scanDone = 0;
    m_scanSteps = 0;
    PostReport({CReport::Kind::Clear, 0, {}});
    const uint32_t filters = m_options.m_filters;
    if ((filters & kSearchByStructure) != 0)
        SearchByStructure();
    else if ((filters & kSearchByName) != 0)
        SearchByName();
    else if ((filters & kSearchByFormula) != 0)
        SearchByFormula();
    else if ((filters & kSearchByWeight) != 0)
        SearchByWeight();
    else if ((filters & kSearchForIsomers) != 0)
        SearchByFormula(); // the formula of the query, set by Search
}

void CQMDList::SearchByStructure()
{
    SearchStructureOnce();
}

void CQMDList::SearchStructureOnce()
{
    if (m_pQuery->NumberOfAtoms() == 0)
        return;
    std::vector<CCenter*> wild;
    for (const auto& pAtom : m_pQuery->m_geometry.m_atoms)
        if (pAtom->IsFreeValence())
            wild.push_back(pAtom.get());
    const double hydrogen = g_colorTable.ElementMass(kHydrogen);
    const double minimumWeight =
        m_pQuery->GetMolecularWeight() - hydrogen * static_cast<double>(wild.size());
    for (CCenter* pAtom : wild)
        m_pQuery->SetAtomElement(*pAtom, -1, false);
    if (wild.empty()) {
        std::string key;
        (void)m_pQuery->GetSmiles(key);
        LookUpExactly(key);
        return;
    }
    ScanSubstructures(minimumWeight);
}

void CQMDList::LookUpExactly(const std::string& key)
{
    std::string name;
    if (const CIndexEntry* pEntry = m_index.FindEntry(key, name))
        ReportGroups(*pEntry, key);
    ReportProgress(100);
}

void CQMDList::ScanSubstructures(double minimumWeight)
{
    m_pQuery->NormalizeFunctionalGroups();
    CScanScreens screens;
    screens.m_minimumWeight = minimumWeight;
    for (int set = 0; set < 3; ++set)
        screens.m_words[set] = m_pQuery->GetFunctionalGroups(set);
    for (const auto& pAtom : m_pQuery->m_geometry.m_atoms)
        if (pAtom->IsFreeValence())
            m_pQuery->SetAtomElement(*pAtom, kHydrogen, false);
    m_pQuery->CountElements(screens.m_counts, 0);
    screens.m_rings = IndependentRings(m_pQuery->m_geometry);
    const CKeyDegreeScreen degrees(m_pQuery->m_geometry);
    screens.m_pDegrees = &degrees;

    const CKeyGraphQuery graphQuery(m_pQuery->m_geometry);
    screens.m_pGraphQuery = &graphQuery;

    m_substructureCandidates = 0;
    const std::vector<CEntryScanRow>& rows = m_index.ScanRows();
    // Matching marks the query's atoms: each thread matches a copy of its own.
    const size_t threads = ScanThreadCount(rows.size());
    std::vector<CScanSlot> scanSlots(threads);
    for (CScanSlot& slot : scanSlots) {
        slot.m_pQuery = std::make_unique<CFragment>();
        slot.m_pQuery->Assign(m_pQuery->m_geometry);
        slot.m_pArena = std::make_unique<CEntityArena>();
        slot.m_pScratch = std::make_unique<CFragment>();
        slot.m_pScratch->m_pArena = slot.m_pArena.get();
    }
    COrderedScan scan(rows.size(), threads, [&](size_t i, size_t slot) {
        return KeyHoldsQuery(rows[i], screens, scanSlots[slot]);
    });
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!StepScan(i + 1, rows.size()))
            return;
        if (scan.Answer(i))
            ReportCandidate(*rows[i].m_pEntry, *rows[i].m_pKey);
    }
}

bool CQMDList::KeyHoldsQuery(const CEntryScanRow& row, const CScanScreens& screens, CScanSlot& slot)
{
    if (screens.m_minimumWeight > row.m_weight + kWeightSlack)
        return false;
    for (int set = 0; set < 3; ++set)
        if ((row.m_screens[set] & screens.m_words[set]) != screens.m_words[set])
            return false;
    if (!row.MayHoldRings(screens.m_rings))
        return false;
    const std::string& key = *row.m_pKey;
    const CIndexEntry& entry = *row.m_pEntry;
    if (!SomeRecordPasses(entry, &CQMDList::PassesMethod) ||
        !SomeRecordPasses(entry, &CQMDList::PassesData) ||
        !SomeRecordPasses(entry, &CQMDList::PassesDirectory))
        return false;
    bool textScreened = false;
    if (screens.m_pGraphQuery->IsUsable()) {
        // Making a graph costs more than reading the text's screens: a graph
        // is made only for a key whose text may hold the query.
        if (!entry.m_keyGraph.IsMade()) {
            if (!KeyTextMayHold(key, screens))
                return false;
            textScreened = true;
        }
        if (const CKeyGraph* pGraph = entry.m_keyGraph.Get(key, *slot.m_pScratch))
            return GraphHoldsQuery(key, *pGraph, screens, slot);
    }
    if (!textScreened && !KeyTextMayHold(key, screens))
        return false;
    ++m_substructureCandidates;
    // Matching reads the connection table alone, without the coordinates.
    CSmilesReader reader;
    (void)reader.ReadConnectivity(*slot.m_pScratch, key);
    return slot.m_pScratch->MatchQuery(*slot.m_pQuery, false);
}

bool CQMDList::KeyTextMayHold(const std::string& key, const CScanScreens& screens)
{
    int keyCounts[CGeometry::kCountedElements];
    CountKeyElements(key, keyCounts);
    for (int element : kScreenedElements)
        if (keyCounts[element] < screens.m_counts[element])
            return false;
    return CountKeyRingClosures(key) >= screens.m_rings && screens.m_pDegrees->MayHold(key);
}

// The key's graph stands for its text: the rings and counts it holds, then
// the match.  Matching a graph costs less than the degree screen's read of
// the text, unless the query has many atoms to place.
bool CQMDList::GraphHoldsQuery(const std::string& key, const CKeyGraph& graph,
                               const CScanScreens& screens, CScanSlot& slot)
{
    constexpr size_t kAtomsWorthTheDegreeScreen = 8;
    if (graph.Rings() < screens.m_rings)
        return false;
    int counts[CGeometry::kCountedElements] = {};
    for (size_t atom = 0; atom < graph.AtomCount(); ++atom)
        CountAtom(graph.Element(atom), counts);
    for (int element : kScreenedElements)
        if (counts[element] < screens.m_counts[element])
            return false;
    const CKeyGraphQuery& query = *screens.m_pGraphQuery;
    if (query.PlacedAtoms() >= kAtomsWorthTheDegreeScreen && !screens.m_pDegrees->MayHold(key))
        return false;
    ++m_substructureCandidates;
    return query.HeldBy(graph, slot.m_graphState);
}

size_t CQMDList::ScanThreadCount(size_t entries) const
{
    constexpr size_t kMostThreads = 16;
    const long usable = UsableProcessorCount();
    const size_t wanted =
        m_scanThreads > 0 ? m_scanThreads : static_cast<size_t>(std::max(1L, usable));
    // A thread gets at least a block.
    const size_t blocks = (entries + COrderedScan::kBlockItems - 1) / COrderedScan::kBlockItems;
    return std::max<size_t>(1, std::min({wanted, kMostThreads, blocks}));
}

void CQMDList::ReportCandidate(const CIndexEntry& entry, const std::string& key)
{
    ReportGroups(entry, key);
}

void CQMDList::SearchByName()
{
    if (m_workText.empty())
        return;
    const std::string text = ToUpper(m_workText);
    const size_t total = m_index.EntryCount();
    size_t n = 0;
    for (const auto& [key, pEntry] : m_index.Entries()) {
        if (!StepScan(++n, total))
            return;
        for (const auto& pRecord : pEntry->Records())
            if (PassesFilters(*pRecord) &&
                ToUpper(pRecord->DisplayName()).find(text) != std::string::npos)
                ReportHit(*pRecord, *pEntry, key);
    }
}

void CQMDList::SearchByFormula()
{
    if (m_workText.empty())
        return;
    double weight = 0.0;
    const std::string formula = ToUpper(CanonicalFormula(m_workText, weight));
    ScanByWeight(weight, formula);
}

void CQMDList::SearchByWeight()
{
    if (m_workText.empty())
        return;
    ScanByWeight(LeadingNumber(m_workText), std::string());
}

// Every entry within the weight window (of the formula, when one is given)
// with some record of the data asked for gives all its passing records.
void CQMDList::ScanByWeight(double weight, const std::string& upperFormula)
{
    const size_t total = m_index.EntryCount();
    size_t n = 0;
    for (const auto& [key, pEntry] : m_index.Entries()) {
        if (!StepScan(++n, total))
            return;
        const CIndexEntry& entry = *pEntry;
        if (weight < entry.m_weight - kWeightWindow || weight > entry.m_weight + kWeightWindow ||
            !SomeRecordPasses(entry, &CQMDList::PassesData))
            continue;
        if (!upperFormula.empty()) {
            if (ToUpper(ScratchFromKey(key).GetFormula(0)) != upperFormula)
                continue;
        }
        for (const auto& pRecord : entry.Records())
            if (PassesFilters(*pRecord))
                ReportHit(*pRecord, entry, key);
    }
}

// The connection table of an index key, without the coordinates that
// matching and counting never read.
CMolecule& CQMDList::ScratchFromKey(const std::string& key)
{
    CSmilesReader reader;
    (void)reader.ReadConnectivity(m_pScratch->m_geometry, key);
    return *m_pScratch;
}

// ---- filters, progress and hits ----

bool CQMDList::PassesMethod(const CIndexRecord& record) const
{
    uint32_t bits = static_cast<uint32_t>(m_index.MethodBits(record)) & m_style.m_methodMask;
    if (bits == 0)
        bits = kOtherMethodBit;
    return (bits & m_options.m_filters) != 0;
}

bool CQMDList::PassesData(const CIndexRecord& record) const
{
    return (record.Flags() & m_options.m_dataMask) == m_options.m_dataMask;
}

bool CQMDList::PassesDirectory(const CIndexRecord& record) const
{
    return (record.m_directoryBit & m_options.m_directoryMask) != 0;
}

bool CQMDList::PassesFilters(const CIndexRecord& record) const
{
    return PassesMethod(record) && PassesData(record) && PassesDirectory(record);
}

bool CQMDList::SomeRecordPasses(const CIndexEntry& entry,
                                bool (CQMDList::*test)(const CIndexRecord&) const) const
{
    for (const auto& pRecord : entry.Records())
        if ((this->*test)(*pRecord))
            return true;
    return false;
}

bool CQMDList::StepScan(size_t n, size_t total)
{
    if (m_scanSeam)
        m_scanSeam();
    if (m_stopRequested)
        return false;
    FlushReports();
    const size_t steps = m_scanSteps > 0 ? m_scanSteps : total;
    if (steps > 0)
        ReportProgress(static_cast<int>(static_cast<double>(m_scanDone + n) /
                                        static_cast<double>(steps) * 100.0));
    return true;
}

void CQMDList::ReportProgress(int percent)
{
    if (percent <= m_progress)
        return;
    m_progress = percent;
    PostReport({CReport::Kind::Progress, percent, {}});
}

void CQMDList::ReportGroups(const CIndexEntry& entry, const std::string& smiles)
{
    CIndexRecordList records;
    for (const auto& pRecord : entry.Records())
        records.push_back(pRecord.get());
    SortRecords(records);
    CIndexRecordList group;
    for (size_t start = 0; start < records.size(); start += group.size()) {
        if (CollectConformers(records, start, group) == 0)
            break;
        for (const CIndexRecord* pRecord : group) {
            if (PassesFilters(*pRecord)) {
                ReportHit(*pRecord, entry, smiles);
                break;
            }
        }
    }
}

void CQMDList::ReportHit(const CIndexRecord& record, const CIndexEntry& entry,
                         const std::string& smiles)
{
    CSearchHit hit;
    hit.m_text3 = QString::fromLatin1(record.DisplayName().c_str());
    hit.m_text4 = QString::fromLatin1(FormatWeight(entry.m_weight).c_str());
    hit.m_text5 = QString::fromLatin1(smiles.c_str());
    hit.m_text6 = QString::fromLatin1(m_index.MethodLabel(record).c_str());
    if (m_style.m_reportsOrigin)
        hit.m_text7 = QString::fromLatin1(m_index.OriginText(record).c_str());
    SetHitRecordHandle(hit, m_index.HandleOf(record));
    const int count = ++m_hitCount;
    PostReport({CReport::Kind::Hit, count, std::move(hit)});
}

void CQMDList::PostReport(CReport report)
{
    const bool urgent =
        report.m_kind == CReport::Kind::Clear || report.m_kind == CReport::Kind::Complete;
    std::lock_guard<std::mutex> lock(m_reportLock);
    m_reports.push_back(std::move(report));
    PostDeliveryIfDue(urgent);
}

void CQMDList::FlushReports()
{
    std::lock_guard<std::mutex> lock(m_reportLock);
    if (!m_reports.empty())
        PostDeliveryIfDue(false);
}

void CQMDList::PostDeliveryIfDue(bool urgent)
{
    const auto now = std::chrono::steady_clock::now();
    if (m_deliveryPosted || (!urgent && now - m_lastPost < kDeliveryInterval))
        return;
    m_deliveryPosted = true;
    m_lastPost = now;
    QMetaObject::invokeMethod(
        this, [this]() { DeliverReports(); }, Qt::QueuedConnection);
}

// Reports posted while this runs wait for the next delivery, already asked for.
void CQMDList::DeliverReports()
{
    std::vector<CReport> reports;
    {
        std::lock_guard<std::mutex> lock(m_reportLock);
        reports.swap(m_reports);
        m_deliveryPosted = false;
    }
    // A receiver may delete the list.
    const QPointer<CQMDList> self(this);
    for (const CReport& report : reports) {
        if (!self)
            return;
        switch (report.m_kind) {
        case CReport::Kind::Clear:
            emit clearHits();
            break;
        case CReport::Kind::Hit:
            emit hitsChanged(report.m_value);
            if (self)
                emit hitAdded(report.m_hit);
            break;
        case CReport::Kind::Progress:
            emit progressChanged(report.m_value);
            break;
        case CReport::Kind::Complete:
            emit complete(report.m_value != 0);
            break;
        }
    }
}

// ---- retrieval (GUI thread) ----

bool CQMDList::Retrieve(CQuorDoc* pDocument, int row)
{
    const QTableWidgetItem* pItem = item(row, 0);
    if (pDocument == nullptr || pItem == nullptr)
        return false;
    const CIndexRecord* pRecord = m_index.Resolve(ItemRecordHandle(*pItem));
    if (pRecord == nullptr || pRecord->m_pEntry == nullptr)
        return false;
    CIndexRecordList records;
    for (const auto& pEntryRecord : pRecord->m_pEntry->Records())
        records.push_back(pEntryRecord.get());
    SortRecords(records);
    CIndexRecordList group;
    if (CollectConformersOf(records, pRecord, group) == 0)
        return false;
    CMolecule* pMolecule = pDocument->NewMolecule(-1, "", true);
    pDocument->SetMode(MODE_VIEW);
    CMsgBox messages;
    if (!LoadRecordGroup(*pMolecule, m_index, group, messages)) {
        // An empty molecule would pass for the hit: it goes again.
        pDocument->DeleteMolecule(-1, false);
        messages.Display();
        return false;
    }
    pMolecule->SetPath("");
    pMolecule->SetPath(pDocument->UniqueMoleculeName(pItem->text().toLatin1().toStdString()));
    pDocument->MoleculeNamesChanged();
    CleanKeywordLine(*pMolecule);
    return true;
}

// ---- formulas and key counts ----

bool CQMDList::ParseFormula(const std::string& text, size_t& position, double& weight,
                            int counts[kFormulaElements])
{
    while (position < text.size()) {
        const char c = text[position];
        if (IsLetter(c)) {
            int element = 0;
            if (!ReadElementSymbol(text, position, element))
                return false;
            int count = ReadCount(text, position);
            if (count == 0)
                count = 1;
            counts[element] += count;
            weight += count * g_colorTable.ElementMass(element);
        } else if (c == '(') {
            ++position;
            int groupCounts[kFormulaElements] = {};
            double groupWeight = 0.0;
            if (!ParseFormula(text, position, groupWeight, groupCounts) ||
                position >= text.size() || text[position] != ')')
                return false;
            ++position;
            int multiplier = ReadCount(text, position);
            if (multiplier == 0)
                multiplier = 1;
            for (int z = 0; z < kFormulaElements; ++z)
                counts[z] += multiplier * groupCounts[z];
            weight += multiplier * groupWeight;
        } else {
            return true;
        }
    }
    return true;
}

std::string CQMDList::CanonicalFormula(const std::string& text, double& weight)
{
    int counts[kFormulaElements] = {};
    weight = 0.0;
    size_t position = 0;
    (void)ParseFormula(text, position, weight, counts);
    std::string formula;
    const auto append = [&](int element) {
        formula += g_colorTable.ElementSymbol(element) + std::to_string(counts[element]);
    };
    if (counts[kCarbon] != 0)
        append(kCarbon);
    for (int z = 1; z < kFormulaElements; ++z)
        if (z != kCarbon && counts[z] != 0)
            append(z);
    return formula;
}

void CQMDList::CountKeyElements(const std::string& key, int counts[CGeometry::kCountedElements])
{
    std::fill(counts, counts + CGeometry::kCountedElements, 0);
    size_t position = 0;
    while (position < key.size()) {
        if (key[position] != '[') {
            CountAtom(KeyAtomElement(key, position, false), counts);
            continue;
        }
        // A bracket atom: isotope digits, then its whole symbol; the rest
        // (hydrogens, charge, class) belongs to that one atom.
        ++position;
        while (position < key.size() && IsDigit(key[position]))
            ++position;
        if (position < key.size())
            CountAtom(KeyAtomElement(key, position, true), counts);
        const size_t close = key.find(']', position);
        position = close == std::string::npos ? key.size() : close + 1;
    }
}

int CQMDList::CountKeyRingClosures(const std::string& key)
{
    return ::CountKeyRingClosures(key);
}
