// SMILES reading rates: a fixed set of drug-sized strings read with
// completion and 3-D placement (items per second), and aromaticity on fused
// ring strips of 500 and 2,000 rings (compare the time per ring: it should
// stay within 2x from the small strip to the large one).  Canonical writing
// rates of the same drug-sized molecules and of two symmetric ones (C60 and a
// branched dendrimer), whose ties reach the deepest branch-order criteria.

#include "core/formats/Smiles.h"
#include "core/formats/SmilesReader.h"
#include "core/formats/SmilesWriter.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"

#include <benchmark/benchmark.h>

#include <memory>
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

// A dendrimer of three generations of branches on a central carbon.
std::string Dendrimer(int generations)
{
    std::string branch = "C";
    for (int g = 0; g < generations; ++g)
        branch = "CC(" + branch + ")" + branch;
    return "C(" + branch + ")(" + branch + ")(" + branch + ")" + branch;
}

void WriteSymmetricSmiles(benchmark::State& state)
{
    const std::string c60 =
        "C12=C3C4=C5C6=C1C7=C8C9=C1C%10=C%11C(=C29)C3=C2C3=C4C4=C5C5=C9C6=C7C6=C7C8=C1C1=C8C%10="
        "C%10C%11=C2C2=C3C3=C4C4=C5C5=C%11C%12=C(C6=C95)C7=C1C1=C%12C5=C%11C4=C3C3=C5C(=C81)C%10="
        "C23";
    auto fragments = ReadAll({state.range(0) == 0 ? c60 : Dendrimer(4)});
    if (fragments.empty()) {
        state.SkipWithError("the symmetric molecule was not read");
        return;
    }
    state.counters["atoms"] = static_cast<double>(fragments[0]->m_atoms.size());
    WriteCanonical(state, fragments);
}
BENCHMARK(WriteSymmetricSmiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
