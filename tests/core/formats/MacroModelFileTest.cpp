/*
 * Checks CMacroModelFile in three steps: the atom types it assigns, the lines it writes and the
 * fragments it reads back. Build makes small fragments from lists of atoms and bonds, and Types
 * runs the type assignment alone. The write tests compare text from a memory stream, while the
 * read tests feed hand-made lines through CTextStream. The round trip joins both directions on one
 * stream, which has to be rewound between writing and reading.
 */
#include "core/formats/MacroModelFile.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "MemoryStreamBytes.h"
#include "TextStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CAtomSpec
{
    int element;
    // The cases use 4 for saturated centres, 3 for the carbonyl, 2 for the nitrile, 1 for
    // hydrogens and halogens and 0 for metals.
    int hybrid;
};

struct CBondSpec
{
    // Both ends are zero-based positions in the atom list, while the file counts atoms from 1.
    int a;
    int b;
    // 1, 2 and 3 are the plain bond orders and 5 is an aromatic bond.
    int type;
};

// Atoms on the x axis one angstrom apart, bonded as listed.
void Build(CFragment& fragment, const std::vector<CAtomSpec>& atoms,
           const std::vector<CBondSpec>& bonds)
{
    double x = 0.0;
    for (const CAtomSpec& atom : atoms) {
        // Written as 0.0 - x because -x would be negative zero for the first atom and print as
        // "-0.000000".
        fragment.AddAtom(atom.element, atom.hybrid, 0, x, 0.5 * x, 0.0 - x);
        x += 1.0;
    }
    // The bonds come last because they refer to atoms by index.
    for (const CBondSpec& bond : bonds)
        fragment.AddLinkByIndex(bond.a, bond.b, bond.type);
}

// Runs the type assignment without writing a file. The number of unmapped atoms is not checked
// here, since the metals case contains elements without a type of their own.
std::vector<int> Types(CFragment& fragment)
{
    CMacroModelFile file;
    std::vector<int> atomTypes;
    std::vector<int> bondTypes;
    // Both counters start at -1, a value no count can have, so a counter left unset does not pass
    // for 0.
    int unmappedAtoms = -1;
    int unmappedBonds = -1;
    file.AssignTypes(atomTypes, bondTypes, unmappedAtoms, unmappedBonds, fragment);
    EXPECT_EQ(unmappedBonds, 0);
    return atomTypes;
}

struct CTypingCase
{
    const char* what;
    std::vector<CAtomSpec> atoms;
    std::vector<CBondSpec> bonds;
    std::vector<int> types;
};

// A type depends on the surroundings as well as the element. Hydrogen is 41 on carbon, 42 on
// oxygen, 43 on an amine nitrogen and 44 on an ammonium nitrogen. A saturated carbon is 3 with
// three hydrogens and 14 with none listed. The metals and element 0 share type 64.
TEST(MacroModelTypes, ElementRulesGiveTheExpectedTypes)
{
    const std::vector<CTypingCase> cases = {
        {"water", {{8, 4}, {1, 1}, {1, 1}}, {{0, 1, 1}, {0, 2, 1}}, {16, 42, 42}},
        {"ammonium",
         {{7, 4}, {1, 1}, {1, 1}, {1, 1}, {1, 1}},
         {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}},
         {32, 44, 44, 44, 44}},
        {"amine",
         {{7, 4}, {1, 1}, {1, 1}, {1, 1}},
         {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}},
         {26, 43, 43, 43}},
        {"methyl",
         {{6, 4}, {1, 1}, {1, 1}, {1, 1}, {6, 4}},
         {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}},
         {3, 41, 41, 41, 14}},
        {"aromatic carbon", {{6, 3}, {6, 3}, {6, 3}}, {{0, 1, 5}, {0, 2, 5}}, {2, 2, 2}},
        {"carbonyl",
         {{6, 3}, {8, 3}, {6, 4}, {6, 4}},
         {{0, 1, 2}, {0, 2, 1}, {0, 3, 1}},
         {2, 15, 14, 14}},
        {"nitrile", {{6, 2}, {7, 2}, {6, 4}}, {{0, 1, 3}, {0, 2, 1}}, {1, 24, 14}},
        {"halogens and others",
         {{9, 1}, {17, 1}, {35, 1}, {53, 1}, {14, 4}, {15, 4}, {16, 4}},
         {},
         {56, 57, 58, 59, 60, 53, 49}},
        {"borate",
         {{5, 4}, {9, 1}, {9, 1}, {9, 1}, {9, 1}},
         {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}},
         {55, 56, 56, 56, 56}},
        {"metals", {{3, 0}, {11, 0}, {20, 0}, {0, 0}, {26, 0}}, {}, {64, 64, 64, 64, 64}},
    };
    for (const CTypingCase& c : cases) {
        CFragment fragment;
        Build(fragment, c.atoms, c.bonds);
        EXPECT_EQ(Types(fragment), c.types) << c.what;
    }
}

