/*
 * Checks the container's low-level reading and writing: the directory line, the loading of one
 * section and its line-by-line reading, and two text scanners. Hand-built containers go through a
 * memory stream into a CQmolFile, whose section table then tells the section loader where to read.
 * The loader fills the file object that the line reader draws on, so the order is header, section,
 * lines. Expected offsets come from the test's own arithmetic, so a mistake shared by reader and
 * writer still shows up.
 */
#include "core/calcfiles/QmolFile.h"

#include "QmolTestSupport.h"
#include "core/storage/Stream.h"
#include "core/storage/Token.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes the text by value because the stream needs a writable buffer that stays alive while the
// header is parsed. A failed attach returns -1, which none of the tests expects as a parse code.
int ParseText(std::string text, CQmolFile& file)
{
    CStream stream;
    if (!stream.AttachBuffer(text.data(), "r", static_cast<uint32_t>(text.size())))
        return -1;
    return ParseQmolHeader(file, stream);
}

int ParseText(const std::string& text)
{
    CQmolFile file;
    return ParseText(text, file);
}

// A container with INPUT at 256 and ARCHIVE after it; the directory entries
// are replaced by `directory` (the body stays).
std::string WithDirectory(const std::string& directory)
{
    const std::string valid = MakeQmol({{0, MinimalInput()}, {1, "archive\n"}});
    std::string text = directory;
    // The directory must fill exactly 255 characters before its line feed; otherwise the body
    // would no longer start at 256 and the offsets in the cases would point at the wrong bytes.
    text.resize(255, ' ');
    return text + "\n" + valid.substr(256);
}

} // namespace

TEST(ParseQmolHeader, ValidDirectoryFillsTheTable)
{
    const std::string text = MakeQmol({{0, MinimalInput()}, {1, "archive\n"}});
    CQmolFile file;
    ASSERT_EQ(ParseText(text, file), 0);
    // INPUT is 11 bytes of BEGIN line, 68 of content and 9 of END line, 88 in all, so ARCHIVE
    // starts at 256 + 88 = 344. Its content begins after the 13 bytes of its own BEGIN line, at
    // 357.
    EXPECT_EQ(file.m_sections[kQmolInput].m_offset, 256);
    EXPECT_EQ(file.m_sections[kQmolInput].m_length, 88);
    EXPECT_EQ(file.m_sections[kQmolArchive].m_offset, 344);
    EXPECT_EQ(file.m_sections[kQmolArchive].m_length, 32);
    EXPECT_EQ(file.ContentStart(kQmolArchive), 357);
    EXPECT_EQ(file.ContentLength(kQmolArchive), 8);
}

TEST(ParseQmolHeader, DirectoryFaultsGiveTheirCodes)
{
    // INPUT 256..343 (88 bytes), ARCHIVE 344..375 (32 bytes); the file has 376.
    struct Case
    {
        const char* name;
        std::string directory;
        int code;
    };
    // Each faulty entry differs from the valid one in a single respect, so the code can be tied to
    // that fault. For example 344 + 33 = 377 passes the end of the 376 bytes and gives 403, while
    // 345 + 31 = 376 stays inside the file but misses the BEGIN marker and gives 402.
    const Case cases[] = {
        {"valid", "INPUT=256~88~ARCHIVE=344~32~", 0},
        {"no VIBSTATE or other optional keys", "INPUT=256~88~ARCHIVE=0~0~", 0},
        {"not starting INPUT=", " INPUT=256~88~ARCHIVE=344~32~", 405},
        {"INPUT= later in the line", "XX=1~INPUT=256~88~ARCHIVE=344~32~", 405},
        {"no ARCHIVE=", "INPUT=256~88~PROPARC=0~0~", 406},
        {"offset equal to the file size", "INPUT=256~88~ARCHIVE=376~32~", 403},
        {"end one past the file", "INPUT=256~88~ARCHIVE=344~33~", 403},
        {"misplaced BEGIN marker", "INPUT=256~88~ARCHIVE=345~31~", 402},
        {"misplaced END marker", "INPUT=256~88~ARCHIVE=344~31~", 402},
        {"positive offset, length 0", "INPUT=256~88~ARCHIVE=344~0~", 409},
        {"length without an offset", "INPUT=256~88~ARCHIVE=0~32~", 409},
        {"no tilde after an offset", "INPUT=256~88~ARCHIVE=344", 408},
        {"negative length", "INPUT=256~-88~ARCHIVE=344~32~", 407},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseText(WithDirectory(c.directory)), c.code);
    }
}

TEST(ParseQmolHeader, EmptyFileIsMinus39)
{
    EXPECT_EQ(ParseText(std::string()), -39);
}

TEST(ParseQmolHeader, CorruptDirectoryLeavesTheTableEmpty)
{
    CQmolFile file;
    ASSERT_EQ(ParseText(WithDirectory("INPUT=256~88~ARCHIVE=344~33~"), file), 403);
    // The INPUT entry is correct by itself; it must still read as zero, because the table is
    // filled only when the whole directory holds.
    EXPECT_EQ(file.m_sections[kQmolInput].m_offset, 0);
    EXPECT_EQ(file.m_sections[kQmolInput].m_length, 0);
}

