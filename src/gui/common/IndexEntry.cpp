/*
 * Keeps an entry's records in method-then-energy order and gathers runs of matching records from
 * lists. AddRecord and SortRecords share RecordSortsBefore, and CollectConformers relies on that
 * order: it stops at the first record that differs, so an unsorted list yields incomplete groups.
 */
#include "gui/common/IndexEntry.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kKcalPerHartree = 627.51;
constexpr double kSameEnergyKcal = 0.001;
} // namespace

uint16_t CIndexRecord::Flags() const
{
    const uint8_t low = m_pEntry != nullptr ? m_pEntry->m_lowFlags : 0;
    return static_cast<uint16_t>(m_highFlags << 8 | low);
}

const std::string& CIndexRecord::DisplayName() const
{
    if (m_name.empty() && m_pEntry != nullptr)
        return m_pEntry->m_name;
    return m_name;
}

void CIndexEntry::CountRingClosures(const std::string& key)
{
    const int closures = CountKeyRingClosures(key);
    // Clamped, not cut to eight bits: a count of 300 becomes 255, which MayHoldRings takes as "may
    // hold any number", whereas a plain cast would give 44 and turn the key away wrongly.
    m_ringClosures = static_cast<uint8_t>(std::min<int>(closures, kManyRingClosures));
}

CEntryScanRow::CEntryScanRow(const std::string& key, const CIndexEntry& entry)
    : m_weight(entry.m_weight), m_pKey(&key), m_pEntry(&entry), m_ringClosures(entry.m_ringClosures)
{
    std::copy(std::begin(entry.m_screens), std::end(entry.m_screens), m_screens);
}

CIndexRecord& CIndexEntry::AddRecord(std::unique_ptr<CIndexRecord> pRecord)
{
    pRecord->m_pEntry = this;
    // Kept in order as records arrive, so that nobody ever reorders a list
    // another thread may be reading.
    const auto place = std::upper_bound(
        m_records.begin(), m_records.end(), pRecord,
        [](const auto& pNew, const auto& pOld) { return RecordSortsBefore(*pNew, *pOld); });
    // Inserting may move the pointers but not the records they own, so the returned reference
    // survives later insertions.
    return **m_records.insert(place, std::move(pRecord));
}

bool RecordSortsBefore(const CIndexRecord& a, const CIndexRecord& b)
{
    if (a.m_methodIndex != b.m_methodIndex)
        return a.m_methodIndex < b.m_methodIndex;
    // Energies come from files: a NaN must not break the ordering.
    const bool aNumber = !std::isnan(a.m_energyHartree);
    const bool bNumber = !std::isnan(b.m_energyHartree);
    // With one NaN the record that has a number goes first; two NaNs compare false both ways and
    // so count as equal.
    if (aNumber != bNumber)
        return aNumber;
    return aNumber && a.m_energyHartree < b.m_energyHartree;
}

void SortRecords(CIndexRecordList& records)
{
    std::stable_sort(
        records.begin(), records.end(),
        [](const CIndexRecord* pA, const CIndexRecord* pB) { return RecordSortsBefore(*pA, *pB); });
}

int CollectConformers(const CIndexRecordList& records, size_t start, CIndexRecordList& out)
{
    out.clear();
    if (start >= records.size())
        return 0;
    const CIndexRecord& first = *records[start];
    out.push_back(&first);
    for (size_t i = start + 1; i < records.size(); ++i) {
        const CIndexRecord& next = *records[i];
        // Measured from the first record, not the previous one, so small steps cannot add up: with
        // records 0, 0.0008 and 0.0012 kcal/mol up, the third ends the run. A NaN on either side
        // fails the comparison below and ends it too.
        const double aboveKcal = (next.m_energyHartree - first.m_energyHartree) * kKcalPerHartree;
        const bool same = next.m_methodIndex == first.m_methodIndex &&
                          aboveKcal < kSameEnergyKcal && next.m_checksum != 0 &&
                          next.m_checksum == first.m_checksum;
        if (!same)
            break;
        out.push_back(&next);
    }
    return static_cast<int>(out.size());
}

int CollectConformersOf(const CIndexRecordList& records, const CIndexRecord* pRecord,
                        CIndexRecordList& out)
{
    const auto found = std::find(records.begin(), records.end(), pRecord);
    if (found == records.end()) {
        out.clear();
        return 0;
    }
    return CollectConformers(records, static_cast<size_t>(found - records.begin()), out);
}
