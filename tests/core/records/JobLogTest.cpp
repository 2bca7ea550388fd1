/*
 * Feeds hand-built byte strings to CJobLog and checks the records, status, messages and text that
 * come out. Most input goes through ReadBytes, which puts the bytes in a memory stream and lets
 * the log read them into a CReadResult. From there the tests write the log back, build its text,
 * or save it to a molecule and load it again. The storage tests run once for each document form,
 * since the log is then a named stream inside a molecule.
 */
#include "core/records/JobLog.h"

#include "EndOfLineScope.h"
#include "MoleculeStorageFixture.h"

#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The payload is the code, the text and a closing zero byte, and Record puts an 8-byte header
// before it. JobRecord(6, "kept") is therefore 8 + 4 + 5 = 17 bytes.
std::string JobRecord(uint32_t code, const std::string& text)
{
    return Record(CJobLog::kRecordId, Le32(code) + text + std::string(1, '\0'));
}

const std::string kStart = Record(CJobLog::kStartId);
const std::string kEnd = Record(CJobLog::kEndId);

struct CReadResult
{
    bool ok = false;
    CJobLog log;
    CMsgStack messages;
};

void ReadBytes(const std::string& bytes, CReadResult& result)
{
    CStream in;
    LoadMemory(in, bytes);
    result.ok = result.log.Read(in, result.messages);
}

TEST(CJobLogRead, RecordsGiveTheLastCodeAsStatus)
{
    CReadResult r;
    ReadBytes(kStart + JobRecord(5, "first") + JobRecord(7, "second") + kEnd, r);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.log.GetRecords().size(), 2u);
    EXPECT_EQ(r.log.m_status, 7);
    EXPECT_EQ(r.log.GetRecords()[0].m_code, 5u);
    EXPECT_EQ(r.log.GetRecords()[1].m_text, "second");
    EXPECT_EQ(r.log.FirstText(), "first");
    EXPECT_EQ(r.messages.Count(), 0u);
}

TEST(CJobLogRead, StreamFormsAndDamage)
{
    // The old form is the bare status with no header or id, so a length of exactly four bytes is a
    // valid stream while three bytes are damage.
    int32_t oldStatus = 42;
    std::string oldForm(4, '\0');
    std::memcpy(oldForm.data(), &oldStatus, 4); // the machine's byte order

    struct Case
    {
        const char* name;
        std::string bytes;
        bool ok;
        size_t records;
        int32_t status;
    };
    // An empty stream and a missing end record both count as good input, and an unknown id is
    // stepped over by its length. In the cut case the second record claims 17 bytes but has 10:
    // the record before it is kept, yet the status stays 0 rather than becoming 6.
    const Case cases[] = {
        {"empty stream", "", true, 0, 0},
        {"old four-byte form", oldForm, true, 0, 42},
        {"no end record", kStart + JobRecord(3, "a") + JobRecord(9, "b"), true, 2, 9},
        {"unknown record skipped", kStart + Record(0xBD000777, "xyz") + JobRecord(4, "a") + kEnd,
         true, 1, 4},
        {"three bytes", std::string("\x01\x02\x03", 3), false, 0, 0},
        {"garbage", "this is not a job log", false, 0, 0},
        {"cut inside a record", kStart + JobRecord(6, "kept") + JobRecord(8, "lost").substr(0, 10),
         false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CReadResult r;
        ReadBytes(c.bytes, r);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.log.GetRecords().size(), c.records);
        EXPECT_EQ(r.log.m_status, c.status);
        // Damage is reported twice, by the false result and by exactly one warning; a good read
        // must leave the message stack empty.
        if (c.ok) {
            EXPECT_EQ(r.messages.Count(), 0u);
        } else {
            ASSERT_EQ(r.messages.Count(), 1u);
            EXPECT_EQ(r.messages.Records()[0].m_type, kMsgWarning);
            EXPECT_EQ(r.messages.Text(0), "JobLog stream is corrupted.");
        }
    }
}

