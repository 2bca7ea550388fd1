/*
 * Checks the helpers that search, read, copy and rewrite job files, and those that convert path
 * names. Most inputs are small texts or byte lists written to a CTempDir and reopened as C
 * streams, since the helpers take a FILE pointer; others are strings passed directly. Streams are
 * held in CFilePtr, and a test that writes through one ends its scope before reading the file
 * back, because buffered bytes reach the file only on closing.
 */
#include "core/jobfiles/JobTextFiles.h"

#include "core/jobfiles/FileCopy.h"
#include "core/jobfiles/JobFileCodes.h"
#include "core/jobfiles/MonitorDb.h"
#include "core/jobfiles/PathNames.h"

#include "FileContents.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

using CFilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

// A failed fopen gives an empty pointer, for which unique_ptr does not call fclose.
CFilePtr Open(const std::string& path, const char* mode)
{
    return CFilePtr(std::fopen(path.c_str(), mode), &std::fclose);
}

TEST(SearchFile, FindsPatternsAnywhereEvenAcrossAWindowEdge)
{
    CTempDir dir;
    const std::string pattern = "NORMAL TERMINATION";
    struct Case
    {
        const char* what;
        size_t at; // where the pattern starts; npos: not in the file
        std::string pattern;
        int expected;
    };
    // The offsets fit windows of 4096 bytes that overlap by 17, the pattern's 18 characters less
    // one. The second window then starts at 4079 and ends at 8175. A pattern at 4089 has 7 bytes
    // before the first edge and 11 after it.
    const Case cases[] = {
        {"at the start", 0, pattern, 0},
        {"across the first window edge", 4096 - 7, pattern, 0},
        {"ending exactly at the edge", 4096 - pattern.size(), pattern, 0},
        {"all but its first byte past the edge", 4096 - 1, pattern, 0},
        {"all but its last byte before the edge", 4096 - pattern.size() + 1, pattern, 0},
        {"across the second window edge", 8175 - 5, pattern, 0},
        {"absent", std::string::npos, pattern, kSearchNotFound},
        {"too long", std::string::npos, std::string(4097, 'N'), kSearchPatternTooLong},
    };
    for (const Case& c : cases) {
        std::string text(20000, '.');
        if (c.at != std::string::npos)
            text.replace(c.at, pattern.size(), pattern);
        const std::string path = dir / "out";
        WriteFileText(path, text);
        CFilePtr file = Open(path, "r");
        EXPECT_EQ(SearchFile(file.get(), c.pattern), c.expected) << c.what;
        if (c.expected == 0) {
            // A hit leaves the stream just behind the pattern, so the caller can read on from
            // there: a match at 4089 leaves it at 4107.
            EXPECT_EQ(std::ftell(file.get()), static_cast<long>(c.at + pattern.size())) << c.what;
        }
    }
    EXPECT_EQ(SearchFile(nullptr, pattern), -1);
}

// The name goes in without its extension and comes back with it. The bare name is tried first,
// then _1 up to _999; when all are taken the name is left as it was given.
TEST(MakeUniqueName, TakesTheFirstFreeNumberedName)
{
    CTempDir dir;
    std::string name = dir / "job";
    ASSERT_EQ(MakeUniqueName(name, ".qvout"), 0);
    EXPECT_EQ(name, dir / "job.qvout");

    WriteFileText(dir / "job.qvout", "");
    WriteFileText(dir / "job_1.qvout", "");
    name = dir / "job";
    ASSERT_EQ(MakeUniqueName(name, ".qvout"), 0);
    EXPECT_EQ(name, dir / "job_2.qvout");

    // With job.qvout and _1 already there, this takes every name that may be tried.
    for (int i = 2; i <= 999; ++i)
        WriteFileText(dir / ("job_" + std::to_string(i) + ".qvout"), "");
    name = dir / "job";
    EXPECT_EQ(MakeUniqueName(name, ".qvout"), kNoUniqueName);
    EXPECT_EQ(name, dir / "job");
}

