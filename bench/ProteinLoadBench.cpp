// Opening a protein, step by step, at 20,000, 40,000, 80,000 and 160,000
// atoms: a generated PDB text of 26 helical chains of our own making side by
// side (alanine, serine, cysteine, valine, glycine and threonine in turn, a
// HELIX record per 100 residues, a water per 10 residues), each chain as
// long as the size asks, so that what grows with a chain's length shows.
// Processor times of:
//  - the whole document path: a molecule's ReadPDB from the text, one ribbon
//    frame of its residues in a headless 1024 x 768 OSMesa context, and the
//    hydrogens of FillValences;
//  - its steps: the PDB reader (lines, atoms, residues, bonds, hybrids,
//    segments); beside it, on a protein built straight into a geometry, the
//    residue bonding, the hybrids, the secondary-structure ranges, the
//    segments and the bond frames; the residue neighbour pass (previous and
//    next residue of every peptide); the ribbon frame; FillValences.
//    Beside them a baseline: every atom and bond read once on the same
//    protein, which shows what the memory alone adds per doubling.
//    The built protein is laid out as the PDB reader lays out an opened
//    one (the text's chains, without its waters): its first atoms on the
//    heap, from the reader's arena threshold on its atoms and residues from
//    an entity arena, and its residue bonds from the same arena, so that
//    every step measures the memory a chemist's opened protein has.
// Each step runs on a fresh protein whose making is not timed, in rounds
// that time one step at every size in turn before the next, two ways:
//  - like for like: the caches and the TLB swept before the step (see
//    BenchColdCache.h), so that it starts from the same state at every size;
//    nine rounds (five for the two that draw a frame).  The goal is judged
//    on the best of them: a step's growth must not count the cache state
//    its predecessor left, which holds much of a 20,000-atom protein and
//    little of a larger one (timed that way, the baseline, a plain linear
//    loop, grows about 3 at the first doubling), nor what others running on
//    a shared machine add to a round (a frame's drawing threads vary by a
//    fifth from round to round under load); the median is printed beside;
//  - as a load runs them, right after the making: the best of three rounds
//    (one for the two that draw a frame, which take long enough for the
//    cache state not to count), printed for information.
// Prints each time per size and its growth per doubling (goal: at most 2.2,
// as a step linear in the atoms doubles its time).  A plain main.

#include "BenchColdCache.h"
#include "BenchGLContext.h"
#include "BenchPlace.h"
#include "core/biopolymers/PDBDictionary.h"
#include "core/biopolymers/ResidueRanges.h"
#include "core/formats/ReadPDB.h"
#include "core/model/Center.h"
#include "core/model/DrawModel.h"
#include "core/model/EntityArena.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/Peptide.h"
#include "core/model/ResidueDrawing.h"
#include "core/molecule/Molecule.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// How often a step is timed at each size: from swept caches, and as a load
// runs it (for information only: fewer, so that a run stays within a
// minute).  The short steps, which a busy spell of the machine sways most,
// cost little to repeat; the two that draw a frame take a second each.
struct CRounds
{
    int swept;
    int asRun;
};
constexpr CRounds kShortStep = {9, 3};
constexpr CRounds kLongStep = {5, 1};
constexpr int kHelixLength = 100;
constexpr double kChainSpacing = 14.0;
constexpr double kGoal = 2.2;
constexpr int kSizes[] = {20000, 40000, 80000, 160000};
// Residues shown, drawn as ribbons: the option word of a protein's first frame.
constexpr ModelMask kRibbonMask = (ModelMask{0x4} << 32) | MODEL_RIBBONS;

struct CSideAtom
{
    const char* name;
    int element;
    int from; // placed on (atom from-2, from-1, from) of the residue's list
    double torsion;
};

struct CResidueKind
{
    const char* name;
    std::vector<CSideAtom> side; // after N, CA, C, O; CB sits on C, N, CA
};

