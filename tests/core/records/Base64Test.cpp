/*
 * Tests Base64 transcoding between streams, and the reading of a byte range of a source file,
 * either decoded into a temporary file or copied as it is. The transcoding tests go through one
 * helper that turns strings into streams and back, so each case is a pair of strings. The range
 * tests write a small source file into a temporary directory and check the results, the messages
 * and what is left behind on failure.
 */
#include "core/storage/Base64.h"

#include "FileContents.h"
#include "MemoryStreamBytes.h"
#include "TempDir.h"
#include "core/records/QmolData.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Returns the output, or a bracketed text when a stream or the transcoding fails, because an empty
// string is itself a valid result. The input is taken by value so that the attached buffer is
// writable and lives until the return.
std::string Transcode(std::string input, bool encode)
{
    CStream in;
    CStream out;
    if (!in.AttachBuffer(input.data(), "r", static_cast<uint32_t>(input.size())) ||
        !out.OpenMemory())
        return "<no stream>";
    if (TranscodeBase64(in, static_cast<unsigned>(input.size()), out, encode) != 0)
        return "<failed>";
    return MemoryBytes(out);
}

// Splits at each newline and leaves the newlines out. Text after the last newline is dropped, so
// only ended lines are counted.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

TEST(TranscodeBase64, SmallInputs)
{
    struct Case
    {
        std::string plain;
        std::string encoded;
    };
    // Three bytes make four characters, so 60 bytes fill a line of 80 exactly and get one newline
    // with no empty line after it. The 61st byte starts a second line, "AA==".
    const Case cases[] = {{"a", "YQ==\n"},
                          {"ab", "YWI=\n"},
                          {"abc", "YWJj\n"},
                          {"", ""},
                          {std::string(60, '\xff'), std::string(80, '/') + "\n"},
                          {std::string(61, '\0'), std::string(80, 'A') + "\nAA==\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(Transcode(c.plain, true), c.encoded);
        EXPECT_EQ(Transcode(c.encoded, false), c.plain);
    }
}

TEST(TranscodeBase64, DecodingSkipsLineEndsAndStopsAtPadding)
{
    // Line ends may fall inside a group of four characters. After padding the rest is ignored,
    // whether it follows directly or on a new line.
    EXPECT_EQ(Transcode("YW\r\nJj\n", false), "abc");
    EXPECT_EQ(Transcode("YQ==YWJj\n", false), "a");
    EXPECT_EQ(Transcode("YWI=\nYWJj", false), "ab");
}

TEST(TranscodeBase64, ChunkedEncodingStartsNewLinesPerChunk)
{
    std::string input(1048576, '\0');
    // The i / 251 term shifts the repeating pattern of i * 7, so that lost or swapped blocks show
    // up in the round trip.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<char>(i * 7 + i / 251);
    const std::string encoded = Transcode(input, true);
    const std::vector<std::string> lines = Lines(encoded);
    // 17476 full lines take 17476 * 60 = 1048560 bytes and leave 16. These come out as 15 bytes
    // (20 characters) and then 1 byte (4 characters with padding) on a line of its own, so the
    // first chunk ends after 1048575 bytes, a multiple of three.
    ASSERT_EQ(lines.size(), 17476u + 2u);
    for (size_t i = 0; i < 17476; ++i)
        ASSERT_EQ(lines[i].size(), 80u) << i;
    EXPECT_EQ(lines[17476].size(), 20u);
    EXPECT_EQ(lines[17477].size(), 4u);
    EXPECT_EQ(lines[17477].substr(2), "==");
    EXPECT_EQ(encoded.size(), 17476u * 81 + 21 + 5);
    EXPECT_EQ(Transcode(encoded, false), input);
}

TEST(QmolDataDecodeToTempFile, DecodesTheRangeIntoAPrivateFile)
{
    CTempDir dir;
    const std::string source = dir / "data.qmol";
    WriteFileText(source, "head\nYWJj\nZGVm\ntail");
    // Offset 5 skips "head\n", and the 10 bytes after it are the two encoded lines with their
    // newlines, so "tail" is not read.
    CQmolData data(source, 5, 10);
    CMsgStack messages;
    std::string temp;
    ASSERT_TRUE(data.DecodeToTempFile(temp, messages));
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(ReadFileText(temp), "abcdef");
    EXPECT_EQ(std::filesystem::status(temp).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The temporary file outlives the call, and removing it is left to the caller.
    std::filesystem::remove(temp);
}

TEST(QmolDataDecodeToTempFile, FailuresAreWarningsAndLeaveNoFile)
{
    CTempDir dir;
    const std::string source = dir / "data.qmol";
    WriteFileText(source, "YWJj\n");
    struct Case
    {
        CQmolData data;
        std::string text;
    };
    // In turn an empty range, a file that doesn't exist, and a range of 50 bytes from a file of
    // only 5.
    const Case cases[] = {
        {CQmolData(source, 0, 0), "QUORVAT found an empty data source."},
        {CQmolData(dir / "missing", 0, 4),
         "QUORVAT couldn't open the source data file \"" + (dir / "missing") + "\""},
        {CQmolData(source, 0, 50),
         "QUORVAT encountered an error while reading the encoded data.[-1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CMsgStack messages;
        // Starts non-empty so that the check below proves a failure clears the path.
        std::string temp = "stale";
        EXPECT_FALSE(c.data.DecodeToTempFile(temp, messages));
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Records()[0].m_text, c.text);
        EXPECT_EQ(messages.Records()[0].m_type, kMsgWarning);
        EXPECT_EQ(messages.Records()[0].m_sourceFile, "QmolData");
        EXPECT_EQ(messages.Records()[0].m_line, 128);
        EXPECT_TRUE(temp.empty());
    }
}

TEST(QmolDataCopyTo, CopiesExactlyTheRange)
{
    CTempDir dir;
    const std::string source = dir / "data";
    WriteFileText(source, "0123456789");
    struct Case
    {
        int32_t offset;
        int32_t length;
        bool ok;
        std::string copied;
    };
    // A length of -1 means up to the end of the file. A length of 0 fails, and so does 8 + 5 = 13,
    // which runs past the 10 bytes instead of being cut short.
    const Case cases[] = {
        {2, 3, true, "234"}, {7, -1, true, "789"}, {0, 0, false, ""}, {8, 5, false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        CStream out;
        ASSERT_TRUE(out.OpenMemory());
        EXPECT_EQ(CQmolData(source, c.offset, c.length).CopyTo(out), c.ok);
        if (c.ok)
            EXPECT_EQ(MemoryBytes(out), c.copied);
    }
}
