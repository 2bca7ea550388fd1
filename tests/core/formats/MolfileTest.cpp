/*
 * Tests CMolfile on V2000 and V3000 molfiles and on SD records, mostly by writing a fragment to
 * text, reading text into a fragment, or both. WriteMolfile, ReadMolfile and ReadSd wrap the
 * streams and hand back what the reader or writer leaves in its members. Written text is split by
 * Lines and checked by index: three header lines and the counts line come first, so V2000 atoms
 * start at index 4. Further tests cover the implicit hydrogen rules, their use by the reader, and
 * the conversion of a flat drawing to 3-D.
 */
#include "core/formats/Molfile.h"

#include "MemoryStreamBytes.h"
#include "TextStream.h"
#include "core/formats/MdlValence.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/sheet/CellList.h"
#include "core/smiles/SmilesReader.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

namespace {
// A final newline adds no empty entry, so the number of entries is the number of lines and back()
// is the last line written.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Writes to memory and returns the text. The fragment is not const because the writer numbers its
// atoms while writing. With sd set, the same molecule goes out as an SD record.
std::string WriteMolfile(CFragment& fragment, const std::string& name = "test", bool sd = false)
{
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    // Bare "\n" line ends, so that Lines leaves no "\r" at the end of an entry.
    stream.SetLineEnd(1);
    CMolfile writer;
    writer.m_comment = "comment";
    EXPECT_TRUE(sd ? writer.WriteSdRecord(stream, fragment, name)
                   : writer.Write(stream, fragment, name));
    return MemoryBytes(stream);
}

struct CReadResult
{
    bool ok = false;
    std::string name;
    CMsgStack messages;
    // Copied from the reader, which exists only inside ReadMolfile: 2 for a drawing, 3 for a
    // spatial structure.
    int dimension = 0;
    std::string comment;
};

// The fragment is passed in and not part of the result, so a test can look at the atoms kept after
// a failed read.
CReadResult ReadMolfile(const std::string& text, CFragment& fragment)
{
    CTextStream in(text);
    CMolfile reader;
    CReadResult result;
    result.ok = reader.ReadMolecule(in.Stream(), fragment, result.name, result.messages);
    result.dimension = reader.m_dimension;
    result.comment = reader.m_comment;
    return result;
}

// Ethanol-like fragment C-C-O with the given charges on the atoms.
void AddChain(CFragment& fragment)
{
    fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    fragment.AddAtom(6, 4, 0, 1.54, 0.0, 0.0);
    // The z of -0.5 is what makes this chain three-dimensional; the header tests depend on it.
    fragment.AddAtom(8, 4, 0, 2.0, 1.3, -0.5);
    fragment.AddLinkByIndex(0, 1, 1);
    fragment.AddLinkByIndex(1, 2, 2);
}

// The parts disagree on purpose: the header says 2D while every z is 1, and the third atom has
// charge code 4 but gets its charge from the CHG line. The second atom has mass difference 1 and
// charge code 3, and the bonds carry stereo marks 1 and 6.
const char* const kV2000 = "water-ish\n"
                           "  Quorvat 01012600002D\n"
                           "a comment\n"
                           "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
                           "    0.0000    0.0000    1.0000 O   0  0  0  0  0  0\n"
                           "    1.0000    0.0000    1.0000 N   1  3  0  0  0  0\n"
                           "    2.0000    0.0000    1.0000 C   0  4  0  0  0  0\n"
                           "  1  2  2  1\n"
                           "  2  3  1  6\n"
                           "M  CHG  1   3  -1\n"
                           "M  END\n";
} // namespace

TEST(CMolfileWrite, V2000LayoutHeaderCountsAtomsBondsAndEnd)
{
    CFragment fragment;
    AddChain(fragment);
    const auto lines = Lines(WriteMolfile(fragment, "ethanol"));
    // Four lines of header and counts, three atoms, two bonds and the end line. With no charge,
    // isotope or radical set, no property line appears.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "ethanol");
    EXPECT_EQ(lines[1].substr(0, 10), "  Quorvat ");
    // Ten characters of blanks and program name, ten digits of date and time, then two for the
    // dimension at offset 20. The digits themselves are not compared.
    EXPECT_EQ(lines[1].size(), 22u);
    EXPECT_EQ(lines[1].substr(20), "3D");
    EXPECT_EQ(lines[2], "comment");
    EXPECT_EQ(lines[3], "  3  2  0  0  0  0  0  0  0  0999 V2000");
    EXPECT_EQ(lines[4], "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0");
    EXPECT_EQ(lines[6], "    2.0000    1.3000   -0.5000 O   0  0  0  0  0  0  0  0  0  0  0  0");
    EXPECT_EQ(lines[7], "  1  2  1  0  0  0  0");
    EXPECT_EQ(lines[8], "  2  3  2  0  0  0  0");
    EXPECT_EQ(lines[9], "M  END");
}

// A line break inside the name would push the counts line down by one and make the block
// unreadable, so the writer turns it into a blank. Reading the three atoms back shows that the
// header kept its length.
TEST(CMolfileWrite, NameAndCommentStayOnTheirLines)
{
    CFragment fragment;
    AddChain(fragment);
    const std::string text = WriteMolfile(fragment, "two\nlines");
    CFragment back;
    const CReadResult result = ReadMolfile(text, back);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.name, "two lines");
    EXPECT_EQ(back.m_atoms.size(), 3u);
}

// The atom line holds a code of 4 minus the charge for charges from -3 to 3: +3 is 1, +1 is 3, -1
// is 5 and -3 is 7. Zero, +4, a fraction and an unset charge all get code 0, so only the CHG line
// can tell +4 from no charge.
TEST(CMolfileWrite, ChargeCodesAndPropertyLines)
{
    struct CCase
    {
        CFraction charge;
        int code;
    };
    const std::vector<CCase> cases = {
        {{3, 1}, 1},  {{2, 1}, 2}, {{1, 1}, 3}, {{-1, 1}, 5}, {{-2, 1}, 6},
        {{-3, 1}, 7}, {{4, 1}, 0}, {{1, 2}, 0}, {{0, 1}, 0},  {{CFraction::kUnset, 1}, 0}};
    CFragment fragment;
    for (const CCase& c : cases)
        fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0)->m_formalCharge = c.charge;
    const auto lines = Lines(WriteMolfile(fragment));
    // The charge code sits at offset 36: thirty characters of coordinates, a blank, three for the
    // symbol and two for the mass difference.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(std::stoi(lines[4 + i].substr(36, 3)), cases[i].code) << "atom " << i + 1;
    // Whole charges (0 included) go to CHG lines of at most 8 entries; 1/2 and unset do not.
    EXPECT_EQ(lines[14],
              "M  CHG  8   1   3   2   2   3   1   4  -1   5  -2   6  -3   7   4   9   0");
    // Ten atoms fill indexes 4 to 13 and one CHG line follows. It has exactly eight entries, so no
    // second line is started.
    EXPECT_EQ(lines[15], "M  END");
}

TEST(CMolfileWrite, ChargeLinesSplitAfterEightAndTwoChargesShareALine)
{
    CFragment fragment;
    fragment.AddAtom(7, 4, 0, 0, 0, 0)->m_formalCharge = CFraction(1, 1);
    fragment.AddAtom(6, 4, 0, 0, 0, 0);
    fragment.AddAtom(6, 4, 0, 0, 0, 0);
    fragment.AddAtom(8, 4, 0, 0, 0, 0)->m_formalCharge = CFraction(-1, 1);
    auto lines = Lines(WriteMolfile(fragment));
    // Without bonds the property lines follow the four atoms directly, at index 8. The uncharged
    // atoms 2 and 3 are not listed.
    EXPECT_EQ(lines[8], "M  CHG  2   1   1   4  -1");

    CFragment many;
    for (int i = 0; i < 9; ++i)
        many.AddAtom(6, 4, 0, 0, 0, 0)->m_formalCharge = CFraction(1, 1);
    // Nine charges fill one line of eight at index 13 and leave one for the next, which names atom
    // 9 by its number in the file.
    lines = Lines(WriteMolfile(many));
    EXPECT_EQ(lines[13].substr(0, 9), "M  CHG  8");
    EXPECT_EQ(lines[14], "M  CHG  1   9   1");
}

