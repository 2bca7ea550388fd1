/*
 * Exercises reading, writing, searching, extracting and compacting a job file made of a 256-byte
 * index line followed by tagged sections. The index gives an offset and a length for each key, as
 * KEY=offset~length~, and 0~0 marks an absent section. The tests build such files as strings,
 * write them to a temporary directory, run the section functions on a FILE handle, and check the
 * return codes and resulting bytes. Sections are addressed by number: 0 is INPUT, 1 ARCHIVE, 2
 * PROPARC and 6 OUTPUT. Handles that have written are closed before the file is read back by path,
 * so buffered bytes have reached it.
 */
#include "core/jobfiles/SectionFile.h"

#include "core/jobfiles/JobFileCodes.h"

#include "FileContents.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using CFilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

CFilePtr Open(const std::string& path, const char* mode)
{
    return CFilePtr(std::fopen(path.c_str(), mode), &std::fclose);
}

// The index line exactly as the job programs print it.
std::string IndexLine(const std::string& fields)
{
    // Holds 255 padded characters, the newline and the terminating null, 257 in all. The precision
    // in the format cuts longer field text, so the line is 256 bytes whatever is passed in.
    char line[257];
    std::snprintf(line, sizeof line, "%-255.255s\n", fields.c_str());
    return line;
}

// A section's length counts both tag lines with their newlines: 36 bytes here, 37 for kArchive and
// 31 for kOutput. Offsets in the tests are derived from these sizes, so the texts can change
// without breaking the arithmetic.
const std::string kInput = "BEGININPUT\nOPT HF\n C 0 0 0\nENDINPUT\n";
const std::string kArchive = "BEGINARCHIVE\nenergy -37.9\nENDARCHIVE\n";
const std::string kOutput = "BEGINOUTPUT\nSCF done\nENDOUTPUT\n";

// INPUT at 256, then a gap, then ARCHIVE and OUTPUT.
std::string ValidFile()
{
    const std::string gap = "stale bytes of an older run\n";
    // With a 28-byte gap, ARCHIVE starts at 256 + 36 + 28 = 320 and OUTPUT at 320 + 37 = 357,
    // which makes the file 388 bytes long.
    const size_t archiveAt = 256 + kInput.size() + gap.size();
    const size_t outputAt = archiveAt + kArchive.size();
    std::string fields = "INPUT=256~" + std::to_string(kInput.size()) + "~ARCHIVE=" +
                         std::to_string(archiveAt) + "~" + std::to_string(kArchive.size()) +
                         "~PROPARC=0~0~OUTPUT=" + std::to_string(outputAt) + "~" +
                         std::to_string(kOutput.size()) + "~";
    return IndexLine(fields) + kInput + gap + kArchive + kOutput;
}

class SectionFileTest : public ::testing::Test
{
protected:
    std::string Write(const std::string& text)
    {
        // The counter gives each call its own file name (job0, job1 and so on), so one test can
        // hold several files at once.
        const std::string path = m_dir / ("job" + std::to_string(m_count++));
        WriteFileText(path, text);
        return path;
    }

    CTempDir m_dir;
    int m_count = 0;
};

