#include "core/sheet/CellList.h"

#include "core/storage/StringHelpers.h"

#include <algorithm>

std::vector<CCellList::CCell>::iterator CCellList::Find(const std::string& key)
{
    return std::find_if(m_cells.begin(), m_cells.end(),
                        [&key](const CCell& cell) { return EqualsNoCase(cell.key, key); });
}

const std::string* CCellList::FindRule(const std::string& key) const
{
    for (const CCell& cell : m_cells)
        if (EqualsNoCase(cell.key, key))
            return &cell.rule;
    return nullptr;
}

const std::string* CCellList::GetKey(std::size_t i) const
{
    return i < m_cells.size() ? &m_cells[i].key : nullptr;
}

const std::string* CCellList::GetRule(std::size_t i) const
{
    return i < m_cells.size() ? &m_cells[i].rule : nullptr;
}

int CCellList::SetOrRemoveRule(const std::string& key, const std::string& rule)
{
    if (key.empty())
        return 0;
    auto it = Find(key);
    if (it == m_cells.end()) {
        if (rule.empty())
            return 0;
        m_cells.push_back({key, rule});
    } else if (rule.empty())
        m_cells.erase(it);
    else
        it->rule = rule;
    return 1;
}