const std::vector<CResidueKind>& ResidueKinds()
{
    static const std::vector<CResidueKind> kinds = {
        {"ALA", {{"CB", 6, 0, 0.0}}},
        {"SER", {{"CB", 6, 0, 0.0}, {"OG", 8, 4, 60.0}}},
        {"CYS", {{"CB", 6, 0, 0.0}, {"SG", 16, 4, -60.0}}},
        {"VAL", {{"CB", 6, 0, 0.0}, {"CG1", 6, 4, 180.0}, {"CG2", 6, 4, 60.0}}},
        {"GLY", {}},
        {"THR", {{"CB", 6, 0, 0.0}, {"OG1", 8, 4, 60.0}, {"CG2", 6, 4, -60.0}}},
    };
    return kinds;
}

struct CChainAtom
{
    std::string name;
    int element;
    int residue; // from 0 along the chain
    Vec3 xyz;
};

// One alpha-helical chain of `residues` residues along z (backbone
// torsions -57/-47, side chains staggered), the residue kinds in turn.
std::vector<CChainAtom> MakeChain(int residues)
{
    std::vector<CChainAtom> atoms;
    Vec3 n = {0, 0, 0}, ca = {1.458, 0, 0};
    Vec3 c = PlaceByTorsion({0, 1, 0}, n, ca, 1.525, 111.2, -60.0);
    for (int i = 0; i < residues; ++i) {
        const CResidueKind& kind = ResidueKinds()[i % ResidueKinds().size()];
        const Vec3 o = PlaceByTorsion(n, ca, c, 1.231, 120.5, -47.0 + 180.0);
        std::vector<Vec3> placed = {n, ca, c, o};
        const char* backbone[] = {"N", "CA", "C", "O"};
        const int elements[] = {7, 6, 6, 8};
        for (int k = 0; k < 4; ++k)
            atoms.push_back({backbone[k], elements[k], i, placed[k]});
        for (const CSideAtom& side : kind.side) {
            const Vec3 q = side.from == 0 ? PlaceByTorsion(c, n, ca, 1.53, 110.5, 122.5)
                                          : PlaceByTorsion(placed[0], placed[1], placed[side.from],
                                                           1.53, 110.0, side.torsion);
            placed.push_back(q);
            atoms.push_back({side.name, side.element, i, q});
        }
        const Vec3 nextN = PlaceByTorsion(n, ca, c, 1.329, 116.2, -47.0);
        const Vec3 nextCA = PlaceByTorsion(ca, c, nextN, 1.458, 121.7, 180.0);
        c = PlaceByTorsion(c, nextN, nextCA, 1.525, 111.2, -57.0);
        n = nextN;
        ca = nextCA;
    }
    // Turned so that the helix axis (first to last alpha carbon) is z.
    const Vec3 axis = Unit(atoms.back().xyz - atoms.front().xyz);
    const Vec3 across = Unit(Cross(axis, std::fabs(axis[0]) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0}));
    const Vec3 third = Cross(axis, across);
    for (CChainAtom& a : atoms)
        a.xyz = {Dot(a.xyz, across), Dot(a.xyz, third), Dot(a.xyz, axis)};
    return atoms;
}

// The protein: kChains chains side by side, as long as the size asks, each
// with one water per kResiduesPerWater residues beside it.
struct CProteinPlan
{
    std::vector<CChainAtom> chain;
    int residues = 0;
};

constexpr int kChains = 26;
constexpr int kResiduesPerWater = 10;

CProteinPlan PlanFor(int atomCount)
{
    constexpr double kAtomsPerResidue = 35.0 / 6.0 + 1.0 / kResiduesPerWater;
    CProteinPlan plan;
    plan.residues = static_cast<int>(std::lround(atomCount / (kChains * kAtomsPerResidue)));
    plan.chain = MakeChain(plan.residues);
    return plan;
}

Vec3 ChainOffset(int chain)
{
    constexpr int kGridSide = 6;
    return {(chain % kGridSide) * kChainSpacing, (chain / kGridSide) * kChainSpacing, 0.0};
}

char ChainLetter(int chain)
{
    return static_cast<char>('A' + chain);
}

Vec3 WaterOf(int chain, int water)
{
    return ChainOffset(chain) + Vec3{-6.0, -6.0, 1.5 * kResiduesPerWater * water};
}

