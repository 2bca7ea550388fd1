#pragma once

#include "core/storage/CompoundFileFormat.h"
#include "core/storage/SiblingTree.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CStream;

// Access flags of a compound-file stream (also held by CStream).
using AccessFlags = uint32_t;
constexpr AccessFlags kAccessTruncate = 1;
constexpr AccessFlags kAccessCreate = 2;
constexpr AccessFlags kAccessWrite = 4;
constexpr AccessFlags kAccessRead = 8;

// The engine of compound-file documents: one open file with its header,
// allocation tables and directory held in memory (a file opened read-only
// reads its directory and tables from disk as they are needed, through a few
// cached sectors, so a large library costs little memory), storages and streams
// addressed by path ("/Storage/Stream", "" for the root).  Every change is
// written to the file before the call returns; there is no commit step.
//
// Other processes are kept out by a whole-file advisory lock held while the
// file is open.  Streams of one file may be used from several threads when
// every stream call is made under LockMutex/UnlockMutex (CSSFileLock); opening,
// closing, creating and removing entries must not overlap with other use.
//
// Results: 1 success, -1 failure, unless a method says otherwise.
class CSSFile
{
public:
    CSSFile() = default;
    ~CSSFile();
    CSSFile(const CSSFile&) = delete;
    CSSFile& operator=(const CSSFile&) = delete;

    // Opens (mode "r" or "r+") or creates ("w", "w+": an existing file is
    // replaced by an empty document) the file at path.  sectorShift (9 or 12,
    // anything else means 9) applies to a new file.  Returns an OPEN_* code
    // (core/storage/OpenResult.h); with OPEN_IN_USE the file stays open.  An
    // engine that is already open returns OPEN_FAILED.
    [[nodiscard]] int OpenCompoundFile(const std::string& path, const std::string& mode,
                                       int sectorShift);
    // Releases the tables and the file (and with it the lock); safe to repeat.
    void Close();
    // Nothing to do: every change is already on disk.
    void Commit() {}

    bool IsOpen() const { return m_fd >= 0; }
    bool IsReadOnly() const { return m_readOnly; }
    uint32_t GetSectorSize() const { return m_sectorSize; }

    // "r"/"rb" read; "r+"/"rb+" read, write; "w"/"wb" truncate, create, write;
    // "w+"/"wb+" all four.  1, or -1 for any other text.
    [[nodiscard]] static int ModeToAccess(std::string_view mode, AccessFlags& flags);

    // The stream's entry index, or: -1 file not open, -2 writing asked of a
    // read-only file, -4 malformed path, -5 no such stream (and no create),
    // -6 not a stream, -7 truncation failed, -8 creation failed.
    [[nodiscard]] int32_t OpenStream(std::string_view path, AccessFlags flags);
    // Reads up to length bytes at offset; done gets the bytes copied, also on
    // failure.  Reading at or past the end succeeds with 0 bytes.
    [[nodiscard]] int ReadStream(int32_t index, uint32_t offset, void* pBuffer, uint32_t length,
                                 uint32_t& done);
    // Writes length bytes at offset; a gap past the end reads back as zeros.
    // A stream never shrinks here.
    [[nodiscard]] int WriteStream(int32_t index, uint32_t offset, const void* pData,
                                  uint32_t length, uint32_t& done);
    // The stream's size in bytes, or -1 when the entry is not a stream.
    [[nodiscard]] int64_t GetStreamSize(int32_t index) const;
    // Releases the stream's sectors and makes it empty; -1 when the entry is
    // not a stream or its chain is broken (nothing then changes).
    [[nodiscard]] int FreeStreamChain(int32_t index);

