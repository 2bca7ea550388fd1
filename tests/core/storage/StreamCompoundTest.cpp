/*
 * Checks that CStream behaves alike over memory, a plain file and a stream inside a compound file.
 * The central difficulty is the read-ahead of line reads: the back end may stand further on than
 * the caller's position, so raw reads, seeks and writes that follow a line must start from the
 * caller's position. The fixture opens a new compound file for each test, and streams opened on it
 * share that file. Other tests cover open modes, replacing an open stream, line ends, growth and
 * use from several threads.
 */
#include "core/storage/Stream.h"

#include "CompoundTestSupport.h"
#include "core/storage/OpenResult.h"
#include "core/storage/SSFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class CStreamCompoundTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running on a file that is not open.
    void SetUp() override { ASSERT_EQ(m_file.OpenCompoundFile(m_path, "w", 9), OPEN_OK); }

    // Writes bytes into a new stream at path through a CStream.
    void Put(const std::string& path, const std::string& bytes)
    {
        CStream out;
        // A failed ASSERT returns from Put only; the calling test goes on. The local stream is
        // destroyed on return, before the caller opens the same path.
        ASSERT_TRUE(out.OpenStorageStream(path, "w", &m_file));
        ASSERT_TRUE(out.Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
    }
    std::vector<std::string> Lines(const std::string& path)
    {
        CStream in;
        // The ASSERT macros need a function that returns void, so a failed open is recorded with
        // EXPECT; the loop then finds no line and the result is empty.
        EXPECT_TRUE(in.OpenStorageStream(path, "r", &m_file));
        std::vector<std::string> lines;
        std::string line;
        while (in.ReadLine(line))
            lines.push_back(line);
        return lines;
    }

    // The order of these members matters: m_path is built from m_dir, and m_file, declared last,
    // is destroyed before the directory object.
    CTempDir m_dir;
    std::string m_path = m_dir / "doc.qvd";
    CSSFile m_file;
};

