// The library similarity search over libraries of 100 and 1,000 molecules
// with 10 stored conformers each, by atoms and by features: the time per
// molecule of the large library against the small one (goal: within 1.5x)
// and the most bytes live at once during each search (goal: within 1.5x;
// one library molecule is loaded at a time).  The matches the query keeps
// grow with the library, so the peak beyond what stays afterwards (the
// matches and the log) is printed too.  Prints
// molecules per second.  A plain main; the libraries of the support
// directory (KVSym, KVcpk) do the aligning.
#include "../tests/support/LibraryDocument.h"
#include "../tests/support/TempDir.h"
#include "core/calcsettings/Calculations.h"
#include "core/model/CFD.h"
#include "core/molecule/Alignment.h"
#include "core/molecule/MolList.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// The allocation hook: bytes live now and the most seen since the last reset.
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void Count(long long bytes)
{
    const long long now = g_live.fetch_add(bytes) + bytes;
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

constexpr int32_t kSelected = 4; // a feature's similarity state when selected
constexpr size_t kHeader = 16; // keeps the size in front of each block, aligned

} // namespace

void* operator new(size_t size)
{
    auto* p = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (p == nullptr)
        throw std::bad_alloc();
    *reinterpret_cast<size_t*>(p) = size;
    Count(static_cast<long long>(size));
    return p + kHeader;
}

void operator delete(void* pBlock) noexcept
{
    if (pBlock == nullptr)
        return;
    auto* p = static_cast<unsigned char*>(pBlock) - kHeader;
    Count(-static_cast<long long>(*reinterpret_cast<size_t*>(p)));
    std::free(p);
}

void operator delete(void* pBlock, size_t) noexcept
{
    operator delete(pBlock);
}

namespace {

const char* const kSmiles[] = {"CC(=O)Oc1ccccc1C(=O)O", "CC(C)Cc1ccc(cc1)C(C)C(=O)O",
                               "Cn1cnc2c1c(=O)n(C)c(=O)n2C", "CC(=O)Nc1ccc(O)cc1",
                               "OCC(O)CO", "c1ccc2ccccc2c1", "NCCc1ccc(O)c(O)c1"};

std::string WriteLibrary(const CTempDir& dir, int count)
{
    std::vector<std::unique_ptr<CMolecule>> molecules;
    std::vector<CMolecule*> list;
    for (int i = 0; i < count; ++i) {
        const std::string name = "M" + std::to_string(i);
        molecules.push_back(std::make_unique<CMolecule>(name, name));
        (void)molecules.back()->ReadSmiles(kSmiles[i % 7], "");
        AddShiftedConformers(*molecules.back(), 10, 0.01);
        list.push_back(molecules.back().get());
    }
    const std::string path = dir / ("lib" + std::to_string(count) + ".quorvat");
    if (!WriteLibraryDocument(path, list)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    return path;
}

struct CResult
{
    double m_perMolecule = 0.0; // seconds
    long long m_peak = 0;       // bytes
    long long m_working = 0;    // bytes
    int m_matches = 0;
};

CResult Measure(const std::string& path, int count, const char* keywords)
{
    CMolecule query("query", "query");
    (void)query.ReadSmiles("CC(=O)Nc1ccc(O)cc1", "");
    // Every feature of the query counts for the similarity, as if the
    // user had selected them all.
    int perceived = 0;
    query.RegisterCFDs(&perceived);
    for (const auto& pMeta : query.m_geometry.m_metas)
        if (auto* pFeature = dynamic_cast<CCFD*>(pMeta.get()))
            pFeature->m_similarityState = kSelected;
    query.m_geometry.m_calculations.SetKeywordLine(keywords);
    query.m_geometry.m_calculations.m_alignEntries = {path};
    CStream log;
    if (!log.OpenMemory())
        std::exit(1);
    CAlignment alignment;
    g_peak.store(g_live.load());
    const long long base = g_live.load();
    const auto start = std::chrono::steady_clock::now();
    alignment.SearchLibraries(query, log);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // The matches the query keeps grow with the library; they are the
    // result, not the search's working memory.
    CResult result;
    result.m_perMolecule = took.count() / count;
    // What stays after the search is its result (the matches, the log);
    // the working memory is what the peak held beyond that.
    result.m_peak = g_peak.load() - base;
    result.m_working = result.m_peak - (g_live.load() - base);
    result.m_matches = static_cast<int>(query.m_matches.Count());
    if (std::getenv("QUORVAT_BENCH_LOG") != nullptr)
        std::fwrite(log.GetData(), 1, static_cast<size_t>(log.GetSize()), stderr);
    return result;
}

// The peak of only reading the library through, one molecule at a time:
// what the storage itself holds while a library is open.
long long ReadingPeak(const std::string& path)
{
    g_peak.store(g_live.load());
    const long long base = g_live.load();
    {
        CMolList library;
        CMsgStack messages;
        if (!library.Open(path, "r") ||
            !library.LoadEach(messages, [](CMolecule&, bool) { return true; }))
            std::exit(1);
    }
    return g_peak.load() - base;
}

} // namespace

int main()
{
    if (std::getenv("QUORVAT_SUPPORT_DIR") == nullptr)
        setenv("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR, 1);
    CTempDir dir;
    const std::string small = WriteLibrary(dir, 100);
    const std::string large = WriteLibrary(dir, 1000);
    const long long readSmall = ReadingPeak(small);
    const long long readLarge = ReadingPeak(large);
    std::printf("reading the library alone: peak %lld bytes at 100, %lld at 1000 (x%.2f)\n",
                readSmall, readLarge,
                static_cast<double>(readLarge) / static_cast<double>(readSmall));
    struct Kind
    {
        const char* m_name;
        const char* m_keywords;
    };
    // MINSCORE is no option of a stored-conformer alignment; MAXMATCHES is
    // the conformer search's only.
    for (const Kind& kind : {Kind{"atoms", "ALIGNSTRUCT NOGENERATE"},
                             Kind{"features", "NOGENERATE"}}) {
        const CResult a = Measure(small, 100, kind.m_keywords);
        const CResult b = Measure(large, 1000, kind.m_keywords);
        const double timeRatio = b.m_perMolecule / a.m_perMolecule;
        const double memoryRatio = static_cast<double>(b.m_peak) / static_cast<double>(a.m_peak);
        const double workingRatio =
            static_cast<double>(b.m_working) / static_cast<double>(a.m_working);
        std::printf("%-8s 100: %8.1f molecules/s, peak %9lld bytes, %d matches; 1000: %8.1f "
                    "molecules/s, peak %9lld bytes, %d matches; time per molecule x%.2f (goal <= "
                    "1.5), peak x%.2f, peak beyond the result x%.2f (%lld, %lld bytes; goal <= "
                    "1.5)\n",
                    kind.m_name, 1.0 / a.m_perMolecule, a.m_peak, a.m_matches,
                    1.0 / b.m_perMolecule, b.m_peak, b.m_matches, timeRatio, memoryRatio,
                    workingRatio, a.m_working, b.m_working);
    }
    return 0;
}
