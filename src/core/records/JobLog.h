#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CFileHandle;
class CMsgStack;
class CStream;

// The status records of the calculations that ran on a molecule, kept in its
// stream "JobLog".  The last code read is the molecule's job status.
class CJobLog
{
public:
    static constexpr uint32_t kStartId = 0xBD0005E0;
    static constexpr uint32_t kRecordId = 0xBD000300;
    static constexpr uint32_t kEndId = 0xBD0002A0;

    struct CRecord
    {
        uint32_t m_code = 0;
        std::string m_text;
    };

    // Empties the records and the display text; the status stays.
    void Clear();
    // Appends a record; its code becomes the status.
    void Add(uint32_t code, const std::string& text);

    // Reads a record stream (either byte order), or the old form of exactly four
    // bytes holding only the status.  A damaged stream adds the warning
    // "JobLog stream is corrupted." and gives false; the records read so far stay.
    [[nodiscard]] bool Read(CStream& in, CMsgStack& messages);
    // Reads the stream "JobLog" of the molecule's storage; a missing stream
    // leaves the log unchanged and is no error.
    [[nodiscard]] bool Load(CFileHandle& storage, CMsgStack& messages);
    [[nodiscard]] bool Write(CStream& out) const;
    // Writes "JobLog", or removes it when there are no records.
    [[nodiscard]] bool Save(CFileHandle& storage) const;

    // One line "0x%08x %s" per record, with the line end of the preferences;
    // built once and kept.  Null when there are no records.
    const char* GetText();
    bool HasText() const { return m_text.has_value(); }
    // The first record's text; empty when there are none.
    std::string FirstText() const;

    const std::vector<CRecord>& GetRecords() const { return m_records; }

    int32_t m_status = 0; // last code read, or the old form's value

private:
    std::optional<std::string> m_text;
    std::vector<CRecord> m_records;
};
