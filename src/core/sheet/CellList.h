#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CFileHandle;
class CMsgStack;
class CStream;

// One named cell definition: its keys and its rule text.  Row and column
// travel with the cell through copies, merges and records; no lookup reads them.
struct CCell
{
    CCell() = default;
    CCell(std::string key1, std::string rule, std::string key2 = std::string(), int32_t row = -1,
          int32_t column = -1)
        : m_key1(std::move(key1)), m_key2(std::move(key2)), m_rule(std::move(rule)), m_row(row),
          m_column(column)
    {}

    // One cell record; false when the write fails.
    [[nodiscard]] bool Write(CStream& stream) const;
    // Reads records to the end of the stream; every cell record replaces all
    // five fields.  False on an unreadable record.
    bool Read(CStream& stream);

    std::string m_key1;
    std::string m_key2;
    std::string m_rule;
    int32_t m_row = -1;
    int32_t m_column = -1;

private:
    friend class CCellList;
    // Whether the rule is "=" and one plain number (IsNumberRule), and that
    // number: told by the list that holds the cell whenever it takes the
    // cell or writes its rule, and read only there.
    bool m_isNumber = false;
    double m_number = 0.0;
};

// An ordered list of cells kept in a named stream of a document storage
// (records 0xBD0000A0, one per cell) or embedded in a longer record stream
// between 0xBD0001F0 and 0xBD0002A0.  Keys compare without regard to case.
class CCellList
{
public:
    CCellList() = default;
    virtual ~CCellList() = default;
    CCellList(const CCellList&) = default;
    CCellList& operator=(const CCellList&) = default;

    void SetStreamName(const std::string& name) { m_streamName = name; }
    const std::string& StreamName() const { return m_streamName; }
    void Clear();
    int Count() const { return static_cast<int>(m_cells.size()); }
    // Null when the index is not valid.
    const char* GetKey(int i) const;
    const char* GetRule(int i) const;
    // -1 when the index is not valid.
    int GetRowAt(int i) const;
    // False when the index is not valid.
    bool SetRowAt(int i, int row);
    // A copy of cell i; an empty cell when the index is not valid.
    CCell GetCell(int i) const;
    // False (nothing changed) when the index is not valid.
    bool SetCell(int i, const CCell& cell);
    // Overwrites the first cell whose two keys equal the other's exactly (case
    // counts here) or appends a copy, for each cell of the other list in order.
    void Merge(const CCellList& other);
    // The rule of the first cell whose key equals the name; null when none.
    const char* FindRule(std::string_view name) const { return GetRule(FindCell(name)); }
    // The same as the cell keeps it, with pNumber at the rule's number when
    // the rule is "=" and one plain number (IsNumberRule), else null; both
    // live until the list changes.
    const std::string* FindRuleText(std::string_view name, const double*& pNumber) const;
    // Sets the rule of the first cell with the key (an empty rule removes the
    // cell) or appends a new cell; false when the rule was empty and no cell
    // matched.
    bool SetOrRemoveRule(const std::string& key, const std::string& rule);

    // ---- edits by index and by key (CellListEdits.cpp) ----
    // Key-wide operations give every cell of a key the same rule; the
    // single-cell ones touch the first match only.
    const char* GetKey2(int i) const;
    // Index of the first cell whose key equals the name; -1 when none.
    int IndexOf(const std::string& name) const;
    // False when the index is not valid.
    bool RemoveAt(int i);
    // Removes the first cell of the key; false when none.
    bool RemoveKey(const std::string& name);
    // Every cell sharing cell i's key gets the rule.
    bool SetRuleAt(int i, const std::string& rule);
    // Cell i takes the key, then every cell of that key gets cell i's rule.
    bool RenameAt(int i, const std::string& key);
    // Cell i takes the key, then every cell of that key gets the rule.
    bool SetKeyAndRuleAt(int i, const std::string& key, const std::string& rule);
    // Defines key := rule on every cell of the key and appends a cell; an
    // empty rule appends the key's existing rule, or "=".  Answers the count.
    int SetRule(const std::string& key, const std::string& rule);
    int SetRuleStr(const std::string& key, const std::string& rule) { return SetRule(key, rule); }
    // Gives every cell of the key the rule and inserts a cell before the
    // position: a negative position inserts first, one past the last cell or
    // beyond appends.
    void InsertRule(const std::string& key, const std::string& rule, int position);
    // The rule of the first cell matching both keys; null when none.
    const char* FindCellRule(const std::string& key1, const std::string& key2) const;
    // As SetOrRemoveRule, for a cell matching both keys.
    bool SetCellRule(const std::string& key1, const std::string& key2, const std::string& rule);
    // Copies fromKey's rule to toKey unless toKey has one; false when nothing copied.
    bool CopyRule(const std::string& fromKey, const std::string& toKey);
    // (fromKey1, key2) to (toKey1, key2) unless the target exists.
    bool CopyCellRuleKey1(const std::string& key2, const std::string& fromKey1,
                          const std::string& toKey1);
    // (key1, fromKey2) to (key1, toKey2) unless the target exists.
    bool CopyCellRuleKey2(const std::string& fromKey2, const std::string& toKey2,
                          const std::string& key1);

    // Appends the cells of the stream of this list's name; true also when
    // the stream is absent.
    virtual bool Load(CFileHandle* pHandle, CMsgStack& messages);
    // One cell record per cell; no cells remove the stream.  False when the
    // list has no stream name, the stream cannot be opened or a write fails.
    virtual bool Save(CFileHandle* pHandle, CMsgStack& messages);
    // Appends cells from records up to the list-ends record or the end of
    // the data; an unreadable record adds "<stream name> stream is
    // corrupted." and answers false.
    bool ReadRecords(CStream& stream, CMsgStack& messages);
    // The list-begins record, the cells, the list-ends record; false when a
    // write fails.
    [[nodiscard]] bool WriteRecords(CStream& stream) const;

protected:
    const std::vector<CCell>& Cells() const { return m_cells; }

private:
    // Every method that adds, removes, reorders or renames cells calls
    // KeysChanged, which builds the key index afresh and tells every cell's
    // number (KeyAppended for one cell appended); nothing else writes
    // m_cells' keys or order.  A rule written in place is told by TellNumber.
    std::vector<CCell> m_cells;
    std::string m_streamName;
    // Open addressing by a hash of the ASCII-folded key: each used slot holds
    // the index of the first cell of one key, -1 an empty slot.  Empty (the
    // cells then scanned) for a short list, or one with a key that is not
    // plain ASCII, whose case the locale decides.
    std::vector<int32_t> m_keyIndex;

    void KeysChanged();
    // Tells whether the cell's rule is one plain number, and which.
    static void TellNumber(CCell& cell);
    // The same for one cell appended at the end, without building afresh.
    void KeyAppended();
    // Enters cell i's key, unless an earlier cell holds it.
    void IndexKey(int i);
    // The index slot where the key's probe starts.
    size_t KeySlot(std::string_view key) const;
    int ScanForCell(std::string_view key) const;
    int FindCell(std::string_view key) const;
    int FindCell(const std::string& key1, const std::string& key2) const;
    // Sets the rule of cell `index`, removes it for an empty rule, or appends
    // `cell` when there is no such cell; false when nothing was there to remove.
    bool PutOrRemoveRule(int index, CCell cell);
    void SetRuleOfKey(const std::string& key, const std::string& rule);
    bool WriteCells(CStream& stream) const;
};
