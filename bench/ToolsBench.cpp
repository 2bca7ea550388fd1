// Segment numbering and dihedral setting on long chains, side by side with
// the baselines they should stay close to: renumbering and splitting per atom
// within 2x between 20,000 and 200,000 atoms and within 3x of a union-find
// count over the same bonds; SetDihedral about the central bond of a
// 100,000-atom chain within 2x of collecting the moving side and turning it
// once.  Compare the s_per_atom counters of one run.  Beside the union-find
// stands the floor of any numbering that reads the entity graph: a bare walk
// over the same atoms and bonds that numbers nothing.  That walk already
// costs several times the union-find and grows from 20,000 to 200,000 atoms
// as the chain outgrows the caches, so the numbering is judged against it.
//
// Tautomer steps forwards and backwards on generated molecules of 6 to 32
// donor and acceptor sites that can exchange no hydrogen, so that every step
// searches to its end: the 24- and 32-site steps both stop at the step's
// work bound and should take within 1.5x of each other (compare the times
// per step).  Copying and pasting 50,000 picked atoms through the clipboard
// records beside CFragment::Assign of the same fragment: within 2x.

#include "WarmHeap.h"
#include "core/compute/FragmentClipboard.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Ligands.h"
#include "core/model/Link.h"
#include "core/model/Segments.h"
#include "core/records/Card.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/tools/SetValues.h"
#include "core/tools/TautomerEnumerator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <vector>