TEST_F(SectionFileTest, IndexLineIsAlways256BytesWithEveryKey)
{
    struct Case
    {
        int32_t offset;
        int32_t length;
        int present;
    };
    // The three cases are an index with no section present, one with two present, and one whose
    // twelve entries carry numbers too wide for the 255 characters available.
    for (const Case& c : {Case{0, 0, 0}, Case{256, 40, 2}, Case{1000000, 999999, 12}}) {
        CSectionTable table;
        InitSectionTable(table);
        for (int i = 0; i < c.present; ++i) {
            table[static_cast<size_t>(i)].m_offset = c.offset;
            table[static_cast<size_t>(i)].m_length = c.length;
        }
        // Mode "r+" does not create a file, so an empty one has to exist before it is opened.
        const std::string path = Write("");
        {
            CFilePtr file = Open(path, "r+");
            ASSERT_EQ(WriteSectionIndex(file.get(), table), c.present == 12 ? kSectionBadLength : 0)
                << c.present;
        }
        const std::string text = ReadFileText(path);
        if (c.present == 12) {
            EXPECT_EQ(text, "") << "an index that does not fit writes nothing";
            continue;
        }
        ASSERT_EQ(text.size(), 256u) << c.present;
        EXPECT_EQ(text.back(), '\n');
        EXPECT_EQ(text.compare(0, 6, "INPUT="), 0);
        EXPECT_NE(text.find("VOUT=0~0~"), std::string::npos);
        // The character before the newline is still padding, which shows that the fields ended
        // short of the line's full width.
        EXPECT_EQ(text[254], ' ');
    }
}

TEST_F(SectionFileTest, ReadsOffsetsAndBodiesOfAWrittenFile)
{
    const std::string path = Write(ValidFile());
    CFilePtr file = Open(path, "r");
    CSectionTable table;
    ASSERT_EQ(ReadSectionIndex(file.get(), table), 0);
    EXPECT_EQ(table[0].m_offset, 256);
    EXPECT_EQ(table[0].m_length, static_cast<int32_t>(kInput.size()));
    EXPECT_EQ(ReadFileText(path).substr(static_cast<size_t>(table[1].m_offset), kArchive.size()),
              kArchive);
    EXPECT_EQ(table[2].m_offset, 0);
    std::string body;
    ASSERT_EQ(ReadSectionBody(file.get(), table, 1, body), 0);
    // The body starts after the BEGIN line but still includes the END line, unlike the output of
    // ExtractSection.
    EXPECT_EQ(body, "energy -37.9\nENDARCHIVE\n");
    EXPECT_EQ(ReadSectionBody(file.get(), table, 2, body), kSectionAbsent);

    // This leaves the stream just after the BEGININPUT line, and the ReadSectionLine calls below
    // depend on that position. They return the two content lines in turn, and the third call meets
    // ENDINPUT and reports kSectionEmptyFile.
    ASSERT_EQ(FindSectionBegin(file.get(), 0, table[0].m_offset), 0);
    char line[80];
    EXPECT_EQ(ReadSectionLine(file.get(), line, sizeof line, 0), 0);
    EXPECT_STREQ(line, "OPT HF\n");
    EXPECT_EQ(ReadSectionLine(file.get(), line, sizeof line, 0), 0);
    EXPECT_EQ(ReadSectionLine(file.get(), line, sizeof line, 0), kSectionEmptyFile);
    // The offset is a real section start, but the tag there is BEGINARCHIVE while number 0 asks
    // for BEGININPUT.
    EXPECT_EQ(FindSectionBegin(file.get(), 0, table[1].m_offset), kSectionNoBegin);

    bool found = false;
    EXPECT_EQ(HasSection(file.get(), 6, found), 0);
    EXPECT_TRUE(found);
    // Section 7 has no key in this index at all; that counts as not found, not as an error.
    EXPECT_EQ(HasSection(file.get(), 7, found), 0);
    EXPECT_FALSE(found);
}

TEST_F(SectionFileTest, WrittenIndexReadsBack)
{
    const std::string sections = kInput + kArchive;
    CSectionTable table;
    InitSectionTable(table);
    table[0].m_offset = 256;
    table[0].m_length = static_cast<int32_t>(kInput.size());
    table[1].m_offset = static_cast<int32_t>(256 + kInput.size());
    table[1].m_length = static_cast<int32_t>(kArchive.size());
    // The 256 filler bytes reserve room for the index, which is then written over them in place.
    // The sections must already be there, because reading the index back also checks their tags:
    // INPUT at 256 and ARCHIVE at 292.
    const std::string path = Write(std::string(256, 'x') + sections);
    {
        CFilePtr file = Open(path, "r+");
        ASSERT_EQ(WriteSectionIndex(file.get(), table), 0);
    }
    CFilePtr file = Open(path, "r");
    CSectionTable read;
    ASSERT_EQ(ReadSectionIndex(file.get(), read), 0);
    EXPECT_EQ(read[1].m_offset, table[1].m_offset);
    EXPECT_EQ(read[1].m_length, table[1].m_length);
}

