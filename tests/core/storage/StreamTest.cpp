/*
 * Runs CStream over its three back ends: a file, a memory buffer it owns, and a caller's buffer it
 * borrows. A typical test opens or attaches the stream, writes or reads through it, then checks
 * the outcome from outside, with MemoryBytes for memory or by reading the file back. Files are
 * read back after the stream has been closed, left its scope or been opened on something else,
 * because a small write can still sit in the FILE's buffer. The tests pin how line ends are
 * translated, where the logical position lies after read-ahead, how long a write error is
 * remembered, and what survives a change of back end.
 */
#include "core/storage/Stream.h"

#include "core/storage/Preferences.h"

#include "ChildProcess.h"
#include "EndOfLineScope.h"
#include "FileContents.h"
#include "MemoryStreamBytes.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

// Calls GetLine until it returns false. The buffer size includes the terminating NUL, so a size of
// 4 gives pieces of at most three characters. Each piece is copied as a C string, so the helper
// suits only text without NUL bytes.
std::vector<std::string> ReadAllLines(CStream& stream, int32_t bufferSize = 4096)
{
    std::vector<std::string> lines;
    std::vector<char> buffer(bufferSize);
    while (stream.GetLine(buffer.data(), bufferSize))
        lines.emplace_back(buffer.data());
    return lines;
}

// Googletest builds a new fixture object for each test, so files written by one test are not seen
// by another. The directory outlives the streams, which are locals of the test body.
class CStreamFile : public ::testing::Test
{
protected:
    CTempDir m_dir;
};

} // namespace

TEST(CStreamWriteText, TranslatesLineEndsByType)
{
    struct Case
    {
        int type;
        std::string bytes;
    };
    // Types 1, 2 and 3 write LF, CR and CR-LF for each "\n" in the text; 0 gives the same bytes as
    // 3.
    const Case cases[] = {{1, "a\nb"}, {2, "a\rb"}, {3, "a\r\nb"}, {0, "a\r\nb"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CStream stream;
        ASSERT_TRUE(stream.OpenMemory());
        stream.SetLineEnd(c.type);
        ASSERT_TRUE(stream.WriteText("a\nb"));
        EXPECT_EQ(MemoryBytes(stream), c.bytes);
        // The NUL lies just behind the data and is not counted in its size: for "a\r\nb" the data
        // is 4 bytes long and index 4 holds the 0.
        EXPECT_EQ(stream.GetData()[c.bytes.size()], 0) << "text is NUL-terminated";
    }
}

TEST(CStreamWriteText, LineEndFollowsThePreferenceOnOpenAndClose)
{
    // The scope object sets the preference to 2 before the stream is opened, so the line below
    // ends in a CR.
    CEndOfLineScope scope(2);
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(stream.WriteLine("x"));
    EXPECT_EQ(MemoryBytes(stream), "x\r");

    // Sets a line end that neither preference value gives. If it survived the close, the second
    // text would be "y\n"; "y\r\n" proves that the new preference was taken up.
    stream.SetLineEnd(1);
    GetPreferences().m_endOfLine = 3;
    stream.Close();
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(stream.WriteLine("y"));
    EXPECT_EQ(MemoryBytes(stream), "y\r\n");
}

TEST(CStreamWriteText, BorrowedBufferNeedsRoomForTheTerminatingNul)
{
    char buffer[4] = {};
    CStream stream;
    ASSERT_TRUE(stream.AttachBuffer(buffer, "w", sizeof buffer));
    stream.SetLineEnd(1);
    // Four characters and the NUL need five bytes, one more than the buffer has. The refused text
    // must leave the position at 0, or "abc", which fills the four bytes exactly with its NUL,
    // would not fit afterwards.
    EXPECT_FALSE(stream.WriteText("abcd"));
    EXPECT_TRUE(stream.WriteText("abc"));
    EXPECT_STREQ(buffer, "abc");
}

TEST(CStreamGetLine, SplitsOnEveryLineEnd)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> lines;
    };
    // CR, LF and CR-LF each come back as a single "\n". In "a\r\r\nb\r" the first CR stands alone
    // and the second pairs with the LF, which gives one empty line between "a" and "b". Empty text
    // gives no line at all, not an empty one.
    const Case cases[] = {
        {"one\r\ntwo\rthree\nfour", {"one\n", "two\n", "three\n", "four"}},
        {"a\n\nb", {"a\n", "\n", "b"}},
        {"a\r\r\nb\r", {"a\n", "\n", "b\n"}},
        {"\n", {"\n"}},
        {"", {}},
    };
    CTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        CStream memory;
        std::string copy = c.text;
        // The length passed is that of the text without the string's own NUL, which would
        // otherwise be read as data.
        ASSERT_TRUE(memory.AttachBuffer(copy.data(), "r", static_cast<uint32_t>(copy.size())));
        EXPECT_EQ(ReadAllLines(memory), c.lines);

        // The same lines must come out of a file as out of memory.
        WriteFileText(dir / "lines.txt", c.text);
        CStream file;
        ASSERT_TRUE(file.OpenFile(dir / "lines.txt", "r"));
        EXPECT_EQ(ReadAllLines(file), c.lines);
    }
}

