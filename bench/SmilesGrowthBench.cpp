// How SMILES reading with 3-D placement grows with the text: a long chain of
// stereo centres ("[C@@H](F)" repeated) and many disconnected benzene rings
// joined by ".".  Each size is read at n and at 2n; the growth per doubling
// is the ratio of the two times (goal: at most 2.3 for each, so near linear).
// A plain main; the quick sizes end within seconds, --full (or
// QUORVAT_BENCH_FULL=1) runs the sizes the goal was set at.

#include "BenchSize.h"
#include "BenchTiming.h"

#include "core/model/Fragment.h"
#include "core/smiles/SmilesReader.h"

#include <cmath>
#include <cstdio>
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

// Seconds for one read of the text (best of five); -1 when it is refused.
double SecondsToRead(const std::string& text)
{
    bool read = true;
    const double seconds = SecondsPerCall(1, [&]() {
        CFragment fragment;
        CSmilesReader reader;
        read = read && reader.ReadSmiles(fragment, text) == 0 && reader.m_error.empty() &&
               !fragment.m_atoms.empty();
    });
    return read ? seconds : -1.0;
}

// Prints the time at each size (each double the one before) and the growth
// per doubling, step by step and over the whole range, which a busy machine
// disturbs less; false when a read failed or the whole range misses the goal.
bool ReportGrowth(const char* name, const std::string& piece, const std::string& joint,
                  const std::vector<int>& counts)
{
    constexpr double kGoal = 2.3;
    std::vector<double> times;
    for (const int count : counts) {
        const double seconds = SecondsToRead(Repeated(piece, count, joint));
        if (seconds < 0.0) {
            std::printf("%s x %d: not read\n", name, count);
            return false;
        }
        std::printf("%s x %d: %.4f s", name, count, seconds);
        if (!times.empty())
            std::printf("  growth per doubling %.2f", seconds / times.back());
        std::printf("\n");
        std::fflush(stdout);
        times.push_back(seconds);
    }
    const double doublings = static_cast<double>(times.size() - 1);
    const double growth = std::pow(times.back() / times.front(), 1.0 / doublings);
    std::printf("%s: growth per doubling over %d..%d: %.2f (goal <= %.1f)\n", name, counts.front(),
                counts.back(), growth, kGoal);
    return growth <= kGoal;
}

} // namespace

int main(int argc, char** argv)
{
    const bool full = BenchFullSize(argc, argv, "stereo chain 250..1,000; benzenes 1,000..4,000",
                                    "stereo chain 500..4,000; benzenes 2,500..20,000");
    const std::vector<int> chain =
        full ? std::vector<int>{500, 1000, 2000, 4000} : std::vector<int>{250, 500, 1000};
    const std::vector<int> pieces =
        full ? std::vector<int>{2500, 5000, 10000, 20000} : std::vector<int>{1000, 2000, 4000};
    const bool chainOk = ReportGrowth("stereo chain [C@@H](F)", "[C@@H](F)", "", chain);
    const bool piecesOk = ReportGrowth("benzene pieces c1ccccc1", "c1ccccc1", ".", pieces);
    std::printf("%s\n", chainOk && piecesOk ? "goals met" : "GOAL MISSED");
    return chainOk && piecesOk ? 0 : 1;
}
