#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CStream;

// The lines of a PDB file read once, so that each model of a file with many
// can be read without passing the whole file again.  A model's read sees
// every line but the atom records of the other models, which are the lines a
// read of the whole file passes over without a look; each line keeps its
// number in the file for the messages.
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
    std::size_t ByteCount() const { return m_text.size(); }

private:
    struct CLineSpan
    {
        std::size_t offset;
        std::size_t length;
    };
    static constexpr uint32_t kNoLine = UINT32_MAX;

    bool Index();
    CLine LineAt(uint32_t index) const;

    std::string m_text;
    std::vector<CLineSpan> m_lines;
    // Indexes of the lines other than atom records, and of each model's atom records.
    std::vector<uint32_t> m_shared;
    std::unordered_map<int, std::vector<uint32_t>> m_atomsOfModel;
};

template <typename Visit> void CPDBLines::ForEachLineOf(int model, Visit visit) const
{
    static const std::vector<uint32_t> kNone;
    const auto found = m_atomsOfModel.find(model);
    const std::vector<uint32_t>& atoms = found == m_atomsOfModel.end() ? kNone : found->second;
    // Both lists are in file order: merge them.
    std::size_t s = 0;
    std::size_t a = 0;
    while (s < m_shared.size() || a < atoms.size()) {
        const uint32_t nextShared = s < m_shared.size() ? m_shared[s] : kNoLine;
        const uint32_t nextAtom = a < atoms.size() ? atoms[a] : kNoLine;
        if (nextShared < nextAtom) {
            visit(LineAt(nextShared));
            ++s;
        } else {
            visit(LineAt(nextAtom));
            ++a;
        }
    }
}
