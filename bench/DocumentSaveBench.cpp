// Saving a document beside itself and swapping it in, against its baseline:
// a plain copy of the document (as "cp -a" makes it) followed by the save
// written straight into the open storage.  The staged save should stay within
// 2x of the baseline in both forms, and its time per molecule at 1,000
// molecules within 1.5x of that at 100.  Exchange files (frames of 1,000
// atoms) and molecule list directories should take time linear in their size.
#include "BenchTempDir.h"
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/storage/StagedStorage.h"
#include "core/storage/Stream.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorExchange.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// A zig-zag chain of 30 to 60 carbons.
void FillChain(CMolecule& molecule, int index)
{
    // Sizes repeat every 31 molecules: index 0 gives 30 atoms, 30 gives 60 and 31 gives 30 again.
    // The mean is thus about 44 atoms at 100 molecules and 45 at 1,000, so times per molecule
    // compare.
    const int atoms = 30 + index % 31;
    std::string text = std::to_string(atoms) + "\nchain\n";
    char line[96];
    for (int i = 0; i < atoms; ++i) {
        // Steps of 1.26 along x and 0.89 across put neighbours sqrt(1.26² + 0.89²) = 1.54 apart, a
        // carbon single bond, and second neighbours 2.52 apart.
        std::snprintf(line, sizeof line, "C %.4f %.4f 0.0\n", 1.26 * i, (i % 2) * 0.89);
        text += line;
    }
    CStream stream;
    if (!stream.OpenMemory() || !stream.WriteText(text))
        return;
    // Writing leaves the position at the end of the text, and the reader has to start at the count
    // line.
    stream.Rewind();
    CMsgStack messages;
    (void)molecule.ReadXYZ(stream, messages);
}

std::unique_ptr<CQuorDoc> ChainDocument(int molecules)
{
    auto pDocument = std::make_unique<CQuorDoc>();
    for (int i = 0; i < molecules; ++i)
        FillChain(*pDocument->NewMolecule(-1, "chain" + std::to_string(i), i == 0), i);
    return pDocument;
}

// A saved document of n chains, open in the document.
struct CSavedDocument
{
    CSavedDocument(int molecules, bool directory)
        : m_pDocument(ChainDocument(molecules)),
          m_path(m_dir.Path() + (directory ? "/doc.quordir" : "/doc.quorvat")),
          m_directory(directory)
    {
        // Stem and extension together spell m_path, and both are set before the first save.
        m_pDocument->m_pathStem = m_dir.Path() + "/doc";
        m_pDocument->m_extension = directory ? ".quordir" : ".quorvat";
        // A constructor returns nothing, so the result is kept for the benchmarks to check.
        m_ok = m_pDocument->WriteStorage(m_path, directory) == 1;
    }
    // The body runs before the members are destroyed, so the storage is closed while its directory
    // still exists.
    ~CSavedDocument() { m_pDocument->CloseStorage(); }

    // One molecule changed since the last save.
    void EditOne(int round)
    {
        // Takes the molecules in turn: with 100 of them, round 100 is back at molecule 0. The
        // document must hold at least one, as the count is the divisor.
        CMolecule* pMolecule = m_pDocument->GetMolecule(round % m_pDocument->MoleculeCount());
        // The round number makes the text differ from the previous one even when a molecule's turn
        // comes again.
        pMolecule->SetPath("edited" + std::to_string(round));
    }

    // Declared first, so it exists when m_path is built from it and outlives the document.
    CBenchTempDir m_dir;
    std::unique_ptr<CQuorDoc> m_pDocument;
    std::string m_path;
    bool m_directory = false;
    bool m_ok = false;
};

void BM_StagedSave(benchmark::State& state)
{
    const int molecules = static_cast<int>(state.range(0));
    CSavedDocument saved(molecules, state.range(1) != 0);
    int round = 0;
    for (auto _ : state) {
        // The edit is timed here and in the baseline alike, so it does not tilt the comparison.
        saved.EditOne(round++);
        if (saved.m_pDocument->WriteStorage(saved.m_path, saved.m_directory) != 1)
            state.SkipWithError("save failed");
    }
    if (!saved.m_ok)
        state.SkipWithError("setup failed");
    // Items are molecules, so the items/s of the two sizes compare directly.
    state.SetItemsProcessed(state.iterations() * molecules);
}

