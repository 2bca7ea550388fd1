// Writing and reading the fragment stream and perceiving rings on
// protein-like fragments of 10,000 and 100,000 atoms.  The time per atom
// (counter "time_per_atom") should not grow with the size: references are
// resolved by index.  The read runs beside a plain read-and-skip of the same
// records, whose MB/s is the baseline.  Ring perception also runs on C60 and
// cubane.  Each size runs for at least two seconds, so that the large one
// too is timed on reused memory rather than on first-touch page faults.

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Peptide.h"
#include "core/records/Card.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {
// One residue: backbone N, CA, C, O, a CB and hydrogens; every fifth
// residue carries a six-membered ring on its CB (as phenylalanine does).
constexpr int kRingEvery = 5;

void AddResidue(CFragment& f, int index, CCenter*& pPreviousC)
{
    const double x = 3.8 * index;
    CPeptide* pResidue = f.AddPeptide(index % kRingEvery == 0 ? "PHE" : "ALA");
    pResidue->m_residueNumber = index + 1;
    auto atom = [&](const char* name, int element, double dx, double dy, double dz) {
        CCenter* pAtom = f.AddNamedAtom(name, element, element == 1 ? 1 : 4, 0, x + dx, dy, dz);
        pAtom->AddChild(pResidue);
        return pAtom;
    };
    auto bond = [&](CCenter* pA, CCenter* pB, int type) { f.AddNamedLink("", pA, pB, type); };
    CCenter* pN = atom("N", 7, 0.0, 0.0, 0.0);
    CCenter* pCA = atom("CA", 6, 1.45, 0.3, 0.0);
    CCenter* pC = atom("C", 6, 2.5, -0.4, 0.0);
    CCenter* pO = atom("O", 8, 2.6, -1.6, 0.0);
    CCenter* pCB = atom("CB", 6, 1.6, 1.8, 0.0);
    bond(pN, pCA, 1);
    bond(pCA, pC, 1);
    bond(pC, pO, 2);
    bond(pCA, pCB, 1);
    bond(pN, atom("H", 1, -0.6, 0.8, 0.0), 1);
    bond(pCA, atom("HA", 1, 1.6, 0.0, 1.0), 1);
    if (pPreviousC)
        bond(pPreviousC, pN, 1);
    pPreviousC = pC;
    pResidue->m_nitrogen = pN;
    pResidue->m_alphaCarbon = pCA;
    pResidue->m_carbonylCarbon = pC;
    pResidue->m_carbonylOxygen = pO;
    if (index % kRingEvery != 0) {
        for (int h = 0; h < 3; ++h)
            bond(pCB, atom("HB", 1, 1.6 + 0.5 * h, 2.6, 0.5), 1);
        return;
    }
    CCenter* ring[6];
    for (int k = 0; k < 6; ++k) {
        const double angle = M_PI / 3.0 * k;
        ring[k] = atom("CG", 6, 1.6 + 1.4 * std::cos(angle), 3.2 + 1.4 * std::sin(angle), 0.0);
    }
    bond(pCB, ring[0], 1);
    for (int k = 0; k < 6; ++k)
        bond(ring[k], ring[(k + 1) % 6], k % 2 == 0 ? 2 : 1);
}

std::unique_ptr<CFragment> Protein(int atomCount)
{
    auto pFragment = std::make_unique<CFragment>();
    CCenter* pPreviousC = nullptr;
    for (int index = 0; static_cast<int>(pFragment->m_atoms.size()) < atomCount; ++index)
        AddResidue(*pFragment, index, pPreviousC);
    return pFragment;
}

std::vector<uint8_t> StreamOf(CFragment& fragment)
{
    CStream stream;
    std::vector<uint8_t> bytes;
    if (stream.OpenMemory() && fragment.WriteStream(stream))
        bytes.assign(stream.GetData(), stream.GetData() + stream.GetSize());
    return bytes;
}

void SetPerAtom(benchmark::State& state, size_t atomCount)
{
    state.counters["time_per_atom"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * atomCount,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_WriteStream(benchmark::State& state)
{
    auto pFragment = Protein(static_cast<int>(state.range(0)));
    size_t bytes = StreamOf(*pFragment).size();
    for (auto _ : state) {
        // The buffer is grown once up front: the memory stream's own growth
        // step is fixed, which is not what is measured here.
        CStream stream;
        if (!stream.OpenMemory() || !stream.GrowMemory(static_cast<uint32_t>(bytes)) ||
            !pFragment->WriteStream(stream))
            state.SkipWithError("write failed");
        bytes = static_cast<size_t>(stream.GetSize());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    SetPerAtom(state, pFragment->m_atoms.size());
}

// The baseline of the writer: one plain walk over what it reads of every
// atom and bond (names, coordinates, the bond's atom serials), which shows
// how much of the cost per atom is memory traffic alone.
void BM_WalkEntities(benchmark::State& state)
{
    auto pFragment = Protein(static_cast<int>(state.range(0)));
    StreamOf(*pFragment); // sets the serial indices
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const auto& pAtom : pFragment->m_atoms)
            sum += pAtom->m_name.size() + static_cast<uint64_t>(pAtom->GetX());
        for (const auto& pLink : pFragment->m_links)
            sum += pLink->m_name.size() + pLink->AtomA()->m_serial + pLink->AtomB()->m_serial;
        benchmark::DoNotOptimize(sum);
    }
    SetPerAtom(state, pFragment->m_atoms.size());
}

void BM_ReadStream(benchmark::State& state)
{
    auto pSource = Protein(static_cast<int>(state.range(0)));
    std::vector<uint8_t> bytes = StreamOf(*pSource);
    for (auto _ : state) {
        CStream stream;
        (void)stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size()));
        CFragment fragment;
        uint64_t mask = 0;
        CMsgStack messages;
        if (!fragment.ReadStream(stream, mask, messages) ||
            fragment.m_atoms.size() != pSource->m_atoms.size())
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    SetPerAtom(state, pSource->m_atoms.size());
}

