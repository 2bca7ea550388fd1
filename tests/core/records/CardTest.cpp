/*
 * Checks CCard, which packs typed fields into a binary record and unpacks them again. Writing goes
 * BeginRecord, then puts, then WriteRecord; reading goes ReadRecord, then gets in the same order
 * as the puts, because the fields carry no type marks. A record starts with 8 bytes, a
 * little-endian id with 0xBD on top and a total length that includes those 8 bytes, and its fields
 * follow without padding. Other tests feed damaged headers, false counts and short records, and
 * hold the in-place read against the copying one.
 */
#include "core/records/Card.h"

#include "core/storage/EntityClass.h"
#include "core/storage/Stream.h"

#include "MemoryStreamBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A read-only memory stream over `bytes` (which must outlive it).
void Attach(CStream& stream, std::vector<uint8_t>& bytes)
{
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size())));
}

// One card both writes and reads back, so ReadRecord has to replace whatever state the writing
// left. gtest builds a new fixture for each test, so nothing carries over between them.
class CCardMemory : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_stream.OpenMemory()); }
    CStream m_stream;
    CCard m_card;
};

} // namespace

TEST_F(CCardMemory, RecordIsByteExactLittleEndian)
{
    m_card.BeginRecord(0xBD000150);
    m_card.PutInt(7);
    m_card.PutDouble(1.5);
    ASSERT_TRUE(m_card.WriteRecord(&m_stream));
    // The length is 8 + 4 + 8 = 20, or 0x14. The double starts at offset 12, unaligned, and 1.5 is
    // 0x3FF8000000000000, so its low zero bytes come first and F8 3F last.
    const std::vector<uint8_t> expected = {0x50, 0x01, 0x00, 0xBD, 0x14, 0x00, 0x00,
                                           0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F};
    EXPECT_EQ(StreamBytes(m_stream), expected);
}

TEST_F(CCardMemory, SmallFieldEncodings)
{
    m_card.BeginRecord(0xBD000010);
    m_card.PutBool(true);
    // A null reference still takes five bytes, a zero code and a zero serial, so the fields after
    // it keep their place.
    m_card.PutEntityRef(nullptr);
    m_card.PutEntityRef(QV_BOND, 0x01020304);
    m_card.PutShort(-2);
    m_card.PutInt64(0x1122334455667788ULL);
    m_card.PutCString("ab");
    ASSERT_TRUE(m_card.WriteRecord(&m_stream));
    // The sizes add up to 8 + 2 + 5 + 5 + 2 + 8 + 3 = 33, or 0x21. A bool takes two bytes, and the
    // string counts its NUL.
    const std::vector<uint8_t> expected = {
        0x10, 0x00, 0x00, 0xBD, 0x21, 0x00, 0x00, 0x00, // header, 33 bytes
        0x01, 0x00,                                     // bool
        0x00, 0x00, 0x00, 0x00, 0x00,                   // null entity
        0x21, 0x04, 0x03, 0x02, 0x01,                   // bond, serial
        0xFE, 0xFF,                                     // short
        0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, // low word first
        'a',  'b',  0x00};
    EXPECT_EQ(StreamBytes(m_stream), expected);
}

