// Residue building, each beside its baseline in the same run: one add-tool
// click adding a glycine at the carboxyl end of chains of 100 and 1,000
// residues beside one copy of the same chain (the undo copy the click
// already makes; the residue should stay within 4x of the copy), and a
// 100-base-pair double helix built in one click.

#include "core/builder/AddNucleotide.h"
#include "core/builder/AddPeptide.h"
#include "core/builder/FragmentLibrary.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Peptide.h"
#include "core/storage/MsgStack.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The page values the builders read.
void SetPageValues()
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    library.m_psi = -57.0;
    library.m_phi = -48.0;
    library.m_omega = 180.0;
    library.m_peptideStrand = 1;
    library.m_strandType = 0;
    library.m_nucleotideSequenceMode = 1;
}

// A glycine chain of that many residues; answers its carboxyl-end free valence.
CCenter* BuildChain(CGeometry& geometry, int residues)
{
    SetPageValues();
    CMsgStack messages;
    CCenter* pEnd = nullptr;
    for (int i = 0; i < residues; ++i)
        pEnd = AddPeptide(geometry, pEnd, nullptr, nullptr, 1, 1, messages);
    return pEnd;
}

// The last residue's carboxyl free valence.
CCenter* CarboxylEnd(const CGeometry& geometry)
{
    for (auto it = geometry.m_metas.rbegin(); it != geometry.m_metas.rend(); ++it) {
        if ((*it)->IsClass(QV_PEPTIDE))
            return static_cast<CPeptide*>(it->get())->CValence();
    }
    return nullptr;
}

void BM_AddResidueAtChainEnd(benchmark::State& state)
{
    CGeometry chain;
    BuildChain(chain, static_cast<int>(state.range(0)));
    CGeometry work;
    CMsgStack messages;
    for (auto _ : state) {
        state.PauseTiming();
        work.Assign(chain);
        CCenter* pEnd = CarboxylEnd(work);
        messages.Clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(AddPeptide(work, pEnd, nullptr, nullptr, 1, 1, messages));
    }
}
BENCHMARK(BM_AddResidueAtChainEnd)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_CopyResidueChain(benchmark::State& state)
{
    CGeometry chain;
    BuildChain(chain, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CGeometry copy;
        copy.Assign(chain);
        benchmark::DoNotOptimize(copy.m_atoms.data());
    }
}
BENCHMARK(BM_CopyResidueChain)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_DoubleHelixOfHundredPairs(benchmark::State& state)
{
    SetPageValues();
    std::string sequence;
    const char* bases[] = {"A-", "T-", "G-", "C-"};
    for (int i = 0; i < 100; ++i)
        sequence += bases[i % 4];
    CMsgStack messages;
    for (auto _ : state) {
        CGeometry geometry;
        benchmark::DoNotOptimize(AddNucleotide(geometry, nullptr, nullptr, nullptr, 1, sequence, 1,
                                               2.548, 32.7, messages));
    }
}
BENCHMARK(BM_DoubleHelixOfHundredPairs)->Unit(benchmark::kMillisecond);

} // namespace
