// Reading a 20 MB PROP text (one FREQ_MODES-sized record of about 800,000
// values and many small entries) against strtod over the same text, with the
// peak of the bytes allocated through operator new while reading.

#include "core/records/PropertyArchive.h"
#include "core/storage/Stream.h"
#include "core/storage/Token.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// Bytes now live and their highest level. Both are constant-initialized, so they are ready for
// allocations made while other globals are constructed.
std::atomic<std::size_t> g_allocatedBytes{0};
std::atomic<std::size_t> g_peakBytes{0};

void CountAllocation(void* p)
{
    // The usable size of the block can exceed the requested size. CountedDelete subtracts the same
    // measure, so the count balances without storing sizes.
    const std::size_t now = g_allocatedBytes += malloc_usable_size(p);
    std::size_t peak = g_peakBytes.load();
    // A failed exchange reloads peak, so the loop ends when this thread has stored its level or
    // another has stored one at least as high.
    while (now > peak && !g_peakBytes.compare_exchange_weak(peak, now)) {
    }
}

void* CountedNew(std::size_t size)
{
    // Operator new must return a non-null pointer even for zero bytes, while malloc(0) may return
    // null, so one byte is asked for.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    CountAllocation(p);
    return p;
}

void CountedDelete(void* p) noexcept
{
    if (p == nullptr)
        return;
    // The size has to be read before free, after which the block may no longer be touched.
    g_allocatedBytes -= malloc_usable_size(p);
    std::free(p);
}

// Peak bytes allocated above the level at construction.
class CPeakScope
{
public:
    // Restarts the shared peak at the current level, so scopes must not overlap: an inner one
    // would wipe the outer one's peak. With 25 MB live at the start and a high of 60 MB, Peak()
    // gives 35 MB.
    CPeakScope() : m_base(g_allocatedBytes.load()) { g_peakBytes = m_base; }
    std::size_t Peak() const { return g_peakBytes.load() - m_base; }

private:
    std::size_t m_base;
};

constexpr std::size_t kTextBytes = 20u * 1000u * 1000u;

// The benchmark text, written once by the archive's own writer.
const std::string& PropText()
{
    // Built on the first call and kept. The benchmarks call PropText() before their loops, so the
    // building is not timed.
    static const std::string text = [] {
        CPropertyArchive archive;
        // 3000 times 267 makes 801,000 values. With no source data given, they are filled in
        // through the returned pointer, which must not be used after the Clear() below.
        std::vector<double>* pModes = archive.SetValues("FREQ_MODES", 3000, 267, nullptr, "BYATOM");
        for (std::size_t i = 0; i < pModes->size(); ++i)
            (*pModes)[i] = std::sin(0.001 * static_cast<double>(i)) * 1.5;
        CStream stream;
        if (!stream.OpenMemory())
            std::abort();
        stream.SetLineEnd(1);
        if (!archive.WriteAllText(stream))
            std::abort();
        archive.Clear();
        // The size of the stream ends the loop, not a number of entries, so the text runs past
        // 20,000,000 bytes by at most part of the last entry.
        for (int i = 0; stream.GetSize() < static_cast<int32_t>(kTextBytes); ++i) {
            const std::string key = "ENTRY_" + std::to_string(i);
            if (i % 3 == 0) {
                const double value = -0.37 * i;
                archive.SetValues(key, 1, 1, &value);
            } else if (i % 3 == 1) {
                std::vector<double>* pCharges = archive.SetValues(key, 1, 12, nullptr, "BYATOM");
                // The remainder lies in 0 to 96, so the values lie between -0.4 and 0.56. Entry 10
                // with k = 11 gives 110 % 97 = 13 and so -0.27.
                for (std::size_t k = 0; k < pCharges->size(); ++k)
                    (*pCharges)[k] = 0.01 * static_cast<double>(k * i % 97) - 0.4;
            } else {
                archive.SetStringList(key, {"OPT", "B3LYP", "6-31G*"});
            }
            if (!archive.WriteKeyText(stream, key))
                std::abort();
            // Each entry is dropped once written, so the archive stays small while the text grows.
            archive.Remove(key);
        }
        // Copied with an explicit length, because the stream and its buffer end with this lambda.
        return std::string(reinterpret_cast<const char*>(stream.GetData()),
                           static_cast<std::size_t>(stream.GetSize()));
    }();
    return text;
}

void ReportPeak(benchmark::State& state, std::size_t peak)
{
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    // A peak of 35 MB on a 20 MB text shows as 1.75.
    state.counters["peak_x_text"] =
        static_cast<double>(peak) / static_cast<double>(PropText().size());
    state.counters["text_MB"] = static_cast<double>(PropText().size()) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PropText().size()));
}

