#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CStream;

// One message: type code, text and the source file and line that raised it.
struct CMsgRecord
{
    int32_t m_type = 0;
    std::string m_text;
    std::string m_sourceFile; // base name only
    int32_t m_line = 0;       // 0 when the caller has none

    // The file name of a source path: trimmed of blanks, tabs, LF and CR,
    // with "\" taken as "/", the part after the last "/".
    static std::string SourceBaseName(const std::string& path);
};

// Message type codes used by the core.
constexpr int32_t kMsgFailure = 0;
constexpr int32_t kMsgSuccess = 1;
constexpr int32_t kMsgWarning = 2;
constexpr int32_t kMsgWriteOpen = 4;
constexpr int32_t kMsgCanceled = 8;
constexpr int32_t kMsgProduct = 16;
constexpr int32_t kMsgLimit = 32; // exceeded limits; no label

// Messages collected by core operations for their caller, oldest first.  The
// GUI's message box derives from it; batch callers Write it to a stream.  Not
// shared between threads.
class CMsgStack
{
public:
    void Add(int32_t type, std::string text, const std::string& sourcePath, int32_t line);
    std::size_t Count() const { return m_records.size(); }
    // The text of a record; empty when the index is out of range.
    std::string Text(std::size_t index) const;
    const std::vector<CMsgRecord>& Records() const { return m_records; }
    void Clear() { m_records.clear(); }
    // The 11-character label of a type code ("*FAILURE*  "), empty for codes without one.
    static std::string TypeText(int32_t type);
    // One line per record, oldest first: label, text, "\n" (with the stream's
    // line end).  False at the first failed write.
    [[nodiscard]] bool Write(CStream& stream) const;

protected:
    std::vector<CMsgRecord> m_records;
};
