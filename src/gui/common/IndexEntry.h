#pragma once

// The entries and records of a database name index (CNameDatabase): one
// entry per normalised SMILES key, one record per molecule of an entry file.
// The index owns both; a record's handle stays valid until the index is next
// cleared (a reload or a shutdown).
#include "gui/common/KeyGraph.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CIndexEntry;

// Flag bits of a record (CIndexRecord::Flags).  The low byte belongs to the
// compound and is shared by all records of a key, the high byte to one
// calculation.
constexpr uint16_t kIndexExperimentalIR = 0x0001;
constexpr uint16_t kIndexExperimentalUvVis = 0x0002;
constexpr uint16_t kIndexHeatOfFormation = 0x0004;
constexpr uint16_t kIndexExperimentalNmr = 0x0008;
constexpr uint16_t kIndexCalculatedIR = 0x0100;
constexpr uint16_t kIndexCalculatedUvVis = 0x0200;
constexpr uint16_t kIndexCalculatedNmr = 0x0800;

// One molecule of one entry file.
class CIndexRecord
{
public:
    // The record's high flag byte over its entry's low byte.
    uint16_t Flags() const;
    const std::string& Arrows() const { return m_arrows; }
    // The record's own name, or its entry's when it has none.
    const std::string& DisplayName() const;

    int32_t m_offset = 0; // of the molecule in its entry file
    double m_energyHartree = 0.0;
    const CIndexEntry* m_pEntry = nullptr;
    int32_t m_entryFileIndex = 0; // into the index's entry-file table
    int32_t m_originIndex = 0;    // into the index's origin table
    uint16_t m_directoryBit = 0;  // 1 << the index of its directory
    uint16_t m_methodIndex = 0;   // into the index's method table
    uint32_t m_checksum = 0;      // topology checksum; 0 = none
    uint8_t m_highFlags = 0;
    std::string m_name; // empty when equal to the entry's name
    std::string m_arrows;
};

// Every record of one key, ordered by method index and then energy.
class CIndexEntry
{
public:
    const std::vector<std::unique_ptr<CIndexRecord>>& Records() const { return m_records; }
    // Takes the record, links it to this entry and files it in order after
    // the records it does not sort before.
    CIndexRecord& AddRecord(std::unique_ptr<CIndexRecord> pRecord);

    double m_weight = 0.0; // of the first record
    uint64_t m_screens[3] = {0, 0, 0};
    std::string m_name;          // of the first record
    uint32_t m_cas = 0;          // the first non-zero one of its records
    float m_heatKJPerMol = 0.0f; // of the last record with kIndexHeatOfFormation
    uint8_t m_lowFlags = 0;      // the OR of its records' low bytes
    // The ring closures of the key (CountKeyRingClosures), kManyRingClosures
    // for that many or more and for a key not counted: a scan turns most keys
    // away on it before it touches their text or graph.
    uint8_t m_ringClosures = kManyRingClosures;
    // The key's connection table, made by the first search that needs it.
    CKeyGraphSlot m_keyGraph;

    static constexpr uint8_t kManyRingClosures = 255;
    // Sets m_ringClosures from the key's text.
    void CountRingClosures(const std::string& key);
    // Whether the key may hold a substructure of that many independent rings.
    bool MayHoldRings(int rings) const { return ClosuresMayHoldRings(m_ringClosures, rings); }
    // The same, from a ring-closure count as m_ringClosures holds it.
    static bool ClosuresMayHoldRings(uint8_t closures, int rings)
    {
        return closures == kManyRingClosures || closures >= rings;
    }

private:
    std::vector<std::unique_ptr<CIndexRecord>> m_records;
};

// What a substructure scan reads of an entry first, kept for every entry side
// by side in one array (CNameDatabase::ScanRows): most keys are turned away on
// these values alone, read in one sweep, without a visit to the entry.
struct CEntryScanRow
{
    double m_weight = 0.0;
    uint64_t m_screens[3] = {0, 0, 0};
    const std::string* m_pKey = nullptr;
    const CIndexEntry* m_pEntry = nullptr;
    uint8_t m_ringClosures = CIndexEntry::kManyRingClosures;

    CEntryScanRow() = default;
    CEntryScanRow(const std::string& key, const CIndexEntry& entry);
    bool MayHoldRings(int rings) const
    {
        return CIndexEntry::ClosuresMayHoldRings(m_ringClosures, rings);
    }
};

// Lists of record handles that searchers and dialogs build for themselves.
using CIndexRecordList = std::vector<const CIndexRecord*>;

// Whether a sorts before b: method index, then energy (a record without a
// number for its energy last).
bool RecordSortsBefore(const CIndexRecord& a, const CIndexRecord& b);
// Orders the list by method index, then by energy, both ascending.
void SortRecords(CIndexRecordList& records);
// Empties out, then gathers the record at start and the records after it that
// share its method and its non-zero topology checksum and lie within 0.001
// kcal/mol above it; stops at the first that does not.  The size of out; 0
// when start is beyond the list.
int CollectConformers(const CIndexRecordList& records, size_t start, CIndexRecordList& out);
// CollectConformers from the record's place in the list; 0 and an empty out
// when the record is not in it.
int CollectConformersOf(const CIndexRecordList& records, const CIndexRecord* pRecord,
                        CIndexRecordList& out);