// The atom line has the difference from the usual mass number, the ISO line the mass number
// itself. 13 - 12 = 1 fits the field; 17 - 12 = 5 does not, so it is written as 0 and the ISO line
// alone carries the 17.
TEST(CMolfileWrite, MassDifferenceOnlyWithinMinusThreeToFourIsoAlways)
{
    CFragment fragment;
    fragment.AddAtom(6, 4, 0, 0, 0, 0)->m_massNumber = 13; // +1
    fragment.AddAtom(6, 4, 0, 0, 0, 0)->m_massNumber = 17; // +5
    fragment.AddAtom(1, 1, 0, 0, 0, 0)->m_massNumber = 2;  // +1
    const auto lines = Lines(WriteMolfile(fragment));
    // The two characters of the mass difference follow the coordinates, a blank and the symbol: 30
    // + 1 + 3 = 34.
    EXPECT_EQ(lines[4].substr(34, 2), " 1");
    EXPECT_EQ(lines[5].substr(34, 2), " 0");
    EXPECT_EQ(lines[7], "M  ISO  3   1  13   2  17   3   2");
}

// An atom of element 0 is not written, and neither are the two bonds that touch it. The remaining
// atoms are numbered without a gap, so the bond between atoms 0 and 2 of the fragment becomes "1
// 2".
TEST(CMolfileWrite, DummyAtomsAndTheirBondsAreLeftOut)
{
    CFragment fragment;
    fragment.AddAtom(6, 4, 0, 0, 0, 0);
    fragment.AddAtom(0, 4, 0, 1, 0, 0);
    fragment.AddAtom(8, 4, 0, 2, 0, 0);
    fragment.AddLinkByIndex(0, 1, 1);
    fragment.AddLinkByIndex(1, 2, 1);
    fragment.AddLinkByIndex(0, 2, 1);
    const auto lines = Lines(WriteMolfile(fragment));
    EXPECT_EQ(lines[3].substr(0, 6), "  2  1");
    EXPECT_EQ(lines[6], "  1  2  1  0  0  0  0");
    EXPECT_EQ(lines[7], "M  END");
    // The writer leaves the number used in the file in m_serial: the third atom of the fragment is
    // the second in the file.
    EXPECT_EQ(fragment.m_atoms[2]->m_serial, 2);
}

// The V2000 counts line has three characters for each count, so 999 is the largest number it can
// hold. The cases lie on both sides of that limit.
TEST(CMolfileWrite, ThousandAtomsOrBondsSwitchToV3000)
{
    struct CCase
    {
        int atoms;
        int bonds;
        const char* version;
    };
    for (const CCase& c :
         {CCase{999, 999, "V2000"}, CCase{1000, 0, "V3000"}, CCase{1001, 1000, "V3000"}}) {
        CFragment fragment;
        for (int i = 0; i < c.atoms; ++i)
            fragment.AddAtom(6, 4, 0, i * 2.0, 0, 0);
        // The modulo closes a ring when there are as many bonds as atoms: with 999 atoms the last
        // bond joins atom 998 to atom 0 and not to an index that does not exist.
        for (int i = 0; i < c.bonds; ++i)
            fragment.AddLinkByIndex(i, (i + 1) % c.atoms, 1);
        const auto lines = Lines(WriteMolfile(fragment));
        EXPECT_EQ(lines[3].substr(34), c.version) << c.atoms << " " << c.bonds;
    }
}

// Atom n stands at index 6 + n, since two CTAB lines and BEGIN ATOM follow the counts line. Atom
// 1000 is at 1006, so the first bond is at 1009, after END ATOM and BEGIN BOND.
TEST(CMolfileWrite, V3000CarriesChargeAndMassAndReadsBack)
{
    CFragment fragment;
    for (int i = 0; i < 1000; ++i)
        fragment.AddAtom(6, 4, 0, i * 1.5, 0.25, -1.0);
    fragment.m_atoms[1]->m_formalCharge = CFraction(-1, 1);
    fragment.m_atoms[2]->m_massNumber = 13;
    fragment.AddLinkByIndex(0, 1, 2);
    fragment.AddLinkByIndex(1, 2, 5);
    const std::string text = WriteMolfile(fragment);
    const auto lines = Lines(text);
    // The old counts line holds zeros; the real numbers are on the V30 COUNTS line.
    EXPECT_EQ(lines[3], "  0  0  0  0  0  0  0  0  0  0999 V3000");
    EXPECT_EQ(lines[4], "M  V30 BEGIN CTAB");
    EXPECT_EQ(lines[5], "M  V30 COUNTS 1000 2 0 0 0");
    EXPECT_EQ(lines[8], "M  V30 2 C 1.5000 0.2500 -1.0000 0 CHG=-1");
    EXPECT_EQ(lines[9], "M  V30 3 C 3.0000 0.2500 -1.0000 0 MASS=13");
    EXPECT_EQ(lines[1009], "M  V30 1 2 1 2");
    // The fields are bond number, type and the two atoms. The aromatic type is 5 in the fragment
    // and 4 in the file, and the reader maps it back to 5.
    EXPECT_EQ(lines[1010], "M  V30 2 4 2 3");
    EXPECT_EQ(lines.back(), "M  END");

    CFragment back;
    const CReadResult result = ReadMolfile(text, back);
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(back.m_atoms.size(), 1000u);
    ASSERT_EQ(back.m_links.size(), 2u);
    EXPECT_EQ(back.m_atoms[1]->m_formalCharge.Numerator(), -1);
    // Without a CHG keyword the charge stays unset, which is different from a charge of 0.
    EXPECT_FALSE(back.m_atoms[0]->IsFormalChargeSet());
    EXPECT_EQ(back.m_atoms[2]->m_massNumber, 13);
    // An atom without a MASS keyword reads back with the usual mass number of its element.
    EXPECT_EQ(back.m_atoms[0]->m_massNumber, 12);
    EXPECT_EQ(back.m_links[0]->m_bondType, 2);
    EXPECT_EQ(back.m_links[1]->m_bondType, 5);
    EXPECT_DOUBLE_EQ(back.m_atoms[999]->GetX(), 1498.5);
}

TEST(CMolfileRead, V2000AtomsBondsChargesWedgesAndHeader)
{
    CFragment fragment;
    const CReadResult result = ReadMolfile(kV2000, fragment);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.name, "water-ish");
    EXPECT_EQ(result.comment, "a comment");
    EXPECT_EQ(result.dimension, 2); // "2D" wins over non-zero z
    ASSERT_EQ(fragment.m_atoms.size(), 3u);
    EXPECT_EQ(fragment.m_atoms[0]->m_element, 8);
    EXPECT_EQ(fragment.m_atoms[1]->m_element, 7);
    // The usual mass number 14 plus the difference of 1 from the atom line.
    EXPECT_EQ(fragment.m_atoms[1]->m_massNumber, 15);
    // Code 3 is +1, then "M  CHG" sets atom 3 to -1; code 4 gave no charge there.
    EXPECT_EQ(fragment.m_atoms[1]->m_formalCharge.Numerator(), 1);
    EXPECT_EQ(fragment.m_atoms[2]->m_formalCharge.Numerator(), -1);
    EXPECT_FALSE(fragment.m_atoms[0]->IsFormalChargeSet());
    ASSERT_EQ(fragment.m_links.size(), 2u);
    EXPECT_EQ(fragment.m_links[0]->m_bondType, 2);
    // Stereo mark 1 is a wedge up, and it is kept on this double bond too; mark 6 is a wedge down.
    EXPECT_EQ(fragment.m_links[0]->m_stereo, CLink::kStereoUp);
    EXPECT_EQ(fragment.m_links[1]->m_stereo, CLink::kStereoDown);
}

// Code 4 would come out as charge 0 under the rule 4 minus code, but it has to leave the charge
// unset, as do numbers outside the table. The difference shows on writing: a charge of 0 gets a
// CHG entry, an unset one does not.
TEST(CMolfileRead, ChargeCodesOutsideTheTableLeaveTheChargeUnset)
{
    for (const char* code : {"  0", "  4", "  8", " 12", " -1"}) {
        CFragment fragment;
        // The codes are three characters wide, which keeps them in the charge columns right after
        // the mass difference.
        const std::string text = std::string("\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n") +
                                 "    0.0000    0.0000    0.0000 C   0" + code + "\nM  END\n";
        ASSERT_TRUE(ReadMolfile(text, fragment).ok) << code;
        EXPECT_FALSE(fragment.m_atoms[0]->IsFormalChargeSet()) << code;
    }
}