namespace {

// A zigzag chain, not planar, every atom bonded to the next.
void BuildChain(CGeometry& geometry, int atomCount)
{
    for (int i = 0; i < atomCount; ++i)
        geometry.AddNamedAtom("C", 6, 4, 0, 1.26 * i, (i % 2) * 0.89, (i % 3) * 0.3);
    for (int i = 0; i + 1 < atomCount; ++i)
        geometry.AddLink(geometry.m_atoms[i].get(), geometry.m_atoms[i + 1].get(), 1);
}

// One chain of each length for the numbering benchmarks and their floor:
// the cost of walking the entity graph hangs on where the allocator put the
// atoms and bonds, and chains built one after another in the same process
// land differently.  Renumbering and splitting rewrite the same numbers.
CGeometry& SharedChain(int atomCount)
{
    static std::map<int, std::unique_ptr<CGeometry>> chains;
    auto& pGeometry = chains[atomCount];
    if (!pGeometry) {
        pGeometry = std::make_unique<CGeometry>();
        BuildChain(*pGeometry, atomCount);
    }
    return *pGeometry;
}

void PerAtom(benchmark::State& state, int atoms)
{
    state.counters["s_per_atom"] = benchmark::Counter(
        atoms, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RenumberSegments(benchmark::State& state)
{
    const int atoms = static_cast<int>(state.range(0));
    CGeometry& geometry = SharedChain(atoms);
    for (auto _ : state)
        benchmark::DoNotOptimize(geometry.RenumberSegments());
    PerAtom(state, atoms);
}

void BM_SplitSegment(benchmark::State& state)
{
    const int atoms = static_cast<int>(state.range(0));
    CGeometry& geometry = SharedChain(atoms);
    geometry.RenumberSegments();
    for (auto _ : state) {
        geometry.SplitSegment(1);
        benchmark::DoNotOptimize(geometry.m_numberOfSegments);
    }
    PerAtom(state, atoms);
}

// The baseline: connected components by union-find over the bond list.
void BM_UnionFindCount(benchmark::State& state)
{
    const int atoms = static_cast<int>(state.range(0));
    CGeometry geometry;
    BuildChain(geometry, atoms);
    std::vector<std::pair<int, int>> bonds;
    for (int i = 0; i + 1 < atoms; ++i)
        bonds.emplace_back(i, i + 1);
    std::vector<int> parent(static_cast<size_t>(atoms));
    const auto find = [&parent](int x) {
        while (parent[static_cast<size_t>(x)] != x) {
            parent[static_cast<size_t>(x)] = parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
            x = parent[static_cast<size_t>(x)];
        }
        return x;
    };
    for (auto _ : state) {
        std::iota(parent.begin(), parent.end(), 0);
        int components = atoms;
        for (const auto& [a, b] : bonds) {
            const int ra = find(a);
            const int rb = find(b);
            if (ra != rb) {
                parent[static_cast<size_t>(ra)] = rb;
                --components;
            }
        }
        benchmark::DoNotOptimize(components);
    }
    PerAtom(state, atoms);
}

// The floor under any numbering that reads the entity graph: every atom and
// the atom across each of its bonds visited once, with no numbering at all.
// A union-find over a prepared index array reads 8 bytes a bond; this walk
// reads each atom's child list, each bond and its parent list, and the atom
// across, all scattered in the heap.
void BM_EntityGraphWalk(benchmark::State& state)
{
    const int atoms = static_cast<int>(state.range(0));
    const CGeometry& geometry = SharedChain(atoms);
    for (auto _ : state) {
        int32_t sum = 0;
        for (const auto& pAtom : geometry.m_atoms) {
            sum += pAtom->m_element;
            for (CEntity* pChild : pAtom->Children())
                if (pChild->IsClass(QV_BOND))
                    sum += static_cast<CLink*>(pChild)->OtherAtom(pAtom.get())->m_segment;
        }
        benchmark::DoNotOptimize(sum);
    }
    PerAtom(state, atoms);
}

constexpr int kDihedralChain = 100000;

void BM_SetDihedral(benchmark::State& state)
{
    CGeometry geometry;
    BuildChain(geometry, kDihedralChain);
    geometry.RenumberSegments();
    const size_t middle = kDihedralChain / 2;
    for (size_t i = middle - 2; i <= middle + 1; ++i)
        geometry.m_stack.Push(geometry.m_atoms[i].get());
    CMsgStack messages;
    double target = 60.0;
    for (auto _ : state) {
        target = -target;
        benchmark::DoNotOptimize(SetDihedral(geometry, target, messages));
    }
    PerAtom(state, kDihedralChain / 2);
}

// The baseline: the same moving side collected and turned once.
void BM_MovingSideAndRotation(benchmark::State& state)
{
    CGeometry geometry;
    BuildChain(geometry, kDihedralChain);
    std::vector<CCenter*> atoms;
    for (auto& pAtom : geometry.m_atoms)
        atoms.push_back(pAtom.get());
    std::vector<CLink*> links;
    for (auto& pLink : geometry.m_links)
        links.push_back(pLink.get());
    const size_t middle = kDihedralChain / 2;
    double angle = 0.3;
    for (auto _ : state) {
        std::vector<CCenter*> side{atoms[middle - 1], atoms[middle]};
        CollectMovingSide(atoms, links, side, false);
        angle = -angle;
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        for (size_t i = 1; i < side.size(); ++i) {
            double p[3];
            side[i]->GetPosition(p);
            const double y = c * p[1] - s * p[2];
            p[2] = s * p[1] + c * p[2];
            p[1] = y;
            side[i]->SetPosition(p);
        }
        benchmark::DoNotOptimize(side.data());
    }
    PerAtom(state, kDihedralChain / 2);
}

// A carbon chain carrying sites/2 hydroxyl groups and sites/2 ketone
// groups, each on its own carbon with a bare carbon between: no path joins
// an acceptor to a donor.
void BuildSiteChain(CGeometry& geometry, int sites)
{
    CCenter* pPrevious = nullptr;
    for (int k = 0; k < sites; ++k) {
        const double x = 2.5 * k;
        CCenter* pSpacer = geometry.AddNamedAtom("C", 6, 4, 0, x, 0.0, 0.0);
        if (pPrevious)
            geometry.AddLink(pPrevious, pSpacer, CLink::kSingle);
        CCenter* pCarbon = geometry.AddNamedAtom("C", 6, 3, 0, x + 1.25, 0.8, 0.0);
        geometry.AddLink(pSpacer, pCarbon, CLink::kSingle);
        if (k % 2 == 0) {
            CCenter* pOxygen = geometry.AddNamedAtom("O", 8, 4, 0, x + 1.25, 2.2, 0.0);
            geometry.AddLink(pCarbon, pOxygen, CLink::kSingle);
            CCenter* pHydrogen = geometry.AddNamedAtom("H", 1, 1, 0, x + 1.25, 3.1, 0.0);
            geometry.AddLink(pOxygen, pHydrogen, CLink::kSingle);
        } else {
            CCenter* pOxygen = geometry.AddNamedAtom("O", 8, 3, 0, x + 1.25, 2.0, 0.0);
            geometry.AddLink(pCarbon, pOxygen, CLink::kDouble);
        }
        pPrevious = pCarbon;
    }
}

void TautomerSteps(benchmark::State& state, bool forward)
{
    CGeometry geometry;
    BuildSiteChain(geometry, static_cast<int>(state.range(0)));
    CTautomerEnumerator enumerator;
    enumerator.Start(geometry);
    CFragment out;
    for (auto _ : state)
        benchmark::DoNotOptimize(forward ? enumerator.Next(out) : enumerator.Previous(out));
    state.counters["past_bound"] = enumerator.TooManySites() ? 1 : 0;
}

void BM_TautomerNext(benchmark::State& state)
{
    TautomerSteps(state, true);
}

void BM_TautomerPrevious(benchmark::State& state)
{
    TautomerSteps(state, false);
}

constexpr int kClipboardAtoms = 50000;

void PickAll(CGeometry& geometry)
{
    for (auto& pAtom : geometry.m_atoms)
        geometry.m_stack.Push(pAtom.get());
    for (auto& pLink : geometry.m_links)
        geometry.m_stack.Push(pLink.get());
}

void BM_CopyAndPastePicked(benchmark::State& state)
{
    KeepFreedPagesMapped();
    CGeometry source;
    BuildChain(source, kClipboardAtoms);
    PickAll(source);
    CMsgStack messages;
    for (auto _ : state) {
        CStream stream;
        if (!stream.OpenMemory() || WritePickedFragment(source, stream) != 1) {
            state.SkipWithError("the copy failed");
            break;
        }
        stream.Rewind();
        CCard card;
        uint32_t id = 0;
        CGeometry target;
        if (!card.ReadRecord(&stream, id) || ReadPickedFragment(target, stream, messages) != 1) {
            state.SkipWithError("the paste failed");
            break;
        }
        benchmark::DoNotOptimize(target.m_atoms.size());
    }
    PerAtom(state, kClipboardAtoms);
}

// The baseline: one deep copy of the same fragment.
void BM_AssignFragment(benchmark::State& state)
{
    KeepFreedPagesMapped();
    CGeometry source;
    BuildChain(source, kClipboardAtoms);
    PickAll(source);
    for (auto _ : state) {
        CFragment copy;
        copy.Assign(source);
        benchmark::DoNotOptimize(copy.m_atoms.size());
    }
    PerAtom(state, kClipboardAtoms);
}

} // namespace

BENCHMARK(BM_TautomerNext)->Arg(6)->Arg(10)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TautomerPrevious)
    ->Arg(6)
    ->Arg(10)
    ->Arg(16)
    ->Arg(24)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyAndPastePicked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssignFragment)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenumberSegments)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitSegment)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnionFindCount)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntityGraphWalk)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetDihedral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovingSideAndRotation)->Unit(benchmark::kMillisecond);
