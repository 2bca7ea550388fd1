/*
 * Checks how a CBinary blob turns into stream records and back, compressed or raw. A typical test
 * fills a blob with SetData, writes it to a memory stream through Written, then compares the bytes
 * or feeds them to a second blob through ReadBlob. Reading takes two steps: ReadHeader brings the
 * name and size and leaves a blob that has bytes at BLOB_STORED, then ReadData or LoadData brings
 * the bytes and moves it to BLOB_LOADED. A write also makes the current content the baseline for
 * IsModified, so the change tests write once before they alter anything.
 */
#include "core/records/Binary.h"

#include "MoleculeStorageFixture.h"

#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>

namespace {

// The extra byte keeps malloc from being asked for zero bytes, where it may return null. It is
// neither set nor counted, so the caller passes the real length to SetData.
CMallocPtr<uint8_t> MallocBytes(const std::string& bytes)
{
    CMallocPtr<uint8_t> pData(static_cast<uint8_t*>(std::malloc(bytes.size() + 1)));
    std::memcpy(pData.get(), bytes.data(), bytes.size());
    return pData;
}

// The two 32-bit values follow the name's NUL without padding, so the name "a" gives a payload of
// 2 + 4 + 4 = 10 bytes. Size and crc are taken as given, which lets the damaged cases claim sizes
// that do not fit their data.
std::string HeaderRecord(const std::string& name, uint32_t size, uint32_t crc)
{
    return Record(CBinary::kHeaderId, name + std::string(1, '\0') + Le32(size) + Le32(crc));
}

// An unloaded blob and an empty one both come back as an empty string, so a test that must tell
// them apart checks GetData or the state itself.
std::string BlobBytes(CBinary& blob)
{
    uint32_t size = 0;
    const uint8_t* pData = blob.GetData(size);
    return pData == nullptr ? std::string()
                            : std::string(reinterpret_cast<const char*>(pData), size);
}

// Reads header and bytes of a blob stream, as the list does.
bool ReadBlob(const std::string& bytes, CBinary& blob, CMsgStack& messages)
{
    CStream in;
    LoadMemory(in, bytes);
    // ReadData goes on from where ReadHeader stopped in the same stream, and is skipped when the
    // header fails.
    return blob.ReadHeader(in, messages) && blob.ReadData(in, messages);
}

std::string Written(CBinary& blob, bool compressed)
{
    CStream out;
    // EXPECT is used because ASSERT needs a function that returns void. After a failed write the
    // caller still gets whatever bytes the stream holds.
    EXPECT_TRUE(out.OpenMemory());
    EXPECT_TRUE(compressed ? blob.WriteCompressed(out) : blob.WriteRaw(out));
    return MemoryBytes(out);
}

// The record ids are spelled out as numbers here, while other tests use the CBinary constants, so
// a changed constant fails this test.
TEST(CBinaryRecords, WritesTheFixedLayout)
{
    const std::string bytes = "abcabcabc";
    // The checksum covers the plain bytes, not the packed ones, so both forms carry the same
    // header record.
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    // The explicit length 6 keeps the NUL, which a plain C string constructor would drop.
    const std::string header = Record(0xBD000490, std::string("a.txt\0", 6) + Le32(9) + Le32(crc));
    const std::string packed = Compressed(bytes);
    CBinary blob("a.txt", "Blob00", BLOB_LOADED);
    blob.SetData(MallocBytes(bytes), static_cast<uint32_t>(bytes.size()));
    // The compressed data record puts the packed length before the packed bytes. The raw one holds
    // just the 9 bytes, their count being in the header.
    EXPECT_EQ(Written(blob, true),
              Record(0xBD0005C0) + header +
                  Record(0xBD0005D0, Le32(static_cast<uint32_t>(packed.size())) + packed) +
                  Record(0xBD0002A0));
    EXPECT_EQ(Written(blob, false),
              Record(0xBD0005A0) + header + Record(0xBD0005B0, bytes) + Record(0xBD0002A0));
}

TEST(CBinaryRecords, WriteThenReadGivesEqualBytes)
{
    // 251 is prime, so the pattern runs through the values 0 to 250 before it repeats. The zero
    // bytes in it would expose code that treats the data as a C string.
    std::string bytes;
    for (int i = 0; i < 100000; ++i)
        bytes.push_back(static_cast<char>((i * 7) % 251));
    for (bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "compressed" : "raw");
        CBinary blob("picture.png", "Blob00", BLOB_LOADED);
        blob.SetData(MallocBytes(bytes), static_cast<uint32_t>(bytes.size()));
        // The change flag goes in before the write, so that the zero expected from IsModified
        // afterwards is the work of the write.
        blob.SetFlags(static_cast<uint32_t>(CBinary::kChangeEmbedded), 0);
        const std::string stream = Written(blob, compressed);
        EXPECT_EQ(blob.IsModified(), 0u);

        CBinary read("", "Blob00", BLOB_EMPTY);
        CMsgStack messages;
        ASSERT_TRUE(ReadBlob(stream, read, messages));
        EXPECT_EQ(read.GetState(), BLOB_LOADED);
        EXPECT_EQ(read.GetName(), "picture.png");
        EXPECT_EQ(read.GetSize(), bytes.size());
        EXPECT_EQ(BlobBytes(read), bytes);
        EXPECT_EQ(read.IsModified(), 0u);
        EXPECT_EQ(messages.Count(), 0u);
    }
}