TEST_F(CCardMemory, EveryFieldRoundTrips)
{
    const std::vector<std::string> list = {"one", "", "three"};
    const std::vector<double> vec = {1.25, -2.5e10};
    const double array[3] = {0.1, 0.2, 0.3};
    // Both values are exact as floats, so they survive the narrowing and can be compared for
    // equality. A value such as 0.1 would come back slightly changed.
    const double floats[2] = {0.5, 3.25};
    const uint8_t raw[3] = {9, 8, 7};

    // Several values are picked to expose a wrong width or sign: 65000 is above the signed 16-bit
    // limit of 32767, and 4000000000 above the signed 32-bit limit of 2147483647.
    m_card.BeginRecord(0xBD000230);
    m_card.PutByte(200);
    m_card.PutBool(false);
    m_card.PutShort(-300);
    m_card.PutUShort(65000);
    m_card.PutInt(-5);
    m_card.PutUInt(4000000000u);
    m_card.PutLong(123456);
    m_card.PutInt64(QV_CYCLE | QV_ATOM);
    m_card.PutDouble(-0.75);
    m_card.PutString("text");
    // The reader has to pass the number of strings, 3, to GetStringList, whereas GetDoubleVector
    // takes no count from its caller.
    m_card.PutStringList(list);
    m_card.PutDoubleVector(vec);
    m_card.PutDoubleVector({});
    m_card.PutBytes(raw, 3);
    m_card.PutDoubleArray(array, 3);
    m_card.PutDoublesAsFloats(floats, 2);
    m_card.PutEntityRef(QV_CYCLE, 42);
    ASSERT_TRUE(m_card.WriteRecord(&m_stream));
    // A record without fields is valid and consists of its header alone.
    m_card.BeginRecord(0xBD0002A0);
    ASSERT_TRUE(m_card.WriteRecord(&m_stream));

    m_stream.Rewind();
    uint32_t id = 0;
    ASSERT_TRUE(m_card.ReadRecord(&m_stream, id));
    EXPECT_EQ(id, 0xBD000230u);
    // Several outputs start with a value other than the expected one, such as flag at true and
    // emptyVec with an element, so a get that leaves its output alone is caught.
    uint8_t byte = 0;
    bool flag = true;
    int16_t s = 0;
    uint16_t us = 0;
    int32_t i = 0, l = 0;
    uint32_t u = 0;
    uint64_t i64 = 0;
    double d = 0;
    std::string text;
    std::vector<std::string> readList;
    std::vector<double> readVec, emptyVec = {9.0};
    uint8_t readRaw[3] = {};
    double readArray[3] = {}, readFloats[2] = {};
    uint8_t code = 0;
    int32_t serial = 0;
    EXPECT_TRUE(m_card.GetByte(byte));
    EXPECT_TRUE(m_card.GetBool(flag));
    EXPECT_TRUE(m_card.GetShort(s));
    EXPECT_TRUE(m_card.GetUShort(us));
    EXPECT_TRUE(m_card.GetInt(i));
    EXPECT_TRUE(m_card.GetUInt(u));
    EXPECT_TRUE(m_card.GetLong(l));
    EXPECT_TRUE(m_card.GetInt64(i64));
    EXPECT_TRUE(m_card.GetDouble(d));
    EXPECT_TRUE(m_card.GetString(text));
    EXPECT_TRUE(m_card.GetStringList(readList, 3));
    EXPECT_TRUE(m_card.GetDoubleVector(readVec));
    EXPECT_TRUE(m_card.GetDoubleVector(emptyVec));
    EXPECT_TRUE(m_card.GetBytes(readRaw, 3));
    EXPECT_TRUE(m_card.GetDoubleArray(readArray, 3));
    EXPECT_TRUE(m_card.GetFloatsAsDoubles(readFloats, 2));
    EXPECT_TRUE(m_card.GetEntityRef(code, serial));
    EXPECT_FALSE(m_card.GetByte(byte)) << "nothing after the last field";

    // The failed get above has overwritten the 200 read first, since a get past the end stores
    // zero. ByteFieldsKeepTheirHighBit compares that value, as 0xC8.
    EXPECT_EQ(byte, 0);
    EXPECT_FALSE(flag);
    EXPECT_EQ(s, -300);
    EXPECT_EQ(us, 65000);
    EXPECT_EQ(i, -5);
    EXPECT_EQ(u, 4000000000u);
    EXPECT_EQ(l, 123456);
    EXPECT_EQ(i64, QV_CYCLE | QV_ATOM);
    EXPECT_EQ(d, -0.75);
    EXPECT_EQ(text, "text");
    EXPECT_EQ(readList, list);
    EXPECT_EQ(readVec, vec);
    EXPECT_TRUE(emptyVec.empty());
    EXPECT_EQ(std::vector<uint8_t>(readRaw, readRaw + 3), std::vector<uint8_t>(raw, raw + 3));
    EXPECT_EQ(readArray[2], 0.3);
    EXPECT_EQ(readFloats[0], 0.5);
    EXPECT_EQ(readFloats[1], 3.25);
    EXPECT_EQ(code, 0x81);
    EXPECT_EQ(serial, 42);

    ASSERT_TRUE(m_card.ReadRecord(&m_stream, id));
    EXPECT_EQ(id, 0xBD0002A0u);
    // A clean end of stream is a success with the id kRecordEnd, so a reading loop must test the
    // id as well as the result.
    ASSERT_TRUE(m_card.ReadRecord(&m_stream, id));
    EXPECT_EQ(id, kRecordEnd);
}