TEST(CJobLogRead, WritesBackTheRecordsItRead)
{
    // The ids are spelled out as numbers, not taken from the class constants, so changing a
    // constant fails here instead of silently changing the stored format. The second record has an
    // empty text, which still takes its one terminator byte.
    const std::string bytes =
        Record(0xBD0005E0) + Record(0xBD000300, Le32(1) + std::string("done\0", 5)) +
        Record(0xBD000300, Le32(255) + std::string("\0", 1)) + Record(0xBD0002A0);
    CReadResult r;
    ReadBytes(bytes, r);
    ASSERT_TRUE(r.ok);
    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    ASSERT_TRUE(r.log.Write(out));
    EXPECT_EQ(MemoryBytes(out), bytes);
}

TEST(CJobLogRead, AcceptsRecordsWrittenBigEndian)
{
    // Pushes the highest byte first, the reverse of Le32.
    auto be32 = [](uint32_t v) {
        std::string bytes;
        for (int i = 3; i >= 0; --i)
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return bytes;
    };
    // There is no start record, so the reader has to work out the byte order from a job record's
    // own header. The payload is 4 + 4 bytes, giving a length field of 16. Read in the wrong
    // order, the code would come out as 0x04030201.
    const std::string payload = be32(0x01020304) + std::string("job", 4);
    const std::string bytes = be32(CJobLog::kRecordId) +
                              be32(static_cast<uint32_t>(payload.size() + 8)) + payload +
                              be32(CJobLog::kEndId) + be32(8);
    CReadResult r;
    ReadBytes(bytes, r);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.log.GetRecords().size(), 1u);
    EXPECT_EQ(r.log.GetRecords()[0].m_code, 0x01020304u);
    EXPECT_EQ(r.log.GetRecords()[0].m_text, "job");
    EXPECT_EQ(r.log.m_status, 0x01020304);
}

TEST(CJobLogRead, ReplacesWhatWasReadBefore)
{
    CReadResult r;
    ReadBytes(kStart + JobRecord(1, "one") + kEnd, r);
    // Building the text before the second read matters: it proves that Read drops the cached text
    // along with the old records, which HasText then confirms.
    ASSERT_NE(r.log.GetText(), nullptr);
    CStream in;
    LoadMemory(in, kStart + JobRecord(2, "two") + kEnd);
    ASSERT_TRUE(r.log.Read(in, r.messages));
    ASSERT_EQ(r.log.GetRecords().size(), 1u);
    EXPECT_FALSE(r.log.HasText());
    EXPECT_STREQ(r.log.GetText(), "0x00000002 two\n");
}

