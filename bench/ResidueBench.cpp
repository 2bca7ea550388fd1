// Residue queries and the residue templates.  Compare in one run:
//  - neighbour lookups (previous and next residue) over every peptide and
//    nucleotide, and the base-ring search over every nucleotide, of chains of
//    1,000 and 10,000 residues: "time_per_residue" should stay within 1.5x
//    between the sizes, beside one pass over the atom list (BM_AtomPass) and
//    one over the strand's bonds (BM_NucleotideBondPass).  The chains have
//    the memory layout of an opened PDB entry, where chains this long come
//    from (see CChain);
//  - loading both embedded template texts with ring perception beside
//    copying the same texts (within 10x);
//  - 10,000 deep copies of the TRP template beside copying a std::vector of
//    its atom records.

#include "core/biopolymers/ResidueTemplates.h"
#include "core/builder/FragmentLibrary.h"
#include "core/formats/ReadPDB.h"
#include "core/model/Center.h"
#include "core/model/EntityArena.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A chain or strand laid out as the PDB reader lays out an opened entry,
// where chains of these lengths come from (the builder adds one residue a
// click, each click copying the chain for its undo): its first
// kPDBArenaAtoms atoms on the heap, the rest from the chain's arena; each
// residue made after its first atom and registered with its atoms as they
// come, so that it is their first child; then, residue by residue, its
// bonds from the arena in its bond list's order (the bond to the previous
// residue among them), and the frames last.
struct CChain
{
    CEntityArena arena; // outlives the fragment's entities
    CFragment fragment;
};

// The next atom of the residue `pResidue` points at, made first when null.
template <class TResidue>
CCenter* AddResidueAtom(CChain& chain, TResidue*& pResidue, const char* residueName,
                        const char* name, int element, double x, double y, double z)
{
    CFragment& f = chain.fragment;
    if (f.m_atoms.size() + 1 >= static_cast<std::size_t>(kPDBArenaAtoms))
        f.m_pArena = &chain.arena;
    CCenter* pAtom = f.AddNamedAtom(name, element, 0, 0, x, y, z);
    if (!pResidue) {
        auto pNew = std::unique_ptr<TResidue>(new (f.m_pArena) TResidue("", 0, 0, residueName, 0));
        pResidue = pNew.get();
        f.m_metas.push_back(std::move(pNew));
    }
    pAtom->AddChild(pResidue);
    return pAtom;
}

// The reader's bonds: made without a frame, joined to A, then to B.
void AddChainBond(CFragment& fragment, CCenter* pA, CCenter* pB, int bondType)
{
    CLink* pLink = fragment.AddNamedLink(std::string(), nullptr, nullptr, bondType);
    pA->AddChild(pLink);
    pB->AddChild(pLink);
}

// Frames last, as the reader computes them once the bonds are complete.
void FinishChain(CChain& chain)
{
    chain.fragment.UpdateLinks();
    chain.fragment.m_pArena = nullptr;
}

// A chain of glycine backbones N-CA-C(=O)-N-... with the amide hydrogen,
// bonded in the glycine list's order.
std::unique_ptr<CChain> PeptideChain(int residues)
{
    auto pChain = std::make_unique<CChain>();
    CFragment& f = pChain->fragment;
    std::vector<CPeptide*> peptides;
    std::vector<CCenter*> hydrogens;
    for (int k = 0; k < residues; ++k) {
        const double x = 3.8 * k;
        CPeptide* pResidue = nullptr;
        auto atom = [&](const char* name, int element, double ax, double ay) {
            return AddResidueAtom(*pChain, pResidue, "GLY", name, element, ax, ay, 0.0);
        };
        CCenter* pN = atom("N", 7, x, 0);
        CCenter* pCA = atom("CA", 6, x + 1.4, 0.5);
        CCenter* pC = atom("C", 6, x + 2.5, 0);
        CCenter* pO = atom("O", 8, x + 2.5, -1.2);
        CCenter* pH = atom("H", 1, x - 0.5, 0.9);
        pResidue->m_nitrogen = pN;
        pResidue->m_alphaCarbon = pCA;
        pResidue->m_carbonylCarbon = pC;
        pResidue->m_carbonylOxygen = pO;
        peptides.push_back(pResidue);
        hydrogens.push_back(pH);
    }
    for (int k = 0; k < residues; ++k) {
        const CPeptide& r = *peptides[k];
        AddChainBond(f, r.m_carbonylCarbon, r.m_carbonylOxygen, CLink::kDouble);
        AddChainBond(f, r.m_carbonylCarbon, r.m_alphaCarbon, CLink::kSingle);
        AddChainBond(f, r.m_nitrogen, hydrogens[k], CLink::kSingle);
        if (k > 0)
            AddChainBond(f, r.m_nitrogen, peptides[k - 1]->m_carbonylCarbon, CLink::kSingle);
        AddChainBond(f, r.m_nitrogen, r.m_alphaCarbon, CLink::kSingle);
    }
    FinishChain(*pChain);
    return pChain;
}