TEST(CStreamGetLine, CutsLongLinesAndKeepsTheRest)
{
    CStream stream;
    std::string text = "abcdef\n";
    ASSERT_TRUE(stream.AttachBuffer(text.data(), "r", static_cast<uint32_t>(text.size())));
    // Three characters fit beside the NUL, so the seven characters come as "abc", "def" and a lone
    // "\n". A piece without a final "\n" tells the caller that the line goes on or the data has
    // ended.
    EXPECT_EQ(ReadAllLines(stream, 4), (std::vector<std::string>{"abc", "def", "\n"}));

    // A buffer of one byte has room for the NUL alone. No character can be delivered, so the call
    // fails, but it still terminates the buffer, which the initial 'x' makes visible.
    char tiny[1] = {'x'};
    EXPECT_FALSE(stream.GetLine(tiny, 1));
    EXPECT_EQ(tiny[0], 0);
}

// ReadWholeLine returns a line in one string whatever its length, with CR-LF reduced to "\n". The
// empty line therefore arrives as "\n" and the unfinished last one as plain "end".
TEST_F(CStreamFile, ReadWholeLineJoinsWhatTheLineBufferCuts)
{
    // Lines around the 2048-byte buffer: one short of it, filling it, and
    // longer, with a CR-LF and a last line without an end.
    const std::vector<std::string> lines = {std::string(2046, 'a'), std::string(2047, 'b'),
                                            std::string(2048, 'c'), std::string(6000, 'd'), ""};
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    text += "end";
    std::vector<std::string> expected;
    for (const std::string& line : lines)
        expected.push_back(line + "\n");
    expected.push_back("end");
    WriteFileText(m_dir / "whole.txt", text);
    CStream file;
    ASSERT_TRUE(file.OpenFile(m_dir / "whole.txt", "r"));
    CStream memory;
    // The memory stream reads the storage of text directly, so text must not be changed from here
    // on.
    ASSERT_TRUE(memory.AttachBuffer(text.data(), "r", static_cast<uint32_t>(text.size())));
    for (CStream* pStream : {&file, &memory}) {
        std::vector<std::string> read;
        std::string line;
        while (pStream->ReadWholeLine(line))
            read.push_back(line);
        EXPECT_EQ(read, expected);
    }
}

TEST_F(CStreamFile, CrLfSplitAcrossRefillIsOneLineEnd)
{
    // The CR is the last byte of the first 2048-byte refill, the LF the first of the next.
    const std::string first(2047, 'x');
    WriteFileText(m_dir / "split.txt", first + "\r\ny\r");
    CStream stream;
    ASSERT_TRUE(stream.OpenFile(m_dir / "split.txt", "rb"));
    // The 4096-byte buffer holds the first line whole, so the only thing that could split it is
    // the refill. Treating CR and LF as separate ends would put an extra "\n" between the two
    // lines. The lone CR at the end of the file still ends "y".
    EXPECT_EQ(ReadAllLines(stream), (std::vector<std::string>{first + "\n", "y\n"}));
}