// Runs `read` over a stream on the benchmark text and reports the peak.
template <typename Read> void MeasureRead(benchmark::State& state, Read read)
{
    // A private copy, since the stream is attached to a writable pointer. It is made before the
    // scope opens and so does not count toward the peak.
    std::string text = PropText();
    std::size_t peak = 0;
    for (auto _ : state) {
        CPeakScope scope;
        CStream stream;
        if (!stream.AttachBuffer(text.data(), "r", static_cast<uint32_t>(text.size())))
            std::abort();
        read(stream);
        // What read() allocated may be freed by now, but the high mark still holds it. The largest
        // peak of the iterations is kept.
        peak = std::max(peak, scope.Peak());
    }
    ReportPeak(state, peak);
}

void BM_ReadPropertyText(benchmark::State& state)
{
    MeasureRead(state, [](CStream& stream) {
        CPropertyArchive archive;
        archive.ReadText(stream);
        int32_t rows = 0;
        int32_t cols = 0;
        // Using the result keeps the optimizer from dropping the read.
        benchmark::DoNotOptimize(archive.GetValues("FREQ_MODES", rows, cols));
    });
}
BENCHMARK(BM_ReadPropertyText)->Unit(benchmark::kMillisecond);

// Splits the same text into tokens without building an archive, for comparison with the full read.
void BM_TokenizePropertyText(benchmark::State& state)
{
    MeasureRead(state, [](CStream& stream) {
        CToken tokens;
        tokens.ReadStream(stream);
        benchmark::DoNotOptimize(tokens.TextSize());
    });
}
BENCHMARK(BM_TokenizePropertyText)->Unit(benchmark::kMillisecond);

// strtod over every number of the text, skipping the words; the sum.
double StrtodOver(const std::string& text)
{
    const char* p = text.c_str();
    double sum = 0.0;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\n')
            ++p;
        if (*p == '\0')
            break;
        char* end = nullptr;
        const double value = std::strtod(p, &end);
        // strtod leaves end at p when no number starts there, so a word adds nothing and is passed
        // over by the skip below.
        if (end != p) {
            sum += value;
            p = end;
        }
        // Skips to the next blank or line end, which guarantees progress on words. It also drops
        // the tail of a mixed token: 6-31G* adds 6, and the -31 is not taken as a second number.
        while (*p != '\0' && *p != ' ' && *p != '\n')
            ++p;
    }
    return sum;
}

// Reading the text and the strtod floor side by side in one run: the ratio
// of the times (goal: at most 2) and the reader's peak over the text size
// (goal: at most 2).
void BM_ReadBesideStrtod(benchmark::State& state)
{
    std::string text = PropText();
    double reading = 0;
    double floor = 0;
    std::size_t peak = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            CPeakScope scope;
            CStream stream;
            if (!stream.AttachBuffer(text.data(), "r", static_cast<uint32_t>(text.size())))
                std::abort();
            CPropertyArchive archive;
            archive.ReadText(stream);
            int32_t rows = 0;
            int32_t cols = 0;
            benchmark::DoNotOptimize(archive.GetValues("FREQ_MODES", rows, cols));
            // Taken while the archive and the stream are still alive. They are destroyed at the
            // closing brace, before the clock is read, so the reading time includes freeing them.
            peak = std::max(peak, scope.Peak());
        }
        reading += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(StrtodOver(text));
        floor += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The library's own timer covers both halves of an iteration, so the byte rate here is for
    // reading plus strtod; the ratio below uses the separate times.
    ReportPeak(state, peak);
    state.counters["read_over_strtod"] = reading / floor;
}
BENCHMARK(BM_ReadBesideStrtod)->Unit(benchmark::kMillisecond);

// The floor: strtod over every number of the same text, skipping the words.
void BM_StrtodFloor(benchmark::State& state)
{
    const std::string& text = PropText();
    for (auto _ : state) {
        const char* p = text.c_str();
        double sum = 0.0;
        std::size_t count = 0;
        // The same walk as StrtodOver, with a count of the numbers found as well.
        while (*p != '\0') {
            while (*p == ' ' || *p == '\n')
                ++p;
            if (*p == '\0')
                break;
            char* end = nullptr;
            const double value = std::strtod(p, &end);
            if (end != p) {
                sum += value;
                ++count;
                p = end;
            }
            while (*p != '\0' && *p != ' ' && *p != '\n')
                ++p;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(count);
    }
    // The loop allocates nothing through operator new, so the peak is given as zero and not
    // measured.
    ReportPeak(state, 0);
}
BENCHMARK(BM_StrtodFloor)->Unit(benchmark::kMillisecond);

} // namespace

// These replacements must stand outside the unnamed namespace to take effect, and they then serve
// the whole program, including the libraries linked into it. Allocation and release have to be
// replaced together, since CountedDelete subtracts what CountedNew added.
void* operator new(std::size_t size)
{
    return CountedNew(size);
}

void* operator new[](std::size_t size)
{
    return CountedNew(size);
}

void operator delete(void* p) noexcept
{
    CountedDelete(p);
}

void operator delete[](void* p) noexcept
{
    CountedDelete(p);
}

// The size the compiler passes is ignored; the block's usable size is what was counted.
void operator delete(void* p, std::size_t) noexcept
{
    CountedDelete(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    CountedDelete(p);
}
