#include "core/records/TextBlock.h"

#include "MoleculeStorageFixture.h"

#include "core/records/QmolData.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>

namespace {

CMallocPtr<char> MallocText(const std::string& text)
{
    CMallocPtr<char> pText(static_cast<char*>(std::malloc(text.size() + 1)));
    std::memcpy(pText.get(), text.c_str(), text.size() + 1);
    return pText;
}

std::string CompressedTextRecord(int32_t rawSize, const std::string& packed)
{
    return Record(CTextBlock::kCompressedTextId, Le32(static_cast<uint32_t>(rawSize)) +
                                                     Le32(static_cast<uint32_t>(packed.size())) +
                                                     packed);
}

struct CRead
{
    bool ok = false;
    CTextBlock block;
    CMsgStack messages;
};

void ReadRecords(const std::string& bytes, CRead& r)
{
    CStream in;
    LoadMemory(in, bytes);
    r.ok = r.block.ReadRecord(in, r.messages);
}

TEST(CTextBlockRecords, PlainAndCompressedFormsReadBackAlike)
{
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "line " + std::to_string(i) + "\n";
    for (const std::string& text : {std::string(), std::string("x"), big}) {
        SCOPED_TRACE(text.size());
        CTextBlock block;
        block.SetStreamName("Output");
        block.SetData(MallocText(text));
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(compressed ? "compressed" : "plain");
            CStream stream;
            ASSERT_TRUE(stream.OpenMemory());
            ASSERT_TRUE(compressed ? block.WriteCompressedRecord(stream)
                                   : block.WriteRecord(stream));
            const std::string bytes = MemoryBytes(stream);
            EXPECT_EQ(Le32(compressed ? CTextBlock::kCompressedStartId : CTextBlock::kStartId),
                      bytes.substr(0, 4));
            if (compressed && text.size() > 1000) {
                EXPECT_LT(bytes.size(), text.size() / 2);
            }

            CRead r;
            ReadRecords(bytes, r);
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(r.block.GetStreamName(), "Output");
            ASSERT_TRUE(r.block.HasText());
            EXPECT_EQ(std::string(r.block.GetText(nullptr)), text);
        }
    }
}

TEST(CTextBlockRecords, BlockWithoutTextWritesNoTextRecord)
{
    CTextBlock block;
    block.SetStreamName("Archive");
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(block.WriteRecord(stream));
    EXPECT_EQ(MemoryBytes(stream),
              Record(CTextBlock::kStartId) +
                  Record(CTextBlock::kStreamNameId, std::string("Archive", 8)) +
                  Record(CTextBlock::kEndId));
}

TEST(CTextBlockRecords, EmptyOrCutStreamNameKeepsTheHeldOne)
{
    for (const std::string& payload : {std::string(), std::string("", 1), std::string("Out")}) {
        SCOPED_TRACE(payload.size());
        CTextBlock block;
        block.SetStreamName("Output");
        CStream in;
        LoadMemory(in, Record(CTextBlock::kStreamNameId, payload) +
                           Record(CTextBlock::kTextId, std::string("t", 2)));
        CMsgStack messages;
        ASSERT_TRUE(block.ReadRecord(in, messages));
        EXPECT_EQ(block.GetStreamName(), "Output");
        EXPECT_STREQ(block.GetText(nullptr), "t");
    }
}

TEST(CTextBlockRecords, MissingEndRecordStillReads)
{
    CRead r;
    ReadRecords(Record(CTextBlock::kStartId) +
                    Record(CTextBlock::kStreamNameId, std::string("Output", 7)) +
                    Record(CTextBlock::kTextId, std::string("hello", 6)),
                r);
    EXPECT_TRUE(r.ok);
    EXPECT_STREQ(r.block.GetText(nullptr), "hello");
}