TEST_F(CStreamFile, LinesLongerThanOneRefillAreJoined)
{
    // 5000 characters span three refills of 2048 bytes, while the 8192-byte line buffer takes them
    // in one call. The second copy has no line end, so it is returned without "\n".
    const std::string longLine(5000, 'a');
    WriteFileText(m_dir / "long.txt", longLine + "\r\n" + longLine);
    CStream stream;
    ASSERT_TRUE(stream.OpenFile(m_dir / "long.txt", "r"));
    EXPECT_EQ(ReadAllLines(stream, 8192), (std::vector<std::string>{longLine + "\n", longLine}));
}

TEST_F(CStreamFile, SeekFromCurrentAfterGetLineIsRelativeToTheLogicalPosition)
{
    WriteFileText(m_dir / "mixed.txt", "head\nBODY");
    CStream stream;
    ASSERT_TRUE(stream.OpenFile(m_dir / "mixed.txt", "r"));
    std::string line;
    ASSERT_TRUE(stream.ReadLine(line));
    // The logical position is behind "head\n", at 5, although read-ahead may have taken all 9
    // bytes from the file.
    EXPECT_EQ(stream.GetReadOffset(), 5);
    // A relative seek has to count from 5. Counted from the FILE's own position at the end of the
    // data, it would leave nothing for the Read below.
    EXPECT_EQ(stream.Seek(0, SEEK_CUR), 0);
    char bytes[4] = {};
    ASSERT_EQ(stream.Read(bytes, 4), 4u);
    EXPECT_EQ(std::string(bytes, 4), "BODY");
}

TEST_F(CStreamFile, RawReadAndRewindAfterGetLineLoseNothing)
{
    WriteFileText(m_dir / "mixed.txt", "head\nBODY");
    CStream stream;
    ASSERT_TRUE(stream.OpenFile(m_dir / "mixed.txt", "r"));
    std::string line;
    ASSERT_TRUE(stream.ReadLine(line));
    EXPECT_EQ(stream.IsEof(), 0) << "read-ahead still holds data";
    char bytes[8] = {};
    // Eight bytes are asked for and the four left are returned. They were already read ahead, so
    // Read must hand those out before it turns to the file.
    ASSERT_EQ(stream.Read(bytes, sizeof bytes), 4u);
    EXPECT_EQ(std::string(bytes, 4), "BODY");

    // Rewind must also drop what was read ahead, or the next line would not be "head\n".
    stream.Rewind();
    ASSERT_TRUE(stream.ReadLine(line));
    EXPECT_EQ(line, "head\n");
}

TEST_F(CStreamFile, WriteAfterGetLineGoesToTheLogicalPosition)
{
    WriteFileText(m_dir / "rw.txt", "one\ntwo\n");
    {
        // The inner block ends the stream's life, and with it flushes the write, before the file
        // is read back.
        CStream stream;
        ASSERT_TRUE(stream.OpenFile(m_dir / "rw.txt", "r+"));
        std::string line;
        ASSERT_TRUE(stream.ReadLine(line));
        // The write belongs at offset 4, behind "one\n", and replaces "two" in place. Without
        // moving the file back from the end of the read-ahead, the result would be
        // "one\ntwo\nTWO".
        ASSERT_TRUE(stream.Write("TWO", 3));
    }
    EXPECT_EQ(ReadFileText(m_dir / "rw.txt"), "one\nTWO\n");
}