// The protein as PDB text: a HELIX record per 100 residues of each chain,
// then each chain's atoms, a TER, its waters.
std::string MakeProteinPdb(int atomCount)
{
    const CProteinPlan plan = PlanFor(atomCount);
    std::string text = "HEADER    GENERATED PROTEIN\n";
    int helix = 0;
    for (int k = 0; k < kChains; ++k)
        for (int first = 1; first <= plan.residues; first += kHelixLength) {
            const int last = std::min(first + kHelixLength - 1, plan.residues);
            ++helix;
            AppendFormat(text, "HELIX  %3d %3d ALA %c %4d  GLY %c %4d  1%30s\n", helix % 1000,
                         helix % 1000, ChainLetter(k), first, ChainLetter(k), last, "");
        }
    int serial = 0;
    auto atom = [&](const char* record, const std::string& name, const char* residue, char chainId,
                    int number, const Vec3& q, int element) {
        const char* symbol = element == 6 ? "C" : element == 7 ? "N" : element == 8 ? "O" : "S";
        const std::string field = name.size() < 4 ? " " + name : name;
        AppendFormat(text, "%-6s%5d %-4s %3s %c%4d    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n",
                     record, ++serial % 100000, field.c_str(), residue, chainId, number, q[0], q[1],
                     q[2], symbol);
    };
    for (int k = 0; k < kChains; ++k) {
        for (const CChainAtom& a : plan.chain) {
            const char* residue = ResidueKinds()[a.residue % ResidueKinds().size()].name;
            atom("ATOM", a.name, residue, ChainLetter(k), a.residue + 1, a.xyz + ChainOffset(k),
                 a.element);
        }
        AppendFormat(text, "TER\n");
        for (int w = 0; w < plan.residues / kResiduesPerWater; ++w)
            atom("HETATM", "O", "HOH", ChainLetter(k), plan.residues + 1 + w, WaterOf(k, w), 8);
    }
    return text + "END\n";
}

// The same chains straight into a geometry, atoms and residues with no
// bonds, in the reader's order (each residue after its first atom) and from
// its memory: the geometry turns to the arena at the reader's threshold.
// The arena is left set, for the bonds the reader would add next.
void BuildProtein(int atomCount, CGeometry& geometry, CEntityArena& arena)
{
    const CProteinPlan plan = PlanFor(atomCount);
    int atomsBuilt = 0;
    for (int k = 0; k < kChains; ++k) {
        CPeptide* pResidue = nullptr;
        int residue = -1;
        for (const CChainAtom& a : plan.chain) {
            if (++atomsBuilt == kPDBArenaAtoms)
                geometry.m_pArena = &arena;
            const Vec3 q = a.xyz + ChainOffset(k);
            CCenter* pAtom =
                geometry.AddNamedAtom(a.name.c_str(), a.element, 0, 0, q[0], q[1], q[2]);
            if (a.residue != residue) {
                residue = a.residue;
                const char* name = ResidueKinds()[residue % ResidueKinds().size()].name;
                auto pNew = std::unique_ptr<CPeptide>(new (geometry.m_pArena) CPeptide(
                    name + std::to_string(residue + 1),
                    static_cast<int8_t>(CPDBDictionary::ChainNumber(ChainLetter(k))), residue + 1,
                    name, 0));
                pResidue = pNew.get();
                geometry.m_metas.push_back(std::move(pNew));
            }
            pAtom->AddChild(pResidue);
            if (a.name == "N")
                pResidue->m_nitrogen = pAtom;
            else if (a.name == "CA")
                pResidue->m_alphaCarbon = pAtom;
            else if (a.name == "C")
                pResidue->m_carbonylCarbon = pAtom;
            else if (a.name == "O")
                pResidue->m_carbonylOxygen = pAtom;
        }
    }
}

// The process's processor time, the renderer's threads among it.
double CpuMilliseconds()
{
    return ProcessCpuSeconds() * 1e3;
}

void RibbonFrame(CFragment& fragment)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawResidues(fragment, 0, kRibbonMask);
    glFinish();
}

