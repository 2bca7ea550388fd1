#pragma once

#include "util/ByteOrder.h"

#include <array>
#include <cstddef>
#include <cstdint>

// On-disk layout of compound files: constants, the header and the 128-byte
// directory entry, each decoded from and encoded to little-endian bytes field
// by field.

constexpr uint8_t kCfSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kCfHeaderSize = 512;
constexpr uint32_t kCfHeaderDifatSlots = 109;
constexpr uint32_t kCfDirEntrySize = 128;
constexpr uint32_t kCfMiniSectorShift = 6;
constexpr uint32_t kCfMiniSectorSize = 1u << kCfMiniSectorShift;
constexpr uint32_t kCfMiniStreamCutoff = 4096;
constexpr uint32_t kCfMaxNameChars = 31;
constexpr uint32_t kCfNameBytes = 64;

// Special sector numbers and the "no entry" link.
constexpr uint32_t kCfFreeSect = 0xFFFFFFFF;   // -1
constexpr uint32_t kCfEndOfChain = 0xFFFFFFFE; // -2
constexpr uint32_t kCfFatSect = 0xFFFFFFFD;    // -3
constexpr uint32_t kCfDifSect = 0xFFFFFFFC;    // -4
constexpr uint32_t kCfNoEntry = 0xFFFFFFFF;    // -1
constexpr uint32_t kCfMaxRegularSector = 0xFFFFFFFA;

// Directory entry types and colours.
constexpr uint8_t kCfTypeEmpty = 0;
constexpr uint8_t kCfTypeStorage = 1;
constexpr uint8_t kCfTypeStream = 2;
constexpr uint8_t kCfTypeRoot = 5;
constexpr uint8_t kCfRed = 0;
constexpr uint8_t kCfBlack = 1;

// A sector of 4096-byte files that covers the offsets just below 2 GiB; it is
// never handed out, so no stream depends on offsets near the signed limit.
constexpr uint32_t kCfReservedSector4096 = 0x7FFFE;

// The fields of the 512-byte header that the engine uses; the rest (CLSID,
// versions, byte order) is written with fixed values and ignored on reading.
struct CCfHeader
{
    uint16_t m_minorVersion = 0x003E;
    uint16_t m_majorVersion = 3;
    uint16_t m_sectorShift = 9;
    uint16_t m_miniSectorShift = kCfMiniSectorShift;
    uint32_t m_dirSectorCount = 0;
    uint32_t m_fatSectorCount = 0;
    uint32_t m_firstDirSector = kCfEndOfChain;
    uint32_t m_transactionSignature = 0;
    uint32_t m_miniStreamCutoff = kCfMiniStreamCutoff;
    uint32_t m_firstMiniFatSector = kCfEndOfChain;
    uint32_t m_miniFatSectorCount = 0;
    uint32_t m_firstDifatSector = kCfEndOfChain;
    uint32_t m_difatSectorCount = 0;
    std::array<uint32_t, kCfHeaderDifatSlots> m_difat{};

    // False when the signature is wrong; shifts are checked by the caller.
    bool Decode(const uint8_t* p);
    void Encode(uint8_t* p) const;
};

// One 128-byte directory entry.
struct CCfDirEntry
{
    std::array<uint8_t, kCfNameBytes> m_name{}; // UTF-16LE, NUL-terminated
    uint16_t m_nameLength = 0;                  // bytes, counting the NUL
    uint8_t m_type = kCfTypeEmpty;
    uint8_t m_colour = kCfRed;
    uint32_t m_left = kCfNoEntry;
    uint32_t m_right = kCfNoEntry;
    uint32_t m_child = kCfNoEntry;
    std::array<uint8_t, 16> m_clsid{};
    uint32_t m_stateBits = 0;
    uint64_t m_created = 0;
    uint64_t m_modified = 0;
    uint32_t m_start = kCfEndOfChain;
    uint32_t m_size = 0;

    void Decode(const uint8_t* p);
    void Encode(uint8_t* p) const;
    // An empty slot as written by this system: zeros, links -1.
    static CCfDirEntry Empty();
};