// A strand of nucleotides: phosphate, both sugar oxygens, a C4' and a
// six-membered base ring; O3' of one joins P of the next.  Bonded as a
// nucleotide list orders them: the base's anchor, the sugar, the phosphate,
// the previous O3', the base.
std::unique_ptr<CChain> NucleotideChain(int residues)
{
    auto pChain = std::make_unique<CChain>();
    CFragment& f = pChain->fragment;
    struct CStrandAtoms
    {
        CCenter* pC4 = nullptr;
        CCenter* ring[6] = {};
    };
    std::vector<CNucleotide*> nucleotides;
    std::vector<CStrandAtoms> strand;
    for (int k = 0; k < residues; ++k) {
        const double z = 3.4 * k;
        CNucleotide* pResidue = nullptr;
        auto atom = [&](const char* name, int element, double x, double y) {
            return AddResidueAtom(*pChain, pResidue, "A", name, element, x, y, z);
        };
        CStrandAtoms atoms;
        CCenter* pP = atom("P", 15, 9, 0);
        CCenter* pO1 = atom("O1P", 8, 10, 0);
        CCenter* pO2 = atom("O2P", 8, 9, 1);
        CCenter* pO5 = atom("O5*", 8, 8, 0);
        atoms.pC4 = atom("C4*", 6, 7, 0);
        CCenter* pO3 = atom("O3*", 8, 7, -1);
        for (int i = 0; i < 6; ++i)
            atoms.ring[i] = atom(i % 2 ? "N" : "C", i % 2 ? 7 : 6, 3 + 1.4 * std::cos(i * M_PI / 3),
                                 1.4 * std::sin(i * M_PI / 3));
        pResidue->m_phosphorus = pP;
        pResidue->m_phosphateOxygen1 = pO1;
        pResidue->m_phosphateOxygen2 = pO2;
        pResidue->m_fivePrimeOxygen = pO5;
        pResidue->m_threePrimeOxygen = pO3;
        nucleotides.push_back(pResidue);
        strand.push_back(atoms);
    }
    for (int k = 0; k < residues; ++k) {
        const CNucleotide& r = *nucleotides[k];
        const CStrandAtoms& atoms = strand[k];
        AddChainBond(f, atoms.pC4, atoms.ring[0], CLink::kSingle);
        AddChainBond(f, atoms.pC4, r.m_threePrimeOxygen, CLink::kSingle);
        AddChainBond(f, atoms.pC4, r.m_fivePrimeOxygen, CLink::kSingle);
        AddChainBond(f, r.m_fivePrimeOxygen, r.m_phosphorus, CLink::kSingle);
        AddChainBond(f, r.m_phosphorus, r.m_phosphateOxygen1, CLink::kSingle);
        AddChainBond(f, r.m_phosphorus, r.m_phosphateOxygen2, CLink::kSingle);
        if (k > 0)
            AddChainBond(f, r.m_phosphorus, nucleotides[k - 1]->m_threePrimeOxygen, CLink::kSingle);
        for (int i = 0; i < 6; ++i)
            AddChainBond(f, atoms.ring[i], atoms.ring[(i + 1) % 6], CLink::kSingle);
    }
    FinishChain(*pChain);
    return pChain;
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
    std::unique_ptr<CChain> pChain = PeptideChain(residues);
    for (auto _ : state) {
        int found = 0;
        for (const auto& pMeta : pChain->fragment.m_metas) {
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
    std::unique_ptr<CChain> pChain = NucleotideChain(residues);
    for (auto _ : state) {
        int found = 0;
        for (const auto& pMeta : pChain->fragment.m_metas) {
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
    std::unique_ptr<CChain> pChain = PeptideChain(residues);
    for (auto _ : state) {
        double sum = 0.0;
        for (const auto& pAtom : pChain->fragment.m_atoms)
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
    std::unique_ptr<CChain> pChain = NucleotideChain(residues);
    for (auto _ : state) {
        std::size_t sum = 0;
        for (const auto& pAtom : pChain->fragment.m_atoms) {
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
