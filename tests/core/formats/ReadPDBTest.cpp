/*
 * Feeds PDB text built in memory to ReadPDB and checks atoms, residues, bonds, models and
 * warnings, along with helpers the reader rests on. AtomLine writes fixed-column records, Read
 * runs them into a CPdbRead, and the checks look at its fragment and message stack; BondedSerials
 * names bonds by atom serials so that list order does not matter. The later tests tile a dipeptide
 * into large files and compare reads as text lines, to show that file size, memory and the
 * single-walk numbering leave the molecule unchanged. Tests that need component templates set
 * QUORVAT_SUPPORT_DIR before they read.
 */
#include "core/formats/ReadPDB.h"

#include "core/biopolymers/PDBDictionary.h"
#include "core/model/Center.h"
#include "core/model/EntityEdits.h"
#include "core/model/Fragment.h"
#include "core/model/Geometry.h"
#include "core/model/Het.h"
#include "core/model/Link.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/StringHelpers.h"

#include "EnvironmentGuard.h"
#include "TextStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {
// One ATOM or HETATM record in the standard columns.
std::string AtomLine(int serial, const char* name, const char* residue, char chain, int number,
                     double x, double y, double z, const char* element = "",
                     const char* record = "ATOM", char alternate = ' ', char insertion = ' ')
{
    std::string line;
    // The widths place the serial in columns 7-11, the name in 13-16, the residue name in 18-20,
    // the chain in 22, the number in 23-26, x, y and z in 31-54 and the element in 77-78. They are
    // minimum widths: a serial of six digits would push the later fields one column to the right.
    // Names must come with their own leading blank, since " CA " and "CA  " mean different
    // elements.
    FormatString(line, "%-6s%5d %-4s%c%3s %c%4d%c   %8.3f%8.3f%8.3f  1.00  0.00          %2s\n",
                 record, serial, name, alternate, residue, chain, number, insertion, x, y, z,
                 element);
    return line;
}

// Everything one read touches. Each case takes a new one, so that het names collected in the
// dictionary, atoms and messages of one text cannot reach the checks of the next; result keeps
// what ReadPDB returns, the number of models.
struct CPdbRead
{
    CPDBDictionary dictionary;
    CFragment fragment;
    CMsgStack messages;
    int result = 0;
};

void Read(CPdbRead& read, const std::string& text, int model = 1)
{
    CTextStream in(text);
    read.result = ReadPDB(read.dictionary, in.Stream(), model, read.fragment, read.messages);
}

// The index counts the fragment's groups of whatever class, not only residues. Both an index past
// the end and a group of another class give nullptr, so the pointer has to be checked before use.
template <class TResidue> TResidue* ResidueAt(CFragment& fragment, std::size_t i)
{
    return i < fragment.m_metas.size() ? dynamic_cast<TResidue*>(fragment.m_metas[i].get())
                                       : nullptr;
}

int CountClass(const CFragment& fragment, uint64_t classWord)
{
    int count = 0;
    for (const auto& pMeta : fragment.m_metas)
        count += pMeta->IsClass(classWord) ? 1 : 0;
    return count;
}

// The HELIX record covers residues 1 and 2 and the TURN record only 2, to make the ranges overlap.
// The carbonyl carbon of ALA and the nitrogen of GLY are about 1.31 angstrom apart, well inside
// the reach of a peptide bond. ALA has five atoms and GLY four, in that order, so an atom's index
// is its serial less one.
const std::string kDipeptide =
    "HELIX    1   1 ALA A    1  GLY A    2  1                                   2\n"
    "TURN     1 T1  GLY A   2  GLY A   2\n" +
    AtomLine(1, " N  ", "ALA", 'A', 1, -0.966, 0.493, 1.500, " N") +
    AtomLine(2, " CA ", "ALA", 'A', 1, 0.257, 0.418, 0.692, " C") +
    AtomLine(3, " C  ", "ALA", 'A', 1, -0.094, 0.017, -0.716, " C") +
    AtomLine(4, " O  ", "ALA", 'A', 1, -1.056, -0.682, -0.923, " O") +
    AtomLine(5, " CB ", "ALA", 'A', 1, 1.204, -0.620, 1.296, " C") +
    AtomLine(6, " N  ", "GLY", 'A', 2, 0.661, 0.435, -1.700, " N") +
    AtomLine(7, " CA ", "GLY", 'A', 2, 0.386, 0.056, -3.078, " C") +
    AtomLine(8, " C  ", "GLY", 'A', 2, 1.445, 0.596, -4.017, " C") +
    AtomLine(9, " O  ", "GLY", 'A', 2, 2.339, 1.321, -3.586, " O") + "END\n";
} // namespace

TEST(ReadPDB, PeptideResiduesBackboneBondsAndSecondaryStructure)
{
    CPdbRead read;
    Read(read, kDipeptide);
    EXPECT_EQ(read.result, 1);
    ASSERT_EQ(read.fragment.m_atoms.size(), 9u);
    EXPECT_EQ(read.fragment.m_atoms[1]->m_name, "CA");
    EXPECT_EQ(read.fragment.m_atoms[1]->m_element, 6);
    auto* pAla = ResidueAt<CPeptide>(read.fragment, 0);
    auto* pGly = ResidueAt<CPeptide>(read.fragment, 1);
    ASSERT_NE(pAla, nullptr);
    ASSERT_NE(pGly, nullptr);
    EXPECT_EQ(pAla->m_name, "ALA1");
    EXPECT_EQ(pGly->m_name, "GLY2");
    EXPECT_EQ(pAla->m_chain, 1);
    EXPECT_EQ(pAla->NumberOfParents(), 5u);
    // The backbone pointers must be the fragment's own atoms, so they are compared by address with
    // the atoms at the indices of N, CA, C and O.
    EXPECT_EQ(pAla->m_nitrogen, read.fragment.m_atoms[0].get());
    EXPECT_EQ(pAla->m_alphaCarbon, read.fragment.m_atoms[1].get());
    EXPECT_EQ(pAla->m_carbonylCarbon, read.fragment.m_atoms[2].get());
    EXPECT_EQ(pAla->m_carbonylOxygen, read.fragment.m_atoms[3].get());
    // A later range wins: the helix covers both, the turn then GLY 2.
    EXPECT_EQ(pAla->m_secondaryStructure, 1);
    EXPECT_EQ(pGly->m_secondaryStructure, 3);
    // 4 ALA bonds, 3 GLY bonds and the peptide bond.
    ASSERT_EQ(read.fragment.m_links.size(), 8u);
    const CLink* pCarbonyl =
        read.fragment.FindLink(read.fragment.m_atoms[2].get(), read.fragment.m_atoms[3].get());
    ASSERT_NE(pCarbonyl, nullptr);
    EXPECT_EQ(pCarbonyl->m_bondType, 2);
    EXPECT_NE(
        read.fragment.FindLink(read.fragment.m_atoms[2].get(), read.fragment.m_atoms[5].get()),
        nullptr);
    EXPECT_EQ(read.fragment.m_links[0]->m_name, "Bond1");
    EXPECT_EQ(read.fragment.m_links[7]->m_name, "Bond8");
    // The carbonyl carbon with its double bond gets 3, the CB with its single bond gets 4.
    EXPECT_EQ(read.fragment.m_atoms[2]->m_hybrid, 3);
    EXPECT_EQ(read.fragment.m_atoms[4]->m_hybrid, 4);
    EXPECT_EQ(read.fragment.m_numberOfSegments, 1);
    EXPECT_EQ(read.messages.Count(), 0u);
}

// Puts four atoms on a line: the carbon of residue 1 is 3.1 from the nitrogen of residue 2 and
// stays unbonded, the carbon of residue 2 is 2.9 from the nitrogen of residue 3 and is bonded.
// Nitrogen and carbon of residue 2 are 2.9 apart as well, but lie in one residue and have no CA
// between them, so exactly one link remains.
TEST(ReadPDB, PeptideBondOnlyWithinThreeAngstrom)
{
    const std::string text = AtomLine(1, " C  ", "ALA", 'A', 1, 0.0, 0.0, 0.0, " C") +
                             AtomLine(2, " N  ", "GLY", 'A', 2, 3.1, 0.0, 0.0, " N") +
                             AtomLine(3, " C  ", "GLY", 'A', 2, 6.0, 0.0, 0.0, " C") +
                             AtomLine(4, " N  ", "GLY", 'A', 3, 8.9, 0.0, 0.0, " N");
    CPdbRead read;
    Read(read, text);
    ASSERT_EQ(read.fragment.m_links.size(), 1u);
    // The later residue's nitrogen is the link's first atom.
    EXPECT_EQ(read.fragment.m_links[0]->AtomA(), read.fragment.m_atoms[3].get());
    EXPECT_EQ(read.fragment.m_links[0]->AtomB(), read.fragment.m_atoms[2].get());
}

