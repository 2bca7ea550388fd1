#include "core/sheet/ColumnCache.h"

#include <utility>

const std::vector<double>* CColumnCache::FindNumbers(const std::string& key) const
{
    const auto found = m_numbers.find(key);
    return found != m_numbers.end() ? &found->second : nullptr;
}

void CColumnCache::KeepNumbers(const std::string& key, std::vector<double> numbers)
{
    m_numbers[key] = std::move(numbers);
}

void CColumnCache::KeepRowIndex(std::unordered_map<std::string, int> rows)
{
    m_rows = std::move(rows);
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
    m_rows.clear();
    m_hasRowIndex = false;
}