TEST(CMolfileRead, V2000RoundTripKeepsAtomsBondsChargesAndIsotopes)
{
    CFragment fragment;
    AddChain(fragment);
    fragment.m_atoms[2]->m_formalCharge = CFraction(-2, 1);
    fragment.m_atoms[0]->m_massNumber = 14;
    CFragment back;
    const CReadResult result = ReadMolfile(WriteMolfile(fragment, "chain"), back);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.name, "chain");
    // The writer marks the chain as 3D because the oxygen has a z other than 0, and the reader
    // takes the dimension from there.
    EXPECT_EQ(result.dimension, 3);
    ASSERT_EQ(back.m_atoms.size(), 3u);
    EXPECT_DOUBLE_EQ(back.m_atoms[2]->GetY(), 1.3);
    EXPECT_EQ(back.m_atoms[2]->m_formalCharge.Numerator(), -2);
    EXPECT_EQ(back.m_atoms[0]->m_massNumber, 14);
    ASSERT_EQ(back.m_links.size(), 2u);
    EXPECT_EQ(back.m_links[1]->m_bondType, 2);
    EXPECT_EQ(back.m_numberOfSegments, 1);
}

// A "-" at the end of a V30 line joins the next one to it without its prefix. The chlorine's z and
// charge stand on the second line, so the charge check fails if the lines are not joined. The
// version mark is accepted in lower case.
TEST(CMolfileRead, LowerCaseV3000AndContinuationLines)
{
    const std::string text = "\n\n\n  0  0  0     0  0            999 v3000\n"
                             "M  V30 BEGIN CTAB\n"
                             "M  V30 COUNTS 2 1 0 0 0\n"
                             "M  V30 BEGIN ATOM\n"
                             "M  V30 1 Cl 0.0 0.0 -\n"
                             "M  V30 0.0 0 CHG=-1\n"
                             "M  V30 2 C 1.8 0.0 0.0 0 MASS=13\n"
                             "M  V30 END ATOM\n"
                             "M  V30 BEGIN BOND\n"
                             "M  V30 1 1 1 2\n"
                             "M  V30 END BOND\n"
                             "M  V30 END CTAB\n"
                             "M  END\n";
    CFragment fragment;
    const CReadResult result = ReadMolfile(text, fragment);
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(fragment.m_atoms.size(), 2u);
    EXPECT_EQ(fragment.m_atoms[0]->m_element, 17);
    EXPECT_EQ(fragment.m_atoms[0]->m_formalCharge.Numerator(), -1);
    EXPECT_EQ(fragment.m_atoms[1]->m_massNumber, 13);
    EXPECT_DOUBLE_EQ(fragment.m_atoms[1]->GetX(), 1.8);
    EXPECT_EQ(fragment.m_links.size(), 1u);
}

// Failure still leaves the atoms that were read before it in the fragment, and the caller gets one
// message, not a chain of follow-ups.
TEST(CMolfileRead, MissingLinesAndUnreadableBlocksFailWithAMessageKeepingWhatWasRead)
{
    // Announces two atoms and one bond, so the cases below can stop short at any stage.
    const std::string counts = "  2  1  0  0  0  0  0  0  0  0999 V2000\n";
    const std::string atom = "    0.0000    0.0000    0.0000 C   0  0\n";
    const std::string v3000 = "\n\n\n  0  0  0  0  0  0  0  0  0  0999 V3000\n"
                              "M  V30 BEGIN CTAB\nM  V30 COUNTS 2 0 0 0 0\nM  V30 BEGIN ATOM\n";
    struct CCase
    {
        const char* what;
        std::string text;
        // Atoms completed before the failure. With a NaN in the second atom line the first atom
        // stays, so the count is 1.
        std::size_t atomsKept;
    };
    // A missing "M  END" is a failure even when the atoms and bonds are all there. A coordinate
    // must be a finite number, so inf, nan and text are refused. The last case shows that counts
    // on the old counts line are held against a V3000 block as well, when they are not zero.
    const std::vector<CCase> cases = {
        {"empty", "", 0},
        {"header", "name\n  Quorvat\n", 0},
        {"counts", "\n\n\n", 0},
        {"short counts", "\n\n\n  1  0\n", 0},
        {"atom", "\n\n\n" + counts + atom, 1},
        {"bond", "\n\n\n" + counts + atom + atom, 2},
        {"end", "\n\n\n" + counts + atom + atom + "  1  2  1\n", 2},
        {"infinite x", "\n\n\n" + counts + "       inf    0.0000    0.0000 C\n", 0},
        {"nan z", "\n\n\n" + counts + atom + "    0.0000    0.0000       nan C\n", 1},
        {"text y", "\n\n\n" + counts + "    0.0000      abc     0.0000 C\n", 0},
        {"v3000 end", v3000 + "M  V30 1 C 0 0 0 0\n", 1},
        {"v3000 short atom", v3000 + "M  V30 1 C 0 0\nM  END\n", 0},
        {"v3000 bad coordinate", v3000 + "M  V30 1 C 0 x 0 0\nM  END\n", 0},
        {"v3000 fewer atoms", v3000 + "M  V30 1 C 0 0 0 0\nM  V30 END ATOM\nM  END\n", 1},
        {"text atom count", "\n\n\n  a  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n", 0},
        {"text bond count", "\n\n\n  0 x1  0  0  0  0  0  0  0  0999 V2000\nM  END\n", 0},
        {"counts announce atoms the v3000 block lacks",
         "\n\n\n  2  1  0  0  0  0            999 V3000\nM  V30 BEGIN CTAB\n"
         "M  V30 END CTAB\nM  END\n",
         0},
    };
    for (const CCase& c : cases) {
        CFragment fragment;
        const CReadResult result = ReadMolfile(c.text, fragment);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.messages.Count(), 1u) << c.what;
        EXPECT_EQ(fragment.m_atoms.size(), c.atomsKept) << c.what;
    }
}

// Many programs write "M V30" with one space; both spellings read alike,
// continuation lines included.
TEST(CMolfileRead, V3000LinesWithOneOrTwoSpacesAfterTheMReadAlike)
{
    // Atom 5 is split over two lines, and its mass comes after the break, so the prefix of a
    // continuation line has to be recognised in both spellings.
    const std::string block = "M V30 BEGIN CTAB\n"
                              "M V30 COUNTS 6 5 0 0 1\n"
                              "M V30 BEGIN ATOM\n"
                              "M V30 1 C 0.0 0.0 0.0 0\n"
                              "M V30 2 C 1.5 0.0 0.0 0\n"
                              "M V30 3 O 2.2 1.2 0.0 0 CHG=-1\n"
                              "M V30 4 C 2.2 -1.2 0.0 0\n"
                              "M V30 5 N -0.7 1.2 -\n"
                              "M V30 0.0 0 MASS=15\n"
                              "M V30 6 Cl -0.7 -1.2 0.0 0\n"
                              "M V30 END ATOM\n"
                              "M V30 BEGIN BOND\n"
                              "M V30 1 1 1 2\n"
                              "M V30 2 1 2 3\n"
                              "M V30 3 2 2 4\n"
                              "M V30 4 1 1 5\n"
                              "M V30 5 1 1 6\n"
                              "M V30 END BOND\n"
                              "M V30 END CTAB\n"
                              "M  END\n";
    for (const char* prefix : {"M V30 ", "M  V30 "}) {
        SCOPED_TRACE(prefix);
        std::string text = "\n\n\n  0  0  0     0  0            999 V3000\n" + block;
        // Rewrites the prefix throughout the text. The final "M  END" does not match the pattern
        // and stays as it is.
        ReplaceAll(text, "M V30 ", prefix);
        CFragment fragment;
        const CReadResult result = ReadMolfile(text, fragment);
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.messages.Count(), 0u);
        ASSERT_EQ(fragment.m_atoms.size(), 6u);
        EXPECT_EQ(fragment.m_links.size(), 5u);
        EXPECT_EQ(fragment.m_atoms[2]->m_formalCharge.Numerator(), -1);
        EXPECT_EQ(fragment.m_atoms[4]->m_element, 7);
        // Read from the continuation line of atom 5.
        EXPECT_EQ(fragment.m_atoms[4]->m_massNumber, 15);
        EXPECT_EQ(fragment.m_atoms[5]->m_element, 17);
        EXPECT_EQ(fragment.m_links[2]->m_bondType, 2);
    }
}

