#pragma once

#include "core/storage/Stream.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The fuzzer's bytes, read through memory streams.  A memory stream borrows a
// writable buffer, so the bytes are copied once and every stream reads the copy.
class CFuzzInput
{
public:
    CFuzzInput(const uint8_t* pData, std::size_t size)
        : m_bytes(reinterpret_cast<const char*>(pData), size)
    {
    }

    // Opens `stream` for reading over the bytes, from their start.
    bool Attach(CStream& stream)
    {
        return stream.AttachBuffer(m_bytes.data(), "r", static_cast<uint32_t>(m_bytes.size()));
    }

    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};