// Runs steps over a stream and records what each gives: "L" a line, "R<n>"
// a raw read of n bytes, "O" the read offset, "C<n>" a seek by n from the
// current position, "S" a seek to the start, "W<text>" a raw write,
// "A<offset>:<text>" a write at that offset.
std::string RunSteps(CStream& stream, const std::vector<std::string>& steps)
{
    // Each step ends its output with "|", so a step that gives nothing still shows as an empty
    // field: L, C0, R4 over "head\nBODY" gives "head\n||BODY|".
    std::string log;
    for (const std::string& step : steps) {
        const std::string arg = step.substr(1);
        switch (step[0]) {
        case 'L': {
            std::string line;
            log += stream.ReadLine(line) ? line : "<none>";
            break;
        }
        case 'R': {
            std::string bytes(static_cast<size_t>(std::stoi(arg)), '\0');
            // Cut to the count that Read returns, so a read past the end logs only the bytes it
            // got.
            bytes.resize(stream.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
            log += bytes;
            break;
        }
        case 'O':
            // This is the caller's position, not that of the back end: after the line "head\n" it
            // is 5 even if more has been read ahead.
            log += std::to_string(stream.GetReadOffset());
            break;
        case 'C':
            log += stream.Seek(std::stoi(arg), SEEK_CUR) == 0 ? "" : "<seek failed>";
            break;
        case 'S':
            log += stream.Seek(0, SEEK_SET) == 0 ? "" : "<seek failed>";
            break;
        case 'W':
            log +=
                stream.Write(arg.data(), static_cast<uint32_t>(arg.size())) ? "" : "<write failed>";
            break;
        case 'A': {
            // The first colon ends the offset, so the text itself may hold colons.
            const size_t colon = arg.find(':');
            const std::string text = arg.substr(colon + 1);
            log += stream.WriteAt(std::stoll(arg.substr(0, colon)), text.data(),
                                  static_cast<uint32_t>(text.size()))
                       ? ""
                       : "<write failed>";
            break;
        }
        }
        log += '|';
    }
    return log;
}

TEST_F(CStreamCompoundTest, LineAndRawAccessAgreeOnEveryBackEnd)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> steps;
        std::string log;
    };
    // In the fourth case the line ends at 5, the seek goes back to 3 and three bytes give "d\nB".
    // WTWO must land at 4, right after the line read, and not where the read-ahead ended. A12:xy
    // on nine bytes leaves zeros at 9 to 11; A1:E then changes one byte and leaves the read offset
    // at 2, just after what it wrote. A negative offset is refused.
    const Case cases[] = {
        {"head\nBODY", {"L", "R8"}, "head\n|BODY|"},
        {"head\nBODY", {"L", "O", "R2", "O", "R8"}, "head\n|5|BO|7|DY|"},
        {"head\nBODY", {"L", "C0", "R4"}, "head\n||BODY|"},
        {"head\nBODY", {"L", "C-2", "R3"}, "head\n||d\nB|"},
        {"head\r\nBODY\nend", {"L", "R2", "L", "L"}, "head\n|BO|DY\n|end|"},
        {"one\ntwo", {"L", "WTWO", "S", "R20"}, "one\n|||one\nTWO|"},
        {"one\ntwo\nthree", {"L", "L", "O", "S", "L"}, "one\n|two\n|8||one\n|"},
        // A reader that looks ahead and comes back within what it has read.
        {"one\ntwo\nthree", {"L", "O", "L", "L", "C-9", "O", "L", "L"},
         "one\n|4|two\n|three||4|two\n|three|"},
        {"one\ntwo\nthree", {"L", "L", "C-8", "L", "C4", "L"}, "one\n|two\n||one\n||three|"},
        // Writes out of order keep what lies beyond them; a gap reads as zeros.
        {"head\nBODY", {"A12:xy", "A1:E", "O", "R3", "S", "R20"},
         "||2|ad\n||hEad\nBODY" + std::string(3, '\0') + "xy|"},
        {"head\nBODY", {"L", "A0:HE", "R4", "A-1:x", "A9:!", "O", "S", "R20"},
         "head\n||ad\nB|<write failed>||10||HEad\nBODY!|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text) + " " + ::testing::PrintToString(c.steps));
        CStream memory;
        ASSERT_TRUE(memory.OpenMemory());
        ASSERT_TRUE(memory.Write(c.text.data(), static_cast<uint32_t>(c.text.size())));
        // The write left the position at the end; the steps expect to start at 0, as on the two
        // streams opened below.
        ASSERT_EQ(memory.Seek(0, SEEK_SET), 0);
        EXPECT_EQ(RunSteps(memory, c.steps), c.log) << "memory";

        WriteFileText(m_dir / "mixed.txt", c.text);
        CStream file;
        ASSERT_TRUE(file.OpenFile(m_dir / "mixed.txt", "r+"));
        EXPECT_EQ(RunSteps(file, c.steps), c.log) << "file";

        // The same path serves each case; mode "w" empties it, so no bytes of a longer earlier
        // text remain.
        Put("/mixed", c.text);
        CStream compound;
        ASSERT_TRUE(compound.OpenStorageStream("/mixed", "r+", &m_file));
        EXPECT_EQ(RunSteps(compound, c.steps), c.log) << "compound file";
    }
}

// A raw read that runs past the line read-ahead moves the back end beyond it:
// a seek back afterwards lands on the byte asked for, not on one the
// read-ahead kept from before.
TEST_F(CStreamCompoundTest, SeekAfterARawReadPastTheReadAheadFindsItsByte)
{
    std::string digits;
    // The digits repeat every 7 bytes, so a position wrong by a power of two gives other digits.
    for (int i = 0; i < 5000; ++i)
        digits += static_cast<char>('0' + i % 7);
    const std::string text = "a\n" + digits;
    // From offset 2, read far past the read-ahead's end, step back two bytes.
    const std::vector<std::string> steps = {"L", "R2100", "C-2", "R2", "O"};
    // The line ends at 2 and the raw read at 2102. Two bytes back is 2100, which is index 2098 of
    // the digits, and reading two bytes returns to 2102.
    const std::string expected =
        "a\n|" + digits.substr(0, 2100) + "||" + digits.substr(2098, 2) + "|2102|";
    WriteFileText(m_dir / "long.txt", text);
    CStream file;
    ASSERT_TRUE(file.OpenFile(m_dir / "long.txt", "r"));
    EXPECT_EQ(RunSteps(file, steps), expected) << "file";
    Put("/long", text);
    CStream compound;
    ASSERT_TRUE(compound.OpenStorageStream("/long", "r", &m_file));
    EXPECT_EQ(RunSteps(compound, steps), expected) << "compound file";
}

