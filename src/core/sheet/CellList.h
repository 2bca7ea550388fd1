#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A list of named cells of the spreadsheet engine: each cell has a key (its
// name) and a rule (its formula text).  Keys compare without regard to case.
class CCellList
{
public:
    std::size_t Count() const { return m_cells.size(); }
    // The rule of the first cell whose key matches; null when there is none.
    const std::string* FindRule(const std::string& key) const;
    // Key and rule of cell i; null when out of range.
    const std::string* GetKey(std::size_t i) const;
    const std::string* GetRule(std::size_t i) const;
    // Sets the rule of the first cell whose key matches, removes that cell
    // when the rule is empty, or appends a new cell when none matches.
    // Returns 1, or 0 when nothing was done (an empty key, or an empty rule
    // for a key not present).
    int SetOrRemoveRule(const std::string& key, const std::string& rule);
    void Clear() { m_cells.clear(); }

private:
    struct CCell
    {
        std::string key;
        std::string rule;
    };
    std::vector<CCell>::iterator Find(const std::string& key);

    std::vector<CCell> m_cells;
};