TEST(CCardRead, EndAndDamagedHeaders)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        bool result;
        uint32_t id;
    };
    // Damage is told apart from a clean end: five bytes are too few for a header, and length 7
    // cannot even cover the header. Length 0x0C promises 12 - 8 = 4 payload bytes where two are
    // present. Length 8 is the smallest valid one.
    const Case cases[] = {
        {{}, true, kRecordEnd},
        {{0x50, 0x01, 0x00, 0xBD, 0x08}, false, kRecordBad},                         // 5 bytes
        {{0x50, 0x01, 0x00, 0xBC, 0x08, 0x00, 0x00, 0x00}, false, kRecordBad},       // wrong mark
        {{0x50, 0x01, 0x00, 0xBD, 0x07, 0x00, 0x00, 0x00}, false, kRecordBad},       // length < 8
        {{0x50, 0x01, 0x00, 0xBD, 0x0C, 0x00, 0x00, 0x00, 1, 2}, false, kRecordBad}, // short
        {{0x50, 0x01, 0x00, 0xBD, 0x08, 0x00, 0x00, 0x00}, true, 0xBD000150}, // empty payload
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        std::vector<uint8_t> bytes = c.bytes;
        CStream stream;
        // data() of an empty vector may be null, so the empty case uses a new memory stream
        // instead.
        if (bytes.empty())
            ASSERT_TRUE(stream.OpenMemory());
        else
            Attach(stream, bytes);
        CCard card;
        uint32_t id = 1;
        EXPECT_EQ(card.ReadRecord(&stream, id), c.result);
        EXPECT_EQ(id, c.id);
        // Whether the read met the end, a bad header or an empty payload, the card must hold no
        // fields, so the get fails and turns the 5 into 0.
        int32_t value = 5;
        EXPECT_FALSE(card.GetInt(value));
        EXPECT_EQ(value, 0);
    }
}

