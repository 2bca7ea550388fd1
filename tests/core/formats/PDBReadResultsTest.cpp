// Whole results of PDB reads of awkward files, held against results kept in
// tests/data/pdb/reads: every atom, bond (in order, with its type and name),
// residue and message.  Each file is read from a disk file, from memory and
// from lines read once, which must all give the kept result.

#include "core/biopolymers/PDBDictionary.h"
#include "core/formats/PDBLines.h"
#include "core/formats/ReadPDB.h"
#include "core/formats/TextFields.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Residue.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include "EnvironmentGuard.h"
#include "TempDir.h"
#include "TextStream.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// The caller places the atom name itself: " CA" is padded to " CA " and starts in column 14, while
// "1HB" starts in column 13. The default element leaves columns 77-78 blank.
std::string Atom(const char* record, int serial, const char* name, const char* residue, char chain,
                 int number, char insertion, double x, double y, double z, const char* element = "",
                 char alternate = ' ')
{
    std::string line;
    // The widths put the serial in columns 7-11, the name in 13-16, the alternate location in 17,
    // the residue number in 23-26, the insertion code in 27, and x, y and z in 31-54. They are
    // minimum widths, so a longer value, such as a serial above 99999, would push all later fields
    // to the right.
    FormatString(line, "%-6s%5d %-4s%c%3s %c%4d%c   %8.3f%8.3f%8.3f  1.00  0.00          %2s\n",
                 record, serial, name, alternate, residue, chain, number, insertion, x, y, z,
                 element);
    return line;
}

// An alanine at an offset along x, its atoms from `serial` on.
std::string Alanine(int serial, char chain, int number, char insertion, double ox,
                    bool withHydrogens = false)
{
    std::string text =
        Atom("ATOM", serial, " N", "ALA", chain, number, insertion, ox - 0.966, 0.493, 1.5, " N") +
        Atom("ATOM", serial + 1, " CA", "ALA", chain, number, insertion, ox + 0.257, 0.418, 0.692,
             " C") +
        Atom("ATOM", serial + 2, " C", "ALA", chain, number, insertion, ox - 0.094, 0.017, -0.716,
             " C") +
        Atom("ATOM", serial + 3, " O", "ALA", chain, number, insertion, ox - 1.056, -0.682, -0.923,
             " O") +
        Atom("ATOM", serial + 4, " CB", "ALA", chain, number, insertion, ox + 1.204, -0.62, 1.296,
             " C");
    // Hydrogens take the serials from serial + 5 to serial + 8, so a residue with them uses nine
    // numbers and the next one must start nine later, as with 1, 10 and 19 in Cases(). The two
    // beta hydrogens are spelled differently, one with its digit first and one with it last.
    if (withHydrogens)
        text += Atom("ATOM", serial + 5, " H", "ALA", chain, number, insertion, ox - 1.9, 0.8, 1.2,
                     " H") +
                Atom("ATOM", serial + 6, " HA", "ALA", chain, number, insertion, ox + 0.6, 1.4, 0.5,
                     " H") +
                Atom("ATOM", serial + 7, "1HB", "ALA", chain, number, insertion, ox + 2.1, -0.2,
                     1.7, " H") +
                Atom("ATOM", serial + 8, "HB2", "ALA", chain, number, insertion, ox + 0.8, -1.2,
                     2.1, " H");
    return text;
}

