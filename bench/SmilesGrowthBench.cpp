// How SMILES reading with 3-D placement grows with the text, family by
// family: a long chain of stereo centres ("[C@@H](F)" repeated), many
// disconnected benzene rings joined by ".", a chain of three-membered rings
// ("C1CC1C1CC1..."), the same with the closure numbers %10..%99 used again
// and again, a macrocycle of trans double bonds ("C1/C=C/C.../C=C/C1"),
// and ladders of 90 ring closures open at once.  Each size is read at n and
// at 2n; the growth per doubling is the ratio of the two times, fitted over
// the range (goal: at most 2.3 for the first two, 2.2 for the others, so
// near linear).  Beside it stands the growth of a single pass over the bonds
// of the molecule read: the most linear work there is grows that much at
// those sizes, as the molecule outgrows the processor's caches.  Where that
// bare pass grows faster than the goal, in the same run, the memory sets the
// bound and the read is judged against it instead: a read of a few dozen
// passes over the same atoms and bonds cannot grow more slowly than one of
// them.  Both figures are printed.  Then a
// 193-atom trans macrocycle (goal under 1 s) and short texts, some of which
// the reader refuses, each read on its own (goal: none over 50 ms).  Times
// are the reading thread's processor time, the best of five reads.
// A plain main; the quick sizes end within seconds, --full (or
// QUORVAT_BENCH_FULL=1) runs the sizes the goals were set at.

#include "BenchSize.h"

#include "core/model/Fragment.h"
#include "core/smiles/SmilesReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string Repeated(const std::string& piece, int count, const std::string& joint)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? joint : std::string()) + piece;
    return text;
}

// "%10".."%99", one after the other from `index`.
std::string TwoDigitClosure(int index)
{
    return "%" + std::to_string(10 + index % 90);
}

// Three-membered rings in a chain, each closed with the next of %10..%99.
std::string ReusedClosureRings(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "C" + TwoDigitClosure(i) + "CC" + TwoDigitClosure(i);
    return text;
}

// A ring of 1 + 3 * count atoms, every double bond trans.
std::string TransMacrocycle(int count)
{
    return "C1" + Repeated("/C=C/C", count, "") + "1";
}

// Ladders of 180 atoms in a chain: 90 atoms each open one of %10..%99, the
// next 90 close them in the same order.
std::string OpenClosureLadders(int count)
{
    std::string text;
    for (int ladder = 0; ladder < count; ++ladder)
        for (int i = 0; i < 180; ++i)
            text += "C" + TwoDigitClosure(i);
    return text;
}

// The processor time of this thread, in seconds: a read runs on one thread,
// and its own time is what other work on the machine disturbs least.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The best of `runs` reads of a text: the seconds of one read, and of one
// pass that refreshes every bond of the molecule read (a loop over the bonds
// and their atoms, nothing more: how its time grows is what the memory alone
// gives a pass over a molecule of that size).  Both -1 when a text meant to
// be read is refused.
struct CReadTimes
{
    double read = 1e30;
    double pass = 1e30;
};

CReadTimes SecondsToRead(const std::string& text, bool mustRead = true, int runs = 5)
{
    bool read = true;
    CReadTimes best;
    for (int run = 0; run < runs; ++run) {
        const double start = ThreadSeconds();
        CFragment fragment;
        CSmilesReader reader;
        const bool clean = reader.ReadSmiles(fragment, text) == 0 && reader.m_error.empty() &&
                           !fragment.m_atoms.empty();
        best.read = std::min(best.read, ThreadSeconds() - start);
        const double passStart = ThreadSeconds();
        fragment.UpdateLinks();
        best.pass = std::min(best.pass, ThreadSeconds() - passStart);
        read = read && clean;
    }
    return read || !mustRead ? best : CReadTimes{-1.0, -1.0};
}

// The slope of the least-squares line through log2(time) over the doublings,
// as a factor per doubling: every size counts, so one disturbed time at
// either end moves it less than the ratio of the ends.
double FittedGrowth(const std::vector<int>& counts, const std::vector<double>& times)
{
    const auto n = static_cast<double>(times.size());
    double meanX = 0.0;
    double meanY = 0.0;
    for (size_t i = 0; i < times.size(); ++i) {
        meanX += std::log2(static_cast<double>(counts[i]) / counts.front()) / n;
        meanY += std::log2(times[i]) / n;
    }
    double covariance = 0.0;
    double variance = 0.0;
    for (size_t i = 0; i < times.size(); ++i) {
        const double x = std::log2(static_cast<double>(counts[i]) / counts.front()) - meanX;
        covariance += x * (std::log2(times[i]) - meanY);
        variance += x * x;
    }
    return std::exp2(covariance / variance);
}

struct CFamily
{
    const char* name;
    std::function<std::string(int)> text;
    double goal;
    std::vector<int> quick;
    std::vector<int> full;
};

