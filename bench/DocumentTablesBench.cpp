// Plot data from a spreadsheet column and duplicate removal after a generated
// list, at 1,000 and 10,000 molecules: the time per molecule (items/s) of the
// larger document should stay within 1.5x of the smaller one's.
#include "core/model/Molecule.h"
#include "gui/shell/QuorDoc.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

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
        state.ResumeTiming();
        pDocument->RemoveDuplicateMolecules(0);
        benchmark::DoNotOptimize(pDocument->MoleculeCount());
        state.PauseTiming();
        pDocument.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * molecules);
}
BENCHMARK(BM_RemoveDuplicateMolecules)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
