/*
 * Feeds made-up search output to the scanners and compares what they report with text written by
 * hand. The hit and progress scanners hold state between calls, so the tests give one scanner
 * several pieces in order, cut records and lines at awkward places, and check that a reset drops
 * what was half read. Hits are flattened into one string, so a single comparison covers their
 * number, order and content. The remaining tests call stateless helpers on whole text: the block
 * of one refcode, the form of a refcode and the molecule names of a mol2 stream.
 */
#include "gui/databases/CSDOutputScanners.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One scanner takes all the pieces, so a record begun in one piece can end in a later one; a new
// scanner for each piece would lose the cut records.
std::vector<CCSDHitText> ScanPieces(const std::vector<std::string>& pieces)
{
    CCSDOutputScanner scanner;
    std::vector<CCSDHitText> hits;
    for (const std::string& piece : pieces)
        scanner.Feed(piece, hits);
    return hits;
}

std::string Describe(const std::vector<CCSDHitText>& hits)
{
    std::string text;
    for (const CCSDHitText& hit : hits)
        text += "[" + hit.m_refcode + "|" + hit.m_compound + "]";
    return text;
}

void AppendTo(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::app | std::ios::binary) << text;
}

} // namespace

TEST(CSDOutputScanner, ARecordCutAtAnyBytesGivesOneHit)
{
    const std::string record = "*REFC=ABCDEF\n*COMP=benzene//";
    // Both cuts run over the full range and may coincide, so empty pieces are fed too: with i = 0
    // and j = 13 the pieces are "", the whole refcode line and the whole compound record.
    for (size_t i = 0; i <= record.size(); ++i) {
        for (size_t j = i; j <= record.size(); ++j) {
            const std::vector<CCSDHitText> hits =
                ScanPieces({record.substr(0, i), record.substr(i, j - i), record.substr(j)});
            EXPECT_EQ(Describe(hits), "[ABCDEF|benzene]") << "cut at " << i << " and " << j;
        }
    }
}

