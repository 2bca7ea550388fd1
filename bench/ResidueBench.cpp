// Residue queries and the residue templates.  Compare in one run:
//  - neighbour lookups (previous and next residue) over every peptide and
//    nucleotide, and the base-ring search over every nucleotide, of chains of
//    1,000 and 10,000 residues: the time per residue should stay within 1.5x
//    between the sizes, beside one pass over the atom list (the atom pass)
//    and one over the strand's bonds (the bond pass).  The chains have the
//    memory layout of an opened PDB entry, where chains this long come from
//    (see CChain).  Timed two ways:
//    - like for like, printed after the benchmarks with the growth and its
//      goal: one pass at a time with the caches and the TLB swept first
//      (see BenchColdCache.h), so that both sizes start from the same state;
//      the median of the passes, the sizes in turn.  The goal is judged on
//      these: repeated, a pass finds a 1,000-residue chain (a few MB) still
//      in the cache the pass before left, and a 10,000-residue one not, so
//      that its growth counts the cache state as much as its own work;
//    - repeated, passes in a row as Google Benchmark runs them
//      ("time_per_residue" of BM_PeptideNeighbours,
//      BM_NucleotideNeighboursAndRings, BM_AtomPass and
//      BM_NucleotideBondPass), for information, their growth printed beside
//      the like-for-like one;
//  - loading both embedded template texts with ring perception beside
//    copying the same texts (within 10x);
//  - 10,000 deep copies of the TRP template beside copying a std::vector of
//    its atom records.

#include "BenchColdCache.h"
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
#include <cstdint>
#include <cstdio>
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

// The passes timed, each over a whole chain; each returns what it found, so
// that it is not optimised away.
int PeptideNeighbourPass(CChain& chain)
{
    int found = 0;
    for (const auto& pMeta : chain.fragment.m_metas) {
        const auto* pPeptide = static_cast<const CPeptide*>(pMeta.get());
        found += pPeptide->PreviousResidue() != nullptr;
        found += pPeptide->NextResidue() != nullptr;
    }
    return found;
}

int NucleotidePass(CChain& chain)
{
    int found = 0;
    for (const auto& pMeta : chain.fragment.m_metas) {
        auto* pNucleotide = static_cast<CNucleotide*>(pMeta.get());
        found += pNucleotide->PreviousResidue() != nullptr;
        found += pNucleotide->NextResidue() != nullptr;
        CCenter* ring[6];
        found += pNucleotide->FindBaseRing(ring);
    }
    return found;
}

// Baseline: one pass over the atoms of the chain.
int AtomPass(CChain& chain)
{
    double sum = 0.0;
    for (const auto& pAtom : chain.fragment.m_atoms)
        sum += pAtom->GetX();
    return sum != 0.0;
}

// Baseline: one pass over the bonds of the chain, atom by atom, reading each
// far atom's child list: the objects a neighbour lookup reads, visited in
// list order, without any residue logic.
int BondPass(CChain& chain)
{
    std::size_t sum = 0;
    for (const auto& pAtom : chain.fragment.m_atoms) {
        const int children = static_cast<int>(pAtom->NumberOfChildren());
        for (int i = 0; i < children; ++i)
            if (const CCenter* pNeighbour = pAtom->Neighbor(i))
                sum += pNeighbour->Children().size();
    }
    return static_cast<int>(sum);
}

// A pass timed, with the chain it runs over.
struct CPassLine
{
    const char* name;
    std::unique_ptr<CChain> (*make)(int residues);
    int (*pass)(CChain& chain);
};

const CPassLine kPassLines[] = {
    {"peptide lookups", PeptideChain, PeptideNeighbourPass},
    {"nucleotide lookups with rings", NucleotideChain, NucleotidePass},
    {"baseline: atom pass (peptides)", PeptideChain, AtomPass},
    {"baseline: bond pass (nucleotides)", NucleotideChain, BondPass},
};

void PerResidue(benchmark::State& state, int residues)
{
    state.counters["time_per_residue"] = benchmark::Counter(
        static_cast<double>(residues), benchmark::Counter::kIsIterationInvariantRate |
                                           benchmark::Counter::kInvert);
}