    // 1 when the storage exists afterwards (intermediate storages are created).
    [[nodiscard]] int CreateStorage(std::string_view path);
    [[nodiscard]] int IsStorage(std::string_view path) const;
    // Any entry, storage or stream, is at path.
    bool HasEntry(std::string_view path) const { return IsOpen() && FindEntry(path) >= 0; }
    // Append the names of the storages (streams) directly inside the storage
    // at path, in name order.  ListStreams takes the mutex itself.
    [[nodiscard]] int ListStorages(std::string_view path, std::vector<std::string>& names) const;
    [[nodiscard]] int ListStreams(std::string_view path, std::vector<std::string>& names);
    // The names ListStorages gives, one at a time and without the list: a
    // long storage costs no more than the way down its tree.  The directory
    // must not change during the walk (a read-only file's never does).
    class CStorageWalk
    {
        friend class CSSFile;
        CSiblingTree::CInOrderWalk m_walk;
    };
    // 1 when the storage at path exists and its tree is whole, so that the
    // walk fails before any name wherever the listing would; else -1.
    [[nodiscard]] int BeginStorageWalk(std::string_view path, CStorageWalk& walk) const;
    // 1 with the next storage's name, 0 after the last, -1 on failure.
    [[nodiscard]] int NextStorage(CStorageWalk& walk, std::string& name) const;
    // Removes one entry; a storage's contents become unreachable (RemoveTree
    // removes them first).  Other entries keep their indices.
    [[nodiscard]] int RemoveEntry(std::string_view path);
    [[nodiscard]] int RemoveTree(std::string_view path);
    // A copy of entry index as stored on disk.
    [[nodiscard]] int GetDirEntry(uint32_t index,
                                  std::array<uint8_t, kCfDirEntrySize>& entry) const;

    void LockMutex() { m_mutex.lock(); }
    void UnlockMutex() { m_mutex.unlock(); }

    // Reverses in place the bytes of the raw 512-byte header's six 16-bit
    // fields, ten 32-bit fields and 109 DIFAT slots (for a big-endian host).
    static void SwapHeader(uint8_t* pHeader);

    // Diagnostic text dumps of the tables.
    [[nodiscard]] int DumpFAT(const std::string& outPath) const;
    [[nodiscard]] int DumpMiniFAT(const std::string& outPath) const;
    [[nodiscard]] int DumpDirectory(CStream* pOut) const;

private:
    // Bytes bound for one place in the file.
    struct CSegment
    {
        uint64_t m_offset = 0;
        const uint8_t* m_pData = nullptr;
        uint32_t m_length = 0;
    };

    // A staged sector: its bytes, or a whole sector of the caller's data.
    struct CPendingSector
    {
        std::vector<uint8_t> m_bytes;
        const uint8_t* m_pBorrowed = nullptr;
    };

    struct CChain
    {
        uint32_t m_start = kCfEndOfChain;
        std::vector<uint32_t> m_sectors; // a known prefix of the chain
        bool m_complete = false;         // m_sectors ends at the end of the chain
    };

    int OpenAndLock(const std::string& path, const std::string& mode);
    bool InitCompoundFileHeader(uint32_t sectorShift);
    // Reads the header and the tables of the open file.
    bool LoadFromDisk();
    // Forgets the header, tables and pending changes (not the file).
    void ResetTables();
    bool LoadTables();
    bool LoadFAT(uint64_t fileSize);
    bool LoadMiniFAT(uint64_t fileSize);
    bool LoadDirectory(uint64_t fileSize);
    // Whether the entries the root reaches, through the children of storages
    // and the siblings of each, are streams and storages reached once each.
    bool DirectoryIsATree() const;
    size_t TableHeadroom(size_t sectors) const;
    size_t DirectorySectorCount() const;
    bool ReadTableSector(uint32_t sector, uint8_t* pBuffer, uint64_t fileSize) const;

    bool SectorOffset(uint32_t sector, uint64_t& offset) const;
    bool ReadSector(uint32_t sector, uint8_t* pBuffer) const;
    bool ReadBytes(uint64_t offset, uint8_t* pBuffer, uint32_t length) const;
    bool WriteBytes(uint64_t offset, const uint8_t* pData, uint32_t length) const;

    // Every change of an engine call is made in memory: table entries are
    // marked, sectors are staged whole (StageSector, StageBytes, FillSector,
    // StageBorrowed).  Finish writes them (WritePending: each touched sector
    // once, new sectors before those in use, the DIFAT and header last) or,
    // when the call failed, drops them and reads the tables back from the
    // file, so that a failed call changes nothing.
    [[nodiscard]] bool Finish(bool ok);
    bool WritePending();
    // The staged image of a sector (read from the file first when
    // keepContents and the sector was in use before this call), or null.
    uint8_t* StageSector(uint32_t sector, bool keepContents);
    // A whole sector of the caller's data, which must live until Finish.
    void StageBorrowed(uint32_t sector, const uint8_t* pData);
    bool StageBytes(uint64_t offset, const uint8_t* pData, uint32_t length);
    // Stages a newly handed out sector filled with one byte value.
    bool FillSector(uint32_t sector, uint8_t fill);
    // Writes the segments, joining those that follow each other in the file.
    bool WriteSegments(std::vector<CSegment>& segments) const;