TEST_F(CStreamFile, ModesAreMappedOrRefused)
{
    const std::string path = m_dir / "modes.bin";
    // None of these modes may get as far as creating the file, which is why its absence is checked
    // as well as the result. The stream stays without a back end and reports the size as -1.
    const char* refused[] = {"x", "rw", "", "b", "r+b+"};
    for (const char* mode : refused) {
        SCOPED_TRACE(mode);
        CStream stream;
        EXPECT_FALSE(stream.OpenFile(path, mode));
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(stream.GetSize(), -1);
    }

    CStream writer;
    // An 's' in the mode is accepted, both here and in "rs" below.
    ASSERT_TRUE(writer.OpenFile(path, "ws"));
    writer.SetLineEnd(1);
    ASSERT_TRUE(writer.WriteText("a\nb"));
    writer.Close();
    EXPECT_EQ(ReadFileText(path), "a\nb") << "always binary";

    CStream appender;
    // Appending puts "c" behind the three bytes already there, hence the size of 4 below.
    ASSERT_TRUE(appender.OpenFile(path, "a"));
    ASSERT_TRUE(appender.Write("c", 1));
    appender.Close();

    CStream reader;
    ASSERT_TRUE(reader.OpenFile(path, "rs"));
    EXPECT_EQ(reader.GetSize(), 4);
    // The old file may be given up only after the new one has been opened; otherwise a wrong path
    // would cost the caller a working stream.
    EXPECT_FALSE(reader.OpenFile(m_dir / "missing", "r"));
    EXPECT_EQ(reader.GetSize(), 4) << "a failed open keeps the open stream";
}

TEST_F(CStreamFile, ShortWriteFails)
{
    WriteFileText(m_dir / "ro.txt", "x");
    CStream stream;
    ASSERT_TRUE(stream.OpenFile(m_dir / "ro.txt", "r"));
    EXPECT_FALSE(stream.Write("abc", 3));

    if (std::filesystem::exists("/dev/full")) {
        CStream full;
        ASSERT_TRUE(full.OpenFile("/dev/full", "w"));
        // One MiB is far more than a FILE usually buffers, so the full device is noticed within
        // Write and not only at the close.
        std::vector<char> block(1 << 20, 'z');
        EXPECT_FALSE(full.Write(block.data(), static_cast<uint32_t>(block.size())));
    }
}

// A small write waits in the FILE's buffer: the full disk shows only when it
// is flushed, and the closing must say so.
TEST_F(CStreamFile, AFailureOnlyTheFlushFindsIsReported)
{
    ASSERT_TRUE(std::filesystem::exists("/dev/full"));
    CStream closed;
    ASSERT_TRUE(closed.OpenFile("/dev/full", "w"));
    // Three bytes fit in the FILE's buffer, so the write succeeds and no error is known yet.
    ASSERT_TRUE(closed.Write("abc", 3));
    EXPECT_EQ(closed.HasError(), 0);
    EXPECT_FALSE(closed.CloseChecked());
    EXPECT_TRUE(closed.CloseChecked()) << "a closed stream has nothing left to fail";

    CStream flushed;
    ASSERT_TRUE(flushed.OpenFile("/dev/full", "w"));
    ASSERT_TRUE(flushed.WriteText("line\n"));
    // The outcome of this flush is taken from HasError. The error then stays with the stream, so
    // closing reports it too.
    flushed.Flush();
    EXPECT_NE(flushed.HasError(), 0);
    EXPECT_FALSE(flushed.CloseChecked());

    // Opened again, the stream starts without the old failure.
    ASSERT_TRUE(flushed.OpenFile(m_dir / "fine.txt", "w"));
    ASSERT_TRUE(flushed.Write("ok", 2));
    EXPECT_TRUE(flushed.CloseChecked());
    EXPECT_EQ(ReadFileText(m_dir / "fine.txt"), "ok");
}

