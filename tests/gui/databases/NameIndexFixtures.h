#pragma once

// Name-index fixtures of the databases tests: molecules from SMILES written
// with the program's writer, index records written field by field where a
// test needs a text the writer would not make, and a load that waits.
#include "NameIndexFiles.h"
#include "TempDir.h"
#include "core/molecule/Molecule.h"
#include "core/records/Card.h"
#include "core/records/IndexFile.h"
#include "core/storage/Stream.h"
#include "gui/common/NameDatabase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

inline std::unique_ptr<CMolecule> MoleculeOf(const std::string& smiles, const std::string& name)
{
    auto pMolecule = std::make_unique<CMolecule>(name, name);
    EXPECT_EQ(pMolecule->ReadSmiles(smiles, ""), "");
    return pMolecule;
}

// The key the index files the molecule under.
inline std::string KeyOf(CMolecule& molecule)
{
    std::string key;
    (void)molecule.GetSmiles(key);
    return key;
}

// Writes one index record with the given fields, cut after field lastField
// (1-16), under the given record id.
inline bool WriteRawIndexRecord(CStream& out, const CIndexFileRecord& r, int lastField = 16,
                                uint32_t id = kIndexRecordId)
{
    CCard card;
    card.BeginRecord(id);
    int field = 0;
    const auto next = [&field, lastField]() { return ++field <= lastField; };
    if (next())
        card.PutString(r.m_name);
    if (next())
        card.PutString(r.m_smiles);
    if (next())
        card.PutString(r.m_entryFile);
    if (next())
        card.PutString(r.m_method);
    if (next())
        card.PutInt(r.m_offset);
    if (next())
        card.PutDouble(r.m_weight);
    if (next())
        card.PutDouble(r.m_energyHartree);
    for (uint64_t screen : r.m_screens)
        if (next())
            card.PutInt64(screen);
    if (next())
        card.PutUInt(r.m_cas);
    if (next())
        card.PutUShort(r.m_flags);
    if (next())
        card.PutString(r.m_origin);
    if (next()) {
        uint32_t bits = 0;
        std::memcpy(&bits, &r.m_heatKJPerMol, sizeof bits);
        card.PutUInt(bits);
    }
    if (next())
        card.PutString(r.m_arrows);
    if (next())
        card.PutUInt(r.m_checksum);
    return card.WriteRecord(&out);
}

// A record of the raw fixtures: its entry file is "raw", whose bytes
// RawEntryFile makes.
inline CIndexFileRecord RawRecord(const std::string& smiles, const std::string& name)
{
    CIndexFileRecord record;
    record.m_name = name;
    record.m_smiles = smiles;
    record.m_entryFile = "raw";
    record.m_method = "B3LYP/6-31G*";
    record.m_weight = 12.0;
    return record;
}

// An entry file "raw.qventry" of 1000 bytes in the directory: room for the
// offsets of the raw records.
inline void RawEntryFile(const std::string& directory)
{
    std::ofstream(directory + "/raw.qventry", std::ios::binary) << std::string(1000, 'x');
}

// Starts the index on the directory list and waits for the load to end.
inline bool LoadIndex(CNameDatabase& index, const std::string& directories)
{
    index.Start(directories);
    return index.Wait();
}

inline std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
