// Builder operations on large structures, each beside its baseline in the
// same run: deleting the picked half of 1,000 and 10,000 atoms (time per atom
// should not grow with the size); naming 1,000 and 20,000 new entities by
// number beside naming them by search; turning a 5,000-atom side about the
// selected bond of a 10,000-atom chain beside one transform of the whole.

#include "core/builder/BuilderPicks.h"
#include "core/builder/SegmentMoves.h"
#include "core/model/Center.h"
#include "core/model/EntityEdits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// A zigzag carbon chain (open), every atom and bond named.
void BuildChain(CGeometry& geometry, int atomCount)
{
    for (int i = 0; i < atomCount; ++i)
        geometry.AddNamedAtom("C" + std::to_string(i + 1), 6, 4, 0, 1.26 * i, (i % 2) * 0.89, 0.0);
    for (int i = 0; i + 1 < atomCount; ++i)
        geometry.AddNamedLink("Bond" + std::to_string(i + 1), geometry.m_atoms[i].get(),
                              geometry.m_atoms[i + 1].get(), 1);
    geometry.RenumberSegments();
}

// One free valence and its bond for each of the first `count` atoms.
CreatedEntities NewFreeValences(CGeometry& geometry, int count)
{
    CreatedEntities created;
    for (int i = 0; i < count; ++i) {
        CCenter* pAtom = geometry.m_atoms[static_cast<size_t>(i) % geometry.m_atoms.size()].get();
        double p[3];
        pAtom->GetPosition(p);
        auto pH = std::make_unique<CCenter>("", 1, 1, 0, 0, 1, 1, 0, p[0], p[1], 1.09);
        auto pBond = std::make_unique<CLink>("", pAtom, pH.get(), 1, 0);
        created.push_back(std::move(pH));
        created.push_back(std::move(pBond));
    }
    return created;
}

void BM_DeletePickedHalf(benchmark::State& state)
{
    const int atoms = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        CGeometry geometry;
        BuildChain(geometry, atoms);
        for (int i = 0; i < atoms / 2; ++i)
            geometry.m_stack.Push(geometry.m_atoms[static_cast<size_t>(i)].get());
        state.ResumeTiming();
        benchmark::DoNotOptimize(DeletePickedEntities(geometry));
        state.PauseTiming();
        geometry.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (atoms / 2));
}
BENCHMARK(BM_DeletePickedHalf)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

template <bool kNumbered> void AddReplacements(benchmark::State& state)
{
    const int entities = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        CGeometry geometry;
        BuildChain(geometry, 500);
        CreatedEntities created = NewFreeValences(geometry, entities / 2);
        state.ResumeTiming();
        if (kNumbered)
            AddReplacementEntitiesNumbered(geometry, created);
        else
            benchmark::DoNotOptimize(AddReplacementEntities(geometry, created));
        state.PauseTiming();
        geometry.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * entities);
}

void BM_AddReplacementEntitiesNumbered(benchmark::State& state)
{
    AddReplacements<true>(state);
}
BENCHMARK(BM_AddReplacementEntitiesNumbered)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_AddReplacementEntities(benchmark::State& state)
{
    AddReplacements<false>(state);
}
BENCHMARK(BM_AddReplacementEntities)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_RotateAboutSelectedBond(benchmark::State& state)
{
    CGeometry geometry;
    BuildChain(geometry, 10000);
    geometry.SelectLinkAndUpdate(geometry.m_links[4999].get());
    for (auto _ : state)
        benchmark::DoNotOptimize(RotateAboutSelectedBond(geometry, 1.0));
    state.counters["side"] = static_cast<double>(geometry.m_rotatingSide.size());
}
BENCHMARK(BM_RotateAboutSelectedBond)->Unit(benchmark::kMillisecond);

void BM_TransformWholeMolecule(benchmark::State& state)
{
    CGeometry geometry;
    BuildChain(geometry, 10000);
    const double turn[16] = {0.99984769515, 0.01745240644, 0, 0, -0.01745240644, 0.99984769515,
                             0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (auto _ : state)
        geometry.Transform(turn);
}
BENCHMARK(BM_TransformWholeMolecule)->Unit(benchmark::kMillisecond);

} // namespace
