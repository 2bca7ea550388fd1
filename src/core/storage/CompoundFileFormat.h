#pragma once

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

inline uint16_t CfGet16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t CfGet32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void CfPut16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void CfPut32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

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
    m_minorVersion = CfGet16(p + 24);
    m_majorVersion = CfGet16(p + 26);
    m_sectorShift = CfGet16(p + 30);
    m_miniSectorShift = CfGet16(p + 32);
    m_dirSectorCount = CfGet32(p + 40);
    m_fatSectorCount = CfGet32(p + 44);
    m_firstDirSector = CfGet32(p + 48);
    m_transactionSignature = CfGet32(p + 52);
    m_miniStreamCutoff = CfGet32(p + 56);
    m_firstMiniFatSector = CfGet32(p + 60);
    m_miniFatSectorCount = CfGet32(p + 64);
    m_firstDifatSector = CfGet32(p + 68);
    m_difatSectorCount = CfGet32(p + 72);
    for (uint32_t i = 0; i < kCfHeaderDifatSlots; ++i)
        m_difat[i] = CfGet32(p + 76 + 4 * i);
    return true;
}

inline void CCfHeader::Encode(uint8_t* p) const
{
    for (size_t i = 0; i < kCfHeaderSize; ++i)
        p[i] = 0;
    for (size_t i = 0; i < 8; ++i)
        p[i] = kCfSignature[i];
    CfPut16(p + 24, m_minorVersion);
    CfPut16(p + 26, m_majorVersion);
    CfPut16(p + 28, 0xFFFE);
    CfPut16(p + 30, m_sectorShift);
    CfPut16(p + 32, m_miniSectorShift);
    CfPut32(p + 40, m_dirSectorCount);
    CfPut32(p + 44, m_fatSectorCount);
    CfPut32(p + 48, m_firstDirSector);
    CfPut32(p + 52, m_transactionSignature);
    CfPut32(p + 56, m_miniStreamCutoff);
    CfPut32(p + 60, m_firstMiniFatSector);
    CfPut32(p + 64, m_miniFatSectorCount);
    CfPut32(p + 68, m_firstDifatSector);
    CfPut32(p + 72, m_difatSectorCount);
    for (uint32_t i = 0; i < kCfHeaderDifatSlots; ++i)
        CfPut32(p + 76 + 4 * i, m_difat[i]);
}

inline void CCfDirEntry::Decode(const uint8_t* p)
{
    for (size_t i = 0; i < kCfNameBytes; ++i)
        m_name[i] = p[i];
    m_nameLength = CfGet16(p + 64);
    m_type = p[66];
    m_colour = p[67];
    m_left = CfGet32(p + 68);
    m_right = CfGet32(p + 72);
    m_child = CfGet32(p + 76);
    for (size_t i = 0; i < 16; ++i)
        m_clsid[i] = p[80 + i];
    m_stateBits = CfGet32(p + 96);
    m_created = CfGet32(p + 100) | (static_cast<uint64_t>(CfGet32(p + 104)) << 32);
    m_modified = CfGet32(p + 108) | (static_cast<uint64_t>(CfGet32(p + 112)) << 32);
    m_start = CfGet32(p + 116);
    m_size = CfGet32(p + 120);
}

inline void CCfDirEntry::Encode(uint8_t* p) const
{
    for (size_t i = 0; i < kCfNameBytes; ++i)
        p[i] = m_name[i];
    CfPut16(p + 64, m_nameLength);
    p[66] = m_type;
    p[67] = m_colour;
    CfPut32(p + 68, m_left);
    CfPut32(p + 72, m_right);
    CfPut32(p + 76, m_child);
    for (size_t i = 0; i < 16; ++i)
        p[80 + i] = m_clsid[i];
    CfPut32(p + 96, m_stateBits);
    CfPut32(p + 100, static_cast<uint32_t>(m_created));
    CfPut32(p + 104, static_cast<uint32_t>(m_created >> 32));
    CfPut32(p + 108, static_cast<uint32_t>(m_modified));
    CfPut32(p + 112, static_cast<uint32_t>(m_modified >> 32));
    CfPut32(p + 116, m_start);
    CfPut32(p + 120, m_size);
    CfPut32(p + 124, 0); // high half of the size: always 0
}

inline CCfDirEntry CCfDirEntry::Empty()
{
    CCfDirEntry e;
    e.m_start = 0;
    return e;
}
