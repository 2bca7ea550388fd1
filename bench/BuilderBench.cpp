// Builder operations on large structures, each beside its baseline in the
// same run: deleting the picked half of 1,000 and 10,000 atoms (time per atom
// should not grow with the size); naming 1,000 and 20,000 new entities by
// number beside naming them by search; turning a 5,000-atom side about the
// selected bond of a 10,000-atom chain beside one transform of the whole;
// one add-tool click attaching a tetrahedral carbon at a free valence of
// 10,000 and 50,000 atoms (undo copy, attach, change notice) beside one copy
// of the same geometry (the click should stay within 3x of the copy, and the
// larger molecule within 6x of the smaller one); the built-in template lists
// read from their embedded tables beside the same atoms and links added from
// plain arrays (within 2x).

#include "core/builder/BuilderPicks.h"
#include "core/builder/FragmentLibrary.h"
#include "core/builder/SegmentMoves.h"
#include "core/model/Center.h"
#include "core/model/EntityEdits.h"
#include "core/model/Geometry.h"
#include "core/model/HitTest.h"
#include "core/model/Link.h"
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "WarmHeap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// A zigzag carbon chain (open), every atom and bond named.
void BuildChain(CGeometry& geometry, int atomCount)
{
    for (int i = 0; i < atomCount; ++i)
        geometry.AddNamedAtom("C" + std::to_string(i + 1), 6, 4, 0, 1.26 * i, (i % 2) * 0.89, 0.0);
    for (int i = 0; i + 1 < atomCount; ++i)
        geometry.AddNamedLink("Bond" + std::to_string(i + 1), geometry.m_atoms[i].get(),
                              geometry.m_atoms[i + 1].get(), 1);
    geometry.RenumberSegments();
}

// One free valence and its bond for each of the first `count` atoms.
CreatedEntities NewFreeValences(CGeometry& geometry, int count)
{
    CreatedEntities created;
    for (int i = 0; i < count; ++i) {
        CCenter* pAtom = geometry.m_atoms[static_cast<size_t>(i) % geometry.m_atoms.size()].get();
        double p[3];
        pAtom->GetPosition(p);
        auto pH = std::make_unique<CCenter>("", 1, 1, 0, 0, 1, 1, 0, p[0], p[1], 1.09);
        auto pBond = std::make_unique<CLink>("", pAtom, pH.get(), 1, 0);
        created.push_back(std::move(pH));
        created.push_back(std::move(pBond));
    }
    return created;
}

void BM_DeletePickedHalf(benchmark::State& state)
{
    KeepFreedPagesMapped();
    const int atoms = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        CGeometry geometry;
        BuildChain(geometry, atoms);
        for (int i = 0; i < atoms / 2; ++i)
            geometry.m_stack.Push(geometry.m_atoms[static_cast<size_t>(i)].get());
        state.ResumeTiming();
        benchmark::DoNotOptimize(DeletePickedEntities(geometry));
        state.PauseTiming();
        geometry.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (atoms / 2));
}
BENCHMARK(BM_DeletePickedHalf)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

template <bool kNumbered> void AddReplacements(benchmark::State& state)
{
    KeepFreedPagesMapped();
    const int entities = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        CGeometry geometry;
        BuildChain(geometry, 500);
        CreatedEntities created = NewFreeValences(geometry, entities / 2);
        state.ResumeTiming();
        if (kNumbered)
            AddReplacementEntitiesNumbered(geometry, created);
        else
            benchmark::DoNotOptimize(AddReplacementEntities(geometry, created));
        state.PauseTiming();
        geometry.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * entities);
}

void BM_AddReplacementEntitiesNumbered(benchmark::State& state)
{
    AddReplacements<true>(state);
}
BENCHMARK(BM_AddReplacementEntitiesNumbered)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_AddReplacementEntities(benchmark::State& state)
{
    AddReplacements<false>(state);
}
BENCHMARK(BM_AddReplacementEntities)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_RotateAboutSelectedBond(benchmark::State& state)
{
    CGeometry geometry;
    BuildChain(geometry, 10000);
    geometry.SelectLinkAndUpdate(geometry.m_links[4999].get());
    for (auto _ : state)
        benchmark::DoNotOptimize(RotateAboutSelectedBond(geometry, 1.0));
    state.counters["side"] = static_cast<double>(geometry.m_rotatingSide.size());
}
BENCHMARK(BM_RotateAboutSelectedBond)->Unit(benchmark::kMillisecond);

void BM_TransformWholeMolecule(benchmark::State& state)
{
    CGeometry geometry;
    BuildChain(geometry, 10000);
    const double turn[16] = {0.99984769515,
                             0.01745240644,
                             0,
                             0,
                             -0.01745240644,
                             0.99984769515,
                             0,
                             0,
                             0,
                             0,
                             1,
                             0,
                             0,
                             0,
                             0,
                             1};
    for (auto _ : state)
        geometry.Transform(turn);
}
BENCHMARK(BM_TransformWholeMolecule)->Unit(benchmark::kMillisecond);

// A chain of carbons with free valences filling their valences: about
// `atomCount` atoms in all (each carbon carries two, the ends three).
void BuildChainWithFreeValences(CGeometry& geometry, int atomCount)
{
    BuildChain(geometry, atomCount / 3);
    geometry.FillValences(false);
    geometry.RenumberSegments();
}

// The last free valence of the geometry (a new one after every attach).
CCenter* LastFreeValence(const CGeometry& geometry)
{
    for (auto it = geometry.m_atoms.rbegin(); it != geometry.m_atoms.rend(); ++it) {
        if ((*it)->IsFreeValence())
            return it->get();
    }
    return nullptr;
}

