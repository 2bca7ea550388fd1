#pragma once

// Results of the formula language that hold for a whole column, kept between
// the cells of one evaluation pass: the Boltzmann populations of every row,
// the rows of the molecules' entry names, and a label's values over the rows
// with the column statistics of them, which each cell would otherwise work
// out again from every row.  Whoever owns a cache clears it whenever
// anything they read may have changed (a value, a rule, an energy, a
// molecule added, removed, renamed or moved); without a cache every cell
// works everything out afresh (an evaluation keeps its label columns in a
// cache of its own, for itself alone).  It also keeps what was read in the
// pass's rule texts (CRuleReadings), which depends on the texts alone.
#include "core/sheet/RuleReadings.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// A label's values over the rows (NaN where a row has none), or a statistic
// of them (one number), as the evaluation that worked them out ended.
struct CKeptColumn
{
    int code = 0;                // the result code of the evaluation
    std::vector<double> numbers; // none when the code is not 0
    size_t read = 0;             // characters of the rule it read
};

class CColumnCache
{
public:
    // The numbers kept under the key; null when none are.
    const std::vector<double>* FindNumbers(const std::string& key) const;
    void KeepNumbers(const std::string& key, std::vector<double> numbers);

    // The column kept under the key; null when none is.
    const CKeptColumn* FindColumn(const std::string& key) const;
    // Takes the column unless one is already kept under the key, and answers
    // the one kept, which stays in place until Clear.  Null, the column
    // left as it was, once kMaxKeptNumbers are kept.
    const CKeptColumn* KeepColumn(const std::string& key, CKeptColumn&& column);
    // Columns are kept up to 256 MiB of numbers; past it each evaluation
    // works out its own, on its own work budget.
    static constexpr size_t kMaxKeptNumbers = size_t{32} << 20;

    // Whether the rows of the entry names are kept.
    bool HasRowIndex() const { return m_hasRowIndex; }
    // The rows (1-based) by entry name folded to upper case; the first row
    // of a name wins.
    void KeepRowIndex(std::unordered_map<std::string, int> rows);
    // The row of the upper-case name; 0 when none.
    int FindRow(const std::string& upperName) const;

    // The cells whose evaluation spent its whole work budget, by a key of
    // their column and rule: another cell of the column would spend it the
    // same way, so it answers at once for the rest of the pass.
    void KeepSpentCell(const std::string& key) { m_spentCells.insert(key); }
    bool IsSpentCell(const std::string& key) const { return m_spentCells.count(key) != 0; }
    bool HasSpentCells() const { return !m_spentCells.empty(); }

    // What the formula language read in the rule texts of the pass.
    CRuleReadings& Readings() { return m_readings; }

    bool IsEmpty() const
    {
        return m_numbers.empty() && m_columns.empty() && !m_hasRowIndex && m_spentCells.empty() &&
               m_readings.IsEmpty();
    }
    void Clear();

private:
    std::unordered_map<std::string, std::vector<double>> m_numbers;
    std::unordered_map<std::string, CKeptColumn> m_columns;
    size_t m_keptNumbers = 0;
    std::unordered_map<std::string, int> m_rows;
    bool m_hasRowIndex = false;
    std::unordered_set<std::string> m_spentCells;
    CRuleReadings m_readings;
};