TEST(CSDOutputScanner, NamesAndRecordsReadAsWritten)
{
    const struct
    {
        const char* m_output;
        // A C++ hex escape takes as many hex digits as follow it, so the expected bytes B2 and B3
        // stand before a space and a bracket, which end the escape.
        std::string m_hits;
    } cases[] = {
        {"*REFC=AAA111\n*COMP=one//\n---------\n*REFC=BBB222\n*COMP=two//\n",
         "[AAA111|one][BBB222|two]"},
        {"*REFC=CU1\n*COMP=copper!2$ chloride//", "[CU1|copper\xB2 chloride]"},
        {"*REFC=X3\n*COMP=cube!3$//", "[X3|cube\xB3]"},
        {"*REFC=E1\n*COMP=a!xb//", "[E1|a!xb]"},
        {"*REFC=E2\n*COMP=a!2x!3y//", "[E2|a!2x!3y]"},
        {"*REFC=S1\n*COMP=1/2 hydrate//", "[S1|1/2 hydrate]"},
        {"*REFC=L1\n*COMP=long\r\n name//", "[L1|long name]"},
        {"*COMP=anonymous//", "[|anonymous]"},
        {"*REFC=N1\n no compound line\n", ""},
        {"*REF=N2\n*COMX=nothing//", ""},
        {"REFC=N3 COMP=nothing//", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(ScanPieces({c.m_output})), c.m_hits) << c.m_output;
}

TEST(CSDOutputScanner, ResetForgetsAHalfReadRecord)
{
    CCSDOutputScanner scanner;
    std::vector<CCSDHitText> hits;
    // Without the reset the second feed would continue the compound name "half" and OLD1 could
    // still reach the hits.
    scanner.Feed("*REFC=OLD1\n*COMP=half", hits);
    scanner.Reset();
    scanner.Feed("*REFC=NEW1\n*COMP=whole//", hits);
    EXPECT_EQ(Describe(hits), "[NEW1|whole]");
}

TEST(CSDProgressScanner, PercentLinesAndTheEnd)
{
    // Each case: the pieces in order and the value each one reports (-1 none).
    const struct
    {
        std::vector<std::string> m_pieces;
        // Holds one value for each piece. A piece with several complete lines reports just the
        // state after its last one, so 10 then 20 gives 20, and 30 then 0 gives none.
        std::vector<int> m_values;
    } cases[] = {
        {{"#percent 45\n"}, {45}},
        {{"#percent 45\n", "#finished\n"}, {45, 100}},
        {{"#perc", "ent 4", "5", "\n"}, {-1, -1, -1, 45}},
        {{"#percent 10\n#percent 20\n"}, {20}},
        {{"#percent 0\n"}, {-1}},
        {{"#percent\n", "#percent  x\n"}, {-1, -1}},
        {{"#percent -5\n"}, {-1}},
        {{"#percent 30\n#percent 0\n"}, {-1}},
        {{"#pXrcent 45\n", "#fin 45\n"}, {-1, -1}},
        {{"noise #percent +7\n"}, {7}},
        {{"#percent 45"}, {-1}},
        {{"#percent " + std::string(300, '1') + "\n", "#percent 8\n"}, {-1, 8}},
    };
    for (const auto& c : cases) {
        CCSDProgressScanner scanner;
        for (size_t i = 0; i < c.m_pieces.size(); ++i) {
            const std::optional<int> value = scanner.Feed(c.m_pieces[i]);
            EXPECT_EQ(value.value_or(-1), c.m_values[i]) << c.m_pieces[0] << " piece " << i;
        }
    }
}

TEST(CSDProgressScanner, TheFileIsReadOnlyWhereItGrew)
{
    // The count of consumed bytes includes an unfinished line: 12 bytes of the first line and 5 of
    // "#perc" make 17, then 7 and 10 more make 34.
    CTempDir dir;
    const std::string path = dir.Path() + "/csd.ss.ind";
    CCSDProgressScanner scanner;
    EXPECT_FALSE(scanner.ScanFile(path)) << "no file yet";
    AppendTo(path, "#percent 12\n#perc");
    EXPECT_EQ(scanner.ScanFile(path).value_or(-1), 12);
    EXPECT_EQ(scanner.Consumed(), 17u);
    EXPECT_FALSE(scanner.ScanFile(path)) << "the same bytes are not read again";
    AppendTo(path, "ent 50\n");
    EXPECT_EQ(scanner.ScanFile(path).value_or(-1), 50);
    AppendTo(path, "#finished\n");
    EXPECT_EQ(scanner.ScanFile(path).value_or(-1), 100);
    EXPECT_EQ(scanner.Consumed(), 34u);
    scanner.Reset();
    EXPECT_EQ(scanner.ScanFile(path).value_or(-1), 100) << "a reset reads the file anew";
}

TEST(CSDHitData, TheBlockRunsFromTheRefcodeToTheRule)
{
    // The three blocks end in different ways: at a rule of dashes, at the end-of-database line,
    // and at the end of the text, where the missing line end is added. The refcode matches in
    // either case but as a whole, so "ABC" finds nothing.
    const std::string output = "header\n*REFC=ABC1\n*COMP=first//\n data 1\n---------\n"
                               "*refc=abc2\n*COMP=second//\n>End of database\n"
                               "*REFC=ABC3\n*COMP=third//\n data 3";
    const struct
    {
        const char* m_refcode;
        const char* m_block;
    } cases[] = {
        {"ABC1", "*REFC=ABC1\n*COMP=first//\n data 1\n"},
        {"ABC2", "*refc=abc2\n*COMP=second//\n"},
        {"ABC3", "*REFC=ABC3\n*COMP=third//\n data 3\n"},
        {"ABC", ""},
        {"ZZZ9", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSDHitData(output, c.m_refcode), c.m_block) << c.m_refcode;
}

TEST(CSDRefcode, LettersAndDigitsUpToEight)
{
    const struct
    {
        const char* m_text;
        bool m_valid;
    } cases[] = {{"ABCDEF", true},     {"ABCDEF01", true}, {"a1", true},    {"", false},
                 {"ABCDEFGHI", false}, {"AB/CD", false},   {"../x", false}, {"AB CD", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsCSDRefcode(c.m_text), c.m_valid) << c.m_text;
}

TEST(CSDMol2Names, EachMoleculeRecordGivesItsName)
{
    // The last record has no line after its tag, so it yields no name and ends the loop; the names
    // before it come back without their blanks and carriage returns.
    std::istringstream in("junk\n@<TRIPOS>MOLECULE\n BENZEN \r\n5 5\n@<TRIPOS>ATOM\n"
                          "\t@<tripos>molecule\r\nWATER1\n@<TRIPOS>MOLECULE\n");
    std::vector<std::string> names;
    while (const std::optional<std::string> name = NextMol2MoleculeName(in))
        names.push_back(*name);
    EXPECT_EQ(names, (std::vector<std::string>{"BENZEN", "WATER1"}));
}