// An atom line holds the type, six pairs of neighbour number and bond order padded with "0 0", and
// the coordinates with six decimals. The hydrogens are listed as atoms of their own, so the
// oxygen's pairs are "2 1" and "3 1".
TEST(MacroModelWrite, WaterLinesListTheHydrogens)
{
    CFragment fragment;
    Build(fragment, {{8, 4}, {1, 1}, {1, 1}}, {{0, 1, 1}, {0, 2, 1}});
    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    // Line end 1 is a bare "\n", which the expected text uses.
    out.SetLineEnd(1);
    CMsgStack messages;
    ASSERT_EQ(CMacroModelFile().Write(out, "water", fragment, messages), 1);
    EXPECT_EQ(messages.Count(), 0u);
    // The name padded to 58 characters, then 11 blanks.
    const std::string expected =
        "     3  MacroModel: water" + std::string(53 + 11, ' ') + "\n" +
        "  16     2 1     3 1     0 0     0 0     0 0     0 0    0.000000    0.000000    0.000000"
        "     0  "
        "   0  0.00000  0.00000          \n"
        "  42     1 1     0 0     0 0     0 0     0 0     0 0    1.000000    0.500000   -1.000000"
        "     0  "
        "   0  0.00000  0.00000          \n"
        "  42     1 1     0 0     0 0     0 0     0 0     0 0    2.000000    1.000000   -2.000000"
        "     0  "
        "   0  0.00000  0.00000          \n";
    EXPECT_EQ(MemoryBytes(out), expected);
}

// The sodium is atom 1 and the carbon atom 2, so its seven fluorines are atoms 3 to 9. The line
// has room for six pairs and lists 3 to 8.
TEST(MacroModelWrite, SodiumWarnsAndSevenBondsListSix)
{
    CFragment fragment;
    Build(fragment, {{11, 0}, {6, 4}, {9, 1}, {9, 1}, {9, 1}, {9, 1}, {9, 1}, {9, 1}, {9, 1}},
          {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}, {1, 6, 1}, {1, 7, 1}, {1, 8, 1}});
    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    out.SetLineEnd(1);
    CMsgStack messages;
    ASSERT_EQ(CMacroModelFile().Write(out, "salt", fragment, messages), 1);
    // The single message is about the sodium; the seventh bond that finds no room adds none.
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Records()[0].m_type, kMsgWarning);
    EXPECT_EQ(messages.Text(0), "salt contains 1 and 0 bonds\nwhich do not map to MacroModel.\n"
                                "Export will map unknown atoms to type \"Any Atom\"\n"
                                "and unknown bonds to type \"Undefined\".");
    const std::string text = MemoryBytes(out);
    // The leading newline ties the match to the start of a line, so the digits cannot match in
    // another column.
    EXPECT_NE(text.find("\n  64     0 0     0 0"), std::string::npos);
    EXPECT_NE(text.find("\n  14     3 1     4 1     5 1     6 1     7 1     8 1 "),
              std::string::npos);
}

// Coordinates go in as plain text separated by blanks, not in the writer's fixed columns, so a
// test can also put "nan 0 0" there.
std::string AtomLine(const std::string& typeAndPairs, const char* coordinates)
{
    return typeAndPairs + " " + coordinates + "     0     0  0.00000  0.00000          \n";
}

// Types 6 and 9 stand for a carbon together with its hydrogens: three on the first, one on the
// second. The reader appends them as real atoms after those in the file, giving 2 + 3 + 1 = 6
// atoms, and numbers names per element, so the last atom is H4.
TEST(MacroModelRead, UnitedAtomTypesGrowHydrogens)
{
    const std::string text =
        " 2 MacroModel: x\n" +
        AtomLine("   6     2 1     0 0     0 0     0 0     0 0     0 0", "0.0 0.0 0.0") +
        AtomLine("   9     1 1     0 0     0 0     0 0     0 0     0 0", "1.5 0.0 0.0") + "\n";
    CTextStream in(text);
    CFragment fragment;
    CMacroModelFile().Read(in.Stream(), fragment);
    ASSERT_EQ(fragment.m_atoms.size(), 6u);
    EXPECT_EQ(fragment.m_atoms[0]->AtomicNumber(), 6);
    EXPECT_EQ(fragment.m_atoms[0]->m_hybrid, 4);
    EXPECT_EQ(fragment.m_atoms[1]->AtomicNumber(), 6);
    EXPECT_EQ(fragment.m_atoms[1]->m_hybrid, 2);
    EXPECT_EQ(fragment.m_atoms[0]->m_name, "C1");
    EXPECT_EQ(fragment.m_atoms[1]->m_name, "C2");
    EXPECT_EQ(fragment.m_atoms[5]->m_name, "H4");
    EXPECT_EQ(fragment.m_links[0]->m_name, "Bond1");
    // Summed over the four added hydrogens, which mark free valences of the united atoms.
    int freeValences = 0;
    for (size_t i = 2; i < 6; ++i) {
        EXPECT_EQ(fragment.m_atoms[i]->AtomicNumber(), 1);
        EXPECT_EQ(fragment.m_atoms[i]->m_hybrid, 1);
        freeValences += fragment.m_atoms[i]->m_freeValence;
        EXPECT_EQ(fragment.m_atoms[i]->m_valenceCode, 0);
    }
    EXPECT_EQ(freeValences, 4);
    // Four bonds to added hydrogens and one between the carbons, which both atom lines mention but
    // which is made once.
    EXPECT_EQ(fragment.m_links.size(), 5u);
    std::vector<CCenter*> neighbours;
    EXPECT_EQ(fragment.m_atoms[0]->GetNeighbors(neighbours), 4);
    neighbours.clear();
    EXPECT_EQ(fragment.m_atoms[1]->GetNeighbors(neighbours), 2);
    EXPECT_EQ(fragment.m_numberOfSegments, 1);
}