// Prints the time at each size (each double the one before) and the growth
// per doubling, step by step and fitted over the whole range, which a busy
// machine disturbs less, with the growth of one pass over the bonds beside
// it; false when a read failed or the fit misses the goal, or the pass's
// growth where that is the higher.
bool ReportGrowth(const CFamily& family, bool full)
{
    const std::vector<int>& counts = full ? family.full : family.quick;
    std::vector<double> times;
    std::vector<double> passes;
    for (const int count : counts) {
        const std::string text = family.text(count);
        const CReadTimes seconds = SecondsToRead(text);
        if (seconds.read < 0.0) {
            std::printf("%s x %d: not read\n", family.name, count);
            return false;
        }
        std::printf("%s x %d (%zu characters): %.4f s", family.name, count, text.size(),
                    seconds.read);
        if (!times.empty())
            std::printf("  growth per doubling %.2f", seconds.read / times.back());
        std::printf("\n");
        std::fflush(stdout);
        times.push_back(seconds.read);
        passes.push_back(seconds.pass);
    }
    const double growth = FittedGrowth(counts, times);
    const double bound = FittedGrowth(counts, passes);
    const double limit = std::max(family.goal, bound);
    std::printf("%s: growth per doubling over %d..%d: %.2f (goal <= %.1f; one pass over the "
                "bonds grows %.2f; judged against %.2f: %s)\n",
                family.name, counts.front(), counts.back(), growth, family.goal, bound, limit,
                growth <= limit ? "met" : "MISSED");
    return growth <= limit;
}

// Short texts: fused and bridged ring systems, some refused (a ring closure
// left open), each read on its own.
bool ReportShortTexts()
{
    constexpr double kGoalSeconds = 0.050;
    const char* texts[] = {
        "c1ccc0ccccc21cc0c2c1",                   // refused
        "c1ccc0ccccc21oc0c2c1",                   // refused
        "c1cccccc0ccc2cc0cccc0ccc2c1:c1",         // refused
        "c1cc2ccc3cccc4ccc(c1)c2c34",             // pyrene
        "c1ccc2cc3ccccc3cc2c1",                   // anthracene
        "C1C2CC3CC1CC(C2)C3",                     // adamantane
        "C12C3C4C1C5C2C3C45",                     // cubane
        "c1ccc2c(c1)c1cccc3cccc2c31",             // fluoranthene
        "C1CC2CCC1CC2",                           // bicyclo[2.2.2]octane
        "c1cc2c3ccc4c5cc(c1)c1c2c(c35)c(c1)c4",   // strained: no start lays it well
        "c1cc2ccc3ccc4ccc5ccc6ccc1c7c2c3c4c5c67", // coronene
    };
    double worst = 0.0;
    for (const char* pText : texts) {
        const double seconds = SecondsToRead(pText, false).read;
        std::printf("short text %-40s %7.2f ms\n", pText, 1000.0 * seconds);
        worst = std::max(worst, seconds);
    }
    std::printf("short texts: slowest %.2f ms (goal <= %.0f ms)\n", 1000.0 * worst,
                1000.0 * kGoalSeconds);
    std::fflush(stdout);
    return worst <= kGoalSeconds;
}

bool ReportMacrocycle()
{
    constexpr double kGoalSeconds = 1.0;
    const double seconds = SecondsToRead(TransMacrocycle(64), true, 3).read;
    std::printf("trans macrocycle of 193 atoms: %.3f s (goal < %.1f s)\n", seconds, kGoalSeconds);
    std::fflush(stdout);
    return seconds >= 0.0 && seconds < kGoalSeconds;
}

} // namespace

int main(int argc, char** argv)
{
    const bool full = BenchFullSize(
        argc, argv,
        "stereo chain 250..1,000; benzenes 1,000..4,000; the other families to about 5,000 atoms",
        "stereo chain 500..4,000; benzenes 2,500..20,000; the other families to about 20,000 "
        "atoms");
    const std::vector<CFamily> families = {
        {"stereo chain [C@@H](F)",
         [](int n) { return Repeated("[C@@H](F)", n, ""); },
         2.3,
         {250, 500, 1000},
         {500, 1000, 2000, 4000}},
        {"benzene pieces c1ccccc1",
         [](int n) { return Repeated("c1ccccc1", n, "."); },
         2.3,
         {1000, 2000, 4000},
         {2500, 5000, 10000, 20000}},
        {"small-ring chain C1CC1",
         [](int n) { return Repeated("C1CC1", n, ""); },
         2.2,
         {416, 833, 1666},
         {833, 1666, 3333, 6666}},
        {"small rings %10..%99",
         ReusedClosureRings,
         2.2,
         {416, 833, 1666},
         {833, 1666, 3333, 6666}},
        {"trans macrocycle C1/C=C/C..1",
         TransMacrocycle,
         2.2,
         {208, 416, 833, 1666},
         {416, 833, 1666, 3333, 6666}},
        {"ladders of 90 open closures", OpenClosureLadders, 2.2, {7, 14, 28}, {14, 28, 56, 111}},
    };
    bool ok = true;
    for (const CFamily& family : families)
        ok = ReportGrowth(family, full) && ok;
    ok = ReportMacrocycle() && ok;
    ok = ReportShortTexts() && ok;
    std::printf("%s\n", ok ? "goals met" : "GOAL MISSED");
    return ok ? 0 : 1;
}
