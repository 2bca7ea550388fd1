// SMILES reading rates: a fixed set of drug-sized strings read with
// completion and 3-D placement (items per second), and aromaticity on fused
// ring strips of 500 and 2,000 rings (compare the time per ring: it should
// stay within 2x from the small strip to the large one).

#include "core/formats/Smiles.h"
#include "core/formats/SmilesReader.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Drug-sized strings from a fixed seed: a ring core with substituents.
std::vector<std::string> MakeDrugLikeSmiles(size_t count)
{
    const char* cores[] = {"c1ccccc1",   "c1ccncc1", "c1ccc2ccccc2c1", "C1CCNCC1",
                           "c1cc[nH]c1", "c1ccoc1",  "C1CCCCC1",       "c1ncncc1"};
    const char* groups[] = {"C",       "CC",         "C(=O)O",     "N",      "O",
                            "Cl",      "F",          "C(F)(F)F",   "OC",     "C#N",
                            "NC(=O)C", "S(=O)(=O)N", "[C@@H](N)C", "/C=C/C", "[N+](=O)[O-]"};
    std::mt19937 random(12345);
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i) {
        std::string text = cores[random() % 8];
        const int substituents = 2 + static_cast<int>(random() % 4);
        for (int k = 0; k < substituents; ++k) {
            text += "(";
            text += groups[random() % 15];
            text += ")";
        }
        text += cores[random() % 8];
        out.push_back(text);
    }
    return out;
}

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

} // namespace
