/*
 * Checks the byte-order helpers by comparing raw memory with byte arrays written out by hand, so
 * the expected results do not depend on the host's own byte order.
 */
#include "util/ByteOrder.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ByteOrder, WritersStoreMostSignificantByteFirst)
{
    unsigned char four[4] = {};
    // 258 is 1 * 256 + 2, so the last two bytes are 01 and 02 and the leading ones zero.
    writeBigEndian32(258, four);
    const unsigned char expected4[4] = {0x00, 0x00, 0x01, 0x02};
    EXPECT_EQ(std::memcmp(four, expected4, 4), 0);

    unsigned char eight[8] = {};
    writeBigEndian64(0x0102030405060708ULL, eight);
    const unsigned char expected8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(std::memcmp(eight, expected8, 8), 0);
}

TEST(ByteOrder, ToBigEndianPutsMostSignificantByteFirstInPlace)
{
    uint32_t value32 = 0xA1B2C3D4u;
    toBigEndian32(&value32);
    const unsigned char expected32[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    EXPECT_EQ(std::memcmp(&value32, expected32, 4), 0);

    uint64_t value64 = 0x1122334455667788ULL;
    toBigEndian64(&value64);
    const unsigned char expected64[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    EXPECT_EQ(std::memcmp(&value64, expected64, 8), 0);

    uint16_t value16 = 0x0102;
    toBigEndian16(&value16);
    const unsigned char expected16[2] = {0x01, 0x02};
    EXPECT_EQ(std::memcmp(&value16, expected16, 2), 0);
}

TEST(ByteOrder, SwapReversesAndRoundTripsADouble)
{
    const unsigned char src[4] = {1, 2, 3, 4};
    unsigned char dst[4];
    swapBytes4(src, dst);
    const unsigned char expected[4] = {4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(dst, expected, 4), 0);

    double value = 1.25;
    double swapped = 0;
    swapBytes8(&value, &swapped);
    // Source and destination are the same here, so the swap must not overwrite bytes it has yet to
    // read. The second swap undoes the first bit for bit, which allows exact comparison.
    swapBytes8(&swapped, &swapped); // in place
    EXPECT_EQ(swapped, 1.25);
}