// The distances decide: H is 0.99 from N and 2.14 from CA, 1HB is 1.06 from CA and 2.06 from N,
// and HXT is more than 7 from both and stays without a bond. With the N-CA bond that makes three
// links. 1HB leaves its element columns blank, so its name has to make it a hydrogen first.
TEST(ReadPDB, HydrogensOfResiduesBondToTheirNearestHeavyAtom)
{
    const std::string text = AtomLine(1, " N  ", "ALA", 'A', 1, 0.0, 0.0, 0.0, " N") +
                             AtomLine(2, " CA ", "ALA", 'A', 1, 1.46, 0.0, 0.0, " C") +
                             AtomLine(3, " H  ", "ALA", 'A', 1, -0.5, 0.85, 0.0, " H") +
                             AtomLine(4, "1HB ", "ALA", 'A', 1, 1.8, 1.0, 0.0, "") +
                             AtomLine(5, " HXT", "ALA", 'A', 1, 5.0, 5.0, 5.0, " H");
    CPdbRead read;
    Read(read, text);
    ASSERT_EQ(read.fragment.m_links.size(), 3u);
    EXPECT_TRUE(read.fragment.m_atoms[2]->IsBondedTo(read.fragment.m_atoms[0].get()));
    EXPECT_TRUE(read.fragment.m_atoms[3]->IsBondedTo(read.fragment.m_atoms[1].get()));
    EXPECT_EQ(read.fragment.m_atoms[2]->m_hybrid, 1);
}

