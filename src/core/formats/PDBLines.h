#pragma once

#include "core/formats/ReadPDB.h"
#include "core/model/EntityArena.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CStream;

// Cuts the next line from `text` as the PDB reader reads lines: as
// CStream::GetLine gives them with a buffer of kPDBLineBytes, that is a
// line ends at CR, LF or CR LF, a longer line comes in pieces of
// kPDBLineBytes - 1 characters, and a NUL byte ends the line's text (the
// rest of it up to the line end is dropped).  Sets `line` to the line's text
// and answers the bytes it takes, its line end included; 0 for empty text.
// Unless `text` runs to the end of the data, it must hold kPDBLineBytes
// bytes or more, so that a line end split from its LF is seen whole.
std::size_t CutPDBLine(std::string_view text, std::string_view& line);

// The lines of the rest of a stream, cut by CutPDBLine from large blocks
// read at once rather than line by line.
class CPDBLineReader
{
public:
    explicit CPDBLineReader(CStream& stream);
    // The next line; false at the end of the data.  The line's text stays
    // valid until the next call.
    bool Next(std::string_view& line);

private:
    void Refill();

    CStream& m_stream;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0; // the unread bytes of m_buffer
    std::size_t m_end = 0;
    bool m_atEnd = false;
};

// The lines of a PDB file read once, so that each model of a file with many
// can be read without passing the whole file again.  A model's read sees
// its own atom records, the TER records that break its chains, and the
// file-wide records; the other lines, the MODEL records among them, would
// change nothing in its read (the counts of the MODEL records are kept
// aside), so a file of many small models costs time in proportion to its
// size, not to its size times its models.  Each line keeps its number in the
// file for the messages.  The models of a large file take their entities
// from one arena the lines hold, so that no model leaves the end of an arena
// block of its own unused; the reads of one CPDBLines therefore run one at a
// time.
class CPDBLines
{
public:
    struct CLine
    {
        std::string_view text;
        int32_t number; // from 1, as the reader counts the pieces of long lines
    };

    // Reads the rest of the stream, line by line as the PDB reader does.
    // False, with nothing kept, when the text does not fit in memory.
    bool Read(CStream& stream);

    // Calls `visit` with each line a read of `model` looks at, in file order.
    template <typename Visit> void ForEachLineOf(int model, Visit visit) const;

    int32_t LineCount() const { return static_cast<int32_t>(m_lines.size()); }
    std::size_t ByteCount() const { return m_textBytes; }
    // The file's MODEL records, as a reader of the whole file counts them.
    const CPDBModelCounter& Models() const { return m_models; }
    // Whether a MODEL record opens `model`.
    bool Opens(int model) const;
    // The number of lines of the model's own (its atom records and the TER records between them).
    std::size_t LineCountOf(int model) const;
    // The arena the reads of the models share; null when the file's atom
    // records are too few to fill much of a block.
    CEntityArena* Arena() const { return m_pArena.get(); }

private:
    // A line's place in the text in 8 bytes (the file's lines are kept while
    // its models are open): a 48-bit offset and the length, which the line
    // cut bounds by kPDBLineBytes.
    struct CLineSpan
    {
        uint32_t offsetLow;
        uint16_t offsetHigh;
        uint16_t length;

        std::size_t Offset() const { return offsetLow | std::size_t(offsetHigh) << 32; }
    };
    static_assert(kPDBLineBytes <= UINT16_MAX, "a line's length fits its span");
    // A model's run in m_modelLines.
    struct CModelSpan
    {
        int model = 0;
        uint32_t first = 0;
        uint32_t count = 0;
        bool opened = false; // a MODEL record opens it
    };
    static constexpr uint32_t kNoLine = UINT32_MAX;

    void ReadText(CStream& stream);
    bool Index();
    void GroupByModel(std::vector<std::pair<int, uint32_t>>& owned, std::vector<int>& openedModels);
    const CModelSpan* SpanOf(int model) const;
    CLine LineAt(uint32_t index) const;

    std::string_view Text() const { return {m_text.get(), m_textBytes}; }

    // The file's bytes, in room of their own that is never cleared first.
    std::unique_ptr<char[]> m_text;
    std::size_t m_textBytes = 0;
    std::vector<CLineSpan> m_lines;
    // Indexes of the file-wide lines, in file order.
    std::vector<uint32_t> m_shared;
    // Indexes of each model's own lines, model by model, each in file order.
    std::vector<uint32_t> m_modelLines;
    std::vector<CModelSpan> m_spans; // by model number
    CPDBModelCounter m_models;
    std::unique_ptr<CEntityArena> m_pArena;
};

template <typename Visit> void CPDBLines::ForEachLineOf(int model, Visit visit) const
{
    const CModelSpan* pSpan = SpanOf(model);
    const uint32_t* pOwn = pSpan != nullptr ? m_modelLines.data() + pSpan->first : nullptr;
    const std::size_t own = pSpan != nullptr ? pSpan->count : 0;
    // Both lists are in file order: merge them.
    std::size_t s = 0;
    std::size_t a = 0;
    while (s < m_shared.size() || a < own) {
        const uint32_t nextShared = s < m_shared.size() ? m_shared[s] : kNoLine;
        const uint32_t nextOwn = a < own ? pOwn[a] : kNoLine;
        if (nextShared < nextOwn) {
            visit(LineAt(nextShared));
            ++s;
        } else {
            visit(LineAt(nextOwn));
            ++a;
        }
    }
}