TEST(CBinaryRecords, HeaderAloneLeavesTheBytesStored)
{
    CBinary blob("a.txt", "Blob00", BLOB_LOADED);
    blob.SetData(MallocBytes("hello"), 5);
    const std::string stream = Written(blob, true);
    CBinary read("", "Blob00", BLOB_EMPTY);
    CMsgStack messages;
    CStream in;
    LoadMemory(in, stream);
    // The size is known from the header while GetData still gives null. Bytes that are merely not
    // loaded must not count as a change.
    ASSERT_TRUE(read.ReadHeader(in, messages));
    EXPECT_EQ(read.GetState(), BLOB_STORED);
    EXPECT_EQ(read.GetSize(), 5u);
    uint32_t size = 0;
    EXPECT_EQ(read.GetData(size), nullptr);
    EXPECT_EQ(read.IsModified(), 0u);
}

TEST(CBinaryRecords, EmptyBlobHasNoDataRecordAndReadsBackLoaded)
{
    CBinary blob("empty.dat", "Blob00", BLOB_LOADED);
    const std::string stream = Written(blob, true);
    // The crc32 of no bytes is 0, hence the zero in the header. ReadData has to succeed without a
    // data record and still end at BLOB_LOADED.
    EXPECT_EQ(stream, Record(CBinary::kCompressedStartId) + HeaderRecord("empty.dat", 0, 0) +
                          Record(CBinary::kEndId));
    CBinary read("", "Blob00", BLOB_EMPTY);
    CMsgStack messages;
    ASSERT_TRUE(ReadBlob(stream, read, messages));
    EXPECT_EQ(read.GetState(), BLOB_LOADED);
    EXPECT_EQ(read.GetSize(), 0u);
    EXPECT_EQ(read.IsModified(), 0u);
}