    void SetTableEntry(std::vector<uint32_t>& table, uint32_t& freeHint,
                       std::vector<uint32_t>& dirty, uint32_t index, uint32_t value) const;
    void SetFATEntry(uint32_t index, uint32_t value);
    void SetMiniFATEntry(uint32_t index, uint32_t value);
    void PutDirEntry(uint32_t index);
    bool EncodeFATSector(uint32_t fatSector, uint8_t* pBuffer) const;
    bool EncodeMiniFATSector(uint32_t miniFatSector, uint8_t* pBuffer) const;
    bool EncodeDirSector(uint32_t dirSector, uint8_t* pBuffer) const;
    bool EncodeDifatSector(uint32_t difatIndex, uint8_t* pBuffer) const;

    // The directory and the FAT, held (writable) or read a sector at a time
    // through the sector cache (read-only).  An entry that cannot be read is
    // an empty slot; a FAT entry that cannot be read is free, which no chain
    // may enter.
    size_t DirCount() const { return m_readOnly ? m_dirCount : m_dir.size(); }
    CCfDirEntry DirAt(uint32_t index) const;
    CSiblingTree::CEntries Entries() const
    {
        return {DirCount(), [this](uint32_t index) { return DirAt(index); }};
    }
    size_t FatCount() const;
    uint32_t FatAt(uint32_t index) const;
    // A table's own sector never counts as free, whatever its entry says.
    uint32_t TableSectorMark(uint32_t sector, uint32_t value) const;
    // Entry index of the FAT or mini-FAT whose sectors are tableSectors, as
    // stored on disk.
    uint32_t EntryOnDisk(const std::vector<uint32_t>& tableSectors, uint32_t index) const;
    // Copies bytes of a sector through the cache of a few recently read ones.
    bool ReadCached(uint32_t sector, uint32_t inner, uint8_t* pOut, uint32_t length) const;

    bool IsChainLink(uint32_t value) const { return value < FatCount(); }
    bool IsChainValue(uint32_t value) const
    {
        return value == kCfEndOfChain || IsChainLink(value);
    }
    // What a sector holds besides stream data: the file's own structures
    // (FAT, DIFAT, mini-FAT, directory) and the mini stream's container.  A
    // stream's chain may enter neither; the container's chain only its own.
    enum class SectorUse : uint8_t
    {
        Data,
        Table,
        MiniContainer
    };
    void MarkSector(uint32_t sector, SectorUse use);
    SectorUse UseOf(uint32_t sector) const;
    static constexpr uint32_t kSectorsPerUseByte = 4; // two bits a sector
    bool MayHoldChain(uint32_t key, uint32_t sector) const;
    void MarkMiniContainer();
    // The mini stream container's chain of a read-only file, checked once:
    // every kStride-th sector is kept and the FAT leads from there, so the
    // memory grows little with the small streams of the file.
    struct CChainMarks
    {
        static constexpr uint32_t kStride = 16;
        std::vector<uint32_t> m_marks;
        uint32_t m_length = 0; // sectors
        void Add(uint32_t sector);
    };
    void IndexMiniContainer(uint32_t start);
    bool SectorOfChain(const CChainMarks& chain, uint32_t index, uint32_t& sector) const;
    bool FindFreeSector(uint32_t& sector);
    bool AllocSector(uint8_t fill, uint32_t& sector);
    bool GrowFAT();
    CChain* GetChain(uint32_t key, uint32_t start, uint32_t count);
    // Drops the kept stream chains when they are many and key's is not among
    // them; only between calls, while no chain pointer is held.
    void MakeRoomForChain(uint32_t key);
    bool ExtendChain(uint32_t key, uint32_t& start, uint32_t count, CChain*& pChain);

    bool GrowMiniFAT();
    bool AllocMiniSector(uint32_t& miniSector);
    bool EnsureMiniStream(uint32_t miniSector);
    bool MiniSectorOffset(uint32_t miniSector, uint64_t& offset);
    // The mini-FAT's length and entries, held (writable) or read a sector at
    // a time (read-only).
    size_t MiniFatSize() const;
    uint32_t MiniFatEntry(uint32_t index) const;
    bool MiniChain(uint32_t start, uint32_t count, bool extend, std::vector<uint32_t>& chain);