TEST_F(CStreamFile, AFileSizeLimitFailsTheWriteOrTheClose)
{
    struct Case
    {
        rlim_t limit;
        uint32_t length; // one write: below the FILE's buffer size or beyond it
        // True where the limit leaves room for all of length; a limit one byte short, such as 1999
        // for 2000, must already count as a failure.
        bool whole;
    };
    // The last two write a block the stream hands to the file in pieces,
    // the limit falling inside a later piece.
    const Case cases[] = {
        {0, 10, false},         {600, 2000, false},        {1999, 2000, false},
        {2000, 2000, true},     {600, 100000, false},      {99999, 100000, false},
        {100000, 100000, true}, {2500000, 3000000, false}, {3000000, 3000000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.limit) + " " + std::to_string(c.length));
        const std::string path = m_dir / "limited.bin";
        // The file size limit and the signal setting apply to the whole process, and an
        // unprivileged process cannot raise its hard limit again, so both are changed in a child.
        // Its exit codes are 0 for success, 1 for a failure reported by the close, 2 for a failed
        // write that the close did not report, and 3 for a failed setup.
        const int code = RunInChild([&] {
            std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
            const rlimit fileSize{c.limit, c.limit};
            CStream stream;
            if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0 || !stream.OpenFile(path, "w"))
                return 3;
            const std::vector<char> bytes(c.length, 'b');
            const bool written = stream.Write(bytes.data(), c.length);
            // The close is asked before the write's result is used. Whether the limit was hit in
            // Write or in the final flush, the answer must be 1, so a caller may rely on
            // CloseChecked alone.
            if (!stream.CloseChecked())
                return 1;
            return written ? 0 : 2;
        });
        EXPECT_EQ(code, c.whole ? 0 : 1);
        // A failed case may leave part of the data behind, so the length is checked only for whole
        // writes.
        if (c.whole) {
            EXPECT_EQ(std::filesystem::file_size(path), c.length);
        }
    }
}

// A block of a few megabytes, as a large molecule's streams are, goes to the
// file in pieces: every byte arrives once and in order, behind what the
// FILE's buffer already holds, and whatever the block's length.
TEST_F(CStreamFile, ALargeBlockArrivesWholeAndInOrder)
{
    // One byte below, at and above 2^20 shows an error at the edge of a piece; the last length,
    // 3149825 bytes, leaves an uneven remainder.
    const uint32_t lengths[] = {(1u << 20) - 1, 1u << 20, (1u << 20) + 1, 3u * (1u << 20) + 4097};
    for (const uint32_t length : lengths) {
        SCOPED_TRACE(length);
        // No period a piece's length could divide: a piece written twice shows.
        std::vector<uint8_t> block(length);
        uint32_t state = length;
        for (uint8_t& byte : block) {
            // The unsigned arithmetic wraps at 2^32 by definition, and the seed is the length, so
            // each run gives the same bytes. Bits 16 to 23 are taken because the low bits of such
            // a generator repeat after short periods.
            state = state * 1103515245u + 12345u;
            byte = static_cast<uint8_t>(state >> 16);
        }
        const std::string path = m_dir / "large.bin";
        CStream stream;
        ASSERT_TRUE(stream.OpenFile(path, "w"));
        ASSERT_TRUE(stream.Write("head", 4));
        ASSERT_TRUE(stream.Write(block.data(), length));
        ASSERT_TRUE(stream.CloseChecked());
        std::vector<uint8_t> expected = {'h', 'e', 'a', 'd'};
        expected.insert(expected.end(), block.begin(), block.end());
        EXPECT_TRUE(ReadFileBytes(path) == expected);
    }
}

TEST_F(CStreamFile, GetSizeCountsBufferedWrites)
{
    CStream stream;
    ASSERT_TRUE(stream.OpenFile(m_dir / "size.bin", "w+"));
    ASSERT_TRUE(stream.Write("12345", 5));
    // The five bytes may still be in the FILE's buffer and must be counted. Finding the size must
    // also leave the position alone, as the offset of 5 shows.
    EXPECT_EQ(stream.GetSize(), 5);
    EXPECT_EQ(stream.GetOffset(), 5);
}

