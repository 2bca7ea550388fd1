#include "core/formats/PDBLines.h"

#include "core/storage/Stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>

namespace {
// Blocks of the line reader: large enough that a file is read in few calls,
// small enough to stay in the processor's cache.
constexpr std::size_t kReadBlockBytes = std::size_t(64) << 10;
static_assert(kReadBlockBytes >= 2 * kPDBLineBytes, "a block holds a whole line piece");
// A guess at the line count from the byte count, for the first allocation.
constexpr std::size_t kTypicalLineBytes = 81;
} // namespace

std::size_t CutPDBLine(std::string_view text, std::string_view& line)
{
    const char* pText = text.data();
    const std::size_t room = std::min(text.size(), kPDBLineBytes - 1);
    const void* pLineFeed = std::memchr(pText, '\n', room);
    const std::size_t limit =
        pLineFeed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(pLineFeed) - pText)
                             : room;
    const void* pReturn = std::memchr(pText, '\r', limit);
    const std::size_t length =
        pReturn != nullptr ? static_cast<std::size_t>(static_cast<const char*>(pReturn) - pText)
                           : limit;
    std::size_t used = length;
    if (length < room) {
        ++used;
        if (pText[length] == '\r' && used < text.size() && pText[used] == '\n')
            ++used;
    }
    const void* pNul = std::memchr(pText, '\0', length);
    line = text.substr(0, pNul != nullptr
                              ? static_cast<std::size_t>(static_cast<const char*>(pNul) - pText)
                              : length);
    return used;
}

CPDBLineReader::CPDBLineReader(CStream& stream) : m_stream(stream), m_buffer(kReadBlockBytes) {}

bool CPDBLineReader::Next(std::string_view& line)
{
    if (!m_atEnd && m_end - m_begin < kPDBLineBytes)
        Refill();
    if (m_begin == m_end)
        return false;
    m_begin += CutPDBLine(std::string_view(m_buffer.data() + m_begin, m_end - m_begin), line);
    return true;
}

// Moves the unread bytes to the front and fills the rest of the block.
void CPDBLineReader::Refill()
{
    std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
    m_end -= m_begin;
    m_begin = 0;
    while (!m_atEnd && m_end < m_buffer.size()) {
        const uint32_t read =
            m_stream.Read(m_buffer.data() + m_end, static_cast<uint32_t>(m_buffer.size() - m_end));
        m_atEnd = read == 0;
        m_end += read;
    }
}

bool CPDBLines::Read(CStream& stream)
{
    *this = CPDBLines();
    try {
        ReadText(stream);
        // The lines are cut in place: each keeps its span of the text.
        std::string_view rest = Text();
        std::string_view line;
        while (!rest.empty()) {
            const std::size_t offset = m_textBytes - rest.size();
            rest.remove_prefix(CutPDBLine(rest, line));
            if (offset >> 48 != 0)
                throw std::bad_alloc();
            m_lines.push_back({static_cast<uint32_t>(offset), static_cast<uint16_t>(offset >> 32),
                               static_cast<uint16_t>(line.size())});
        }
        // Short lines may have outgrown the room reserved for typical ones;
        // the spans are kept while the models are open.
        if (m_lines.capacity() - m_lines.size() > m_lines.size() / 8)
            m_lines.shrink_to_fit();
        return Index();
    } catch (const std::bad_alloc&) {
        *this = CPDBLines();
        return false;
    }
}

// The rest of the stream in one piece, read straight into the text's room:
// clearing the room first would write a large file's bytes twice.
void CPDBLines::ReadText(CStream& stream)
{
    const int64_t left = static_cast<int64_t>(stream.GetSize()) - stream.GetReadOffset();
    // One byte beyond the size, so that the read that finds the end needs no room of its own.
    std::size_t room = static_cast<std::size_t>(std::max<int64_t>(left, 0)) + 1;
    std::unique_ptr<char[]> text(new char[room]);
    std::size_t size = 0;
    for (;;) {
        if (size == room) {
            // The stream holds more than its size said.
            std::unique_ptr<char[]> larger(new char[2 * room]);
            std::memcpy(larger.get(), text.get(), size);
            text = std::move(larger);
            room *= 2;
        }
        const std::size_t chunk = std::min<std::size_t>(room - size, UINT32_MAX);
        const uint32_t read = stream.Read(text.get() + size, static_cast<uint32_t>(chunk));
        if (read == 0)
            break;
        size += read;
    }
    m_text = std::move(text);
    m_textBytes = size;
    m_lines.reserve(size / kTypicalLineBytes + 1);
}

