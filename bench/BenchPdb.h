#pragma once

// A generated PDB text of a given number of atoms, for the benchmarks: tiled
// dipeptides (ALA-GLY) with an acetate hetero group and its CONECT records
// every 25 tiles; `xyz` receives the same atoms as XYZ lines.

#include "core/storage/StringHelpers.h"

#include <string>

struct CBenchAtomSpec
{
    const char* name;
    const char* residue;
    double x, y, z;
    const char* element;
};

inline constexpr CBenchAtomSpec kBenchDipeptide[] = {
    {" N  ", "ALA", -0.966, 0.493, 1.500, " N"},  {" CA ", "ALA", 0.257, 0.418, 0.692, " C"},
    {" C  ", "ALA", -0.094, 0.017, -0.716, " C"}, {" O  ", "ALA", -1.056, -0.682, -0.923, " O"},
    {" CB ", "ALA", 1.204, -0.620, 1.296, " C"},  {" N  ", "GLY", 0.661, 0.435, -1.700, " N"},
    {" CA ", "GLY", 0.386, 0.056, -3.078, " C"},  {" C  ", "GLY", 1.445, 0.596, -4.017, " C"},
    {" O  ", "GLY", 2.339, 1.321, -3.586, " O"},
};
inline constexpr CBenchAtomSpec kBenchAcetate[] = {
    {" C  ", "ACT", 4.0, 0.0, 0.0, " C"},
    {" O  ", "ACT", 5.25, 0.0, 0.0, " O"},
    {" OXT", "ACT", 3.4, 1.1, 0.0, " O"},
    {" CH3", "ACT", 3.2, -1.3, 0.0, " C"},
};

// The tiles lie on a grid 8 angstrom apart; serials wrap at 100,000 as the
// five serial columns force.
inline std::string MakeBenchPdb(int atomCount, std::string& xyz)
{
    std::string pdb = "HET    ACT  A   1       4\nHETNAM     ACT ACETATE ION\n";
    xyz.clear();
    int serial = 0;
    int tile = 0;
    std::string conect;
    auto add = [&](const CBenchAtomSpec& atom, int residueNumber, char chain, double ox, double oy,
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
            add(kBenchDipeptide[i], residue + (i < 5 ? 0 : 1), chain, ox, oy, "ATOM");
        if (tile % 25 == 0 && serial + 4 <= atomCount) {
            const int first = serial + 1;
            for (const CBenchAtomSpec& atom : kBenchAcetate)
                add(atom, 9000 + tile % 999, chain, ox, oy, "HETATM");
            AppendFormat(conect, "CONECT%5d%5d%5d%5d\n", first % 100000, (first + 1) % 100000,
                         (first + 2) % 100000, (first + 3) % 100000);
        }
        ++tile;
    }
    return pdb + conect + "END\n";
}