void AimAt(const CFragment& fragment)
{
    double low[3] = {1e30, 1e30, 1e30}, high[3] = {-1e30, -1e30, -1e30};
    for (const auto& pAtom : fragment.m_atoms) {
        double p[3];
        pAtom->GetPosition(p);
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
        }
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(low[0] - 10, high[0] + 10, low[1] - 10, high[1] + 10, -1000.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// A protein and the arena its entities come from while it is being built
// (the geometry is freed first, the blocks outlive the arena as needed); or
// a document of its own, for the whole document path.
struct CProtein
{
    CEntityArena arena;
    CGeometry geometry;
    std::unique_ptr<CMolecule> pDocument;
};

// What a step starts from: the caches as its making left them, or swept.
struct CStart
{
    CCacheSweep* pSweep = nullptr; // null: as a load runs the step

    // The processor time now, in ms, after the sweep if there is one.
    double Begin() const
    {
        if (pSweep)
            pSweep->Sweep();
        return CpuMilliseconds();
    }
};

// One size of the protein: the atoms asked, its text, its HELIX ranges.
struct CSize
{
    int atoms = 0;
    std::string text;
    std::vector<CResidueRange> helices;
};

CSize MakeSize(int atomCount)
{
    CSize size;
    size.atoms = atomCount;
    size.text = MakeProteinPdb(atomCount);
    const int residues = PlanFor(atomCount).residues;
    for (int k = 0; k < kChains; ++k)
        for (int first = 1; first <= residues; first += kHelixLength)
            size.helices.push_back(
                {first, std::min(first + kHelixLength - 1, residues), 1, ChainLetter(k)});
    return size;
}

// A read stream over the text, which must outlive it.
CStream TextStream(const std::string& text)
{
    CStream stream;
    if (!stream.AttachBuffer(const_cast<char*>(text.data()), "rb",
                             static_cast<uint32_t>(text.size())))
        std::printf("no stream over the text\n");
    return stream;
}

// What a step runs on, made untimed.
using CPrepare = std::unique_ptr<CProtein> (*)(const CSize&);

std::unique_ptr<CProtein> Empty(const CSize&)
{
    return std::make_unique<CProtein>();
}

std::unique_ptr<CProtein> EmptyDocument(const CSize&)
{
    auto pProtein = std::make_unique<CProtein>();
    pProtein->pDocument = std::make_unique<CMolecule>("", "");
    return pProtein;
}

// The reader takes an arena of its own.
std::unique_ptr<CProtein> Read(const CSize& size)
{
    auto pProtein = std::make_unique<CProtein>();
    CStream stream = TextStream(size.text);
    CPDBDictionary dictionary;
    CMsgStack messages;
    ReadPDB(dictionary, stream, 1, pProtein->geometry, messages);
    return pProtein;
}

std::unique_ptr<CProtein> Built(const CSize& size)
{
    auto pProtein = std::make_unique<CProtein>();
    BuildProtein(size.atoms, pProtein->geometry, pProtein->arena);
    return pProtein;
}

// After its bonds the reader lets go of its arena.
std::unique_ptr<CProtein> Bonded(const CSize& size)
{
    std::unique_ptr<CProtein> pProtein = Built(size);
    CPDBDictionary().BondResidues(pProtein->geometry);
    pProtein->geometry.m_pArena = nullptr;
    return pProtein;
}

// A step of the load: what it runs on, and what is timed.
struct CStep
{
    const char* name;
    CPrepare prepare;
    std::function<void(const CSize&, CProtein&)> run;
    CRounds rounds = kShortStep;
};

// The step timed once on a fresh protein, in ms; freeing it is not timed.
double TimeStep(const CStep& step, const CSize& size, const CStart& start)
{
    std::unique_ptr<CProtein> pProtein = step.prepare(size);
    const double begun = start.Begin();
    step.run(size, *pProtein);
    return CpuMilliseconds() - begun;
}

std::vector<CStep> Steps()
{
    std::vector<CStep> steps;
    const auto add = [&steps](const char* name, CPrepare prepare,
                              const std::function<void(CGeometry&)>& run,
                              CRounds rounds = kShortStep) {
        steps.push_back(
            {name, prepare, [run](const CSize&, CProtein& p) { run(p.geometry); }, rounds});
    };
    steps.push_back({"whole document path", EmptyDocument,
                     [](const CSize& size, CProtein& p) {
                         CMolecule& molecule = *p.pDocument;
                         CStream stream = TextStream(size.text);
                         CMsgStack messages;
                         molecule.ReadPDB(stream, 1, messages);
                         AimAt(molecule.m_geometry);
                         RibbonFrame(molecule.m_geometry);
                         molecule.m_geometry.FillValences(false);
                     },
                     kLongStep});
    steps.push_back({"PDB reader (all of ReadPDB)", Empty, [](const CSize& size, CProtein& p) {
                         CStream stream = TextStream(size.text);
                         CPDBDictionary dictionary;
                         CMsgStack messages;
                         ReadPDB(dictionary, stream, 1, p.geometry, messages);
                     }});
    steps.push_back({"residues and atoms built", Empty, [](const CSize& size, CProtein& p) {
                         BuildProtein(size.atoms, p.geometry, p.arena);
                     }});
    // Beside the steps, what reading every atom and bond once costs at each
    // size on a protein just made: the memory's own share of a step's growth.
    add("baseline: atoms, bonds read", Bonded, [](CGeometry& geometry) {
        double sum = 0.0;
        for (const auto& pAtom : geometry.m_atoms)
            sum += pAtom->GetX() + static_cast<double>(pAtom->NumberOfChildren());
        for (const auto& pLink : geometry.m_links)
            sum += pLink->m_bondType;
        if (sum == 0.0)
            std::printf("nothing read\n");
    });
    add("residue bonding", Built,
        [](CGeometry& geometry) { CPDBDictionary().BondResidues(geometry); });
    add("hybrids", Bonded, [](CGeometry& geometry) { AssignPDBHybrids(geometry); });
    steps.push_back({"secondary-structure ranges", Bonded, [](const CSize& size, CProtein& p) {
                         ApplyResidueRanges(size.helices, p.geometry);
                     }});
    add("segments", Bonded, [](CGeometry& geometry) {
        geometry.NumberAtoms();
        geometry.RenumberSegments();
    });
    add("bond frames", Bonded, [](CGeometry& geometry) { geometry.UpdateLinks(); });
    add("residue neighbour pass", Read, [](CGeometry& geometry) {
        int found = 0;
        for (const auto& pMeta : geometry.m_metas)
            if (pMeta->IsClass(QV_PEPTIDE)) {
                const auto& peptide = static_cast<const CPeptide&>(*pMeta);
                found += peptide.PreviousResidue() != nullptr;
                found += peptide.NextResidue() != nullptr;
            }
        if (found == 0)
            std::printf("no residue neighbours\n");
    });
    add("ribbon sections (no drawing)", Read, [](CGeometry& geometry) {
        const CRibbonPass pass(geometry.m_metas);
        CRibbonSection section;
        double sum = 0.0;
        for (const auto& pMeta : geometry.m_metas)
            if (pMeta->IsClass(QV_PEPTIDE) &&
                static_cast<const CPeptide&>(*pMeta).RibbonSection(section))
                sum += section.a0[0];
        if (sum == 0.0)
            std::printf("no ribbon sections\n");
    });
    add(
        "ribbon frame", Read,
        [](CGeometry& geometry) {
            AimAt(geometry);
            RibbonFrame(geometry);
        },
        kLongStep);
    add("FillValences", Read, [](CGeometry& geometry) { geometry.FillValences(false); });
    return steps;
}

// The times of one step, in ms: by size, one a round.
using CTimes = std::vector<std::vector<double>>;

double Best(std::vector<double> values)
{
    return *std::min_element(values.begin(), values.end());
}

// Prints one line a step: its time at each size (the best or the median of
// its rounds) and the growth per doubling; in a judged table, marks the
// steps that miss the goal.  Whether every step met it.
bool PrintTable(const char* title, const std::vector<CSize>& sizes, const std::vector<CStep>& steps,
                const std::vector<CTimes>& times, double (*pick)(std::vector<double>), bool judged)
{
    std::printf("\n%s\n%-30s", title, "step (ms; growth per doubling)");
    for (const CSize& size : sizes)
        std::printf(" %9d", size.atoms);
    if (judged)
        std::printf("   worst growth (goal at most %.1f)\n", kGoal);
    else
        std::printf("   worst growth\n");
    bool met = true;
    for (std::size_t step = 0; step < steps.size(); ++step) {
        std::vector<double> ms;
        for (const std::vector<double>& rounds : times[step])
            ms.push_back(pick(rounds));
        std::printf("%-30s", steps[step].name);
        double worst = 0.0;
        for (std::size_t k = 0; k < ms.size(); ++k) {
            std::printf(" %9.2f", ms[k]);
            if (k > 0)
                worst = std::max(worst, ms[k] / ms[k - 1]);
        }
        std::printf("   %.2f", worst);
        for (std::size_t k = 1; k < ms.size(); ++k)
            std::printf(" %s%.2f%s", k == 1 ? "(" : "", ms[k] / ms[k - 1],
                        k + 1 == ms.size() ? ")" : "");
        // The baseline is no step: it has no goal of its own.
        const bool baseline = std::string(steps[step].name).rfind("baseline", 0) == 0;
        const bool missed = !baseline && worst > kGoal;
        std::printf("%s\n", judged && missed ? "  MISSED" : "");
        met = met && !missed;
    }
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    // A size on the command line measures that size alone (for a profiler).
    std::vector<int> atomCounts(std::begin(kSizes), std::end(kSizes));
    if (argc > 1)
        atomCounts = {std::max(1000, std::atoi(argv[1]))};
    const CBenchGLContext context(kWidth, kHeight);
    if (!context.IsReady())
        return 1;
    glEnable(GL_DEPTH_TEST);
    CCacheSweep sweep;
    if (!sweep.IsReady()) {
        std::printf("no memory to sweep the caches with\n");
        return 1;
    }

    std::vector<CSize> sizes;
    for (int atomCount : atomCounts) {
        sizes.push_back(MakeSize(atomCount));
        const std::unique_ptr<CProtein> pProtein = Read(sizes.back());
        std::printf("%d atoms asked: %zu atoms, %zu groups read\n", atomCount,
                    pProtein->geometry.m_atoms.size(), pProtein->geometry.m_metas.size());
    }
    // Each round times a step at every size in turn before the next step,
    // so that a busy spell of the machine, which lasts seconds, falls on all
    // sizes of a step alike rather than on one size of every step.
    const std::vector<CStep> steps = Steps();
    std::vector<CTimes> asRun(steps.size(), CTimes(sizes.size()));
    std::vector<CTimes> swept(steps.size(), CTimes(sizes.size()));
    for (int round = 0; round < kShortStep.swept; ++round)
        for (std::size_t step = 0; step < steps.size(); ++step)
            for (std::size_t k = 0; round < steps[step].rounds.swept && k < sizes.size(); ++k) {
                if (round < steps[step].rounds.asRun)
                    asRun[step][k].push_back(TimeStep(steps[step], sizes[k], CStart{}));
                swept[step][k].push_back(TimeStep(steps[step], sizes[k], CStart{&sweep}));
            }
    PrintTable("As a load runs them, for information (best of the rounds): each step starts in "
               "the caches its untimed making left, which hold much of the smallest protein and "
               "little of the larger ones.",
               sizes, steps, asRun, Best, false);
    PrintTable("Like for like, for information (median of the rounds): caches and TLB swept "
               "before each step.",
               sizes, steps, swept, Median, false);
    const bool met = PrintTable("Like for like (best of the rounds): caches and TLB swept before "
                                "each step, the same start at every size; the goal is judged "
                                "here.",
                                sizes, steps, swept, Best, true);
    if (sizes.size() > 1)
        std::printf("every step linear in the atoms, like for like (growth per doubling at most "
                    "%.1f): %s\n",
                    kGoal, met ? "yes" : "no");
    return 0;
}
