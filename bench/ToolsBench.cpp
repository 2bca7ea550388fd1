// Segment numbering and dihedral setting on long chains, side by side with
// the baselines they should stay close to: renumbering and splitting per atom
// within 2x between 20,000 and 200,000 atoms and within 3x of a union-find
// count over the same bonds; SetDihedral about the central bond of a
// 100,000-atom chain within 2x of collecting the moving side and turning it
// once.  Compare the s_per_atom counters of one run.

#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Ligands.h"
#include "core/model/Link.h"
#include "core/model/Segments.h"
#include "core/storage/MsgStack.h"
#include "core/tools/SetValues.h"

#include <benchmark/benchmark.h>

#include <cmath>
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

void PerAtom(benchmark::State& state, int atoms)
{
    state.counters["s_per_atom"] = benchmark::Counter(
        atoms, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RenumberSegments(benchmark::State& state)
{
    const int atoms = static_cast<int>(state.range(0));
    CGeometry geometry;
    BuildChain(geometry, atoms);
    for (auto _ : state)
        benchmark::DoNotOptimize(geometry.RenumberSegments());
    PerAtom(state, atoms);
}

void BM_SplitSegment(benchmark::State& state)
{
    const int atoms = static_cast<int>(state.range(0));
    CGeometry geometry;
    BuildChain(geometry, atoms);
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

} // namespace

BENCHMARK(BM_RenumberSegments)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitSegment)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnionFindCount)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetDihedral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovingSideAndRotation)->Unit(benchmark::kMillisecond);