// Turns a whole read into text, so that one string comparison covers the result code, atoms,
// bonds, residues and messages, with their order. A change to any format here makes the kept files
// out of date.
std::string Describe(int result, const CFragment& fragment, const CMsgStack& messages)
{
    // Links and metas point to their atoms, and addresses differ from run to run, so atoms are
    // written as their positions in m_atoms.
    std::unordered_map<const CEntity*, int> index;
    for (std::size_t i = 0; i < fragment.m_atoms.size(); ++i)
        index[fragment.m_atoms[i].get()] = static_cast<int>(i);
    std::string text = "result " + std::to_string(result) + "\n";
    for (const auto& pAtom : fragment.m_atoms) {
        double xyz[3];
        pAtom->GetPosition(xyz);
        AppendFormat(text, "atom %s %d %d %d %.3f %.3f %.3f\n", pAtom->m_name.c_str(),
                     pAtom->m_element, pAtom->m_hybrid, static_cast<int>(pAtom->m_pdbSerial),
                     xyz[0], xyz[1], xyz[2]);
    }
    // Both ends are taken to be atoms of this fragment: operator[] would add an unknown one with
    // the value 0, which reads as the first atom.
    for (const auto& pLink : fragment.m_links)
        AppendFormat(text, "bond %s %d %d %d\n", pLink->m_name.c_str(), index[pLink->AtomA()],
                     index[pLink->AtomB()], pLink->m_bondType);
    for (const auto& pMeta : fragment.m_metas) {
        AppendFormat(text, "meta %s", pMeta->m_name.c_str());
        // The class test must come before the cast below, as only these metas are treated as
        // CResidue. Others are written with just their name and atoms.
        if (pMeta->IsClass(QV_PEPTIDE) || pMeta->IsClass(QV_NUCLEOTIDE) || pMeta->IsClass(QV_HET)) {
            const auto& residue = static_cast<const CResidue&>(*pMeta);
            AppendFormat(text, " residue %s %d", residue.m_residueName.c_str(),
                         static_cast<int>(residue.m_chain));
        }
        // Parents that are not atoms of the fragment are left out. Testing with count first keeps
        // the lookup from adding them to the map as atom 0.
        for (const CEntity* pParent : pMeta->Parents())
            if (index.count(pParent) != 0)
                AppendFormat(text, " %d", index[pParent]);
        text += "\n";
    }
    for (const CMsgRecord& record : messages.Records())
        AppendFormat(text, "message %d %s\n", static_cast<int>(record.m_line),
                     record.m_text.c_str());
    return text;
}

// The dictionary, fragment and messages are new for each call, so no atoms or messages from one
// read can show up in the description of the next.
std::string ReadFromStream(CStream& stream, int model)
{
    CPDBDictionary dictionary;
    CFragment fragment;
    CMsgStack messages;
    const int result = ReadPDB(dictionary, stream, model, fragment, messages);
    return Describe(result, fragment, messages);
}

// Takes the other ReadPDB overload: the text is first read into CPDBLines, and the structure is
// then built from those lines instead of from the stream.
std::string ReadFromLines(const std::string& file, int model)
{
    CTextStream in(file);
    CPDBLines lines;
    // This text cannot pass for a real result, since Describe starts its text with "result ". A
    // failure here therefore shows up as a mismatch in the caller's comparison.
    if (!lines.Read(in.Stream()))
        return "lines not read";
    CPDBDictionary dictionary;
    CFragment fragment;
    CMsgStack messages;
    const int result = ReadPDB(dictionary, lines, model, fragment, messages);
    return Describe(result, fragment, messages);
}