TEST(CJobLogText, OneLinePerRecordWithThePreferredLineEnd)
{
    const std::string bytes = kStart + JobRecord(1, "started") + JobRecord(255, "failed") + kEnd;
    struct Case
    {
        int endOfLine;
        const char* text;
    };
    // Preference 1 ends lines with a line feed and 3 with carriage return and line feed. Codes are
    // printed as eight lowercase hex digits, so 255 becomes 0x000000ff.
    const Case cases[] = {{1, "0x00000001 started\n0x000000ff failed\n"},
                          {3, "0x00000001 started\r\n0x000000ff failed\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endOfLine);
        CEndOfLineScope scope(c.endOfLine);
        CReadResult r;
        ReadBytes(bytes, r);
        const char* pText = r.log.GetText();
        ASSERT_NE(pText, nullptr);
        EXPECT_STREQ(pText, c.text);
        EXPECT_EQ(r.log.GetText(), pText); // built once, kept
    }
}

TEST(CJobLogText, AnAddedRecordBecomesTheStatusAndJoinsTheText)
{
    CEndOfLineScope scope(1);
    CReadResult r;
    ReadBytes(kStart + JobRecord(1, "started") + kEnd, r);
    // The text is built before the new record is added, so a cache that Add left untouched would
    // lack the second line.
    ASSERT_NE(r.log.GetText(), nullptr);
    r.log.Add(14, "terminated by user request");
    EXPECT_EQ(r.log.m_status, 14);
    EXPECT_STREQ(r.log.GetText(), "0x00000001 started\n0x0000000e terminated by user request\n");
    r.log.Clear();
    r.log.Add(0, "Completed");
    EXPECT_EQ(r.log.m_status, 0);
    EXPECT_EQ(r.log.FirstText(), "Completed");
}

TEST(CJobLogText, LongTextIsNotCut)
{
    // Guards against a fixed-size line buffer: the finished line is 11 characters of code and
    // space, 5000 of text and a line feed.
    const std::string longText(5000, 'x');
    CReadResult r;
    ReadBytes(kStart + JobRecord(1, longText) + kEnd, r);
    ASSERT_NE(r.log.GetText(), nullptr);
    EXPECT_EQ(std::string(r.log.GetText()), "0x00000001 " + longText + "\n");
}

TEST(CJobLogText, NoRecordsGiveNoText)
{
    // The two getters differ on an empty log: GetText returns null, which callers must check for,
    // while FirstText returns an empty string.
    CJobLog log;
    EXPECT_EQ(log.GetText(), nullptr);
    EXPECT_EQ(log.FirstText(), "");
}

class CJobLogStorage : public CMoleculeStorageTest
{};

TEST_P(CJobLogStorage, SaveThenLoadKeepsRecordsAndStatus)
{
    CReadResult r;
    ReadBytes(kStart + JobRecord(5, "first") + JobRecord(7, "second") + kEnd, r);
    ASSERT_TRUE(r.log.Save(m_molecule));

    CJobLog loaded;
    CMsgStack messages;
    ASSERT_TRUE(loaded.Load(m_molecule, messages));
    ASSERT_EQ(loaded.GetRecords().size(), 2u);
    EXPECT_EQ(loaded.m_status, 7);
    EXPECT_EQ(loaded.GetRecords()[1].m_text, "second");
}

// Saving an empty log must delete the stream, or a later load would bring back the records of the
// earlier save.
TEST_P(CJobLogStorage, SavingAnEmptyLogRemovesTheStream)
{
    CReadResult r;
    ReadBytes(kStart + JobRecord(5, "first") + kEnd, r);
    ASSERT_TRUE(r.log.Save(m_molecule));
    ASSERT_TRUE(StreamExists("JobLog"));

    CJobLog empty;
    ASSERT_TRUE(empty.Save(m_molecule));
    EXPECT_FALSE(StreamExists("JobLog"));
}

// A molecule without the stream is not an error: Load returns true and keeps the records and
// status already held, unlike reading an empty stream, which succeeds with no records.
TEST_P(CJobLogStorage, MissingStreamLeavesTheLogAlone)
{
    CReadResult r;
    ReadBytes(kStart + JobRecord(5, "first") + kEnd, r);
    CMsgStack messages;
    EXPECT_TRUE(r.log.Load(m_molecule, messages));
    EXPECT_EQ(r.log.GetRecords().size(), 1u);
    EXPECT_EQ(r.log.m_status, 5);
}

TEST_P(CJobLogStorage, OldFormStreamGivesItsStatus)
{
    const int32_t status = 14;
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &status, 4);
    WriteStream("JobLog", bytes);
    CJobLog log;
    CMsgStack messages;
    ASSERT_TRUE(log.Load(m_molecule, messages));
    EXPECT_EQ(log.m_status, 14);
    EXPECT_TRUE(log.GetRecords().empty());
}

// Bool() supplies false and true, so each storage test runs on a compound file and on a directory
// store, with the form in the test name.
INSTANTIATE_TEST_SUITE_P(Forms, CJobLogStorage, ::testing::Bool(), StorageFormName);

} // namespace
