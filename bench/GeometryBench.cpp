// The geometry's bulk operations: adding and naming the hydrogens of valence
// filling on proteins of two sizes (time per hydrogen should not grow with
// the protein), and the undo copy of a large geometry against building it.

#include "core/model/Center.h"
#include "core/model/EntityEdits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// A zigzag carbon chain closed into a ring, every atom named as a protein's
// heavy atoms are, every bond named.
void BuildChain(CGeometry& geometry, int atomCount)
{
    for (int i = 0; i < atomCount; ++i)
        geometry.AddNamedAtom("C" + std::to_string(i + 1), 6, 4, 0, 1.26 * i, (i % 2) * 0.89, 0.0);
    for (int i = 0; i < atomCount; ++i)
        geometry.AddNamedLink("Bond" + std::to_string(i + 1), geometry.m_atoms[i].get(),
                              geometry.m_atoms[(i + 1) % atomCount].get(), 1);
}

// One new hydrogen and its bond per heavy atom, as valence filling makes them.
CreatedEntities NewHydrogens(CGeometry& geometry)
{
    CreatedEntities created;
    for (auto& pAtom : geometry.m_atoms) {
        double p[3];
        pAtom->GetPosition(p);
        auto pH = std::make_unique<CCenter>("", 1, 1, 0, 0, 1, 1, 0, p[0], p[1], 1.09);
        auto pBond = std::make_unique<CLink>("", pAtom.get(), pH.get(), 1, 0);
        created.push_back(std::move(pH));
        created.push_back(std::move(pBond));
    }
    return created;
}

void BM_AddHydrogens(benchmark::State& state)
{
    const int heavyAtoms = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        CGeometry geometry;
        BuildChain(geometry, heavyAtoms);
        CreatedEntities created = NewHydrogens(geometry);
        state.ResumeTiming();
        AddReplacementEntitiesNumbered(geometry, created);
        geometry.SetModified(1, 0);
        benchmark::DoNotOptimize(geometry.m_atoms.data());
        state.PauseTiming();
        geometry.Clear(); // destruction is not part of the filling
        state.ResumeTiming();
    }
    state.counters["s_per_hydrogen"] = benchmark::Counter(
        heavyAtoms, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AddHydrogens)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// Valence filling as a whole; it adds hydrogens once free-valence placement
// fills them in.
void BM_FillValences(benchmark::State& state)
{
    const int heavyAtoms = static_cast<int>(state.range(0));
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CGeometry geometry;
        BuildChain(geometry, heavyAtoms);
        state.ResumeTiming();
        added = geometry.FillValences(false);
        state.PauseTiming();
        geometry.Clear();
        state.ResumeTiming();
    }
    state.counters["hydrogens"] = added;
    if (added > 0)
        state.counters["s_per_hydrogen"] = benchmark::Counter(
            added, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// A fixed number of runs: each needs a fresh protein, which takes longer to
// build than the filling itself.
BENCHMARK(BM_FillValences)->Arg(500)->Arg(5000)->Iterations(20)->Unit(benchmark::kMillisecond);

constexpr int kLargeAtoms = 50000;

void BM_BuildLargeGeometry(benchmark::State& state)
{
    for (auto _ : state) {
        CGeometry geometry;
        BuildChain(geometry, kLargeAtoms);
        benchmark::DoNotOptimize(geometry.m_links.data());
        state.PauseTiming();
        geometry.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildLargeGeometry)->Unit(benchmark::kMillisecond);

void BM_AssignLargeGeometry(benchmark::State& state)
{
    CGeometry source;
    BuildChain(source, kLargeAtoms);
    source.SelectLinkAndUpdate(source.m_links[10].get());
    for (auto _ : state) {
        CGeometry copy;
        copy.Assign(source);
        benchmark::DoNotOptimize(copy.m_links.data());
        state.PauseTiming();
        copy.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AssignLargeGeometry)->Unit(benchmark::kMillisecond);

} // namespace
