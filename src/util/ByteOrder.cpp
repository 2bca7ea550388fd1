/*
 * Converts values between host and big-endian byte order, either by reversing raw bytes or by
 * shifting, which gives the same result on any host.
 */
#include "util/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr bool kHostIsLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Goes through a local copy, so src and dst may be the same and need no alignment.
template <size_t N> void Reverse(const void* src, void* dst)
{
    unsigned char bytes[N];
    std::memcpy(bytes, src, N);
    std::reverse(bytes, bytes + N);
    std::memcpy(dst, bytes, N);
}

template <typename T> void WriteBigEndian(T value, unsigned char* buffer)
{
    // For 0x0A0B0C0D the shifts are 24, 16, 8 and 0, storing 0A, 0B, 0C, 0D.
    for (size_t i = 0; i < sizeof(T); ++i)
        buffer[i] = static_cast<unsigned char>(value >> (8 * (sizeof(T) - 1 - i)));
}

// Expects the value in host order; a second call on a little-endian host undoes the first.
template <size_t N> void ToBigEndian(void* value)
{
    if (kHostIsLittleEndian)
        Reverse<N>(value, value);
}

} // namespace

void swapBytes4(const void* src, void* dst)
{
    Reverse<4>(src, dst);
}
void swapBytes8(const void* src, void* dst)
{
    Reverse<8>(src, dst);
}
void writeBigEndian32(uint32_t value, unsigned char* buffer)
{
    WriteBigEndian(value, buffer);
}
void writeBigEndian64(uint64_t value, unsigned char* buffer)
{
    WriteBigEndian(value, buffer);
}
void toBigEndian16(void* value)
{
    ToBigEndian<2>(value);
}
void toBigEndian32(void* value)
{
    ToBigEndian<4>(value);
}
void toBigEndian64(void* value)
{
    ToBigEndian<8>(value);
}