// The line's pass repeated over one chain.
void RepeatedPass(benchmark::State& state, const CPassLine& line)
{
    const int residues = static_cast<int>(state.range(0));
    std::unique_ptr<CChain> pChain = line.make(residues);
    for (auto _ : state)
        benchmark::DoNotOptimize(line.pass(*pChain));
    PerResidue(state, residues);
}

void BM_PeptideNeighbours(benchmark::State& state)
{
    RepeatedPass(state, kPassLines[0]);
}
BENCHMARK(BM_PeptideNeighbours)->Arg(1000)->Arg(10000)->MinTime(1.0);

void BM_NucleotideNeighboursAndRings(benchmark::State& state)
{
    RepeatedPass(state, kPassLines[1]);
}
BENCHMARK(BM_NucleotideNeighboursAndRings)->Arg(1000)->Arg(10000)->MinTime(1.0);

void BM_AtomPass(benchmark::State& state)
{
    RepeatedPass(state, kPassLines[2]);
}
BENCHMARK(BM_AtomPass)->Arg(1000)->Arg(10000)->MinTime(1.0);

void BM_NucleotideBondPass(benchmark::State& state)
{
    RepeatedPass(state, kPassLines[3]);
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

constexpr int kSmallChain = 1000;
constexpr int kLargeChain = 10000;
constexpr int kPasses = 15;
constexpr int kRepeatedResidues = 40000;
constexpr double kGoal = 1.5;

// Time per residue of `passes` passes in a row, in ns.
double TimePasses(const CPassLine& line, CChain& chain, int residues, int passes,
                  std::int64_t& found)
{
    const double start = ProcessCpuSeconds();
    for (int pass = 0; pass < passes; ++pass)
        found += line.pass(chain);
    return (ProcessCpuSeconds() - start) * 1e9 / (static_cast<double>(residues) * passes);
}

// Each line's pass over both chains, the sizes in turn: one pass from swept
// caches; then passes in a row (over 40,000 residues), as Google Benchmark
// repeats them.  Prints the medians per residue at each size and their
// growth.
void PrintLikeForLike()
{
    CCacheSweep sweep;
    if (!sweep.IsReady()) {
        std::printf("no memory to sweep the caches with\n");
        return;
    }
    std::printf("\nTime per residue in ns, processor time, the median of %d passes at each "
                "size.\nLike for like: the caches and TLB swept before each pass, the same "
                "start at both sizes; the goal (growth at most %.1f) is judged here.\nRepeated, "
                "for information: passes in a row, where a pass finds a 1,000-residue chain in "
                "the cache the one before left, and a 10,000-residue one not.\n",
                kPasses, kGoal);
    std::printf("%-34s %9s %9s %7s   %9s %9s %7s\n", "", "swept 1k", "10k", "growth", "repeated",
                "10k", "growth");
    bool met = true;
    for (const CPassLine& line : kPassLines) {
        const int sizes[] = {kSmallChain, kLargeChain};
        std::unique_ptr<CChain> chains[] = {line.make(kSmallChain), line.make(kLargeChain)};
        std::vector<double> swept[2];
        std::vector<double> repeated[2];
        std::int64_t found = 0;
        for (std::unique_ptr<CChain>& pChain : chains)
            found += line.pass(*pChain); // first passes remember what later ones reuse
        for (int pass = 0; pass < kPasses; ++pass)
            for (int k = 0; k < 2; ++k) {
                sweep.Sweep();
                swept[k].push_back(TimePasses(line, *chains[k], sizes[k], 1, found));
                repeated[k].push_back(
                    TimePasses(line, *chains[k], sizes[k], kRepeatedResidues / sizes[k], found));
            }
        const double growth = Median(swept[1]) / Median(swept[0]);
        const bool baseline = std::string(line.name).rfind("baseline", 0) == 0;
        std::printf("%-34s %9.1f %9.1f %7.2f   %9.1f %9.1f %7.2f%s%s\n", line.name,
                    Median(swept[0]), Median(swept[1]), growth, Median(repeated[0]),
                    Median(repeated[1]), Median(repeated[1]) / Median(repeated[0]),
                    !baseline && growth > kGoal ? "  MISSED" : "",
                    found == 0 ? "  (found nothing)" : "");
        met = met && (baseline || growth <= kGoal);
    }
    std::printf("residue lookups' growth per residue, like for like, at most %.1f: %s\n", kGoal,
                met ? "yes" : "no");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintLikeForLike();
    return 0;
}