TEST_F(SectionFileTest, MalformedIndexesGiveTheirCodes)
{
    const std::string input = "INPUT=256~" + std::to_string(kInput.size()) + "~";
    const std::string archiveAt = std::to_string(256 + kInput.size());
    const std::string archive = "ARCHIVE=" + archiveAt + "~" + std::to_string(kArchive.size()) + "~";
    const std::string body = kInput + kArchive;
    struct Case
    {
        const char* what;
        std::string text;
        int expected;
    };
    // Apart from the first, each case breaks one rule. The two displaced-tag cases isolate one end
    // each: offset 293 with length 36 still ends at 329, so only the BEGIN tag is off, while
    // offset 292 with length 36 ends at 328, one byte short of the real end.
    const std::vector<Case> cases = {
        {"well formed", IndexLine(input + archive) + body, 0},
        {"empty file", "", kSectionEmptyFile},
        {"under 256 bytes", "INPUT=0~0~ARCHIVE=0~0~\n", kSectionShortIndex},
        {"not starting with INPUT=", IndexLine(archive + input) + body, kSectionShortIndex},
        {"required key missing", IndexLine(input + "PROPARC=0~0~") + body, kSectionMissingKey},
        {"negative offset", IndexLine(input + "ARCHIVE=-5~10~") + body, kSectionNegative},
        {"negative length", IndexLine(input + "ARCHIVE=" + archiveAt + "~-1~") + body,
         kSectionNegative},
        {"tilde missing", IndexLine(input + "ARCHIVE=" + archiveAt + " 10~") + body, kSectionNoTilde},
        {"present with length 0", IndexLine(input + "ARCHIVE=" + archiveAt + "~0~") + body,
         kSectionBadLength},
        {"absent with a length", IndexLine(input + "ARCHIVE=0~12~") + body, kSectionBadLength},
        {"key without =", IndexLine(input + "ARCHIVE:0~0~") + body, kSectionNoEquals},
        {"offset past the end", IndexLine(input + "ARCHIVE=99999~10~") + body,
         kSectionBeyondFile},
        {"end past the end", IndexLine(input + "ARCHIVE=" + archiveAt + "~9999~") + body,
         kSectionBeyondFile},
        {"BEGIN tag displaced", IndexLine(input + "ARCHIVE=" + std::to_string(257 + kInput.size()) +
                                          "~" + std::to_string(kArchive.size() - 1) + "~") +
                                    body,
         kSectionTagMisplaced},
        {"END tag displaced", IndexLine(input + "ARCHIVE=" + archiveAt + "~" +
                                        std::to_string(kArchive.size() - 1) + "~") +
                                  body,
         kSectionTagMisplaced},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.text);
        CFilePtr file = Open(path, "r");
        CSectionTable table;
        EXPECT_EQ(ReadSectionIndex(file.get(), table), c.expected) << c.what;
    }
    CSectionTable table;
    EXPECT_EQ(ReadSectionIndex(nullptr, table), kJobNoFile);
}

TEST_F(SectionFileTest, FindSectionBeginCodes)
{
    const std::string path = Write(ValidFile());
    CFilePtr file = Open(path, "r");
    EXPECT_EQ(FindSectionBegin(file.get(), 0, 0), kSectionAbsent);
    EXPECT_EQ(FindSectionBegin(file.get(), 12, 256), kSectionNoBegin);
    // Seeking past the end of a 388-byte file is not itself an error for stdio; the failure shows
    // up as EOF when the tag line is read.
    EXPECT_EQ(FindSectionBegin(file.get(), 0, 1000000), EOF);
}

