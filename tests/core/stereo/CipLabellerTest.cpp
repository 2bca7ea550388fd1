#include "core/stereo/CipLabeller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// A molecule from a small line notation: organic-subset atoms (B C N O P S F
// Cl Br I) and bracket atoms with mass number, hydrogen count and "@" or
// "@@", branches, ring-closure digits and the bonds - = #.  Unbracketed
// atoms get the hydrogens of their normal valence, as separate atoms.
struct CTestMolecule
{
    std::vector<CCipAtom> atoms;
    std::vector<CCipBond> bonds;
    int chiralAtom = -1; // the (one) atom marked "@" or "@@"
};

class CLineReader
{
public:
    explicit CLineReader(const std::string& text) : m_text(text) {}

    CTestMolecule Read()
    {
        std::vector<int> branchStack;
        int previous = -1;
        int bondType = 1;
        for (m_at = 0; m_at < m_text.size();) {
            const char c = m_text[m_at];
            if (c == '(') {
                branchStack.push_back(previous);
                ++m_at;
            } else if (c == ')') {
                previous = branchStack.back();
                branchStack.pop_back();
                ++m_at;
            } else if (c == '-' || c == '=' || c == '#') {
                bondType = c == '-' ? 1 : c == '=' ? 2 : 3;
                ++m_at;
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                RingBond(previous, c - '0', bondType);
                bondType = 1;
                ++m_at;
            } else {
                const int atom = ReadAtom();
                if (previous >= 0)
                    Bond(previous, atom, bondType);
                AddExplicitHydrogens(atom);
                previous = atom;
                bondType = 1;
            }
        }
        FillValences();
        Place();
        return m_molecule;
    }

private:
    int ReadAtom()
    {
        CCipAtom atom;
        int hydrogens = -1; // -1: the normal valence
        if (m_text[m_at] == '[') {
            ++m_at;
            while (std::isdigit(static_cast<unsigned char>(m_text[m_at])))
                atom.m_massNumber = atom.m_massNumber * 10 + (m_text[m_at++] - '0');
            atom.m_element = ReadElement();
            if (m_text[m_at] == '@') {
                ++m_at;
                m_clockwise = m_text[m_at] == '@';
                m_at += m_clockwise ? 1 : 0;
                m_molecule.chiralAtom = static_cast<int>(m_molecule.atoms.size());
            }
            hydrogens = 0;
            if (m_text[m_at] == 'H') {
                ++m_at;
                hydrogens = 1;
                if (std::isdigit(static_cast<unsigned char>(m_text[m_at])))
                    hydrogens = m_text[m_at++] - '0';
            }
            ++m_at; // ']'
        } else {
            atom.m_element = ReadElement();
        }
        m_molecule.atoms.push_back(atom);
        m_neighbours.emplace_back();
        m_hydrogens.push_back(hydrogens);
        return static_cast<int>(m_molecule.atoms.size()) - 1;
    }

    int ReadElement()
    {
        static const std::map<std::string, int> s_elements = {
            {"H", 1},  {"B", 5},  {"C", 6},   {"N", 7},   {"O", 8}, {"F", 9},
            {"P", 15}, {"S", 16}, {"Cl", 17}, {"Br", 35}, {"I", 53}};
        for (const size_t length : {size_t{2}, size_t{1}}) {
            const auto it = s_elements.find(m_text.substr(m_at, length));
            if (it != s_elements.end()) {
                m_at += length;
                return it->second;
            }
        }
        ADD_FAILURE() << "unknown atom at " << m_at << " in " << m_text;
        ++m_at;
        return 6;
    }

    void Bond(int a, int b, int type)
    {
        m_molecule.bonds.push_back(CCipBond{a, b, type});
        m_neighbours[static_cast<size_t>(a)].push_back(b);
        m_neighbours[static_cast<size_t>(b)].push_back(a);
    }

    // A bracket atom's hydrogens follow the atom it is bonded from.
    void AddExplicitHydrogens(int atom)
    {
        for (int k = 0; k < m_hydrogens[static_cast<size_t>(atom)]; ++k)
            Bond(atom, AddHydrogen(), 1);
    }

    int AddHydrogen()
    {
        CCipAtom hydrogen;
        hydrogen.m_element = 1;
        m_molecule.atoms.push_back(hydrogen);
        m_neighbours.emplace_back();
        m_hydrogens.push_back(0);
        return static_cast<int>(m_molecule.atoms.size()) - 1;
    }

    void RingBond(int atom, int digit, int type)
    {
        const auto open = m_rings.find(digit);
        if (open == m_rings.end()) {
            // The partner takes this place in the atom's neighbour order.
            m_rings[digit] = {atom,
                              static_cast<int>(m_neighbours[static_cast<size_t>(atom)].size())};
            m_neighbours[static_cast<size_t>(atom)].push_back(-1);
            return;
        }
        const auto [other, slot] = open->second;
        m_rings.erase(open);
        m_molecule.bonds.push_back(CCipBond{other, atom, type});
        m_neighbours[static_cast<size_t>(other)][static_cast<size_t>(slot)] = atom;
        m_neighbours[static_cast<size_t>(atom)].push_back(other);
    }