// The baseline: the same records read and skipped.
void BM_ReadAndSkipRecords(benchmark::State& state)
{
    auto pSource = Protein(static_cast<int>(state.range(0)));
    std::vector<uint8_t> bytes = StreamOf(*pSource);
    for (auto _ : state) {
        CStream stream;
        (void)stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size()));
        CCard card;
        uint32_t id = 0;
        int records = 0;
        while (card.ReadRecord(&stream, id) && id != kRecordEnd)
            ++records;
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    SetPerAtom(state, pSource->m_atoms.size());
}

void BM_PerceiveCycles(benchmark::State& state)
{
    auto pSource = Protein(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        pSource->DeleteCycles();
        pSource->PurgeDeleted();
        state.ResumeTiming();
        benchmark::DoNotOptimize(pSource->PerceiveCycles(9, true));
    }
    SetPerAtom(state, pSource->m_atoms.size());
}

// Carbons at the given points, bonded where they lie closer than the cut-off.
std::unique_ptr<CFragment> Cage(const std::vector<std::array<double, 3>>& points, double cutoff)
{
    auto pFragment = std::make_unique<CFragment>();
    for (const auto& p : points)
        pFragment->AddAtom(6, 3, 0, p[0], p[1], p[2]);
    for (size_t i = 0; i < points.size(); ++i) {
        for (size_t j = i + 1; j < points.size(); ++j) {
            const double dx = points[i][0] - points[j][0];
            const double dy = points[i][1] - points[j][1];
            const double dz = points[i][2] - points[j][2];
            if (std::sqrt(dx * dx + dy * dy + dz * dz) < cutoff)
                pFragment->AddLinkByIndex(static_cast<int>(i), static_cast<int>(j), 1);
        }
    }
    return pFragment;
}

// The truncated icosahedron with edge 2: cyclic permutations of
// (0, ±1, ±3φ), (±1, ±(2+φ), ±2φ), (±φ, ±2, ±(2φ+1)).
std::vector<std::array<double, 3>> FullerenePoints()
{
    const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
    const std::array<std::array<double, 3>, 3> bases = {
        {{0.0, 1.0, 3.0 * phi}, {1.0, 2.0 + phi, 2.0 * phi}, {phi, 2.0, 2.0 * phi + 1.0}}};
    std::vector<std::array<double, 3>> points;
    for (const auto& base : bases) {
        for (int signs = 0; signs < 8; ++signs) {
            std::array<double, 3> p = base;
            bool duplicate = false;
            for (int k = 0; k < 3; ++k) {
                if (signs & (1 << k)) {
                    duplicate = duplicate || p[k] == 0.0;
                    p[k] = -p[k];
                }
            }
            if (duplicate)
                continue;
            for (int shift = 0; shift < 3; ++shift)
                points.push_back({p[shift], p[(shift + 1) % 3], p[(shift + 2) % 3]});
        }
    }
    return points;
}

void BM_PerceiveCyclesCage(benchmark::State& state, std::vector<std::array<double, 3>> points,
                           double cutoff)
{
    auto pCage = Cage(points, cutoff);
    int rings = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pCage->DeleteCycles();
        pCage->PurgeDeleted();
        state.ResumeTiming();
        rings = pCage->PerceiveCycles(9, true);
    }
    state.counters["rings"] = rings;
}
} // namespace

BENCHMARK(BM_WriteStream)->Arg(10000)->Arg(100000)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkEntities)->Arg(10000)->Arg(100000)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStream)->Arg(10000)->Arg(100000)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndSkipRecords)
    ->Arg(10000)
    ->Arg(100000)
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerceiveCycles)->Arg(10000)->Arg(100000)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PerceiveCyclesCage, C60, FullerenePoints(), 2.1);
BENCHMARK_CAPTURE(BM_PerceiveCyclesCage, cubane,
                  (std::vector<std::array<double, 3>>{{0, 0, 0},
                                                      {1.55, 0, 0},
                                                      {0, 1.55, 0},
                                                      {1.55, 1.55, 0},
                                                      {0, 0, 1.55},
                                                      {1.55, 0, 1.55},
                                                      {0, 1.55, 1.55},
                                                      {1.55, 1.55, 1.55}}),
                  1.6);