TEST_F(CStreamFile, GetSizeIsTheFileSizeAfterSeekingPastTheEnd)
{
    const std::string path = m_dir / "short.bin";
    WriteFileText(path, "abc");
    CStream reader;
    ASSERT_TRUE(reader.OpenFile(path, "r"));
    // Seeking past the end succeeds, so the position, now 100, cannot serve as the size, which is
    // still 3.
    ASSERT_EQ(reader.Seek(100, SEEK_SET), 0);
    EXPECT_EQ(reader.GetSize(), 3);

    CStream writer;
    ASSERT_TRUE(writer.OpenFile(m_dir / "gap.bin", "w+"));
    ASSERT_TRUE(writer.Write("ab", 2));
    ASSERT_EQ(writer.Seek(50, SEEK_SET), 0);
    EXPECT_EQ(writer.GetSize(), 2) << "a seek alone does not extend the file";
    // The byte lands at offset 50, which makes the file 51 bytes long; only now does the gap
    // behind "ab" belong to it.
    ASSERT_TRUE(writer.Write("z", 1));
    EXPECT_EQ(writer.GetSize(), 51);
}

TEST_F(CStreamFile, TruncateEmptiesTheFileAndWritesFromItsStart)
{
    const std::string path = m_dir / "trunc.bin";
    CStream stream;
    ASSERT_TRUE(stream.OpenFile(path, "w+"));
    ASSERT_TRUE(stream.Write("abcdef", 6));
    // Both the six bytes and the position must go. With the position left at 6, "xy" would be
    // written behind a gap of six zero bytes and the file would be 8 bytes long.
    stream.Truncate();
    EXPECT_EQ(stream.GetSize(), 0);
    ASSERT_TRUE(stream.Write("xy", 2));
    stream.Close();
    EXPECT_EQ(ReadFileText(path), "xy");
}

TEST_F(CStreamFile, OpeningAgainClosesThePreviousBackEnd)
{
    const std::string path = m_dir / "first.bin";
    CStream stream;
    ASSERT_TRUE(stream.OpenFile(path, "w"));
    ASSERT_TRUE(stream.Write("abc", 3));
    ASSERT_TRUE(stream.OpenMemory()); // the file is flushed and closed
    EXPECT_EQ(ReadFileText(path), "abc");
    EXPECT_EQ(stream.GetSize(), 0);
    ASSERT_TRUE(stream.Write("m", 1));

    // The owned memory buffer is freed (the leak checker watches), not kept.
    ASSERT_TRUE(stream.OpenFile(path, "r"));
    EXPECT_EQ(stream.GetData(), nullptr);
    EXPECT_EQ(stream.GetSize(), 3);

    char borrowed[8] = "zzz";
    // With "r" the length is the amount of data, so three of the eight bytes can be read at once.
    // With "w", as in other tests, it is the room available for writing.
    ASSERT_TRUE(stream.AttachBuffer(borrowed, "r", 3));
    EXPECT_EQ(MemoryBytes(stream), "zzz");
    // Mode "a" is refused for a borrowed buffer, and the check must come before the current back
    // end is let go.
    EXPECT_FALSE(stream.AttachBuffer(borrowed, "a", 3));
    EXPECT_EQ(MemoryBytes(stream), "zzz") << "a refused attach leaves the stream unchanged";
}

TEST(CStreamMemory, ReadsWritesAndSeeks)
{
    CStream stream;
    // Without a back end each call gives a fixed answer: 1 from GetOffset and Seek, -1 from
    // GetSize, 0 bytes from Read and false from Write.
    EXPECT_EQ(stream.GetOffset(), 1);
    EXPECT_EQ(stream.GetSize(), -1);
    char byte = 0;
    EXPECT_EQ(stream.Read(&byte, 1), 0u);
    EXPECT_FALSE(stream.Write("a", 1));
    EXPECT_EQ(stream.Seek(0, SEEK_SET), 1);

    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(stream.Write("hello world", 11));
    EXPECT_EQ(stream.Read(&byte, 1), 0u) << "at the end";
    // Five back from the end at 11 is offset 6, where "world" begins.
    EXPECT_EQ(stream.Seek(-5, SEEK_END), 0);
    char word[5] = {};
    ASSERT_EQ(stream.Read(word, 5), 5u);
    EXPECT_EQ(std::string(word, 5), "world");

    // A write in the middle ends the data there.
    ASSERT_EQ(stream.Seek(5, SEEK_SET), 0);
    ASSERT_TRUE(stream.Write("!", 1));
    EXPECT_EQ(MemoryBytes(stream), "hello!");
    // From offset 6 this would lead to -1. The seek returns -1, unlike the 1 of a stream without a
    // back end, and leaves the position where it was.
    EXPECT_EQ(stream.Seek(-7, SEEK_CUR), -1) << "before the start";
    EXPECT_EQ(stream.GetOffset(), 6);

    stream.Rewind();
    EXPECT_EQ(stream.GetReadOffset(), 0);
    stream.Truncate();
    EXPECT_EQ(stream.GetSize(), 0);

    // A size the 32-bit signed result cannot hold is unknown (-1), never a
    // negative count; only the claimed length is looked at here.
    char small[4] = {};
    ASSERT_TRUE(stream.AttachBuffer(small, "r", 0x80000000u));
    EXPECT_EQ(stream.GetSize(), -1);
}