TEST(CTextBlockRecords, DamagedRecordsAreReportedAndNothingOverflows)
{
    const std::string name = Record(CTextBlock::kStreamNameId, std::string("Output", 7));
    const std::string packed = Compressed(std::string("abc", 4));
    struct Case
    {
        const char* label;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut header", name + std::string("\xA0\x01", 2)},
        {"length past the data", name + Le32(CTextBlock::kTextId) + Le32(1000) + "abc"},
        {"plain text without NUL", name + Record(CTextBlock::kTextId, "abc")},
        {"huge raw size", name + CompressedTextRecord(0x7FFFFFFF, packed)},
        {"negative raw size", name + CompressedTextRecord(-5, packed)},
        {"raw size too small", name + CompressedTextRecord(2, packed)},
        {"raw size too large", name + CompressedTextRecord(40, packed)},
        {"compressed size past the record",
         name + Record(CTextBlock::kCompressedTextId, Le32(4) + Le32(0x7FFFFFF0) + packed)},
        {"not zlib data", name + CompressedTextRecord(4, "not compressed at all")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CRead r;
        ReadRecords(c.bytes, r);
        EXPECT_FALSE(r.ok);
        ASSERT_EQ(r.messages.Count(), 1u);
        EXPECT_EQ(r.messages.Records()[0].m_type, kMsgFailure);
        EXPECT_EQ(r.messages.Text(0), "Output stream is corrupted.");
        EXPECT_FALSE(r.block.HasText());
    }
}

TEST(CTextBlockRecords, CompressedTextWithoutNulIsTerminated)
{
    CRead r;
    ReadRecords(CompressedTextRecord(3, Compressed("abc")), r);
    ASSERT_TRUE(r.ok);
    EXPECT_STREQ(r.block.GetText(nullptr), "abc");
}

TEST(CTextBlockStream, EmptyStreamGivesEmptyText)
{
    CStream in;
    ASSERT_TRUE(in.OpenMemory());
    CTextBlock block;
    ASSERT_TRUE(block.ReadStream(in));
    ASSERT_NE(block.GetText(nullptr), nullptr);
    EXPECT_STREQ(block.GetText(nullptr), "");
}

TEST(CTextBlockText, NothingToReadGivesNull)
{
    CTextBlock block;
    block.SetStreamName("Output");
    EXPECT_EQ(block.GetText(nullptr), nullptr);
}

class CTextBlockExternal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        m_path = m_dir / "output.txt";
        WriteFileText(m_path, "0123456789abcdef");
    }

    CTempDir m_dir;
    std::string m_path;
};

TEST_F(CTextBlockExternal, ReadsTheSection)
{
    struct Case
    {
        int32_t offset;
        int32_t length;
        const char* text;
        int32_t lengthAfter;
    };
    const Case cases[] = {
        {0, 16, "0123456789abcdef", 16},
        {4, 3, "456", 3},
        {0, -1, "0123456789abcdef", 16}, // whole file; the length is stored
        {10, 100, "abcdef", 100},        // no more than the file holds is read
        {40, 5, "", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.offset) + " " + std::to_string(c.length));
        CTextBlock block;
        block.SetLocation(m_path, c.offset, c.length);
        const char* pText = block.GetText(nullptr);
        ASSERT_NE(pText, nullptr);
        EXPECT_STREQ(pText, c.text);
        EXPECT_EQ(block.GetLocationLength(), c.lengthAfter);
    }
}

TEST_F(CTextBlockExternal, MissingFileGivesNull)
{
    CTextBlock block;
    block.SetLocation(m_dir / "missing.txt", 0, -1);
    EXPECT_EQ(block.GetText(nullptr), nullptr);
    EXPECT_EQ(block.GetLocationLength(), -1);
}

TEST_F(CTextBlockExternal, TextHandedOutStaysValidUntilTheBlockChanges)
{
    CTextBlock block;
    block.SetLocation(m_path, 0, -1);
    const char* pFirst = block.GetText(nullptr);
    ASSERT_NE(pFirst, nullptr);
    WriteFileText(m_path, "grown output, longer than before");
    // A second call returns the same text; the caller's pointer is still good.
    EXPECT_EQ(block.GetText(nullptr), pFirst);
    EXPECT_TRUE(block.LoadExternal()); // as before a save
    EXPECT_EQ(block.GetText(nullptr), pFirst);
    EXPECT_STREQ(pFirst, "0123456789abcdef");

    // Pointing the block at the file again reads what it holds now.
    block.SetLocation(m_path, 0, -1);
    EXPECT_STREQ(block.GetText(nullptr), "grown output, longer than before");
    EXPECT_EQ(block.GetLocationLength(), 32);
}

