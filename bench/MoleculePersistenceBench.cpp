// Save then load of a molecule entry with residues, at 10,000 and 100,000
// atoms, into a fresh document of each storage form.  Prints the time per atom
// of each run, the ratio of the larger size to the smaller (goal: below 1.5)
// and of the compound form to the directory form (goal: below 2).  A plain
// main: a document is saved and opened once, as a user does; the best of
// five rounds is taken to keep one slow disk flush from deciding.

#include "BenchPdb.h"
#include "BenchTempDir.h"
#include "core/molecule/Molecule.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr int kRounds = 5;

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One save of the molecule into a new document and one load back; -1 on failure.
double SaveThenLoad(CMolecule& molecule, const std::string& path, bool directory)
{
    CFileHandle document;
    if (document.Open(path, "w", directory) != OPEN_OK)
        return -1.0;
    CFileHandle entry;
    if (!entry.OpenOrCreateChild("M0001", &document))
        return -1.0;
    CMsgStack messages;
    const auto start = std::chrono::steady_clock::now();
    molecule.m_geometry.SetModified(1, 0); // everything is written
    const int saved = molecule.Save(entry, messages);
    molecule.ReleaseStorage();
    CMolecule loaded("M0001", "M0001");
    const int read = loaded.Load(entry, messages);
    loaded.ReleaseStorage();
    const double seconds = Seconds(start);
    const bool same = loaded.NumberOfAtoms() == molecule.NumberOfAtoms() &&
                      loaded.NumberOfMetas() == molecule.NumberOfMetas();
    entry.Detach();
    document.Close();
    return saved != 0 && read == 1 && same ? seconds : -1.0;
}

} // namespace

int main()
{
    const int sizes[2] = {10000, 100000};
    const char* forms[2] = {"directory", "compound"};
    double perAtom[2][2] = {};
    CBenchTempDir dir;
    if (dir.Path().empty())
        return 1;
    for (int k = 0; k < 2; ++k) {
        std::string xyz;
        std::string pdb = MakeBenchPdb(sizes[k], xyz);
        CMolecule molecule("Peptides", "M0001");
        CStream stream;
        CMsgStack messages;
        if (!stream.AttachBuffer(pdb.data(), "r", static_cast<uint32_t>(pdb.size())))
            return 1;
        (void)molecule.ReadPDB(stream, 1, messages);
        const int atoms = molecule.NumberOfAtoms();
        for (int form = 0; form < 2; ++form) {
            double best = -1.0;
            for (int round = 0; round < kRounds; ++round) {
                const std::string path = dir.Path() + "/doc" + std::to_string(k) +
                                         std::to_string(form) + std::to_string(round) +
                                         (form == 0 ? ".qvd" : ".qvt");
                const double seconds = SaveThenLoad(molecule, path, form == 0);
                if (seconds < 0) {
                    std::printf("%s form, %d atoms: save or load failed\n", forms[form], atoms);
                    return 1;
                }
                best = best < 0 ? seconds : std::min(best, seconds);
            }
            perAtom[k][form] = best / atoms;
            std::printf("%s form, %d atoms, %d residues: save + load %.3f s, %.3f us/atom\n",
                        forms[form], atoms, molecule.NumberOfMetas(), best, perAtom[k][form] * 1e6);
        }
    }
    std::printf("per-atom time 100,000 / 10,000: directory %.2f, compound %.2f (goal: below 1.5)\n",
                perAtom[1][0] / perAtom[0][0], perAtom[1][1] / perAtom[0][1]);
    std::printf("compound / directory: 10,000 atoms %.2f, 100,000 atoms %.2f (goal: below 2)\n",
                perAtom[0][1] / perAtom[0][0], perAtom[1][1] / perAtom[1][0]);
    return 0;
}
