// Document opening, new molecules and the natural name order: a plain main
// printing per-item times and their ratios (each against its own baseline in
// this run, so the ratios hold on any machine).
//   opening: per molecule at 1,000 molecules within 1.5x of 100, both forms
//   NewMolecule: per call over 10,000 within 2x of the first 1,000
//   SortChemicalNames: sorting 100,000 names within 3x of sorting them by strcmp
#include "BenchTempDir.h"
#include "core/molecule/Molecule.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"
#include "gui/common/ChemicalNames.h"
#include "gui/document/QuorDoc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A zig-zag chain of carbons with 30 to 60 atoms.
std::string ChainXyz(int atoms)
{
    std::string text = std::to_string(atoms) + "\nchain\n";
    for (int i = 0; i < atoms; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "C %.3f %.3f 0.0\n", 1.25 * i, (i % 2) * 0.85);
        text += line;
    }
    return text;
}

bool WriteDocument(const std::string& path, bool toDirectory, int molecules)
{
    CFileHandle document;
    if (document.Open(path, "w+", toDirectory) != OPEN_OK)
        return false;
    CFileHandle listHandle;
    std::vector<std::string> names;
    CFileHandle* pList = document.OpenOrCreateMoleculeList(listHandle, names);
    bool ok = pList != nullptr;
    for (int i = 0; ok && i < molecules; ++i) {
        char entry[16];
        std::snprintf(entry, sizeof entry, "M%04d", i + 1);
        CFileHandle child;
        CMolecule molecule(entry, entry);
        CStream text;
        CMsgStack messages;
        ok = child.OpenOrCreateChild(entry, pList) && child.WriteMarkerFile() &&
             text.OpenMemory() && text.WriteText(ChainXyz(30 + i % 31));
        text.Rewind();
        ok = ok && molecule.ReadXYZ(text, messages) && molecule.m_geometry.Write(&child, entry);
        CStream stream;
        ok = ok && stream.Open("Molecule", "w", &child) && molecule.WriteStream(stream);
        stream.Close();
        child.Detach();
    }
    listHandle.Detach();
    document.Close();
    return ok;
}

// Seconds per molecule to open a document of that many molecules.
double OpenPerMolecule(const std::string& directory, bool toDirectory, int molecules)
{
    const std::string path =
        directory + "/doc" + std::to_string(molecules) + (toDirectory ? ".quordir" : ".quorvat");
    if (!WriteDocument(path, toDirectory, molecules)) {
        std::printf("could not write %s\n", path.c_str());
        return 0.0;
    }
    const Clock::time_point start = Clock::now();
    CQuorDoc document;
    if (!document.Open(path) || document.MoleculeCount() != molecules)
        std::printf("could not open %s\n", path.c_str());
    return Seconds(start) / molecules;
}

void BenchOpening()
{
    CBenchTempDir directory;
    for (const bool toDirectory : {false, true}) {
        const double small = OpenPerMolecule(directory.Path(), toDirectory, 100);
        const double large = OpenPerMolecule(directory.Path(), toDirectory, 1000);
        std::printf("open %-9s  100: %8.1f us/molecule  1000: %8.1f us/molecule  ratio %.2f "
                    "(goal <= 1.5)\n",
                    toDirectory ? "directory" : "compound", small * 1e6, large * 1e6,
                    large / small);
    }
}

void BenchNewMolecule()
{
    CQuorDoc document;
    Clock::time_point start = Clock::now();
    for (int i = 0; i < 1000; ++i)
        document.NewMolecule(-1, "", false);
    const double first = Seconds(start) / 1000;
    start = Clock::now();
    for (int i = 1000; i < 10000; ++i)
        document.NewMolecule(-1, "", false);
    const double rest = Seconds(start) / 9000;
    std::printf("NewMolecule first 1000: %8.2f us/call  next 9000: %8.2f us/call  ratio %.2f "
                "(goal <= 2)\n",
                first * 1e6, rest * 1e6, rest / first);
}

void BenchNameSort()
{
    std::mt19937 random(7);
    const char* roots[] = {"ethyl", "methyl", "benzene", "water", "M", "ver"};
    std::vector<std::string> names;
    for (int i = 0; i < 100000; ++i) {
        std::string name = std::to_string(random() % 5) + "-" + roots[random() % 6] +
                           std::to_string(random() % 1000);
        names.push_back(name);
    }
    std::vector<const char*> a;
    for (const std::string& name : names)
        a.push_back(name.c_str());
    Clock::time_point start = Clock::now();
    std::sort(a.begin(), a.end(),
              [](const char* x, const char* y) { return std::strcmp(x, y) < 0; });
    const double plain = Seconds(start);
    // The document's own sort of its entry names, the names moved into
    // their places included.
    start = Clock::now();
    SortChemicalNames(names);
    const double natural = Seconds(start);
    std::printf("sort 100000 names  strcmp: %7.1f ms  SortChemicalNames: %7.1f ms  ratio %.2f "
                "(goal <= 3)\n",
                plain * 1e3, natural * 1e3, natural / plain);
}

} // namespace

int main()
{
    // New molecules first: memory the opening benchmark frees and the
    // allocator keeps would make the first calls cheaper than the rest.
    BenchNewMolecule();
    BenchOpening();
    BenchNameSort();
    return 0;
}