void BM_CopyAndSaveInPlace(benchmark::State& state)
{
    const int molecules = static_cast<int>(state.range(0));
    CSavedDocument saved(molecules, state.range(1) != 0);
    CQuorDoc& document = *saved.m_pDocument;
    const std::string copy = saved.m_dir.Path() + "/copy";
    int round = 0;
    for (auto _ : state) {
        // The copy is taken before the edit and holds the state of the previous save.
        if (!CopyPathTree(saved.m_path, copy))
            state.SkipWithError("copy failed");
        saved.EditOne(round++);
        CStream record;
        std::vector<std::string> names;
        CFileHandle list;
        // Stays null if any step below fails, so a single test covers the record, its stream and
        // the list.
        CFileHandle* pList = nullptr;
        // The record is built in memory and then stored as a stream of the open document; the
        // molecule list is opened only after that.
        if (record.OpenMemory() && document.WriteDocumentRecord(record) &&
            WriteStreamFromMemory("Document", document.m_documentHandle, record))
            pList = document.m_documentHandle.OpenOrCreateMoleculeList(list, names);
        // Failure is 0 here, whereas WriteStorage reports success as 1.
        if (pList == nullptr || document.SaveMolecules(*pList, names) == 0)
            state.SkipWithError("in-place save failed");
        list.Detach();
        // Removing the copy is no part of a save, but it has to happen so that each round copies
        // to a free path.
        state.PauseTiming();
        (void)RemovePathTree(copy);
        state.ResumeTiming();
    }
    if (!saved.m_ok)
        state.SkipWithError("setup failed");
    state.SetItemsProcessed(state.iterations() * molecules);
}

// Molecules: 100 and 1,000; form: 0 compound file, 1 directory.
BENCHMARK(BM_StagedSave)
    ->ArgsProduct({{100, 1000}, {0, 1}})
    ->ArgNames({"molecules", "directory"})
    ->Unit(benchmark::kMillisecond);
// Same arguments as the staged save, so each of its four rows has a baseline row.
BENCHMARK(BM_CopyAndSaveInPlace)
    ->ArgsProduct({{100, 1000}, {0, 1}})
    ->ArgNames({"molecules", "directory"})
    ->Unit(benchmark::kMillisecond);

// Frames of 1,000 atoms: written, then read back.
void BM_ExchangeFile(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    auto pDocument = std::make_unique<CQuorDoc>();
    for (int f = 0; f < frames; ++f) {
        CMolecule* pMolecule = pDocument->NewMolecule(-1, "frame" + std::to_string(f), f == 0);
        std::string text = "1000\nframe\n";
        char line[96];
        for (int i = 0; i < 1000; ++i) {
            // A 10 x 10 x 10 grid with spacing 1.5: atom 234 lies at x 6.0, y 4.5, z 3.0, and
            // frame f lifts every z by 0.01 f.
            std::snprintf(line, sizeof line, "C %.3f %.3f %.3f\n", 1.5 * (i % 10),
                          1.5 * ((i / 10) % 10), 1.5 * (i / 100) + 0.01 * f);
            text += line;
        }
        CStream stream;
        CMsgStack messages;
        if (stream.OpenMemory() && stream.WriteText(text)) {
            stream.Rewind();
            (void)pMolecule->ReadXYZ(stream, messages);
        }
    }
    CBenchTempDir dir;
    const std::string base = dir.Path() + "/frames";
    for (auto _ : state) {
        if (WriteExchangeFile(*pDocument, base, pDocument->GetMolecule(0)->m_rotation.data()) != 1)
            state.SkipWithError("write failed");
        // A new document each round, so the count below comes from this read alone.
        CQuorDoc read;
        // The writer was given the base without an extension; the file it leaves ends in ".qxf".
        if (ReadExchangeFile(read, base + ".qxf") != 1 || read.MoleculeCount() != frames)
            state.SkipWithError("read failed");
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_ExchangeFile)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// A list directory of n ".qmol" files, written over its previous state.
void BM_ListDirectory(benchmark::State& state)
{
    const int molecules = static_cast<int>(state.range(0));
    const std::unique_ptr<CQuorDoc> pDocument = ChainDocument(molecules);
    CBenchTempDir dir;
    const std::string path = dir.Path() + "/list.qlst";
    CMsgStack messages;
    for (auto _ : state) {
        // The first round finds no directory at this path; later ones write over the one before.
        if (pDocument->WriteListDirectory(path, messages) != 1)
            state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations() * molecules);
}
BENCHMARK(BM_ListDirectory)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ReadListDirectory(benchmark::State& state)
{
    const int molecules = static_cast<int>(state.range(0));
    CBenchTempDir dir;
    const std::string path = dir.Path() + "/list.qlst";
    CMsgStack messages;
    // Written once, outside the timing; the document is a temporary, so the reads have only the
    // files to go by.
    if (ChainDocument(molecules)->WriteListDirectory(path, messages) != 1)
        state.SkipWithError("write failed");
    for (auto _ : state) {
        CQuorDoc read;
        if (read.ReadListDirectory(path) != 1 || read.MoleculeCount() != molecules)
            state.SkipWithError("read failed");
    }
    state.SetItemsProcessed(state.iterations() * molecules);
}
BENCHMARK(BM_ReadListDirectory)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
