/*
 * Steps through index records one call at a time. Next passes over foreign record kinds and
 * decodes a matching record through ReadFields, which relies on the card still holding that
 * record.
 */
#include "core/records/IndexFile.h"

#include <cstring>

namespace {
// Index records of every version share the id but for its low four bits.
constexpr uint32_t kVersionBits = 0xF;
} // namespace

IndexReadResult CIndexFileReader::Next(CIndexFileRecord& record)
{
    for (;;) {
        uint32_t id = 0;
        if (!m_card.ReadRecord(&m_stream, id))
            return IndexReadResult::Damaged;
        if (id == kRecordEnd)
            return IndexReadResult::End;
        if (id == kIndexRecordId) {
            ReadFields(record);
            return IndexReadResult::Record;
        }
        // For example, id 0xBD000312 differs from 0xBD000311 only in the low four bits, so it
        // gives version 2.
        if ((id & ~kVersionBits) == (kIndexRecordId & ~kVersionBits)) {
            m_version = static_cast<int>(id & kVersionBits);
            return IndexReadResult::OtherVersion;
        }
    }
}

void CIndexFileReader::ReadFields(CIndexFileRecord& record)
{
    // A caller may reuse one record for the whole loop, so nothing of the previous one may remain.
    record = CIndexFileRecord();
    m_card.GetString(record.m_name);
    m_card.GetString(record.m_smiles);
    m_card.GetString(record.m_entryFile);
    m_card.GetString(record.m_method);
    m_card.GetInt(record.m_offset);
    m_card.GetDouble(record.m_weight);
    m_card.GetDouble(record.m_energyHartree);
    for (uint64_t& screen : record.m_screens)
        m_card.GetInt64(screen);
    m_card.GetUInt(record.m_cas);
    m_card.GetUShort(record.m_flags);
    m_card.GetString(record.m_origin);
    uint32_t heatBits = 0;
    // Without the field the flag goes too, or the default 0 would pass for a heat.
    if (m_card.GetUInt(heatBits))
        std::memcpy(&record.m_heatKJPerMol, &heatBits, sizeof heatBits);
    else
        record.m_flags &= static_cast<uint16_t>(~kIndexFlagHeat);
    m_card.GetString(record.m_arrows);
    m_card.GetUInt(record.m_checksum);
}
