// Building, deleting from and purging a protein-sized entity graph.  The
// container is a plain vector of owners here, as the fragment will be.

#include "core/model/Center.h"
#include "core/model/Link.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using CEntityList = std::vector<std::unique_ptr<CEntity>>;

struct CChain
{
    CEntityList entities;
    std::vector<CCenter*> atoms;
};

// A zigzag carbon chain of n atoms and n bonds (the last bond closes it into
// one ring, so every atom has two bonds as most atoms of a protein have).
CChain BuildChain(int atomCount)
{
    CChain chain;
    chain.entities.reserve(static_cast<size_t>(atomCount) * 2 + atomCount / 5);
    chain.atoms.reserve(atomCount);
    for (int i = 0; i < atomCount; ++i) {
        auto pAtom =
            std::make_unique<CCenter>("CA", 6, 4, 0, 0, 1, 0, -1, 1.26 * i, (i % 2) * 0.89, 0.0);
        chain.atoms.push_back(pAtom.get());
        chain.entities.push_back(std::move(pAtom));
    }
    for (int i = 0; i < atomCount; ++i) {
        auto pLink =
            std::make_unique<CLink>("", chain.atoms[i], chain.atoms[(i + 1) % atomCount], 1, -1);
        pLink->UpdateFrame();
        chain.entities.push_back(std::move(pLink));
    }
    return chain;
}

// Deletes every tenth atom (each leaves free valences on its neighbours) and
// purges the flagged entities in one pass.
void DeleteTenthAndPurge(CChain& chain)
{
    CreatedEntities created;
    for (size_t i = 0; i < chain.atoms.size(); i += 10)
        chain.atoms[i]->Delete(created);
    for (auto& pNew : created)
        chain.entities.push_back(std::move(pNew));
    chain.entities.erase(std::remove_if(chain.entities.begin(), chain.entities.end(),
                                        [](const auto& p) { return p->IsDeleting(); }),
                         chain.entities.end());
}

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

double PeakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

void BM_BuildChain(benchmark::State& state)
{
    const int atomCount = static_cast<int>(state.range(0));
    double bytesPerAtom = 0.0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        CChain chain = BuildChain(atomCount);
        bytesPerAtom = static_cast<double>(HeapInUse() - before) / atomCount;
        benchmark::DoNotOptimize(chain.entities.data());
        state.PauseTiming();
        chain = CChain(); // freeing is not part of the build
        state.ResumeTiming();
    }
    state.counters["atoms"] = atomCount;
    state.counters["bytes_per_atom_with_its_bond"] = bytesPerAtom;
    state.counters["peak_rss_MB"] = PeakResidentMegabytes();
    state.SetComplexityN(atomCount);
}

void BM_DeleteTenthAndPurge(benchmark::State& state)
{
    const int atomCount = static_cast<int>(state.range(0));
    size_t left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CChain chain = BuildChain(atomCount);
        state.ResumeTiming();
        DeleteTenthAndPurge(chain);
        left = chain.entities.size();
        state.PauseTiming();
        chain = CChain();
        state.ResumeTiming();
    }
    state.counters["entities_left"] = static_cast<double>(left);
    state.counters["peak_rss_MB"] = PeakResidentMegabytes();
    state.SetComplexityN(atomCount);
}

} // namespace

// Linear complexity over 10,000 to 100,000 atoms shows that the parent and
// child lists do not make deletion quadratic.
BENCHMARK(BM_BuildChain)
    ->RangeMultiplier(10)
    ->Range(10000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_DeleteTenthAndPurge)
    ->RangeMultiplier(10)
    ->Range(10000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
