/*
 * Splits a stream into single-molecule records and collects notes about them. Next gathers lines
 * from NextLine, which reads through a block buffer, and writes them to a memory stream; for MOL2
 * the line that opens the following molecule is held over to the next call. Refuse and Keep pass
 * messages to Note, which adds the record number, title and file line. They must therefore run
 * before the following Next, which replaces those three.
 */
#include "core/formats/TextRecordReader.h"

#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

constexpr uint32_t kChunkSize = 1 << 16;
constexpr const char* kSdEnd = "$$$$";
constexpr const char* kMol2Molecule = "@<TRIPOS>MOLECULE";

// A line shorter than the prefix compares unequal, so no length check is needed.
bool StartsWith(const std::string& line, const char* prefix)
{
    return line.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool IsBlank(const std::string& line)
{
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

std::string RightTrimmed(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0)
        text.pop_back();
    return text;
}

// A reader's "line N: text" within its record: N and the text after it.
bool SplitLinePrefix(const std::string& text, int32_t& line, std::string& rest)
{
    constexpr std::size_t kPrefix = 5; // "line "
    if (text.compare(0, kPrefix, "line ") != 0)
        return false;
    std::size_t end = kPrefix;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0)
        ++end;
    if (end == kPrefix || end + 1 >= text.size() || text[end] != ':')
        return false;
    line = static_cast<int32_t>(std::strtol(text.c_str() + kPrefix, nullptr, 10));
    rest = text.substr(end + 1);
    while (!rest.empty() && rest.front() == ' ')
        rest.erase(rest.begin());
    return true;
}

} // namespace

// Gives one line without its line end. An empty line answers true with empty text; false means
// that not a single byte was left.
bool CTextRecordReader::NextLine(std::string& line)
{
    line.clear();
    bool any = false;
    bool cut = false;
    for (;;) {
        if (m_bufferPos >= m_buffer.size()) {
            m_buffer.resize(kChunkSize);
            const uint32_t got = m_stream.Read(m_buffer.data(), kChunkSize);
            m_buffer.resize(got);
            m_bufferPos = 0;
            if (got == 0)
                break;
        }
        const char c = m_buffer[m_bufferPos++];
        any = true;
        if (c == '\n')
            break;
        if (c == '\r') {
            // CR-LF is one line end; a lone CR ends a line too.
            if (m_bufferPos >= m_buffer.size()) {
                // The CR was the last byte of the block, so the next block is fetched to see
                // whether an LF belongs to it. Otherwise that LF would count as an extra empty
                // line and shift the later line numbers.
                m_buffer.resize(kChunkSize);
                m_buffer.resize(m_stream.Read(m_buffer.data(), kChunkSize));
                m_bufferPos = 0;
            }
            if (m_bufferPos < m_buffer.size() && m_buffer[m_bufferPos] == '\n')
                ++m_bufferPos;
            break;
        }
        // The rest of a cut line is still consumed up to its end, so the line count stays in step
        // with the file.
        if (c == '\0')
            cut = true;
        if (!cut)
            line += c;
    }
    if (!any)
        return false;
    ++m_lineNumber;
    if (cut)
        m_cutLines.push_back(m_lineNumber);
    return true;
}

bool CTextRecordReader::StartsRecord(const std::string& line) const
{
    return m_kind == Kind::Mol2 && StartsWith(line, kMol2Molecule);
}

bool CTextRecordReader::Next(CStream& record)
{
    m_title.clear();
    m_cutLines.clear();
    std::string text;
    std::string line;
    bool content = false;
    bool marker = false; // a MOL2 molecule line is in the record
    bool titleNext = false;
    m_firstLine = m_lineNumber + 1;
    if (m_hasPending) {
        // The molecule line read ahead, which the last record did not take.
        m_hasPending = false;
        m_firstLine = m_lineNumber;
        text = m_pending + "\n";
        content = marker = titleNext = true;
    }
    while (!m_ended) {
        if (!NextLine(line)) {
            m_ended = true;
            break;
        }
        // Without the marker test the first molecule line would end the record made of the lines
        // before it.
        if (StartsRecord(line) && marker) {
            m_pending = line;
            m_hasPending = true;
            break;
        }
        text += line;
        text += '\n';
        // The sizes agree only just after the first line was appended, since each further line
        // adds at least its '\n'.
        if (m_kind == Kind::Sd && text.size() == line.size() + 1)
            m_title = RightTrimmed(line);
        // Tested before the molecule line sets titleNext below, so the title comes from the line
        // after it.
        if (titleNext) {
            m_title = RightTrimmed(line);
            titleNext = false;
        }
        if (StartsRecord(line))
            marker = titleNext = true;
        content = content || !IsBlank(line);
        if (m_kind == Kind::Sd && StartsWith(line, kSdEnd))
            break;
    }
    // Blank lines after the last record end the file, not a record.
    if (!content && m_ended)
        return false;
    // The cut lines, from lines of the file to lines of the record.
    for (int32_t& cutLine : m_cutLines)
        cutLine -= m_firstLine - 1;
    // A blank tail has returned above and takes no number, while a last record without an end line
    // is still counted and delivered.
    ++m_number;
    record.Close();
    if (!record.OpenMemory() ||
        (!text.empty() && !record.Write(text.data(), static_cast<uint32_t>(text.size()))))
        return false;
    record.Rewind();
    return true;
}

void CTextRecordReader::Note(const std::string& text, int32_t recordLine)
{
    std::string note = "record " + std::to_string(m_number);
    if (!m_title.empty())
        note += " \"" + m_title + "\"";
    int32_t line = recordLine;
    std::string rest = text;
    if (line == 0)
        (void)SplitLinePrefix(text, line, rest);
    if (line > 0)
        note += ", line " + std::to_string(m_firstLine + line - 1);
    m_notes.push_back(note + ": " + rest);
}

void CTextRecordReader::Refuse(const CMsgStack& messages)
{
    ++m_refused;
    const std::vector<CMsgRecord>& records = messages.Records();
    const auto failure = std::find_if(records.begin(), records.end(),
                                      [](const CMsgRecord& r) { return r.m_type == kMsgFailure; });
    std::string reason = failure != records.end() ? failure->m_text
                         : records.empty()        ? std::string("it could not be read")
                                                  : records.front().m_text;
    int32_t line = 0;
    std::string rest;
    if (SplitLinePrefix(reason, line, rest))
        reason = "line " + std::to_string(line) + ": left out, " + rest;
    else
        reason = "left out, " + reason;
    Note(reason, 0);
}

void CTextRecordReader::Keep(const CMsgStack& messages)
{
    // These numbers are already relative to the record, so they go to Note directly instead of
    // through a text prefix.
    for (const int32_t line : m_cutLines)
        Note("a NUL byte; the line is read up to it", line);
    for (const CMsgRecord& message : messages.Records())
        Note(message.m_text, 0);
}

std::string CTextRecordReader::Report() const
{
    std::string report;
    for (const std::string& note : m_notes)
        report += (report.empty() ? "" : "\n") + note;
    return report;
}
