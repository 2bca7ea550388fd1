#include "gui/databases/HitOrder.h"

#include <algorithm>

void CHitOrder::Clear()
{
    m_keys = {};
    m_runEnds = {};
}

void CHitOrder::Append(const QString& text)
{
    m_keys.push_back({text, Size()});
}

void CHitOrder::SortAppended()
{
    const size_t start = m_runEnds.empty() ? 0 : m_runEnds.back();
    if (start == m_keys.size())
        return;
    std::stable_sort(m_keys.begin() + static_cast<std::ptrdiff_t>(start), m_keys.end(), TextBefore);
    m_runEnds.push_back(m_keys.size());
    // As a binary counter carries: a run no longer than the one after it
    // merges with it, so that there are at most log2(rows) runs.
    while (m_runEnds.size() >= 2 && RunSize(m_runEnds.size() - 2) <= RunSize(m_runEnds.size() - 1))
        MergeLastTwoRuns();
}

std::vector<int> CHitOrder::SortedRows()
{
    SortAppended();
    while (m_runEnds.size() >= 2)
        MergeLastTwoRuns();
    std::vector<int> rows;
    rows.reserve(m_keys.size());
    for (const CKey& key : m_keys)
        rows.push_back(key.m_row);
    return rows;
}

size_t CHitOrder::RunSize(size_t run) const
{
    return m_runEnds[run] - (run == 0 ? 0 : m_runEnds[run - 1]);
}

// The earlier run's keys go first among equal texts: its rows came first.
void CHitOrder::MergeLastTwoRuns()
{
    const size_t runs = m_runEnds.size();
    const size_t first = runs >= 3 ? m_runEnds[runs - 3] : 0;
    const auto begin = m_keys.begin();
    std::inplace_merge(begin + static_cast<std::ptrdiff_t>(first),
                       begin + static_cast<std::ptrdiff_t>(m_runEnds[runs - 2]),
                       begin + static_cast<std::ptrdiff_t>(m_runEnds[runs - 1]), TextBefore);
    m_runEnds.erase(m_runEnds.end() - 2);
}
