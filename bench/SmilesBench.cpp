// SMILES reading rates: a fixed set of drug-sized strings read with
// completion and 3-D placement (items per second), and aromaticity on fused
// ring strips of 500 and 2,000 rings (compare the time per ring: it should
// stay within 2x from the small strip to the large one).  Canonical writing
// rates of the same drug-sized molecules and of two symmetric ones (C60 and a
// branched dendrimer), whose ties reach the deepest branch-order criteria.

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/smiles/SmilesReader.h"
#include "core/smiles/SmilesWriter.h"
#include "core/structure/Smiles.h"

#include "SmilesSamples.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace bench_smiles;

void ReadDrugLikeSmiles(benchmark::State& state)
{
    const std::vector<std::string> strings = MakeDrugLikeSmiles(10000);
    size_t next = 0;
    for (auto _ : state) {
        CFragment fragment;
        CSmilesReader reader;
        benchmark::DoNotOptimize(reader.ReadSmiles(fragment, strings[next]));
        next = (next + 1) % strings.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(ReadDrugLikeSmiles);

// A strip of fused six-rings in Kekule form with ring entities.
void MakeStrip(CFragment& fragment, int rings)
{
    std::vector<CCenter*> top;
    std::vector<CCenter*> bottom;
    for (int i = 0; i <= rings; ++i) {
        top.push_back(fragment.AddAtom(6, 3, 0, 0, 0, 0));
        bottom.push_back(fragment.AddAtom(6, 3, 0, 0, 0, 0));
    }
    for (int i = 0; i < rings; ++i) {
        const auto k = static_cast<size_t>(i);
        CCenter* pUp = fragment.AddAtom(6, 3, 0, 0, 0, 0);
        CCenter* pDown = fragment.AddAtom(6, 3, 0, 0, 0, 0);
        fragment.AddLink(top[k], pUp, 1);
        fragment.AddLink(pUp, top[k + 1], 2);
        fragment.AddLink(bottom[k], pDown, 2);
        fragment.AddLink(pDown, bottom[k + 1], 1);
    }
    for (int i = 0; i <= rings; ++i)
        fragment.AddLink(top[static_cast<size_t>(i)], bottom[static_cast<size_t>(i)], 1);
    CSmiles::PerceiveRings(fragment);
}

void PerceiveAromaticityOnStrip(benchmark::State& state)
{
    const int rings = static_cast<int>(state.range(0));
    CFragment fragment;
    MakeStrip(fragment, rings);
    std::vector<int> types;
    for (const auto& pLink : fragment.m_links)
        types.push_back(pLink->m_bondType);
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < types.size(); ++i)
            fragment.m_links[i]->m_bondType = types[i];
        state.ResumeTiming();
        benchmark::DoNotOptimize(CSmiles::PerceiveAromaticity(fragment));
    }
    state.counters["rings"] = rings;
    state.counters["per_ring"] =
        benchmark::Counter(static_cast<double>(rings) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(PerceiveAromaticityOnStrip)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// Fragments read once; the writer runs on them again and again.
std::vector<std::unique_ptr<CFragment>> ReadAll(const std::vector<std::string>& strings)
{
    std::vector<std::unique_ptr<CFragment>> fragments;
    for (const std::string& text : strings) {
        auto pFragment = std::make_unique<CFragment>();
        CSmilesReader reader;
        if (reader.ReadSmiles(*pFragment, text) == 0 && reader.m_error.empty())
            fragments.push_back(std::move(pFragment));
    }
    return fragments;
}

void WriteCanonical(benchmark::State& state, std::vector<std::unique_ptr<CFragment>>& fragments)
{
    size_t next = 0;
    for (auto _ : state) {
        std::string smiles;
        std::string arrows;
        CSmilesWriter().WriteSmiles(*fragments[next], smiles, arrows);
        benchmark::DoNotOptimize(smiles);
        next = (next + 1) % fragments.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void WriteDrugLikeSmiles(benchmark::State& state)
{
    auto fragments = ReadAll(MakeDrugLikeSmiles(10000));
    WriteCanonical(state, fragments);
}
BENCHMARK(WriteDrugLikeSmiles);

void WriteSymmetricSmiles(benchmark::State& state)
{
    auto fragments = ReadAll({state.range(0) == 0 ? std::string(kC60Smiles) : Dendrimer(4)});
    if (fragments.empty()) {
        state.SkipWithError("the symmetric molecule was not read");
        return;
    }
    state.counters["atoms"] = static_cast<double>(fragments[0]->m_atoms.size());
    WriteCanonical(state, fragments);
}
BENCHMARK(WriteSymmetricSmiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