TEST_F(CTextBlockExternal, DataReferenceReadsTheSameSection)
{
    CQmolData data(m_path, 2, -1);
    CMallocPtr<char> pText = MallocText("old");
    ASSERT_TRUE(data.ReadData(pText));
    EXPECT_STREQ(pText.get(), "23456789abcdef");
    EXPECT_EQ(data.m_length, 16);

    CQmolData none;
    EXPECT_FALSE(none.ReadData(pText));
    EXPECT_EQ(pText, nullptr);
}

class CTextBlockStorage : public CMoleculeStorageTest
{};

TEST_P(CTextBlockStorage, WriteThenLoadFromStorage)
{
    CTextBlock block;
    block.SetStreamName("Output");
    block.SetData(MallocText("calculation output\n"));
    ASSERT_TRUE(block.WriteToStorage(m_molecule));
    EXPECT_EQ(ReadStream("Output"), "calculation output\n");
    EXPECT_TRUE(block.ExistsInStorage(m_molecule));

    CTextBlock loaded;
    loaded.SetStreamName("Output");
    const char* pText = loaded.GetText(&m_molecule);
    ASSERT_NE(pText, nullptr);
    EXPECT_STREQ(pText, "calculation output\n");

    // Read once and kept: a changed stream does not replace the text handed out.
    WriteStream("Output", "changed");
    EXPECT_EQ(loaded.GetText(&m_molecule), pText);
    EXPECT_STREQ(pText, "calculation output\n");
}

TEST_P(CTextBlockStorage, TextSetInMemoryIsNotReadFromStorage)
{
    WriteStream("Output", "stored");
    CTextBlock block;
    block.SetStreamName("Output");
    block.SetData(MallocText("in memory"));
    EXPECT_STREQ(block.GetText(&m_molecule), "in memory");
}

TEST_P(CTextBlockStorage, LocationWinsOverStorage)
{
    WriteStream("Output", "stored");
    const std::string path = m_dir / "external.txt";
    WriteFileText(path, "external");
    CTextBlock block;
    block.SetStreamName("Output");
    block.SetLocation(path, 0, -1);
    EXPECT_STREQ(block.GetText(&m_molecule), "external");
}

TEST_P(CTextBlockStorage, EmptyStreamGivesEmptyText)
{
    WriteStream("CSDData", "");
    CTextBlock block;
    block.SetStreamName("CSDData");
    const char* pText = block.GetText(&m_molecule);
    ASSERT_NE(pText, nullptr);
    EXPECT_STREQ(pText, "");
}

TEST_P(CTextBlockStorage, BlockWithoutTextRemovesItsStream)
{
    WriteStream("Archive", "old archive");
    CTextBlock block;
    block.SetStreamName("Archive");
    EXPECT_TRUE(block.WriteToStorage(m_molecule));
    EXPECT_FALSE(StreamExists("Archive"));
    EXPECT_FALSE(block.ExistsInStorage(m_molecule));
    EXPECT_EQ(block.GetText(&m_molecule), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Forms, CTextBlockStorage, ::testing::Bool(), StorageFormName);

} // namespace

TEST(CTextBlockLocation, KeptAsAFileSectionReference)
{
    CTextBlock block;
    block.SetLocation("/data/entry.qmol", 12, 34);
    const CQmolData& location = block.GetLocation();
    EXPECT_EQ(location.m_path, "/data/entry.qmol");
    EXPECT_EQ(location.m_offset, 12);
    EXPECT_EQ(location.m_length, 34);
    block.Clear();
    EXPECT_TRUE(block.GetLocation().m_path.empty());
    EXPECT_EQ(block.GetLocation().m_length, 0);
}
