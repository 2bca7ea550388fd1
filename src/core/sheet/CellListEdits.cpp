/*
 * Edits a cell list by index, by first key or by both keys, and answers lookups in the same terms.
 * A lookup that misses gives -1, which the index-based methods reject, so a missing key ends as
 * null or false without a check of its own. Key-wide writes pass through SetRuleOfKey, pair writes
 * through SetCellRule. A method that adds, removes or rekeys cells must call KeysChanged or
 * KeyAppended, since the key index stores positions in the list.
 */
#include "core/sheet/CellList.h"

#include "core/storage/StringHelpers.h"

#include <algorithm>
#include <utility>

const char* CCellList::GetKey2(int i) const
{
    return i >= 0 && i < Count() ? m_cells[i].m_key2.c_str() : nullptr;
}

int CCellList::IndexOf(const std::string& name) const
{
    return FindCell(name);
}

int CCellList::FindCell(const std::string& key1, const std::string& key2) const
{
    // Scans the cells because the key index knows first keys only; the lowest matching index wins.
    for (int i = 0; i < Count(); ++i)
        if (EqualsNoCase(m_cells[i].m_key1, key1) && EqualsNoCase(m_cells[i].m_key2, key2))
            return i;
    return -1;
}

void CCellList::SetRuleOfKey(const std::string& key, const std::string& rule)
{
    for (CCell& cell : m_cells) {
        if (EqualsNoCase(cell.m_key1, key)) {
            cell.m_rule = rule;
            // Keys and positions stay as they were, so the index needs no rebuilding; only the
            // number kept beside the rule has to follow the new text.
            TellNumber(cell);
        }
    }
}

int CCellList::GetRowAt(int i) const
{
    return i >= 0 && i < Count() ? m_cells[i].m_row : -1;
}

bool CCellList::SetRowAt(int i, int row)
{
    if (i < 0 || i >= Count())
        return false;
    m_cells[i].m_row = row;
    return true;
}

CCell CCellList::GetCell(int i) const
{
    return i >= 0 && i < Count() ? m_cells[i] : CCell();
}

bool CCellList::SetCell(int i, const CCell& cell)
{
    if (i < 0 || i >= Count())
        return false;
    m_cells[i] = cell;
    // The incoming cell brings its own key and a number told by another holder, so both are worked
    // out again here.
    KeysChanged();
    return true;
}

void CCellList::Merge(const CCellList& other)
{
    // Indexed: `other` may be this list.
    const int count = other.Count();
    for (int k = 0; k < count; ++k) {
        // A copy, because push_back may move the cells when `other` is this list. Cells with equal
        // keys overwrite the same first match, so the last one wins: merging A "=1", A "=2" into
        // an empty list leaves one A with "=2".
        const CCell cell = other.m_cells[k];
        auto same = [&cell](const CCell& mine) {
            return mine.m_key1 == cell.m_key1 && mine.m_key2 == cell.m_key2;
        };
        auto it = std::find_if(m_cells.begin(), m_cells.end(), same);
        if (it != m_cells.end())
            *it = cell;
        else
            m_cells.push_back(cell);
    }
    KeysChanged();
}

bool CCellList::RemoveAt(int i)
{
    if (i < 0 || i >= Count())
        return false;
    m_cells.erase(m_cells.begin() + i);
    KeysChanged();
    return true;
}

bool CCellList::RemoveKey(const std::string& name)
{
    return RemoveAt(FindCell(name));
}

bool CCellList::SetRuleAt(int i, const std::string& rule)
{
    if (i < 0 || i >= Count())
        return false;
    // A copy: the key's own cell is among those rewritten.
    const std::string key = m_cells[i].m_key1;
    SetRuleOfKey(key, rule);
    return true;
}

bool CCellList::RenameAt(int i, const std::string& key)
{
    if (i < 0 || i >= Count())
        return false;
    m_cells[i].m_key1 = key;
    KeysChanged();
    const std::string rule = m_cells[i].m_rule;
    SetRuleOfKey(key, rule);
    return true;
}

bool CCellList::SetKeyAndRuleAt(int i, const std::string& key, const std::string& rule)
{
    if (i < 0 || i >= Count())
        return false;
    m_cells[i].m_key1 = key;
    KeysChanged();
    SetRuleOfKey(key, rule);
    return true;
}

// Appends a cell even when the key exists: with one cell A "=1", SetRule("a", "=2") rewrites it to
// "=2", adds a second and answers 2.
int CCellList::SetRule(const std::string& key, const std::string& rule)
{
    CCell cell;
    cell.m_key1 = key;
    if (!rule.empty()) {
        SetRuleOfKey(key, rule);
        cell.m_rule = rule;
    } else {
        const char* pExisting = FindRule(key);
        // Copied into the new cell before push_back, which may move the cell pExisting points
        // into.
        cell.m_rule = pExisting != nullptr ? pExisting : "=";
    }
    m_cells.push_back(std::move(cell));
    KeyAppended();
    return Count();
}

void CCellList::InsertRule(const std::string& key, const std::string& rule, int position)
{
    SetRuleOfKey(key, rule);
    // With three cells, -5 becomes 0 and 9 becomes 3, which is the end.
    const int at = std::clamp(position, 0, Count());
    m_cells.insert(m_cells.begin() + at, CCell(key, rule));
    KeysChanged();
}

const char* CCellList::FindCellRule(const std::string& key1, const std::string& key2) const
{
    return GetRule(FindCell(key1, key2));
}

bool CCellList::SetCellRule(const std::string& key1, const std::string& key2,
                            const std::string& rule)
{
    CCell cell;
    cell.m_key1 = key1;
    cell.m_key2 = key2;
    cell.m_rule = rule;
    return PutOrRemoveRule(FindCell(key1, key2), std::move(cell));
}

// The target has no cell here, so SetRule rewrites nothing and appends one. An empty source rule
// arrives as "=", by SetRule's own fallback.
bool CCellList::CopyRule(const std::string& fromKey, const std::string& toKey)
{
    const char* pRule = FindRule(fromKey);
    if (pRule == nullptr || FindRule(toKey) != nullptr)
        return false;
    SetRule(toKey, std::string(pRule));
    return true;
}

bool CCellList::CopyCellRuleKey1(const std::string& key2, const std::string& fromKey1,
                                 const std::string& toKey1)
{
    const char* pRule = FindCellRule(fromKey1, key2);
    if (pRule == nullptr || FindCellRule(toKey1, key2) != nullptr)
        return false;
    return SetCellRule(toKey1, key2, std::string(pRule));
}

bool CCellList::CopyCellRuleKey2(const std::string& fromKey2, const std::string& toKey2,
                                 const std::string& key1)
{
    const char* pRule = FindCellRule(key1, fromKey2);
    if (pRule == nullptr || FindCellRule(key1, toKey2) != nullptr)
        return false;
    return SetCellRule(key1, toKey2, std::string(pRule));
}