// Sorts each line to the reads that need it, numbering the models as the
// reader does.  A TER record only matters to a model with atoms on both
// sides of it; it is given to that model just before its next atom.
bool CPDBLines::Index()
{
    std::vector<std::pair<int, uint32_t>> owned; // (model, line) in file order
    std::vector<int> openedModels;
    std::unordered_map<int, uint32_t> lastAtomOfModel;
    uint32_t lastBreak = kNoLine;
    for (uint32_t i = 0; i < m_lines.size(); ++i) {
        const std::string_view line = LineAt(i).text;
        switch (PDBLineRoleOf(line)) {
        case PDBLineRole::Atom: {
            const int model = m_models.Current();
            const auto [it, first] = lastAtomOfModel.try_emplace(model, i);
            if (!first && lastBreak != kNoLine && lastBreak > it->second)
                owned.emplace_back(model, lastBreak);
            it->second = i;
            owned.emplace_back(model, i);
            break;
        }
        case PDBLineRole::ChainBreak:
            lastBreak = i;
            break;
        case PDBLineRole::Model:
            m_models.See(line);
            openedModels.push_back(m_models.Current());
            break;
        case PDBLineRole::FileWide:
            m_shared.push_back(i);
            break;
        case PDBLineRole::Ignored:
            break;
        }
    }
    GroupByModel(owned, openedModels);
    if (m_modelLines.size() >= static_cast<std::size_t>(kPDBArenaAtoms))
        m_pArena = std::make_unique<CEntityArena>();
    return true;
}

void CPDBLines::GroupByModel(std::vector<std::pair<int, uint32_t>>& owned,
                             std::vector<int>& openedModels)
{
    // Stable: each model's lines stay in file order.  Models mostly follow
    // each other in the file, and then the lines are in order already.
    const auto byModel = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(owned.begin(), owned.end(), byModel))
        std::stable_sort(owned.begin(), owned.end(), byModel);
    std::vector<CModelSpan> spans;
    m_modelLines.reserve(owned.size());
    for (const auto& [model, line] : owned) {
        if (spans.empty() || spans.back().model != model)
            spans.push_back({model, static_cast<uint32_t>(m_modelLines.size()), 0, false});
        m_modelLines.push_back(line);
        ++spans.back().count;
    }
    // Merged with the models a MODEL record opens, some of which have no atoms.
    std::sort(openedModels.begin(), openedModels.end());
    openedModels.erase(std::unique(openedModels.begin(), openedModels.end()), openedModels.end());
    m_spans.reserve(spans.size() + openedModels.size());
    auto opened = openedModels.begin();
    for (const CModelSpan& span : spans) {
        for (; opened != openedModels.end() && *opened < span.model; ++opened)
            m_spans.push_back({*opened, 0, 0, true});
        m_spans.push_back(span);
        if (opened != openedModels.end() && *opened == span.model) {
            m_spans.back().opened = true;
            ++opened;
        }
    }
    for (; opened != openedModels.end(); ++opened)
        m_spans.push_back({*opened, 0, 0, true});
}

const CPDBLines::CModelSpan* CPDBLines::SpanOf(int model) const
{
    const auto it =
        std::lower_bound(m_spans.begin(), m_spans.end(), model,
                         [](const CModelSpan& span, int wanted) { return span.model < wanted; });
    return it != m_spans.end() && it->model == model ? &*it : nullptr;
}

bool CPDBLines::Opens(int model) const
{
    const CModelSpan* pSpan = SpanOf(model);
    return pSpan != nullptr && pSpan->opened;
}

std::size_t CPDBLines::LineCountOf(int model) const
{
    const CModelSpan* pSpan = SpanOf(model);
    return pSpan != nullptr ? pSpan->count : 0;
}

CPDBLines::CLine CPDBLines::LineAt(uint32_t index) const
{
    const CLineSpan& span = m_lines[index];
    return {Text().substr(span.Offset(), span.length), static_cast<int32_t>(index) + 1};
}
