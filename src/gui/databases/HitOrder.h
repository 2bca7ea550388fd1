#pragma once

// The order of the texts of a table's first column, built while the rows
// come in, so that the table sorts at the end of a search without a long
// pause.  Each batch of rows is sorted as it goes in and merged with the
// batches before it as a merge sort would, a text taking part in about
// log2(rows) merges over the whole search; little is left to merge at the end.
#include <QString>

#include <cstddef>
#include <vector>

class CHitOrder
{
public:
    // Forgets every row and frees what they held.
    void Clear();
    // The text of the next row; rows are numbered from 0 in the order they come.
    void Append(const QString& text);
    // Sorts the rows appended since the last call and merges them in.
    void SortAppended();
    // The rows in ascending order of their texts (as a table's cells compare
    // them), equal texts in the order the rows came.
    std::vector<int> SortedRows();
    int Size() const { return static_cast<int>(m_keys.size()); }

private:
    struct CKey
    {
        QString m_text;
        int m_row = 0;
    };

    // A case-sensitive comparison of the texts, as a table's cells make it.
    static bool TextBefore(const CKey& a, const CKey& b) { return a.m_text < b.m_text; }
    size_t RunSize(size_t run) const;
    void MergeLastTwoRuns();

    // The runs one after another, each sorted.
    std::vector<CKey> m_keys;
    // The end of each run in m_keys; run sizes fall from first to last.
    std::vector<size_t> m_runEnds;
};
