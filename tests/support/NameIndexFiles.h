#pragma once

// Database name-index fixtures written with the program's own writer: the
// entry file "<base>.qventry" and the index file "<base>.qvindex" of one base
// name in a directory, a molecule at a time, as the database export makes them.
#include "core/molecule/Molecule.h"
#include "core/storage/Stream.h"

#include <cstdint>
#include <cstring>
#include <string>

// The index fields the export leaves empty and databases from elsewhere fill.
struct CIndexFixtureFields
{
    std::string m_origin;
    uint32_t m_cas = 0;
    uint16_t m_flags = 0; // ORed with the calculated-data flags of the entry
    float m_heat = 0.0f;
};

class CNameIndexFiles
{
public:
    CNameIndexFiles(const std::string& directory, const std::string& base) : m_base(base)
    {
        m_open = m_entries.OpenFile(directory + "/" + base + ".qventry", "w") &&
                 m_index.OpenFile(directory + "/" + base + ".qvindex", "w");
    }

    // Appends the molecule's entry and its index record; its path is the name.
    bool Add(CMolecule& molecule, const CIndexFixtureFields& fields = {})
    {
        const int32_t offset = m_entries.GetOffset();
        uint16_t flags = 0;
        int32_t heatBits = 0;
        std::memcpy(&heatBits, &fields.m_heat, sizeof heatBits);
        return m_open && molecule.WriteDatabaseEntry(m_entries, flags) &&
               molecule.WriteIndexRecord(m_index, m_base, offset, fields.m_origin, fields.m_cas,
                                         static_cast<uint16_t>(flags | fields.m_flags), heatBits);
    }

    bool Close() { return m_entries.CloseChecked() && m_index.CloseChecked() && m_open; }

private:
    std::string m_base;
    CStream m_entries;
    CStream m_index;
    bool m_open = false;
};