TEST(CStreamMemory, WritePastTheCapacityGrowsOrIsRefused)
{
    CStream owned;
    ASSERT_TRUE(owned.OpenMemory());
    ASSERT_TRUE(owned.Write("ab", 2));
    // The seek itself may go beyond the data; the write that follows grows the buffer and makes
    // the size 200000 + 1.
    ASSERT_EQ(owned.Seek(200000, SEEK_SET), 0);
    ASSERT_TRUE(owned.Write("z", 1));
    ASSERT_EQ(owned.GetSize(), 200001);
    // Fetched after the write, because growing can move the buffer and leave an earlier pointer
    // dangling.
    const uint8_t* pData = owned.GetData();
    EXPECT_EQ(pData[0], 'a');
    EXPECT_EQ(pData[2], 0) << "the gap is zero-filled";
    EXPECT_EQ(pData[199999], 0);
    EXPECT_EQ(pData[200000], 'z');

    // A large single write grows the buffer too.
    std::vector<char> block(150000, 'q');
    ASSERT_EQ(owned.Seek(0, SEEK_SET), 0);
    ASSERT_TRUE(owned.Write(block.data(), static_cast<uint32_t>(block.size())));
    // Writing from 0 ends the data at 150000, so the size drops from 200001.
    EXPECT_EQ(owned.GetSize(), 150000);

    char buffer[8] = {};
    CStream borrowed;
    ASSERT_TRUE(borrowed.AttachBuffer(buffer, "wb", sizeof buffer));
    // Raw bytes may fill all eight places, since Write needs no room for a NUL as WriteText does.
    EXPECT_TRUE(borrowed.Write("12345678", 8));
    EXPECT_FALSE(borrowed.Write("9", 1));
    // A position beyond the capacity is accepted; the write there is refused, as a borrowed buffer
    // cannot grow.
    ASSERT_EQ(borrowed.Seek(100, SEEK_SET), 0);
    EXPECT_FALSE(borrowed.Write("x", 1));
    EXPECT_EQ(borrowed.GrowMemory(10), nullptr);
    EXPECT_EQ(std::string(buffer, 8), "12345678");
}

TEST(CStreamMemory, AFailedWriteIsRememberedUntilTheStreamIsOpenedAgain)
{
    char buffer[4] = {};
    CStream stream;
    ASSERT_TRUE(stream.AttachBuffer(buffer, "w", sizeof buffer));
    // Eight characters and the NUL do not fit in four bytes.
    EXPECT_FALSE(stream.WriteText("too long"));
    ASSERT_EQ(stream.Seek(0, SEEK_SET), 0);
    EXPECT_TRUE(stream.Write("ok", 2)) << "later writes still go through";
    EXPECT_NE(stream.HasError(), 0);
    // The successful write in between does not clear the error, so text lost earlier is still
    // reported at the close.
    EXPECT_FALSE(stream.CloseChecked());

    ASSERT_TRUE(stream.OpenMemory());
    EXPECT_EQ(stream.HasError(), 0);
    ASSERT_TRUE(stream.Write("fine", 4));
    EXPECT_TRUE(stream.CloseChecked());
}