TEST_F(SectionFileTest, ExtractSectionCopiesTheLinesBetweenTheTags)
{
    const std::string source = Write(ValidFile());
    struct Case
    {
        int number;
        int expected;
        std::string written;
    };
    // An absent section (2) succeeds and writes nothing, whereas a number outside the table (12)
    // gives kSectionNoBegin.
    for (const Case& c : {Case{1, 0, "energy -37.9\n"}, Case{6, 0, "SCF done\n"}, Case{2, 0, ""},
                          Case{12, kSectionNoBegin, ""}}) {
        const std::string destination = Write("");
        CFilePtr in = Open(source, "r");
        {
            CFilePtr out = Open(destination, "r+");
            EXPECT_EQ(ExtractSection(in.get(), out.get(), c.number), c.expected) << c.number;
        }
        EXPECT_EQ(ReadFileText(destination), c.written) << c.number;
    }
}

// The sections in the file in a different order from the table's.
std::string ReorderedFile()
{
    // OUTPUT lies at 256, ARCHIVE at 287 and INPUT at 324. Compacting into table order puts the
    // 36-byte INPUT at 256, over all of OUTPUT and the first 5 bytes of ARCHIVE, so a plain
    // front-to-back move would destroy sections not yet copied.
    const size_t inputAt = 256 + kOutput.size() + kArchive.size();
    const size_t archiveAt = 256 + kOutput.size();
    std::string fields = "INPUT=" + std::to_string(inputAt) + "~" + std::to_string(kInput.size()) +
                         "~ARCHIVE=" + std::to_string(archiveAt) + "~" +
                         std::to_string(kArchive.size()) + "~OUTPUT=256~" +
                         std::to_string(kOutput.size()) + "~";
    return IndexLine(fields) + kOutput + kArchive + kInput + "trailing bytes\n";
}

TEST_F(SectionFileTest, CompactKeepsEveryPresentSectionByteForByte)
{
    for (const std::string& original : {ValidFile(), ReorderedFile()}) {
        const std::string path = Write(original);
        CFilePtr file = Open(path, "r+");
        CSectionTable table;
        ASSERT_EQ(ReadSectionIndex(file.get(), table), 0);
        ASSERT_EQ(CompactSectionFile(file.get(), table), 0);
        // Closing flushes the compacted file before it is read by path.
        file.reset();

        const std::string text = ReadFileText(path);
        // The size is 256 + 36 + 37 + 31 = 360 for both inputs, so the gap and the trailing bytes
        // must be gone from the file, not merely left out of the index.
        EXPECT_EQ(text.size(), 256 + kInput.size() + kArchive.size() + kOutput.size());
        EXPECT_EQ(text.substr(256), kInput + kArchive + kOutput);
        file = Open(path, "r");
        CSectionTable reread;
        ASSERT_EQ(ReadSectionIndex(file.get(), reread), 0);
        // CompactSectionFile also updates the caller's table, which must agree with the index it
        // wrote; OUTPUT, for example, ends up at 329 in both.
        for (size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(reread[i].m_offset, table[i].m_offset) << i;
            EXPECT_EQ(reread[i].m_length, table[i].m_length) << i;
        }
        EXPECT_EQ(reread[6].m_offset, static_cast<int32_t>(256 + kInput.size() + kArchive.size()));
    }
}

TEST(SectionTags, NamesTheTagsOfTheTwelveSections)
{
    EXPECT_STREQ(SectionTag(0, true), "BEGININPUT");
    EXPECT_STREQ(SectionTag(11, false), "ENDVOUTPUT");
    // Valid numbers run from 0 to 11; one step outside on either side yields a null pointer, which
    // callers have to check before using the tag.
    EXPECT_EQ(SectionTag(12, true), nullptr);
    EXPECT_EQ(SectionTag(-1, false), nullptr);
}

} // namespace
