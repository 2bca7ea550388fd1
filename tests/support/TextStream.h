#pragma once

// A read-only memory stream over its own copy of a text, for feeding readers.

#include "core/storage/Stream.h"

#include <cstdint>
#include <string>
#include <utility>

class CTextStream
{
public:
    explicit CTextStream(std::string text) : m_text(std::move(text))
    {
        m_open = m_stream.AttachBuffer(m_text.data(), "r", static_cast<uint32_t>(m_text.size()));
    }
    CTextStream(const CTextStream&) = delete;
    CTextStream& operator=(const CTextStream&) = delete;

    bool IsOpen() const { return m_open; }
    CStream& Stream() { return m_stream; }

private:
    std::string m_text;
    CStream m_stream;
    bool m_open = false;
};