TEST(CBinaryRecords, DamagedStreamsFailWithTheirMessage)
{
    // These are 20 bytes, so header sizes of 10 and 30 are wrong in either direction, while 20
    // lets a case fail on its data record alone.
    const std::string content = "twenty bytes of data";
    const std::string packed = Compressed(content);
    const std::string start = Record(CBinary::kCompressedStartId);
    // The length word is passed apart from the bytes so that it can lie about them.
    auto compressedData = [](uint32_t length, const std::string& bytes) {
        return Record(CBinary::kCompressedDataId, Le32(length) + bytes);
    };
    struct Case
    {
        const char* label;
        std::string bytes;
        const char* message;
    };
    // Data that is present but does not inflate to the header's size gives the uncompress message;
    // lengths that run past their record or stream give the corrupted one. In "compressed length
    // past the record" the 8 extra bytes are exactly the end record, so the claim fits the stream
    // and just the record's own bound can refuse it. The cut record keeps 12 bytes: its 8-byte
    // header and the length word.
    const Case cases[] = {
        {"inflated size differs",
         start + HeaderRecord("a", 10, 0) +
             compressedData(static_cast<uint32_t>(packed.size()), packed),
         "Uncompress operation failed."},
        {"inflated size larger than the data",
         start + HeaderRecord("a", 30, 0) +
             compressedData(static_cast<uint32_t>(packed.size()), packed),
         "Uncompress operation failed."},
        {"huge size claimed",
         start + HeaderRecord("a", 0xFFFFFFF0, 0) +
             compressedData(static_cast<uint32_t>(packed.size()), packed),
         "Uncompress operation failed."},
        {"not zlib data", start + HeaderRecord("a", 20, 0) + compressedData(20, content),
         "Uncompress operation failed."},
        {"compressed length past the stream",
         start + HeaderRecord("a", 20, 0) + compressedData(0x7FFFFFF0, packed),
         "Blob03 stream is corrupted."},
        {"compressed length past the record",
         start + HeaderRecord("a", 20, 0) +
             compressedData(static_cast<uint32_t>(packed.size() + 8), packed) +
             Record(CBinary::kEndId),
         "Blob03 stream is corrupted."},
        {"raw size past the stream",
         Record(CBinary::kRawStartId) + HeaderRecord("a", 0x7FFFFFF0, 0) +
             Record(CBinary::kRawDataId, "abc"),
         "Blob03 stream is corrupted."},
        {"cut data record",
         start + HeaderRecord("a", 20, 0) +
             compressedData(static_cast<uint32_t>(packed.size()), packed).substr(0, 12),
         "Blob03 stream is corrupted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CBinary blob("", "Blob03", BLOB_EMPTY);
        CMsgStack messages;
        EXPECT_FALSE(ReadBlob(c.bytes, blob, messages));
        // Fatal, because Records()[0] below needs an entry. More messages may follow the first.
        ASSERT_GE(messages.Count(), 1u);
        EXPECT_EQ(messages.Records()[0].m_type, kMsgFailure);
        EXPECT_EQ(messages.Text(0), c.message);
        EXPECT_NE(blob.GetState(), BLOB_LOADED);
    }
}

TEST(CBinaryRecords, DamagedHeaderIsReported)
{
    CBinary blob("", "Blob07", BLOB_EMPTY);
    CMsgStack messages;
    CStream in;
    // The eight letters fill a whole record header, but "garb" read as a little-endian id is
    // 0x62726167, whose top byte is not 0xBD.
    LoadMemory(in, Record(CBinary::kCompressedStartId) + "garbage!");
    EXPECT_FALSE(blob.ReadHeader(in, messages));
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Text(0), "Blob07 stream is corrupted.");
}

TEST(CBinaryRecords, UnloadedBytesAreNeverWrittenAsAnEmptyBlob)
{
    CBinary blob("a.txt", "Blob00", BLOB_STORED);
    CStream in;
    LoadMemory(in, Record(CBinary::kCompressedStartId) + HeaderRecord("a.txt", 5, 1234));
    CMsgStack messages;
    ASSERT_TRUE(blob.ReadHeader(in, messages));
    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    // The header promises 5 bytes that were not read. The write is refused before even the start
    // record goes out, so stored content cannot be replaced by an empty blob.
    EXPECT_FALSE(blob.WriteCompressed(out));
    EXPECT_EQ(out.GetSize(), 0);
}