    int ReadMini(const CCfDirEntry& entry, uint32_t offset, uint8_t* pBuffer, uint32_t length,
                 uint32_t& done);
    int ReadRegular(uint32_t key, const CCfDirEntry& entry, uint32_t offset, uint8_t* pBuffer,
                    uint32_t length, uint32_t& done);
    bool WriteMini(uint32_t index, uint32_t offset, const uint8_t* pData, uint32_t length);
    // borrow: whole sectors of pData are staged without a copy.
    bool WriteRegular(uint32_t key, uint32_t& start, uint32_t oldSize, uint32_t offset,
                      const uint8_t* pData, uint32_t length, bool borrow);
    bool WriteOutOfMiniStream(uint32_t index, uint32_t offset, const uint8_t* pData,
                              uint32_t length);
    int FreeChainOf(uint32_t index);

    int32_t FindEntry(std::string_view path) const;
    int32_t CreateEntry(std::string_view path, uint8_t type);
    bool AllocDirEntry(const std::array<uint8_t, kCfNameBytes>& name, uint8_t type,
                       uint32_t& index);
    int32_t FindStorage(std::string_view path) const;
    int ListEntries(std::string_view path, uint8_t type, std::vector<std::string>& names) const;
    int RemoveEntryLocked(std::string_view path);

    int m_fd = -1;
    bool m_readOnly = false;
    CCfHeader m_header;
    bool m_headerDirty = false;
    std::deque<uint32_t> m_freeEntries; // free directory slots; the front is taken first
    std::vector<CCfDirEntry> m_dir;
    std::vector<uint32_t> m_fat;            // every FAT sector's entries, in order
    std::vector<uint32_t> m_fatSectors;     // where each FAT sector lives
    std::vector<uint32_t> m_difatSectors;   // the DIFAT chain
    std::vector<uint32_t> m_miniFat;        // empty when read-only
    std::vector<uint32_t> m_miniFatSectors; // the mini-FAT chain
    std::vector<uint32_t> m_dirSectors;     // the directory chain
    std::vector<uint8_t> m_sectorUse;       // two bits a sector (UseOf); Data past its end
    std::vector<uint32_t> m_dirtyFat;       // positions in m_fatSectors to write (may repeat)
    std::vector<uint32_t> m_dirtyDifat;
    std::vector<uint32_t> m_dirtyMiniFat;
    std::vector<uint32_t> m_dirtyDir;
    std::map<uint32_t, CPendingSector> m_pending; // by sector, for WritePending
    std::unordered_set<uint32_t> m_freshSectors;  // handed out during this call
    // The lowest FAT (mini-FAT) index that may be free: every index below it
    // is in use, so searches start here and the lowest free index still wins.
    uint32_t m_freeSectorHint = 0;
    uint32_t m_freeMiniHint = 0;
    // Known FAT chains by entry index (the root's is the mini stream), so that
    // sequential access does not walk a long chain from its start each time.
    std::unordered_map<uint32_t, CChain> m_chains;
    uint32_t m_sectorShift = 0;
    uint32_t m_sectorSize = 0;
    uint32_t m_entriesPerSector = 0;
    uint32_t m_dirCount = 0; // a read-only file's directory entries
    // Read-only: the container's chain as far as GetChain would accept it
    // (IndexMiniContainer).
    CChainMarks m_container;
    // Recently read table sectors of a read-only file; m_sector is
    // kCfNoEntry for an unused slot.
    struct CCachedSector
    {
        uint32_t m_sector = kCfNoEntry;
        uint64_t m_lastUse = 0;
        std::vector<uint8_t> m_bytes;
    };
    // Enough for the top levels of a large storage's tree, which every path
    // search passes.
    static constexpr size_t kCachedSectors = 32;
    mutable std::array<CCachedSector, kCachedSectors> m_cache;
    mutable uint64_t m_cacheClock = 0;
    mutable std::mutex m_cacheMutex; // const lookups may come from several threads
    std::mutex m_mutex; // serialises stream calls from several threads
};

// Holds a compound file's mutex for one scope.
class CSSFileLock
{
public:
    explicit CSSFileLock(CSSFile& file) : m_file(file) { m_file.LockMutex(); }
    ~CSSFileLock() { m_file.UnlockMutex(); }
    CSSFileLock(const CSSFileLock&) = delete;
    CSSFileLock& operator=(const CSSFileLock&) = delete;

private:
    CSSFile& m_file;
};

// 1 when the file starts with the compound-file signature, 0 when it does not,
// -1 when it cannot be opened or is shorter than 8 bytes.
[[nodiscard]] int IsCompoundFile(const std::string& path);
// The file starts with the compound-file signature.
bool HasCompoundSignature(const std::string& path);