// A V3000 block that yields fewer atoms or bonds than its COUNTS line
// announces is refused, and the message names that line.
TEST(CMolfileRead, AtomsOrBondsTheCountsLineAnnouncesButTheBlockLacksAreRefused)
{
    const std::string start = "\n\n\n  0  0  0     0  0            999 V3000\n"
                              "M  V30 BEGIN CTAB\n"
                              "M  V30 COUNTS 2 1 0 0 0\n";
    const std::string atoms = "M  V30 BEGIN ATOM\nM  V30 1 C 0 0 0 0\nM  V30 2 O 1.2 0 0 0\n"
                              "M  V30 END ATOM\n";
    const std::string end = "M  V30 END CTAB\nM  END\n";
    struct CCase
    {
        const char* what;
        std::string text;
        const char* message; // empty: read
    };
    // In the last case three blanks after the M are not a known spelling, so those atom lines are
    // passed over without a message of their own. The comparison with COUNTS is what turns the
    // loss into a failure.
    const CCase cases[] = {
        {"whole", start + atoms + "M  V30 BEGIN BOND\nM  V30 1 2 1 2\nM  V30 END BOND\n" + end, ""},
        {"no bond block", start + atoms + end,
         "line 6: COUNTS announces 2 atoms and 1 bonds; the block holds 2 and 0"},
        {"no atom block", start + end,
         "line 6: COUNTS announces 2 atoms and 1 bonds; the block holds 0 and 0"},
        {"atom lines in another spelling",
         start + "M  V30 BEGIN ATOM\nM   V30 1 C 0 0 0 0\nM   V30 2 O 1.2 0 0 0\n" +
             "M  V30 END ATOM\n" + end,
         "line 6: COUNTS announces 2 atoms and 1 bonds; the block holds 0 and 0"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CFragment fragment;
        const CReadResult result = ReadMolfile(c.text, fragment);
        EXPECT_EQ(result.ok, std::string(c.message).empty());
        // A whole block leaves no message, so the checks below, which take message 0, must not run
        // for it.
        if (std::string(c.message).empty()) {
            EXPECT_EQ(result.messages.Count(), 0u);
            continue;
        }
        ASSERT_EQ(result.messages.Count(), 1u);
        // Missing atoms are a failure; values that can be passed over produce kMsgWarning instead.
        EXPECT_EQ(result.messages.Records()[0].m_type, kMsgFailure);
        EXPECT_EQ(result.messages.Text(0), c.message);
    }
}

// Unpaired electrons: "M  RAD" entries in V2000, "RAD=" in V3000, read into
// the atoms and written back in the version the writer chooses.
TEST(CMolfileRead, RadicalsAreReadFromBothVersionsAndWrittenBack)
{
    // After its count, a RAD line has pairs of atom number and code, so atom 2 gets code 2 and
    // atom 3 code 1. The V3000 text describes the same molecule and has to give the same fields.
    const std::string v2000 = "\n\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n"
                              "    0.0000    0.0000    0.0000 C   0  0\n"
                              "    1.5000    0.0000    0.0000 C   0  0\n"
                              "    2.2000    1.2000    0.0000 O   0  0\n"
                              "  1  2  1\n  2  3  1\n"
                              "M  CHG  1   3   1\n"
                              "M  RAD  2   2   2   3   1\n"
                              "M  END\n";
    const std::string v3000 = "\n\n\n  0  0  0  0  0  0  0  0  0  0999 V3000\n"
                              "M  V30 BEGIN CTAB\nM  V30 COUNTS 3 2 0 0 0\nM  V30 BEGIN ATOM\n"
                              "M  V30 1 C 0 0 0 0\nM  V30 2 C 1.5 0 0 0 RAD=2\n"
                              "M  V30 3 O 2.2 1.2 0 0 CHG=1 RAD=1\nM  V30 END ATOM\n"
                              "M  V30 BEGIN BOND\nM  V30 1 1 1 2\nM  V30 2 1 2 3\nM  V30 END BOND\n"
                              "M  V30 END CTAB\nM  END\n";
    for (const std::string& text : {v2000, v3000}) {
        CFragment fragment;
        ASSERT_TRUE(ReadMolfile(text, fragment).ok);
        ASSERT_EQ(fragment.m_atoms.size(), 3u);
        EXPECT_EQ(fragment.m_atoms[0]->m_radical, 0);
        EXPECT_EQ(fragment.m_atoms[1]->m_radical, 2);
        EXPECT_EQ(fragment.m_atoms[2]->m_radical, 1);
        EXPECT_EQ(fragment.m_atoms[2]->m_formalCharge.Numerator(), 1);

        // Three atoms are written as V2000 whichever version they came from, so the RAD line is
        // expected for both texts.
        const std::string written = WriteMolfile(fragment);
        const auto lines = Lines(written);
        // Searched for and not indexed, since the charge adds a CHG line among the property lines.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "M  RAD  2   2   2   3   1"), lines.end());
        CFragment back;
        ASSERT_TRUE(ReadMolfile(written, back).ok);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(back.m_atoms[i]->m_radical, fragment.m_atoms[i]->m_radical) << i;
    }
    // From 1000 atoms the writer uses V3000, where the radical is a keyword.
    CFragment large;
    for (int i = 0; i < 1000; ++i)
        large.AddAtom(6, 4, 0, i * 1.5, 0.0, 0.0);
    large.m_atoms[1]->m_radical = 3;
    const std::string written = WriteMolfile(large);
    // Index 8 is the second atom. Keywords are written only where they say something, so radical 3
    // adds RAD=3 and no CHG or MASS.
    EXPECT_EQ(Lines(written)[8], "M  V30 2 C 1.5000 0.0000 0.0000 0 RAD=3");
    CFragment back;
    ASSERT_TRUE(ReadMolfile(written, back).ok);
    EXPECT_EQ(back.m_atoms[1]->m_radical, 3);
    EXPECT_EQ(back.m_atoms[0]->m_radical, 0);
}

TEST(CMolfileRead, RadicalValuesOutsideTheCodesArePassedOverWithAWarning)
{
    const std::string text = "\n\n\n  2  0  0  0  0  0  0  0  0  0999 V2000\n"
                             "    0.0000    0.0000    0.0000 C   0  0\n"
                             "    1.5000    0.0000    0.0000 C   0  0\n"
                             "M  RAD  2   1   7   2   2\n"
                             "M  RAD  1   1   ?\n"
                             "M  END\n";
    CFragment fragment;
    const CReadResult result = ReadMolfile(text, fragment);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(fragment.m_atoms[0]->m_radical, 0);
    EXPECT_EQ(fragment.m_atoms[1]->m_radical, 2);
    std::vector<std::string> texts;
    for (const CMsgRecord& record : result.messages.Records())
        texts.push_back(record.m_text);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "line 7: radical \"7\" is not a code 0 to 3; that atom keeps its radical",
                         "line 8: radical \"  ?\" is not a code 0 to 3; that atom keeps its "
                         "radical"}));
}

TEST(CMolfileRead, TheV3000MarkIsFoundAnywhereOnTheCountsLine)
{
    // Holds one atom, which agrees with the counts line that announces 1; the other two hold zeros
    // and announce nothing.
    const std::string block = "M  V30 BEGIN CTAB\nM  V30 COUNTS 1 0 0 0 0\nM  V30 BEGIN ATOM\n"
                              "M  V30 1 N 0.5 0 0 0\nM  V30 END ATOM\nM  V30 END CTAB\nM  END\n";
    // Columns 35-39, column 27 as other programs write it, and lower case at the end.
    for (const char* counts : {"  0  0  0  0  0  0  0  0  0  0999 V3000",
                               "  0  0  0     0  0  V3000", "  1  0  0  0  0  0 v3000"}) {
        SCOPED_TRACE(counts);
        CFragment fragment;
        const CReadResult result =
            ReadMolfile(std::string("\n\n\n") + counts + "\n" + block, fragment);
        ASSERT_TRUE(result.ok);
        ASSERT_EQ(fragment.m_atoms.size(), 1u);
        EXPECT_EQ(fragment.m_atoms[0]->m_element, 7);
    }
}

