/*
 * Drives CExchange through memory buffers: each test opens one and writes records or scalars, then
 * the checks compare raw bytes or rewind and read the data back. Fields carry no type or tag in
 * the bytes, so they must be read in the order they were written.
 */
#include "core/records/Exchange.h"

#include "MemoryStreamBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(CExchange, RecordsAreBigEndianWithMarkerIdAndLength)
{
    CExchange exchange;
    ASSERT_TRUE(exchange.OpenMemory());
    // The group adds no bytes of its own: its length of 17 covers the inner record's 12-byte
    // header plus 5 bytes of payload, a 4-byte int and the terminator of the empty string.
    ASSERT_TRUE(exchange.BeginRecord(CExchange::kGroupRecord, 17));
    ASSERT_TRUE(exchange.BeginRecord(7, 5));
    ASSERT_TRUE(exchange.WriteInt(0x01020304));
    ASSERT_TRUE(exchange.WriteString(""));
    EXPECT_TRUE(exchange.EndRecord(7));
    EXPECT_TRUE(exchange.EndRecord(CExchange::kGroupRecord));
    EXPECT_FALSE(exchange.EndRecord(CExchange::kGroupRecord)); // nothing open
    const std::string expected("\xFE\xED\xFA\xCE\0\0\0\x07\0\0\0\x05\x01\x02\x03\x04\0", 17);
    EXPECT_EQ(MemoryBytes(exchange), expected);
}

TEST(CExchange, ScalarsRoundTrip)
{
    CExchange exchange;
    ASSERT_TRUE(exchange.OpenMemory());
    ASSERT_TRUE(exchange.WriteFloat(-2.5F));
    ASSERT_TRUE(exchange.WriteDouble(1.0 / 3.0));
    ASSERT_TRUE(exchange.WriteInt(-7));
    EXPECT_EQ(MemoryBytes(exchange).substr(0, 4), std::string("\xC0\x20\x00\x00", 4));
    exchange.Rewind();
    float f = 0.0F;
    double d = 0.0;
    int32_t i = 0;
    ASSERT_TRUE(exchange.ReadFloats(&f, 1));
    ASSERT_TRUE(exchange.ReadDouble(d));
    ASSERT_TRUE(exchange.ReadInts(&i, 1));
    EXPECT_EQ(f, -2.5F);
    EXPECT_EQ(d, 1.0 / 3.0);
    EXPECT_EQ(i, -7);
    EXPECT_FALSE(exchange.ReadInts(&i, 1));
}

TEST(CExchange, HeaderAtTheEndReportsId100AndABadMarkerFails)
{
    CExchange exchange;
    ASSERT_TRUE(exchange.OpenMemory());
    // These four bytes are not the marker. The failed header read still consumes them, so the
    // second call meets the end of the data and succeeds with the end id.
    ASSERT_TRUE(exchange.WriteInt(0x12345678));
    exchange.Rewind();
    int32_t id = 0;
    EXPECT_FALSE(exchange.ReadRecordHeader(id));
    EXPECT_TRUE(exchange.ReadRecordHeader(id));
    EXPECT_EQ(id, CExchange::kEndOfData);
}

TEST(CExchange, LongTextIsCutAndTheNextFieldStillReadsRight)
{
    CExchange exchange;
    ASSERT_TRUE(exchange.OpenMemory());
    ASSERT_TRUE(exchange.WriteString(std::string(1500, 'x')));
    ASSERT_TRUE(exchange.WriteInt(42));
    exchange.Rewind();
    std::string text;
    EXPECT_TRUE(exchange.ReadString(text));
    EXPECT_EQ(text, std::string(1023, 'x'));
    int32_t value = 0;
    ASSERT_TRUE(exchange.ReadInts(&value, 1));
    EXPECT_EQ(value, 42);
}

TEST(CExchange, SkippingStaysInsideTheData)
{
    CExchange exchange;
    ASSERT_TRUE(exchange.OpenMemory());
    ASSERT_TRUE(exchange.WriteInt(1));
    ASSERT_TRUE(exchange.WriteInt(2));
    exchange.Rewind();
    // Both refused skips must leave the position at 0; only then does skipping 4 of the 8 bytes
    // land on the second int.
    EXPECT_FALSE(exchange.SkipRecord(9));
    EXPECT_FALSE(exchange.SkipRecord(-1));
    EXPECT_TRUE(exchange.SkipRecord(4));
    int32_t value = 0;
    ASSERT_TRUE(exchange.ReadInts(&value, 1));
    EXPECT_EQ(value, 2);
}

TEST(CExchangeDeath, ClosingWithAWrongLengthStopsTheProgram)
{
    CExchange exchange;
    ASSERT_TRUE(exchange.OpenMemory());
    // Declares 8 bytes but writes 4. EXPECT_DEATH runs the close in a child process and looks for
    // "m_offset" in its error output.
    ASSERT_TRUE(exchange.BeginRecord(5, 8));
    ASSERT_TRUE(exchange.WriteInt(1));
    EXPECT_DEATH(exchange.EndRecord(5), "m_offset");
}

} // namespace
