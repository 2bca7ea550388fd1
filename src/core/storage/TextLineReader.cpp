/*
 * Splits a stream into lines of any length by scanning it chunk by chunk; the chunk position and a
 * pending-LF flag carry over between calls.
 */
#include "core/storage/TextLineReader.h"

#include "core/storage/Stream.h"

#include <algorithm>

bool CTextLineReader::Refill()
{
    m_position = 0;
    m_size = m_stream.Read(m_chunk.data(), kChunkSize);
    return m_size > 0;
}

bool CTextLineReader::Next(std::string& line)
{
    line.clear();
    for (;;) {
        if (m_position >= m_size && !Refill())
            break;
        // The CR has already ended its line, so its LF is dropped here, even from the next chunk:
        // "a\r\nb" gives "a" and "b" with no empty line between.
        if (m_skipLineFeed) {
            m_skipLineFeed = false;
            if (m_chunk[m_position] == '\n') {
                ++m_position;
                continue;
            }
        }
        const char* pBegin = m_chunk.data() + m_position;
        const char* pEnd = m_chunk.data() + m_size;
        const char* pStop = std::find_if(pBegin, pEnd, [](char c) { return c == '\n' || c == '\r'; });
        // Appends because a line may span chunks: with no line end found, the position reaches
        // m_size and the loop refills.
        line.append(pBegin, pStop);
        m_position = static_cast<uint32_t>(pStop - m_chunk.data());
        if (pStop != pEnd) {
            m_skipLineFeed = *pStop == '\r';
            ++m_position;
            ++m_lineNumber;
            return true;
        }
    }
    // The last line of the data need not end with a line end.
    if (!line.empty()) {
        ++m_lineNumber;
        return true;
    }
    return false;
}