TEST(CCardRead, InPlaceReadsMatchCopyingReads)
{
    // A record header of id and claimed total length, then `payload` bytes.
    auto record = [](uint32_t id, int64_t total, size_t payload) {
        // The claimed total is separate from the bytes really added: record(id, 28, 6) promises 20
        // payload bytes and supplies 6.
        std::vector<uint8_t> bytes(8 + payload);
        for (int k = 0; k < 4; ++k) {
            bytes[k] = static_cast<uint8_t>(id >> (8 * k));
            bytes[4 + k] = static_cast<uint8_t>(static_cast<uint64_t>(total) >> (8 * k));
        }
        for (size_t k = 0; k < payload; ++k)
            bytes[8 + k] = static_cast<uint8_t>(k * 7 + 1);
        return bytes;
    };
    auto whole = [&](uint32_t id, size_t payload) { return record(id, 8 + payload, payload); };
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> bytes;
        for (const auto& part : parts)
            bytes.insert(bytes.end(), part.begin(), part.end());
        return bytes;
    };
    // 13 payload bytes make a record of 21, so whatever is joined to it starts at an odd offset.
    const std::vector<uint8_t> good = whole(0xBD000150, 13);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"records to the end", join({good, whole(0xBD000160, 0), whole(0xBD000170, 3)})},
        {"a truncated header", join({good, {0x50, 0x01, 0x00, 0xBD, 0x08}})},
        {"a wrong mark", join({good, {0x50, 0x01, 0x00, 0xBC, 0x08, 0x00, 0x00, 0x00}})},
        {"a length below the header", join({good, record(0xBD000150, 7, 4)})},
        {"a short payload", join({good, record(0xBD000150, 8 + 20, 6)})},
        // The copying read grows its buffer for the large record, and a
        // later short record then reads to the end instead of stopping at
        // its header.
        {"a short record after a large one",
         join({whole(0xBD000180, 9000), record(0xBD000190, 8 + 8500, 10)})},
        {"a short record larger than the buffer", join({good, record(0xBD000190, 8 + 8500, 10)})},
    };
    // As a reader of many records reads: in place where it can, with the
    // copying read from the same position where it cannot.
    auto readInPlace = [](CCard& card, CStream& stream, uint32_t& id) {
        // ReadRecordAt works on the stream's memory and moves this local offset, not the stream,
        // so Seek has to bring the stream level: after the first good record, from 0 to 21. When
        // the in-place read declines, the stream has not moved and ReadRecord starts at the same
        // record, which also gives both paths the same errors.
        int32_t offset = stream.GetReadOffset();
        if (card.ReadRecordAt(stream.GetData(), stream.GetSize(), offset, id))
            return stream.Seek(offset, SEEK_SET) == 0;
        return card.ReadRecord(&stream, id);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> copyBytes = c.bytes;
        std::vector<uint8_t> viewBytes = c.bytes;
        CStream copyStream;
        CStream viewStream;
        Attach(copyStream, copyBytes);
        Attach(viewStream, viewBytes);
        CCard copyCard;
        CCard viewCard;
        // The first case needs four reads, three records and the end. The cap stops a reader that
        // does not reach an end.
        for (int step = 0; step < 8; ++step) {
            SCOPED_TRACE(step);
            // The two ids start out different, so a read that leaves its id unset shows up as a
            // mismatch.
            uint32_t copyId = 1;
            uint32_t viewId = 2;
            const bool copied = copyCard.ReadRecord(&copyStream, copyId);
            EXPECT_EQ(readInPlace(viewCard, viewStream, viewId), copied);
            EXPECT_EQ(viewId, copyId);
            EXPECT_EQ(viewStream.GetReadOffset(), copyStream.GetReadOffset());
            // Fatal, because both buffers below are sized from the copying card's count and the
            // in-place card then fills one of them using its own.
            ASSERT_EQ(viewCard.RemainingBytes(), copyCard.RemainingBytes());
            std::vector<uint8_t> copyFields(static_cast<size_t>(copyCard.RemainingBytes()));
            std::vector<uint8_t> viewFields(copyFields.size());
            EXPECT_TRUE(copyCard.GetBytes(copyFields.data(), copyCard.RemainingBytes()));
            EXPECT_TRUE(viewCard.GetBytes(viewFields.data(), viewCard.RemainingBytes()));
            EXPECT_EQ(viewFields, copyFields);
            // The check comes after the comparisons, so the state left by the failing or final
            // read is compared too.
            if (!copied || copyId == kRecordEnd)
                break;
        }
    }
}

TEST_F(CCardMemory, ByteFieldsKeepTheirHighBit)
{
    // 0x80, 0xC8 and 0xFF would turn negative if they passed through a signed char on the way.
    const uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xC8, 0xFF};
    m_card.BeginRecord(0xBD000230);
    for (const uint8_t value : values)
        m_card.PutByte(value);
    ASSERT_TRUE(m_card.WriteRecord(&m_stream));
    m_stream.Rewind();
    uint32_t id = 0;
    ASSERT_TRUE(m_card.ReadRecord(&m_stream, id));
    for (const uint8_t value : values) {
        // 0x55 is not among the values, so an output left alone cannot match.
        uint8_t read = 0x55;
        ASSERT_TRUE(m_card.GetByte(read));
        EXPECT_EQ(read, value);
    }
}

TEST(CCardRead, HugeLengthIsRefusedWithoutAllocating)
{
    // Claims almost 2 GB of payload in a 12-byte stream.
    std::vector<uint8_t> bytes = {0x10, 0x00, 0x00, 0xBD, 0xF0, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4};
    CStream stream;
    Attach(stream, bytes);
    CCard card;
    uint32_t id = 0;
    // The length is 0x7FFFFFF0 while 4 bytes follow the header. It has to be held against what the
    // stream still has before any buffer is sized from it.
    EXPECT_FALSE(card.ReadRecord(&stream, id));
    EXPECT_EQ(id, kRecordBad);
    // Refused from the header alone: nothing past it was read (nor allocated).
    EXPECT_EQ(stream.GetReadOffset(), 8);

    // Read as a signed 32-bit number, this length is -1, so a check against the upper bound alone
    // would let it through.
    std::vector<uint8_t> negative = {0x10, 0x00, 0x00, 0xBD, 0xFF, 0xFF, 0xFF, 0xFF};
    CStream negativeStream;
    Attach(negativeStream, negative);
    EXPECT_FALSE(card.ReadRecord(&negativeStream, id));
}

