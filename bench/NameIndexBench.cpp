// The database name index over 500,000 records in 200 index files in 4
// directories (a fifth of the keys repeated), made by the benchmark:
//   - the time until the index reads as loaded and its peak resident memory,
//     beside a floor of our own: the same files read with CCard into a plain
//     std::unordered_map without key normalisation (goal: within 2x);
//   - the worst LookupName latency on this thread while that load runs,
//     beside the median latency with no load running (goal: within 10x of
//     it, or where this machine's own worst lookup with no load running is
//     beyond that, within 2x of that worst), counting only the lookups that
//     kept their core: on a core shared with the loader a lookup the
//     scheduler takes the core from waits for the loader's turn (milliseconds)
//     whatever the index does, as one with no load waits for any other
//     process's; none may sleep (lookups take no lock);
//   - the load time per record at 500,000 records over that at 50,000
//     (goal: within 1.3x).
// A plain main: each load runs as a user starts the program, a few times,
// keeping the fastest.

#include "BenchTempDir.h"
#include "core/records/Card.h"
#include "core/records/IndexFile.h"
#include "core/storage/Stream.h"
#include "gui/common/NameDatabase.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDirectories = 4;
constexpr int kFiles = 200;
constexpr int kRepeatEvery = 5;  // every fifth record repeats an earlier key
constexpr int kRecordBytes = 64; // the entry-file room each record's offset points into
constexpr int kRounds = 3;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The n-th key: a third of them carry "@@" first, so that normalisation works.
std::string Key(int n)
{
    const char* const forms[] = {"CC(=O)N[C@@H](C", "OC[C@H](N)C(=O)N", "c1ccccc1CC(C"};
    return std::string(forms[n % 3]) + std::to_string(n) + ")[C@H](O)C";
}

struct CDataSet
{
    std::string m_list; // the directory list
    std::vector<std::string> m_keys;
    int m_records = 0;
};

CDataSet MakeDataSet(const std::string& root, int records)
{
    CDataSet set;
    set.m_records = records;
    const int perFile = records / kFiles;
    int written = 0;
    std::vector<int> uniqueNumbers;
    for (int d = 0; d < kDirectories; ++d) {
        const std::string dir = root + "/dir" + std::to_string(d);
        std::filesystem::create_directories(dir);
        set.m_list += (d == 0 ? "" : "|") + dir;
        for (int f = 0; f < kFiles / kDirectories; ++f) {
            const std::string base = "set" + std::to_string(f);
            CStream out;
            if (!out.OpenFile(dir + "/" + base + ".qvindex", "w"))
                std::abort();
            CCard card;
            for (int r = 0; r < perFile; ++r, ++written) {
                // A repeat names a key written before, as a second calculation of it.
                const bool repeat = written % kRepeatEvery == kRepeatEvery - 1;
                const int keyNumber =
                    repeat ? uniqueNumbers[static_cast<size_t>(written / 2) % uniqueNumbers.size()]
                           : written;
                const std::string key = Key(keyNumber);
                card.BeginRecord(kIndexRecordId);
                card.PutString("compound " + std::to_string(keyNumber));
                card.PutString(key);
                card.PutString(base);
                card.PutString(r % 4 == 0 ? "B3LYP/6-31G*" : "AM1");
                card.PutInt(r * kRecordBytes);
                card.PutDouble(100.0 + r);
                card.PutDouble(-100.0 - r * 0.001);
                card.PutInt64(0x1234);
                card.PutInt64(0x5678);
                card.PutInt64(0x9ABC);
                card.PutUInt(static_cast<uint32_t>(keyNumber));
                card.PutUShort(0x0104);
                card.PutString("bench");
                card.PutUInt(0);
                card.PutString("");
                card.PutUInt(0x10u * static_cast<uint32_t>(keyNumber));
                if (!card.WriteRecord(&out))
                    std::abort();
                if (!repeat) {
                    set.m_keys.push_back(key);
                    uniqueNumbers.push_back(keyNumber);
                }
            }
            if (!out.CloseChecked())
                std::abort();
            std::ofstream(dir + "/" + base + ".qventry").close();
            std::filesystem::resize_file(dir + "/" + base + ".qventry",
                                         static_cast<uintmax_t>(perFile) * kRecordBytes);
        }
    }
    return set;
}

// The floor: what a plain reader of the same files keeps of them.
struct CFloorRecord
{
    int32_t m_offset = 0;
    double m_energy = 0.0;
    std::string m_method;
    std::string m_entryFile;
    std::string m_origin;
    uint16_t m_flags = 0;
    uint32_t m_checksum = 0;
};

struct CFloorEntry
{
    std::string m_name;
    double m_weight = 0.0;
    uint64_t m_screens[3] = {0, 0, 0};
    uint32_t m_cas = 0;
    std::vector<CFloorRecord> m_records;
};

using CFloorMap = std::unordered_map<std::string, CFloorEntry>;

