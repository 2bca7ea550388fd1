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