// The symbols D and T set element 1 with mass number 2 or 3. On writing, the symbol becomes H and
// the isotope moves into the mass difference and the ISO line.
TEST(CMolfileRead, DeuteriumAndTritiumAreHydrogenIsotopesAndWriteBackAsH)
{
    const std::string v2000 = "\n\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n"
                              "    0.0000    0.0000    0.0000 C   0  0\n"
                              "    1.0000    0.0000    0.0000 D   0  0\n"
                              "   -1.0000    0.0000    0.0000 T   0  0\n"
                              "  1  2  1\n  1  3  1\nM  END\n";
    // This block has no COUNTS line, and it reads all the same: without announced numbers there is
    // nothing to compare with.
    const std::string v3000 = "\n\n\n  0  0  0  0  0  0  0  0  0  0999 V3000\n"
                              "M  V30 BEGIN CTAB\nM  V30 BEGIN ATOM\n"
                              "M  V30 1 C 0 0 0 0\nM  V30 2 D 1 0 0 0\nM  V30 3 T -1 0 0 0\n"
                              "M  V30 END ATOM\nM  V30 BEGIN BOND\nM  V30 1 1 1 2\nM  V30 2 1 1 3\n"
                              "M  V30 END BOND\nM  V30 END CTAB\nM  END\n";
    for (const std::string& text : {v2000, v3000}) {
        CFragment fragment;
        ASSERT_TRUE(ReadMolfile(text, fragment).ok);
        ASSERT_EQ(fragment.m_atoms.size(), 3u);
        // Atom 2 of the file is the D and atom 3 the T, given here as zero-based indexes.
        for (const auto& [index, mass] : {std::pair{1, 2}, std::pair{2, 3}}) {
            EXPECT_EQ(fragment.m_atoms[index]->m_element, 1);
            EXPECT_EQ(fragment.m_atoms[index]->m_massNumber, mass);
        }
        const auto lines = Lines(WriteMolfile(fragment));
        // Three characters of symbol and two of mass difference: 2 - 1 = 1 for the D, 3 - 1 = 2
        // for the T.
        EXPECT_EQ(lines[5].substr(31, 5), "H   1");
        EXPECT_EQ(lines[6].substr(31, 5), "H   2");
        // Index 9 follows three atoms and two bonds. The carbon has its usual mass and is not
        // listed.
        EXPECT_EQ(lines[9], "M  ISO  2   2   2   3   3");
    }
}

// A field that is not a number is reported and leaves the atom as it was, and the read still
// succeeds. Atom 2 starts with code 5, a charge of -1, and the entry behind the unreadable one
// changes it to +1.
TEST(CMolfileRead, ChargeAndMassValuesThatAreNoNumbersArePassedOverWithAWarning)
{
    const std::string text = "\n\n\n  2  0  0  0  0  0  0  0  0  0999 V2000\n"
                             "    0.0000    0.0000    0.0000 N   0  x\n"
                             "    1.5000    0.0000    0.0000 O   0  5\n"
                             "M  CHG  2   1  +?   2   1\n"
                             "M  ISO  1   1 1?5\n"
                             "M  END\n";
    CFragment fragment;
    const CReadResult result = ReadMolfile(text, fragment);
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(fragment.m_atoms.size(), 2u);
    EXPECT_FALSE(fragment.m_atoms[0]->IsFormalChargeSet());
    // The unreadable "1?5" leaves nitrogen's usual mass number in place.
    EXPECT_EQ(fragment.m_atoms[0]->m_massNumber, 14);
    EXPECT_EQ(fragment.m_atoms[1]->m_formalCharge.Numerator(), 1); // the entry after the bad one
    std::vector<std::string> texts;
    for (const CMsgRecord& record : result.messages.Records()) {
        EXPECT_EQ(record.m_type, kMsgWarning);
        texts.push_back(record.m_text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "line 5: charge code \"  x\" is not a number; the atom has no charge",
                         "line 7: charge \" +?\" is not a number; that atom keeps its charge",
                         "line 8: mass number \"1?5\" is not a number; that atom keeps its mass"}));
}

// Numbers 3 and 0 are outside the two atoms, and "2 2" joins an atom to itself; none of these
// becomes a bond. Of the five lines announced one bond remains, and that is no failure in V2000.
TEST(CMolfileRead, BondLinesNamingAtomsOutsideTheFileAreSkipped)
{
    const std::string text = "\n\n\n  2  5  0  0  0  0  0  0  0  0999 V2000\n"
                             "    0.0000    0.0000    0.0000 C   0  0\n"
                             "    1.5000    0.0000    0.0000 Xx  0  0\n"
                             "  1  3  1\n  3  1  1\n  0  1  1\n  2  2  1\n  1  2 12\n"
                             "M  END\n";
    CFragment fragment;
    ASSERT_TRUE(ReadMolfile(text, fragment).ok);
    // A symbol that is no element gives element 0, and the atom keeps its place, so the numbers in
    // the bond lines still fit.
    EXPECT_EQ(fragment.m_atoms[1]->m_element, 0);
    ASSERT_EQ(fragment.m_links.size(), 1u);
    EXPECT_EQ(fragment.m_links[0]->m_bondType, 1); // type 12 counts as 0: single
}

// An atom number outside the file ends its line: after atom 7 the entry for atom 2 is not applied.
// An unreadable value, by contrast, costs its own entry alone. The next property line is read as
// usual.
TEST(CMolfileRead, ChargeEntriesStopAtTheFirstAtomNumberOutsideTheFile)
{
    const std::string text = "\n\n\n  2  0  0  0  0  0  0  0  0  0999 V2000\n"
                             "    0.0000    0.0000    0.0000 C   0  0\n"
                             "    1.5000    0.0000    0.0000 C   0  0\n"
                             "M  CHG  3   1   1   7   2   2  -1\n"
                             "m  iso  1   2  13\n"
                             "M  END\n";
    CFragment fragment;
    ASSERT_TRUE(ReadMolfile(text, fragment).ok);
    EXPECT_EQ(fragment.m_atoms[0]->m_formalCharge.Numerator(), 1);
    EXPECT_FALSE(fragment.m_atoms[1]->IsFormalChargeSet());
    EXPECT_EQ(fragment.m_atoms[1]->m_massNumber, 13); // property lines are upper-cased
}

// ---- SD records ----

namespace {
std::string SdRecord(const std::string& name, const std::string& items, double z = 0.0)
{
    std::string text = name + "\n\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n";
    AppendFormat(text, "    0.0000    0.0000%10.4f C   0  0\n", z);
    text += "    2.0000    0.0000    0.0000 C   0  0\n  1  2  2\nM  END\n";
    return text + items + "$$$$\n";
}

struct CSdResult
{
    bool ok = false;
    std::string name;
    // The data items as rules by key, in the form "=12" or "='text'".
    CCellList rules;
    int dimension = 0;
    CMsgStack messages;
};

// The counterpart of ReadMolfile for an SD record; the messages are kept so that tests can check
// the warnings as well.
CSdResult ReadSd(const std::string& text, CFragment& fragment)
{
    CTextStream in(text);
    CMolfile reader;
    CSdResult result;
    CMsgStack& messages = result.messages;
    result.ok = reader.ReadSdRecord(in.Stream(), fragment, result.rules, result.name, messages);
    result.dimension = reader.m_dimension;
    return result;
}
} // namespace

// A title in the header wins. Otherwise the order is product_name, name, idnumber, whatever their
// order in the record and whatever their case. With none of them the name stays empty and the read
// still succeeds.
TEST(CMolfileSd, NameFromHeaderElseProductNameNameOrIdNumber)
{
    struct CCase
    {
        const char* header;
        const char* items;
        const char* name;
    };
    const std::vector<CCase> cases = {
        {"", "> <name>\nAspirin\n\n", "Aspirin"},
        {"", "> <NAME>\nAspirin\n\n> <product_name>\nBayer\n\n", "Bayer"},
        {"", "> <idnumber>\nX-1\n\n> <Name>\nIt's\n\n", "It's"},
        {"header", "> <name>\nAspirin\n\n", "header"},
        {"", "> <other>\nvalue\n\n", ""},
    };
    for (const CCase& c : cases) {
        CFragment fragment;
        const CSdResult result = ReadSd(SdRecord(c.header, c.items), fragment);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.name, c.name) << c.items;
    }
}

// Lines longer than the stream's line buffer are read whole: the blocks after
// them stay in place, the title keeps its first 80 characters and a data
// value keeps all of it.
TEST(CMolfileSd, LongTitleAndDataLinesAreReadWhole)
{
    // The two-byte letter takes bytes 80 and 81, so a plain cut after 80 bytes would leave half of
    // it. The title therefore ends at 79.
    const std::string title = std::string(79, 'T') + "\xC3\xA9" + std::string(4000, 'x');
    const std::string value(5000, 'v');
    CFragment fragment;
    const CSdResult result = ReadSd(SdRecord(title, "> <long>\n" + value + "\n\n"), fragment);
    ASSERT_TRUE(result.ok);
    // Were the rest of the long title taken for the next line, the counts line would be missed and
    // no atoms read.
    EXPECT_EQ(fragment.m_atoms.size(), 2u);
    EXPECT_EQ(result.name, std::string(79, 'T')); // not cut inside the two-byte letter
    ASSERT_NE(result.rules.FindRule("long"), nullptr);
    EXPECT_EQ(CMolfile::UnquoteValue(result.rules.FindRule("long")), value);
}

