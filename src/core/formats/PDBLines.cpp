#include "core/formats/PDBLines.h"

#include "core/formats/ReadPDB.h"
#include "core/storage/Stream.h"

#include <array>
#include <new>

namespace {
constexpr const char* kLineEnd = "\r\n";
} // namespace

bool CPDBLines::Read(CStream& stream)
{
    m_text.clear();
    m_lines.clear();
    m_shared.clear();
    m_atomsOfModel.clear();
    try {
        // The reader's own line buffer, so that a long line arrives in the
        // same pieces, with the same numbers, as when the reader reads it.
        std::array<char, kPDBLineBytes> buffer;
        while (stream.GetLine(buffer.data(), static_cast<int32_t>(buffer.size()))) {
            std::string_view line(buffer.data());
            line = line.substr(0, line.find_last_not_of(kLineEnd) + 1);
            m_lines.push_back({m_text.size(), line.size()});
            m_text.append(line);
        }
        return Index();
    } catch (const std::bad_alloc&) {
        *this = CPDBLines();
        return false;
    }
}

// Tags each atom record with the model it belongs to, numbering the models
// as the reader does.
bool CPDBLines::Index()
{
    CPDBModelCounter models;
    for (uint32_t i = 0; i < m_lines.size(); ++i) {
        const std::string_view line = LineAt(i).text;
        if (IsPDBAtomRecord(line)) {
            m_atomsOfModel[models.Current()].push_back(i);
            continue;
        }
        models.See(line);
        m_shared.push_back(i);
    }
    return true;
}

CPDBLines::CLine CPDBLines::LineAt(uint32_t index) const
{
    const CLineSpan& span = m_lines[index];
    return {std::string_view(m_text).substr(span.offset, span.length),
            static_cast<int32_t>(index) + 1};
}
