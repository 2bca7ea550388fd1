// The library similarity search over libraries of 100 and 1,000 molecules
// with 10 stored conformers each, by atoms and by features: the time per
// molecule of the large library against the small one (goal: within 1.5x)
// and the most bytes live at once during each search (goal: within 1.5x;
// the search holds one library's molecules, not their alignments).  Prints
// molecules per second.  A plain main; the libraries of the support
// directory (KVSym, KVcpk) do the aligning.
#include "../tests/support/LibraryDocument.h"
#include "../tests/support/TempDir.h"
#include "core/model/Calculations.h"
#include "core/molecule/Alignment.h"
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
};

CResult Measure(const std::string& path, int count, const char* keywords)
{
    CMolecule query("query", "query");
    (void)query.ReadSmiles("CC(=O)Nc1ccc(O)cc1", "");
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
    result.m_peak = g_peak.load() - base;
    return result;
}

} // namespace

int main()
{
    if (std::getenv("QUORVAT_SUPPORT_DIR") == nullptr)
        setenv("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR, 1);
    CTempDir dir;
    const std::string small = WriteLibrary(dir, 100);
    const std::string large = WriteLibrary(dir, 1000);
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
        std::printf("%-8s 100: %8.1f molecules/s, peak %9lld bytes; 1000: %8.1f molecules/s, "
                    "peak %9lld bytes; time per molecule x%.2f (goal <= 1.5), peak x%.2f "
                    "(goal <= 1.5)\n",
                    kind.m_name, 1.0 / a.m_perMolecule, a.m_peak, 1.0 / b.m_perMolecule,
                    b.m_peak, timeRatio, memoryRatio);
    }
    return 0;
}
