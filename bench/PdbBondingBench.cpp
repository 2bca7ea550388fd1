// Residue bonding and the component dictionary, each beside a baseline.
// - Bonding: a tiled protein (alanine-glycine pairs, one chain of residues
//   per tile row) of 10,000 and 100,000 atoms bonded from the residue lists;
//   the time per atom of the two sizes should stay within 1.5x, and each is
//   shown beside one FindLink per atom on the bonded result.
// - Dictionary: a generated component file of about 100 MB scanned for ten
//   codes whose blocks lie at its end, beside gemmi's cif.read of the same
//   file in Debian's python3 (goal: at most 1.0x its time).
// Each time is the best of several runs, as the machine may be shared.  A
// plain main printing times and ratios; a missing gemmi fails the run.

#include "BenchTempDir.h"
#include "core/biopolymers/PDBDictionary.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Peptide.h"
#include "core/storage/MsgStack.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kRounds = 5;
constexpr int kWantedCodes = 10;
constexpr long kDictionaryBytes = 100L * 1000 * 1000;

struct CAtomSpec
{
    const char* name;
    int element;
    double x, y, z;
};
// One alanine and one glycine, the glycine's N 1.33 from the alanine's C.
constexpr CAtomSpec kAlanine[] = {{"N", 7, -0.966, 0.493, 1.500},  {"CA", 6, 0.257, 0.418, 0.692},
                                  {"C", 6, -0.094, 0.017, -0.716}, {"O", 8, -1.056, -0.682, -0.923},
                                  {"CB", 6, 1.204, -0.620, 1.296}};
constexpr CAtomSpec kGlycine[] = {{"N", 7, 0.661, 0.435, -1.700}, {"CA", 6, 0.386, 0.056, -3.078},
                                  {"C", 6, 1.445, 0.596, -4.017}, {"O", 8, 2.339, 1.321, -3.586}};

void AddResidue(CFragment& fragment, const char* name, int number, const CAtomSpec* atoms, int count,
                double ox, double oy)
{
    auto pResidue = std::make_unique<CPeptide>(name + std::to_string(number), 1, number, name, 0);
    CPeptide* p = pResidue.get();
    fragment.m_metas.push_back(std::move(pResidue));
    for (int i = 0; i < count; ++i)
        fragment.AddNamedAtom(atoms[i].name, atoms[i].element, 0, 0, atoms[i].x + ox,
                              atoms[i].y + oy, atoms[i].z)
            ->AddChild(p);
}

std::unique_ptr<CFragment> TiledProtein(int atomCount)
{
    auto pFragment = std::make_unique<CFragment>();
    for (int tile = 0; static_cast<int>(pFragment->m_atoms.size()) < atomCount; ++tile) {
        const double ox = (tile % 300) * 8.0;
        const double oy = (tile / 300) * 8.0;
        AddResidue(*pFragment, "ALA", 2 * tile + 1, kAlanine, 5, ox, oy);
        AddResidue(*pFragment, "GLY", 2 * tile + 2, kGlycine, 4, ox, oy);
    }
    return pFragment;
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best bonding time and best FindLink-per-atom time for a size.
void TimeBonding(int atoms, double& bonding, double& lookups)
{
    bonding = lookups = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        auto pFragment = TiledProtein(atoms);
        CPDBDictionary dictionary;
        const auto start = Clock::now();
        dictionary.BondResidues(*pFragment);
        bonding = std::min(bonding, Seconds(start));
        const auto& list = pFragment->m_atoms;
        std::size_t found = 0;
        const auto lookupStart = Clock::now();
        for (std::size_t i = 0; i + 1 < list.size(); ++i)
            found += pFragment->FindLink(list[i].get(), list[i + 1].get()) != nullptr ? 1 : 0;
        lookups = std::min(lookups, Seconds(lookupStart));
        if (found == 0)
            std::printf("no links found\n");
    }
}