TEST(CCardRead, RecordLargerThanTheBufferIsRead)
{
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    CCard card;
    const std::string big(20000, 'k');
    card.BeginRecord(0xBD000200);
    card.PutCString(big.c_str());
    card.PutInt(3);
    ASSERT_TRUE(card.WriteRecord(&stream));
    // The string takes 20000 characters and its NUL, the int 4 bytes, and the header 8.
    EXPECT_EQ(stream.GetSize(), 8 + 20001 + 4);

    stream.Rewind();
    // A new card is used because the writing one has already grown its buffer; this one must grow
    // while reading.
    CCard reader;
    uint32_t id = 0;
    ASSERT_TRUE(reader.ReadRecord(&stream, id));
    std::string text;
    int32_t value = 0;
    EXPECT_TRUE(reader.GetString(text));
    EXPECT_TRUE(reader.GetInt(value));
    EXPECT_EQ(text, big);
    EXPECT_EQ(value, 3);
}

TEST(CCardRead, AnyOrderAcceptsBigEndianHeaders)
{
    // In big-endian order this is id 0xBD000150 with length 12. Read as little-endian, the id
    // would be 0x500100BD, whose top byte is not the 0xBD mark.
    std::vector<uint8_t> bytes = {0xBD, 0x00, 0x01, 0x50, 0x00, 0x00,
                                  0x00, 0x0C, 0x00, 0x00, 0x00, 0x07};
    CCard card;
    uint32_t id = 0;
    {
        CStream stream;
        Attach(stream, bytes);
        EXPECT_FALSE(card.ReadRecord(&stream, id));
        EXPECT_EQ(id, kRecordBad);
    }
    // A new stream over the same bytes starts at the beginning again, as the refused read has
    // moved the first one.
    CStream stream;
    Attach(stream, bytes);
    bool swapped = false;
    ASSERT_TRUE(card.ReadRecordAnyOrder(&stream, id, swapped));
    EXPECT_TRUE(swapped);
    EXPECT_EQ(id, 0xBD000150u);
    int32_t value = 0;
    ASSERT_TRUE(card.GetInt(value));
    // ReadRecordAnyOrder swaps just the header. The field still arrives as 0x07000000, and the
    // caller has to swap it to 7 when swapped is set.
    CCard::SwapInts(&value, 1);
    EXPECT_EQ(value, 7);

    // swapped is still true from the record before, so this also shows that each read sets it
    // anew.
    ASSERT_TRUE(card.ReadRecordAnyOrder(&stream, id, swapped));
    EXPECT_EQ(id, kRecordEnd);
    EXPECT_FALSE(swapped);
}

TEST(CCardRead, GetsPastTheEndGiveZeroAndFalse)
{
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    CCard card;
    card.BeginRecord(0xBD000150);
    card.PutInt(9);
    ASSERT_TRUE(card.WriteRecord(&stream));
    stream.Rewind();
    uint32_t id = 0;
    ASSERT_TRUE(card.ReadRecord(&stream, id));

    double d = 4.0;
    // Four bytes are left and a double needs eight. The failed get drops those four as well, so
    // the int that would have fitted fails next, and one failure makes the later gets of the
    // record fail too.
    EXPECT_FALSE(card.GetDouble(d));
    EXPECT_EQ(d, 0.0);
    int32_t i = 4;
    EXPECT_FALSE(card.GetInt(i)) << "the failed get left the position at the end";
    EXPECT_EQ(i, 0);

    std::string text = "keep";
    EXPECT_FALSE(card.GetString(text));
    EXPECT_EQ(text, "");
    double untouched[1] = {7.0};
    // Unlike the single-value gets, a failed array get leaves its output as it was, so the caller
    // must not take the old contents for data read.
    EXPECT_FALSE(card.GetDoubleArray(untouched, 1));
    EXPECT_EQ(untouched[0], 7.0);
    std::vector<std::string> list;
    // The list still gets its two entries, both empty, so its size says nothing about success; the
    // result does.
    EXPECT_FALSE(card.GetStringList(list, 2));
    EXPECT_EQ(list, (std::vector<std::string>{"", ""}));
    uint8_t code = 1;
    int32_t serial = 1;
    EXPECT_FALSE(card.GetEntityRef(code, serial));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(serial, 0);
}

