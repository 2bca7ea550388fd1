/*
 * Checks the SYBYL MOL and MOL2 writers against expected text, and the two readers against literal
 * input and the writers' own output. A small water molecule goes through an in-memory stream to
 * become text, and CTextStream turns text back into a stream for a reader, after which atoms,
 * links and messages are compared. The MOL2 charge output depends on a shared preference, so a
 * test that writes MOL2 sets it through a scope object first. Readers number atoms from 1 in the
 * text, while the checks index the geometry from 0.
 */
#include "core/formats/SybylMol.h"
#include "core/formats/SybylMol2Reader.h"

#include "MemoryStreamBytes.h"
#include "TextStream.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

namespace {

// Water: O (tetrahedral) bonded to two hydrogens.
void BuildWater(CGeometry& geometry)
{
    // The order of the atoms matters: the tests take index 0 as the oxygen and 1 and 2 as the
    // hydrogens. The names given here do not reach the output, because the writers number each
    // atom by its place in the molecule, so "H1" is written as "H2" and "H2" as "H3".
    CCenter* pO = geometry.AddNamedAtom("O1", 8, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pH1 = geometry.AddNamedAtom("H1", 1, 1, 0, 0.9572, 0.0, 0.0);
    CCenter* pH2 = geometry.AddNamedAtom("H2", 1, 1, 0, -0.24, 0.9266, 0.0);
    geometry.AddLink(pO, pH1, CLink::kSingle);
    geometry.AddLink(pO, pH2, CLink::kSingle);
}

// Returns the bytes written, for comparison as a string. The checks are EXPECT and not ASSERT
// because a fatal gtest assertion returns without a value and so does not compile in a function
// that returns a string; after a failure the function goes on.
std::string WriteMol(CGeometry& geometry, CMsgStack& messages)
{
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    // Set before writing, because the expected texts end their lines with a bare "\n".
    stream.SetLineEnd(1);
    EXPECT_TRUE(WriteSybylMol(stream, "water", geometry, messages));
    return MemoryBytes(stream);
}

std::string WriteMol2(CGeometry& geometry)
{
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    stream.SetLineEnd(1);
    EXPECT_TRUE(WriteSybylMol2(stream, "water", geometry));
    return MemoryBytes(stream);
}

// Sets the MOL2 charge choice for one test.
class Mol2ChargeScope
{
public:
    // The old choice is saved in the initializer list, before the body overwrites it.
    explicit Mol2ChargeScope(int choice) : m_saved(GetPreferences().m_mol2Charges)
    {
        GetPreferences().m_mol2Charges = choice;
    }
    // Puts the old choice back even when a failed ASSERT leaves the test early, so later tests in
    // the same process do not inherit it.
    ~Mol2ChargeScope() { GetPreferences().m_mol2Charges = m_saved; }
    // A copy would write the saved choice back a second time when it ends, perhaps over a newer
    // one.
    Mol2ChargeScope(const Mol2ChargeScope&) = delete;
    Mol2ChargeScope& operator=(const Mol2ChargeScope&) = delete;

private:
    int m_saved;
};

TEST(WriteSybylMol, WritesTypedAtomsAndBonds)
{
    CGeometry geometry;
    BuildWater(geometry);
    CMsgStack messages;
    // The oxygen with hybrid 4 is written as type 8 and each hydrogen as type 13. Column widths
    // and the space after each atom name are part of the comparison.
    EXPECT_EQ(WriteMol(geometry, messages),
              "   3 MOL water                                             0\n"
              "   1   8   0.0000   0.0000   0.0000 O1 \n"
              "   2  13   0.9572   0.0000   0.0000 H2 \n"
              "   3  13  -0.2400   0.9266   0.0000 H3 \n"
              "   2 MOL\n"
              "   1   1   2            1\n"
              "   2   1   3            1\n"
              "   0 MOL\n");
    EXPECT_EQ(messages.Count(), 0u);
}

TEST(WriteSybylMol, WarnsAndWritesUnmappedAtomsAsDummies)
{
    CGeometry geometry;
    CCenter* pA = geometry.AddNamedAtom("C1", 6, 1, 0, 0.0, 0.0, 0.0);
    CCenter* pB = geometry.AddNamedAtom("C2", 6, 1, 0, 1.0, 0.0, 0.0);
    // Neither end nor bond has a MOL counterpart here: a carbon with hybrid 1 becomes type 26
    // named "Du" plus its position, and the quadruple bond becomes code 9.
    geometry.AddLink(pA, pB, CLink::kQuad);
    CMsgStack messages;
    EXPECT_EQ(WriteMol(geometry, messages),
              "   2 MOL water                                             0\n"
              "   1  26   0.0000   0.0000   0.0000 Du1 \n"
              "   2  26   1.0000   0.0000   0.0000 Du2 \n"
              "   1 MOL\n"
              "   1   1   2            9\n"
              "   0 MOL\n");
    // One warning sums up the whole molecule, with 2 atoms and 1 bond counted, and the write still
    // succeeds.
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Records()[0].m_type, kMsgWarning);
    EXPECT_EQ(messages.Text(0), "Molecule contains 2 atoms and\n1 bonds which do not map to Sybyl "
                                "MOL.\nExport will map unknown atoms to type\n\"Dummy\" and "
                                "unknown bonds to type \"Unknown\".");
}

TEST(WriteSybylMol2, WritesWithoutCharges)
{
    Mol2ChargeScope scope(0);
    CGeometry geometry;
    BuildWater(geometry);
    // The charge is present but choice 0 must ignore it: the header says NO_CHARGES and the atom
    // lines end after the molecule name.
    geometry.m_atoms[0]->SetExtra(&CCenterExtras::m_mullikenCharge, -0.8);
    EXPECT_EQ(WriteMol2(geometry),
              "#\n#\tFile Created by: Quorvat Verdant Export\n#\n\n"
              "@<TRIPOS>MOLECULE\nwater\n3 2\nSMALL\nNO_CHARGES\n\n\n"
              "@<TRIPOS>ATOM\n"
              "    1   O1         0.000000000     0.000000000     0.000000000     O.3   1  water\n"
              "    2   H2         0.957200000     0.000000000     0.000000000       H   1  water\n"
              "    3   H3        -0.240000000     0.926600000     0.000000000       H   1  water\n"
              "\n\n@<TRIPOS>BOND\n"
              "    1      1      2    1\n"
              "    2      1      3    1\n");
}

TEST(WriteSybylMol2, WritesTheChosenChargesWhenTheFirstAtomHasThem)
{
    struct Case
    {
        int choice;
        // Whether the first atom gets its three charges; the hydrogens get none in either case.
        bool set;
        const char* kind;
        // Ends in a newline, so "water\n" also proves that no charge column follows.
        const char* firstAtomEnd;
    };
    // Choice 2 takes the Mulliken charge, 1 the ESP charge and 3 the natural charge; the last two
    // share the USER_CHARGES heading. A known choice without a value, or choice 4 with values
    // present, gives NO_CHARGES.
    const Case cases[] = {
        {2, true, "MULLIKEN_CHARGES\n", "water   -0.800000\n"},
        {1, true, "USER_CHARGES\n", "water    0.250000\n"},
        {3, true, "USER_CHARGES\n", "water   -1.500000\n"},
        {1, false, "NO_CHARGES\n", "water\n"},
        {4, true, "NO_CHARGES\n", "water\n"},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so the preference is restored before the next row sets its own.
        Mol2ChargeScope scope(c.choice);
        CGeometry geometry;
        BuildWater(geometry);
        if (c.set) {
            // Three different values, so that a mix-up of the fields shows: choice 1 must print
            // 0.250000 and neither -0.800000 nor -1.500000.
            geometry.m_atoms[0]->SetExtra(&CCenterExtras::m_mullikenCharge, -0.8);
            geometry.m_atoms[0]->SetExtra(&CCenterExtras::m_espCharge, 0.25);
            geometry.m_atoms[0]->SetExtra(&CCenterExtras::m_naturalCharge, -1.5);
        }
        const std::string text = WriteMol2(geometry);
        EXPECT_NE(text.find(std::string("SMALL\n") + c.kind), std::string::npos) << c.choice;
        EXPECT_NE(text.find(std::string("O.3   1  ") + c.firstAtomEnd), std::string::npos)
            << c.choice;
    }
}

TEST(WriteSybylMol2, WritesUnmappedAtomsBySymbolAndBondsAsUnknown)
{
    Mol2ChargeScope scope(0);
    CGeometry geometry;
    CCenter* pA = geometry.AddNamedAtom("Fe1", 26, 1, 0, 0.0, 0.0, 0.0);
    CCenter* pB = geometry.AddNamedAtom("Fe2", 26, 1, 0, 2.0, 0.0, 0.0);
    geometry.AddLink(pA, pB, CLink::kQuad);
    const std::string text = WriteMol2(geometry);
    // Unlike the MOL writer, which falls back to a dummy type, the MOL2 writer keeps the element
    // symbol for an atom without a type of its own.
    EXPECT_NE(text.find("      Fe   1  water\n"), std::string::npos);
    EXPECT_NE(text.find("    1      1      2    un\n"), std::string::npos);
}

TEST(ReadSybylMol, ReadsWhatTheWriterWrote)
{
    CGeometry source;
    BuildWater(source);
    CMsgStack messages;
    CTextStream text(WriteMol(source, messages));
    CGeometry geometry;
    ASSERT_TRUE(ReadSybylMol(text.Stream(), geometry));
    ASSERT_EQ(geometry.m_atoms.size(), 3u);
    ASSERT_EQ(geometry.m_links.size(), 2u);
    EXPECT_EQ(geometry.m_atoms[0]->m_element, 8);
    // The MOL format does not carry the hybrid through unchanged: the oxygen was built with 4 and
    // type 8 reads back as 2. The MOL2 round trip gives 4 again.
    EXPECT_EQ(geometry.m_atoms[0]->m_hybrid, 2);
    EXPECT_EQ(geometry.m_atoms[2]->m_element, 1);
    EXPECT_EQ(geometry.m_atoms[2]->m_freeValence, 1);
    // Exact equality holds because 0.9266 fits in the four decimals the writer prints.
    EXPECT_DOUBLE_EQ(geometry.m_atoms[2]->GetY(), 0.9266);
    EXPECT_EQ(geometry.m_atoms[0]->m_fold, -1);
    EXPECT_NE(geometry.m_atoms[1]->m_name, geometry.m_atoms[2]->m_name);
    EXPECT_EQ(geometry.m_links[1]->AtomB(), geometry.m_atoms[2].get());
    // The length is not in the file, whose bond lines hold atom numbers and a code, so the reader
    // must work it out from the coordinates.
    EXPECT_NEAR(geometry.m_links[0]->m_length, 0.9572, 1e-9);
    EXPECT_EQ(geometry.m_numberOfSegments, 1);
}

TEST(ReadSybylMol, MapsBondCodesAndSkipsBondsOutsideTheAtoms)
{
    // Three atoms and five bond lines, of which two become links. The fourth names atom 9 and the
    // fifth atom 0, which test both ends of the valid range 1 to 3.
    CTextStream text("   3 MOL x\n"
                     "   1   2   0.0 0.0 0.0 C1\n"
                     "   2   9   1.2 0.0 0.0 O2\n"
                     "   3   6   0.0 1.3 0.0 N3\n"
                     "   5 MOL\n"
                     "   1   1   2   2\n"
                     "   2   1   3   4\n"
                     "   3   2   3  10\n"
                     "   4   1   9   1\n"
                     "   5   0   1   1\n"
                     "   0 MOL\n");
    CGeometry geometry;
    ASSERT_TRUE(ReadSybylMol(text.Stream(), geometry));
    ASSERT_EQ(geometry.m_links.size(), 2u);
    EXPECT_EQ(geometry.m_links[0]->m_bondType, CLink::kDouble);
    EXPECT_EQ(geometry.m_links[1]->m_bondType, CLink::kSingle);
    EXPECT_EQ(geometry.m_atoms[0]->m_hybrid, 2);
}

TEST(ReadSybylMol, ReportsATruncatedAtomBlock)
{
    CTextStream text("   3 MOL x\n   1   2   0.0 0.0 0.0 C1\n   2   2   nan 0.0 0.0 C2\n"
                     "   3   2   0.0 0.0 0.0 C3\n   0 MOL\n");
    CGeometry geometry;
    // The "nan" in the second atom ends the read with false. The first atom stays in the geometry
    // and the well-formed third is not added, so a caller must not take a failed read to mean an
    // empty geometry.
    EXPECT_FALSE(ReadSybylMol(text.Stream(), geometry));
    EXPECT_EQ(geometry.m_atoms.size(), 1u);
}

// Shared by three tests. The second molecule holds the odd cases: spaces around its name, an
// unknown carbon type "C.xx", bond types in both cases of letters, and a bond to atom 7 where
// there are four atoms.
const char* const kTwoMolecules = "# comment\n"
                                  "@<TRIPOS>MOLECULE\n"
                                  "First\n"
                                  "1 0\n"
                                  "SMALL\n"
                                  "@<TRIPOS>ATOM\n"
                                  "  1 Na1 0.0 0.0 0.0 Na 1 First\n"
                                  "@<TRIPOS>MOLECULE\n"
                                  "  Iron Complex  \n"
                                  "4 4\n"
                                  "SMALL\n"
                                  "@<TRIPOS>ATOM\n"
                                  "  1 Fe1 0.0 0.0 0.0 Fe 1 X\n"
                                  "  2 C1 1.8 0.0 0.0 C.xx 1 X\n"
                                  "  3 O1 2.9 0.0 0.0 O.2 1 X\n"
                                  "  4 H1 -1.5 0.0 0.0 H 1 X\n"
                                  "@<TRIPOS>BOND\n"
                                  "  1 1 2 1\n"
                                  "  2 2 3 AR\n"
                                  "  3 1 4 nc\n"
                                  "  4 1 7 1\n";

TEST(SybylMol2Reader, FindsAMoleculeByNameIgnoringCase)
{
    CTextStream text(kTwoMolecules);
    CGeometry geometry;
    std::string name = "iron complex";
    CSybylMol2Reader reader;
    CMsgStack messages;
    ASSERT_TRUE(reader.Read(text.Stream(), name, geometry, messages));
    // The name stays as the caller spelled it; it is not replaced by the file's "Iron Complex".
    EXPECT_EQ(name, "iron complex");
    ASSERT_EQ(geometry.m_atoms.size(), 4u);
    const CCenter& iron = *geometry.m_atoms[0];
    EXPECT_EQ(iron.m_element, 26);
    EXPECT_EQ(iron.m_hybrid, 1);
    EXPECT_EQ(iron.m_name, "Fe1");
    EXPECT_EQ(geometry.m_atoms[1]->m_element, 6);
    // The unknown suffix in "C.xx" does not lose the atom: the element is still carbon, with
    // hybrid 2.
    EXPECT_EQ(geometry.m_atoms[1]->m_hybrid, 2);
    EXPECT_EQ(geometry.m_atoms[2]->m_hybrid, 3);
    // Four bond lines give two links: the "nc" line makes none, and the last one points to an atom
    // that does not exist.
    ASSERT_EQ(geometry.m_links.size(), 2u);
    EXPECT_EQ(geometry.m_links[1]->m_bondType, CLink::kAromatic);
    // The unbonded hydrogen keeps its table hybrid and is no free valence.
    EXPECT_EQ(geometry.m_atoms[3]->m_freeValence, 0);
}

TEST(SybylMol2Reader, ReadsTheFirstMoleculeAndAnswersItsName)
{
    CTextStream text(kTwoMolecules);
    CGeometry geometry;
    // An empty name asks for the first molecule, and the reader fills in the name it found.
    std::string name;
    CSybylMol2Reader reader;
    CMsgStack messages;
    ASSERT_TRUE(reader.Read(text.Stream(), name, geometry, messages));
    EXPECT_EQ(name, "First");
    ASSERT_EQ(geometry.m_atoms.size(), 1u);
    EXPECT_EQ(geometry.m_atoms[0]->m_element, 11);
}

TEST(SybylMol2Reader, StopsAtAnAtomWithoutFiniteCoordinates)
{
    CTextStream text("@<TRIPOS>MOLECULE\nm\n3 0\n@<TRIPOS>ATOM\n 1 C1 0 0 0 C.3\n"
                     " 2 C2 0 inf 0 C.3\n 3 C3 1 0 0 C.3\n");
    CGeometry geometry;
    std::string name;
    CSybylMol2Reader reader;
    CMsgStack messages;
    // In contrast to the MOL reader, a bad atom here still answers true, and a warning tells of
    // the shortfall. The infinite y of atom 2 ends the atom block, so the valid atom 3 is not read
    // either.
    ASSERT_TRUE(reader.Read(text.Stream(), name, geometry, messages));
    EXPECT_EQ(geometry.m_atoms.size(), 1u);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Records()[0].m_type, kMsgWarning);
    EXPECT_EQ(messages.Text(0), "the molecule \"m\": its count line announces 3 atoms, only 1 "
                                "could be read; the molecule holds what was read");
}

