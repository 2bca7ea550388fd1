/*
 * Each builder method appends to one string and returns the object, so a document is written as a
 * chain of calls in file order. Nothing checks nesting or lengths: the caller balances Object with
 * End. OpenFragment and CloseFragment wrap the nodes and bonds a test adds.
 */
#pragma once

// Little-endian CDX documents built tag by tag, for the CDX reader's and the
// import's tests.

#include <cstdint>
#include <string>

// Little-endian CDX bytes built tag by tag.
class CCdxBytes
{
public:
    CCdxBytes& Header()
    {
        // 8 characters, 4 bytes and 10 zeros: 22 bytes in all.
        m_bytes += std::string("VjCD0100\x04\x03\x02\x01", 12) + std::string(10, '\0');
        return *this;
    }
    CCdxBytes& Tag(uint16_t tag) { return U16(tag); }
    CCdxBytes& Object(uint16_t tag, int32_t id) { return U16(tag).I32(id); }
    CCdxBytes& End() { return U16(0); }
    CCdxBytes& PropU16(uint16_t tag, uint16_t value) { return U16(tag).U16(2).U16(value); }
    CCdxBytes& PropI32(uint16_t tag, int32_t value) { return U16(tag).U16(4).I32(value); }
    CCdxBytes& PropI8(uint16_t tag, int8_t value)
    {
        U16(tag).U16(1);
        m_bytes += static_cast<char>(value);
        return *this;
    }
    // The length 8 covers the two 32-bit values.
    CCdxBytes& Point(int32_t first, int32_t second)
    {
        return U16(0x0200).U16(8).I32(first).I32(second);
    }
    CCdxBytes& Raw(const std::string& bytes)
    {
        m_bytes += bytes;
        return *this;
    }
    CCdxBytes& U16(uint16_t value)
    {
        m_bytes += static_cast<char>(value & 0xFF);
        m_bytes += static_cast<char>(value >> 8);
        return *this;
    }
    CCdxBytes& I32(int32_t value)
    {
        // Shifting the unsigned form keeps negative values exact: -2 becomes FE FF FF FF.
        const uint32_t u = static_cast<uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes += static_cast<char>((u >> shift) & 0xFF);
        return *this;
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Header, document, page, fragment open; the caller adds nodes and bonds.
inline CCdxBytes OpenFragment()
{
    CCdxBytes cdx;
    cdx.Header().Object(0x8000, 1).PropU16(0x1234, 7).Object(0x8001, 2).Object(0x8003, 3);
    return cdx;
}

// Appends four zero words, one more than the three objects OpenFragment leaves open; a second call
// would append four more.
inline std::string CloseFragment(CCdxBytes& cdx)
{
    return cdx.End().End().End().End().Bytes();
}