TEST(ReadTextLine, EndsLinesAtAnyLineEnd)
{
    CTempDir dir;
    const std::string path = dir / "lines";
    WriteFileText(path, "a\r\nb\rc\fd\neeeeeeeeee\nlast");
    CFilePtr file = Open(path, "r");
    char buffer[8];
    // CR LF counts as one line end, a lone CR or form feed ends a line too, and each comes back as
    // a line feed. The ten e's come in two pieces: six characters fill the buffer of eight up to
    // the room kept for a line feed and the NUL. The unended last line is given a line feed.
    for (const char* expected : {"a\n", "b\n", "c\n", "d\n", "eeeeee", "eeee\n", "last\n"}) {
        ASSERT_NE(ReadTextLine(buffer, sizeof buffer, file.get()), nullptr) << expected;
        EXPECT_STREQ(buffer, expected);
    }
    EXPECT_EQ(ReadTextLine(buffer, sizeof buffer, file.get()), nullptr);
}

TEST(Unquote, TakesTheInsideOfOneQuotedString)
{
    struct Case
    {
        const char* text;
        int result;
        const char* after;
    };
    // Result 1 means the text was replaced by what stood between the quotes: blanks outside are
    // dropped, those inside stay. Result 0 leaves the text alone, as for a single quote character,
    // which cannot both open and close.
    for (const Case& c : {Case{"\"abc\"", 1, "abc"}, Case{" \t\"a b\" \n", 1, "a b"},
                          Case{"\"\"", 1, ""}, Case{"abc", 0, "abc"}, Case{"\"abc", 0, "\"abc"},
                          Case{"\"", 0, "\""}}) {
        // A writable copy, because Unquote changes the text in place.
        char text[32];
        std::strcpy(text, c.text);
        EXPECT_EQ(Unquote(text), c.result) << c.text;
        EXPECT_STREQ(text, c.after) << c.text;
    }
    // 1024 characters between the quotes are too many and are refused, not cut.
    std::string tooLong = "\"" + std::string(1024, 'x') + "\"";
    EXPECT_EQ(Unquote(tooLong.data()), 0);
}