// Types 0 and 65 lie outside the table and become atoms of element 0. The line without usable
// fields and the one with a NaN coordinate give no atom. The first line announces 4 atoms, yet the
// fifth line is still read, so three atoms remain.
TEST(MacroModelRead, TypesOutsideTheTableAndBadLinesAreSafe)
{
    const std::string text =
        " 4 MacroModel: x\n" +
        AtomLine("   0     2 1     9 1     0 0     0 0     0 0     0 0", "0.0 0.0 0.0") +
        AtomLine("  65     1 1     0 0     0 0     0 0     0 0     0 0", "1.0 0.0 0.0") +
        "  3 nan nan\n" +
        AtomLine("  -7     0 0     0 0     0 0     0 0     0 0     0 0", "nan 0 0") +
        AtomLine("  41     0 0     0 0     0 0     0 0     0 0     0 0", "5.0 0.0 0.0");
    CTextStream in(text);
    CFragment fragment;
    CMacroModelFile().Read(in.Stream(), fragment);
    ASSERT_EQ(fragment.m_atoms.size(), 3u);
    EXPECT_EQ(fragment.m_atoms[0]->AtomicNumber(), 0);
    EXPECT_EQ(fragment.m_atoms[1]->AtomicNumber(), 0);
    EXPECT_EQ(fragment.m_atoms[2]->AtomicNumber(), 1);
    // A lone hydrogen has no bond and is no free valence.
    EXPECT_EQ(fragment.m_atoms[2]->m_freeValence, 0);
    // The bond between atoms 1 and 2 is kept; the pair naming atom 9 has no partner and gives
    // none.
    EXPECT_EQ(fragment.m_links.size(), 1u);
}

TEST(MacroModelRead, EmptyStreamGivesNothing)
{
    CTextStream in("");
    CFragment fragment;
    CMacroModelFile().Read(in.Stream(), fragment);
    EXPECT_TRUE(fragment.m_atoms.empty());
}

TEST(MacroModelRoundTrip, KeepsOrderCoordinatesAndBondOrders)
{
    CFragment fragment;
    fragment.AddAtom(7, 2, 0, 1.25, -2.5, 0.125);
    fragment.AddAtom(6, 2, 0, 2.4, -2.5, 0.125);
    fragment.AddAtom(6, 3, 0, 3.9, -2.4, 0.1234567);
    fragment.AddAtom(8, 3, 0, 4.6, -1.3, 0.0);
    fragment.AddAtom(6, 3, 0, 4.6, -3.6, 0.0);
    fragment.AddLinkByIndex(0, 1, 3);
    fragment.AddLinkByIndex(1, 2, 1);
    fragment.AddLinkByIndex(2, 3, 2);
    fragment.AddLinkByIndex(2, 4, 5);
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    CMsgStack messages;
    ASSERT_EQ(CMacroModelFile().Write(stream, "chain", fragment, messages), 1);
    // Writing leaves the stream at its end, so reading has to start over from the beginning.
    stream.Rewind();
    CFragment back;
    CMacroModelFile().Read(stream, back);
    // Still five atoms: the types written for these carbons carry no hydrogens, so the reader adds
    // none.
    ASSERT_EQ(back.m_atoms.size(), 5u);
    const int elements[] = {7, 6, 6, 8, 6};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(back.m_atoms[i]->AtomicNumber(), elements[i]) << i;
        // Half a unit of the sixth decimal, the largest error that rounding to six decimals can
        // make.
        EXPECT_NEAR(back.m_atoms[i]->GetX(), fragment.m_atoms[i]->GetX(), 5e-7);
        EXPECT_NEAR(back.m_atoms[i]->GetY(), fragment.m_atoms[i]->GetY(), 5e-7);
        EXPECT_NEAR(back.m_atoms[i]->GetZ(), fragment.m_atoms[i]->GetZ(), 5e-7);
    }
    EXPECT_DOUBLE_EQ(back.m_atoms[2]->GetZ(), 0.123457);
    ASSERT_EQ(back.m_links.size(), 4u);
    // The aromatic bond, type 5, comes back as a single bond; the orders 1 to 3 survive.
    const int types[] = {3, 1, 2, 1};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(back.m_links[i]->m_bondType, types[i]) << i;
}

} // namespace