// A value that reads wholly as a number becomes a number, as a pasted field
// does; any other value a quoted text, a multi-line one with its line breaks.
TEST(CMolfileSd, DataItemsBecomeRulesNumbersAsNumbers)
{
    CFragment fragment;
    // The name is what stands between the angle brackets, so the "1" before <multi> is not part of
    // it. Text before the first header is passed over. A header right behind a value ends that
    // value without a blank line, as with <quote> and <empty>.
    const std::string items = "junk before the first item\n"
                              "> 1 <multi>\nabc\ndef\n\n"
                              "> <quote>\nit's a\\b\n"
                              "> <empty>\n\n"
                              "> no name\nlost\n\n"
                              "> <E>\n23.793492\n\n> <neg>\n-3.1e-2\n\n> <plus>\n+25\n\n"
                              "> <nan>\nNaN\n\n> <inf>\n-inf\n\n> <hex>\n0x1A\n\n"
                              "> <two>\n1\n2\n\n> <padded>\n 12\n\n";
    const CSdResult result = ReadSd(SdRecord("x", items), fragment);
    ASSERT_TRUE(result.ok);
    // A quoted text has a backslash before each quote and backslash. NaN, -inf and 0x1A stay text,
    // and so do two lines of digits and " 12" with its leading blank. The key MULTI finds the item
    // named multi, so the lookup ignores case.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"MULTI", "='abc\ndef'"}, {"quote", "='it\\'s a\\\\b'"},
        {"E", "=23.793492"},      {"neg", "=-3.1e-2"},
        {"plus", "=+25"},         {"nan", "='NaN'"},
        {"inf", "='-inf'"},       {"hex", "='0x1A'"},
        {"two", "='1\n2'"},       {"padded", "=' 12'"},
    };
    // The empty item and the one without a name leave no rule, so the ten expected ones are all
    // there is.
    ASSERT_EQ(result.rules.Count(), static_cast<int>(expected.size()));
    for (const auto& [key, rule] : expected)
        EXPECT_STREQ(result.rules.FindRule(key), rule) << key;
    EXPECT_EQ(CMolfile::UnquoteValue(result.rules.FindRule("quote")), "it's a\\b");
}