TEST(ReadCString, ReadsUpToTheNulOrTheBufferLimit)
{
    CTempDir dir;
    const std::string path = dir / "strings";
    // With a buffer of four, "cdefg" comes as "cde" and then "fg", so a long string is split and
    // nothing is lost. The closing "h" has no NUL after it and gives -1.
    WriteFileBytes(path, {'a', 'b', 0, 'c', 'd', 'e', 'f', 'g', 0, 'h'});
    CFilePtr file = Open(path, "r");
    char buffer[4];
    EXPECT_EQ(ReadCString(file.get(), buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(ReadCString(file.get(), buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "cde");
    EXPECT_EQ(ReadCString(file.get(), buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "fg");
    EXPECT_EQ(ReadCString(file.get(), buffer, sizeof buffer), -1);
}

TEST(ReadTagName, NameBetweenTheOpeningCharacterAndTheBracket)
{
    // Blanks after the opening character are skipped and a name is cut to seven characters.
    // Without a closing bracket there is no name.
    EXPECT_EQ(ReadTagName("<  CELL> rest"), "CELL");
    EXPECT_EQ(ReadTagName("<LONGTAGNAME>"), "LONGTAG");
    EXPECT_EQ(ReadTagName("# comment"), "");
    EXPECT_EQ(ReadTagName(""), "");
}

TEST(CopyFileRange, CopiesTheRangeAndConvertsCarriageReturns)
{
    CTempDir dir;
    WriteFileText(dir / "source", "0123\r456\r789");
    struct Case
    {
        bool convert;
        int64_t offset;
        int64_t length;
        int result;
        const char* written;
    };
    // The source has 12 bytes with CRs at 4 and 8, so offset 2 and length 5 take "23", the CR and
    // "45". From offset 10 only two bytes are left: they are still written, and the result tells
    // that the end came early.
    for (const Case& c : {Case{false, 2, 5, 0, "23\r45"}, Case{true, 2, 5, 0, "23\n45"},
                          Case{false, 0, 0, kSectionBadLength, ""},
                          Case{false, 10, 5, kJobEndOfFile, "89"}}) {
        CFilePtr in = Open(dir / "source", "r");
        {
            // This inner scope closes the copy, which flushes it before it is read back.
            CFilePtr out = Open(dir / "copy", "w");
            const int result = c.convert
                                   ? CopyFileRangeConvertingCR(in.get(), out.get(), c.offset, c.length)
                                   : CopyFileRange(in.get(), out.get(), c.offset, c.length);
            EXPECT_EQ(result, c.result) << c.offset << " " << c.length;
        }
        EXPECT_EQ(ReadFileText(dir / "copy"), c.written);
    }
}

TEST(WriteOutputSection, ReplacesEverythingAfterTheBeginLine)
{
    CTempDir dir;
    WriteFileText(dir / "log", "SCF done\n");
    struct Case
    {
        const char* before;
        bool copy;
        const char* directory;
        const char* after;
    };
    // The section holds a reference to the directory's output file, the copied source, or nothing.
    // A missing begin line is added at the end, and what followed the old section, "trailer" here,
    // is dropped. In the last case the text shrinks from 28 to 22 bytes, so the file must also be
    // cut.
    for (const Case& c :
         {Case{"INPUT\nBEGINOUTPUT\nold\nENDOUTPUT\ntrailer\n", false, "/jobs/j1",
               "INPUT\nBEGINOUTPUT\n@/jobs/j1/output\nENDOUTPUT\n"},
          Case{"INPUT\n", true, nullptr, "INPUT\nBEGINOUTPUT\nSCF done\nENDOUTPUT\n"},
          Case{"BEGINOUTPUT\nold old old old\n", false, nullptr, "BEGINOUTPUT\nENDOUTPUT\n"}}) {
        WriteFileText(dir / "job", c.before);
        CFilePtr source = Open(dir / "log", "r");
        {
            // Mode "r+" allows reading and writing without emptying the file first.
            CFilePtr file = Open(dir / "job", "r+");
            EXPECT_EQ(WriteOutputSection(file.get(), source.get(), c.directory, c.copy), 0);
        }
        EXPECT_EQ(ReadFileText(dir / "job"), c.after) << c.before;
    }
}

TEST(MonitorDb, ReadsTheWholeDatabaseLineByLine)
{
    CTempDir dir;
    WriteFileText(dir / "db", "list one\nmolecule 1\n\nlast");
    const int descriptor = ::open((dir / "db").c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    std::string text;
    ASSERT_EQ(inhale_mondb(descriptor, text), 0);
    ::close(descriptor);
    // The cursor points into text, which must stay unchanged while the lines are taken.
    const char* cursor = text.c_str();
    std::string line;
    // An empty line gives length 0, which is why the end is told by -1. The last line counts
    // though no line feed ends it.
    for (const char* expected : {"list one", "molecule 1", "", "last"}) {
        EXPECT_EQ(NextLine(cursor, line), static_cast<int>(std::strlen(expected)));
        EXPECT_EQ(line, expected);
    }
    EXPECT_EQ(NextLine(cursor, line), -1);
}

TEST(PathNames, ConvertsNamesThroughUtf8)
{
    const char* name = "caf\xC3\xA9-\xF0\x9F\x98\x80";
    CUniStr255 unicode;
    ASSERT_EQ(CStringToUniStr255(name, unicode), 0);
    EXPECT_EQ(unicode.m_length, 7); // the emoji takes two units
    std::string back;
    EXPECT_EQ(UniStr255ToCString(unicode, back), 0);
    EXPECT_EQ(back, name);

    // 256 units are one too many. A failed conversion also resets the length, so the seven units
    // from before cannot be mistaken for a result.
    EXPECT_EQ(CStringToUniStr255(std::string(256, 'a').c_str(), unicode), ENAMETOOLONG);
    EXPECT_EQ(unicode.m_length, 0);
    EXPECT_EQ(CStringToUniStr255(std::string(255, 'a').c_str(), unicode), 0);
    // The byte C3 opens a two-byte sequence that never gets its second byte.
    EXPECT_EQ(CStringToUniStr255("bad \xC3", unicode), EINVAL);

    auto pLatin = cfStringToCString("caf\xC3\xA9", kEncodingLatin1);
    ASSERT_TRUE(pLatin);
    EXPECT_STREQ(pLatin.get(), "caf\xE9");
    // The emoji has no Latin-1 form, so the result is null and not a text with a substitute in it.
    EXPECT_FALSE(cfStringToCString("\xF0\x9F\x98\x80", kEncodingLatin1));
    auto pUtf8 = Latin1ToUTF8("\xC5");
    ASSERT_TRUE(pUtf8);
    EXPECT_STREQ(pUtf8.get(), "\xC3\x85");
}

} // namespace