TEST(CStreamMemory, AFailedWriteAtAnOffsetIsRemembered)
{
    // One offset lies before the start; 3 is inside, but two bytes from there would end at 5 in a
    // buffer of 4; the last exceeds 32 signed bits. It is widened before the addition, which would
    // overflow an int.
    const int64_t offsets[] = {-1, 3, int64_t{INT32_MAX} + 1};
    for (const int64_t offset : offsets) {
        SCOPED_TRACE(offset);
        char buffer[4] = {};
        CStream stream;
        ASSERT_TRUE(stream.AttachBuffer(buffer, "w", sizeof buffer));
        EXPECT_FALSE(stream.WriteAt(offset, "ab", 2));
        EXPECT_TRUE(stream.WriteAt(0, "ok", 2));
        EXPECT_FALSE(stream.CloseChecked());
    }
}

TEST(CStreamMemory, GrowMemoryKeepsTheData)
{
    CStream stream;
    EXPECT_EQ(stream.GrowMemory(10), nullptr);
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(stream.Write("keep", 4));
    uint8_t* pGrown = stream.GrowMemory(100000);
    ASSERT_NE(pGrown, nullptr);
    // Growing may move the data, so GetData must follow to the new place. Only the capacity
    // changes: the size stays at 4.
    EXPECT_EQ(stream.GetData(), pGrown);
    EXPECT_EQ(MemoryBytes(stream), "keep");
}

TEST(CStreamMemory, DetachedDataBelongsToTheCaller)
{
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    stream.SetLineEnd(1);
    ASSERT_TRUE(stream.WriteText("abc"));
    // Taken before DetachData, after which the stream no longer gives the pointer out.
    uint8_t* pData = stream.GetData();
    stream.DetachData();
    EXPECT_EQ(stream.GetData(), nullptr);
    EXPECT_EQ(stream.GetSize(), -1);
    // Closing must not free the detached buffer, which is read on the next line. The caller
    // releases it with std::free, so the stream has to allocate it with the malloc family.
    stream.Close();
    EXPECT_STREQ(reinterpret_cast<char*>(pData), "abc");
    std::free(pData);
}

TEST(CStreamMemory, MovedStreamTakesTheBuffer)
{
    CStream source;
    ASSERT_TRUE(source.OpenMemory());
    ASSERT_TRUE(source.Write("xyz", 3));
    CStream target(std::move(source));
    // A stream that was moved from answers like one that was never opened.
    EXPECT_EQ(source.GetSize(), -1);
    EXPECT_EQ(MemoryBytes(target), "xyz");
    CStream other;
    other = std::move(target);
    EXPECT_EQ(MemoryBytes(other), "xyz");
}

TEST(CStreamSwapped, ReadsBigEndianValuesIntoHostOrder)
{
    // int 1, float 1.0f, double 1.5, then 3 stray bytes.
    const unsigned char bytes[] = {0x00, 0x00, 0x00, 0x01, 0x3F, 0x80, 0x00, 0x00, 0x3F, 0xF8,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03};
    std::vector<unsigned char> data(std::begin(bytes), std::end(bytes));
    CStream stream;
    ASSERT_TRUE(stream.AttachBuffer(data.data(), "r", static_cast<uint32_t>(data.size())));
    int32_t i = 0;
    float f = 0;
    double d[2] = {};
    EXPECT_EQ(stream.ReadIntsSwapped(&i, 1), 1u);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(stream.ReadFloatsSwapped(&f, 1), 1u);
    EXPECT_EQ(f, 1.0f);
    // After the int and the float, 11 bytes remain: one double of 8 and 3 over. The result counts
    // values, not bytes, so two requested doubles give 1.
    EXPECT_EQ(stream.ReadDoublesSwapped(d, 2), 1u) << "only complete values count";
    EXPECT_EQ(d[0], 1.5);
}