TEST(FormatQmolHeader, IsExactly255CharactersAndOneLineFeed)
{
    CQmolFile file;
    file.m_sections[kQmolInput].m_offset = 256;
    file.m_sections[kQmolInput].m_length = 1234;
    std::string header;
    FormatQmolHeader(file, header);
    const std::string expected = "INPUT=256~1234~ARCHIVE=0~0~PROPARC=0~0~PROPIN=0~0~MOLSTATE=0~0~"
                                 "VIBSTATE=0~0~OUTPUT=0~0~CELLS=0~0~ISOD=0~0~ISOE=0~0~"
                                 "RETCODE=0~0~VOUT=0~0~";
    ASSERT_EQ(header.size(), 256u);
    EXPECT_EQ(header.substr(0, expected.size()), expected);
    // The twelve entries take 136 characters here, so blanks must run from there up to the line
    // feed at 255.
    EXPECT_EQ(header.find_first_not_of(' ', expected.size()), 255u);
    EXPECT_EQ(header[255], '\n');

    // Entries longer than the line are cut at 255 characters.
    for (QmolSection& section : file.m_sections) {
        // With ten-digit numbers the entries would need 347 characters, so the cut at 255 really
        // happens.
        section.m_offset = 1000000000;
        section.m_length = 1000000000;
    }
    FormatQmolHeader(file, header);
    ASSERT_EQ(header.size(), 256u);
    EXPECT_EQ(header[255], '\n');
    EXPECT_EQ(header.substr(0, 28), "INPUT=1000000000~1000000000~");
}

TEST(LoadQmolSection, EmptySectionIs400AndLinesEndAtTheEndMarker)
{
    const std::string text = MakeQmol({{0, "a\r\nb\rc\nENDINPUTX tail\nd\n"}, {1, ""}});
    CQmolFile file;
    ASSERT_EQ(ParseText(text, file), 0);
    std::string copy = text;
    CStream stream;
    ASSERT_TRUE(stream.AttachBuffer(copy.data(), "r", static_cast<uint32_t>(copy.size())));
    // A section whose markers enclose nothing is valid in the directory but gives 400 on loading.
    // That failure must not keep the next section from loading with the same file object and
    // stream.
    EXPECT_EQ(LoadQmolSection(file, stream, kQmolArchive, false), 400);
    ASSERT_EQ(LoadQmolSection(file, stream, kQmolInput, true), 0);
    std::string line;
    // The content mixes CR LF, a lone CR and a lone LF; each ends one line and leaves no character
    // behind.
    for (const char* expected : {"a", "b", "c"}) {
        ASSERT_EQ(ReadQmolSectionLine(file, line, kQmolLineSize, kQmolInput), 0);
        EXPECT_EQ(line, expected);
    }
    // A line holding the END marker inside a longer text ends the section.
    EXPECT_EQ(ReadQmolSectionLine(file, line, kQmolLineSize, kQmolInput), 404);
    EXPECT_EQ(ReadQmolSectionLine(file, line, 0, kQmolInput), 411);
}

TEST(ReadQuotedText, CutsLongTextsInTheMiddle)
{
    struct Case
    {
        std::string input;
        int size;
        std::string text;
        int result;
        std::string rest;
    };
    const std::string longText(100, 'x');
    // The result is the length before any cut, and 0 means no text. The cursor tells the two zero
    // cases apart: it stays put at an unquoted word but moves past a blank quoted text. In the
    // last case 80 characters do not fit size 80, so the first 39 and last 39 are kept around a
    // tilde, 79 in all, while the result stays 80.
    const Case cases[] = {
        {"  \"C1\" 5", 80, "C1", 2, " 5"},
        {"\" a\\\"b \"x", 80, "a\"b", 3, "x"},
        {"name", 80, "", 0, "name"},
        {"\"  \"", 80, "", 0, ""},
        {"\"" + std::string(39, 'a') + "M" + std::string(39, 'b') + "Z\"", 80,
         std::string(39, 'a') + "~" + std::string(38, 'b') + "Z", 80, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const char* cursor = c.input.c_str();
        std::string out;
        EXPECT_EQ(ReadQuotedText(cursor, out, c.size), c.result);
        EXPECT_EQ(out, c.text);
        EXPECT_EQ(std::string(cursor), c.rest);
    }
}

TEST(ReadNameToken, NamesQuotedTextsAndOthers)
{
    struct Case
    {
        const char* input;
        int kind;
        const char* text;
        const char* rest;
    };
    // On kScanNone the output is empty and the cursor has not moved, even for a quote that is
    // never closed, so a caller can try another reading at the same place.
    const Case cases[] = {
        {"ALA12 \"A\"", kScanIdentifier, "ALA12", " \"A\""},
        {"a\\b_c rest", kScanIdentifier, "a\\b_c", " rest"},
        {"\"x \\\"y\" z", kScanQuoted, "x \"y", " z"},
        {"\"open", kScanNone, "", "\"open"},
        {"12", kScanNone, "", "12"},
        {"", kScanNone, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const char* cursor = c.input;
        std::string out;
        EXPECT_EQ(ReadNameToken(cursor, out), c.kind);
        EXPECT_EQ(out, c.text);
        EXPECT_STREQ(cursor, c.rest);
    }
}
