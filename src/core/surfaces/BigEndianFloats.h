#pragma once

#include "core/storage/Stream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__BYTE_ORDER__)
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the big-endian file helpers below reverse bytes unconditionally");
#endif

// A 32-bit word with its bytes reversed: between the (little-endian) host's
// order and a file's big-endian order.
inline uint32_t BigEndianWord(uint32_t word)
{
    return (word >> 24) | ((word >> 8) & 0xff00u) | ((word << 8) & 0xff0000u) | (word << 24);
}

// A big-endian 32-bit word of a file as the host's float.
inline float BigEndianFloat(uint32_t word)
{
    const uint32_t bits = BigEndianWord(word);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The host's floats of `count` big-endian words.
void BigEndianFloats(const uint32_t* pWords, size_t count, float* pValues);

// Appends `count` big-endian floats of the stream to `values` through a
// small block that is swapped while it is in the cache; onBlock(p, n) sees
// each block's values before they are appended.  With the capacity reserved
// beforehand, `values` is written once and never filled first.  False when
// the stream ends first.
template <class TOnBlock>
bool AppendBigEndianFloats(CStream& in, uint32_t count, std::vector<float>& values, TOnBlock onBlock)
{
    constexpr uint32_t kBlock = 16384;
    std::vector<uint32_t> words(std::min(count, kBlock));
    std::vector<float> block(words.size());
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(kBlock, count - done);
        if (in.Read(words.data(), n * 4) != n * 4)
            return false;
        BigEndianFloats(words.data(), n, block.data());
        onBlock(block.data(), n);
        values.insert(values.end(), block.data(), block.data() + n);
        done += n;
    }
    return true;
}
