#include "core/sheet/CellList.h"

#include "core/records/Card.h"
#include "core/sheet/RuleNumber.h"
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

namespace {

// Lists shorter than this are scanned: the index would cost more than it saves.
constexpr int kIndexedCells = 8;

bool IsAscii(std::string_view text)
{
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0x80u) != 0)
            return false;
    return true;
}

char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Two plain ASCII keys equal without regard to case, as EqualsNoCase has them.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

} // namespace

void CCellList::Clear()
{
    m_cells.clear();
    KeysChanged();
}

size_t CCellList::KeySlot(std::string_view key) const
{
    uint32_t hash = 2166136261u;
    for (const char c : key)
        hash = (hash ^ static_cast<unsigned char>(FoldAscii(c))) * 16777619u;
    return static_cast<size_t>(hash) & (m_keyIndex.size() - 1);
}

void CCellList::TellNumber(CCell& cell)
{
    cell.m_isNumber = IsNumberRule(cell.m_rule.c_str(), cell.m_number);
    if (!cell.m_isNumber)
        cell.m_number = 0.0;
}

const std::string* CCellList::FindRuleText(std::string_view name, const double*& pNumber) const
{
    // A molecule's few rules are read before the sheet's for every label.
    const int i = m_keyIndex.empty() ? ScanForCell(name) : FindCell(name);
    if (i < 0) {
        pNumber = nullptr;
        return nullptr;
    }
    const CCell& cell = m_cells[static_cast<size_t>(i)];
    pNumber = cell.m_isNumber ? &cell.m_number : nullptr;
    return &cell.m_rule;
}

void CCellList::KeysChanged()
{
    for (CCell& cell : m_cells)
        TellNumber(cell);
    m_keyIndex.clear();
    if (Count() < kIndexedCells)
        return;
    for (const CCell& cell : m_cells)
        if (!IsAscii(cell.m_key1))
            return;
    // At most half the slots used, so that a probe ends soon.
    size_t slots = 16;
    while (slots < 2 * m_cells.size())
        slots *= 2;
    m_keyIndex.assign(slots, -1);
    for (int i = 0; i < Count(); ++i)
        IndexKey(i);
}

void CCellList::KeyAppended()
{
    TellNumber(m_cells.back());
    // Built afresh when it holds no keys or would fill past half its slots.
    const std::string& key = m_cells.back().m_key1;
    if (m_keyIndex.empty() || 2 * m_cells.size() > m_keyIndex.size() || !IsAscii(key)) {
        KeysChanged();
        return;
    }
    IndexKey(Count() - 1);
}

void CCellList::IndexKey(int i)
{
    const std::string& key = m_cells[i].m_key1;
    const size_t mask = m_keyIndex.size() - 1;
    for (size_t slot = KeySlot(key);; slot = (slot + 1) & mask) {
        const int32_t held = m_keyIndex[slot];
        if (held < 0) {
            m_keyIndex[slot] = i;
            return;
        }
        // A later cell of a key already held is never the first.
        if (EqualsAsciiNoCase(m_cells[held].m_key1, key))
            return;
    }
}

int CCellList::FindCell(std::string_view key) const
{
    // Every label an evaluation reads is looked for here.  A key that is not
    // plain ASCII may equal another by the locale's case rules, which the
    // index does not know: the cells are scanned for it.  The key is hashed
    // as KeySlot does while it is checked, in one pass.
    if (m_keyIndex.empty())
        return ScanForCell(key);
    uint32_t hash = 2166136261u;
    unsigned bytes = 0;
    for (const char c : key) {
        bytes |= static_cast<unsigned char>(c);
        hash = (hash ^ static_cast<unsigned char>(FoldAscii(c))) * 16777619u;
    }
    if ((bytes & 0x80u) != 0)
        return ScanForCell(key);
    const size_t mask = m_keyIndex.size() - 1;
    for (size_t slot = static_cast<size_t>(hash) & mask;; slot = (slot + 1) & mask) {
        const int32_t held = m_keyIndex[slot];
        if (held < 0 || EqualsAsciiNoCase(m_cells[held].m_key1, key))
            return held;
    }
}

int CCellList::ScanForCell(std::string_view key) const
{
    // Keys of another length, or whose last bytes are ASCII and differ by
    // more than case, are passed over without the full comparison.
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
        if (cell.m_rule.empty()) {
            m_cells.erase(m_cells.begin() + index);
            KeysChanged();
        } else {
            m_cells[index].m_rule = std::move(cell.m_rule);
            TellNumber(m_cells[index]);
        }
        return true;
    }
    if (cell.m_rule.empty())
        return false;
    m_cells.push_back(std::move(cell));
    KeyAppended();
    return true;
}

bool CCellList::ReadRecords(CStream& stream, CMsgStack& messages)
{
    if (m_streamName.empty())
        FailAssertion(kAssertSource, __LINE__, "m_streamName.size() != 0");
    CCard card;
    uint32_t id = 0;
    bool ended = false;
    while (!ended && card.ReadRecord(&stream, id)) {
        if (id == kRecordEnd || id == kListEndRecord) {
            ended = true;
        } else if (id == kCellRecord) {
            CCell cell;
            ReadCell(card, cell);
            m_cells.push_back(std::move(cell));
        }
    }
    // Indexed once for all the cells read, also when some were read before
    // a corrupt record.
    KeysChanged();
    if (!ended)
        messages.Add(kMsgFailure, m_streamName + " stream is corrupted.", kAssertSource, 0);
    return ended;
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