// A file read to its end and grown since gives the new lines after a seek to
// where the reading stopped, as a reader that follows a log needs.
TEST_F(CStreamCompoundTest, ASeekToTheEndOfAGrownFileReadsWhatWasAdded)
{
    WriteFileText(m_dir / "log.txt", "one\n");
    CStream stream;
    ASSERT_TRUE(stream.OpenFile(m_dir / "log.txt", "r"));
    // The line's read-ahead reached the end of the file.
    std::string line;
    ASSERT_TRUE(stream.ReadLine(line));
    const int32_t stop = stream.GetReadOffset();
    {
        // This scope destroys the second stream before the reader goes on, so that "two\n" is in
        // the file by then.
        CStream append;
        ASSERT_TRUE(append.OpenFile(m_dir / "log.txt", "a"));
        ASSERT_TRUE(append.Write("two\n", 4));
    }
    // The seek goes to offset 4, where the caller already stands, but it must still make the
    // stream look at the file again instead of staying at the end it had met.
    ASSERT_EQ(stream.Seek(stop, SEEK_SET), 0);
    ASSERT_TRUE(stream.ReadLine(line));
    EXPECT_EQ(line, "two\n");
}

TEST_F(CStreamCompoundTest, OpeningChecksFileModeAndPath)
{
    CStream stream;
    // The refused calls are, in order: no file, the mode "a", a missing stream opened for reading,
    // and a path without a leading slash.
    EXPECT_FALSE(stream.OpenStorageStream("/s", "w", nullptr));
    EXPECT_FALSE(stream.OpenStorageStream("/s", "a", &m_file));
    EXPECT_FALSE(stream.OpenStorageStream("/missing", "r", &m_file));
    EXPECT_FALSE(stream.OpenStorageStream("bad", "w", &m_file));
    EXPECT_EQ(stream.GetSize(), -1) << "still not open";
    // A stream that is not open reports offset 1 and size -1, so an offset alone does not tell
    // that it is open.
    EXPECT_EQ(stream.GetOffset(), 1);
    ASSERT_TRUE(stream.OpenStorageStream("/Molecules/m1/Input", "w+", &m_file));
    // Creating the stream also made the storages above it.
    EXPECT_EQ(m_file.IsStorage("/Molecules/m1"), 1);
    EXPECT_EQ(stream.GetSize(), 0);
}

