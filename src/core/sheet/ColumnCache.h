#pragma once

// Results of the formula language that hold for a whole column, kept between
// the cells of one evaluation pass: the Boltzmann populations of every row
// and the rows of the molecules' entry names, which each cell would otherwise
// work out again from every row.  Whoever owns a cache clears it whenever
// anything they read may have changed (a value, a rule, an energy, a
// molecule added, removed, renamed or moved); without a cache every cell
// works everything out afresh.
#include <string>
#include <unordered_map>
#include <vector>

class CColumnCache
{
public:
    // The numbers kept under the key; null when none are.
    const std::vector<double>* FindNumbers(const std::string& key) const;
    void KeepNumbers(const std::string& key, std::vector<double> numbers);

    // Whether the rows of the entry names are kept.
    bool HasRowIndex() const { return m_hasRowIndex; }
    // The rows (1-based) by entry name folded to upper case; the first row
    // of a name wins.
    void KeepRowIndex(std::unordered_map<std::string, int> rows);
    // The row of the upper-case name; 0 when none.
    int FindRow(const std::string& upperName) const;

    bool IsEmpty() const { return m_numbers.empty() && !m_hasRowIndex; }
    void Clear();

private:
    std::unordered_map<std::string, std::vector<double>> m_numbers;
    std::unordered_map<std::string, int> m_rows;
    bool m_hasRowIndex = false;
};