TEST(PDBAtomElement, ElementColumnsElseTheNameAlignment)
{
    struct CCase
    {
        const char* name;
        const char* element;
        int expected;
    };
    // A known symbol in the element columns wins, in either case of letters: "fe" turns an O name
    // into iron. Otherwise the alignment of the name decides: a blank first column means a
    // one-letter element, so " CA " is carbon and "CA  " calcium, while 1HB and the four-character
    // HG11 are hydrogen. Symbols that are no element, XX or "1 ", fall back to the name, and 0
    // means that nothing fits.
    const CCase cases[] = {
        {" CA ", "", 6}, {" CD ", "", 6},   {"CA  ", "", 20},   {"CA  ", " C", 6}, {"1HB ", "", 1},
        {" HG ", "", 1}, {"HG  ", "", 80},  {"Hg  ", "", 80},   {"HG11", "", 1},   {"FE  ", "", 26},
        {" N  ", "", 7}, {" OXT", "", 8},   {"CL  ", "CL", 17}, {" CA ", "XX", 6}, {" X  ", "", 0},
        {"    ", "", 0}, {" CA ", "1 ", 6}, {" O  ", "fe", 26},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(PDBAtomElement(c.name, c.element), c.expected)
            << '"' << c.name << "\" \"" << c.element << '"';
}

TEST(ReadPDB, ElementFromTheLinesWithAndWithoutElementColumns)
{
    std::string line = AtomLine(1, " CA ", "ALA", 'A', 1, 0, 0, 0);
    // Cuts off the blank element columns with the padding before them, so the record ends after
    // its last number in column 66 and the element can come only from the name.
    line.erase(line.find_last_not_of(" \n") + 1);
    line += "\n";
    const std::string text = line + AtomLine(2, "CA  ", "CA", 'A', 2, 5, 0, 0) +
                             AtomLine(3, "CA  ", "ALA", 'A', 3, 9, 0, 0, " C");
    CPdbRead read;
    Read(read, text);
    ASSERT_EQ(read.fragment.m_atoms.size(), 3u);
    EXPECT_EQ(read.fragment.m_atoms[0]->m_element, 6);
    EXPECT_EQ(read.fragment.m_atoms[1]->m_element, 20);
    EXPECT_EQ(read.fragment.m_atoms[2]->m_element, 6);
}

// The answer and the atoms are independent: model 2 supplies N and O, while the result counts all
// three models. The models repeat the serials 1 and 2, so reading more than the wanted one would
// mix them. Text without a MODEL record counts as one model, even when it holds no atom.
TEST(ReadPDB, OnlyTheRequestedModelIsReadAndTheHighestIsAnswered)
{
    const std::string text =
        "MODEL        1\n" + AtomLine(1, " C  ", "UNL", ' ', 1, 0, 0, 0) +
        "ENDMDL\nMODEL        2\n" + AtomLine(1, " N  ", "UNL", ' ', 1, 0, 0, 0) +
        AtomLine(2, " O  ", "UNL", ' ', 1, 3, 0, 0) + "ENDMDL\nMODEL        3\n" +
        AtomLine(1, " S  ", "UNL", ' ', 1, 0, 0, 0) + "ENDMDL\n";
    CPdbRead read;
    Read(read, text, 2);
    EXPECT_EQ(read.result, 3);
    ASSERT_EQ(read.fragment.m_atoms.size(), 2u);
    EXPECT_EQ(read.fragment.m_atoms[0]->m_element, 7);
    EXPECT_EQ(read.fragment.m_atoms[1]->m_element, 8);

    CPdbRead none;
    Read(none, "HEADER    nothing\n");
    EXPECT_EQ(none.result, 1);
    EXPECT_TRUE(none.fragment.m_atoms.empty());
}

// Models count in file order whatever their MODEL records' serials (none,
// blank, unreadable, 0, negative, far beyond the count, out of order,
// repeated): model n is the n-th MODEL block.  A wanted model without atoms
// says so.
TEST(ReadPDB, ModelsCountInFileOrderWhateverTheirSerialsAndAnEmptyModelIsNamed)
{
    const std::string carbon = AtomLine(1, " C  ", "UNL", ' ', 1, 0, 0, 0);
    const std::string nitrogen = AtomLine(1, " N  ", "UNL", ' ', 1, 0, 0, 0);
    const std::string oxygen = AtomLine(1, " O  ", "UNL", ' ', 1, 0, 0, 0);
    struct CCase
    {
        const char* what;
        std::string text;
        int model;
        int models;
        int element; // of the one atom read; 0: none read
    };
    // Where a text has several filled models, each has its own element, so the element read tells
    // which model was taken: with serials 7, 7, 1 the second model is nitrogen, although 7 comes
    // twice. When atoms come before the first MODEL record, that record does not start another
    // model: two MODEL records give a count of 2, not 3.
    const CCase cases[] = {
        {"serial in column 10", "MODEL    1\n" + carbon + "ENDMDL\n", 1, 1, 6},
        {"the only model numbered 2", "MODEL 2\n" + carbon + "ENDMDL\n", 1, 1, 6},
        {"the only model numbered far beyond", "MODEL     99999999\n" + carbon + "ENDMDL\n", 1, 1,
         6},
        {"the only model numbered below 1", "MODEL -5\n" + carbon + "ENDMDL\n", 1, 1, 6},
        {"standard columns, second model",
         "MODEL        1\n" + carbon + "ENDMDL\nMODEL        2\n" + nitrogen + "ENDMDL\n", 2, 2, 7},
        {"blank serials", "MODEL\n" + carbon + "ENDMDL\nMODEL     \n" + nitrogen + "ENDMDL\n", 2, 2,
         7},
        {"unreadable serial",
         "MODEL        1\n" + carbon + "ENDMDL\nMODEL       x2\n" + nitrogen + "ENDMDL\n", 2, 2, 7},
        {"serials 0, 15000, 20000: the third",
         "MODEL        0\n" + carbon + "ENDMDL\nMODEL    15000\n" + nitrogen +
             "ENDMDL\nMODEL    20000\n" + oxygen + "ENDMDL\n",
         3, 3, 8},
        {"serials falling and repeated: the second",
         "MODEL        7\n" + carbon + "ENDMDL\nMODEL        7\n" + nitrogen +
             "ENDMDL\nMODEL        1\n" + oxygen + "ENDMDL\n",
         2, 3, 7},
        {"atoms before the first MODEL record belong to the first model",
         carbon + "MODEL        4\nENDMDL\nMODEL        5\n" + nitrogen + "ENDMDL\n", 1, 2, 6},
        {"wanted model empty", "MODEL        1\nENDMDL\nMODEL        2\n" + nitrogen + "ENDMDL\n",
         1, 2, 0},
        {"no MODEL record and no atom", "HEADER    nothing\n", 1, 1, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CPdbRead read;
        Read(read, c.text, c.model);
        EXPECT_EQ(read.result, c.models);
        // Element 0 marks a model without atoms: the models are still counted, one message names
        // the model asked for, and the atom checks below are skipped because there is no first
        // atom.
        if (c.element == 0) {
            EXPECT_TRUE(read.fragment.m_atoms.empty());
            ASSERT_EQ(read.messages.Count(), 1u);
            EXPECT_EQ(read.messages.Text(0),
                      "PDB model " + std::to_string(c.model) + " holds no atoms.");
            continue;
        }
        ASSERT_EQ(read.fragment.m_atoms.size(), 1u);
        EXPECT_EQ(read.fragment.m_atoms[0]->m_element, c.element);
        EXPECT_EQ(read.messages.Count(), 0u);
    }
}

TEST(ReadPDB, InsertionCodesAndTerStartResiduesAndABareTerDoesNot)
{
    struct CCase
    {
        const char* what;
        std::string separator;
        char secondInsertion;
        int residues;
    };
    // Both atoms carry the same residue name, chain and number, so only the insertion code or the
    // TER record can part them. A TER with its residue fields ends the residue; the bare word does
    // not, and the two CA atoms then share one peptide.
    const CCase cases[] = {{"insertion", "", 'A', 2},
                           {"TER", "TER       2      ALA A   5\n", ' ', 2},
                           {"bare TER", "TER\n", ' ', 1},
                           {"nothing", "", ' ', 1}};
    for (const CCase& c : cases) {
        const std::string text =
            AtomLine(1, " CA ", "ALA", 'A', 5, 0, 0, 0, " C") + c.separator +
            AtomLine(2, " CA ", "ALA", 'A', 5, 5, 0, 0, " C", "ATOM", ' ', c.secondInsertion);
        CPdbRead read;
        Read(read, text);
        EXPECT_EQ(CountClass(read.fragment, QV_PEPTIDE), c.residues) << c.what;
    }
}

TEST(ReadPDB, WaterFilterAlternateLocationsAndWaterChain)
{
    // The HET record names HOH, which makes the waters het groups; without such a record HOH has
    // no class of its own, as the ClassifyResidue test shows.
    const std::string water = "HET    HOH  A   1       1\n" +
                              AtomLine(1, " O  ", "HOH", ' ', 1, 0, 0, 0, " O", "HETATM") +
                              AtomLine(2, " O  ", "HOH", ' ', 2, 4, 0, 0, " O", "HETATM");
    {
        CPdbRead read;
        Read(read, water);
        ASSERT_EQ(CountClass(read.fragment, QV_HET), 2);
        EXPECT_EQ(ResidueAt<CHet>(read.fragment, 0)->m_chain, 0); // "~" has no chain number
    }
    {
        // The preference is global and is put back before the check runs, so that a failing check
        // cannot leave the filter on for later tests. With the filter at 1 both waters are
        // dropped, although a HET record names them, and only the UNL carbon is left.
        const int old = GetPreferences().m_pdbWaterFilter;
        GetPreferences().m_pdbWaterFilter = 1;
        CPdbRead read;
        Read(read, water + AtomLine(3, " C  ", "UNL", ' ', 3, 8, 0, 0, " C"));
        GetPreferences().m_pdbWaterFilter = old;
        EXPECT_EQ(read.fragment.m_atoms.size(), 1u);
    }
    {
        // Of these, only the atom of location A is kept. The CB at location C is dropped too,
        // although no other CB exists, and the two dropped atoms give a single warning.
        const std::string text = AtomLine(1, " CA ", "ALA", 'A', 1, 0, 0, 0, " C", "ATOM", 'A') +
                                 AtomLine(2, " CA ", "ALA", 'A', 1, 0, 0, 0, " C", "ATOM", 'B') +
                                 AtomLine(3, " CB ", "ALA", 'A', 1, 1, 0, 0, " C", "ATOM", 'C');
        CPdbRead read;
        Read(read, text);
        EXPECT_EQ(read.fragment.m_atoms.size(), 1u);
        ASSERT_EQ(read.messages.Count(), 1u);
        EXPECT_EQ(read.messages.Text(0), "PDB Alternate locations are not supported.");
        EXPECT_EQ(read.messages.Records()[0].m_type, kMsgWarning);
    }
}

TEST(ReadPDB, AtomsWithCoordinatesThatAreNoFiniteNumbersAreSkippedWithAWarning)
{
    std::string bad = AtomLine(2, " CB ", "ALA", 'A', 1, 0, 0, 0, " C");
    // Offset 38 is column 39, the start of the eight columns of y; the replacement keeps the width
    // so that z stays in place. The message quotes the whole field with its blanks.
    bad.replace(38, 8, "     nan");
    const std::string text = AtomLine(1, " CA ", "ALA", 'A', 1, 1, 0, 0, " C") + bad;
    CPdbRead read;
    Read(read, text);
    ASSERT_EQ(read.fragment.m_atoms.size(), 1u);
    ASSERT_EQ(read.messages.Count(), 1u);
    EXPECT_EQ(read.messages.Text(0),
              "PDB line 2: coordinate \"     nan\" is not a finite number; atom skipped.");
}

// z ends in column 54, and a record must reach that far to count. The cuts at 35, 50 and 6
// characters fall inside x, inside z and right after the record name; each gives one warning with
// the line and the column where the text stops, the line ending not counted. Cut at 54 the record
// is accepted, although occupancy and element are missing.
TEST(ReadPDB, RecordsCutBeforeTheirCoordinatesEndAreSkippedAndNamed)
{
    const std::string first = AtomLine(1, " CA ", "ALA", 'A', 1, 1, 2, 3, " C");
    const std::string second = AtomLine(2, " CB ", "ALA", 'A', 1, 4, 5, 6, " C");
    struct CCase
    {
        const char* what;
        std::string text;
        std::size_t atoms;
        const char* message; // empty: none
    };
    const CCase cases[] = {
        {"file ends inside x", first + second.substr(0, 35), 1,
         "PDB line 2: the record ends in column 35, before its coordinates end in column 54; "
         "atom skipped."},
        {"line cut inside z", second.substr(0, 50) + "\r\n" + first, 1,
         "PDB line 1: the record ends in column 50, before its coordinates end in column 54; "
         "atom skipped."},
        {"file ends after the record name", first + "HETATM", 1,
         "PDB line 2: the record ends in column 6, before its coordinates end in column 54; "
         "atom skipped."},
        {"line ends with z", first + second.substr(0, 54), 2, ""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CPdbRead read;
        Read(read, c.text);
        ASSERT_EQ(read.fragment.m_atoms.size(), c.atoms);
        EXPECT_DOUBLE_EQ(read.fragment.m_atoms[0]->GetX(), 1.0); // the whole record
        if (*c.message == '\0') {
            EXPECT_EQ(read.messages.Count(), 0u);
            EXPECT_DOUBLE_EQ(read.fragment.m_atoms[1]->GetZ(), 6.0);
            continue;
        }
        ASSERT_EQ(read.messages.Count(), 1u);
        EXPECT_EQ(read.messages.Records()[0].m_type, kMsgWarning);
        EXPECT_EQ(read.messages.Text(0), c.message);
    }
}

TEST(ReadPDB, ABondListedOnlyByItsSecondAtomIsMade)
{
    // CONECT records often list a bond once; the first atom of the file is a
    // partner like any other.
    std::string text;
    // Ten angstrom between neighbours is far beyond bonding distance, so the two links can come
    // from the CONECT record alone.
    for (int i = 1; i <= 3; ++i)
        text += AtomLine(i, " C  ", "UNL", ' ', 1, i * 10.0, 0, 0, " C", "HETATM");
    text += "CONECT    2    1    3\n";
    CPdbRead read;
    Read(read, text);
    ASSERT_EQ(read.fragment.m_links.size(), 2u);
    for (const auto& pAtom : read.fragment.m_atoms) {
        std::vector<CCenter*> neighbors;
        EXPECT_EQ(pAtom->GetNeighbors(neighbors), pAtom == read.fragment.m_atoms[1] ? 2 : 1);
    }
}

TEST(ReadPDB, ConectUsesTheFirstFourFieldsAndSkipsUnknownSerials)
{
    std::string text;
    for (int i = 1; i <= 7; ++i)
        text += AtomLine(i, " C  ", "UNL", ' ', 1, i * 10.0, 0, 0, " C", "HETATM");
    // The first record bonds atom 1 to 2, 3, 4 and 5 and ignores the fifth partner, 6. The second
    // names an unknown serial, 0 and the atom itself, the third starts from an unknown serial, and
    // the last repeats a bond, so none of them adds a link and four remain. The links come in
    // field order, so the fourth ends at serial 5, index 4.
    text += "CONECT    1    2    3    4    5    6\n"
            "CONECT    7   99    0    7\n"
            "CONECT   42    1\n"
            "CONECT    2    1\n"; // already bonded
    CPdbRead read;
    Read(read, text);
    ASSERT_EQ(read.fragment.m_links.size(), 4u);
    EXPECT_EQ(read.fragment.m_links[3]->AtomB(), read.fragment.m_atoms[4].get());
    EXPECT_EQ(read.fragment.m_links[0]->m_bondType, 1); // provisional CONECT type made single
}

TEST(ReadPDB, HetNamesAndComponentTemplates)
{
    CEnvironmentGuard support("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR);
    // The HETNAM text runs over two records that are joined to one name. The CONECT record lists
    // each bond once and so says nothing of order; the double bond of the first link has to come
    // from the ACT template.
    const std::string text = "HET    ACT  A 901       4\n"
                             "HETNAM     ACT ACETATE\n"
                             "HETNAM   2 ACT  ION\n" +
                             AtomLine(1, " C  ", "ACT", 'A', 901, 0.0, 0.0, 0.0, " C", "HETATM") +
                             AtomLine(2, " O  ", "ACT", 'A', 901, 1.25, 0.0, 0.0, " O", "HETATM") +
                             AtomLine(3, " OXT", "ACT", 'A', 901, -0.6, 1.1, 0.0, " O", "HETATM") +
                             AtomLine(4, " CH3", "ACT", 'A', 901, -0.8, -1.3, 0.0, " C", "HETATM") +
                             "CONECT    1    2    3    4\n";
    CPdbRead read;
    Read(read, text);
    EXPECT_EQ(read.messages.Count(), 0u);
    auto* pHet = ResidueAt<CHet>(read.fragment, 0);
    ASSERT_NE(pHet, nullptr);
    EXPECT_EQ(pHet->m_hetName, "ACETATE ION");
    EXPECT_EQ(pHet->m_name, "ACT901");
    ASSERT_EQ(read.fragment.m_links.size(), 3u);
    EXPECT_EQ(read.fragment.m_links[0]->m_bondType, 2); // the template's order wins
    EXPECT_EQ(read.fragment.m_links[1]->m_bondType, 1);
}

TEST(ReadPDB, HetTextWithoutHetnamAndAMissingDictionaryWarns)
{
    CEnvironmentGuard support("QUORVAT_SUPPORT_DIR", "/nonexistent/quorvat");
    // XYZ has a HET record but no HETNAM, which gives the text Undefined. The second HET record
    // for QQQ comes after its HETNAM and must not reset the name already stored, nor may the text
    // at its end replace it.
    const std::string text = "HET    XYZ  A   1       1\n"
                             "HET    QQQ  A   2       1\n"
                             "HETNAM     QQQ FIRST\n"
                             "HET    QQQ  A   3       1     ignored\n" +
                             AtomLine(1, " C1 ", "XYZ", 'A', 1, 0, 0, 0, " C", "HETATM");
    CPdbRead read;
    Read(read, text);
    EXPECT_EQ(read.dictionary.m_hetNames["XYZ"], "Undefined");
    EXPECT_EQ(read.dictionary.m_hetNames["QQQ"], "FIRST");
    ASSERT_EQ(read.messages.Count(), 1u);
    EXPECT_EQ(read.messages.Text(0), "Unable to read PDB dictionary file: "
                                     "/nonexistent/quorvat/Contents/Resources/Databases/"
                                     "public-component-erf.cif");
    EXPECT_EQ(read.messages.Records()[0].m_type, kMsgWarning);
}

TEST(ReadPDB, NucleotideBackboneMembers)
{
    // OP1, OP2 and O5' are bonded to P, giving three links. O3* is the older spelling of O3' and
    // must fill the same member; its own partner in the sugar is not in the text, so it stays
    // unbonded.
    const std::string text = AtomLine(1, " P  ", "  A", 'B', 1, 0, 0, 0, " P") +
                             AtomLine(2, " OP1", "  A", 'B', 1, 1.5, 0, 0, " O") +
                             AtomLine(3, " OP2", "  A", 'B', 1, 0, 1.5, 0, " O") +
                             AtomLine(4, " O5'", "  A", 'B', 1, 0, 0, 1.6, " O") +
                             AtomLine(5, " O3*", "  A", 'B', 1, 5, 5, 5, " O");
    CPdbRead read;
    Read(read, text);
    auto* pNucleotide = ResidueAt<CNucleotide>(read.fragment, 0);
    ASSERT_NE(pNucleotide, nullptr);
    EXPECT_EQ(pNucleotide->m_chain, 2);
    EXPECT_EQ(pNucleotide->m_phosphorus, read.fragment.m_atoms[0].get());
    EXPECT_EQ(pNucleotide->m_phosphateOxygen1, read.fragment.m_atoms[1].get());
    EXPECT_EQ(pNucleotide->m_phosphateOxygen2, read.fragment.m_atoms[2].get());
    EXPECT_EQ(pNucleotide->m_fivePrimeOxygen, read.fragment.m_atoms[3].get());
    EXPECT_EQ(pNucleotide->m_threePrimeOxygen, read.fragment.m_atoms[4].get());
    EXPECT_EQ(read.fragment.m_links.size(), 3u);
}

namespace {
// The bonded pairs of atoms by PDB serial, lower serial first.
std::set<std::pair<int, int>> BondedSerials(const CFragment& fragment)
{
    std::set<std::pair<int, int>> pairs;
    for (const auto& pLink : fragment.m_links) {
        const int a = pLink->AtomA()->m_pdbSerial;
        const int b = pLink->AtomB()->m_pdbSerial;
        // A link may name its atoms in either order; sorting each pair makes 5-4 and 4-5 equal, so
        // a test can state its bonds once.
        pairs.emplace(std::min(a, b), std::max(a, b));
    }
    return pairs;
}

using SerialPairs = std::set<std::pair<int, int>>;
} // namespace

TEST(ReadPDB, GroupsThatNoListOrConectCoversAreBondedByDistance)
{
    CEnvironmentGuard support("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR);
    // Three atoms each within bonding distance of the other two: the
    // component list of ethanol (EOH) bonds C1-C2 and C1-O only.
    const auto group = [](const char* residue, char chain, int thirdNumber) {
        return AtomLine(1, " C1 ", residue, chain, 1, 0.0, 0.0, 0.0, " C", "HETATM") +
               AtomLine(2, " C2 ", residue, chain, 1, 1.5, 0.0, 0.0, " C", "HETATM") +
               AtomLine(3, " O  ", residue, chain, thirdNumber, 1.0, 1.2, 0.0, " O", "HETATM");
    };
    struct Case
    {
        const char* what;
        std::string text;
        SerialPairs bonds;
    };
    const SerialPairs all = {{1, 2}, {1, 3}, {2, 3}};
    // Bonding by distance closes the triangle: C1-C2 is 1.5, C1-O 1.56 and C2-O 1.3 angstrom. A
    // result with fewer than three pairs therefore shows that another source was used or that a
    // residue border stopped it: the EOH template, a single CONECT record for the group, or the O
    // placed in residue 2.
    const Case cases[] = {
        {"no residue name", group("", ' ', 1), all},
        {"a name without HET record", group("UNL", 'A', 1), all},
        {"a HET group the dictionary lacks", "HET    XYZ  A   1       3\n" + group("XYZ", 'A', 1),
         all},
        {"a HET group of the dictionary",
         "HET    EOH  A   1       3\n" + group("EOH", 'A', 1),
         {{1, 2}, {1, 3}}},
        {"CONECT covers a group without HET record",
         group("UNL", 'A', 1) + "CONECT    1    2\n",
         {{1, 2}}},
        {"CONECT covers a HET group the dictionary lacks",
         "HET    XYZ  A   1       3\n" + group("XYZ", 'A', 1) + "CONECT    3    2\n",
         {{2, 3}}},
        {"two groups bond inside each only", group("UNL", 'A', 2), {{1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPdbRead read;
        Read(read, c.text);
        EXPECT_EQ(read.messages.Count(), 0u);
        EXPECT_EQ(BondedSerials(read.fragment), c.bonds);
        for (const auto& pLink : read.fragment.m_links)
            EXPECT_EQ(pLink->m_bondType, CLink::kSingle);
    }
}

namespace {
// Benzene's carbons as a group without HET record, serials from 1; the
// first `repeated` lines come `copies` times more after them, as a damaged
// file repeats them.
std::string BenzeneWithRepeatedLines(int repeated, int copies)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 6; ++i) {
        const std::string name = " C" + std::to_string(i + 1) + " ";
        // In a regular hexagon the side equals the radius, so neighbours are 1.39 apart and atoms
        // two places on are 2.41 apart, out of bonding reach; the ring itself gives six bonds.
        lines.push_back(AtomLine(i + 1, name.c_str(), "UNL", 'A', 1, 1.39 * std::cos(i * M_PI / 3),
                                 1.39 * std::sin(i * M_PI / 3), 0.0, " C", "HETATM"));
    }
    std::string text;
    for (const std::string& line : lines)
        text += line;
    // The copies come after all six originals, so the originals are met first and the copies are
    // the repeats. With 3 lines and 7 copies the text has 6 + 21 = 27 atoms.
    for (int copy = 0; copy < copies; ++copy)
        for (int i = 0; i < repeated; ++i)
            text += lines[static_cast<std::size_t>(i)];
    return text + "END\n";
}

// The warnings' texts that hold `part`.
int CountMessagesWith(const CMsgStack& messages, const char* part)
{
    const auto& records = messages.Records();
    return static_cast<int>(std::count_if(records.begin(), records.end(), [part](const auto& r) {
        return r.m_text.find(part) != std::string::npos;
    }));
}
} // namespace

TEST(ReadPDB, RepeatedAtomsTakeNoBondsByDistanceAndAreReportedOnce)
{
    // Repeated records load in time of the order of their number: bonded to
    // each other and to their neighbours, copies would close rings of every
    // size and give bonds as the square of their number.
    std::string repeated;
    for (int i = 0; i < 300; ++i)
        repeated += AtomLine(1, " C  ", "LIG", 'A', 1, 0.0, 0.0, 0.0, " C", "HETATM");
    // Both oxygens lie on a space diagonal, so their distance is 1.732 times the difference of the
    // arguments: 0 and 0.2 give 0.35, 0.39 and 0.41 give 0.035, 0 and 0.29 give 0.50. The first
    // two pairs are repeats; the third is not and is bonded.
    const auto pair = [](double first, double second) {
        return AtomLine(1, " O  ", "UNL", 'A', 1, first, -first, first, " O", "HETATM") +
               AtomLine(2, " O  ", "UNL", 'A', 1, second, -second, second, " O", "HETATM");
    };
    std::string scattered; // oxygens too far apart to bond
    for (int i = 0; i < 24; ++i)
        scattered += AtomLine(3 + i, " O  ", "UNL", 'A', 1, 10.0 + 3.0 * i, 0, 0, " O", "HETATM");
    struct Case
    {
        const char* what;
        std::string text;
        std::size_t atoms;
        std::size_t links;
        std::set<std::size_t> ringSizes;
        const char* warning; // held by the one warning; null for none
    };
    const Case cases[] = {
        {"300 copies of one atom", repeated + "END\n", 300, 0, {}, "bonds by distance: 299, "},
        {"a ring's first three lines eight times",
         BenzeneWithRepeatedLines(3, 7),
         27,
         6,
         {6},
         "by distance: 21, the first C1, serial 1."},
        {"alternate places 0.35 apart", pair(0.0, 0.2), 2, 0, {}, "by distance: 1, the first O, "},
        {"a repeat across cell borders in a group too large to compare pair by pair",
         pair(0.39, 0.41) + scattered,
         26,
         0,
         {},
         "by distance: 1, "},
        {"atoms 0.5 apart", pair(0.0, 0.29), 2, 1, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPdbRead read;
        Read(read, c.text);
        EXPECT_EQ(read.fragment.m_atoms.size(), c.atoms);
        EXPECT_EQ(read.fragment.m_links.size(), c.links);
        // Rings appear as groups with one parent per ring atom. A ring closed through copies would
        // show as a second size here, where the benzene case allows only 6.
        std::set<std::size_t> sizes;
        for (const auto& pMeta : read.fragment.m_metas)
            if (pMeta->IsClass(QV_CYCLE))
                sizes.insert(pMeta->NumberOfParents());
        EXPECT_EQ(sizes, c.ringSizes);
        EXPECT_EQ(read.messages.Count(), c.warning ? 1u : 0u);
        if (c.warning)
            EXPECT_EQ(CountMessagesWith(read.messages, c.warning), 1);
    }
}

// Copies of an amino acid's line are repeats as a hetero group's are,
// although a listed residue takes no bonds by distance.
TEST(ReadPDB, RepeatedAtomLinesOfAListedResidueWarnToo)
{
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += AtomLine(2, " CA ", "ALA", 'A', 1, 1.0, 2.0, 3.0, " C");
    CPdbRead read;
    Read(read, text + "END\n");
    EXPECT_EQ(read.fragment.m_atoms.size(), 50u);
    EXPECT_EQ(CountMessagesWith(read.messages, "bonds by distance: 49, the first CA, serial 2."),
              1);
}

// An atom takes bonds by distance up to its element's usual most, the
// nearest first, however many atoms crowd it.
TEST(ReadPDB, BondsByDistanceStopAtEachElementsUsualMost)
{
    const auto line = [](int serial, const char* name, double x, double y, double z) {
        // The second character of the name is the element's letter, so " H  " gives the
        // right-aligned " H"; the array ends in 0 because AtomLine takes a C string.
        const char element[3] = {' ', name[1], 0};
        return AtomLine(serial, name, "UNL", 'A', 1, x, y, z, element, "HETATM");
    };
    // A carbon with five hydrogens, the farthest at 1.12; an oxygen with three.
    const std::string crowded = line(1, " C  ", 0, 0, 0) + line(2, " H  ", 1.05, 0, 0) +
                                line(3, " H  ", -1.06, 0, 0) + line(4, " H  ", 0, 1.07, 0) +
                                line(5, " H  ", 0, -1.08, 0) + line(6, " H  ", 0, 0, 1.12) +
                                "TER\n" + line(7, " O  ", 10, 0, 0) + line(8, " H  ", 10.95, 0, 0) +
                                line(9, " H  ", 10, 0.96, 0) + line(10, " H  ", 10, 0, -1.0);
    CPdbRead read;
    Read(read, crowded + "END\n");
    ASSERT_EQ(read.fragment.m_atoms.size(), 10u);
    std::vector<std::size_t> bonds;
    std::vector<CCenter*> neighbors;
    for (const auto& pAtom : read.fragment.m_atoms)
        bonds.push_back(static_cast<std::size_t>(pAtom->GetNeighbors(neighbors)));
    // The carbon keeps its four nearest hydrogens, at 1.05 to 1.08, and the one at 1.12 goes
    // without; the oxygen keeps those at 0.95 and 0.96 and leaves the one at 1.0. The numbers
    // stand in the order of the lines.
    EXPECT_EQ(bonds, (std::vector<std::size_t>{4, 1, 1, 1, 1, 0, 2, 1, 1, 0}));

    // A cloud of carbons 0.25 apart: the repeats among them take no bonds,
    // the others at most four each.
    std::string cloud;
    int serial = 0;
    // Twelve steps on each axis make 12 * 12 * 12 = 1728 atoms. Neighbours at 0.25 are close
    // enough to count as repeats, so only part of the cloud may bond.
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 12; ++y)
            for (int z = 0; z < 12; ++z)
                cloud += line(++serial % 100000, " C  ", 0.25 * x, 0.25 * y, 0.25 * z);
    CPdbRead dense;
    Read(dense, cloud + "END\n");
    ASSERT_EQ(dense.fragment.m_atoms.size(), 1728u);
    std::size_t most = 0;
    for (const auto& pAtom : dense.fragment.m_atoms)
        most = std::max(most, static_cast<std::size_t>(pAtom->GetNeighbors(neighbors)));
    EXPECT_EQ(most, 4u);
    EXPECT_GT(dense.fragment.m_links.size(), 100u);
    EXPECT_EQ(CountMessagesWith(dense.messages, "were given no bonds by distance"), 1);
}

TEST(PDBModelsToRead, AtMostTheLimitWithAWarningBeyondIt)
{
    struct Case
    {
        int highest;
        int limit;
        int read;
    };
    // The answer is the smaller of the two numbers, and a message is given only when models are
    // left out: exactly at the limit there is none, one above it there is. Two billion models with
    // a limit of 3 give 3, and the message still names the full count.
    const Case cases[] = {
        {1, kPDBModelLimit, 1},
        {kPDBModelLimit, kPDBModelLimit, kPDBModelLimit},
        {kPDBModelLimit + 1, kPDBModelLimit, kPDBModelLimit},
        {2000000000, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.highest);
        CMsgStack messages;
        EXPECT_EQ(PDBModelsToRead(c.highest, messages, c.limit), c.read);
        EXPECT_EQ(messages.Count(), c.read < c.highest ? 1u : 0u);
        if (c.read < c.highest)
            EXPECT_EQ(CountMessagesWith(messages, ("the file holds " + std::to_string(c.highest) +
                                                   " models; the first " + std::to_string(c.read) +
                                                   " were read")
                                                      .c_str()),
                      1);
    }
    CMsgStack messages;
    EXPECT_EQ(PDBModelsToRead(kPDBModelLimit + 1, messages), kPDBModelLimit);
}

TEST(ReadPDB, CysteineSulfursWithinReachAreBridgedWithoutSsbond)
{
    struct Case
    {
        const char* first;  // residue of the first sulfur
        const char* second; // residue of the second
        double distance;    // angstrom
        bool bridged;
    };
    // The reach ends between 2.29 and 2.35 angstrom. The two sulfurs lie in different chains and
    // no SSBOND or CONECT record is given, so only their distance can join them. The sulfur of
    // methionine stays alone at 2.04, because a bridge needs a cysteine on both sides.
    const Case cases[] = {{"CYS", "CYS", 2.04, true},
                          {"CYS", "CYS", 2.29, true},
                          {"CYS", "CYS", 2.35, false},
                          {"CYS", "MET", 2.04, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.second) + " at " + std::to_string(c.distance));
        const std::string text =
            AtomLine(1, " CB ", c.first, 'A', 3, -1.8, 0.0, 0.0, " C") +
            AtomLine(2, " SG ", c.first, 'A', 3, 0.0, 0.0, 0.0, " S") +
            AtomLine(3, " CB ", c.second, 'B', 9, c.distance + 1.8, 0.0, 0.0, " C") +
            AtomLine(4, std::string(c.second) == "MET" ? " SD " : " SG ", c.second, 'B', 9,
                     c.distance, 0.0, 0.0, " S");
        CPdbRead read;
        Read(read, text);
        SerialPairs expected = {{1, 2}};
        if (std::string(c.second) == "CYS")
            expected.emplace(3, 4);
        if (c.bridged)
            expected.emplace(2, 4);
        EXPECT_EQ(BondedSerials(read.fragment), expected);
    }
}

// The one warning of repeats names the first of the file, not the first of
// a later group: groups are sorted out one after another.
TEST(ReadPDB, RepeatWarningNamesTheFirstRepeatOfTheFile)
{
    // O2 and N2 each lie 0.1 from the atom before them in their own residue, which makes two
    // repeats in two groups. The single warning adds them up and names serial 2, the earlier one
    // in the file.
    const std::string text = AtomLine(1, " O1 ", "UNL", 'A', 1, 0.0, 0.0, 0.0, " O", "HETATM") +
                             AtomLine(2, " O2 ", "UNL", 'A', 1, 0.1, 0.0, 0.0, " O", "HETATM") +
                             AtomLine(3, " N1 ", "UNL", 'A', 2, 9.0, 0.0, 0.0, " N", "HETATM") +
                             AtomLine(4, " N2 ", "UNL", 'A', 2, 9.1, 0.0, 0.0, " N", "HETATM") +
                             "END\n";
    CPdbRead read;
    Read(read, text);
    EXPECT_EQ(read.fragment.m_atoms.size(), 4u);
    EXPECT_EQ(read.messages.Count(), 1u);
    EXPECT_EQ(CountMessagesWith(read.messages, "by distance: 2, the first O2, serial 2."), 1);
}

TEST(ReadPDB, CysteineBridgesAreFoundAmongManySulfursInTheirListOrder)
{
    // Lone sulfurs, each its own cysteine: pairs within 2.3 angstrom across
    // the axes and either side of zero, chains of three, and pairs just out
    // of reach.  The bridges come in the order of the sulfurs' pairs.
    const double places[][3] = {{0.0, 0.0, 0.0},     {2.25, 0.0, 0.0},    {4.5, 0.0, 0.0},
                                {-2.2, 0.0, 0.0},    {40.0, -1.3, -1.3},  {40.0, 0.0, 0.0},
                                {-50.0, 20.0, 7.0},  {-50.0, 20.0, 9.31}, {-50.0, 22.29, 7.0},
                                {100.0, 100.0, 0.0}, {101.3, 101.3, 1.3}, {7.0, 7.0, 7.0}};
    std::string text;
    for (int i = 0; i < static_cast<int>(std::size(places)); ++i)
        text += AtomLine(i + 1, " SG ", "CYS", 'A', i + 1, places[i][0], places[i][1], places[i][2],
                         " S");
    CPdbRead read;
    Read(read, text);
    std::vector<std::pair<int, int>> bridges;
    for (const auto& pLink : read.fragment.m_links)
        bridges.emplace_back(pLink->AtomA()->m_pdbSerial, pLink->AtomB()->m_pdbSerial);
    // Sulfurs 1, 2 and 3 form a chain with steps of 2.25, and 4 joins 1 at 2.2 on the negative
    // side. 5-6 are 1.84 and 10-11 are 2.25 apart across several axes; 7-9 at 2.29 is in reach,
    // 7-8 at 2.31 is not. Sorted by the first serial and then the second, these are the six
    // bridges.
    EXPECT_EQ(bridges,
              (std::vector<std::pair<int, int>>{{1, 2}, {1, 4}, {2, 3}, {5, 6}, {7, 9}, {10, 11}}));
}

TEST(ReadPDB, TheFivePrimeTerminalPhosphateOxygenBondsToItsPhosphorus)
{
    // The fourth oxygen, 1.56 from P, is written under two names; both must lead to the same four
    // bonds around the phosphorus.
    for (const char* name : {" OP3", " O3P"}) {
        SCOPED_TRACE(name);
        const std::string text = AtomLine(1, " P  ", "  C", 'A', 1, 0, 0, 0, " P") +
                                 AtomLine(2, " OP1", "  C", 'A', 1, 1.5, 0, 0, " O") +
                                 AtomLine(3, " OP2", "  C", 'A', 1, 0, 1.5, 0, " O") +
                                 AtomLine(4, name, "  C", 'A', 1, -0.9, -0.9, -0.9, " O") +
                                 AtomLine(5, " O5'", "  C", 'A', 1, 0, 0, 1.6, " O");
        CPdbRead read;
        Read(read, text);
        EXPECT_EQ(BondedSerials(read.fragment), (SerialPairs{{1, 2}, {1, 3}, {1, 4}, {1, 5}}));
        for (const auto& pLink : read.fragment.m_links)
            if (pLink->AtomB()->m_pdbSerial == 4 || pLink->AtomA()->m_pdbSerial == 4)
                EXPECT_EQ(pLink->m_bondType, CLink::kSingle);
    }
}

TEST(ReadPDB, RingsArePerceivedOnlyBelowThirtyThousandAtoms)
{
    // The limit is strict: 29,999 atoms still get their ring group, 30,000 do not. Waters fill up
    // the number; they are placed on a 4 angstrom grid at z = 50, away from the ring, so that they
    // change nothing but the count.
    for (const int atoms : {29999, 30000}) {
        std::string text;
        for (int i = 0; i < 6; ++i)
            text += AtomLine(i + 1, " C  ", "UNL", ' ', 1, 1.4 * std::cos(i * M_PI / 3),
                             1.4 * std::sin(i * M_PI / 3), 0, " C", "HETATM");
        for (int i = 6; i < atoms; ++i)
            text += AtomLine(i + 1, " O  ", "HOH", 'W', i, (i % 200) * 4.0, (i / 200) * 4.0, 50.0,
                             " O", "HETATM");
        // The six CONECT bonds close the ring 1-2-3-4-5-6 themselves, so it is there for both
        // sizes and only the perception differs.
        text += "CONECT    1    2    6\nCONECT    2    3\nCONECT    3    4\n"
                "CONECT    4    5\nCONECT    5    6\n";
        CPdbRead read;
        Read(read, text);
        ASSERT_EQ(static_cast<int>(read.fragment.m_atoms.size()), atoms);
        EXPECT_EQ(CountClass(read.fragment, QV_CYCLE), atoms < 30000 ? 1 : 0) << atoms;
    }
}

TEST(CPDBDictionary, ChainNumbersAndSerialLookup)
{
    // Letters count from 1 without regard to case; the other characters tried give 0, which stands
    // for no chain number.
    EXPECT_EQ(CPDBDictionary::ChainNumber('A'), 1);
    EXPECT_EQ(CPDBDictionary::ChainNumber('z'), 26);
    EXPECT_EQ(CPDBDictionary::ChainNumber('~'), 0);
    EXPECT_EQ(CPDBDictionary::ChainNumber('1'), 0);
    CFragment fragment;
    // Serials with gaps, in ascending order: the lookup answers the index in the atom list, so
    // serial 9 is at 2, and -1 for serials that no atom has.
    for (int serial : {3, 5, 9})
        fragment.AddAtom(6, 4, 0, serial, 0, 0)->m_pdbSerial = serial;
    CPDBDictionary dictionary;
    EXPECT_EQ(dictionary.FindAtomBySerial(9, fragment), 2);
    EXPECT_EQ(dictionary.FindAtomBySerial(3, fragment), 0);
    EXPECT_EQ(dictionary.FindAtomBySerial(4, fragment), -1);
    EXPECT_EQ(dictionary.FindAtomBySerial(0, fragment), -1);
    // The second call names the same pair the other way round and the third an index past the
    // three atoms; both leave the single link as it is. Type 7 is the provisional one that a
    // complete read replaces.
    CPDBDictionary::BondAtomsByIndex(0, 1, fragment);
    CPDBDictionary::BondAtomsByIndex(1, 0, fragment);
    CPDBDictionary::BondAtomsByIndex(1, 3, fragment);
    ASSERT_EQ(fragment.m_links.size(), 1u);
    EXPECT_EQ(fragment.m_links[0]->m_bondType, 7);
}

TEST(ClassifyResidue, StandardNamesHetGroupsAndModifiedResidues)
{
    CPDBDictionary dictionary;
    dictionary.m_hetNames["HEM"] = "HEME";
    // A modified residue is known by name, chain and number together and takes the class of the
    // standard residue it stands for: MSE at A 7 counts as MET, the same name in chain B does not.
    // XXX points to ZZZ, which is no standard residue, and so gets no class. The case of the name
    // does not matter.
    dictionary.m_modifiedResidues.push_back({"MSE", 'A', 7, "MET"});
    dictionary.m_modifiedResidues.push_back({"XXX", 'A', 8, "ZZZ"});
    EXPECT_EQ(ClassifyResidue(dictionary, 'A', "ala", 1), kResidueAminoAcid);
    EXPECT_EQ(ClassifyResidue(dictionary, 'A', "U", 1), kResidueNucleotide);
    EXPECT_EQ(ClassifyResidue(dictionary, 'A', "hem", 1), kResidueHet);
    EXPECT_EQ(ClassifyResidue(dictionary, 'A', "MSE", 7), kResidueAminoAcid);
    EXPECT_EQ(ClassifyResidue(dictionary, 'B', "MSE", 7), kResidueNone);
    EXPECT_EQ(ClassifyResidue(dictionary, 'A', "XXX", 8), kResidueNone);
    EXPECT_EQ(ClassifyResidue(dictionary, 'A', "HOH", 1), kResidueNone);
}

namespace {
// Tiled dipeptides with an acetate and its CONECT record every tenth tile,
// on a grid 8 angstrom apart.
struct CTileAtom
{
    const char* name;
    const char* residue;
    // Added to the tile's residue number: the GLY atoms have 1 and come out as the residue after
    // their ALA.
    int numberOffset;
    double x, y, z;
    // Empty where the name's alignment has to give the element.
    const char* element;
    const char* record;
};
// The coordinates are those of kDipeptide. Carbon and nitrogen inside a tile are near enough for a
// peptide bond, while the next tile, 8 angstrom away, is out of the 3 angstrom reach, so
// neighbouring tiles stay separate.
constexpr CTileAtom kTile[] = {
    {" N  ", "ALA", 0, -0.966, 0.493, 1.5, " N", "ATOM"},
    {" CA ", "ALA", 0, 0.257, 0.418, 0.692, "", "ATOM"},
    {" C  ", "ALA", 0, -0.094, 0.017, -0.716, "", "ATOM"},
    {" O  ", "ALA", 0, -1.056, -0.682, -0.923, "", "ATOM"},
    {" CB ", "ALA", 0, 1.204, -0.620, 1.296, "", "ATOM"},
    {" N  ", "GLY", 1, 0.661, 0.435, -1.7, " N", "ATOM"},
    {" CA ", "GLY", 1, 0.386, 0.056, -3.078, "", "ATOM"},
    {" C  ", "GLY", 1, 1.445, 0.596, -4.017, "", "ATOM"},
    {" O  ", "GLY", 1, 2.339, 1.321, -3.586, "", "ATOM"},
};
// The acetate of the template test moved by 4 along x, half the grid step, so it stands between
// two tiles.
constexpr CTileAtom kAcetate[] = {
    {" C  ", "ACT", 0, 4.0, 0.0, 0.0, " C", "HETATM"},
    {" O  ", "ACT", 0, 5.25, 0.0, 0.0, " O", "HETATM"},
    {" OXT", "ACT", 0, 3.4, 1.1, 0.0, " O", "HETATM"},
    {" CH3", "ACT", 0, 3.2, -1.3, 0.0, " C", "HETATM"},
};

// Tile t holds the residues 2t + 1 and 2t + 2, and every tenth tile an acetate numbered 900 + t,
// so tile 10 has 21, 22 and 910. Serials run on without a gap: tile 0 takes 1 to 9 for its peptide
// and 10 to 13 for its acetate. CONECT lines are collected apart, since they follow all atoms in
// the text.
std::string TiledPeptides(int tiles)
{
    std::string text = "HET    ACT  A   1       4\nHETNAM     ACT ACETATE ION\n";
    std::string conect;
    int serial = 0;
    const auto add = [&](const CTileAtom& atom, int number, char chain, double ox, double oy) {
        ++serial;
        text += AtomLine(serial, atom.name, atom.residue, chain, number + atom.numberOffset,
                         ox + atom.x, oy + atom.y, atom.z, atom.element, atom.record);
    };
    for (int tile = 0; tile < tiles; ++tile) {
        // Fifty tiles make a row, and the integer division moves on to the next one. The chain
        // letter changes after 500 tiles, when the peptide numbers have reached 1000.
        const double ox = (tile % 50) * 8.0;
        const double oy = (tile / 50) * 8.0;
        const char chain = static_cast<char>('A' + tile / 500);
        for (const CTileAtom& atom : kTile)
            add(atom, 2 * tile + 1, chain, ox, oy);
        if (tile % 10 == 0) {
            const int first = serial + 1;
            for (const CTileAtom& atom : kAcetate)
                add(atom, 900 + tile, chain, ox, oy);
            AppendFormat(conect, "CONECT%5d%5d%5d%5d\n", first, first + 1, first + 2, first + 3);
        }
    }
    return text + conect + "END\n";
}

// Every atom, bond and group of a read as text lines, neighbours by index.
std::vector<std::string> Describe(const CFragment& fragment)
{
    std::vector<std::string> lines;
    // Pointers differ between two reads, so atoms are named by their index. The search is linear
    // for each bond end and group member, which suits the few thousand atoms described here at
    // most; -1 stands for a parent that is no atom.
    const auto indexOf = [&fragment](const CEntity* pEntity) {
        for (std::size_t i = 0; i < fragment.m_atoms.size(); ++i)
            if (fragment.m_atoms[i].get() == pEntity)
                return static_cast<int>(i);
        return -1;
    };
    for (const auto& pAtom : fragment.m_atoms) {
        std::string line;
        const CMeta* pResidue = pAtom->Residue();
        FormatString(line, "atom %s %d %d %d %d %.3f %.3f %.3f %s", pAtom->m_name.c_str(),
                     pAtom->m_element, pAtom->m_hybrid, pAtom->m_segment, pAtom->m_pdbSerial,
                     pAtom->GetX(), pAtom->GetY(), pAtom->GetZ(),
                     pResidue != nullptr ? pResidue->m_name.c_str() : "-");
        lines.push_back(line);
    }
    for (const auto& pLink : fragment.m_links) {
        std::string line;
        FormatString(line, "bond %s %d %d %d %.4f", pLink->m_name.c_str(), pLink->m_bondType,
                     indexOf(pLink->AtomA()), indexOf(pLink->AtomB()), pLink->m_length);
        lines.push_back(line);
    }
    for (const auto& pMeta : fragment.m_metas) {
        std::string line;
        FormatString(line, "group %s %llx %d", pMeta->m_name.c_str(),
                     static_cast<unsigned long long>(pMeta->GetClass()),
                     static_cast<int>(pMeta->NumberOfParents()));
        for (const CEntity* pParent : pMeta->Parents())
            AppendFormat(line, " %d", indexOf(pParent));
        lines.push_back(line);
    }
    return lines;
}
} // namespace

// A large file takes its atoms and bonds from other memory than a small one;
// the molecule read must not tell them apart.  Comment records make the same
// molecule a large file.
TEST(ReadPDB, ALargeFileGivesTheSameMoleculeAsASmallOne)
{
    const std::string small = TiledPeptides(60);
    std::string padding;
    // The comment lines come before the molecule and reach at least 600 KB; they hold no atom, so
    // a difference between the two descriptions can only come from the way a large file is read.
    while (padding.size() < 600 * 1024)
        padding +=
            "REMARK   1 PADDING TO MAKE THE FILE LARGE                                     \n";
    CPdbRead smallRead;
    Read(smallRead, small);
    CPdbRead largeRead;
    Read(largeRead, padding + small);
    ASSERT_EQ(smallRead.fragment.m_atoms.size(), 9u * 60 + 4 * 6);
    ASSERT_GT(smallRead.fragment.m_links.size(), 400u);
    EXPECT_EQ(Describe(largeRead.fragment), Describe(smallRead.fragment));
}

// Every atom's number and hybrid and every bond's length and frame, bit for bit.
std::vector<std::string> DescribeFrames(const CFragment& fragment)
{
    std::vector<std::string> lines;
    for (const auto& pAtom : fragment.m_atoms)
        lines.push_back("atom " + std::to_string(pAtom->m_serial) + " " +
                        std::to_string(pAtom->m_hybrid) + " " + std::to_string(pAtom->m_segment));
    for (const auto& pLink : fragment.m_links) {
        std::string line;
        // %a prints doubles in hexadecimal and loses no bit, so equal lines mean equal values
        // where rounded decimals could hide a difference in the last digit.
        AppendFormat(line, "bond %a %d", pLink->m_length, static_cast<int>(pLink->FrameKind()));
        for (const double value : pLink->Frame())
            AppendFormat(line, " %a", value);
        lines.push_back(line);
    }
    return lines;
}

// A read too large for ring perception numbers its atoms, gives their hybrids,
// frames its bonds and numbers its segments in one walk; the result must be
// that of the passes over the whole molecule, for bonds made in any order: CONECT bonds (made
// first) between the first and the last atoms and across the list, residue
// bonds, and double bonds framed from their neighbours.
TEST(ReadPDB, ALargeReadNumbersHybridsFramesAndSegmentsAsTheWholeMoleculePassesDo)
{
    CEnvironmentGuard support("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR);
    // 3400 tiles give 3400 * 9 + 340 * 4 = 31,960 atoms, so the acetates added below start at
    // serial 31961 and index 31960.
    std::string text = TiledPeptides(3400);
    // Acetates whose oxygen comes before its carbon: the C=O bond's frame
    // then comes from the later atom's hybrid and neighbours.
    std::string acetates;
    for (int k = 0; k < 3; ++k) {
        const int serial = 31961 + 4 * k;
        const double x = 10.0 * k;
        acetates +=
            AtomLine(serial, " O  ", "ACT", 'Z', k + 1, x + 1.25, 0.0, 0.0, " O", "HETATM") +
            AtomLine(serial + 1, " C  ", "ACT", 'Z', k + 1, x, 0.0, 0.0, " C", "HETATM") +
            AtomLine(serial + 2, " OXT", "ACT", 'Z', k + 1, x - 0.6, 1.1, 0.0, " O", "HETATM") +
            AtomLine(serial + 3, " CH3", "ACT", 'Z', k + 1, x - 0.8, -1.3, 0.0, " C", "HETATM");
    }
    // The first CONECT record stands right after the last atom, so the acetates join the atoms in
    // serial order; the three long bonds go behind the other CONECT records, just before END.
    text.insert(text.find("CONECT"), acetates);
    text.insert(text.rfind("END\n"), "CONECT    1 30960\nCONECT 15001 30950\nCONECT 30958    2\n");
    CPdbRead read;
    Read(read, text);
    ASSERT_GE(read.fragment.m_atoms.size(), 30000u); // past the ring perception
    ASSERT_EQ(read.fragment.m_atoms.size(), 9u * 3400 + 4 * 340 + 12);
    EXPECT_EQ(read.fragment.m_atoms[31960]->m_name, "O"); // the first acetate's oxygen
    const std::vector<std::string> walked = DescribeFrames(read.fragment);
    int doubles = 0;
    for (const auto& pLink : read.fragment.m_links)
        doubles += pLink->m_bondType == CLink::kDouble ? 1 : 0;
    EXPECT_GT(doubles, 6000);
    // Stale values the passes must overwrite.
    const int segments = read.fragment.m_numberOfSegments;
    EXPECT_GT(segments, 3000);
    for (const auto& pAtom : read.fragment.m_atoms) {
        pAtom->m_serial = -1;
        pAtom->m_segment = 0;
        pAtom->SetHybrid(0);
    }
    const double reference[3] = {0.3, 0.4, 0.5};
    for (const auto& pLink : read.fragment.m_links) {
        pLink->SetFrameReference(reference);
        pLink->m_length = 0.0;
    }
    // The hybrids come first because the frames of double bonds, which UpdateLinks sets again,
    // depend on them.
    AssignPDBHybrids(read.fragment);
    read.fragment.NumberAtoms();
    read.fragment.UpdateLinks();
    EXPECT_EQ(read.fragment.RenumberSegments(), segments);
    EXPECT_EQ(walked, DescribeFrames(read.fragment));
}

// The builder deletes atoms one at a time; a large read's entities must
// delete so too, before and after the copy the undo keeps, and outlive the
// read.
TEST(ReadPDB, AtomsOfALargeReadDeleteOneByOne)
{
    const std::string text = TiledPeptides(400); // entities over more than one arena block
    CPDBDictionary dictionary;
    // A CGeometry in place of CPdbRead's plain fragment, for the Assign copy and the RemoveAtom
    // calls below.
    CGeometry geometry;
    CMsgStack messages;
    CTextStream in(text);
    ReadPDB(dictionary, in.Stream(), 1, geometry, messages);
    ASSERT_EQ(geometry.m_atoms.size(), 9u * 400 + 4 * 40);
    // The read's arena is gone: atoms added later come from the heap.
    geometry.AddNamedAtom("Xe1", 54, 0, 0, -20.0, 0.0, 0.0);
    CGeometry saved;
    saved.Assign(geometry);
    const std::vector<std::string> before = Describe(saved);
    const auto heavyAtoms = [&geometry] {
        return std::count_if(geometry.m_atoms.begin(), geometry.m_atoms.end(),
                             [](const auto& pAtom) { return pAtom->m_element > 1; });
    };
    const auto heavyBefore = heavyAtoms();
    constexpr int kDeletions = 150;
    for (int i = 0; i < kDeletions; ++i) {
        // Multiplying by 7919 spreads the picks over the list and keeps them the same in each run.
        // The current size is used because the list gets shorter; the loop below moves on to the
        // next atom heavier than hydrogen and wraps at the end.
        std::size_t at = (static_cast<std::size_t>(i) * 7919) % geometry.m_atoms.size();
        while (geometry.m_atoms[at]->m_element <= 1)
            at = (at + 1) % geometry.m_atoms.size();
        RemoveAtom(geometry, geometry.m_atoms[at].get());
    }
    EXPECT_LE(heavyAtoms(), heavyBefore - kDeletions);
    for (const auto& pLink : geometry.m_links) {
        EXPECT_FALSE(pLink->AtomA()->IsDeleting());
        EXPECT_FALSE(pLink->AtomB()->IsDeleting());
    }
    // Clearing the original shows that the copy owns its entities: its description must be the
    // same after the deletions and after this.
    geometry.Clear();
    EXPECT_EQ(Describe(saved), before);
}

// A read without the bonding gives the atoms, residues and messages of the
// complete read (but the component dictionary's, which only the bonding
// opens), and no bond, not even a CONECT record's.
TEST(ReadPDB, WithoutBondsTheAtomsAndResiduesAreThoseOfTheCompleteRead)
{
    // The two lines added after the tiles put no atom into the expected count: the first is cut at
    // 40 characters, before its coordinates end, and the second has location B. They give both
    // reads messages to compare.
    const std::string text =
        "HEADER    TEST\n" + TiledPeptides(30) +
        AtomLine(999, " C  ", "UNL", 'B', 5, 1.0, 2.0, 3.0).substr(0, 40) + "\n" +
        AtomLine(998, " O  ", "HOH", 'B', 6, 0.0, 0.0, 0.0, " O", "HETATM", 'B');
    // Hybrids, segments and rings are left out here, since they depend on bonds that one of the
    // two reads does not have.
    const auto describe = [](const CFragment& fragment) {
        std::vector<std::string> lines;
        for (const auto& pAtom : fragment.m_atoms) {
            const CMeta* pResidue = pAtom->Residue();
            std::string line;
            FormatString(line, "%s %d %d %.3f %.3f %.3f %s", pAtom->m_name.c_str(),
                         pAtom->m_element, pAtom->m_pdbSerial, pAtom->GetX(), pAtom->GetY(),
                         pAtom->GetZ(), pResidue != nullptr ? pResidue->m_name.c_str() : "-");
            lines.push_back(line);
        }
        for (const auto& pMeta : fragment.m_metas)
            if (pMeta->IsClass(QV_RESIDUE | QV_PEPTIDE | QV_NUCLEOTIDE | QV_HET))
                lines.push_back(pMeta->m_name + " " + std::to_string(pMeta->NumberOfParents()));
        return lines;
    };
    const auto messages = [](const CMsgStack& stack) {
        std::vector<std::string> texts;
        for (const CMsgRecord& record : stack.Records())
            if (record.m_text.find("dictionary") == std::string::npos)
                texts.push_back(std::to_string(record.m_line) + ": " + record.m_text);
        return texts;
    };
    CPdbRead complete;
    Read(complete, text);
    CPdbRead atomsOnly;
    CTextStream in(text);
    atomsOnly.result = ReadPDB(atomsOnly.dictionary, in.Stream(), 1, atomsOnly.fragment,
                               atomsOnly.messages, PDBBonds::Skip);
    ASSERT_EQ(complete.fragment.m_atoms.size(), 9u * 30 + 4 * 3);
    EXPECT_FALSE(complete.fragment.m_links.empty());
    EXPECT_TRUE(atomsOnly.fragment.m_links.empty());
    EXPECT_EQ(atomsOnly.result, complete.result);
    EXPECT_EQ(describe(atomsOnly.fragment), describe(complete.fragment));
    EXPECT_EQ(messages(atomsOnly.messages), messages(complete.messages));
    EXPECT_FALSE(atomsOnly.messages.Records().empty());
}