TEST_F(CCardMemory, StringsEndAtTheirNulWhateverTheirLength)
{
    // 15, 16 and 17 lie on both sides of 16, where a search that works in 16-byte blocks would
    // change its path.
    for (const size_t length : {0, 1, 15, 16, 17, 40}) {
        SCOPED_TRACE(length);
        const std::string written(length, 'n');
        // Each pass opens the memory stream again, so the Rewind below leads to the record just
        // written and not to one from an earlier pass.
        ASSERT_TRUE(m_stream.OpenMemory());
        m_card.BeginRecord(0xBD000150);
        m_card.PutString(written);
        // This int shows where the string get stopped. For length 16 the string takes 17 bytes,
        // and reading 42 needs the position to be exactly there.
        m_card.PutInt(42);
        ASSERT_TRUE(m_card.WriteRecord(&m_stream));
        m_stream.Rewind();
        uint32_t id = 0;
        ASSERT_TRUE(m_card.ReadRecord(&m_stream, id));
        std::string text = "old";
        int32_t after = 0;
        EXPECT_TRUE(m_card.GetString(text));
        EXPECT_TRUE(m_card.GetInt(after));
        EXPECT_EQ(text, written);
        EXPECT_EQ(after, 42);
    }
    // Without an end byte the string is refused, at any length.
    for (const size_t length : {3, 16, 20}) {
        SCOPED_TRACE(length);
        const std::string unended(length, 'u');
        ASSERT_TRUE(m_stream.OpenMemory());
        m_card.BeginRecord(0xBD000150);
        // PutBytes adds no NUL, so the payload ends with the last letter.
        m_card.PutBytes(unended.data(), static_cast<int32_t>(length));
        ASSERT_TRUE(m_card.WriteRecord(&m_stream));
        m_stream.Rewind();
        uint32_t id = 0;
        ASSERT_TRUE(m_card.ReadRecord(&m_stream, id));
        std::string text = "old";
        EXPECT_FALSE(m_card.GetString(text));
        EXPECT_EQ(text, "");
        // The refused string uses up the rest of the record, so later gets fail instead of reading
        // from the middle of it.
        EXPECT_EQ(m_card.RemainingBytes(), 0);
    }
}

TEST(CCardRead, CountsBeyondTheRecordAreRefused)
{
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    CCard card;
    card.BeginRecord(0xBD000150);
    // 0x10000000 doubles would take 2147483648 bytes, one more than a signed 32-bit number can
    // hold. The count therefore has to be checked without a product that wraps, and before the
    // vector is resized.
    card.PutInt(0x10000000); // a double-vector count with no doubles behind it
    card.PutCString("x");
    ASSERT_TRUE(card.WriteRecord(&stream));
    stream.Rewind();
    uint32_t id = 0;
    ASSERT_TRUE(card.ReadRecord(&stream, id));
    std::vector<double> values = {1.0};
    EXPECT_FALSE(card.GetDoubleVector(values));
    EXPECT_TRUE(values.empty());

    // The failed get has used up the fields, so the record is read again.
    stream.Rewind();
    ASSERT_TRUE(card.ReadRecord(&stream, id));
    std::vector<std::string> list;
    // Each string needs at least its NUL, so the 6 payload bytes cannot hold 100000000 of them.
    // The list stays empty here, unlike after the small count in GetsPastTheEndGiveZeroAndFalse.
    EXPECT_FALSE(card.GetStringList(list, 100000000));
    EXPECT_TRUE(list.empty());
}

TEST(CCardWrite, RecordWithAFailedPutIsNotWritten)
{
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    CCard card;
    card.BeginRecord(0xBD000150);
    card.PutInt(1);
    // The failure is remembered until WriteRecord, and the valid PutInt after it does not clear
    // it. The caller can therefore make a run of puts and check once at the end, and no partial
    // record reaches the stream.
    card.PutBytes("abc", -1); // cannot be stored
    card.PutInt(2);
    EXPECT_FALSE(card.WriteRecord(&stream));
    EXPECT_EQ(stream.GetSize(), 0);

    // The next record starts clean.
    card.BeginRecord(0xBD000150);
    card.PutInt(1);
    EXPECT_TRUE(card.WriteRecord(&stream));
    // Header and one int, 8 + 4 bytes: neither the failure nor the fields of the dropped record
    // carried over.
    EXPECT_EQ(stream.GetSize(), 12);
}

