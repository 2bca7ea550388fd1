#include "core/formats/PDBLines.h"

#include "core/storage/Stream.h"

#include <algorithm>
#include <array>
#include <new>
#include <unordered_map>
#include <utility>

namespace {
constexpr const char* kLineEnd = "\r\n";
// A guess at the line count from the byte count, for the first allocation.
constexpr std::size_t kTypicalLineBytes = 81;
} // namespace

bool CPDBLines::Read(CStream& stream)
{
    *this = CPDBLines();
    try {
        // Room for the whole rest of the stream at once, rather than growing
        // the text by copies as the lines come.
        const int64_t left = static_cast<int64_t>(stream.GetSize()) - stream.GetReadOffset();
        if (left > 0) {
            m_text.reserve(static_cast<std::size_t>(left));
            m_lines.reserve(static_cast<std::size_t>(left) / kTypicalLineBytes + 1);
        }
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
    // Stable: each model's lines stay in file order.
    std::stable_sort(owned.begin(), owned.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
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
    return {std::string_view(m_text).substr(span.offset, span.length),
            static_cast<int32_t>(index) + 1};
}
