/*
 * Keeps results by key for one evaluation pass, so that later cells can look them up instead of
 * working them out again. The pointers answered lead into the maps: adding other keys does not
 * move them, but Clear ends them.
 */
#include "core/sheet/ColumnCache.h"

#include <utility>

const std::vector<double>* CColumnCache::FindNumbers(const std::string& key) const
{
    const auto found = m_numbers.find(key);
    return found != m_numbers.end() ? &found->second : nullptr;
}

void CColumnCache::KeepNumbers(const std::string& key, std::vector<double> numbers)
{
    // Replaces what the key held, unlike KeepColumn.
    m_numbers[key] = std::move(numbers);
}

const CKeptColumn* CColumnCache::FindColumn(const std::string& key) const
{
    const auto found = m_columns.find(key);
    return found != m_columns.end() ? &found->second : nullptr;
}

const CKeptColumn* CColumnCache::KeepColumn(const std::string& key, CKeptColumn&& column)
{
    // Counted before the move below empties the column.
    const size_t numbers = column.numbers.size();
    // The kept total never exceeds the limit, so the subtraction cannot wrap, whereas a sum might.
    // With 33554000 of 33554432 kept, 432 more fit and 433 are refused.
    if (numbers > kMaxKeptNumbers - m_keptNumbers)
        return nullptr;
    // Never replaced: a reader may still hold the one kept.
    const auto [kept, added] = m_columns.try_emplace(key, std::move(column));
    if (added)
        m_keptNumbers += numbers;
    return &kept->second;
}

void CColumnCache::KeepRowIndex(std::unordered_map<std::string, int> rows)
{
    m_rows = std::move(rows);
    // A separate flag, so an index without rows still counts as kept.
    m_hasRowIndex = true;
}

int CColumnCache::FindRow(const std::string& upperName) const
{
    const auto found = m_rows.find(upperName);
    return found != m_rows.end() ? found->second : 0;
}

void CColumnCache::Clear()
{
    m_numbers.clear();
    m_columns.clear();
    m_keptNumbers = 0;
    m_rows.clear();
    m_hasRowIndex = false;
    m_spentCells.clear();
    m_readings.Clear();
}