// No data item is dropped without a word: one without a name or a value is
// named with its header's line; a value line that starts with ">" but names
// no item, and a name holding "<", are kept as other readers keep them.
TEST(CMolfileSd, DataItemsLeftOutAreNamedAndOddLinesAreKept)
{
    struct CCase
    {
        const char* items;
        std::vector<std::pair<const char*, const char*>> rules;
        std::vector<std::string> warnings;
    };
    // The items start on line 9 of the record.
    const std::vector<CCase> cases = {
        {"> <>\nv\n\n", {}, {"line 9: data item without a name; left out"}},
        {"> no brackets\nv\n\n", {}, {"line 9: data item without a name; left out"}},
        {"> <w>\n   \n\n", {}, {"line 9: data item \"w\" with a blank value; left out"}},
        {"> <e>\n\n", {}, {"line 9: data item \"e\" without a value; left out"}},
        {"> <g>\n>5\nx\n\n", {{"g", "='>5\nx'"}}, {}},
        {"> <a<b>\nv1\n\n", {{"a<b", "='v1'"}}, {}},
        {"> <h>\nfirst\n> <k>\nsecond\n\n", {{"h", "='first'"}, {"k", "='second'"}}, {}},
        {"> <a>\n1\n\n> <>\nx\n\n> <c>\n3\n\n",
         {{"a", "=1"}, {"c", "=3"}},
         {"line 12: data item without a name; left out"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.items);
        CFragment fragment;
        const CSdResult result = ReadSd(SdRecord("x", c.items), fragment);
        ASSERT_TRUE(result.ok);
        ASSERT_EQ(result.rules.Count(), static_cast<int>(c.rules.size()));
        for (const auto& [key, rule] : c.rules)
            EXPECT_STREQ(result.rules.FindRule(key), rule) << key;
        std::vector<std::string> warnings;
        for (const CMsgRecord& message : result.messages.Records()) {
            // An item left out is a warning and does not make the record fail.
            EXPECT_EQ(message.m_type, kMsgWarning);
            warnings.push_back(message.m_text);
        }
        EXPECT_EQ(warnings, c.warnings);
    }
}

// The data items a record is written with are read back as the same rules;
// a formula, an empty value or a key that cannot stand between "<" and ">"
// is no data item.
TEST(CMolfileSd, DataItemsAreWrittenBackAfterTheMolecule)
{
    CFragment fragment;
    AddChain(fragment);
    CCellList items;
    // These five have a value that can stand as plain lines: numbers, quoted text, text with a
    // line break. The order here is also the order expected in the file.
    const std::vector<std::pair<std::string, std::string>> kept = {
        {"E", "=23.793492"},
        {"Supplier", "='Acme & Sons <tm>'"},
        {"Comment", "='first line\nsecond line'"},
        {"quote", "='it\\'s a\\\\b'"},
        {"ID", "='QV-0001'"},
    };
    for (const auto& [key, rule] : kept)
        items.SetOrRemoveRule(key, rule);
    // Three rules that must not be written: a formula has no plain value, the ">" in the key would
    // end the name early, and a blank value would be left out by the reader anyway.
    items.SetOrRemoveRule("Relative", "=E-@min(E)");
    items.SetOrRemoveRule("a>b", "='x'");
    items.SetOrRemoveRule("blank", "='  '");
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    stream.SetLineEnd(1);
    ASSERT_TRUE(CMolfile().WriteSdRecord(stream, fragment, "title", &items));
    const std::string text = MemoryBytes(stream);
    // Skips the seven characters of "M  END" and its newline, leaving only the data items and the
    // terminator.
    const std::string tail = text.substr(text.find("M  END\n") + 7);
    EXPECT_EQ(tail, "> <E>\n23.793492\n\n> <Supplier>\nAcme & Sons <tm>\n\n"
                    "> <Comment>\nfirst line\nsecond line\n\n> <quote>\nit's a\\b\n\n"
                    "> <ID>\nQV-0001\n\n$$$$\n");
    CFragment back;
    const CSdResult result = ReadSd(text, back);
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(result.rules.Count(), static_cast<int>(kept.size()));
    for (const auto& [key, rule] : kept)
        EXPECT_EQ(result.rules.FindRule(key), rule) << key;
}

// The header says "2D" for a drawing: every z 0, unless the coordinates came
// from a record that called them 3-D (a planar geometry).
TEST(CMolfileWrite, TheHeaderSaysTwoDForADrawingOnly)
{
    // Returns the two characters at offset 20 of the second header line. The size check keeps a
    // failed write from indexing past the end.
    const auto dimensionWritten = [](CFragment& fragment) {
        const auto lines = Lines(WriteMolfile(fragment));
        return lines.size() > 1 ? lines[1].substr(20) : std::string();
    };
    CFragment raised;
    AddChain(raised);
    EXPECT_EQ(dimensionWritten(raised), "3D");
    CFragment flat;
    flat.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    flat.AddAtom(8, 4, 0, 1.2, 0.5, 0.0);
    EXPECT_EQ(dimensionWritten(flat), "2D");
    // With no atoms there is no flat drawing to speak of, and the header says 3D.
    CFragment empty;
    EXPECT_EQ(dimensionWritten(empty), "3D");
    const std::string flatRecord = SdRecord("flat", "");
    struct CCase
    {
        const char* dimension; // in the header read
        const char* written;
    };
    for (const CCase& c : {CCase{"  ", "2D"}, CCase{"2D", "2D"}, CCase{"3D", "3D"}}) {
        SCOPED_TRACE(c.dimension);
        std::string text = flatRecord;
        text.replace(text.find("\n\n") + 1, 0, "  other   0101260000" + std::string(c.dimension));
        CFragment read;
        ASSERT_TRUE(ReadSd(text, read).ok);
        // A header without a dimension leaves the decision to the coordinates, which are all flat.
        // One that says 3D is remembered, so a planar molecule is written as 3D again.
        EXPECT_EQ(dimensionWritten(read), c.written);
        CFragment copy;
        // The mark that the coordinates are spatial has to travel with a copy, or copying a planar
        // geometry would turn it into a drawing.
        copy.Assign(read);
        EXPECT_EQ(dimensionWritten(copy), c.written);
    }
}

// The title line holds 80 characters: a longer name is cut there (never
// inside a letter), a shorter one written whole.
TEST(CMolfileSd, TheTitleKeepsEightyCharacters)
{
    CFragment fragment;
    AddChain(fragment);
    const std::string tyrosine = "(2S)-2-amino-3-(4-hydroxyphenyl)propanoic acid, L-tyrosine";
    EXPECT_EQ(Lines(WriteMolfile(fragment, tyrosine, true))[0], tyrosine);
    // The same cut as on reading: the two-byte letter starts at byte 80 and would be split, so it
    // is left out whole.
    const std::string longer = std::string(79, 'T') + "\xC3\xA9" + "tail";
    EXPECT_EQ(Lines(WriteMolfile(fragment, longer, true))[0], std::string(79, 'T'));
    CFragment back;
    const CSdResult result = ReadSd(SdRecord(tyrosine, ""), back);
    // The reader puts the title into the fragment too, besides returning it.
    EXPECT_EQ(back.m_name, tyrosine);
    EXPECT_EQ(result.name, tyrosine);
}

// Refused are a rule without "='", a text without its closing quote and a backslash before
// anything but a quote or a backslash. Reading stops at the first quote that is not escaped, so
// what follows it is ignored.
TEST(CMolfileSd, UnquoteRefusesRulesNotInTheQuotedForm)
{
    for (const char* rule : {"abc", "=abc", "='abc", "='a\\bc'", "=1+2"})
        EXPECT_FALSE(CMolfile::UnquoteValue(rule).has_value()) << rule;
    EXPECT_EQ(CMolfile::UnquoteValue("='a\\'b'tail"), "a'b");
}

TEST(CMolfileSd, OnlyTheFirstOfThreeRecordsIsRead)
{
    const std::string text = SdRecord("first", "> <a>\n1\n\n") +
                             SdRecord("second", "> <b>\n2\n\n") + SdRecord("third", "");
    CTextStream in(text);
    CFragment fragment;
    CCellList rules;
    std::string name;
    CMsgStack messages;
    CMolfile reader;
    ASSERT_TRUE(reader.ReadSdRecord(in.Stream(), fragment, rules, name, messages));
    EXPECT_EQ(name, "first");
    EXPECT_EQ(fragment.m_atoms.size(), 2u);
    EXPECT_EQ(rules.Count(), 1u);
    std::string next;
    // The stream must stand just behind the first "$$$$" so that the next call reads the following
    // record. ReadLine returns the line with its newline.
    ASSERT_TRUE(in.Stream().ReadLine(next));
    EXPECT_EQ(next, "second\n");
}

// The bond is 2.0 long, so the coordinates are multiplied by the ideal length divided by 2.
TEST(CMolfileSd, FlatDrawingsAreTwoDimensionalAndScaleToTheIdealDoubleBond)
{
    CFragment flat;
    const CSdResult result = ReadSd(SdRecord("flat", ""), flat);
    EXPECT_EQ(result.dimension, 2);
    CMolfile::ScaleToBondLength(flat);
    const double length = flat.m_links[0]->IdealLength();
    EXPECT_GT(length, 1.2);
    EXPECT_LT(length, 1.45);
    EXPECT_NEAR(flat.m_atoms[1]->GetX(), length, 1e-9); // scaled about the origin
    // The length stored in the bond is brought up to date together with the coordinates.
    EXPECT_NEAR(flat.m_links[0]->m_length, length, 1e-9);

    CFragment raised;
    EXPECT_EQ(ReadSd(SdRecord("raised", "", 0.5), raised).dimension, 3);

    // Without a bond there is no length to scale by, and the atom stays exactly where it was.
    CFragment lonely;
    lonely.AddAtom(6, 4, 0, 3.0, 0.0, 0.0);
    CMolfile::ScaleToBondLength(lonely);
    EXPECT_EQ(lonely.m_atoms[0]->GetX(), 3.0);
}

TEST(CMolfileSd, WriterEndsWithExactlyOneTerminator)
{
    CFragment fragment;
    AddChain(fragment);
    const auto lines = Lines(WriteMolfile(fragment, "sd", true));
    ASSERT_GE(lines.size(), 2u);
    // The line before the terminator is the end of the molecule, so no blank line or second
    // terminator has slipped in between.
    EXPECT_EQ(lines[lines.size() - 2], "M  END");
    EXPECT_EQ(lines.back(), "$$$$");
}

TEST(MdlImplicitHydrogens, MainGroupValencesChargesRadicalsAndTheValenceField)
{
    struct Case
    {
        const char* what;
        // bonds is the sum of the bond orders, and radical counts unpaired electrons: 1 costs one
        // hydrogen, 2 cost two. It is not the code of a RAD line. A valenceField of 0 leaves the
        // valence to the element and charge, and 15 means a valence of zero.
        int element, charge, bonds, radical, valenceField;
        int hydrogens;
    };
    // The hydrogens are the valence less bonds and unpaired electrons. A charge shifts the
    // valence: N+ has 4, so one bond leaves 3, while C+ and C- both have 3. Sulphur and phosphorus
    // step up to the next valence that holds the bonds: sulphur with 3 takes 4 and gets one
    // hydrogen. Iron and neon get none unless the field gives a valence. The result does not go
    // below 0, as for carbon with five bonds.
    const Case cases[] = {
        {"methane carbon", 6, 0, 0, 0, 0, 4},
        {"methyl carbon", 6, 0, 1, 0, 0, 3},
        {"carbonyl carbon", 6, 0, 3, 0, 0, 1},
        {"carbocation", 6, 1, 2, 0, 0, 1},
        {"carbanion", 6, -1, 1, 0, 0, 2},
        {"methyl radical", 6, 0, 1, 1, 0, 2},
        {"carbene", 6, 0, 2, 2, 0, 0},
        {"amine", 7, 0, 1, 0, 0, 2},
        {"ammonium", 7, 1, 1, 0, 0, 3},
        {"amide anion", 7, -1, 1, 0, 0, 1},
        {"nitro nitrogen", 7, 1, 4, 0, 0, 0},
        {"hydroxyl", 8, 0, 1, 0, 0, 1},
        {"oxide", 8, -1, 1, 0, 0, 0},
        {"oxonium", 8, 1, 1, 0, 0, 2},
        {"thiol", 16, 0, 1, 0, 0, 1},
        {"sulfoxide", 16, 0, 3, 0, 0, 1},
        {"sulfone", 16, 0, 4, 0, 0, 0},
        {"phosphine", 15, 0, 1, 0, 0, 2},
        {"phosphorane", 15, 0, 4, 0, 0, 1},
        {"chlorine", 17, 0, 1, 0, 0, 0},
        {"chloride", 17, -1, 0, 0, 0, 0},
        {"borane", 5, 0, 1, 0, 0, 2},
        {"borohydride", 5, -1, 0, 0, 0, 4},
        {"lone hydrogen", 1, 0, 0, 0, 0, 1},
        {"proton", 1, 1, 0, 0, 0, 0},
        {"sodium", 11, 0, 0, 0, 0, 1},
        {"sodium ion", 11, 1, 0, 0, 0, 0},
        {"magnesium", 12, 0, 1, 0, 0, 1},
        {"iron", 26, 0, 0, 0, 0, 0},
        {"neon", 10, 0, 0, 0, 0, 0},
        {"valence field 3 on carbon", 6, 0, 1, 0, 3, 2},
        {"valence field below the bonds", 6, 0, 4, 0, 2, 0},
        {"valence field 15 is none", 6, 0, 1, 0, 15, 0},
        {"valence field on iron", 26, 0, 1, 0, 3, 2},
        {"overfull carbon", 6, 0, 5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MdlImplicitHydrogens(c.element, c.charge, c.bonds, c.radical, c.valenceField),
                  c.hydrogens);
    }
}

TEST(CMolfileRead, AtomsCarryTheImplicitHydrogensOfTheirValences)
{
    // S-C-N(+)-C(radical)=O with valence field 4 on the S, a Cl with
    // valence field 15, an aromatic pair; a V3000 file with VAL and RAD;
    // aromatic rings.
    const std::string v2000 = "implicit\n"
                              "  Quorvat 01012600002D\n"
                              "\n"
                              "  8  5  0  0  0  0  0  0  0  0999 V2000\n"
                              "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0\n"
                              "    1.0000    0.0000    0.0000 N   0  0  0  0  0  0\n"
                              "    2.0000    0.0000    0.0000 C   0  0  0  0  0  0\n"
                              "    3.0000    0.0000    0.0000 O   0  0  0  0  0  0\n"
                              "    4.0000    0.0000    0.0000 S   0  0  0  0  0  4\n"
                              "    5.0000    0.0000    0.0000 Cl  0  0  0  0  0 15\n"
                              "    6.0000    0.0000    0.0000 C   0  0  0  0  0  0\n"
                              "    7.0000    0.0000    0.0000 C   0  0  0  0  0  0\n"
                              "  1  2  1  0\n"
                              "  2  3  1  0\n"
                              "  3  4  2  0\n"
                              "  1  5  1  0\n"
                              "  7  8  4  0\n"
                              "M  CHG  1   2   1\n"
                              "M  RAD  1   3   2\n"
                              "M  END\n";
    // VAL=-1 says here what 15 says in V2000: the phosphorus has a valence of zero and gets no
    // hydrogens. VAL=4 on the nitrogen with two bonds leaves two.
    const std::string v3000 = "implicit\n"
                              "  Quorvat 01012600002D\n"
                              "\n"
                              "  0  0  0     0  0            999 V3000\n"
                              "M  V30 BEGIN CTAB\n"
                              "M  V30 COUNTS 3 2 0 0 0\n"
                              "M  V30 BEGIN ATOM\n"
                              "M  V30 1 C 0 0 0 0 RAD=2\n"
                              "M  V30 2 N 1 0 0 0 VAL=4\n"
                              "M  V30 3 P 2 0 0 0 VAL=-1\n"
                              "M  V30 END ATOM\n"
                              "M  V30 BEGIN BOND\n"
                              "M  V30 1 1 1 2\n"
                              "M  V30 2 1 2 3\n"
                              "M  V30 END BOND\n"
                              "M  V30 END CTAB\n"
                              "M  END\n";
    // Aromatic bonds: pyrrole's N takes its hydrogen as the aromatic system
    // decides it, the charged N of 1-methylimidazolium none, and a pyrrole
    // N with valence field 3 keeps the count the field gives.
    const std::string aromatic =
        "aromatic\n"
        "  Quorvat 01012600002D\n"
        "\n"
        " 16 16  0  0  0  0  0  0  0  0999 V2000\n"
        "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0\n"
        "    1.0000    0.0000    0.0000 C   0  0  0  0  0  0\n"
        "    1.3000    1.0000    0.0000 C   0  0  0  0  0  0\n"
        "    0.5000    1.6000    0.0000 N   0  0  0  0  0  0\n"
        "   -0.3000    1.0000    0.0000 C   0  0  0  0  0  0\n"
        "    5.0000    0.0000    0.0000 C   0  0  0  0  0  0\n"
        "    6.0000    0.0000    0.0000 N   0  3  0  0  0  0\n"
        "    7.0000    0.0000    0.0000 C   0  0  0  0  0  0\n"
        "    7.3000    1.0000    0.0000 C   0  0  0  0  0  0\n"
        "    6.5000    1.6000    0.0000 N   0  0  0  0  0  0\n"
        "    5.7000    1.0000    0.0000 C   0  0  0  0  0  0\n"
        "   10.0000    0.0000    0.0000 C   0  0  0  0  0  0\n"
        "   11.0000    0.0000    0.0000 C   0  0  0  0  0  0\n"
        "   11.3000    1.0000    0.0000 C   0  0  0  0  0  0\n"
        "   10.5000    1.6000    0.0000 N   0  0  0  0  0  3\n"
        "    9.7000    1.0000    0.0000 C   0  0  0  0  0  0\n"
        "  1  2  4  0\n  2  3  4  0\n  3  4  4  0\n  4  5  4  0\n  5  1  4  0\n"
        "  6  7  1  0\n  7  8  4  0\n  8  9  4  0\n  9 10  4  0\n"
        " 10 11  4  0\n 11  7  4  0\n"
        " 12 13  4  0\n 13 14  4  0\n 14 15  4  0\n 15 16  4  0\n 16 12  4  0\n"
        "M  END\n";
    struct Case
    {
        const std::string* text;
        // In the order of the atoms in the file. The reader stores these counts on the atoms and
        // adds no hydrogen atoms.
        std::vector<int> hydrogens;
    };
    // In the first list the sulphur has 4 - 1 = 3 hydrogens and the charged nitrogen 4 - 2 = 2.
    // The third atom has three bonds and a radical of code 2, which counts as one electron: 4 - 3
    // - 1 = 0. In the aromatic list the 3 is the methyl group and the 0 after it the charged
    // nitrogen; the later 0 is the nitrogen with the valence field.
    for (const Case& c : {Case{&v2000, {2, 2, 0, 0, 3, 0, 2, 2}}, Case{&v3000, {2, 2, 0}},
                          Case{&aromatic, {1, 1, 1, 1, 1, 3, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1}}}) {
        CFragment fragment;
        const CReadResult result = ReadMolfile(*c.text, fragment);
        ASSERT_TRUE(result.ok);
        std::vector<int> read;
        for (const auto& pAtom : fragment.m_atoms)
            read.push_back(pAtom->m_hydrogenCount);
        EXPECT_EQ(read, c.hydrogens);
    }
}

// Joins the reader and the conversion: the counts set while reading decide how many hydrogen atoms
// ConvertDrawing adds. So the order is fixed, with the read first.
TEST(CMolfileRead, ADrawingTurnedTo3DGetsTheHydrogensOfItsValences)
{
    // Propyne and an ammonium nitrogen, flat, without hydrogen atoms.
    const std::string drawing = "propyne\n"
                                "  Quorvat 01012600002D\n"
                                "\n"
                                "  4  3  0  0  0  0  0  0  0  0999 V2000\n"
                                "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0\n"
                                "    1.2000    0.0000    0.0000 C   0  0  0  0  0  0\n"
                                "    2.6000    0.0000    0.0000 C   0  0  0  0  0  0\n"
                                "    3.4000    1.2000    0.0000 N   0  3  0  0  0  0\n"
                                "  1  2  3  0\n"
                                "  2  3  1  0\n"
                                "  3  4  1  0\n"
                                "M  END\n";
    CFragment fragment;
    ASSERT_TRUE(ReadMolfile(drawing, fragment).ok);
    CSmilesReader reader;
    reader.ConvertDrawing(fragment);
    // Four atoms from the file, one hydrogen on the first carbon, two on the third and three on
    // the charged nitrogen, which has valence 4 and one bond.
    ASSERT_EQ(fragment.m_atoms.size(), 4u + 1 + 2 + 3);
    const std::vector<int> wanted = {1, 0, 2, 3};
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<CCenter*> neighbors;
        fragment.m_atoms[i]->GetNeighbors(neighbors);
        std::vector<CCenter*> hydrogens;
        // The neighbours include the heavy atoms as well, so the hydrogens are picked out by
        // element.
        std::copy_if(neighbors.begin(), neighbors.end(), std::back_inserter(hydrogens),
                     [](const CCenter* p) { return p->m_element == 1; });
        ASSERT_EQ(static_cast<int>(hydrogens.size()), wanted[i]);
        double a[3];
        fragment.m_atoms[i]->GetPosition(a);
        for (const CCenter* pHydrogen : hydrogens) {
            double h[3];
            pHydrogen->GetPosition(h);
            const double length = std::hypot(h[0] - a[0], h[1] - a[1], h[2] - a[2]);
            // Wide bounds around the usual lengths, near 1.0 for N-H and 1.1 for C-H. They catch
            // hydrogens left on their atom or placed at the distance of the drawing.
            EXPECT_GT(length, 0.9);
            EXPECT_LT(length, 1.2);
        }
    }
    // The alkyne's hydrogen continues the C-C triple bond in a straight line.
    std::vector<CCenter*> neighbors;
    fragment.m_atoms[0]->GetNeighbors(neighbors);
    // The first carbon has two neighbours, the second carbon and its one hydrogen, as checked
    // above, in either order.
    const CCenter* pHydrogen = neighbors[0]->m_element == 1 ? neighbors[0] : neighbors[1];
    double c1[3], c2[3], h[3];
    fragment.m_atoms[0]->GetPosition(c1);
    fragment.m_atoms[1]->GetPosition(c2);
    pHydrogen->GetPosition(h);
    // Gathers the cosine of the angle at the first carbon between its neighbour and its hydrogen.
    // Both vectors start at that carbon, so a straight line gives -1. The lengths are summed as
    // squares, hence the one square root of their product below.
    double dot = 0.0, lc = 0.0, lh = 0.0;
    for (int k = 0; k < 3; ++k) {
        dot += (c2[k] - c1[k]) * (h[k] - c1[k]);
        lc += (c2[k] - c1[k]) * (c2[k] - c1[k]);
        lh += (h[k] - c1[k]) * (h[k] - c1[k]);
    }
    EXPECT_LT(dot / std::sqrt(lc * lh), -0.996); // beyond 175 degrees
}
