// Residue queries and the residue templates.  Compare in one run:
//  - neighbour lookups (previous and next residue) over every peptide and
//    nucleotide, and the base-ring search over every nucleotide, of chains of
//    1,000 and 10,000 residues: "time_per_residue" should stay within 1.5x
//    between the sizes, beside one pass over the atom list (BM_AtomPass) and
//    one over the strand's bonds (BM_NucleotideBondPass);
//  - loading both embedded template texts with ring perception beside
//    copying the same texts (within 10x);
//  - 10,000 deep copies of the TRP template beside copying a std::vector of
//    its atom records.

#include "core/biopolymers/ResidueTemplates.h"
#include "core/builder/FragmentLibrary.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A chain of glycine backbones N-CA-C(=O)-N-...
std::unique_ptr<CFragment> PeptideChain(int residues)
{
    auto pFragment = std::make_unique<CFragment>();
    CFragment& f = *pFragment;
    CCenter* pPreviousC = nullptr;
    for (int k = 0; k < residues; ++k) {
        const double x = 3.8 * k;
        CCenter* pN = f.AddNamedAtom("N", 7, 3, 0, x, 0, 0);
        CCenter* pCA = f.AddNamedAtom("CA", 6, 4, 0, x + 1.4, 0.5, 0);
        CCenter* pC = f.AddNamedAtom("C", 6, 3, 0, x + 2.5, 0, 0);
        CCenter* pO = f.AddNamedAtom("O", 8, 3, 0, x + 2.5, -1.2, 0);
        CCenter* pH = f.AddNamedAtom("H", 1, 1, 0, x - 0.5, 0.9, 0);
        f.AddNamedLink("", pN, pCA, 1);
        f.AddNamedLink("", pCA, pC, 1);
        f.AddNamedLink("", pC, pO, 2);
        f.AddNamedLink("", pN, pH, 1);
        if (pPreviousC)
            f.AddNamedLink("", pPreviousC, pN, 1);
        pPreviousC = pC;
        CPeptide* pResidue = f.AddPeptide("GLY");
        for (CCenter* pAtom : {pN, pCA, pC, pO, pH})
            pAtom->AddChild(pResidue);
        pResidue->m_nitrogen = pN;
        pResidue->m_alphaCarbon = pCA;
        pResidue->m_carbonylCarbon = pC;
        pResidue->m_carbonylOxygen = pO;
    }
    return pFragment;
}

// A strand of nucleotides: phosphate, both sugar oxygens, a C4' and a
// six-membered base ring; O3' of one joins P of the next.
std::unique_ptr<CFragment> NucleotideChain(int residues)
{
    auto pFragment = std::make_unique<CFragment>();
    CFragment& f = *pFragment;
    CCenter* pPreviousO3 = nullptr;
    for (int k = 0; k < residues; ++k) {
        const double z = 3.4 * k;
        CNucleotide* pResidue = f.AddNucleotide("A");
        auto atom = [&](const char* name, int element, double x, double y) {
            CCenter* pAtom = f.AddNamedAtom(name, element, 4, 0, x, y, z);
            pAtom->AddChild(pResidue);
            return pAtom;
        };
        CCenter* pP = atom("P", 15, 9, 0);
        CCenter* pO1 = atom("O1P", 8, 10, 0);
        CCenter* pO2 = atom("O2P", 8, 9, 1);
        CCenter* pO5 = atom("O5*", 8, 8, 0);
        CCenter* pC4 = atom("C4*", 6, 7, 0);
        CCenter* pO3 = atom("O3*", 8, 7, -1);
        for (CCenter* pAtom : {pO1, pO2, pO5})
            f.AddNamedLink("", pP, pAtom, 1);
        f.AddNamedLink("", pO5, pC4, 1);
        f.AddNamedLink("", pC4, pO3, 1);
        CCenter* ring[6];
        for (int i = 0; i < 6; ++i)
            ring[i] = atom(i % 2 ? "N" : "C", i % 2 ? 7 : 6, 3 + 1.4 * std::cos(i * M_PI / 3),
                           1.4 * std::sin(i * M_PI / 3));
        for (int i = 0; i < 6; ++i)
            f.AddNamedLink("", ring[i], ring[(i + 1) % 6], 1);
        f.AddNamedLink("", pC4, ring[0], 1);
        if (pPreviousO3)
            f.AddNamedLink("", pPreviousO3, pP, 1);
        pPreviousO3 = pO3;
        pResidue->m_phosphorus = pP;
        pResidue->m_phosphateOxygen1 = pO1;
        pResidue->m_phosphateOxygen2 = pO2;
        pResidue->m_fivePrimeOxygen = pO5;
        pResidue->m_threePrimeOxygen = pO3;
    }
    return pFragment;
}

void PerResidue(benchmark::State& state, int residues)
{
    state.counters["time_per_residue"] = benchmark::Counter(
        static_cast<double>(residues), benchmark::Counter::kIsIterationInvariantRate |
                                           benchmark::Counter::kInvert);
}