// A bond block shorter than its count is read as far as it goes, and says so.
TEST(SybylMol2Reader, BondBlockShortOfItsCountIsNamed)
{
    CTextStream text("@<TRIPOS>MOLECULE\nm\n2 2\n@<TRIPOS>ATOM\n 1 C1 0 0 0 C.3\n"
                     " 2 C2 1.5 0 0 C.3\n@<TRIPOS>BOND\n 1 1 2 1\n");
    CGeometry geometry;
    std::string name;
    CSybylMol2Reader reader;
    CMsgStack messages;
    ASSERT_TRUE(reader.Read(text.Stream(), name, geometry, messages));
    EXPECT_EQ(geometry.m_links.size(), 1u);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Text(0), "the molecule \"m\": its count line announces 2 bonds, only 1 "
                                "could be read; the molecule holds what was read");
}

TEST(SybylMol2Reader, AnswersFalseWithoutTheMolecule)
{
    CTextStream text(kTwoMolecules);
    CGeometry geometry;
    std::string name = "Missing";
    CSybylMol2Reader reader;
    CMsgStack messages;
    EXPECT_FALSE(reader.Read(text.Stream(), name, geometry, messages));
    // Atoms of molecules passed over during the search must not end up in the geometry.
    EXPECT_TRUE(geometry.m_atoms.empty());
}

