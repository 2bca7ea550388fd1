#include "core/sheet/CellList.h"

#include "core/records/Card.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "platform/Assert.h"

namespace {

constexpr const char* kAssertSource = "CellList";
constexpr uint32_t kCellRecord = 0xBD0000A0;
constexpr uint32_t kListBeginRecord = 0xBD0001F0;
constexpr uint32_t kListEndRecord = 0xBD0002A0;

bool WriteEmptyRecord(CStream& stream, uint32_t id)
{
    CCard card;
    card.BeginRecord(id);
    return card.WriteRecord(&stream);
}

void PutCell(CCard& card, const CCell& cell)
{
    card.BeginRecord(kCellRecord);
    card.PutString(cell.m_key1);
    card.PutString(cell.m_key2);
    card.PutString(cell.m_rule);
    card.PutInt(cell.m_row);
    card.PutInt(cell.m_column);
}

void ReadCell(CCard& card, CCell& cell)
{
    card.GetString(cell.m_key1);
    card.GetString(cell.m_key2);
    card.GetString(cell.m_rule);
    if (!card.GetInt(cell.m_row))
        cell.m_row = -1;
    if (!card.GetInt(cell.m_column))
        cell.m_column = -1;
}

} // namespace

const char* CCellList::GetKey(int i) const
{
    return i >= 0 && i < Count() ? m_cells[i].m_key1.c_str() : nullptr;
}

const char* CCellList::GetRule(int i) const
{
    return i >= 0 && i < Count() ? m_cells[i].m_rule.c_str() : nullptr;
}

int CCellList::FindCell(std::string_view key) const
{
    // Every label an evaluation reads is looked for here: keys of another
    // length, or whose last bytes are ASCII and differ by more than case,
    // are passed over without the full comparison.
    const size_t size = key.size();
    const unsigned last = size > 0 ? static_cast<unsigned char>(key[size - 1]) : 0u;
    for (int i = 0; i < Count(); ++i) {
        const std::string& cellKey = m_cells[i].m_key1;
        if (cellKey.size() != size)
            continue;
        if (size > 0) {
            const unsigned other = static_cast<unsigned char>(cellKey[size - 1]);
            if (((last ^ other) & ~0x20u) != 0 && ((last | other) & 0x80u) == 0)
                continue;
        }
        // Mostly the key is written as it was defined: the same bytes.
        size_t same = 0;
        while (same < size && cellKey[same] == key[same])
            ++same;
        if (same == size || EqualsNoCase(cellKey, key))
            return i;
    }
    return -1;
}

bool CCellList::SetOrRemoveRule(const std::string& key, const std::string& rule)
{
    CCell cell;
    cell.m_key1 = key;
    cell.m_rule = rule;
    return PutOrRemoveRule(FindCell(key), std::move(cell));
}

bool CCellList::PutOrRemoveRule(int index, CCell cell)
{
    if (index >= 0) {
        if (cell.m_rule.empty())
            m_cells.erase(m_cells.begin() + index);
        else
            m_cells[index].m_rule = std::move(cell.m_rule);
        return true;
    }
    if (cell.m_rule.empty())
        return false;
    m_cells.push_back(std::move(cell));
    return true;
}

bool CCellList::ReadRecords(CStream& stream, CMsgStack& messages)
{
    if (m_streamName.empty())
        FailAssertion(kAssertSource, __LINE__, "m_streamName.size() != 0");
    CCard card;
    uint32_t id = 0;
    while (card.ReadRecord(&stream, id)) {
        if (id == kRecordEnd || id == kListEndRecord)
            return true;
        if (id == kCellRecord) {
            CCell cell;
            ReadCell(card, cell);
            m_cells.push_back(std::move(cell));
        }
    }
    messages.Add(kMsgFailure, m_streamName + " stream is corrupted.", kAssertSource, 0);
    return false;
}

bool CCellList::WriteCells(CStream& stream) const
{
    CCard card;
    for (const CCell& cell : m_cells) {
        PutCell(card, cell);
        if (!card.WriteRecord(&stream))
            return false;
    }
    return true;
}

bool CCell::Write(CStream& stream) const
{
    CCard card;
    PutCell(card, *this);
    return card.WriteRecord(&stream);
}

bool CCell::Read(CStream& stream)
{
    CCard card;
    uint32_t id = 0;
    while (card.ReadRecord(&stream, id)) {
        if (id == kRecordEnd)
            return true;
        if (id == kCellRecord) {
            CCell cell;
            ReadCell(card, cell);
            *this = std::move(cell);
        }
    }
    return false;
}

bool CCellList::WriteRecords(CStream& stream) const
{
    if (m_streamName.empty())
        FailAssertion(kAssertSource, __LINE__, "m_streamName.size() != 0");
    return WriteEmptyRecord(stream, kListBeginRecord) && WriteCells(stream) &&
           WriteEmptyRecord(stream, kListEndRecord);
}

bool CCellList::Load(CFileHandle* pHandle, CMsgStack& messages)
{
    if (m_streamName.empty())
        FailAssertion(kAssertSource, __LINE__, "m_streamName.size() != 0");
    CStream stream;
    if (!stream.Open(m_streamName, "r", pHandle))
        return true;
    return ReadRecords(stream, messages);
}

bool CCellList::Save(CFileHandle* pHandle, CMsgStack& /*messages*/)
{
    if (m_streamName.empty())
        return false;
    if (m_cells.empty()) {
        // A list that never had cells has no stream to remove.
        (void)pHandle->RemoveStream(m_streamName);
        return true;
    }
    CStream stream;
    return stream.Open(m_streamName, "w", pHandle) && WriteCells(stream) && stream.CloseChecked();
}