inline bool CCfHeader::Decode(const uint8_t* p)
{
    for (size_t i = 0; i < 8; ++i) {
        if (p[i] != kCfSignature[i])
            return false;
    }
    m_minorVersion = ReadLittleEndian16(p + 24);
    m_majorVersion = ReadLittleEndian16(p + 26);
    m_sectorShift = ReadLittleEndian16(p + 30);
    m_miniSectorShift = ReadLittleEndian16(p + 32);
    m_dirSectorCount = ReadLittleEndian32(p + 40);
    m_fatSectorCount = ReadLittleEndian32(p + 44);
    m_firstDirSector = ReadLittleEndian32(p + 48);
    m_transactionSignature = ReadLittleEndian32(p + 52);
    m_miniStreamCutoff = ReadLittleEndian32(p + 56);
    m_firstMiniFatSector = ReadLittleEndian32(p + 60);
    m_miniFatSectorCount = ReadLittleEndian32(p + 64);
    m_firstDifatSector = ReadLittleEndian32(p + 68);
    m_difatSectorCount = ReadLittleEndian32(p + 72);
    for (uint32_t i = 0; i < kCfHeaderDifatSlots; ++i)
        m_difat[i] = ReadLittleEndian32(p + 76 + 4 * i);
    return true;
}

inline void CCfHeader::Encode(uint8_t* p) const
{
    for (size_t i = 0; i < kCfHeaderSize; ++i)
        p[i] = 0;
    for (size_t i = 0; i < 8; ++i)
        p[i] = kCfSignature[i];
    WriteLittleEndian16(p + 24, m_minorVersion);
    WriteLittleEndian16(p + 26, m_majorVersion);
    WriteLittleEndian16(p + 28, 0xFFFE);
    WriteLittleEndian16(p + 30, m_sectorShift);
    WriteLittleEndian16(p + 32, m_miniSectorShift);
    WriteLittleEndian32(p + 40, m_dirSectorCount);
    WriteLittleEndian32(p + 44, m_fatSectorCount);
    WriteLittleEndian32(p + 48, m_firstDirSector);
    WriteLittleEndian32(p + 52, m_transactionSignature);
    WriteLittleEndian32(p + 56, m_miniStreamCutoff);
    WriteLittleEndian32(p + 60, m_firstMiniFatSector);
    WriteLittleEndian32(p + 64, m_miniFatSectorCount);
    WriteLittleEndian32(p + 68, m_firstDifatSector);
    WriteLittleEndian32(p + 72, m_difatSectorCount);
    for (uint32_t i = 0; i < kCfHeaderDifatSlots; ++i)
        WriteLittleEndian32(p + 76 + 4 * i, m_difat[i]);
}

inline void CCfDirEntry::Decode(const uint8_t* p)
{
    for (size_t i = 0; i < kCfNameBytes; ++i)
        m_name[i] = p[i];
    m_nameLength = ReadLittleEndian16(p + 64);
    m_type = p[66];
    m_colour = p[67];
    m_left = ReadLittleEndian32(p + 68);
    m_right = ReadLittleEndian32(p + 72);
    m_child = ReadLittleEndian32(p + 76);
    for (size_t i = 0; i < 16; ++i)
        m_clsid[i] = p[80 + i];
    m_stateBits = ReadLittleEndian32(p + 96);
    m_created =
        ReadLittleEndian32(p + 100) | (static_cast<uint64_t>(ReadLittleEndian32(p + 104)) << 32);
    m_modified =
        ReadLittleEndian32(p + 108) | (static_cast<uint64_t>(ReadLittleEndian32(p + 112)) << 32);
    m_start = ReadLittleEndian32(p + 116);
    m_size = ReadLittleEndian32(p + 120);
}

inline void CCfDirEntry::Encode(uint8_t* p) const
{
    for (size_t i = 0; i < kCfNameBytes; ++i)
        p[i] = m_name[i];
    WriteLittleEndian16(p + 64, m_nameLength);
    p[66] = m_type;
    p[67] = m_colour;
    WriteLittleEndian32(p + 68, m_left);
    WriteLittleEndian32(p + 72, m_right);
    WriteLittleEndian32(p + 76, m_child);
    for (size_t i = 0; i < 16; ++i)
        p[80 + i] = m_clsid[i];
    WriteLittleEndian32(p + 96, m_stateBits);
    WriteLittleEndian32(p + 100, static_cast<uint32_t>(m_created));
    WriteLittleEndian32(p + 104, static_cast<uint32_t>(m_created >> 32));
    WriteLittleEndian32(p + 108, static_cast<uint32_t>(m_modified));
    WriteLittleEndian32(p + 112, static_cast<uint32_t>(m_modified >> 32));
    WriteLittleEndian32(p + 116, m_start);
    WriteLittleEndian32(p + 120, m_size);
    WriteLittleEndian32(p + 124, 0); // high half of the size: always 0
}

inline CCfDirEntry CCfDirEntry::Empty()
{
    CCfDirEntry e;
    e.m_start = 0;
    return e;
}
