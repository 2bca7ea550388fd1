// Canonical SMILES writing and reading with completion beside RDKit on the
// same molecules: 10,000 drug-sized ones (the first 300 for reading), C60 and
// a dendrimer.  For writing each side parses the strings with its own reader
// once, then only the writing is timed, in the program's own dialect and in
// standard SMILES.  A plain main printing molecules per second and the ratio
// ours / RDKit (goal: at least 1; for standard SMILES at least 2, half
// RDKit's time).

#include "core/model/Fragment.h"
#include "core/smiles/SmilesReader.h"
#include "core/smiles/SmilesWriter.h"

#include "SmilesSamples.h"

#include <GraphMol/DistGeomHelpers/Embedder.h>
#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>
#include <GraphMol/SmilesParse/SmilesParse.h>
#include <GraphMol/SmilesParse/SmilesWrite.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct SCase
{
    const char* name;
    std::vector<std::string> strings;
    int rounds;
    size_t readCount; // reading takes the first strings only: the embedding is slow
    int readRounds;
};

constexpr int kEmbedSeed = 42;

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

// Molecules per second of two ways over the same molecules.  The rounds
// alternate between the two in slices of kSlice molecules, so that a machine
// whose load changes during the run weighs on both alike.
constexpr size_t kSlice = 100;

template <typename Ours, typename Theirs>
std::pair<double, double> PairedRates(size_t count, int rounds, Ours ours, Theirs theirs)
{
    std::chrono::duration<double> ourTime{0};
    std::chrono::duration<double> theirTime{0};
    size_t sizes = 0;
    for (int r = 0; r < rounds; ++r) {
        for (size_t first = 0; first < count; first += kSlice) {
            const size_t last = std::min(count, first + kSlice);
            auto start = Clock::now();
            for (size_t i = first; i < last; ++i)
                sizes += ours(i);
            ourTime += Clock::now() - start;
            start = Clock::now();
            for (size_t i = first; i < last; ++i)
                sizes += theirs(i);
            theirTime += Clock::now() - start;
        }
    }
    const double molecules = static_cast<double>(count) * rounds;
    const auto rate = [&](std::chrono::duration<double> time) {
        return sizes > 0 && time.count() > 0 ? molecules / time.count() : 0.0;
    };
    return {rate(ourTime), rate(theirTime)};
}

// The standard dialect's goal: twice RDKit's rate (at most half its time).
constexpr double kStandardGoal = 2.0;

// A line with `isGoal` false is shown for comparison only and judged by no goal.
void PrintRates(const char* name, const char* what, double ours, double theirs, bool isGoal = true,
                double goal = 1.0)
{
    const double ratio = theirs > 0 ? ours / theirs : 0.0;
    const char* verdict = !isGoal ? "(for comparison)" : ratio >= goal ? "met" : "not met";
    std::printf("%-12s %-16s ours %9.0f/s  RDKit %9.0f/s  ratio %6.2f %s\n", name, what, ours,
                theirs, ratio, verdict);
}

bool RunWriting(const SCase& c)
{
    auto ours = ReadOurs(c.strings);
    auto theirs = ReadRdkit(c.strings);
    if (ours.size() != c.strings.size() || theirs.size() != c.strings.size()) {
        std::printf("%-12s not every molecule was read (ours %zu, RDKit %zu of %zu)\n", c.name,
                    ours.size(), theirs.size(), c.strings.size());
        return false;
    }
    // One writer per dialect writes every molecule, as a caller writing many
    // does: it keeps its working storage from one structure to the next.
    const auto write = [&](SmilesDialect dialect) {
        CSmilesWriter writer(dialect);
        std::string smiles;
        std::string arrows;
        return PairedRates(
            ours.size(), c.rounds,
            [&](size_t i) {
                writer.WriteSmiles(*ours[i], smiles, arrows);
                return smiles.size();
            },
            [&](size_t i) { return RDKit::MolToSmiles(*theirs[i]).size(); });
    };
    const auto [ourRate, theirRate] = write(SmilesDialect::Program);
    PrintRates(c.name, "writing", ourRate, theirRate);
    // Standard SMILES is what RDKit writes too: its goal is half RDKit's time.
    const auto [standardRate, theirStandardRate] = write(SmilesDialect::Standard);
    PrintRates(c.name, "standard", standardRate, theirStandardRate, true, kStandardGoal);
    return true;
}

// Our read completes the molecule: hydrogens added as atoms and a 3-D
// placement.  The goal compares it with RDKit reaching the same: parsing,
// explicit hydrogens and an embedding.  The rate of RDKit's parse with
// explicit hydrogens alone, without coordinates, is printed beside it.
bool RunReading(const SCase& c)
{
    const size_t count = std::min(c.strings.size(), c.readCount);
    const auto ourRead = [&](size_t i) {
        CFragment fragment;
        CSmilesReader reader;
        reader.ReadSmiles(fragment, c.strings[i]);
        return fragment.m_atoms.size();
    };
    const auto rdkitRead = [&](size_t i, bool embed) {
        std::unique_ptr<RDKit::RWMol> pMol(RDKit::SmilesToMol(c.strings[i]));
        RDKit::MolOps::addHs(*pMol);
        if (embed)
            RDKit::DGeomHelpers::EmbedMolecule(*pMol, 0, kEmbedSeed);
        return static_cast<size_t>(pMol->getNumAtoms());
    };
    const auto [ourRate, embeddedRate] = PairedRates(count, c.readRounds, ourRead,
                                                     [&](size_t i) { return rdkitRead(i, true); });
    const auto [ourRate2, parsedRate] = PairedRates(count, c.readRounds, ourRead,
                                                    [&](size_t i) { return rdkitRead(i, false); });
    PrintRates(c.name, "reading", ourRate, embeddedRate);
    PrintRates(c.name, "(no coordinates)", ourRate2, parsedRate, false);
    return true;
}

} // namespace

// A first argument names the one case to run ("all": every case), a second
// "writing" or "reading" the one measure (for profiling).
int main(int argc, char** argv)
{
    using namespace bench_smiles;
    const SCase cases[] = {
        {"drug-sized", MakeDrugLikeSmiles(10000), 3, 300, 1},
        {"C60", {kC60Smiles}, 200, 1, 5},
        {"dendrimer", {Dendrimer(4)}, 200, 1, 2},
    };
    const std::string only = argc > 2 ? argv[2] : "";
    bool ok = true;
    for (const SCase& c : cases) {
        if (argc > 1 && std::string(argv[1]) != "all" && std::string(argv[1]) != c.name)
            continue;
        if (only.empty() || only == "writing")
            ok = RunWriting(c) && ok;
        if (only.empty() || only == "reading")
            ok = RunReading(c) && ok;
    }
    return ok ? 0 : 1;
}
