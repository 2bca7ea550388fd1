// Plot data from a spreadsheet column and duplicate removal after a generated
// list, at 1,000 and 10,000 molecules: the time per molecule (items/s) of the
// larger document should stay within 1.5x of the smaller one's.  Duplicate
// removal runs twice per size: on the molecules as built (second argument 0),
// where 1,000 molecules of some 5 KB still sit in the caches and 10,000
// cannot, and after the caches are emptied (1), which compares the work per
// molecule alone.
#include "core/molecule/Molecule.h"
#include "gui/document/QuorDoc.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// n molecules, each with its own value for the rule of the column "Value".
std::unique_ptr<CQuorDoc> ColumnDocument(int molecules)
{
    auto pDocument = std::make_unique<CQuorDoc>();
    for (int i = 0; i < molecules; ++i) {
        CMolecule* pMolecule = pDocument->NewMolecule(-1, "", i == 0);
        pMolecule->m_rules.SetOrRemoveRule("x", "=" + std::to_string(i % 97) + ".5");
    }
    pDocument->m_sheet.m_titles.SetRule("Value", "=2*x+1");
    pDocument->m_sheet.m_titles.SetRule("Other", "=");
    return pDocument;
}

void BM_GetDataValues(benchmark::State& state)
{
    const int molecules = static_cast<int>(state.range(0));
    const std::unique_ptr<CQuorDoc> pDocument = ColumnDocument(molecules);
    CDataMatrix data;
    data.m_name = "value";
    for (auto _ : state) {
        pDocument->GetDataValues(data, 1);
        benchmark::DoNotOptimize(data.GetValue(molecules - 1));
    }
    state.SetItemsProcessed(state.iterations() * molecules);
}
BENCHMARK(BM_GetDataValues)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Walks a buffer larger than the processor's caches, so that the molecules
// just built are as cold at 1,000 as they are bound to be at 10,000.
void EvictCaches()
{
    static std::vector<char> s_buffer(128u << 20, 1);
    long sum = 0;
    for (size_t i = 0; i < s_buffer.size(); i += 64)
        sum += s_buffer[i]++;
    benchmark::DoNotOptimize(sum);
}

// Every third molecule repeats an earlier SMILES text.
void BM_RemoveDuplicateMolecules(benchmark::State& state)
{
    const int molecules = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto pDocument = std::make_unique<CQuorDoc>();
        for (int i = 0; i < molecules; ++i) {
            CMolecule* pMolecule = pDocument->NewMolecule(-1, "", i == 0);
            pMolecule->m_geometry.m_smiles = "C" + std::to_string(i % 3 == 2 ? i / 3 : i);
        }
        if (state.range(1) != 0)
            EvictCaches();
        state.ResumeTiming();
        pDocument->RemoveDuplicateMolecules(0);
        benchmark::DoNotOptimize(pDocument->MoleculeCount());
        state.PauseTiming();
        pDocument.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * molecules);
}
BENCHMARK(BM_RemoveDuplicateMolecules)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
