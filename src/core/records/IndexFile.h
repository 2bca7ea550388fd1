#pragma once

// The records of a database name-index file (".qvindex"): a plain sequence of
// records without header or end record, written by CMolecule::WriteIndexRecord.
#include "core/records/Card.h"

#include <cstdint>
#include <string>

class CStream;

// Record id of an index record of the version this program reads.
constexpr uint32_t kIndexRecordId = 0xBD000311;
constexpr int kIndexFileVersion = 1;
// Flag bit of an index record: field 14 holds a heat of formation.
constexpr uint16_t kIndexFlagHeat = 0x0004;

// The sixteen fields of one index record, in file order.
struct CIndexFileRecord
{
    std::string m_name;
    std::string m_smiles;    // the key before normalisation
    std::string m_entryFile; // base name of the entry file
    std::string m_method;    // calculation method label
    int32_t m_offset = 0;    // of the molecule in the entry file
    double m_weight = 0.0;
    double m_energyHartree = 0.0;
    uint64_t m_screens[3] = {0, 0, 0};
    uint32_t m_cas = 0; // the digits of the CAS number as one integer; 0 = none
    uint16_t m_flags = 0;
    std::string m_origin;
    float m_heatKJPerMol = 0.0f; // meaningful with kIndexFlagHeat
    std::string m_arrows;
    uint32_t m_checksum = 0; // topology checksum; 0 = none
};

enum class IndexReadResult
{
    Record,       // the next record's fields were read
    End,          // the end of the data
    Damaged,      // a short or foreign header, or a short body: the file ends here
    OtherVersion, // an index record of another version: the file ends here
};

// Reads the index records of one stream in order.  Records of other kinds are
// passed over; every field is read within its record, so a record cut short
// reads its missing texts as empty and its missing numbers as 0.
class CIndexFileReader
{
public:
    explicit CIndexFileReader(CStream& stream) : m_stream(stream) {}

    [[nodiscard]] IndexReadResult Next(CIndexFileRecord& record);
    // The version of the record that gave OtherVersion.
    int Version() const { return m_version; }

private:
    void ReadFields(CIndexFileRecord& record);

    CStream& m_stream;
    CCard m_card;
    int m_version = 0;
};
