#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFileHandle;
class CMsgStack;
class CStream;

// One named cell definition: its keys and its rule text.
struct CCell
{
    std::string m_key1;
    std::string m_key2;
    std::string m_rule;
    int32_t m_row = -1;
    int32_t m_column = -1;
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
    void Clear() { m_cells.clear(); }
    int Count() const { return static_cast<int>(m_cells.size()); }
    // Null when the index is not valid.
    const char* GetKey(int i) const;
    const char* GetRule(int i) const;
    // The rule of the first cell whose key equals the name; null when none.
    const char* FindRule(const std::string& name) const;
    // Sets the rule of the first cell with the key (an empty rule removes the
    // cell) or appends a new cell; false when the rule was empty and no cell
    // matched.
    bool SetOrRemoveRule(const std::string& key, const std::string& rule);

    // Appends the cells of the stream of this list's name; true also when
    // the stream is absent.
    virtual bool Load(CFileHandle* pHandle, CMsgStack& messages);
    // One cell record per cell; no cells remove the stream.  False when the
    // list has no stream name or the stream cannot be opened.
    virtual bool Save(CFileHandle* pHandle, CMsgStack& messages);
    // Appends cells from records up to the list-ends record or the end of
    // the data; an unreadable record adds "<stream name> stream is
    // corrupted." and answers false.
    bool ReadRecords(CStream& stream, CMsgStack& messages);
    // The list-begins record, the cells, the list-ends record.
    bool WriteRecords(CStream& stream) const;

protected:
    std::vector<CCell> m_cells;
    std::string m_streamName;

private:
    int FindCell(const std::string& key) const;
    bool WriteCells(CStream& stream) const;
};
