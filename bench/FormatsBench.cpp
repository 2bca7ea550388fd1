// Import speed of the PDB and XYZ readers on generated files of 100,000 and
// 500,000 atoms: tiled dipeptides (ALA-GLY) with an acetate hetero group and
// its CONECT records every 50 residues.  Prints the time per atom at each size
// and the ratio of the larger to the smaller, which should stay below 1.5.
// A plain main: each read runs once, as a user opens a file once.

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
struct CAtomSpec
{
    const char* name;
    const char* residue;
    double x, y, z;
    const char* element;
};

constexpr CAtomSpec kDipeptide[] = {
    {" N  ", "ALA", -0.966, 0.493, 1.500, " N"},  {" CA ", "ALA", 0.257, 0.418, 0.692, " C"},
    {" C  ", "ALA", -0.094, 0.017, -0.716, " C"}, {" O  ", "ALA", -1.056, -0.682, -0.923, " O"},
    {" CB ", "ALA", 1.204, -0.620, 1.296, " C"},  {" N  ", "GLY", 0.661, 0.435, -1.700, " N"},
    {" CA ", "GLY", 0.386, 0.056, -3.078, " C"},  {" C  ", "GLY", 1.445, 0.596, -4.017, " C"},
    {" O  ", "GLY", 2.339, 1.321, -3.586, " O"},
};
constexpr CAtomSpec kAcetate[] = {
    {" C  ", "ACT", 4.0, 0.0, 0.0, " C"},
    {" O  ", "ACT", 5.25, 0.0, 0.0, " O"},
    {" OXT", "ACT", 3.4, 1.1, 0.0, " O"},
    {" CH3", "ACT", 3.2, -1.3, 0.0, " C"},
};

// The tiles lie on a grid 8 angstrom apart; serials wrap at 100,000 as the
// five serial columns force.
std::string MakePdb(int atomCount, std::string& xyz)
{
    std::string pdb = "HET    ACT  A   1       4\nHETNAM     ACT ACETATE ION\n";
    xyz.clear();
    int serial = 0;
    int tile = 0;
    std::string conect;
    auto add = [&](const CAtomSpec& atom, int residueNumber, char chain, double ox, double oy,
                   const char* record) {
        ++serial;
        AppendFormat(pdb, "%-6s%5d %-4s %3s %c%4d    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n",
                     record, serial % 100000, atom.name, atom.residue, chain, residueNumber,
                     atom.x + ox, atom.y + oy, atom.z, atom.element);
        AppendFormat(xyz, "%s %.3f %.3f %.3f\n", atom.element, atom.x + ox, atom.y + oy, atom.z);
    };
    while (serial < atomCount) {
        const double ox = (tile % 300) * 8.0;
        const double oy = (tile / 300) * 8.0;
        const char chain = static_cast<char>('A' + (tile / 4000) % 26);
        const int residue = (tile % 4000) * 2 + 1;
        for (int i = 0; i < 9 && serial < atomCount; ++i)
            add(kDipeptide[i], residue + (i < 5 ? 0 : 1), chain, ox, oy, "ATOM");
        if (tile % 25 == 0 && serial + 4 <= atomCount) {
            const int first = serial + 1;
            for (const CAtomSpec& atom : kAcetate)
                add(atom, 9000 + tile % 999, chain, ox, oy, "HETATM");
            AppendFormat(conect, "CONECT%5d%5d%5d%5d\n", first % 100000, (first + 1) % 100000,
                         (first + 2) % 100000, (first + 3) % 100000);
        }
        ++tile;
    }
    return pdb + conect + "END\n";
}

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
        std::string pdb = MakePdb(sizes[k], xyz);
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
