#pragma once

#include <cstdint>

// Byte-order helpers for big-endian files.  Buffers are raw bytes; a source and
// destination may be the same buffer.

// dst gets the 4 (8) bytes of src in reverse order.
void swapBytes4(const void* src, void* dst);
void swapBytes8(const void* src, void* dst);

// Stores value most significant byte first.
void writeBigEndian32(uint32_t value, unsigned char* buffer);
void writeBigEndian64(uint64_t value, unsigned char* buffer);

// Rewrites the 2, 4 or 8 bytes of a value in place, most significant byte first
// (a no-op on a big-endian host).
void toBigEndian16(void* value);
void toBigEndian32(void* value);
void toBigEndian64(void* value);

// Fields of little-endian (big-endian) files, read and written byte by byte,
// so that neither the host's byte order nor alignment matters.
inline uint16_t ReadLittleEndian16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t ReadLittleEndian32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t ReadLittleEndian64(const uint8_t* p)
{
    return ReadLittleEndian32(p) | (static_cast<uint64_t>(ReadLittleEndian32(p + 4)) << 32);
}

inline uint32_t ReadBigEndian32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void WriteLittleEndian16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

inline void WriteLittleEndian32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void WriteLittleEndian64(uint8_t* p, uint64_t value)
{
    WriteLittleEndian32(p, static_cast<uint32_t>(value));
    WriteLittleEndian32(p + 4, static_cast<uint32_t>(value >> 32));
}