TEST(CBinaryModified, NoticesChanges)
{
    CBinary blob("a.txt", "Blob00", BLOB_LOADED);
    blob.SetData(MallocBytes("hello"), 5);
    (void)Written(blob, true);
    ASSERT_EQ(blob.IsModified(), 0u);

    blob.SetName("a.txt");
    EXPECT_EQ(blob.IsModified(), 0u);
    blob.SetName("b.txt");
    EXPECT_EQ(blob.IsModified(), CBinary::kChangeEmbedded);
    (void)Written(blob, true);
    EXPECT_EQ(blob.IsModified(), 0u);

    // A change made in place through the data pointer.
    EXPECT_EQ(blob.IsModified(), 0u);
    uint32_t size = 0;
    // No setter runs here, so IsModified has to notice the altered byte itself. GetData alone is
    // no change: the round-trip test calls it and still expects 0.
    blob.GetData(size)[0] = 'j';
    EXPECT_EQ(blob.IsModified(), CBinary::kChangeEmbedded);
}

TEST(CBinaryModified, LoadDataOnlyWhenStored)
{
    CBinary blob("a.txt", "Blob00", BLOB_LOADED);
    blob.SetData(MallocBytes("hello"), 5);
    CFileHandle none;
    CMsgStack messages;
    // False without a message means there was nothing to load. The empty handle suffices, and the
    // bytes in memory stay as they are.
    EXPECT_FALSE(blob.LoadData(none, messages));
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(BlobBytes(blob), "hello");
    EXPECT_EQ(blob.GetState(), BLOB_LOADED);
}

class CBinaryFile : public ::testing::Test
{
protected:
    CTempDir m_dir;
};

TEST_F(CBinaryFile, ReloadTakesOnlyChangedBytes)
{
    const std::string path = m_dir / "copy.txt";
    CBinary blob("copy.txt", "Blob00", BLOB_LOADED);
    blob.SetData(MallocBytes("hello"), 5);
    (void)Written(blob, true);

    // Same content counts as a successful reload but not as a change.
    WriteFileText(path, "hello");
    ASSERT_TRUE(blob.ReloadFromFile(path));
    EXPECT_EQ(blob.IsModified(), 0u);

    WriteFileText(path, "hello, edited");
    ASSERT_TRUE(blob.ReloadFromFile(path));
    EXPECT_EQ(blob.IsModified(), CBinary::kChangeEmbedded);
    EXPECT_EQ(BlobBytes(blob), "hello, edited");
    EXPECT_EQ(blob.GetSize(), 13u);

    // A failed reload keeps the earlier bytes.
    EXPECT_FALSE(blob.ReloadFromFile(m_dir / "missing.txt"));
    EXPECT_EQ(BlobBytes(blob), "hello, edited");
}

class CBinaryStorage : public CMoleculeStorageTest
{};

TEST_P(CBinaryStorage, LoadDataReadsTheStream)
{
    CBinary blob("notes.txt", "Blob00", BLOB_LOADED);
    blob.SetData(MallocBytes("some notes"), 10);
    WriteStream("Blob00", Written(blob, true));
    EXPECT_TRUE(blob.ExistsInStorage(m_molecule));

    CBinary stored("", "Blob00", BLOB_EMPTY);
    CMsgStack messages;
    {
        // The inner scope ends this stream's life before LoadData opens the same name again.
        CStream in;
        ASSERT_TRUE(in.Open("Blob00", "r", &m_molecule));
        ASSERT_TRUE(stored.ReadHeader(in, messages));
    }
    ASSERT_EQ(stored.GetState(), BLOB_STORED);
    ASSERT_TRUE(stored.LoadData(m_molecule, messages));
    EXPECT_EQ(stored.GetState(), BLOB_LOADED);
    EXPECT_EQ(BlobBytes(stored), "some notes");
    EXPECT_EQ(stored.IsModified(), 0u);

    // Starts as BLOB_STORED because LoadData returns quietly for a loaded blob and would not get
    // as far as opening the stream.
    CBinary missing("x", "Blob09", BLOB_STORED);
    EXPECT_FALSE(missing.LoadData(m_molecule, messages));
    EXPECT_EQ(messages.Text(messages.Count() - 1), "fopen of stream Blob09 failed.");
}

// Bool runs the storage test twice, once for each storage form.
INSTANTIATE_TEST_SUITE_P(Forms, CBinaryStorage, ::testing::Bool(), StorageFormName);

} // namespace