// A component file of about 100 MB of unwanted blocks, then the wanted ones.
void WriteDictionary(const std::string& path)
{
    std::ofstream out(path);
    std::string block;
    long written = 0;
    for (int n = 0; written < kDictionaryBytes; ++n) {
        char code[16];
        std::snprintf(code, sizeof code, "Z%05d", n);
        block = std::string("data_") + code + "\n#\n_chem_comp.id " + code + "\n#\nloop_\n" +
                "_chem_comp_bond.comp_id\n_chem_comp_bond.atom_id_1\n_chem_comp_bond.atom_id_2\n"
                "_chem_comp_bond.value_order\n_chem_comp_bond.pdbx_ordinal\n";
        for (int row = 0; row < 20; ++row)
            block += std::string(code) + " C" + std::to_string(row) + " C" + std::to_string(row + 1) +
                     " SING " + std::to_string(row + 1) + "\n";
        block += "#\n";
        out << block;
        written += static_cast<long>(block.size());
    }
    for (int k = 0; k < kWantedCodes; ++k) {
        const std::string code = "W" + std::to_string(k);
        out << "data_" << code << "\nloop_\n_chem_comp_bond.atom_id_1\n_chem_comp_bond.atom_id_2\n"
            << "_chem_comp_bond.value_order\nC1 C2 SING\nC2 O1 DOUB\n#\n";
    }
}

double TimeGemmi(const std::string& path)
{
    const std::string output = path + ".time";
    const std::string command = "/usr/bin/python3 -c 'import sys, time, gemmi\n"
                                "best = 1e30\n"
                                "for _ in range(3):\n"
                                "    t = time.perf_counter(); gemmi.cif.read(sys.argv[1]); "
                                "best = min(best, time.perf_counter() - t)\n"
                                "print(best)' " +
                                path + " > " + output;
    if (std::system(command.c_str()) != 0)
        return -1.0;
    std::ifstream in(output);
    double seconds = -1.0;
    in >> seconds;
    return seconds;
}
} // namespace

int main()
{
    double bondingSmall = 0, lookupsSmall = 0, bondingLarge = 0, lookupsLarge = 0;
    TimeBonding(10000, bondingSmall, lookupsSmall);
    TimeBonding(100000, bondingLarge, lookupsLarge);
    const double perAtomRatio = (bondingLarge / 100000) / (bondingSmall / 10000);
    std::printf("bonding 10,000 atoms   %8.3f ms (FindLink per atom %7.3f ms, ratio %.1f)\n",
                bondingSmall * 1e3, lookupsSmall * 1e3, bondingSmall / lookupsSmall);
    std::printf("bonding 100,000 atoms  %8.3f ms (FindLink per atom %7.3f ms, ratio %.1f)\n",
                bondingLarge * 1e3, lookupsLarge * 1e3, bondingLarge / lookupsLarge);
    std::printf("time per atom 100,000 / 10,000: %.2f (goal at most 1.5)\n", perAtomRatio);

    CBenchTempDir dir;
    const std::string path = dir.File("components.cif");
    WriteDictionary(path);
    double ours = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        CPDBDictionary dictionary;
        for (int k = 0; k < kWantedCodes; ++k)
            dictionary.m_hetNames["W" + std::to_string(k)] = "wanted";
        CMsgStack messages;
        const auto start = Clock::now();
        const bool read = dictionary.LoadComponentBondsFrom(path, messages);
        ours = std::min(ours, Seconds(start));
        if (!read || dictionary.m_bondTable.m_hetBonds.size() != kWantedCodes) {
            std::printf("the wanted lists were not read\n");
            return 1;
        }
    }
    const double gemmi = TimeGemmi(path);
    if (gemmi <= 0.0) {
        std::printf("gemmi's cif.read could not be timed\n");
        return 1;
    }
    std::printf("dictionary scan for %d codes: %.1f ms, gemmi cif.read %.1f ms, ratio %.2f "
                "(goal at most 1.0)\n",
                kWantedCodes, ours * 1e3, gemmi * 1e3, ours / gemmi);
    return 0;
}
