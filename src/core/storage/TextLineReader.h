#pragma once

#include <array>
#include <cstdint>
#include <string>

class CStream;

// Reads a stream's text line by line, each line whole whatever its length
// (no line buffer cuts it) and with every byte it holds, NUL included.  CR,
// LF and CR LF end a line.  The reader reads ahead of the lines it hands
// out, so the stream's position is not the start of the next line.
class CTextLineReader
{
public:
    explicit CTextLineReader(CStream& stream) : m_stream(stream) {}
    CTextLineReader(const CTextLineReader&) = delete;
    CTextLineReader& operator=(const CTextLineReader&) = delete;

    // The next line without its end; false at the end of the data.
    [[nodiscard]] bool Next(std::string& line);
    // The 1-based number of the line Next gave last; 0 before the first.
    int LineNumber() const { return m_lineNumber; }

private:
    static constexpr uint32_t kChunkSize = 4096;

    // False at the end of the data.
    bool Refill();

    CStream& m_stream;
    std::array<char, kChunkSize> m_chunk{};
    uint32_t m_size = 0;
    uint32_t m_position = 0;
    int m_lineNumber = 0;
    bool m_skipLineFeed = false; // the last line ended with CR: a LF next belongs to it
};