TEST_F(CStreamCompoundTest, AccessFlagsLimitReadsAndWrites)
{
    Put("/s", "hello\nworld\n");
    CStream writer;
    ASSERT_TRUE(writer.OpenStorageStream("/t", "w", &m_file));
    char buffer[16] = {};
    // Mode "w" gives no read access: the raw read returns 0 bytes and the line read fails. With
    // "w+" both would be allowed.
    EXPECT_EQ(writer.Read(buffer, 5), 0u);
    EXPECT_FALSE(writer.GetLine(buffer, sizeof buffer));
    CStream reader;
    ASSERT_TRUE(reader.OpenStorageStream("/s", "r", &m_file));
    EXPECT_FALSE(reader.Write("x", 1));
    EXPECT_EQ(reader.Read(buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(reader.GetOffset(), 5);
    CStream again;
    ASSERT_TRUE(again.OpenStorageStream("/s", "w", &m_file));
    EXPECT_EQ(again.GetSize(), 0) << "\"w\" truncates";
}

TEST_F(CStreamCompoundTest, OpeningOverAnOpenStreamClosesItOnlyOnSuccess)
{
    Put("/s", "compound");
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(stream.Write("mem", 3));
    EXPECT_FALSE(stream.OpenStorageStream("/missing", "r", &m_file));
    ASSERT_NE(stream.GetData(), nullptr) << "a failed open keeps the memory stream";
    EXPECT_EQ(stream.GetSize(), 3);

    // The owned buffer is freed (the leak checker watches), not left behind.
    ASSERT_TRUE(stream.OpenStorageStream("/s", "r", &m_file));
    // GetData gives a buffer for the memory stream and null once the object stands on a compound
    // file.
    EXPECT_EQ(stream.GetData(), nullptr);
    EXPECT_EQ(stream.GetSize(), 8);
    char buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "com");

    // A file written before the open reaches the disk in full.
    const std::string path = m_dir / "plain.txt";
    ASSERT_TRUE(stream.OpenFile(path, "w"));
    ASSERT_TRUE(stream.Write("file", 4));
    // Opening the compound stream must first close the plain file, or its buffered bytes might be
    // missing when it is read back below.
    ASSERT_TRUE(stream.OpenStorageStream("/s", "r", &m_file));
    EXPECT_EQ(stream.GetOffset(), 0) << "a fresh compound stream starts at 0";
    const std::vector<uint8_t> onDisk = ReadFileBytes(path);
    EXPECT_EQ(std::string(onDisk.begin(), onDisk.end()), "file");
}

TEST_F(CStreamCompoundTest, SeekAndSizeFollowTheEngine)
{
    Put("/s", "0123456789");
    CStream stream;
    ASSERT_TRUE(stream.OpenStorageStream("/s", "r+", &m_file));
    EXPECT_EQ(stream.GetSize(), 10);
    struct Case
    {
        int32_t offset;
        int origin;
        int32_t result;
        int32_t position;
    };
    // Each case starts where the one before ended: 4, then 4 + 2 = 6, then 10 - 3 = 7. The unknown
    // origin 7 returns 0 without moving, and -20 would lead to -13, so it fails and the position
    // stays 7. The last case must leave the stream at the end for the write that follows.
    const Case cases[] = {{4, SEEK_SET, 0, 4}, {2, SEEK_CUR, 0, 6},    {-3, SEEK_END, 0, 7},
                          {5, 7, 0, 7},        {-20, SEEK_CUR, -1, 7}, {0, SEEK_END, 0, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.offset << " from " << c.origin);
        EXPECT_EQ(stream.Seek(c.offset, c.origin), c.result);
        EXPECT_EQ(stream.GetOffset(), c.position);
    }
    ASSERT_TRUE(stream.Write("AB", 2));
    EXPECT_EQ(stream.GetSize(), 12);
    ASSERT_EQ(stream.Seek(8, SEEK_SET), 0);
    char buffer[8] = {};
    // Eight bytes are asked for, but only those from 8 to 12 are left.
    EXPECT_EQ(stream.Read(buffer, 8), 4u);
    EXPECT_EQ(std::string(buffer, 4), "89AB");
    EXPECT_EQ(stream.Read(buffer, 8), 0u) << "at the end";
    stream.Close();
    EXPECT_EQ(stream.GetSize(), -1);
    EXPECT_TRUE(m_file.IsOpen()) << "closing a stream leaves the file open";
}

TEST_F(CStreamCompoundTest, LinesSplitOnEveryLineEnd)
{
    // "\r\n", a lone "\r" and "\n" each come back as one "\n"; the last line has no end in the
    // stream and gets none.
    Put("/s", "one\r\ntwo\rthree\nfour");
    EXPECT_EQ(Lines("/s"), (std::vector<std::string>{"one\n", "two\n", "three\n", "four"}));
}

TEST_F(CStreamCompoundTest, CrLfSplitAcrossRefillIsOneLineEnd)
{
    // The "\r" is byte 2048 and the "\n" the first byte after it, so a refill at 2048 bytes parts
    // them. Taking them as two ends would add an empty line.
    std::string text(2047, 'a');
    text += "\r\nb\n";
    Put("/s", text);
    CStream in;
    ASSERT_TRUE(in.OpenStorageStream("/s", "r", &m_file));
    // Large enough for 2047 characters, the line end and the terminator, so the buffer size does
    // not split the line.
    std::vector<char> buffer(4096);
    std::vector<std::string> lines;
    while (in.GetLine(buffer.data(), static_cast<int32_t>(buffer.size())))
        lines.emplace_back(buffer.data());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(2047, 'a') + "\n");
    EXPECT_EQ(lines[1], "b\n");
}

