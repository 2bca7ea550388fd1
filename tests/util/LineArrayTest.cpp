/*
 * Tests reading text with mixed line ends, trimming blanks, and loading a whole file as a
 * null-terminated array of lines. The bytes of a case go into a temporary file, are read back
 * through the function under test and are gathered into string vectors for comparison. Very small
 * buffer and chunk sizes force the cutting and growing paths.
 */
#include "util/LineArray.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// An anonymous temporary file holding the given bytes, positioned at the start.
struct CMemoryFile
{
    // tmpfile opens in binary mode, so CR bytes reach the reader unchanged. The rewind is needed
    // between writing and reading the same stream.
    explicit CMemoryFile(const std::string& bytes) : m_pFile(std::tmpfile())
    {
        if (m_pFile) {
            std::fwrite(bytes.data(), 1, bytes.size(), m_pFile);
            std::rewind(m_pFile);
        }
    }
    ~CMemoryFile()
    {
        if (m_pFile)
            std::fclose(m_pFile);
    }
    // A copy would close the same FILE twice.
    CMemoryFile(const CMemoryFile&) = delete;
    CMemoryFile& operator=(const CMemoryFile&) = delete;
    FILE* m_pFile = nullptr;
};

// `size` counts the terminating null, so a size of 4 yields pieces of at most three characters.
std::vector<std::string> ReadLines(const std::string& bytes, int size)
{
    CMemoryFile file(bytes);
    std::vector<std::string> lines;
    std::vector<char> buffer(static_cast<size_t>(size));
    while (readTextLine(buffer.data(), size, file.m_pFile) != nullptr)
        lines.emplace_back(buffer.data());
    return lines;
}

using LineArray = std::unique_ptr<char*[], CLineArrayDeleter>;

// Walks to the null pointer that ends the array; `lines` itself must not be null, so callers
// assert that first.
std::vector<std::string> ToVector(char** lines)
{
    std::vector<std::string> result;
    for (char** p = lines; *p != nullptr; ++p)
        result.emplace_back(*p);
    return result;
}

} // namespace

TEST(ReadTextLine, EveryLineEndBecomesLf)
{
    struct Case
    {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // CR LF counts as one end but a lone CR is an end too: "\r\r\n" gives two lines, not three or
    // one.
    const Case cases[] = {
        {"a\rb", {"a\n", "b"}},
        {"a\r\n\r\n", {"a\n", "\n"}},
        {"one\r\ntwo\rthree\nfour", {"one\n", "two\n", "three\n", "four"}},
        {"\r\r\n", {"\n", "\n"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(ReadLines(c.bytes, 80), c.lines);
    }
}

TEST(ReadTextLine, LongLineIsCutAndContinued)
{
    // After "abc" and "def" the LF no longer fits and comes back as a piece of its own.
    EXPECT_EQ(ReadLines("abcdef\n", 4), (std::vector<std::string>{"abc", "def", "\n"}));
    // A CR at the last free place still becomes the line's LF.
    EXPECT_EQ(ReadLines("abc\r\nd\n", 5), (std::vector<std::string>{"abc\n", "d\n"}));
}

TEST(TrimBlanks, KeepsInnerTextAndCarriageReturns)
{
    struct Case
    {
        std::string in;
        std::string out;
    };
    // CR is not a blank: "x\r\n" loses only its LF and has length 2.
    const Case cases[] = {
        {"  \tATNUM 6 \t\n", "ATNUM 6"}, {"x\r\n", "x\r"}, {" \t\n ", ""}, {"", ""}, {"a b", "a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        std::string text = c.in;
        const int length = trimBlanks(text.data());
        EXPECT_EQ(std::string(text.c_str()), c.out);
        EXPECT_EQ(length, static_cast<int>(c.out.size()));
    }
}

TEST(StoreFile, KeepsLinesWithTheirLineEnds)
{
    CMemoryFile file("first\nsecond\r\nthird\rlast without end");
    LineArray lines(storeFile(file.m_pFile, 40, 40, 80));
    ASSERT_NE(lines, nullptr);
    // The last text has no line end and is not expected in the array, whereas readTextLine does
    // return such a tail.
    EXPECT_EQ(ToVector(lines.get()), (std::vector<std::string>{"first\n", "second\n", "third\n"}));
}

TEST(StoreFile, GrowsSlotsAndLinesBeyondTheirFirstSize)
{
    std::string bytes;
    std::vector<std::string> expected;
    for (int i = 0; i < 25; ++i) {
        // Line i has 3i letters and an LF, so lengths run from 1 to 73 bytes.
        std::string line(static_cast<size_t>(i * 3), static_cast<char>('a' + i % 26));
        line += '\n';
        bytes += line;
        expected.push_back(line);
    }
    CMemoryFile file(bytes);
    // Two initial slots, growth by three, chunks of four bytes: every path grows.
    LineArray lines(storeFile(file.m_pFile, 2, 3, 4));
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(ToVector(lines.get()), expected);
}

TEST(StoreFile, EmptyFileGivesEmptyArray)
{
    CMemoryFile file("");
    LineArray lines(storeFile(file.m_pFile, 1, 1, 1));
    ASSERT_NE(lines, nullptr);
    // An empty file gives an array holding just the end pointer; a null array means failure.
    EXPECT_EQ(lines[0], nullptr);
}

TEST(StoreFile, ReadErrorIsNotMistakenForEndOfFile)
{
    // Reading a directory opened as a file fails with an error, not an end of file.
    FILE* directory = std::fopen(QUORVAT_TEST_DATA_DIR, "r");
    ASSERT_NE(directory, nullptr);
    std::unique_ptr<FILE, int (*)(FILE*)> guard(directory, &std::fclose);
    LineArray lines(storeFile(directory, 40, 40, 80));
    EXPECT_EQ(lines, nullptr);
}
