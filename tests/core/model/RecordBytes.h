/*
 * Builds the bytes a record is expected to have, for comparison with what a stream received. The
 * constructor puts down the id and four zero bytes for the length, and the field calls append and
 * return the builder so that they can be chained. The length is filled in on a copy, so a test may
 * take the bytes, add fields and take them again.
 */
#pragma once

#include "core/storage/Stream.h"

#include "MemoryStreamBytes.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Expected record bytes built field by field, little-endian.
class CRecordBytes
{
public:
    explicit CRecordBytes(uint32_t id) { U32(id).U32(0); }

    CRecordBytes& U8(uint8_t v)
    {
        m_bytes.push_back(v);
        return *this;
    }
    CRecordBytes& I16(int16_t v) { return Raw(static_cast<uint64_t>(static_cast<uint16_t>(v)), 2); }
    CRecordBytes& U32(uint32_t v) { return Raw(v, 4); }
    CRecordBytes& I32(int32_t v) { return Raw(static_cast<uint32_t>(v), 4); }
    CRecordBytes& U64(uint64_t v) { return Raw(v, 8); }
    CRecordBytes& F64(double v)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, 8);
        return Raw(bits, 8);
    }
    CRecordBytes& Str(const std::string& s)
    {
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        // Strings end with a zero byte and carry no length.
        m_bytes.push_back(0);
        return *this;
    }
    CRecordBytes& Ref(uint8_t code, int32_t serial) { return U8(code).I32(serial); }

    // The bytes with the total length filled in.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> bytes = m_bytes;
        const uint32_t length = static_cast<uint32_t>(bytes.size());
        // The length counts the whole record, id and length field included. It fills bytes 4 to 7,
        // low byte first: 300 becomes 2C 01 00 00.
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = static_cast<uint8_t>(length >> (8 * i));
        return bytes;
    }

private:
    // Appends the n low bytes of v by shifting, so the result does not depend on the byte order of
    // the machine.
    CRecordBytes& Raw(uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }

    std::vector<uint8_t> m_bytes;
};
