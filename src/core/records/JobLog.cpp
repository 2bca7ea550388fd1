/*
 * Keeps a list of coded texts together with one status number, and moves both to and from a record
 * stream. Load and Save wrap Read and Write with the storage stream. The display text is a cache
 * over the records: GetText builds it on demand, and Clear and Add drop it. The status is a
 * separate value that survives Clear.
 */
#include "core/records/JobLog.h"

#include "core/records/Card.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "util/ByteOrder.h"

#include <cstring>

namespace {

constexpr int32_t kOldFormSize = 4;

} // namespace

void CJobLog::Clear()
{
    m_records.clear();
    m_text.reset();
}

void CJobLog::Add(uint32_t code, const std::string& text)
{
    m_records.push_back({code, text});
    m_status = static_cast<int32_t>(code);
    // The cached text lacks the new line, so the next GetText must build it again.
    m_text.reset();
}

bool CJobLog::Read(CStream& in, CMsgStack& messages)
{
    Clear();
    // Clear keeps the status, so it is zeroed here. It takes the last code only at an end mark; a
    // damaged stream leaves it 0 even though its records stay.
    m_status = 0;
    uint32_t lastCode = 0;
    CCard card;
    for (;;) {
        uint32_t id = 0;
        bool swapped = false;
        if (!card.ReadRecordAnyOrder(&in, id, swapped))
            break;
        if (id == kRecordId) {
            CRecord record;
            card.GetUInt(record.m_code);
            // The code is a number, so its bytes are turned round when the record came in the
            // other byte order.
            if (swapped)
                swapBytes4(&record.m_code, &record.m_code);
            card.GetString(record.m_text);
            lastCode = record.m_code;
            m_records.push_back(std::move(record));
        } else if (id == kEndId || id == kRecordEnd) {
            m_status = static_cast<int32_t>(lastCode);
            return true;
        }
    }

    // Old logs hold only the status, as four bytes in the machine's order.
    if (in.GetSize() == kOldFormSize && in.Seek(0, SEEK_SET) == 0) {
        // The record attempt has moved the position, hence the seek back to 0 before the status is
        // read.
        int32_t status = 0;
        if (in.Read(&status, sizeof status) == sizeof status) {
            m_status = status;
            return true;
        }
    }
    messages.Add(2, "JobLog stream is corrupted.", __FILE__, __LINE__);
    return false;
}

bool CJobLog::Load(CFileHandle& storage, CMsgStack& messages)
{
    CStream in;
    if (!in.Open("JobLog", "r", &storage))
        return true;
    return Read(in, messages);
}

bool CJobLog::Write(CStream& out) const
{
    CCard card;
    // Read matches neither this id nor any other unknown one, so it passes over the start record.
    card.BeginRecord(kStartId);
    if (!card.WriteRecord(&out))
        return false;
    for (const CRecord& record : m_records) {
        card.BeginRecord(kRecordId);
        card.PutUInt(record.m_code);
        card.PutString(record.m_text);
        if (!card.WriteRecord(&out))
            return false;
    }
    card.BeginRecord(kEndId);
    return card.WriteRecord(&out);
}

bool CJobLog::Save(CFileHandle& storage) const
{
    if (m_records.empty()) {
        return storage.RemoveStream("JobLog");
    }
    CStream out;
    return out.Open("JobLog", "w", &storage) && Write(out) && out.CloseChecked();
}

const char* CJobLog::GetText()
{
    if (m_records.empty())
        return nullptr;
    if (!m_text) {
        // A memory stream gives each line the line end of the preferences.
        CStream out;
        std::string text;
        if (out.OpenMemory()) {
            std::string line;
            for (const CRecord& record : m_records) {
                // Code 0x1F with text "done" gives the line "0x0000001f done".
                FormatString(line, "0x%08x ", record.m_code);
                if (!out.WriteText(line + record.m_text + "\n"))
                    break;
            }
            const int32_t size = out.GetSize();
            if (size > 0)
                text.assign(reinterpret_cast<const char*>(out.GetData()),
                            static_cast<size_t>(size));
        }
        // Even an empty result is stored, so a failed build is not repeated until the records
        // change.
        m_text = std::move(text);
    }
    return m_text->c_str();
}

std::string CJobLog::FirstText() const
{
    return m_records.empty() ? std::string() : m_records.front().m_text;
}