// A file that is missing or cannot be opened gives an empty string, not an error, so the caller
// has to check for that before comparing.
std::string Kept(const std::string& name)
{
    std::ifstream in(std::string(QUORVAT_TEST_DATA_DIR) + "/pdb/reads/" + name + ".txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The name is used three times: for the kept result, for the temporary .pdb file and for the
// failure trace. It must therefore be unique among the cases and valid as a file name.
struct CReadCase
{
    const char* name;
    std::string file;
    int model;
};

std::vector<CReadCase> Cases()
{
    // The HET record announces four atoms for ACT in chain A, number 901, which agrees with the
    // four acetate records below.
    const std::string het = "HET    ACT  A 901       4\nHETNAM     ACT ACETATE ION\n";
    // The atoms lie at bonding distances from the first one: 1.25 to O, about 1.25 to OXT and
    // about 1.53 to CH3.
    const std::string acetate =
        Atom("HETATM", 20, " C", "ACT", 'A', 901, ' ', 4.0, 0.0, 0.0, " C") +
        Atom("HETATM", 21, " O", "ACT", 'A', 901, ' ', 5.25, 0.0, 0.0, " O") +
        Atom("HETATM", 22, " OXT", "ACT", 'A', 901, ' ', 3.4, 1.1, 0.0, " O") +
        Atom("HETATM", 23, " CH3", "ACT", 'A', 901, ' ', 3.2, -1.3, 0.0, " C");
    // LIG gets no HET or HETNAM record. Its chlorine is named " CL", starting in column 14 as a
    // one-letter element would, while the element field says CL.
    const std::string ligand = Atom("HETATM", 30, " C1", "LIG", 'B', 1, ' ', 10.0, 0.0, 0.0, " C") +
                               Atom("HETATM", 31, " C2", "LIG", 'B', 1, ' ', 11.5, 0.0, 0.0, " C") +
                               Atom("HETATM", 32, " O1", "LIG", 'B', 1, ' ', 12.2, 1.1, 0.0, " O") +
                               Atom("HETATM", 33, " CL", "LIG", 'B', 1, ' ', 9.3, -1.6, 0.0, "CL");
    // O3' comes before C3' here, and the second residue has no sugar atoms apart from O5'. The O3'
    // of the first residue is about 1.53 from the P of the second, so the two are within linking
    // distance.
    const std::string nucleotide =
        Atom("ATOM", 1, " P", "  A", 'C', 1, ' ', 0.0, 0.0, 0.0, " P") +
        Atom("ATOM", 2, " OP1", "  A", 'C', 1, ' ', 1.48, 0.0, 0.0, " O") +
        Atom("ATOM", 3, " OP2", "  A", 'C', 1, ' ', -0.5, 1.4, 0.0, " O") +
        Atom("ATOM", 4, " O5'", "  A", 'C', 1, ' ', -0.6, -0.8, 1.2, " O") +
        Atom("ATOM", 5, " C5'", "  A", 'C', 1, ' ', -0.2, -0.6, 2.6, " C") +
        Atom("ATOM", 6, " C4'", "  A", 'C', 1, ' ', -1.0, -1.5, 3.5, " C") +
        Atom("ATOM", 7, " O3'", "  A", 'C', 1, ' ', -1.2, -3.4, 4.9, " O") +
        Atom("ATOM", 8, " C3'", "  A", 'C', 1, ' ', -0.6, -2.9, 3.7, " C") +
        Atom("ATOM", 9, " P", "  T", 'C', 2, ' ', -2.0, -4.6, 5.4, " P") +
        Atom("ATOM", 10, " OP1", "  T", 'C', 2, ' ', -1.5, -5.9, 5.0, " O") +
        Atom("ATOM", 11, " O5'", "  T", 'C', 2, ' ', -3.4, -4.3, 4.7, " O") +
        Atom("ATOM", 12, " C7", "  T", 'C', 2, ' ', -5.0, -6.0, 3.0, " C") +
        Atom("ATOM", 13, " C5", "  T", 'C', 2, ' ', -4.2, -5.6, 4.1, " C");
    // The alternate locations come in both orders, A before B for CA and B before A for CB. The
    // CONECT records include a serial that no atom has (99), one without partners (32) and a pair
    // given from both sides (30 and 31). In second_model the alanine is shifted by 0.5, so N has x
    // -0.466 in model 2 against -0.966 in model 1, which shows which one was read. The explicit
    // length 28 keeps the zero byte and the x after it, and the last record stops after column 60
    // with no line end.
    return {
        {"alternate_locations",
         Atom("ATOM", 1, " N", "ALA", 'A', 1, ' ', -0.966, 0.493, 1.5, " N") +
             Atom("ATOM", 2, " CA", "ALA", 'A', 1, ' ', 0.257, 0.418, 0.692, " C", 'A') +
             Atom("ATOM", 3, " CA", "ALA", 'A', 1, ' ', 0.3, 0.5, 0.7, " C", 'B') +
             Atom("ATOM", 4, " C", "ALA", 'A', 1, ' ', -0.094, 0.017, -0.716, " C") +
             Atom("ATOM", 5, " O", "ALA", 'A', 1, ' ', -1.056, -0.682, -0.923, " O") +
             Atom("ATOM", 6, " CB", "ALA", 'A', 1, ' ', 1.204, -0.62, 1.296, " C", 'B') +
             Atom("ATOM", 7, " CB", "ALA", 'A', 1, ' ', 1.2, -0.6, 1.3, " C", 'A'),
         1},
        {"insertion_codes",
         Alanine(1, 'A', 52, ' ', 0.0) + Alanine(6, 'A', 52, 'A', 3.8) +
             Alanine(11, 'A', 52, 'B', 7.6) + Alanine(16, 'A', 53, ' ', 11.4),
         1},
        {"missing_atoms",
         Alanine(1, 'A', 1, ' ', 0.0).substr(0, 4 * 81) +
             Atom("ATOM", 6, " CA", "GLY", 'A', 2, ' ', 3.8, 0.4, 0.7, " C") +
             Atom("ATOM", 7, " N", "ALA", 'A', 3, ' ', 6.6, 0.5, 1.5, " N") +
             Atom("ATOM", 8, " CB", "ALA", 'A', 3, ' ', 8.8, -0.6, 1.3, " C"),
         1},
        {"hydrogens_and_two_chains",
         Alanine(1, 'A', 1, ' ', 0.0, true) + Alanine(10, 'A', 2, ' ', 3.6, true) + "TER\n" +
             Alanine(19, 'B', 1, ' ', 7.2, true),
         1},
        {"hetero_groups",
         het + Alanine(1, 'A', 1, ' ', 0.0) + acetate + ligand +
             Atom("HETATM", 40, " O", "HOH", ' ', 501, ' ', 20.0, 0.0, 0.0, " O") +
             Atom("HETATM", 41, "ZN", " ZN", 'A', 601, ' ', 22.0, 0.0, 0.0, "ZN"),
         1},
        {"conect_records",
         Alanine(1, 'A', 1, ' ', 0.0) + ligand + "CONECT   30   31   33\nCONECT   31   30\n" +
             "CONECT    4   30\nCONECT   99    1\nCONECT   32\n",
         1},
        {"duplicate_names_and_unknown_residue",
         Alanine(1, 'A', 1, ' ', 0.0) +
             Atom("ATOM", 6, " CB", "ALA", 'A', 1, ' ', 1.3, -0.7, 1.4, " C") +
             Atom("ATOM", 7, " CA", "XYZ", 'A', 2, ' ', 3.8, 0.0, 0.0, " C") +
             Atom("ATOM", 8, " CB", "XYZ", 'A', 2, ' ', 5.2, 0.0, 0.0, " C"),
         1},
        {"nucleotides", nucleotide, 1},
        {"second_model",
         "MODEL        1\n" + Alanine(1, 'A', 1, ' ', 0.0) + "ENDMDL\nMODEL        2\n" +
             Alanine(1, 'A', 1, ' ', 0.5) + ligand + "ENDMDL\nCONECT   30   31\n",
         2},
        {"line_ends_and_case",
         "remark crlf\r\n" + Alanine(1, 'A', 1, ' ', 0.0).substr(0, 81) + "\r" +
             Alanine(1, 'A', 1, ' ', 0.0).substr(81, 80) + "\r\n" + "atom      3  C   ALA A   1" +
             "      -0.094   0.017  -0.716  1.00  0.00           C\n" + "REMARK " +
             std::string(2040, 'x') + "\n" + std::string("ATOM      4  O   ALA A   1\0x", 28) +
             "\n" + Alanine(5, 'A', 2, ' ', 3.8).substr(0, 60),
         1},
    };
}

// Binary mode keeps carriage returns and zero bytes as they are, which the comparison with the
// case text depends on.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ReadPDBResults, AwkwardFilesReadAsKept)
{
    // The hetero groups take their bonds from the component dictionary.
    CEnvironmentGuard support("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR);
    const CTempDir dir;
    for (const CReadCase& c : Cases()) {
        // All cases run in one loop, so the trace is what tells a failure message which case it
        // belongs to.
        SCOPED_TRACE(c.name);
        const std::string path = dir / (std::string(c.name) + ".pdb");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is read again below.
        std::ofstream(path, std::ios::binary) << c.file;
        ASSERT_EQ(FileText(path), c.file);
        const std::string kept = Kept(c.name);
        // Stops on a missing kept file, which would otherwise look like a wrong read.
        ASSERT_FALSE(kept.empty());
        CStream file;
        ASSERT_TRUE(file.OpenFile(path, "r"));
        // The three comparisons use EXPECT, so one differing way of reading does not hide the
        // outcome of the others.
        EXPECT_EQ(ReadFromStream(file, c.model), kept);
        CTextStream memory(c.file);
        EXPECT_EQ(ReadFromStream(memory.Stream(), c.model), kept);
        EXPECT_EQ(ReadFromLines(c.file, c.model), kept);
    }
}

// Each atom's serial, residue number, coordinates and element are what the
// general field readers make of its columns, for fields in every form the
// reader reads in place and the forms it leaves to the general readers, and
// for more spellings of names and elements than the reader keeps at hand.
TEST(ReadPDBResults, AtomFieldsReadAsTheGeneralReadersReadThem)
{
    // Every entry is exactly five characters wide, the numbers below four and the coordinates
    // eight, as the line is put together without padding them. The serials and numbers are picked
    // with a literal 8, so those two arrays must keep eight entries.
    const char* serials[] = {"    1", "99999", "   -7", "  +12",
                             " 1 2 ", "     ", "-9999", "   0x"};
    const char* numbers[] = {"   1", "-999", "  -1", "    ", " +3 ", "12 4", "   7", "9999"};
    const char* coordinates[] = {"   1.500", "  -0.000", "   -.250", "  12.   ", "    1e-1",
                                 "  +1.125", "\t  2.250", "       3", "1.234567", "-123.456",
                                 "-999.999", "9999.999", "    .500", "0012.250", "  -1.5e1",
                                 "  1.2500"};
    const std::size_t kForms = std::size(coordinates);
    const char* elements[] = {"C",  "N",  "O",  "S",  "H",  "FE", "ZN", "CL", "BR", "MG",
                              "NA", "CA", "SE", "  ", "X ", "K",  "P",  "F",  "I",  "CU"};
    std::string file;
    std::vector<std::string> lines;
    // Runs on across all elements: 20 elements with 9 letters each (A, D, G up to Y) give 180
    // lines. The different divisors below make the field forms meet in changing combinations.
    int k = 0;
    for (const char* element : elements)
        for (char first = 'A'; first <= 'Z'; first += 3, ++k) {
            // Every third name starts in column 13 and the others in column 14. With k = 10 the
            // element is N and the letter D, so the name is " ND0", the serial "   -7", the number
            // "-999" and the coordinates "-999.999", "0012.250" and "  -0.000".
            const std::string name =
                std::string(k % 3 == 0 ? "" : " ") + element[0] + first + std::to_string(k % 10);
            std::string line;
            FormatString(line, "ATOM  %s %-4.4s ALA A%s    %s%s%s  1.00  0.00          %2s",
                         serials[k % 8], name.c_str(), numbers[k / 7 % 8], coordinates[k % kForms],
                         coordinates[(k + 3) % kForms], coordinates[(k + 7) % kForms], element);
            lines.push_back(line);
            file += line + "\n";
        }
    CTextStream in(file);
    CPDBDictionary dictionary;
    CFragment fragment;
    CMsgStack messages;
    // Only atoms and residues matter here, and the made-up coordinates have no sensible bonds, so
    // bonding is skipped.
    ReadPDB(dictionary, in.Stream(), 1, fragment, messages, PDBBonds::Skip);
    // Has to stop the test on a mismatch, because the loop below pairs atom i with line i.
    ASSERT_EQ(fragment.m_atoms.size(), lines.size());
    std::vector<int32_t> residueNumbers;
    // The cast has no class test, unlike in Describe, so it relies on this input of plain ALA
    // records producing no metas other than residues.
    for (const auto& pMeta : fragment.m_metas)
        residueNumbers.push_back(static_cast<const CResidue&>(*pMeta).m_residueNumber);
    std::vector<int32_t> expectedNumbers;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        SCOPED_TRACE(lines[i]);
        const CCenter& atom = *fragment.m_atoms[i];
        EXPECT_EQ(atom.m_pdbSerial, FieldInt(ColumnField(line, 7, 11)));
        double xyz[3];
        atom.GetPosition(xyz);
        // The axes map to columns 31-38, 39-46 and 47-54. The comparison is exact, with no
        // tolerance, and a field that gives no number is expected to read as 0.
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(xyz[axis],
                      FieldNumber(ColumnField(line, 31 + 8 * axis, 38 + 8 * axis)).value_or(0.0));
        EXPECT_EQ(atom.m_element, PDBAtomElement(std::string(ColumnField(line, 13, 16)),
                                                 std::string(ColumnField(line, 77, 78))));
        const int32_t number = FieldInt(ColumnField(line, 23, 26));
        // A residue is expected to begin wherever the number differs from that of the line before.
        // The number text changes every seven lines and starts over after 56, so a number that
        // comes back later counts as a new residue.
        if (expectedNumbers.empty() || expectedNumbers.back() != number)
            expectedNumbers.push_back(number);
    }
    // Compares the lists as a whole, so a residue split, merged or out of order fails as well as a
    // wrong number.
    EXPECT_EQ(residueNumbers, expectedNumbers);
}

} // namespace
