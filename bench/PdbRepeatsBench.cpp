// PDB reading of files that repeat atom records, as damaged files and
// alternate positions written as atoms of their own do, by doublings of the
// number of atoms:
// - copies: n identical HETATM lines of one carbon, then END;
// - ligand: a 40-atom ligand of six benzene rings and four methyl groups
//   whose first three atom lines follow it again and again.
// - cloud: carbons on a grid 0.25 angstrom apart, nearer than any bond, in
//   a rod of 16 by 16 atoms across that grows in length (so that an atom
//   has as many others within reach at every size; a cube's atoms have more
//   the larger it grows): most are repeats, the rest would bond to every
//   atom within reach were an atom's bonds not bounded by its element's
//   usual most.
// Prints the load time of each size and its ratio to the size before, about
// 2 for time in proportion to the atoms, and the time per atom of the largest
// size beside that of the first one that takes a millisecond (goal: at most
// 1.5; the repeated atoms' warning once per load); for the cloud the largest
// growth per doubling (goal: at most 2.2) and the most bonds of an atom (at
// most 4).  A plain main; each load is the best of a few, as the machine may
// be shared.

#include "BenchSize.h"
#include "core/biopolymers/PDBDictionary.h"
#include "core/formats/ReadPDB.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr int kRounds = 3;

std::string CarbonLine(int serial, const char* name, double x, double y, double z)
{
    std::string line;
    FormatString(line,
                 "HETATM%5d %-4s LIG A   1    %8.3f%8.3f%8.3f  1.00  0.00           C\n",
                 serial % 100000, name, x, y, z);
    return line;
}

// Six benzene rings in a row, each joined to the next by a 1.48 bond, and a
// methyl on the first and last ring's free carbons: 40 atom lines.
std::vector<std::string> LigandLines()
{
    std::vector<std::string> lines;
    const double ring = 1.39;
    const double pitch = 2 * ring + 1.48;
    for (int r = 0; r < 6; ++r)
        for (int i = 0; i < 6; ++i) {
            const double angle = i * M_PI / 3;
            lines.push_back(CarbonLine(static_cast<int>(lines.size()) + 1, "C",
                                       r * pitch + ring * std::cos(angle), ring * std::sin(angle),
                                       0.0));
        }
    const double methylX[] = {-ring - 1.5, 5 * pitch + ring + 1.5};
    for (const double x : methylX)
        for (const double z : {-1.2, 1.2})
            lines.push_back(CarbonLine(static_cast<int>(lines.size()) + 1, "CM", x, 0.0, z));
    return lines;
}

struct CLoad
{
    double seconds = -1.0;
    std::size_t atoms = 0;
    std::size_t warnings = 0;
    std::size_t bonds = 0;
    int mostBonds = 0; // of one atom
};

int MostBonds(const CFragment& fragment)
{
    int most = 0;
    std::vector<CCenter*> neighbors;
    for (const auto& pAtom : fragment.m_atoms)
        most = std::max(most, pAtom->GetNeighbors(neighbors));
    return most;
}

CLoad BestLoad(std::string& text)
{
    CLoad best;
    for (int round = 0; round < kRounds; ++round) {
        CStream stream;
        if (!stream.AttachBuffer(text.data(), "r", static_cast<uint32_t>(text.size())))
            return {};
        CPDBDictionary dictionary;
        CFragment fragment;
        CMsgStack messages;
        const auto start = std::chrono::steady_clock::now();
        (void)ReadPDB(dictionary, stream, 1, fragment, messages);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (best.seconds < 0.0 || seconds < best.seconds)
            best = {seconds, fragment.m_atoms.size(), messages.Count(), fragment.m_links.size(),
                    MostBonds(fragment)};
    }
    return best;
}

// Loads each size, doubling from `first` up to `last` repeated lines;
// answers the time per atom of the largest size over that of the first
// size timed at a millisecond or more (smaller ones are too quick to time
// well).
template <class TMake> double RunDoublings(const char* what, int first, int last, TMake make)
{
    std::printf("%s\n%10s %10s %12s %8s %9s\n", what, "repeats", "atoms", "seconds", "ratio",
                "warnings");
    double previous = -1.0;
    double reference = -1.0;
    double perAtom = 0.0;
    for (int repeats = first; repeats <= last; repeats *= 2) {
        std::string text = make(repeats);
        const CLoad load = BestLoad(text);
        const double ratio = previous > 0.0 ? load.seconds / previous : 0.0;
        std::printf("%10d %10zu %12.6f %8.2f %9zu\n", repeats, load.atoms, load.seconds, ratio,
                    load.warnings);
        std::fflush(stdout);
        previous = load.seconds;
        perAtom = load.seconds / static_cast<double>(std::max<std::size_t>(load.atoms, 1));
        if (reference < 0.0 && load.seconds >= 1e-3)
            reference = perAtom;
    }
    return reference > 0.0 ? perAtom / reference : 0.0;
}

// Carbons on a grid `spacing` apart, `atoms` of them in layers of side by
// side atoms.
std::string CloudText(int atoms, double spacing)
{
    constexpr int side = 16;
    std::string text;
    for (int i = 0; i < atoms; ++i)
        text += CarbonLine(i + 1, "C", spacing * (i % side), spacing * (i / side % side),
                           spacing * (i / (side * side)));
    return text + "END\n";
}

// The cloud's loads by doublings of its atoms; answers the largest growth
// from one size to the next.
double RunCloud(int first, int last)
{
    std::printf("a cloud of carbons 0.25 apart\n%10s %12s %10s %8s %8s %9s\n", "atoms", "seconds",
                "bonds", "most", "ratio", "warnings");
    double previous = -1.0;
    double worst = 0.0;
    for (int atoms = first; atoms <= last; atoms *= 2) {
        std::string text = CloudText(atoms, 0.25);
        const CLoad load = BestLoad(text);
        const double ratio = previous > 0.0 ? load.seconds / previous : 0.0;
        worst = std::max(worst, ratio);
        std::printf("%10zu %12.6f %10zu %8d %8.2f %9zu\n", load.atoms, load.seconds, load.bonds,
                    load.mostBonds, ratio, load.warnings);
        std::fflush(stdout);
        previous = load.seconds;
    }
    return worst;
}
} // namespace

int main(int argc, char** argv)
{
    const bool full = BenchFullSize(argc, argv, "up to 25,600 repeats", "up to 819,200 repeats");
    const int last = full ? 819200 : 25600;
    const double copies = RunDoublings("copies of one atom line", 100, last, [](int repeats) {
        std::string text;
        for (int i = 0; i < repeats; ++i)
            text += CarbonLine(1, "C", 0.0, 0.0, 0.0);
        return text + "END\n";
    });
    const std::vector<std::string> ligand = LigandLines();
    const double ligandRatio =
        RunDoublings("a 40-atom ligand, its first three lines repeated", 8, last / 3,
                     [&ligand](int repeats) {
                         std::string text;
                         for (const std::string& line : ligand)
                             text += line;
                         for (int i = 0; i < repeats; ++i)
                             for (int k = 0; k < 3; ++k)
                                 text += ligand[static_cast<std::size_t>(k)];
                         return text + "END\n";
                     });
    const double cloud = RunCloud(3200, full ? 51200 : 25600);
    std::printf("time per atom, largest size / first timed size: copies %.2f, ligand %.2f "
                "(goal: at most 1.5)\n",
                copies, ligandRatio);
    std::printf("cloud: largest growth per doubling %.2f (goal: at most 2.2)\n", cloud);
    return 0;
}
