#pragma once
// The molecules the SMILES benchmarks share: drug-sized strings from a fixed
// seed, C60 and a branched dendrimer.

#include <random>
#include <string>
#include <vector>

namespace bench_smiles {

// A ring as atom tokens; substituents go on the atoms marked in `free`
// (never the first or last, which join the rings to each other).
struct SRing
{
    std::vector<std::string> atoms;
    std::vector<bool> free;
};

inline const std::vector<SRing>& DrugLikeRings()
{
    static const std::vector<SRing> rings = {
        {{"c1", "c", "c", "c", "c", "c1"}, {false, true, true, true, true, false}},
        {{"c1", "c", "c", "n", "c", "c1"}, {false, true, true, false, true, false}},
        {{"C1", "C", "C", "N", "C", "C1"}, {false, true, true, true, true, false}},
        {{"c1", "c", "c", "[nH]", "c1"}, {false, true, true, false, false}},
        {{"c1", "c", "c", "o", "c1"}, {false, true, true, false, false}},
        {{"C1", "C", "C", "C", "C", "C1"}, {false, true, true, true, true, false}},
        {{"c1", "n", "c", "n", "c", "c1"}, {false, false, true, false, true, false}},
    };
    return rings;
}

// Drug-sized strings from a fixed seed: two joined rings with two to five
// substituents, at most one on each ring atom, so every string is a valid
// molecule for any reader.
inline std::vector<std::string> MakeDrugLikeSmiles(size_t count)
{
    const char* groups[] = {"C",       "CC",         "C(=O)O",     "N",      "O",
                            "Cl",      "F",          "C(F)(F)F",   "OC",     "C#N",
                            "NC(=O)C", "S(=O)(=O)N", "[C@@H](N)C", "/C=C/C", "[N+](=O)[O-]"};
    const std::vector<SRing>& rings = DrugLikeRings();
    std::mt19937 random(12345);
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i) {
        int substituents = 2 + static_cast<int>(random() % 4);
        std::string text;
        for (int part = 0; part < 2; ++part) {
            const SRing& ring = rings[random() % rings.size()];
            for (size_t a = 0; a < ring.atoms.size(); ++a) {
                std::string atom = ring.atoms[a];
                if (part == 1 && atom.back() == '1')
                    atom.back() = '2';
                text += atom;
                if (ring.free[a] && substituents > 0 && random() % 2 == 0) {
                    text += "(";
                    text += groups[random() % 15];
                    text += ")";
                    --substituents;
                }
            }
        }
        out.push_back(text);
    }
    return out;
}

inline const char kC60Smiles[] =
    "C12=C3C4=C5C6=C1C7=C8C9=C1C%10=C%11C(=C29)C3=C2C3=C4C4=C5C5=C9C6=C7C6=C7C8=C1C1=C8C%10="
    "C%10C%11=C2C2=C3C3=C4C4=C5C5=C%11C%12=C(C6=C95)C7=C1C1=C%12C5=C%11C4=C3C3=C5C(=C81)C%10="
    "C23";

// A dendrimer of three generations of branches on a central carbon.
inline std::string Dendrimer(int generations)
{
    std::string branch = "C";
    for (int g = 0; g < generations; ++g)
        branch = "CC(" + branch + ")" + branch;
    return "C(" + branch + ")(" + branch + ")(" + branch + ")" + branch;
}

} // namespace bench_smiles
