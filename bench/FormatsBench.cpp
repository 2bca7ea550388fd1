// Import speed of the PDB and XYZ readers on generated files of 100,000 and
// 500,000 atoms: tiled dipeptides (ALA-GLY) with an acetate hetero group and
// its CONECT records every 50 residues.  Prints the time per atom at each size
// and the ratio of the larger to the smaller, which should stay below 1.5.
// A plain main: each read runs once, as a user opens a file once.

#include "BenchPdb.h"
#include "core/biopolymers/PDBDictionary.h"
#include "core/formats/ReadPDB.h"
#include "core/formats/XyzFile.h"
#include "core/model/Fragment.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {
template <class TRead> double SecondsFor(std::string& text, TRead read)
{
    CStream stream;
    if (!stream.AttachBuffer(text.data(), "r", static_cast<uint32_t>(text.size())))
        return -1.0;
    const auto start = std::chrono::steady_clock::now();
    read(stream);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main()
{
    double perAtom[2][2] = {};
    const int sizes[2] = {100000, 500000};
    for (int k = 0; k < 2; ++k) {
        std::string xyz;
        std::string pdb = MakeBenchPdb(sizes[k], xyz);
        std::size_t atoms = 0;
        const double pdbSeconds = SecondsFor(pdb, [&](CStream& stream) {
            CPDBDictionary dictionary;
            CFragment fragment;
            CMsgStack messages;
            (void)ReadPDB(dictionary, stream, 1, fragment, messages);
            atoms = fragment.m_atoms.size();
        });
        std::size_t xyzAtoms = 0;
        const double xyzSeconds = SecondsFor(xyz, [&](CStream& stream) {
            CFragment fragment;
            CMsgStack messages;
            (void)ReadXYZ(fragment, stream, messages);
            xyzAtoms = fragment.m_atoms.size();
        });
        perAtom[k][0] = pdbSeconds / static_cast<double>(atoms);
        perAtom[k][1] = xyzSeconds / static_cast<double>(xyzAtoms);
        std::printf("PDB import %zu atoms: %.3f s, %.3f us/atom\n", atoms, pdbSeconds,
                    perAtom[k][0] * 1e6);
        std::printf("XYZ import %zu atoms (bonds from distances): %.3f s, %.3f us/atom\n", xyzAtoms,
                    xyzSeconds, perAtom[k][1] * 1e6);
    }
    std::printf("per-atom time 500,000 / 100,000: PDB %.2f, XYZ %.2f (goal: below 1.5)\n",
                perAtom[1][0] / perAtom[0][0], perAtom[1][1] / perAtom[0][1]);
    return 0;
}