TEST(CCardWrite, FixedWidthPutsGrowTheBuffer)
{
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    CCard card;
    card.BeginRecord(0xBD000160);
    for (int32_t i = 0; i < 5000; ++i) // 40,000 bytes: far past the first 8192
        card.PutDouble(i);
    ASSERT_TRUE(card.WriteRecord(&stream));
    stream.Rewind();
    uint32_t id = 0;
    ASSERT_TRUE(card.ReadRecord(&stream, id));
    // Each get overwrites value, so the last double alone is compared. It lies at payload bytes
    // 39992 to 39999, which a lost or shifted part of the grown buffer would disturb.
    double value = 0;
    for (int32_t i = 0; i < 5000; ++i)
        ASSERT_TRUE(card.GetDouble(value));
    EXPECT_EQ(value, 4999.0);
}

TEST(CCardWrite, WriteFailsWithoutABegunRecordOrAWritableStream)
{
    CCard card;
    CStream closed;
    card.BeginRecord(0xBD000150);
    // A failed write uses up the begun record too. Trying again on a good stream takes a new
    // BeginRecord and all the puts, as the last check shows.
    EXPECT_FALSE(card.WriteRecord(&closed));
    EXPECT_FALSE(card.WriteRecord(nullptr));
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    EXPECT_FALSE(card.WriteRecord(&stream)) << "position reset by the previous write";
}

TEST(CCardEntity, ClassWordsMapToReferenceCodes)
{
    struct Case
    {
        uint64_t classWord;
        uint8_t code;
    };
    // The class word has to match as a whole: two classes combined give 0, as do classes that have
    // no code. The three constraint classes share 0x41, so a reader cannot tell from the code
    // which of them was meant.
    const Case cases[] = {
        {QV_ATOM, 0x01},
        {QV_POINT, 0x11},
        {QV_BOND, 0x21},
        {QV_CURVE, 0x31},
        {QV_DISTANCE_CONSTRAINT, 0x41},
        {QV_ANGLE_CONSTRAINT, 0x41},
        {QV_DIHEDRAL_CONSTRAINT, 0x41},
        {QV_PLANE, 0x51},
        {QV_TRANSITION, 0x61},
        {QV_CFDGROUP, 0x71},
        {QV_CYCLE, 0x81},
        {QV_RING, 0},
        {QV_HBOND, 0},
        {0, 0},
        {QV_ATOM | QV_BOND, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classWord);
        EXPECT_EQ(EntityRefCode(c.classWord), c.code);
    }
}

TEST(CCardEntityDeathTest, UnknownClassWordStopsTheProgram)
{
    // In this style the child process runs the test program afresh up to the death statement,
    // which avoids forking while other threads may hold locks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CCard card;
    card.BeginRecord(0xBD000150);
    // An unknown class stops the program, whereas a null entity is written as zeros. The pattern
    // takes any line number, so edits that move the assertion do not fail the test.
    EXPECT_DEATH(card.PutEntityRef(QV_HBOND, 1), "VUZovu/Card:[0-9]+: failed assertion `false'");
}

TEST(CCardSwap, ReversesEachValue)
{
    double d = 1.5;
    CCard::SwapDoubles(&d, 1);
    uint8_t bytes[8];
    // The swapped value is inspected as bytes, because as a double it no longer means 1.5. Its
    // high bytes 3F F8 now come first, and a second swap restores it.
    std::memcpy(bytes, &d, 8);
    EXPECT_EQ(bytes[0], 0x3F);
    EXPECT_EQ(bytes[1], 0xF8);
    CCard::SwapDoubles(&d, 1);
    EXPECT_EQ(d, 1.5);
    int32_t ints[2] = {1, 0x01020304};
    CCard::SwapInts(ints, 2);
    EXPECT_EQ(ints[0], 0x01000000);
    EXPECT_EQ(ints[1], 0x04030201);
}
