/*
 * Decodes little-endian numbers from a byte vector and rebuilds a compound file's sector tables
 * from them. The CRawCompoundFile constructor does the decoding in a fixed order: header, list of
 * FAT sectors, FAT, and last the mini FAT, whose sectors can be found only by following the
 * finished FAT. The const methods then answer from those tables and the raw bytes.
 */
#pragma once

// Helpers of the compound-file tests: a temporary directory, a reader of the
// raw file that shares no code with the engine, and a child process.

#include "ChildProcess.h"
#include "FileContents.h"
#include "TempDir.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

inline uint32_t Le32(const std::vector<uint8_t>& bytes, size_t offset)
{
    // Past the end a marker comes back instead of a fault; as a sector number it exceeds a small
    // table's size, so Follow stops on it.
    if (offset + 4 > bytes.size())
        return 0xDEADBEEF;
    return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
           (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

inline uint16_t Le16(const std::vector<uint8_t>& bytes, size_t offset)
{
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline void PutLe32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The tables of a compound file decoded straight from its bytes.
struct CRawCompoundFile
{
    std::vector<uint8_t> m_bytes;
    uint32_t m_shift = 0;
    uint32_t m_sectorSize = 0;
    std::vector<uint32_t> m_fatSectors;
    std::vector<uint32_t> m_difatSectors;
    std::vector<uint32_t> m_fat;
    std::vector<uint32_t> m_miniFat;

    explicit CRawCompoundFile(const std::string& path) : m_bytes(ReadFileBytes(path))
    {
        // A file shorter than its header leaves the tables empty, so Chain and MiniChain return
        // nothing.
        if (m_bytes.size() < 512)
            return;
        m_shift = Le16(m_bytes, 30);
        m_sectorSize = 1u << m_shift;
        const uint32_t perSector = m_sectorSize / 4;
        const uint32_t fatCount = Le32(m_bytes, 44);
        // The header ends after 109 entries (76 + 4 * 109 = 512); further FAT sectors are listed
        // in the DIFAT chain.
        for (uint32_t i = 0; i < fatCount && i < 109; ++i)
            m_fatSectors.push_back(Le32(m_bytes, 76 + 4 * i));
        uint32_t difat = Le32(m_bytes, 68);
        // The limit of 1000 ends a DIFAT chain that loops.
        while (m_fatSectors.size() < fatCount && difat < 0xFFFFFFFA &&
               m_difatSectors.size() < 1000) {
            m_difatSectors.push_back(difat);
            // The last slot links to the next DIFAT sector, so a 512-byte sector lists 127 FAT
            // sectors.
            for (uint32_t j = 0; j + 1 < perSector && m_fatSectors.size() < fatCount; ++j)
                m_fatSectors.push_back(Le32(m_bytes, Offset(difat) + 4 * j));
            difat = Le32(m_bytes, Offset(difat) + 4 * (perSector - 1));
        }
        for (const uint32_t s : m_fatSectors) {
            for (uint32_t j = 0; j < perSector; ++j)
                m_fat.push_back(Le32(m_bytes, Offset(s) + 4 * j));
        }
        for (const uint32_t s : Chain(Le32(m_bytes, 60))) {
            for (uint32_t j = 0; j < perSector; ++j)
                m_miniFat.push_back(Le32(m_bytes, Offset(s) + 4 * j));
        }
    }

    // The header takes the place before sector 0: with shift 9, sector 2 starts at 3 << 9 = 1536.
    size_t Offset(uint32_t sector) const { return (static_cast<size_t>(sector) + 1) << m_shift; }

    std::vector<uint32_t> Chain(uint32_t start) const { return Follow(m_fat, start); }
    std::vector<uint32_t> MiniChain(uint32_t start) const { return Follow(m_miniFat, start); }

    static std::vector<uint32_t> Follow(const std::vector<uint32_t>& table, uint32_t start)
    {
        std::vector<uint32_t> chain;
        // A looping chain stops at one entry more than the table holds, a length no sound chain
        // reaches.
        while (start < table.size() && chain.size() <= table.size()) {
            chain.push_back(start);
            start = table[start];
        }
        return chain;
    }

    // The 128 bytes of directory entry index.
    std::vector<uint8_t> DirEntry(uint32_t index) const
    {
        const uint32_t perSector = m_sectorSize / 128;
        const std::vector<uint32_t> sectors = Chain(Le32(m_bytes, 48));
        if (index / perSector >= sectors.size())
            return {};
        // With 512-byte sectors, entry 5 is in the chain's second sector, 128 bytes in.
        const size_t at = Offset(sectors[index / perSector]) + 128 * (index % perSector);
        return std::vector<uint8_t>(m_bytes.begin() + at, m_bytes.begin() + at + 128);
    }

    uint32_t CountFat(uint32_t value) const
    {
        uint32_t count = 0;
        for (const uint32_t v : m_fat)
            count += v == value ? 1 : 0;
        return count;
    }
};
