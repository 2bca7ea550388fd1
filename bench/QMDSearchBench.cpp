// The molecular database searcher over 100,000 drug-sized entries made by the
// benchmark (a plain main printing times and ratios; offscreen unless another Qt
// platform is named):
//   - substructure scans for phenyl-*, hydroxyl-* and a steroid core with one
//     wild valence, beside RDKit's SubstructMatch after its pattern-fingerprint
//     screen on the same SMILES (one thread each; goal: ours within 1x, the
//     three together too), with the share of entries reaching the atom-by-atom
//     match on each side; the first search after a load, which makes the key
//     graphs it needs, beside it and beside RDKit's first search from stored
//     text (its own SMILES read as its trusted-SMILES holder reads them, after
//     the same screen); then ours on every processor; `obabel db.fs -s` as an
//     outer reference;
//   - exact, formula and weight look-ups: the median per query over 1,000
//     queries beside the same keys in a plain std::unordered_map;
//   - 50,000 name hits streamed to the table: the time to complete, and the
//     time per entry at 100,000 entries over that at 10,000 (goal: within 1.3x).

#include "BenchTempDir.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "gui/databases/QMDList.h"
#include "gui/document/QuorDoc.h"
#include "platform/MachineResources.h"

#include <DataStructs/BitOps.h>
#include <GraphMol/Fingerprints/Fingerprints.h>
#include <GraphMol/RWMol.h>
#include <GraphMol/SmilesParse/SmilesParse.h>
#include <GraphMol/SmilesParse/SmilesWrite.h>
#include <GraphMol/Substruct/SubstructMatch.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Whether RDKit reads the text; some combinations below break valence rules.
bool RdkitReads(const std::string& smiles)
{
    try {
        return std::unique_ptr<RDKit::ROMol>(RDKit::SmilesToMol(smiles)) != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

// Drug-sized molecules: a ring system, a linker and two substituents.
std::vector<std::string> MakeSmiles(size_t count)
{
    const char* const cores[] = {
        "c1ccc(cc1)",  "c1ccncc1",    "C1CCN(CC1)", "c1ccc2ccccc2c1", "C1CCC2C(C1)CCC1C2CCC2CCCC21",
        "c1cc(O)ccc1", "c1ccc(F)cc1", "C1CC1",      "c1csc(n1)",      "O=C1CCCN1"};
    const char* const linkers[] = {"C(=O)N", "CC", "OC", "NC(=O)", "S(=O)(=O)N", "C=C", "N", "CO"};
    const char* const groups[] = {
        "C",        "CC",      "CCC",      "C(C)C",    "O",       "N",          "Cl",
        "F",        "Br",      "C(=O)O",   "C#N",      "OC",      "NC",         "C(F)(F)F",
        "CO",       "CN",      "CCO",      "CCN",      "OCC",     "C(=O)N",     "c1ccccc1",
        "c1ccncc1", "C1CCCC1", "C1CCOCC1", "N1CCOCC1", "CC(=O)O", "S(C)(=O)=O", "OC(F)(F)F",
        "C(C)(C)C", "CCCl",    "CC#N",     "C=O",      "NC(=O)C", "OCCO",       "CCCO",
        "C1CC1",    "c1ccoc1", "c1ccsc1",  "CS",       "NN"};
    std::vector<std::string> smiles;
    for (size_t n = 0; smiles.size() < count; ++n) {
        const size_t c = n % std::size(cores);
        const size_t l = (n / std::size(cores)) % std::size(linkers);
        const size_t a = (n / (std::size(cores) * std::size(linkers))) % std::size(groups);
        const size_t b =
            (n / (std::size(cores) * std::size(linkers) * std::size(groups))) % std::size(groups);
        std::string text = std::string(groups[a]) + cores[c] + linkers[l] + groups[b];
        if (RdkitReads(text))
            smiles.push_back(std::move(text));
    }
    return smiles;
}

struct CDataSet
{
    std::string m_directory;
    std::vector<std::string> m_smiles; // as made
    std::vector<std::string> m_keys;   // as the index files them
    std::vector<std::string> m_formulas;
    std::vector<double> m_weights;
};

// One index file of every molecule, each named "n<i> alpha" or "n<i> beta".
void WriteIndex(CDataSet& set)
{
    std::ofstream(set.m_directory + "/bench.qventry") << std::string(set.m_smiles.size() + 1, 'x');
    CStream out;
    if (!out.OpenFile(set.m_directory + "/bench.qvindex", "w"))
        std::abort();
    for (size_t i = 0; i < set.m_smiles.size(); ++i) {
        const std::string name = "n" + std::to_string(i) + (i % 2 == 0 ? " alpha" : " beta");
        CMolecule molecule(name, name);
        if (!molecule.ReadSmiles(set.m_smiles[i], "").empty())
            std::abort();
        std::string key;
        (void)molecule.GetSmiles(key);
        set.m_keys.push_back(key);
        set.m_formulas.push_back(molecule.GetFormula(0));
        set.m_weights.push_back(molecule.GetMolecularWeight());
        if (!molecule.WriteIndexRecord(out, "bench", static_cast<int32_t>(i), "", 0, 0, 0))
            std::abort();
    }
    if (!out.CloseChecked())
        std::abort();
}

// Processor seconds of the whole process so far, every thread's.
double ProcessorSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

class CRunner
{
public:
    CRunner(CNameDatabase& index) : m_list(nullptr, index)
    {
        QObject::connect(&m_list, &CQMDList::hitAdded, &m_list, [this](const CSearchHit& hit) {
            ++m_hits;
            if (m_rows)
                m_list.AppendHitRow(hit);
        });
        QObject::connect(&m_list, &CQMDList::complete, &m_list, [this](bool) { m_done = true; });
        // The panel keeps sorting off while hits arrive.
        m_list.setSortingEnabled(false);
    }

    // Seconds from Search to complete.
    double Run(uint32_t kind, const std::string& text, CQuorDoc* pDocument, bool rows = false)
    {
        GetPreferences().m_qcdFilters = kind | CQMDList::kMethodMask;
        m_list.m_searchText = text;
        m_hits = 0;
        m_done = false;
        m_rows = rows;
        m_list.setRowCount(0);
        const auto start = Clock::now();
        const double processorStart = ProcessorSeconds();
        if (m_list.Search(pDocument) != 0)
            std::abort();
        while (!m_done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        m_processor = ProcessorSeconds() - processorStart;
        return Seconds(Clock::now() - start);
    }

    CQMDList m_list;
    int m_hits = 0;
    bool m_done = false;
    bool m_rows = false;
    double m_processor = 0.0; // of the last run, every thread's
};

struct CQuery
{
    const char* m_name;
    const char* m_smiles; // ours: the atom's first hydrogen becomes the wild valence
    int m_atom;
    const char* m_smarts; // RDKit's and Open Babel's
};

void SetQuery(CQuorDoc& document, const CQuery& query)
{
    CMolecule* pQuery = document.NewMolecule(-1, "query", true);
    (void)pQuery->ReadSmiles(query.m_smiles, "");
    CCenter* pHeavy = pQuery->GetAtom(query.m_atom);
    for (const auto& pAtom : pQuery->m_geometry.m_atoms) {
        if (pAtom->m_element == 1 && pAtom->FindLinkTo(pHeavy) != nullptr) {
            pAtom->m_freeValence = 1;
            pAtom->m_wildcard = 1;
            return;
        }
    }
}

// Reads the index again: its entries come back without key graphs.
void ReloadIndex(CNameDatabase& index, const CDataSet& set)
{
    index.Reload(set.m_directory);
    if (!index.Wait())
        std::abort();
}

// RDKit's side of the scans: each entry's molecule, its own canonical SMILES
// and its pattern fingerprint, made before any timing as an index is loaded.
struct CRdkitTargets
{
    std::vector<std::unique_ptr<RDKit::ROMol>> m_molecules;
    std::vector<std::string> m_smiles;
    std::vector<std::unique_ptr<ExplicitBitVect>> m_prints;
};

CRdkitTargets MakeRdkitTargets(const CDataSet& set)
{
    CRdkitTargets targets;
    for (const std::string& smiles : set.m_smiles) {
        targets.m_molecules.emplace_back(RDKit::SmilesToMol(smiles));
        targets.m_smiles.push_back(RDKit::MolToSmiles(*targets.m_molecules.back()));
        targets.m_prints.emplace_back(RDKit::PatternFingerprintMol(*targets.m_molecules.back()));
    }
    return targets;
}

struct CRdkitScan
{
    double m_seconds = 0.0;
    double m_processor = 0.0;
    int m_hits = 0;
    int m_reached = 0; // entries the screen let through to the match
};

// RDKit's screened SubstructMatch over every entry.  From the molecules made
// beforehand (what a warm search of ours compares with), or from the stored
// text: each entry passing the screen is read from its SMILES as RDKit's
// CachedTrustedSmilesMolHolder reads it (no sanitising, the property cache
// updated), which is RDKit's own way of searching SMILES it keeps, and what
// a first search of ours, reading the keys it needs, compares with.
CRdkitScan ScanWithRdkit(const CRdkitTargets& targets, const RDKit::ROMol& pattern,
                         const ExplicitBitVect& print, bool fromText)
{
    CRdkitScan scan;
    const auto start = Clock::now();
    const double processorStart = ProcessorSeconds();
    for (size_t i = 0; i < targets.m_prints.size(); ++i) {
        if (!AllProbeBitsMatch(print, *targets.m_prints[i]))
            continue;
        ++scan.m_reached;
        std::unique_ptr<RDKit::RWMol> pRead;
        if (fromText) {
            pRead.reset(RDKit::SmilesToMol(targets.m_smiles[i], 0, false));
            if (pRead == nullptr)
                continue;
            pRead->updatePropertyCache();
        }
        const RDKit::ROMol& target = fromText ? *pRead : *targets.m_molecules[i];
        RDKit::MatchVectType match;
        scan.m_hits += RDKit::SubstructMatch(target, pattern, match) ? 1 : 0;
    }
    scan.m_seconds = Seconds(Clock::now() - start);
    scan.m_processor = ProcessorSeconds() - processorStart;
    return scan;
}

void CompareSubstructures(CRunner& runner, CNameDatabase& index, const CDataSet& set)
{
    const CQuery queries[] = {
        {"phenyl-*", "c1ccccc1", 0, "[cH1]1[cH1][cH1][cH1][cH1]c1-[!#1]"},
        {"hydroxyl-*", "O", 0, "[OX2H1]-[!#1]"},
        {"steroid core-*", "C1CCC2C(C1)CCC1C2CCC2CCCC21", 0,
         "[CH1]1(-[!#1])[CH2][CH2][CH1]2[CH1]([CH2]1)[CH2][CH2][CH1]1[CH1]2[CH2][CH2][CH1]2[CH2]["
         "CH2][CH2][CH2][CH1]21"}};
    const CRdkitTargets targets = MakeRdkitTargets(set);
    std::printf("substructure scans over %zu entries, one thread each (goal: ours / RDKit at most "
                "1, once the first search after a load has made the key graphs it needs; the "
                "first search beside RDKit's from its molecules made beforehand and, in "
                "brackets, from its stored SMILES)\n",
                set.m_smiles.size());
    double oursTotal = 0.0;
    double firstTotal = 0.0;
    double rdkitTotal = 0.0;
    double rdkitTextTotal = 0.0;
    double threadedTotal = 0.0;
    for (const CQuery& query : queries) {
        CQuorDoc document;
        SetQuery(document, query);
        runner.m_list.SetScanThreads(1);
        ReloadIndex(index, set);
        const double first = runner.Run(kSearchByStructure, "", &document);
        const double firstProcessor = runner.m_processor;
        const int firstHits = runner.m_hits;
        const double ours = runner.Run(kSearchByStructure, "", &document);
        const double oursProcessor = runner.m_processor;
        const int ourHits = runner.m_hits;
        if (ourHits != firstHits)
            std::abort();
        const double ourShare =
            static_cast<double>(runner.m_list.SubstructureCandidates()) / set.m_smiles.size();
        runner.m_list.SetScanThreads(0);
        const double threaded = runner.Run(kSearchByStructure, "", &document);
        if (runner.m_hits != ourHits)
            std::abort();
        std::unique_ptr<RDKit::ROMol> pPattern(RDKit::SmartsToMol(query.m_smarts));
        std::unique_ptr<ExplicitBitVect> pPrint(RDKit::PatternFingerprintMol(*pPattern));
        const CRdkitScan rdkit = ScanWithRdkit(targets, *pPattern, *pPrint, false);
        const CRdkitScan fromText = ScanWithRdkit(targets, *pPattern, *pPrint, true);
        // Both of RDKit's ways must find the same: else the text read differs.
        if (fromText.m_hits != rdkit.m_hits)
            std::abort();
        std::printf("  %-16s ours %.3f s (%d hits, %.1f%% reach the match)  RDKit %.3f s (%d hits, "
                    "%.1f%% screened out)  ratio %.2f;  first search after a load %.3f s, ratio "
                    "%.2f (RDKit from its SMILES %.3f s, ratio %.2f);  ours on every processor "
                    "%.3f s\n",
                    query.m_name, ours, ourHits, 100.0 * ourShare, rdkit.m_seconds, rdkit.m_hits,
                    100.0 * (1.0 - static_cast<double>(rdkit.m_reached) / set.m_smiles.size()),
                    ours / rdkit.m_seconds, first, first / rdkit.m_seconds, fromText.m_seconds,
                    first / fromText.m_seconds, threaded);
        // Wall times swing on a shared machine, and the search runs at a
        // worker's lowered priority where RDKit's loop does not.
        std::printf("  %-16s processor time: ours %.3f s, ratio %.2f;  first search %.3f s, "
                    "ratio %.2f (RDKit from its SMILES %.3f s, ratio %.2f)\n",
                    "", oursProcessor, oursProcessor / rdkit.m_processor, firstProcessor,
                    firstProcessor / rdkit.m_processor, fromText.m_processor,
                    firstProcessor / fromText.m_processor);
        oursTotal += ours;
        firstTotal += first;
        rdkitTotal += rdkit.m_seconds;
        rdkitTextTotal += fromText.m_seconds;
        threadedTotal += threaded;
    }
    std::printf("  all three        ours %.3f s  RDKit %.3f s  ratio %.2f;  first searches after a "
                "load %.3f s, ratio %.2f (RDKit from its SMILES %.3f s, ratio %.2f);  ours on "
                "every processor %.3f s (%ld usable)\n",
                oursTotal, rdkitTotal, oursTotal / rdkitTotal, firstTotal, firstTotal / rdkitTotal,
                rdkitTextTotal, firstTotal / rdkitTextTotal, threadedTotal, UsableProcessorCount());
}

void CompareObabel(const CDataSet& set)
{
    const std::string smi = set.m_directory + "/db.smi";
    {
        std::ofstream out(smi);
        for (const std::string& smiles : set.m_smiles)
            out << smiles << "\n";
    }
    const std::string fs = set.m_directory + "/db.fs";
    const std::string build = "obabel " + smi + " -O " + fs + " >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0) {
        std::printf("  obabel: the fast-search index could not be built\n");
        return;
    }
    for (const char* smarts : {"c1ccccc1*", "[OX2H1]*"}) {
        const std::string search =
            "obabel " + fs + " -s'" + smarts + "' -osmi -O /dev/null >/dev/null 2>&1";
        const auto start = Clock::now();
        const int status = std::system(search.c_str());
        std::printf("  obabel db.fs -s%s: %.3f s%s\n", smarts, Seconds(Clock::now() - start),
                    status == 0 ? "" : " (failed)");
    }
}

// The key graphs the searches so far made and the memory they hold, and what
// making every key's graph costs on one thread (what a search meeting every
// key for the first time would spend).
void MeasureKeyGraphs(const CNameDatabase& index)
{
    CFragment scratch;
    size_t bytes = 0;
    size_t made = 0;
    size_t graphs = 0;
    const auto start = Clock::now();
    for (const auto& [key, pEntry] : index.Entries()) {
        if (CKeyGraph::FromKey(key, scratch) != nullptr)
            ++graphs;
        made += pEntry->m_keyGraph.IsMade() ? 1 : 0;
        if (const CKeyGraph* pGraph = pEntry->m_keyGraph.Made())
            bytes += pGraph->Bytes();
    }
    std::printf("key graphs: %zu of %zu keys have one, all made in %.2f s on one thread; the "
                "searches made %zu, holding %.1f MB\n",
                graphs, index.EntryCount(), Seconds(Clock::now() - start), made, bytes / 1e6);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void CompareLookUps(CRunner& runner, const CDataSet& set)
{
    std::unordered_map<std::string, size_t> byKey;
    for (size_t i = 0; i < set.m_keys.size(); ++i)
        byKey.emplace(set.m_keys[i], i);
    constexpr size_t kQueries = 1000;
    const size_t step = set.m_keys.size() / kQueries;
    std::vector<double> exact;
    std::vector<double> formula;
    std::vector<double> weight;
    std::vector<double> plain;
    size_t found = 0;
    for (size_t q = 0; q < kQueries; ++q) {
        const size_t i = q * step;
        CQuorDoc document;
        (void)document.NewMolecule(-1, "query", true)->ReadSmiles(set.m_smiles[i], "");
        exact.push_back(runner.Run(kSearchByStructure, "", &document));
        if (q % 20 == 0) { // the scans visit every entry: fewer of them
            formula.push_back(runner.Run(kSearchByFormula, set.m_formulas[i], nullptr));
            char text[32];
            std::snprintf(text, sizeof text, "%.3f", set.m_weights[i]);
            weight.push_back(runner.Run(kSearchByWeight, text, nullptr));
        }
        const auto start = Clock::now();
        found += byKey.count(set.m_keys[i]);
        plain.push_back(Seconds(Clock::now() - start));
    }
    const double base = std::max(Median(plain), 1e-9);
    std::printf("look-ups, median per query (%zu keys found in the map)\n", found);
    std::printf("  exact   %.6f s  ratio to the map %.0f\n", Median(exact), Median(exact) / base);
    std::printf("  formula %.6f s  ratio to the map %.0f\n", Median(formula),
                Median(formula) / base);
    std::printf("  weight  %.6f s  ratio to the map %.0f\n", Median(weight), Median(weight) / base);
}

double StreamNames(CRunner& runner, size_t entries)
{
    const double seconds = runner.Run(kSearchByName, "alpha", nullptr, true);
    std::printf("  %zu entries: %d name hits streamed to the table in %.3f s (%.2f us per entry)\n",
                entries, runner.m_hits, seconds, 1e6 * seconds / entries);
    return seconds / entries;
}

} // namespace

int main(int argc, char** argv)
{
    // Nothing is shown: without a platform chosen, none is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    RegisterSearchHitType();
    GetPreferences().m_qcdMask = 0;
    GetPreferences().m_qcdDirectoryMask = 0xFFFFFFFFu;
    std::vector<double> perEntry;
    for (size_t size : {size_t{10000}, size_t{100000}}) {
        CBenchTempDir dir;
        CDataSet set;
        set.m_directory = dir.Path();
        set.m_smiles = MakeSmiles(size);
        const auto start = Clock::now();
        WriteIndex(set);
        const auto made = Clock::now();
        const double madeProcessor = ProcessorSeconds();
        CNameDatabase index;
        index.Start(set.m_directory);
        if (!index.Wait())
            return 1;
        std::printf("%zu molecules, %zu keys: made in %.1f s, loaded in %.2f s (%.2f s of "
                    "processor time)\n",
                    size, index.EntryCount(), Seconds(made - start), Seconds(Clock::now() - made),
                    ProcessorSeconds() - madeProcessor);
        CRunner runner(index);
        if (size == 100000) {
            CompareSubstructures(runner, index, set);
            MeasureKeyGraphs(index);
            CompareObabel(set);
            CompareLookUps(runner, set);
        }
        std::printf("name hits\n");
        perEntry.push_back(StreamNames(runner, size));
    }
    std::printf("time per entry at 100,000 over that at 10,000: %.2f (goal: within 1.3)\n",
                perEntry[1] / perEntry[0]);
    return 0;
}