void BM_PeptideNeighbours(benchmark::State& state)
{
    const int residues = static_cast<int>(state.range(0));
    std::unique_ptr<CFragment> pChain = PeptideChain(residues);
    for (auto _ : state) {
        int found = 0;
        for (const auto& pMeta : pChain->m_metas) {
            const auto* pPeptide = static_cast<const CPeptide*>(pMeta.get());
            found += pPeptide->PreviousResidue() != nullptr;
            found += pPeptide->NextResidue() != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
    PerResidue(state, residues);
}
BENCHMARK(BM_PeptideNeighbours)->Arg(1000)->Arg(10000)->MinTime(1.0);

void BM_NucleotideNeighboursAndRings(benchmark::State& state)
{
    const int residues = static_cast<int>(state.range(0));
    std::unique_ptr<CFragment> pChain = NucleotideChain(residues);
    for (auto _ : state) {
        int found = 0;
        for (const auto& pMeta : pChain->m_metas) {
            auto* pNucleotide = static_cast<CNucleotide*>(pMeta.get());
            found += pNucleotide->PreviousResidue() != nullptr;
            found += pNucleotide->NextResidue() != nullptr;
            CCenter* ring[6];
            found += pNucleotide->FindBaseRing(ring);
        }
        benchmark::DoNotOptimize(found);
    }
    PerResidue(state, residues);
}
BENCHMARK(BM_NucleotideNeighboursAndRings)->Arg(1000)->Arg(10000)->MinTime(1.0);

// Baseline: one pass over the atoms of the peptide chain.
void BM_AtomPass(benchmark::State& state)
{
    const int residues = static_cast<int>(state.range(0));
    std::unique_ptr<CFragment> pChain = PeptideChain(residues);
    for (auto _ : state) {
        double sum = 0.0;
        for (const auto& pAtom : pChain->m_atoms)
            sum += pAtom->GetX();
        benchmark::DoNotOptimize(sum);
    }
    PerResidue(state, residues);
}
BENCHMARK(BM_AtomPass)->Arg(1000)->Arg(10000)->MinTime(1.0);

// Baseline: one pass over the bonds of the nucleotide strand, atom by atom,
// reading each far atom's child list: the objects a neighbour lookup reads,
// visited in list order, without any residue logic.
void BM_NucleotideBondPass(benchmark::State& state)
{
    const int residues = static_cast<int>(state.range(0));
    std::unique_ptr<CFragment> pChain = NucleotideChain(residues);
    for (auto _ : state) {
        std::size_t sum = 0;
        for (const auto& pAtom : pChain->m_atoms) {
            const int children = static_cast<int>(pAtom->NumberOfChildren());
            for (int i = 0; i < children; ++i)
                if (const CCenter* pNeighbour = pAtom->Neighbor(i))
                    sum += pNeighbour->Children().size();
        }
        benchmark::DoNotOptimize(sum);
    }
    PerResidue(state, residues);
}
BENCHMARK(BM_NucleotideBondPass)->Arg(1000)->Arg(10000)->MinTime(1.0);

void BM_LoadTemplates(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::unique_ptr<CFragment>> peptides;
        std::vector<std::unique_ptr<CFragment>> nucleotides;
        LoadResidueTemplates(ResidueTemplateKind::Peptide, peptides);
        LoadResidueTemplates(ResidueTemplateKind::Nucleotide, nucleotides);
        benchmark::DoNotOptimize(peptides.data());
        benchmark::DoNotOptimize(nucleotides.data());
    }
}
BENCHMARK(BM_LoadTemplates);

// Baseline: copying the two texts.
void BM_CopyTemplateTexts(benchmark::State& state)
{
    for (auto _ : state) {
        std::string peptides = PeptideTemplateText();
        std::string nucleotides = NucleotideTemplateText();
        benchmark::DoNotOptimize(peptides.data());
        benchmark::DoNotOptimize(nucleotides.data());
    }
}
BENCHMARK(BM_CopyTemplateTexts);

constexpr int kCopies = 10000;
constexpr int kTryptophan = 12;

void BM_DeepCopyTryptophan(benchmark::State& state)
{
    const CFragment& tryptophan = *CFragmentLibrary::Instance().m_peptideTemplates[kTryptophan];
    for (auto _ : state) {
        for (int i = 0; i < kCopies; ++i) {
            CFragment copy;
            copy.Assign(tryptophan);
            benchmark::DoNotOptimize(copy.m_atoms.data());
        }
    }
}
BENCHMARK(BM_DeepCopyTryptophan)->Unit(benchmark::kMillisecond);

struct CAtomRecord
{
    std::string name;
    int element = 0;
    int hybrid = 0;
    int freeValence = 0;
    double xyz[3] = {0.0, 0.0, 0.0};
};

// Baseline: copying a vector of the template's atom records.
void BM_CopyAtomRecords(benchmark::State& state)
{
    const CFragment& tryptophan = *CFragmentLibrary::Instance().m_peptideTemplates[kTryptophan];
    std::vector<CAtomRecord> records;
    for (const auto& pAtom : tryptophan.m_atoms) {
        CAtomRecord record;
        record.name = pAtom->m_name;
        record.element = pAtom->AtomicNumber();
        record.hybrid = pAtom->m_hybrid;
        record.freeValence = pAtom->m_freeValence;
        pAtom->GetPosition(record.xyz);
        records.push_back(record);
    }
    for (auto _ : state) {
        for (int i = 0; i < kCopies; ++i) {
            std::vector<CAtomRecord> copy = records;
            benchmark::DoNotOptimize(copy.data());
        }
    }
}
BENCHMARK(BM_CopyAtomRecords)->Unit(benchmark::kMillisecond);

} // namespace