TEST(SybylMol2Reader, ForceFieldTypesTakeTheElementFromTheAtomName)
{
    struct Case
    {
        const char* name;
        const char* type;
        int element;
    };
    // Letter case decides several rows: "CA" with type "ca" or "CA" is carbon, while type "Ca" is
    // calcium even under the name "X1"; "HG1" with "HG" is hydrogen, while "Hg1" with "hg" is
    // mercury. "1HB" shows that a leading digit in the name does not hide the element.
    const Case cases[] = {
        {"C1", "ca", 6},
        {"CA", "ca", 6},
        {"N2", "nb", 7},
        {"NA", "na", 7},
        {"C3", "c3", 6},
        {"HN", "hn", 1},
        {"1HB", "hc", 1},
        {"Cl1", "cl", 17},
        {"CL2", "cl", 17},
        {"BR1", "br", 35},
        {"Na1", "Na+", 11},
        {"ZN", "zn", 30},
        {"CA", "CA", 6},
        {"HG1", "HG", 1},
        {"Hg1", "hg", 80},
        {"F1", "f", 9},
        // SYBYL spellings stay SYBYL's whatever the name says.
        {"X1", "Ca", 20},
        {"X2", "C.cat", 6},
        {"X3", "Fe", 26},
        {"X4", "n.AR", 7},
    };
    // The count line comes from the size of the table, so a new row needs no other change and
    // cannot cause a count warning.
    std::string text = "@<TRIPOS>MOLECULE\nff\n" + std::to_string(std::size(cases)) +
                       " 0\n"
                       "SMALL\n@<TRIPOS>ATOM\n";
    // The row index serves as z, which keeps the atoms at separate positions.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        text += " " + std::to_string(i + 1) + " " + cases[i].name + " 0 0 " + std::to_string(i) +
                " " + cases[i].type + " 1 RES\n";
    CTextStream stream(text);
    CGeometry geometry;
    std::string name;
    CSybylMol2Reader reader;
    CMsgStack messages;
    ASSERT_TRUE(reader.Read(stream.Stream(), name, geometry, messages));
    EXPECT_EQ(messages.Count(), 0u);
    // Fatal, because the loop below indexes the atoms by row and would run past the end if one
    // were missing.
    ASSERT_EQ(geometry.m_atoms.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].name) + " " + cases[i].type);
        EXPECT_EQ(geometry.m_atoms[i]->m_element, cases[i].element);
    }
}