void ReadFloorFile(const std::string& path, CFloorMap& map)
{
    CStream in;
    if (!in.OpenFile(path, "r"))
        std::abort();
    CCard card;
    for (;;) {
        uint32_t id = 0;
        if (!card.ReadRecord(&in, id) || id == kRecordEnd)
            return;
        if (id != kIndexRecordId)
            continue;
        std::string name, smiles, arrows;
        CFloorRecord record;
        double weight = 0.0;
        uint64_t screens[3] = {0, 0, 0};
        uint32_t cas = 0;
        uint32_t heat = 0;
        card.GetString(name);
        card.GetString(smiles);
        card.GetString(record.m_entryFile);
        card.GetString(record.m_method);
        card.GetInt(record.m_offset);
        card.GetDouble(weight);
        card.GetDouble(record.m_energy);
        for (uint64_t& screen : screens)
            card.GetInt64(screen);
        card.GetUInt(cas);
        card.GetUShort(record.m_flags);
        card.GetString(record.m_origin);
        card.GetUInt(heat);
        card.GetString(arrows);
        card.GetUInt(record.m_checksum);
        CFloorEntry& entry = map[smiles];
        if (entry.m_records.empty()) {
            entry.m_name = name;
            entry.m_weight = weight;
            std::copy(std::begin(screens), std::end(screens), entry.m_screens);
            entry.m_cas = cas;
        }
        entry.m_records.push_back(std::move(record));
    }
}

std::vector<std::string> IndexFiles(const CDataSet& set)
{
    std::vector<std::string> files;
    std::string list = set.m_list + "|";
    for (size_t start = 0, end; (end = list.find('|', start)) != std::string::npos;
         start = end + 1) {
        std::vector<std::string> names;
        for (const auto& item :
             std::filesystem::directory_iterator(list.substr(start, end - start)))
            if (item.path().extension() == ".qvindex")
                names.push_back(item.path().string());
        std::sort(names.begin(), names.end());
        files.insert(files.end(), names.begin(), names.end());
    }
    return files;
}

// Resident memory now and at its peak since the last ResetPeak, in KiB.
long StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string head = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, head.size(), head) == 0)
            return std::atol(line.c_str() + head.size());
    return 0;
}

// Hands freed memory back to the system, so that a load after another one
// grows the resident memory again, then starts the peak from the current size.
void ResetPeak()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct CLoadResult
{
    double m_seconds = 1e30;
    long m_peakGrowthKiB = 0;
};

template <typename Load> CLoadResult Measure(Load load)
{
    CLoadResult result;
    for (int round = 0; round < kRounds; ++round) {
        ResetPeak();
        const long before = StatusKiB("VmRSS");
        result.m_seconds = std::min(result.m_seconds, load());
        result.m_peakGrowthKiB = std::max(result.m_peakGrowthKiB, StatusKiB("VmHWM") - before);
    }
    return result;
}

CLoadResult MeasureFloor(const CDataSet& set)
{
    const std::vector<std::string> files = IndexFiles(set);
    return Measure([&files]() {
        const Clock::time_point start = Clock::now();
        CFloorMap map;
        for (const std::string& file : files)
            ReadFloorFile(file, map);
        const double seconds = Seconds(Clock::now() - start);
        if (map.empty())
            std::abort();
        return seconds;
    });
}

CLoadResult MeasureIndex(const CDataSet& set)
{
    return Measure([&set]() {
        CNameDatabase index;
        const Clock::time_point start = Clock::now();
        index.Start(set.m_list);
        if (!index.Wait())
            std::abort();
        const double seconds = Seconds(Clock::now() - start);
        if (index.EntryCount() != set.m_keys.size())
            std::abort();
        return seconds;
    });
}

double Ratio(double a, double b)
{
    return b > 0 ? a / b : 0.0;
}

// The times the scheduler has taken this thread's core from it, and the
// times the thread has given it up to wait (for a lock, say).
struct CSwitches
{
    long m_involuntary = 0;
    long m_voluntary = 0;
};

CSwitches ThreadSwitches()
{
    rusage usage = {};
    ::getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_nivcsw, usage.ru_nvcsw};
}