    void FillValences()
    {
        static const std::map<int, int> s_valence = {{5, 3},  {6, 4},  {7, 3},  {8, 2},  {9, 1},
                                                     {15, 3}, {16, 2}, {17, 1}, {35, 1}, {53, 1}};
        std::vector<int> used(m_molecule.atoms.size(), 0);
        for (const CCipBond& bond : m_molecule.bonds) {
            used[static_cast<size_t>(bond.m_atomA)] += bond.m_type;
            used[static_cast<size_t>(bond.m_atomB)] += bond.m_type;
        }
        const size_t heavy = m_molecule.atoms.size();
        for (size_t i = 0; i < heavy; ++i) {
            if (m_hydrogens[i] >= 0 || m_molecule.atoms[i].m_element == 1)
                continue;
            for (int k = used[i]; k < s_valence.at(m_molecule.atoms[i].m_element); ++k)
                Bond(static_cast<int>(i), AddHydrogen(), 1);
        }
    }

    // Every atom at its own random place, except the marked centre at the
    // origin with its neighbours arranged as the mark says: seen from the
    // first neighbour, the others anticlockwise for "@", clockwise for "@@".
    void Place()
    {
        std::mt19937 random(17);
        std::uniform_real_distribution<double> coordinate(-20.0, 20.0);
        for (CCipAtom& atom : m_molecule.atoms)
            for (double& x : atom.m_position)
                x = coordinate(random);
        const int centre = m_molecule.chiralAtom;
        if (centre < 0)
            return;
        const std::vector<int>& around = m_neighbours[static_cast<size_t>(centre)];
        ASSERT_EQ(around.size(), 4u) << m_text;
        for (double& x : m_molecule.atoms[static_cast<size_t>(centre)].m_position)
            x = 0.0;
        SetPosition(around[0], 0.0, 0.0, 1.0);
        for (int k = 0; k < 3; ++k) {
            // Anticlockwise seen from +z is increasing angle.
            const double angle = (m_clockwise ? -1.0 : 1.0) * 2.0 * M_PI * k / 3.0;
            SetPosition(around[static_cast<size_t>(k + 1)], std::cos(angle), std::sin(angle),
                        -0.33);
        }
    }

    void SetPosition(int atom, double x, double y, double z)
    {
        double* p = m_molecule.atoms[static_cast<size_t>(atom)].m_position;
        p[0] = x;
        p[1] = y;
        p[2] = z;
    }

    const std::string m_text;
    size_t m_at = 0;
    bool m_clockwise = false;
    CTestMolecule m_molecule;
    std::vector<std::vector<int>> m_neighbours;
    std::vector<int> m_hydrogens;
    std::map<int, std::pair<int, int>> m_rings;
};

CTestMolecule Read(const std::string& text)
{
    return CLineReader(text).Read();
}

struct CCentreCase
{
    const char* text;
    int label; // of the marked atom
};

// The marked atom's label, as the established labeller gives it for the same
// configuration.
const CCentreCase kCentres[] = {
    {"F[C@H](Cl)Br", kCipR},
    {"N[C@@H](C)C(=O)O", kCipS},
    // The fluorinated carbon's two carbon branches tie on their own atoms
    // and on their sets; the formyl branch of one must be compared first.
    {"C(C)(C)C(C)[C@@H](F)C(CC)C=O", kCipR},
    {"O=CC(CC)[C@H](F)C(C)C(C)C", kCipR},
    {"OC[C@@H](C=C)C(C)C", kCipR},
    {"OC[C@@H](C=O)C(C)(C)C", kCipS},
    {"[C@@H](Cl)(C1CC1)C(C)C", kCipS},
    // Ethynyl against vinyl: the triple bond's two duplicates decide.
    {"C=C[C@@H](O)C#C", kCipR},
    // Atomic numbers over the whole digraph before any mass number.
    {"O[C@@H]([13CH2]C)CCF", kCipS},
    // Deuterium against hydrogen: mass number alone.
    {"[2H][C@@H](O)C", kCipR},
    {"OC(=O)[C@@H]1CCCN1", kCipS},
    // Branches that differ only in their own configurations need rules the
    // labeller does not apply: no label, never a guess.
    {"CC(O)[C@H](F)C(C)O", kCipNone},
    {"CC(Cl)C(C)[C@@H](O)C(C)C(C)Cl", kCipNone},
    // Two equal ring branches: no centre at all.
    {"C[C@H]1CCC(C)CC1", kCipNone},
    {"C[C@]1(O)CCCCC1", kCipNone},
};

TEST(CipLabeller, LabelsTheMarkedCentre)
{
    for (const CCentreCase& c : kCentres) {
        SCOPED_TRACE(c.text);
        const CTestMolecule molecule = Read(c.text);
        ASSERT_GE(molecule.chiralAtom, 0);
        const std::vector<int> labels = ComputeCipLabels(molecule.atoms, molecule.bonds);
        EXPECT_EQ(labels[static_cast<size_t>(molecule.chiralAtom)], c.label);
    }
}