TEST(SybylMol2Reader, AnAtomWithoutAnElementIsLeftOutWithItsBondsAndNamed)
{
    // Atom 2 has neither a known type nor an element in its name. The second bond is written 3 to
    // 1, so it shows whether file numbers still find the right atoms once the middle one is gone.
    CTextStream text("@<TRIPOS>MOLECULE\nm\n3 2\nSMALL\n@<TRIPOS>ATOM\n"
                     " 1 C1 0 0 0 c3 1 R\n"
                     " 2 Q7 1.5 0 0 qq 1 R\n"
                     " 3 O1 -1.4 0 0 oh 1 R\n"
                     "@<TRIPOS>BOND\n 1 1 2 1\n 2 3 1 1\n");
    CGeometry geometry;
    std::string name;
    CSybylMol2Reader reader;
    CMsgStack messages;
    ASSERT_TRUE(reader.Read(text.Stream(), name, geometry, messages));
    ASSERT_EQ(geometry.m_atoms.size(), 2u);
    EXPECT_EQ(geometry.m_atoms[1]->m_element, 8);
    ASSERT_EQ(geometry.m_links.size(), 1u);
    // File atom 3 now sits at index 1. Using the file number as a position would miss it, so bonds
    // have to be resolved through the numbers in the file.
    EXPECT_EQ(geometry.m_links[0]->AtomA(), geometry.m_atoms[1].get());
    EXPECT_EQ(geometry.m_links[0]->AtomB(), geometry.m_atoms[0].get());
    // The left-out atom is reported once; the smaller numbers of atoms and bonds add no count
    // warning of their own.
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Records()[0].m_type, kMsgWarning);
    EXPECT_EQ(messages.Text(0), "atom 2 \"Q7\": the type \"qq\" is no SYBYL type and the name "
                                "names no element; the atom is left out");
}

TEST(SybylMol2Reader, ReadsWhatTheWriterWrote)
{
    Mol2ChargeScope scope(0);
    CGeometry source;
    BuildWater(source);
    CTextStream text(WriteMol2(source));
    CGeometry geometry;
    std::string name;
    CSybylMol2Reader reader;
    CMsgStack messages;
    ASSERT_TRUE(reader.Read(text.Stream(), name, geometry, messages));
    EXPECT_EQ(name, "water");
    ASSERT_EQ(geometry.m_atoms.size(), 3u);
    ASSERT_EQ(geometry.m_links.size(), 2u);
    EXPECT_EQ(geometry.m_atoms[0]->m_hybrid, 4);
    EXPECT_EQ(geometry.m_atoms[1]->m_freeValence, 1);
    // This is the name the writer made from the position, not the "H2" the source atom was built
    // with.
    EXPECT_EQ(geometry.m_atoms[2]->m_name, "H3");
    EXPECT_DOUBLE_EQ(geometry.m_atoms[2]->GetX(), -0.24);
}

} // namespace