void BM_AddClickAtFreeValence(benchmark::State& state)
{
    KeepFreedPagesMapped();
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    library.m_builderKind = BUILD_ENTRY;
    library.m_atomType = 1;
    CMolecule molecule("bench", "chain");
    BuildChainWithFreeValences(molecule.m_geometry, static_cast<int>(state.range(0)));
    molecule.m_mode = MODE_ADD;
    CMsgStack messages;
    auto pBuffer = std::make_unique<PickBuffer>();
    // A click at the last free valence, as the hit test reports it.
    auto fillBuffer = [&molecule, &pBuffer] {
        const CCenter* pValence = LastFreeValence(molecule.m_geometry);
        const uint64_t word = pValence->GetClass();
        PickBuffer& buffer = *pBuffer;
        buffer.fill(0);
        const uint32_t record[] = {7,
                                   5,
                                   15,
                                   0,
                                   1,
                                   2,
                                   static_cast<uint32_t>(word),
                                   static_cast<uint32_t>(word >> 32),
                                   pValence->SelectionHandle(),
                                   0};
        std::copy(std::begin(record), std::end(record), buffer.begin() + kPickHeaderWords);
    };
    auto click = [&molecule, &pBuffer, &messages] {
        const uint64_t changes = molecule.Pick(*pBuffer, 1, messages);
        molecule.Changed(static_cast<uint32_t>(changes), static_cast<uint32_t>(changes >> 32));
    };
    // One click before timing: the first undo copy faults in fresh pages for
    // a whole molecule (on a loaded virtual machine up to half a second at
    // 50,000 atoms), which no later click of the session pays.
    fillBuffer();
    click();
    for (auto _ : state) {
        state.PauseTiming();
        fillBuffer();
        state.ResumeTiming();
        click();
    }
    state.counters["atoms"] = static_cast<double>(molecule.m_geometry.m_atoms.size());
}
BENCHMARK(BM_AddClickAtFreeValence)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_CopyGeometry(benchmark::State& state)
{
    KeepFreedPagesMapped();
    CGeometry geometry;
    BuildChainWithFreeValences(geometry, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CGeometry copy;
        copy.Assign(geometry);
        benchmark::DoNotOptimize(copy.m_atoms.data());
    }
    state.counters["atoms"] = static_cast<double>(geometry.m_atoms.size());
}
BENCHMARK(BM_CopyGeometry)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The built-in ring, group, shape, ligand and complex lists: reading their
// embedded tables (cycles perceived where the library perceives them)
// beside adding the same atoms and links from plain arrays (goal: within 2x).
struct CPlainAtom
{
    std::string name;
    int element, hybrid, freeValence;
    double x, y, z;
};
struct CPlainTemplate
{
    std::vector<CPlainAtom> atoms;
    std::vector<std::array<int, 3>> links;
};

int IndexIn(const CFragment& fragment, const CCenter* pAtom)
{
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i) {
        if (fragment.m_atoms[i].get() == pAtom)
            return static_cast<int>(i);
    }
    return -1;
}

std::vector<CPlainTemplate> PlainTemplates(const CFragmentLibrary& library)
{
    std::vector<CPlainTemplate> plain;
    for (const auto* pList : {&library.m_rings, &library.m_groups, &library.m_ligands,
                              &library.m_heteroGroups, &library.m_complexes}) {
        for (const auto& pTemplate : *pList) {
            CPlainTemplate t;
            for (const auto& pAtom : pTemplate->m_atoms)
                t.atoms.push_back({pAtom->m_name, pAtom->m_element, pAtom->m_hybrid,
                                   pAtom->m_freeValence, pAtom->GetX(), pAtom->GetY(),
                                   pAtom->GetZ()});
            for (const auto& pLink : pTemplate->m_links)
                t.links.push_back({IndexIn(*pTemplate, pLink->AtomA()),
                                   IndexIn(*pTemplate, pLink->AtomB()), pLink->m_bondType});
            plain.push_back(std::move(t));
        }
    }
    return plain;
}

void BM_LoadBuiltinTemplateLists(benchmark::State& state)
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    for (auto _ : state) {
        state.PauseTiming();
        for (auto* pList : {&library.m_rings, &library.m_groups, &library.m_ligands,
                            &library.m_heteroGroups, &library.m_complexes})
            pList->clear();
        state.ResumeTiming();
        library.LoadRingTemplates();
        library.LoadGroupTemplates();
        library.LoadLigandTemplates();
        library.LoadHeteroGroupTemplates();
        library.LoadComplexTemplates();
    }
}
BENCHMARK(BM_LoadBuiltinTemplateLists)->Unit(benchmark::kMicrosecond);

void BM_AddTemplateAtomsFromArrays(benchmark::State& state)
{
    const std::vector<CPlainTemplate> plain = PlainTemplates(CFragmentLibrary::Instance());
    for (auto _ : state) {
        CFragmentLibrary::FragmentList built;
        for (const CPlainTemplate& t : plain) {
            auto pFragment = std::make_unique<CFragment>();
            for (const CPlainAtom& a : t.atoms)
                pFragment->AddNamedAtom(a.name, a.element, a.hybrid, a.freeValence, a.x, a.y, a.z);
            for (const auto& l : t.links)
                pFragment->AddLinkByIndex(l[0], l[1], l[2]);
            built.push_back(std::move(pFragment));
        }
        benchmark::DoNotOptimize(built.data());
    }
}
BENCHMARK(BM_AddTemplateAtomsFromArrays)->Unit(benchmark::kMicrosecond);

} // namespace