// Lookups of known keys in turn while the load runs: the worst, the 99.9th
// percentile and how many were made; then the median with no load running.
void MeasureLatency(const CDataSet& set, bool& ok)
{
    CNameDatabase index;
    std::vector<double> during;
    std::vector<double> running; // those the scheduler did not take the core from
    std::vector<double> waited;  // those that slept (gave up the core)
    index.Start(set.m_list);
    size_t next = 0;
    while (index.IsLoading()) {
        std::string key = set.m_keys[next++ % set.m_keys.size()];
        std::string name;
        uint32_t cas = 0;
        const CSwitches before = ThreadSwitches();
        const Clock::time_point start = Clock::now();
        (void)index.LookupName(key, name, cas);
        during.push_back(Seconds(Clock::now() - start));
        const CSwitches after = ThreadSwitches();
        if (after.m_involuntary == before.m_involuntary)
            running.push_back(during.back());
        if (after.m_voluntary != before.m_voluntary)
            waited.push_back(during.back());
    }
    index.Wait();
    std::vector<double> idle;
    std::vector<double> idleRunning; // those the scheduler did not take the core from
    // As many as during the load, so that both worsts come of as many tries.
    const size_t idleLookups = std::max<size_t>(200000, during.size());
    for (size_t i = 0; i < idleLookups; ++i) {
        std::string key = set.m_keys[(i * 7919) % set.m_keys.size()];
        std::string name;
        uint32_t cas = 0;
        const CSwitches before = ThreadSwitches();
        const Clock::time_point start = Clock::now();
        ok = index.LookupName(key, name, cas) && ok;
        idle.push_back(Seconds(Clock::now() - start));
        if (ThreadSwitches().m_involuntary == before.m_involuntary)
            idleRunning.push_back(idle.back());
    }
    std::sort(during.begin(), during.end());
    std::sort(idle.begin(), idle.end());
    const double worst = during.empty() ? 0.0 : during.back();
    const double p999 = during.empty() ? 0.0 : during[during.size() * 999 / 1000];
    const double median = idle[idle.size() / 2];
    std::printf("LookupName during the load: worst %.1f us, 99.9%% %.2f us (%zu lookups); "
                "median with no load %.3f us: worst/median %.1f\n",
                worst * 1e6, p999 * 1e6, during.size(), median * 1e6, Ratio(worst, median));
    // What the machine itself adds: a thread that is not running waits for
    // its turn whether or not a load holds the lock.
    std::printf("LookupName with no load: worst %.1f us, 99.9%% %.2f us\n", idle.back() * 1e6,
                idle[idle.size() * 999 / 1000] * 1e6);
    // The floor of this machine: the worst lookup with no load running that
    // kept its core (interrupts, cache and page misses of any process).
    const double idleWorstRunning =
        idleRunning.empty() ? 0.0 : *std::max_element(idleRunning.begin(), idleRunning.end());
    std::printf("LookupName with no load, %zu lookups not preempted: worst %.1f us, "
                "worst/median %.1f\n",
                idleRunning.size(), idleWorstRunning * 1e6, Ratio(idleWorstRunning, median));
    // Lookups take no lock, so none should sleep (a voluntary switch); only
    // the scheduler's preemptions are left out here.
    std::sort(running.begin(), running.end());
    const double worstRunning = running.empty() ? 0.0 : running.back();
    const double bound = std::max(10.0 * median, 2.0 * idleWorstRunning);
    std::printf("LookupName during the load, %zu lookups not preempted: worst %.1f us, "
                "worst/median %.1f, worst/(worst with no load) %.2f (goal: within 10x the "
                "median or 2x the worst with no load: %s) (%zu preempted)\n",
                running.size(), worstRunning * 1e6, Ratio(worstRunning, median),
                Ratio(worstRunning, idleWorstRunning), worstRunning <= bound ? "met" : "missed",
                during.size() - running.size());
    std::sort(waited.begin(), waited.end());
    std::printf("LookupName during the load, %zu lookups slept (goal 0): worst %.1f us, "
                "median %.1f us\n",
                waited.size(), waited.empty() ? 0.0 : waited.back() * 1e6,
                waited.empty() ? 0.0 : waited[waited.size() / 2] * 1e6);
}

} // namespace

int main()
{
    CBenchTempDir dir;
    if (dir.Path().empty())
        return 1;
    const CDataSet large = MakeDataSet(dir.Path() + "/large", 500000);
    const CDataSet small = MakeDataSet(dir.Path() + "/small", 50000);
    // Warm the file cache, so that every load reads memory, not the disk.
    (void)MeasureFloor(large);

    const CLoadResult floor = MeasureFloor(large);
    const CLoadResult loaded = MeasureIndex(large);
    std::printf("500,000 records: index loaded in %.3f s, floor (CCard into unordered_map) "
                "%.3f s: ratio %.2f (goal <= 2)\n",
                loaded.m_seconds, floor.m_seconds, Ratio(loaded.m_seconds, floor.m_seconds));
    std::printf("peak resident memory growth: index %ld KiB, floor %ld KiB: ratio %.2f "
                "(goal <= 2)\n",
                loaded.m_peakGrowthKiB, floor.m_peakGrowthKiB,
                Ratio(static_cast<double>(loaded.m_peakGrowthKiB),
                      static_cast<double>(floor.m_peakGrowthKiB)));

    const CLoadResult smallLoaded = MeasureIndex(small);
    const double perLarge = loaded.m_seconds / large.m_records;
    const double perSmall = smallLoaded.m_seconds / small.m_records;
    std::printf("per record: %.3f us at 500,000, %.3f us at 50,000: ratio %.2f (goal <= 1.3)\n",
                perLarge * 1e6, perSmall * 1e6, Ratio(perLarge, perSmall));

    bool ok = true;
    MeasureLatency(large, ok);
    return ok ? 0 : 1;
}