// The mirror image of every labelled centre carries the other label.
TEST(CipLabeller, MirrorImagesSwapTheLabel)
{
    for (const CCentreCase& c : kCentres) {
        SCOPED_TRACE(c.text);
        CTestMolecule molecule = Read(c.text);
        for (CCipAtom& atom : molecule.atoms)
            atom.m_position[0] = -atom.m_position[0];
        const std::vector<int> labels = ComputeCipLabels(molecule.atoms, molecule.bonds);
        const int expected = c.label == kCipR ? kCipS : c.label == kCipS ? kCipR : kCipNone;
        EXPECT_EQ(labels[static_cast<size_t>(molecule.chiralAtom)], expected);
    }
}

// Renumbers the atoms, shuffles the bonds and swaps their ends.
CTestMolecule Shuffled(const CTestMolecule& molecule, std::mt19937& random,
                       std::vector<int>& newIndex)
{
    newIndex.resize(molecule.atoms.size());
    std::iota(newIndex.begin(), newIndex.end(), 0);
    std::shuffle(newIndex.begin(), newIndex.end(), random);
    CTestMolecule out;
    out.atoms.resize(molecule.atoms.size());
    for (size_t i = 0; i < molecule.atoms.size(); ++i)
        out.atoms[static_cast<size_t>(newIndex[i])] = molecule.atoms[i];
    for (const CCipBond& bond : molecule.bonds) {
        CCipBond moved{newIndex[static_cast<size_t>(bond.m_atomA)],
                       newIndex[static_cast<size_t>(bond.m_atomB)], bond.m_type};
        if (random() % 2 != 0)
            std::swap(moved.m_atomA, moved.m_atomB);
        out.bonds.push_back(moved);
    }
    std::shuffle(out.bonds.begin(), out.bonds.end(), random);
    return out;
}

// Every atom at a random place gives centres of both senses throughout the
// molecule; renumbering the atoms and reordering the bonds changes none.
TEST(CipLabeller, LabelsDoNotDependOnAtomOrBondOrder)
{
    const char* const molecules[] = {
        "C(C)(C)C(C)C(F)C(CC)C=O",
        "CC(C)CCCC(C)C1CCC2C1(C)CCC3C2CCC4=CC(=O)CCC34C", // a steroid skeleton
        "CC(=O)C1CCC2C1(C)CCC3C2CCC4=CC(=O)CCC34C",       // progesterone's
        "C=CC(O)C#C",
        "OC(C1CC1)C(C)CC(C)(O)C=O",
        "NC(CC1=CC=CC=C1)C(=O)NC(CO)C(=O)O",
    };
    std::mt19937 random(90);
    for (const char* text : molecules) {
        SCOPED_TRACE(text);
        const CTestMolecule molecule = Read(text);
        const std::vector<int> labels = ComputeCipLabels(molecule.atoms, molecule.bonds);
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](int l) { return l != kCipNone; }));
        for (int round = 0; round < 6; ++round) {
            std::vector<int> newIndex;
            const CTestMolecule shuffled = Shuffled(molecule, random, newIndex);
            const std::vector<int> again = ComputeCipLabels(shuffled.atoms, shuffled.bonds);
            for (size_t i = 0; i < labels.size(); ++i)
                EXPECT_EQ(again[static_cast<size_t>(newIndex[i])], labels[i])
                    << "atom " << i << ", round " << round;
        }
    }
}

// Bonds to atoms outside the list, an atom bonded twice to one neighbour
// and flat centres give no label and no fault.
TEST(CipLabeller, OddInputGivesNoLabel)
{
    CTestMolecule molecule = Read("F[C@H](Cl)Br");
    const int centre = molecule.chiralAtom;
    {
        CTestMolecule outside = molecule;
        outside.bonds.push_back(CCipBond{centre, 99, 1});
        outside.bonds.push_back(CCipBond{-1, centre, 1});
        EXPECT_EQ(ComputeCipLabels(outside.atoms, outside.bonds)[static_cast<size_t>(centre)],
                  kCipR);
    }
    {
        CTestMolecule twice = molecule;
        twice.bonds.pop_back();
        twice.bonds.push_back(CCipBond{centre, 0, 1}); // F bonded twice
        EXPECT_EQ(ComputeCipLabels(twice.atoms, twice.bonds)[static_cast<size_t>(centre)],
                  kCipNone);
    }
    {
        CTestMolecule flat = molecule;
        for (CCipAtom& atom : flat.atoms)
            atom.m_position[2] = 0.0;
        EXPECT_EQ(ComputeCipLabels(flat.atoms, flat.bonds)[static_cast<size_t>(centre)], kCipNone);
    }
    EXPECT_TRUE(ComputeCipLabels({}, {}).empty());
}

} // namespace