TEST_F(CStreamCompoundTest, TextWritesTranslateLineEnds)
{
    CStream out;
    ASSERT_TRUE(out.OpenStorageStream("/t", "w", &m_file));
    // With 3 each "\n" is written as "\r\n", and WriteLine adds such an end itself. The raw read
    // below shows the stored bytes: 1 + 2 + 1 + 1 + 2 = 7.
    out.SetLineEnd(3);
    ASSERT_TRUE(out.WriteText("a\nb"));
    ASSERT_TRUE(out.WriteLine("c"));
    out.Close();
    CStream in;
    ASSERT_TRUE(in.OpenStorageStream("/t", "r", &m_file));
    char buffer[16] = {};
    ASSERT_EQ(in.Read(buffer, sizeof buffer), 7u);
    EXPECT_EQ(std::string(buffer, 7), "a\r\nbc\r\n");
}

TEST_F(CStreamCompoundTest, GrowingPastTheCutOffKeepsTheBytes)
{
    std::string data;
    for (int i = 0; i < 5000; ++i)
        data += static_cast<char>('a' + i % 26);
    CStream out;
    ASSERT_TRUE(out.OpenStorageStream("/s", "w+", &m_file));
    // A compound file normally keeps streams below 4096 bytes in its mini stream. The first write
    // stops one byte short of that, so the second must move the stored bytes to ordinary sectors
    // before adding its 905.
    ASSERT_TRUE(out.Write(data.data(), 4095));
    ASSERT_TRUE(out.Write(data.data() + 4095, 905));
    EXPECT_EQ(out.GetSize(), 5000);
    ASSERT_EQ(out.Seek(0, SEEK_SET), 0);
    std::string back(5000, '\0');
    EXPECT_EQ(out.Read(back.data(), 5000), 5000u);
    EXPECT_EQ(back, data);
}

TEST_F(CStreamCompoundTest, FourThreadsUseFourStreams)
{
    constexpr int kThreads = 4;
    // Opening must not overlap with other use of the file: open first.
    std::vector<CStream> streams(kThreads);
    for (int t = 0; t < kThreads; ++t)
        ASSERT_TRUE(streams[t].OpenStorageStream("/T/s" + std::to_string(t), "w+", &m_file));
    const auto content = [](int t) {
        std::string text;
        // For thread 0, 40 lines make 670 bytes, well below 4096; 3000 lines make over 50000. Both
        // kinds of storage are thus in use at the same time.
        const int lines = t % 2 == 0 ? 40 : 3000; // mini stream and ordinary sectors
        for (int i = 0; i < lines; ++i)
            text += "thread " + std::to_string(t) + " line " + std::to_string(i) + "\n";
        return text;
    };
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t]() {
            CStream& stream = streams[t];
            const std::string text = content(t);
            size_t at = 0;
            while (at < text.size()) {
                // Each line of the text ends in "\n", so the search succeeds; without one, npos +
                // 1 would give 0 and break the length below.
                const size_t end = text.find('\n', at) + 1;
                if (!stream.Write(text.data() + at, static_cast<uint32_t>(end - at)))
                    ++failures;
                at = end;
            }
            // The position is at the end after writing; reading back starts from 0 on the same
            // stream.
            if (stream.Seek(0, SEEK_SET) != 0)
                ++failures;
            std::string back;
            std::string line;
            while (stream.ReadLine(line))
                back += line;
            if (back != text)
                ++failures;
        });
    }
    // All threads must have ended before the count is read and the streams are closed.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        // Closing each stream and reading its path through a new one checks what the shared file
        // holds, independent of the state of the writing stream.
        streams[t].Close();
        std::string all;
        for (const std::string& line : Lines("/T/s" + std::to_string(t)))
            all += line;
        EXPECT_EQ(all, content(t));
    }
}

} // namespace
