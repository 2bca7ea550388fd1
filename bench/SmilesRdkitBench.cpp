// Canonical SMILES writing beside RDKit's MolToSmiles on the same molecules:
// 10,000 drug-sized ones, C60 and a dendrimer.  Each side parses the strings
// with its own reader once, then only the writing is timed.  A plain main
// printing molecules per second and the ratio ours / RDKit (goal: at least 1).

#include "core/formats/SmilesReader.h"
#include "core/formats/SmilesWriter.h"
#include "core/model/Fragment.h"

#include "SmilesSamples.h"

#include <GraphMol/RWMol.h>
#include <GraphMol/SmilesParse/SmilesParse.h>
#include <GraphMol/SmilesParse/SmilesWrite.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct SCase
{
    const char* name;
    std::vector<std::string> strings;
    int rounds;
};

std::vector<std::unique_ptr<CFragment>> ReadOurs(const std::vector<std::string>& strings)
{
    std::vector<std::unique_ptr<CFragment>> fragments;
    for (const std::string& text : strings) {
        auto pFragment = std::make_unique<CFragment>();
        CSmilesReader reader;
        if (reader.ReadSmiles(*pFragment, text) == 0 && reader.m_error.empty())
            fragments.push_back(std::move(pFragment));
    }
    return fragments;
}

std::vector<std::unique_ptr<RDKit::RWMol>> ReadRdkit(const std::vector<std::string>& strings)
{
    std::vector<std::unique_ptr<RDKit::RWMol>> molecules;
    for (const std::string& text : strings) {
        std::unique_ptr<RDKit::RWMol> pMol(RDKit::SmilesToMol(text));
        if (pMol)
            molecules.push_back(std::move(pMol));
    }
    return molecules;
}

// Molecules written per second over the given rounds.
template <typename Write> double Rate(size_t count, int rounds, Write write)
{
    const auto start = Clock::now();
    size_t written = 0;
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < count; ++i)
            written += write(i);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return written > 0 && seconds > 0 ? static_cast<double>(count) * rounds / seconds : 0.0;
}

bool RunCase(const SCase& c)
{
    auto ours = ReadOurs(c.strings);
    auto theirs = ReadRdkit(c.strings);
    if (ours.size() != c.strings.size() || theirs.size() != c.strings.size()) {
        std::printf("%-12s not every molecule was read (ours %zu, RDKit %zu of %zu)\n", c.name,
                    ours.size(), theirs.size(), c.strings.size());
        return false;
    }
    const double ourRate = Rate(ours.size(), c.rounds, [&](size_t i) {
        std::string smiles;
        std::string arrows;
        CSmilesWriter().WriteSmiles(*ours[i], smiles, arrows);
        return smiles.size();
    });
    const double theirRate = Rate(theirs.size(), c.rounds,
                                  [&](size_t i) { return RDKit::MolToSmiles(*theirs[i]).size(); });
    const double ratio = theirRate > 0 ? ourRate / theirRate : 0.0;
    std::printf("%-12s ours %10.0f/s  RDKit %10.0f/s  ratio %.2f (goal >= 1) %s\n", c.name, ourRate,
                theirRate, ratio, ratio >= 1.0 ? "met" : "not met");
    return true;
}

} // namespace

// An argument names the one case to run (for profiling).
int main(int argc, char** argv)
{
    using namespace bench_smiles;
    const SCase cases[] = {
        {"drug-sized", MakeDrugLikeSmiles(10000), 3},
        {"C60", {kC60Smiles}, 200},
        {"dendrimer", {Dendrimer(4)}, 200},
    };
    bool ok = true;
    for (const SCase& c : cases)
        if (argc < 2 || std::string(argv[1]) == c.name)
            ok = RunCase(c) && ok;
    return ok ? 0 : 1;
}
