// Bonds from distances on protein-sized atom clouds: the spatial grid of
// ConnectAtomsByDistance against the plain all-pairs loop, and free-valence
// filling over a protein-sized heavy-atom chain.

#include "core/model/BondPerception.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/storage/Preferences.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

enum class Cloud
{
    Protein = 0,
    WithMetals = 1
};

// Atoms on a jittered lattice at about the density of a protein with its
// hydrogens (one atom per 7 cubic angstrom), in lattice order as a
// coordinate file lists them.  The metal cloud has one atom in twenty a metal.
std::unique_ptr<CFragment> MakeCloud(int atomCount, Cloud kind)
{
    static const int kProtein[] = {1, 1, 1, 1, 1, 6, 6, 6, 7, 8};
    static const int kMetals[] = {11, 12, 20, 26, 29, 30};
    std::mt19937 random(static_cast<unsigned>(atomCount) * 7 + static_cast<unsigned>(kind));
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_int_distribution<int> pickMetal(0, 5);
    std::uniform_int_distribution<int> percent(0, 99);
    const double spacing = 1.9;
    const int side = static_cast<int>(std::ceil(std::cbrt(atomCount)));
    auto pFragment = std::make_unique<CFragment>();
    for (int i = 0; i < atomCount; ++i) {
        const int x = i % side;
        const int y = (i / side) % side;
        const int z = i / (side * side);
        int element = kProtein[pick(random)];
        if (kind == Cloud::WithMetals && percent(random) < 5)
            element = kMetals[pickMetal(random)];
        else if (element == 8 && percent(random) < 10)
            element = 16;
        pFragment->AddNamedAtom("A", element, 4, 0, x * spacing + jitter(random),
                                y * spacing + jitter(random), z * spacing + jitter(random));
    }
    return pFragment;
}

// The baseline: every pair in list order, with the same rule and bonds.
int ConnectAllPairs(CFragment& fragment, CreatedEntities& created)
{
    const CPreferences& preferences = GetPreferences();
    const auto& atoms = fragment.m_atoms;
    std::vector<double> radii(atoms.size());
    std::vector<std::array<double, 3>> positions(atoms.size());
    for (size_t i = 0; i < atoms.size(); ++i) {
        const double scale =
            atoms[i]->IsMetal() ? preferences.m_metalBondingScale : preferences.m_bondingScale;
        radii[i] = BondingRadius(atoms[i]->m_element) * scale;
        atoms[i]->GetPosition(positions[i].data());
    }
    int count = 0;
    for (size_t i = 0; i + 1 < atoms.size(); ++i) {
        for (size_t j = i + 1; j < atoms.size(); ++j) {
            const double dx = positions[i][0] - positions[j][0];
            const double dy = positions[i][1] - positions[j][1];
            const double dz = positions[i][2] - positions[j][2];
            const double reach = radii[i] + radii[j];
            if (dx * dx + dy * dy + dz * dz > reach * reach || atoms[i]->IsBondedTo(atoms[j].get()))
                continue;
            auto pLink = std::make_unique<CLink>("", atoms[i].get(), atoms[j].get(), 1, -1);
            pLink->UpdateFrame();
            created.push_back(std::move(pLink));
            ++count;
        }
    }
    return count;
}

using ConnectFn = int (*)(CFragment&, CreatedEntities&);

// Seconds for one run on a fresh cloud; the bond count goes to `bonds`.
double TimeOneRun(ConnectFn connect, int atomCount, Cloud kind, int& bonds)
{
    std::unique_ptr<CFragment> pCloud = MakeCloud(atomCount, kind);
    CreatedEntities created;
    const auto start = std::chrono::steady_clock::now();
    bonds = connect(*pCloud, created);
    const auto stop = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(created.data());
    // The links go before the atoms they are registered with.
    created.clear();
    return std::chrono::duration<double>(stop - start).count();
}

void BM_ConnectAtomsByDistance(benchmark::State& state)
{
    const int atomCount = static_cast<int>(state.range(0));
    const Cloud kind = static_cast<Cloud>(state.range(1));
    int bonds = 0;
    for (auto _ : state)
        state.SetIterationTime(TimeOneRun(&ConnectAtomsByDistance, atomCount, kind, bonds));
    state.counters["bonds"] = bonds;
    state.counters["time_per_atom"] = benchmark::Counter(
        static_cast<double>(atomCount),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The two goals as ratios: time per atom at 50,000 over that at 5,000
// (within 2), and all-pairs time over grid time at 50,000 (at least 20).
void BM_ConnectRatios(benchmark::State& state)
{
    const Cloud kind = static_cast<Cloud>(state.range(0));
    double perAtomRatio = 0.0;
    double speedup = 0.0;
    for (auto _ : state) {
        int gridBonds = 0;
        int plainBonds = 0;
        int smallBonds = 0;
        const double small = TimeOneRun(&ConnectAtomsByDistance, 5000, kind, smallBonds);
        const double large = TimeOneRun(&ConnectAtomsByDistance, 50000, kind, gridBonds);
        const double plain = TimeOneRun(&ConnectAllPairs, 50000, kind, plainBonds);
        if (gridBonds != plainBonds)
            state.SkipWithError("the grid and the all-pairs loop made different bonds");
        perAtomRatio = (large / 50000.0) / (small / 5000.0);
        speedup = plain / large;
        state.SetIterationTime(large);
    }
    state.counters["per_atom_50k_over_5k"] = perAtomRatio;
    state.counters["all_pairs_over_grid_50k"] = speedup;
}

// A serpentine zigzag chain of heavy atoms: C, C, N repeated, 1.5 angstrom
// bonds, rows 4 angstrom apart; every atom needs its hydrogens.
std::unique_ptr<CFragment> MakeHeavyChain(int atomCount)
{
    static const int kElements[] = {6, 6, 7};
    const int rowLength = 100;
    auto pFragment = std::make_unique<CFragment>();
    CCenter* pPrevious = nullptr;
    for (int i = 0; i < atomCount; ++i) {
        const int row = i / rowLength;
        const int column = i % rowLength;
        const double x = (row % 2 == 0 ? column : rowLength - 1 - column) * 1.3;
        CCenter* pAtom =
            pFragment->AddNamedAtom("A", kElements[i % 3], 0, 0, x, (column % 2) * 0.75, row * 4.0);
        if (pPrevious)
            pFragment->AddNamedLink("", pPrevious, pAtom, 1);
        pPrevious = pAtom;
    }
    return pFragment;
}

void BM_FillFreeValences(benchmark::State& state)
{
    const int atomCount = static_cast<int>(state.range(0));
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CFragment> pChain = MakeHeavyChain(atomCount);
        CreatedEntities created;
        state.ResumeTiming();
        added = pChain->AddMissingFreeValences(created, false);
        state.PauseTiming();
        created.clear();
        pChain.reset();
        state.ResumeTiming();
    }
    state.counters["free_valences"] = added;
    state.counters["time_per_atom"] = benchmark::Counter(
        static_cast<double>(atomCount),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_ConnectAtomsByDistance)
    ->ArgsProduct({{5000, 50000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectRatios)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillFreeValences)->Arg(5000)->Unit(benchmark::kMillisecond);
