/*
 * Reads and changes a compound file, a tree of storages and streams kept inside one file. Opening
 * locks the file and loads its header, FAT, mini-FAT and directory; a writable file holds these
 * tables in memory, while a read-only one keeps just the places of their sectors and fetches
 * entries through a small cache. A change edits the tables in memory, notes which table sectors
 * are dirty and stages sector contents, and Finish then writes everything in a fixed order or, on
 * failure, reloads the tables from disk. Small streams live in 64-byte pieces inside the mini
 * stream, whose container chain has key 0.
 */
#include "core/storage/SSFile.h"

#include "core/storage/OpenResult.h"
#include "core/storage/SiblingTree.h"
#include "core/storage/StoragePath.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Chain-cache key of a stream being moved out of the mini stream; no entry
// index reaches it.
constexpr uint32_t kScratchChainKey = 0xFFFFFFF0;
// Bounds the recursion of RemoveTree, which starts at depth 0: a storage nested 257 levels below
// the given path makes the call fail instead of using up the stack.
constexpr uint32_t kMaxTreeDepth = 256;
// Stream chains kept between calls.  Streams are mostly read or written
// through in one go, so a few cover interleaved use; keeping every stream's
// chain would hold the sector list of the whole file once a document has been
// read through.
constexpr size_t kKeptStreamChains = 8;

// Builds an entry that serves as a search key: only name and length are filled in. The length is
// in bytes and includes the closing zero unit, so a name of 4 characters gives 2 * 4 + 2 = 10.
CCfDirEntry KeyFromName(const CEntryName& name)
{
    CCfDirEntry key;
    key.m_name = name;
    uint32_t chars = 0;
    while (chars < kCfMaxNameChars && name[2 * chars] != 0)
        ++chars;
    key.m_nameLength = static_cast<uint16_t>(2 * chars + 2);
    return key;
}

// Keeps the low byte of each two-byte unit. The stored length comes from the file, so it is cut to
// the size of the name field before it bounds the loop.
std::string EntryName(const CCfDirEntry& entry)
{
    std::string name;
    const uint32_t units = std::min<uint32_t>(entry.m_nameLength / 2, kCfNameBytes / 2);
    for (uint32_t i = 0; i < units && entry.m_name[2 * i] != 0; ++i)
        name += static_cast<char>(entry.m_name[2 * i]);
    return name;
}

// The dirty lists may name a table sector several times, as in 3, 4, 3; sorted and thinned to 3,
// 4, each sector is encoded once.
void SortUnique(std::vector<uint32_t>& list)
{
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

// The path of the storage that holds the entry at path ("" for the root).
std::string_view ParentPath(std::string_view path)
{
    // "a/b/c" gives "a/b"; "c" and "/c" both give "", which FindEntry takes as the root.
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

} // namespace

// Nothing is flushed here: each changing call has already written its work through Finish, so only
// the descriptor, its lock and the tables are left to release.
CSSFile::~CSSFile()
{
    Close();
}

// ----- opening and closing --------------------------------------------------

int CSSFile::OpenCompoundFile(const std::string& path, const std::string& mode, int sectorShift)
{
    // One object serves one file. Going on here would overwrite m_fd and lose the open descriptor
    // together with its lock.
    if (IsOpen())
        return OPEN_FAILED;
    // Only these four spellings open a file; the forms with "b" that ModeToAccess takes for
    // streams are refused.
    if (mode != "r" && mode != "r+" && mode != "w" && mode != "w+")
        return OPEN_FAILED;
    // Any shift but 12 means 512-byte sectors. The value matters only when a document is created;
    // an existing one states its own shift in the header.
    const uint32_t shift = sectorShift == 12 ? 12 : 9;
    const int result = OpenAndLock(path, mode);
    if (result != OPEN_OK)
        return result;
    if (mode[0] == 'w') {
        // Only now that the lock is ours may the old document go; no byte of
        // it survives in the new one.
        if (ftruncate(m_fd, 0) != 0 || !InitCompoundFileHeader(shift)) {
            Close();
            return OPEN_FAILED;
        }
    }
    // A new document is read back through the same loader as an old one, so the tables in memory
    // start from what is on disk in both cases.
    if (!LoadFromDisk()) {
        Close();
        return OPEN_FAILED;
    }
    // Unlike the failures above, this result leaves the file open, loaded and locked, so a caller
    // that does not want to go on has to call Close. A storage of this name does not count, only a
    // stream.
    const int32_t inUse = FindEntry("/_inuse");
    if (inUse >= 0 && DirAt(static_cast<uint32_t>(inUse)).m_type == kCfTypeStream)
        return OPEN_IN_USE;
    return OPEN_OK;
}

// Opens the file and takes a lock on the whole of it without waiting. m_fd and m_readOnly are set
// only at the end, so a failure leaves the object closed. The flags leave out O_TRUNC, which would
// empty a document before the lock had been tried.
int CSSFile::OpenAndLock(const std::string& path, const std::string& mode)
{
    const bool readOnly = mode == "r";
    int flags = (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    if (mode[0] == 'w')
        flags |= O_CREAT;
    const int fd = open(path.c_str(), flags, 0644);
    if (fd < 0) {
        // The second attempt asks only for reading: if that works, the file is there but may not
        // be written, which the caller is told apart from a file that cannot be opened at all.
        const int probe = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (probe >= 0) {
            close(probe);
            return OPEN_READ_ONLY;
        }
        return OPEN_FAILED;
    }
    // An open-file-description lock belongs to this descriptor alone: opening
    // and closing the same path elsewhere in the process (IsCompoundFile, a
    // second probe) never drops it, as it would a per-process lock.
    struct flock lock
    {};
    // Readers share the lock and a writer excludes everybody else. Start 0 with length 0 covers
    // the file to its end, however far it grows. The remaining fields stay zero from the
    // initialiser, which F_OFD_SETLK demands of l_pid.
    lock.l_type = readOnly ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    int rc = fcntl(fd, F_OFD_SETLK, &lock);
    if (rc != 0 && errno == EINVAL)
        rc = fcntl(fd, F_SETLK, &lock); // a kernel without such locks
    if (rc != 0) {
        close(fd);
        return OPEN_LOCKED;
    }
    m_fd = fd;
    m_readOnly = readOnly;
    return OPEN_OK;
}

// Reads the header, sets the sector sizes from it and only then loads the tables, since every
// offset is computed from those sizes. The loaders append to their tables, so these must be empty
// on entry; Finish calls ResetTables first for that reason.
bool CSSFile::LoadFromDisk()
{
    std::array<uint8_t, kCfHeaderSize> raw{};
    size_t got = 0;
    // pread may return fewer bytes than asked or be interrupted, so the loop goes on until the
    // header is whole. A file shorter than the header ends the loop early and is refused below.
    while (got < raw.size()) {
        const ssize_t n = pread(m_fd, raw.data() + got, raw.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got < raw.size() || !m_header.Decode(raw.data()) ||
        (m_header.m_sectorShift != 9 && m_header.m_sectorShift != 12) ||
        m_header.m_miniSectorShift != kCfMiniSectorShift)
        return false;
    m_sectorShift = m_header.m_sectorShift;
    // A shift of 9 gives 512-byte sectors with 128 table entries of four bytes, a shift of 12
    // gives 4096 bytes with 1024 entries.
    m_sectorSize = 1u << m_sectorShift;
    m_entriesPerSector = m_sectorSize / 4;
    return LoadTables();
}

// Writes the smallest document directly, without staging: sector 0 is the FAT and sector 1 the
// directory. Sector n lies at (n + 1) * sectorSize because the header takes the first place, hence
// the offsets of one and two sector sizes. The members holding the sector size are not set yet, so
// the local value is used throughout.
bool CSSFile::InitCompoundFileHeader(uint32_t sectorShift)
{
    const uint32_t sectorSize = 1u << sectorShift;
    CCfHeader header;
    // Major version 4 goes with 4096-byte sectors and counts its directory sectors in the header;
    // version 3 leaves that count 0. AllocDirEntry follows the same rule when the directory grows.
    header.m_majorVersion = sectorShift == 12 ? 4 : 3;
    header.m_sectorShift = static_cast<uint16_t>(sectorShift);
    header.m_dirSectorCount = sectorShift == 12 ? 1 : 0;
    header.m_fatSectorCount = 1;
    header.m_firstDirSector = 1;
    header.m_difat.fill(kCfFreeSect);
    header.m_difat[0] = 0;

    // The tables first and the header last: a file cut short on the way has
    // no signature and is never taken for a document.
    std::vector<uint8_t> buffer(sectorSize, 0xFF);
    // Entry 0 says that sector 0 belongs to the FAT, entry 1 ends the directory's chain after its
    // single sector. The 0xFF bytes in the rest of the buffer read as free entries.
    WriteLittleEndian32(buffer.data(), kCfFatSect);
    WriteLittleEndian32(buffer.data() + 4, kCfEndOfChain);
    bool ok = WriteBytes(sectorSize, buffer.data(), sectorSize);

    CCfDirEntry root;
    const char* rootName = "Root Entry";
    for (uint32_t i = 0; rootName[i] != 0; ++i)
        root.m_name[2 * i] = static_cast<uint8_t>(rootName[i]);
    // Ten characters of two bytes plus the closing zero unit make 22.
    root.m_nameLength = 22;
    root.m_type = kCfTypeRoot;
    root.m_colour = kCfRed;
    root.m_start = kCfEndOfChain;
    root.Encode(buffer.data());
    const CCfDirEntry empty = CCfDirEntry::Empty();
    // The slots behind the root must hold proper empty entries, three of them in a 512-byte
    // sector. Without this they would keep FAT bytes left in the buffer.
    for (uint32_t i = 1; i < sectorSize / kCfDirEntrySize; ++i)
        empty.Encode(buffer.data() + i * kCfDirEntrySize);
    ok = ok && WriteBytes(2 * static_cast<uint64_t>(sectorSize), buffer.data(), sectorSize);

    std::fill(buffer.begin(), buffer.end(), 0);
    header.Encode(buffer.data());
    ok = ok && WriteBytes(0, buffer.data(), kCfHeaderSize);
    return ok && fsync(m_fd) == 0;
}

// Closing the descriptor also gives up the lock. Staged changes are dropped, not written, and a
// second call finds m_fd at -1 and does no harm.
void CSSFile::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_readOnly = false;
    ResetTables();
}

// Forgets everything learned from the file but leaves m_fd and m_readOnly alone, so that Finish
// can load again through the same descriptor. The large tables are swapped with empty ones because
// clear would keep their memory.
void CSSFile::ResetTables()
{
    m_header = CCfHeader();
    m_headerDirty = false;
    std::deque<uint32_t>().swap(m_freeEntries);
    std::vector<CCfDirEntry>().swap(m_dir);
    std::vector<uint32_t>().swap(m_fat);
    std::vector<uint32_t>().swap(m_fatSectors);
    std::vector<uint32_t>().swap(m_difatSectors);
    std::vector<uint32_t>().swap(m_miniFat);
    std::vector<uint32_t>().swap(m_miniFatSectors);
    m_dirCount = 0;
    m_container = CChainMarks();
    {
        // Const readers fill the cache too, so it is emptied under the mutex that ReadCached
        // takes.
        const std::lock_guard<std::mutex> lock(m_cacheMutex);
        for (CCachedSector& cached : m_cache)
            cached = CCachedSector();
    }
    std::vector<uint32_t>().swap(m_dirSectors);
    std::vector<uint8_t>().swap(m_sectorUse);
    m_dirtyFat.clear();
    m_dirtyDifat.clear();
    m_dirtyMiniFat.clear();
    m_dirtyDir.clear();
    m_pending.clear();
    m_freshSectors.clear();
    m_chains.clear();
    m_freeSectorHint = 0;
    m_freeMiniHint = 0;
    m_sectorShift = 0;
    m_sectorSize = 0;
    m_entriesPerSector = 0;
}

// Ends every changing call: ok tells whether the change in memory succeeded. After a false result,
// references into m_dir and chain pointers are dead, and the file may even be closed if it could
// not be loaded again, so callers return at once.
bool CSSFile::Finish(bool ok)
{
    if (ok && WritePending())
        return true;
    // Nothing that the file on disk refers to has changed (see WritePending): the
    // tables are read back from it, which undoes every change of this call.
    ResetTables();
    if (!LoadFromDisk())
        Close();
    return false;
}

// ----- loading ----------------------------------------------------------------

bool CSSFile::LoadTables()
{
    struct stat info
    {};
    if (fstat(m_fd, &info) != 0)
        return false;
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    // Sized once for the whole file: the marks go up and down it.
    m_sectorUse.reserve(static_cast<size_t>((fileSize >> m_sectorShift) / kSectorsPerUseByte) + 1);
    // The order matters: the mini-FAT and the directory are found by following FAT links, and the
    // tree check needs the directory.
    if (!LoadFAT(fileSize) || !LoadMiniFAT(fileSize) || !LoadDirectory(fileSize) ||
        !DirectoryIsATree())
        return false;
    // With the tables' own sectors marked, MayHoldChain refuses a stream whose chain leads into
    // them. The container is marked after this, as its walk has to stop at a table sector.
    for (const auto* pSectors :
         {&m_fatSectors, &m_difatSectors, &m_miniFatSectors, &m_dirSectors}) {
        for (const uint32_t s : *pSectors)
            MarkSector(s, SectorUse::Table);
    }
    MarkMiniContainer();
    return true;
}

// Packs the use of a sector into two bits. With four sectors to a byte, sector 6 sits in byte 1 at
// shift 4; the mask clears its old bits and leaves the three neighbours. Numbers that cannot be
// regular sectors are ignored, which also keeps a damaged link from blowing up the vector.
void CSSFile::MarkSector(uint32_t sector, SectorUse use)
{
    if (sector >= kCfMaxRegularSector)
        return;
    const size_t byte = sector / kSectorsPerUseByte;
    if (byte >= m_sectorUse.size())
        m_sectorUse.resize(byte + 1, 0);
    const uint32_t shift = 2 * (sector % kSectorsPerUseByte);
    const uint32_t kept = m_sectorUse[byte] & ~(3u << shift);
    m_sectorUse[byte] = static_cast<uint8_t>(kept | (static_cast<uint32_t>(use) << shift));
}

// A sector beyond the marks counts as ordinary data. The vector grows filled with zeros, so a mark
// of 0 has to mean the same.
CSSFile::SectorUse CSSFile::UseOf(uint32_t sector) const
{
    const size_t byte = sector / kSectorsPerUseByte;
    if (byte >= m_sectorUse.size())
        return SectorUse::Data;
    const uint32_t shift = 2 * (sector % kSectorsPerUseByte);
    return static_cast<SectorUse>((m_sectorUse[byte] >> shift) & 3u);
}

// Decides whether the chain with this key may pass through a sector. Ordinary streams are kept to
// data sectors; key 0, the container of the mini stream, may also hold sectors already marked as
// its own. Without the split, a damaged stream could be written over the small streams of others.
bool CSSFile::MayHoldChain(uint32_t key, uint32_t sector) const
{
    const SectorUse use = UseOf(sector);
    return use == SectorUse::Data || (use == SectorUse::MiniContainer && key == 0);
}

void CSSFile::MarkMiniContainer()
{
    // The container's chain as far as it is sound; a damaged one fails later,
    // when the mini stream is used.
    const uint32_t start = DirCount() == 0 ? kCfEndOfChain : DirAt(0).m_start;
    uint32_t current = start;
    // A chain that loops comes back to sectors already marked MiniContainer, which key 0 may hold,
    // so it is the step count that ends the walk.
    for (size_t steps = 0; IsChainLink(current) && steps < FatCount(); ++steps) {
        if (!MayHoldChain(0, current))
            break;
        MarkSector(current, SectorUse::MiniContainer);
        current = FatAt(current);
    }
    // A read-only file finds container sectors through the index built here, a writable one
    // through the chain that GetChain keeps under key 0.
    if (m_readOnly)
        IndexMiniContainer(start);
}

void CSSFile::IndexMiniContainer(uint32_t start)
{
    // The sectors GetChain would accept, by its rules: every small stream
    // read reaches into this chain, and holding all of it would cost four
    // bytes a sector of small streams.  The marks are sized once from the
    // mini stream's length (a damaged one is bounded by the FAT).
    const uint64_t sectors = std::min<uint64_t>(
        (static_cast<uint64_t>(DirAt(0).m_size) + m_sectorSize - 1) >> m_sectorShift, FatCount());
    // The sector count is rounded up: with 512-byte sectors, 10000 bytes give (10000 + 511) >> 9 =
    // 20 sectors. One mark is kept for each kStride of them.
    m_container.m_marks.reserve(static_cast<size_t>(sectors / CChainMarks::kStride + 1));
    uint32_t current = start;
    while (current != kCfEndOfChain) {
        // Stopping at the first bad link keeps the sound part in the index. Small streams within
        // it can still be read; a position beyond m_length fails in SectorOfChain.
        if (!IsChainLink(current) || !IsChainValue(FatAt(current)) || !MayHoldChain(0, current) ||
            m_container.m_length >= FatCount())
            return;
        m_container.Add(current);
        current = FatAt(current);
    }
}

// Sectors must be added in chain order: the first of every kStride is remembered and the others
// are only counted, to be found again through the FAT.
void CSSFile::CChainMarks::Add(uint32_t sector)
{
    if (m_length % kStride == 0)
        m_marks.push_back(sector);
    ++m_length;
}

bool CSSFile::SectorOfChain(const CChainMarks& chain, uint32_t index, uint32_t& sector) const
{
    // The links were checked when the chain was marked, and the file's lock
    // keeps writers out while it is open.
    if (index >= chain.m_length)
        return false;
    // Starts at the nearest mark at or before the index and follows the remaining links. Were the
    // stride 16, index 35 would start at mark 2 and take three steps.
    sector = chain.m_marks[index / CChainMarks::kStride];
    for (uint32_t step = 0; step < index % CChainMarks::kStride; ++step)
        sector = FatAt(sector);
    return true;
}

bool CSSFile::ReadTableSector(uint32_t sector, uint8_t* pBuffer, uint64_t fileSize) const
{
    // A table sector that starts past the end of the file is a broken link,
    // not a sector of zeros.
    uint64_t offset = 0;
    // ReadBytes fills with zeros past the end of the file, so the start is tested here first. A
    // last sector that begins inside the file but is cut short still passes, padded with zeros.
    return SectorOffset(sector, offset) && offset < fileSize && ReadSector(sector, pBuffer);
}

// Collects the FAT's sectors in order: the header names the first kCfHeaderDifatSlots of them, and
// the DIFAT chain names the rest. Must run before the other loaders, which follow links with
// FatAt.
bool CSSFile::LoadFAT(uint64_t fileSize)
{
    // No table can have more sectors than the file.
    const uint64_t fileSectors = (fileSize >> m_sectorShift) + 1;
    const uint32_t count = m_header.m_fatSectorCount;
    const uint32_t perDifat = m_entriesPerSector - 1;
    // The count comes from the file and sizes the table below, so it is held against the file's
    // length before any memory is asked for.
    if (count == 0 || count > fileSectors)
        return false;
    // A read-only file reads its FAT entries when it needs them (FatAt);
    // every sector is still read here, so a damaged file fails to open as
    // before.
    if (!m_readOnly)
        m_fat.reserve((static_cast<size_t>(count) + TableHeadroom(20)) * m_entriesPerSector);
    std::vector<uint8_t> sector(m_sectorSize);
    std::vector<uint8_t> difat(m_sectorSize);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t fatSector = 0;
        if (i < kCfHeaderDifatSlots) {
            fatSector = m_header.m_difat[i];
        } else {
            // Each DIFAT sector holds perDifat sector numbers and, as its last entry, the link to
            // the next one. With 512-byte sectors perDifat is 127, so FAT sector 109 is the first
            // one named by a DIFAT sector, and 236 gives slot 0 again and moves to the second.
            const uint32_t slot = (i - kCfHeaderDifatSlots) % perDifat;
            if (slot == 0) {
                const uint32_t next = m_difatSectors.empty()
                                          ? m_header.m_firstDifatSector
                                          : ReadLittleEndian32(difat.data() + 4 * perDifat);
                // The link has been taken out of the buffer before this read overwrites it. An end
                // mark in place of a link is no valid sector number and fails here.
                if (!ReadTableSector(next, difat.data(), fileSize))
                    return false;
                m_difatSectors.push_back(next);
            }
            fatSector = ReadLittleEndian32(difat.data() + 4 * slot);
        }
        if (!ReadTableSector(fatSector, sector.data(), fileSize))
            return false;
        for (uint32_t j = 0; j < m_entriesPerSector && !m_readOnly; ++j)
            m_fat.push_back(ReadLittleEndian32(sector.data() + 4 * j));
        m_fatSectors.push_back(fatSector);
    }
    // Never hand out a table's own sector, even when its entry says free.
    // (A read-only file's FatAt does the same as it reads.)
    for (const uint32_t s : m_fatSectors) {
        if (s < m_fat.size() && m_fat[s] == kCfFreeSect)
            m_fat[s] = kCfFatSect;
    }
    for (const uint32_t s : m_difatSectors) {
        if (s < m_fat.size() && m_fat[s] == kCfFreeSect)
            m_fat[s] = kCfDifSect;
    }
    return true;
}

// Follows the mini-FAT's chain for as many sectors as the header claims. A chain that ends sooner
// makes the load fail, since the end mark is no chain link; one that goes on longer is simply not
// followed further.
bool CSSFile::LoadMiniFAT(uint64_t fileSize)
{
    const uint64_t fileSectors = (fileSize >> m_sectorShift) + 1;
    const uint32_t count = m_header.m_miniFatSectorCount;
    // Without a mini-FAT the table stays empty, and MiniChain then refuses every start but the end
    // mark.
    if (count == 0)
        return true;
    if (count > fileSectors)
        return false;
    // A read-only file reads its mini-FAT sectors when a chain needs them
    // (MiniFatEntry): the table grows with every small stream of the file.
    // Each sector is still checked here, so opening fails as before.
    if (!m_readOnly)
        m_miniFat.reserve((static_cast<size_t>(count) + 100) * m_entriesPerSector);
    // Sized once, as the directory's list is: doubling would leave up to
    // twice the room a library's mini-FAT needs.
    m_miniFatSectors.reserve(count);
    std::vector<uint8_t> sector(m_sectorSize);
    uint32_t current = m_header.m_firstMiniFatSector;
    for (uint32_t i = 0; i < count; ++i) {
        if (!IsChainLink(current) || !ReadTableSector(current, sector.data(), fileSize))
            return false;
        for (uint32_t j = 0; j < m_entriesPerSector && !m_readOnly; ++j)
            m_miniFat.push_back(ReadLittleEndian32(sector.data() + 4 * j));
        m_miniFatSectors.push_back(current);
        current = FatAt(current);
    }
    return true;
}

size_t CSSFile::TableHeadroom(size_t sectors) const
{
    // Room to grow a table without moving it; a read-only file never grows.
    return m_readOnly ? 0 : sectors;
}

size_t CSSFile::DirectorySectorCount() const
{
    // A broken chain is caught while the directory is read; the count only
    // sizes the table, bounded like every walk of a chain.
    size_t count = 0;
    for (uint32_t current = m_header.m_firstDirSector; IsChainLink(current) && count < FatCount();
         current = FatAt(current))
        ++count;
    return count;
}

// Reads the directory sector by sector. A writable file keeps all entries and queues the empty
// ones in rising order for AllocDirEntry. The result is false unless the very first entry is the
// root, because index 0 stands for the root in every path search.
bool CSSFile::LoadDirectory(uint64_t fileSize)
{
    uint32_t current = m_header.m_firstDirSector;
    if (current == kCfEndOfChain)
        return false;
    std::vector<uint8_t> sector(m_sectorSize);
    const uint32_t perSector = m_sectorSize / kCfDirEntrySize;
    // Sized once: growing by doubling would hold one and a half copies of a
    // large directory while it is read.  A read-only file keeps only where
    // each directory sector lives (looked up for every entry a path search
    // passes) and reads its entries when they are asked for (DirAt); every
    // sector is still read and checked here.
    const size_t sectors = DirectorySectorCount();
    if (!m_readOnly)
        m_dir.reserve((sectors + TableHeadroom(4)) * perSector);
    m_dirSectors.reserve(sectors);
    bool rootFirst = false;
    for (size_t read = 0; current != kCfEndOfChain; ++read) {
        // The sectors read are counted against FatCount, since a chain longer than the number of
        // sectors can only be a loop.
        if (!IsChainLink(current) || read >= FatCount() ||
            !ReadTableSector(current, sector.data(), fileSize))
            return false;
        for (uint32_t i = 0; i < perSector; ++i) {
            CCfDirEntry entry;
            entry.Decode(sector.data() + i * kCfDirEntrySize);
            if (read == 0 && i == 0)
                rootFirst = entry.m_type == kCfTypeRoot;
            if (m_readOnly)
                continue;
            // The size before the push is the index that this entry is about to get.
            if (entry.m_type == kCfTypeEmpty)
                m_freeEntries.push_back(static_cast<uint32_t>(m_dir.size()));
            m_dir.push_back(entry);
        }
        m_dirSectors.push_back(current);
        current = FatAt(current);
    }
    // m_dir stays empty in a read-only file, so the number of entries is noted separately.
    if (m_readOnly)
        m_dirCount = static_cast<uint32_t>(m_dirSectors.size() * perSector);
    return rootFirst;
}

bool CSSFile::DirectoryIsATree() const
{
    // An entry of a type the format does not know, or one reached twice (a
    // storage that holds itself, two storages sharing an entry), would give
    // paths that loop or two paths to one stream, whose chain a change through
    // one path then frees under the other: such a directory is refused.
    // Links that point past the directory lead nowhere and are left to the
    // lookups, which stop there.
    const size_t count = DirCount();
    if (count == 0)
        return false;
    // The walk keeps its own list of entries still to visit instead of recursing, so a long,
    // lopsided sibling tree does not use up the call stack. The root is marked at the start, which
    // also refuses an entry that links back to it.
    std::vector<bool> reached(count, false);
    reached[0] = true;
    std::vector<uint32_t> pending{DirAt(0).m_child};
    while (!pending.empty()) {
        const uint32_t index = pending.back();
        pending.pop_back();
        if (index >= count)
            continue;
        if (reached[index])
            return false;
        reached[index] = true;
        const CCfDirEntry entry = DirAt(index);
        if (entry.m_type != kCfTypeStorage && entry.m_type != kCfTypeStream)
            return false;
        pending.push_back(entry.m_left);
        pending.push_back(entry.m_right);
        // Only a storage's child link is followed; what stands in that field of a stream is
        // ignored.
        if (entry.m_type == kCfTypeStorage)
            pending.push_back(entry.m_child);
    }
    return true;
}

// Returns a copy, so changing the result does not change the directory. In a writable file the
// index must be below the size of m_dir, as it is not checked. In a read-only file an index or
// sector that cannot be read gives an empty entry.
CCfDirEntry CSSFile::DirAt(uint32_t index) const
{
    if (!m_readOnly)
        return m_dir[index];
    const uint32_t perSector = m_sectorSize / kCfDirEntrySize;
    std::array<uint8_t, kCfDirEntrySize> bytes{};
    CCfDirEntry entry = CCfDirEntry::Empty();
    // With 512-byte sectors there are four entries to a sector, so entry 10 is in the directory's
    // third sector (page 2) at byte 256.
    const size_t page = index / perSector;
    if (page < m_dirSectors.size() &&
        ReadCached(m_dirSectors[page], (index % perSector) * kCfDirEntrySize, bytes.data(),
                   kCfDirEntrySize))
        entry.Decode(bytes.data());
    return entry;
}

// The number of entries, and so the upper bound for every walk of a chain: three FAT sectors of
// 512 bytes give 384.
size_t CSSFile::FatCount() const
{
    return m_readOnly ? m_fatSectors.size() * m_entriesPerSector : m_fat.size();
}

// In a writable file the index must lie within m_fat. A read-only file fetches the entry from disk
// and corrects it as LoadFAT corrects the table in memory, so both kinds give the same answer.
uint32_t CSSFile::FatAt(uint32_t index) const
{
    if (!m_readOnly)
        return m_fat[index];
    return TableSectorMark(index, EntryOnDisk(m_fatSectors, index));
}

uint32_t CSSFile::EntryOnDisk(const std::vector<uint32_t>& tableSectors, uint32_t index) const
{
    // An unreadable sector reads as free entries, which no chain may enter.
    std::array<uint8_t, 4> bytes{};
    // With 128 entries to a sector, entry 300 is found in table sector 2 at byte 4 * 44 = 176. The
    // page indexes the list of table sectors, which need not lie next to each other in the file.
    const size_t page = index / m_entriesPerSector;
    if (page >= tableSectors.size() ||
        !ReadCached(tableSectors[page], 4 * (index % m_entriesPerSector), bytes.data(), 4))
        return kCfFreeSect;
    return ReadLittleEndian32(bytes.data());
}

// The lists are searched only for an entry that reads as free, so links inside a chain do not pay
// for the search.
uint32_t CSSFile::TableSectorMark(uint32_t sector, uint32_t value) const
{
    if (value != kCfFreeSect)
        return value;
    if (std::find(m_fatSectors.begin(), m_fatSectors.end(), sector) != m_fatSectors.end())
        return kCfFatSect;
    if (std::find(m_difatSectors.begin(), m_difatSectors.end(), sector) != m_difatSectors.end())
        return kCfDifSect;
    return value;
}

// Copies a few bytes out of a cached sector, reading the sector first if no slot holds it. Writes
// do not refresh the cache, so it is used only on the read-only paths of DirAt, FatAt and
// MiniFatEntry. The mutex lets several const readers share the slots.
bool CSSFile::ReadCached(uint32_t sector, uint32_t inner, uint8_t* pOut, uint32_t length) const
{
    if (inner + length > m_sectorSize)
        return false;
    const std::lock_guard<std::mutex> lock(m_cacheMutex);
    CCachedSector* pSlot = &m_cache[0];
    // One pass looks for the sector and, in case it is missing, remembers the slot whose last use
    // is oldest.
    for (CCachedSector& cached : m_cache) {
        if (cached.m_sector == sector) {
            pSlot = &cached;
            break;
        }
        if (cached.m_lastUse < pSlot->m_lastUse)
            pSlot = &cached;
    }
    if (pSlot->m_sector != sector) {
        pSlot->m_bytes.resize(m_sectorSize);
        // The slot gives up its number before the read and gets the new one only afterwards; a
        // failed read would otherwise leave broken bytes under a valid sector number.
        pSlot->m_sector = kCfNoEntry;
        if (!ReadSector(sector, pSlot->m_bytes.data()))
            return false;
        pSlot->m_sector = sector;
    }
    pSlot->m_lastUse = ++m_cacheClock;
    std::memcpy(pOut, pSlot->m_bytes.data() + inner, length);
    return true;
}

// ----- sector input and output ------------------------------------------------

bool CSSFile::SectorOffset(uint32_t sector, uint64_t& offset) const
{
    // 512-byte files stay below 2 GiB, 4096-byte files below 4 GiB.
    const uint64_t limit = m_sectorShift == 12 ? 0xFFFFFFFFull : 0x7FFFFFFFull;
    // Sector 0 starts right after the header's own sector, hence the + 1. The test below looks at
    // the sector's last byte: with 512-byte sectors, 4194302 is the highest number accepted,
    // ending exactly at 0x7FFFFFFF. The offset is set even when the result is false, so callers
    // must test the result.
    offset = (static_cast<uint64_t>(sector) + 1) << m_sectorShift;
    return sector <= kCfMaxRegularSector && offset + m_sectorSize - 1 <= limit;
}

bool CSSFile::ReadBytes(uint64_t offset, uint8_t* pBuffer, uint32_t length) const
{
    uint32_t got = 0;
    while (got < length) {
        const ssize_t n =
            pread(m_fd, pBuffer + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            // A short file reads as zeros past its end.
            std::memset(pBuffer + got, 0, length - got);
            return true;
        }
        got += static_cast<uint32_t>(n);
    }
    return true;
}

// Writes all bytes or reports failure. A write of 0 bytes counts as failure, since retrying it
// could go on for ever.
bool CSSFile::WriteBytes(uint64_t offset, const uint8_t* pData, uint32_t length) const
{
    uint32_t done = 0;
    while (done < length) {
        const ssize_t n =
            pwrite(m_fd, pData + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<uint32_t>(n);
    }
    return true;
}

// Reads what is on disk; contents that the current call has staged in m_pending are not seen.
bool CSSFile::ReadSector(uint32_t sector, uint8_t* pBuffer) const
{
    uint64_t offset = 0;
    return SectorOffset(sector, offset) && ReadBytes(offset, pBuffer, m_sectorSize);
}

// Gives the buffer in which a sector waits for WritePending. A sector staged earlier in the call
// keeps its staged bytes whatever keepContents says. A new one starts as zeros, or with its bytes
// from disk when keepContents is true, which callers need if they change only a part.
uint8_t* CSSFile::StageSector(uint32_t sector, bool keepContents)
{
    auto [it, added] = m_pending.try_emplace(sector);
    CPendingSector& pending = it->second;
    if (pending.m_pBorrowed != nullptr) {
        // Borrowed bytes belong to the caller of WriteStream, so they are copied before anybody
        // may write into them.
        pending.m_bytes.assign(pending.m_pBorrowed, pending.m_pBorrowed + m_sectorSize);
        pending.m_pBorrowed = nullptr;
    } else if (added) {
        pending.m_bytes.assign(m_sectorSize, 0);
        // A sector handed out in this call holds nothing worth keeping.
        if (keepContents && m_freshSectors.count(sector) == 0 &&
            !ReadSector(sector, pending.m_bytes.data())) {
            // The entry is taken out again so that the zeros are never written over a sector that
            // could not be read.
            m_pending.erase(it);
            return nullptr;
        }
    }
    return pending.m_bytes.data();
}

// Notes where the caller's data is instead of copying it. pData must cover a whole sector and stay
// valid until WritePending has run, which holds because WriteStream calls Finish before it
// returns.
void CSSFile::StageBorrowed(uint32_t sector, const uint8_t* pData)
{
    CPendingSector& pending = m_pending[sector];
    pending.m_bytes.clear();
    pending.m_pBorrowed = pData;
}

// Stages bytes at a file offset, split at sector ends. With 512-byte sectors, 100 bytes at offset
// 1000 put 24 into sector 0 from its byte 488 and the other 76 into sector 1. A sector covered
// only in part is read first to keep its other bytes.
bool CSSFile::StageBytes(uint64_t offset, const uint8_t* pData, uint32_t length)
{
    while (length > 0) {
        const uint64_t sectorBase = offset >> m_sectorShift;
        if (sectorBase == 0)
            return false; // the header is written only by WritePending
        const uint32_t inner = static_cast<uint32_t>(offset & (m_sectorSize - 1));
        const uint32_t count = std::min(length, m_sectorSize - inner);
        uint8_t* pSector = StageSector(static_cast<uint32_t>(sectorBase - 1), count < m_sectorSize);
        if (pSector == nullptr)
            return false;
        std::memcpy(pSector + inner, pData, count);
        offset += count;
        pData += count;
        length -= count;
    }
    return true;
}

// Entering the sector in m_freshSectors has two effects: its old bytes on disk are not read, and
// WritePending writes it in the first group.
bool CSSFile::FillSector(uint32_t sector, uint8_t fill)
{
    m_freshSectors.insert(sector);
    uint8_t* pSector = StageSector(sector, false);
    if (pSector == nullptr)
        return false;
    std::memset(pSector, fill, m_sectorSize);
    return true;
}

// ----- tables: changes in memory, written by WritePending ---------------------------------

void CSSFile::SetTableEntry(std::vector<uint32_t>& table, uint32_t& freeHint,
                            std::vector<uint32_t>& dirty, uint32_t index, uint32_t value) const
{
    if (index >= table.size())
        return;
    table[index] = value;
    // Searches for free entries start at the hint, so no free entry may lie below it; releasing
    // one pulls the hint back.
    if (value == kCfFreeSect && index < freeHint)
        freeHint = index;
    const uint32_t tableSector = index / m_entriesPerSector;
    // Neighbouring entries are often set in a row, and this cheap test drops most repeats.
    // SortUnique removes the others.
    if (dirty.empty() || dirty.back() != tableSector)
        dirty.push_back(tableSector);
}

void CSSFile::SetFATEntry(uint32_t index, uint32_t value)
{
    SetTableEntry(m_fat, m_freeSectorHint, m_dirtyFat, index, value);
}

void CSSFile::SetMiniFATEntry(uint32_t index, uint32_t value)
{
    SetTableEntry(m_miniFat, m_freeMiniHint, m_dirtyMiniFat, index, value);
}

// Only notes the directory sector that holds the entry. The entry is encoded when WritePending
// runs, so it may still be changed after this call.
void CSSFile::PutDirEntry(uint32_t index)
{
    m_dirtyDir.push_back(index / (m_sectorSize / kCfDirEntrySize));
}

// Encodes the dirty table sectors from memory into staged buffers and then writes everything
// staged. The tables are encoded whole, so their old sectors are not read. A false result may come
// after some writes were done; Finish then reloads the tables.
bool CSSFile::WritePending()
{
    SortUnique(m_dirtyFat);
    SortUnique(m_dirtyDifat);
    SortUnique(m_dirtyMiniFat);
    SortUnique(m_dirtyDir);
    bool ok = true;
    for (const uint32_t n : m_dirtyFat)
        ok = ok && n < m_fatSectors.size() &&
             EncodeFATSector(n, StageSector(m_fatSectors[n], false));
    for (const uint32_t n : m_dirtyMiniFat)
        ok = ok && n < m_miniFatSectors.size() &&
             EncodeMiniFATSector(n, StageSector(m_miniFatSectors[n], false));
    for (const uint32_t n : m_dirtyDir)
        ok = ok && n < m_dirSectors.size() &&
             EncodeDirSector(n, StageSector(m_dirSectors[n], false));
    // DIFAT sectors already in use are set apart, because rewriting one makes new FAT sectors
    // reachable. One handed out in this call is not yet referred to and goes out with the first
    // group.
    std::vector<uint32_t> difatInPlace;
    for (const uint32_t n : m_dirtyDifat) {
        ok = ok && n < m_difatSectors.size() &&
             EncodeDifatSector(n, StageSector(m_difatSectors[n], false));
        if (ok && m_freshSectors.count(m_difatSectors[n]) == 0)
            difatInPlace.push_back(m_difatSectors[n]);
    }
    m_dirtyFat.clear();
    m_dirtyDifat.clear();
    m_dirtyMiniFat.clear();
    m_dirtyDir.clear();
    if (!ok)
        return false;

    // Order of the writes: first the sectors this call handed out, which
    // nothing on disk refers to yet, so that a failure there (a full disk, a
    // file-size limit) leaves the file as it was; then the sectors in use,
    // which are overwritten in place and so never make the file longer; the
    // DIFAT and the header, which make new table sectors part of the file,
    // come last.
    std::vector<CSegment> fresh;
    std::vector<CSegment> inPlace;
    std::vector<CSegment> last;
    for (const auto& [sector, pending] : m_pending) {
        uint64_t offset = 0;
        if (!SectorOffset(sector, offset))
            return false;
        const uint8_t* pData =
            pending.m_pBorrowed != nullptr ? pending.m_pBorrowed : pending.m_bytes.data();
        const CSegment segment{offset, pData, m_sectorSize};
        if (m_freshSectors.count(sector) != 0)
            fresh.push_back(segment);
        else if (std::find(difatInPlace.begin(), difatInPlace.end(), sector) != difatInPlace.end())
            last.push_back(segment);
        else
            inPlace.push_back(segment);
    }
    // The segment in the last group points into this array, so it has to live until WriteSegments
    // is done.
    std::array<uint8_t, kCfHeaderSize> header{};
    if (m_headerDirty) {
        m_header.Encode(header.data());
        last.push_back({0, header.data(), kCfHeaderSize});
    }
    // A failing group stops the chain: the sectors in use are not touched unless the new ones are
    // written, nor the DIFAT and header unless both groups are.
    ok = WriteSegments(fresh) && WriteSegments(inPlace) && WriteSegments(last);
    m_pending.clear();
    m_freshSectors.clear();
    m_headerDirty = false;
    return ok;
}

// fatSector counts within the FAT and is not a sector number of the file. A null buffer is
// accepted because StageSector's result is passed straight in. The table always grows by whole
// sectors, so all entries copied here exist.
bool CSSFile::EncodeFATSector(uint32_t fatSector, uint8_t* pBuffer) const
{
    if (pBuffer == nullptr || fatSector >= m_fatSectors.size())
        return false;
    const uint32_t* pEntries = m_fat.data() + static_cast<size_t>(fatSector) * m_entriesPerSector;
    for (uint32_t i = 0; i < m_entriesPerSector; ++i)
        WriteLittleEndian32(pBuffer + 4 * i, pEntries[i]);
    return true;
}

// The mini-FAT's counterpart of EncodeFATSector, with the same rule: m_miniFat is filled and grown
// by whole sectors, so a full sector of entries can be copied.
bool CSSFile::EncodeMiniFATSector(uint32_t miniFatSector, uint8_t* pBuffer) const
{
    if (pBuffer == nullptr || miniFatSector >= m_miniFatSectors.size())
        return false;
    const uint32_t* pEntries =
        m_miniFat.data() + static_cast<size_t>(miniFatSector) * m_entriesPerSector;
    for (uint32_t i = 0; i < m_entriesPerSector; ++i)
        WriteLittleEndian32(pBuffer + 4 * i, pEntries[i]);
    return true;
}

bool CSSFile::EncodeDirSector(uint32_t dirSector, uint8_t* pBuffer) const
{
    if (pBuffer == nullptr || dirSector >= m_dirSectors.size())
        return false;
    const uint32_t perSector = m_sectorSize / kCfDirEntrySize;
    for (uint32_t i = 0; i < perSector; ++i) {
        // With four entries to a sector, directory sector 2 holds the entries 8 to 11.
        const size_t index = static_cast<size_t>(dirSector) * perSector + i;
        if (index < m_dir.size())
            m_dir[index].Encode(pBuffer + i * kCfDirEntrySize);
    }
    return true;
}

// Rebuilds a DIFAT sector from the list of FAT sectors. With 512-byte sectors, the one with index
// 1 names the FAT sectors 109 + 127 = 236 to 362. Slots beyond the list are marked free, and the
// last entry links to the next DIFAT sector or ends the chain.
bool CSSFile::EncodeDifatSector(uint32_t difatIndex, uint8_t* pBuffer) const
{
    if (pBuffer == nullptr || difatIndex >= m_difatSectors.size())
        return false;
    const uint32_t perDifat = m_entriesPerSector - 1;
    for (uint32_t i = 0; i < perDifat; ++i) {
        const size_t fatIndex =
            kCfHeaderDifatSlots + static_cast<size_t>(difatIndex) * perDifat + i;
        WriteLittleEndian32(pBuffer + 4 * i,
                            fatIndex < m_fatSectors.size() ? m_fatSectors[fatIndex] : kCfFreeSect);
    }
    const uint32_t next =
        difatIndex + 1 < m_difatSectors.size() ? m_difatSectors[difatIndex + 1] : kCfEndOfChain;
    WriteLittleEndian32(pBuffer + 4 * perDifat, next);
    return true;
}

// ----- sector allocation --------------------------------------------------------

bool CSSFile::FindFreeSector(uint32_t& sector)
{
    // The sector found is not yet marked as used; the caller has to set its FAT entry before the
    // next search, which would otherwise return the same one. When the table holds no free entry,
    // GrowFAT appends a sector's worth and the search goes on there.
    for (;;) {
        for (uint32_t i = m_freeSectorHint; i < m_fat.size(); ++i) {
            if (m_fat[i] != kCfFreeSect)
                continue;
            m_freeSectorHint = i;
            uint64_t offset = 0;
            // Offsets rise with the number, so once a free sector lies beyond the size limit, all
            // later ones do too and the file is full.
            if (!SectorOffset(i, offset))
                return false;
            // A 4096-byte file leaves this one sector out of use: it is marked as taken, filled
            // with zeros and passed over.
            if (m_sectorShift == 12 && i == kCfReservedSector4096) {
                SetFATEntry(i, kCfEndOfChain);
                if (!FillSector(i, 0))
                    return false;
                continue;
            }
            sector = i;
            return true;
        }
        m_freeSectorHint = static_cast<uint32_t>(m_fat.size());
        if (!GrowFAT())
            return false;
    }
}

// Hands out a sector as a chain of its own; linking it behind another is left to the caller. The
// fill is 0xFF for a mini-FAT sector, whose entries then read as free, and 0 for the others.
bool CSSFile::AllocSector(uint8_t fill, uint32_t& sector)
{
    if (!FindFreeSector(sector) || !FillSector(sector, fill))
        return false;
    SetFATEntry(sector, kCfEndOfChain);
    return true;
}

// Adds one FAT sector and places it in the range it describes itself. With n = 1 and 128 entries,
// the table covers sectors 0 to 127, so the new FAT sector becomes 128 and covers 128 to 255. If a
// DIFAT sector is needed too, it takes the number after that.
bool CSSFile::GrowFAT()
{
    const uint32_t n = static_cast<uint32_t>(m_fatSectors.size());
    const uint32_t e = m_entriesPerSector;
    const uint32_t perDifat = e - 1;
    const uint64_t c64 = static_cast<uint64_t>(n) * e;
    // A new DIFAT sector is needed when the FAT sector's number falls beyond those present. With
    // 512-byte sectors n = 109 needs the first (0 >= 0), n = 110 does not (0 >= 1), and n = 236
    // needs the second (1 >= 1).
    const bool needDifat =
        n >= kCfHeaderDifatSlots && (n - kCfHeaderDifatSlots) / perDifat >= m_difatSectors.size();
    uint64_t offset = 0;
    // The number after the FAT sector is tested even if no DIFAT sector is needed, so both are
    // known to fit before any table is changed.
    if (c64 + 1 > kCfMaxRegularSector || !SectorOffset(static_cast<uint32_t>(c64 + 1), offset))
        return false;
    const uint32_t c = static_cast<uint32_t>(c64);

    // The table grows in steps of 20 sectors, so it is rarely moved.
    if (m_fat.capacity() < static_cast<size_t>(n + 1) * e)
        m_fat.reserve(std::max<size_t>(m_fat.capacity() * 2, static_cast<size_t>(n + 20) * e));
    m_fat.resize(static_cast<size_t>(n + 1) * e, kCfFreeSect);
    m_fat[c] = kCfFatSect;
    MarkSector(c, SectorUse::Table);
    m_freshSectors.insert(c);
    if (needDifat) {
        m_fat[c + 1] = kCfDifSect;
        MarkSector(c + 1, SectorUse::Table);
        m_freshSectors.insert(c + 1);
    }
    m_fatSectors.push_back(c);
    // The entries above were set directly and not through SetFATEntry, so the new table sector has
    // to be noted as dirty here. WritePending then produces its contents.
    m_dirtyFat.push_back(n);
    if (n < kCfHeaderDifatSlots) {
        m_header.m_difat[n] = c;
    } else if (needDifat) {
        m_difatSectors.push_back(c + 1);
        const uint32_t k = static_cast<uint32_t>(m_difatSectors.size() - 1);
        m_dirtyDifat.push_back(k);
        if (k == 0)
            m_header.m_firstDifatSector = c + 1;
        else
            m_dirtyDifat.push_back(k - 1); // its link to the new one
        m_header.m_difatSectorCount = k + 1;
    } else {
        // The DIFAT sector that already exists gains one more number and must be written again.
        m_dirtyDifat.push_back((n - kCfHeaderDifatSlots) / perDifat);
    }
    m_header.m_fatSectorCount = n + 1;
    m_headerDirty = true;
    return true;
}

// Gives the cached sector list of a chain, read on from the FAT until it has count sectors or the
// chain ends. The list may thus be shorter than count, and callers check its size. The key is the
// stream's directory index, 0 for the container or kScratchChainKey. A broken chain gives nullptr
// and leaves no cache entry. The pointer is good only until the entry is erased.
CSSFile::CChain* CSSFile::GetChain(uint32_t key, uint32_t start, uint32_t count)
{
    CChain& chain = m_chains[key];
    // A start that differs from the remembered one means that the entry has been given another
    // chain since, so the list is built anew.
    if (chain.m_start != start || chain.m_sectors.empty()) {
        chain.m_start = start;
        chain.m_sectors.clear();
        chain.m_complete = start == kCfEndOfChain;
        if (start != kCfEndOfChain) {
            // The first sector is held to the rule of every later link: a
            // start in the tables or on a free sector would let a write
            // overwrite a table or a sector handed out again later.
            if (!IsChainLink(start) || !IsChainValue(FatAt(start)) || !MayHoldChain(key, start)) {
                m_chains.erase(key);
                return nullptr;
            }
            chain.m_sectors.push_back(start);
        }
    }
    // With UINT32_MAX as count the loop runs to the end mark, which is how FreeChainOf gets the
    // whole chain.
    while (!chain.m_complete && chain.m_sectors.size() < count) {
        const uint32_t next = FatAt(chain.m_sectors.back());
        if (next == kCfEndOfChain) {
            chain.m_complete = true;
            break;
        }
        // A link into the tables, to a free sector, or more links than
        // sectors (a loop) is a broken chain.
        if (!IsChainLink(next) || !IsChainValue(FatAt(next)) || !MayHoldChain(key, next) ||
            chain.m_sectors.size() >= FatCount()) {
            m_chains.erase(key);
            return nullptr;
        }
        chain.m_sectors.push_back(next);
    }
    return &chain;
}

void CSSFile::MakeRoomForChain(uint32_t key)
{
    // Called where no chain is in use, so dropping one leaves no dangling
    // pointer.  The mini stream's container (key 0) serves every small stream
    // and stays.
    if (m_chains.size() <= kKeptStreamChains || m_chains.count(key) != 0)
        return;
    // Everything but key 0 goes at once. A dropped chain is read from the FAT again at its next
    // use, so this costs time but loses nothing.
    for (auto it = m_chains.begin(); it != m_chains.end();)
        it = it->first == 0 ? std::next(it) : m_chains.erase(it);
}

// Lengthens a chain with zeroed sectors until it has count of them. If the chain was empty, start
// is set to its first sector and the caller has to store it. On failure some sectors may already
// be linked; Finish undoes that.
bool CSSFile::ExtendChain(uint32_t key, uint32_t& start, uint32_t count, CChain*& pChain)
{
    pChain = GetChain(key, start, count);
    if (pChain == nullptr)
        return false;
    while (pChain->m_sectors.size() < count) {
        uint32_t sector = 0;
        if (!AllocSector(0, sector))
            return false;
        // Marked at once, so that from now on no ordinary stream's chain is accepted through this
        // sector.
        if (key == 0)
            MarkSector(sector, SectorUse::MiniContainer);
        if (pChain->m_sectors.empty()) {
            start = sector;
            pChain->m_start = sector;
        } else {
            SetFATEntry(pChain->m_sectors.back(), sector);
        }
        pChain->m_sectors.push_back(sector);
        pChain->m_complete = true;
    }
    return true;
}

// ----- the mini stream ----------------------------------------------------------

bool CSSFile::GrowMiniFAT()
{
    uint32_t sector = 0;
    // Bytes of 0xFF on disk equal the free entries that resize adds in memory, so the new sector
    // does not have to be noted as dirty.
    if (!AllocSector(0xFF, sector))
        return false;
    // The header names the first mini-FAT sector, and each later one is linked from its
    // predecessor in the FAT.
    if (m_miniFatSectors.empty())
        m_header.m_firstMiniFatSector = sector;
    else
        SetFATEntry(m_miniFatSectors.back(), sector);
    m_miniFatSectors.push_back(sector);
    MarkSector(sector, SectorUse::Table);
    m_header.m_miniFatSectorCount = static_cast<uint32_t>(m_miniFatSectors.size());
    m_headerDirty = true;
    m_miniFat.resize(m_miniFatSectors.size() * m_entriesPerSector, kCfFreeSect);
    return true;
}

// Finds a free mini sector, grows the mini-FAT if there is none and makes the container reach that
// far. The highest number accepted with 64-byte mini sectors is 67108862, which makes the mini
// stream 4294967232 bytes long and still fits 32 bits.
bool CSSFile::AllocMiniSector(uint32_t& miniSector)
{
    uint32_t i = m_freeMiniHint;
    while (i < m_miniFat.size() && m_miniFat[i] != kCfFreeSect)
        ++i;
    if (i >= m_miniFat.size()) {
        i = static_cast<uint32_t>(m_miniFat.size());
        if (!GrowMiniFAT())
            return false;
    }
    // The hint stays on this sector and does not move past it, because it is still free until the
    // caller sets its mini-FAT entry.
    m_freeMiniHint = i;
    // The mini stream's size is a 32-bit byte count.
    if (i >= (1u << (32 - kCfMiniSectorShift)) - 1 || !EnsureMiniStream(i))
        return false;
    miniSector = i;
    return true;
}

// Makes the root's mini stream long enough to hold the given mini sector: the first container
// sector is created if there is none, then the recorded size is raised and the chain extended.
bool CSSFile::EnsureMiniStream(uint32_t miniSector)
{
    CCfDirEntry& root = m_dir[0];
    if (root.m_start == kCfEndOfChain || root.m_start == kCfFreeSect) {
        uint32_t sector = 0;
        if (!AllocSector(0, sector))
            return false;
        m_dir[0].m_start = sector;
        MarkSector(sector, SectorUse::MiniContainer);
        m_dir[0].m_size = kCfMiniSectorSize;
        m_chains.erase(0);
        PutDirEntry(0);
    }
    // Mini sector 9 needs (9 + 1) * 64 = 640 bytes, which takes (576 >> 9) + 1 = 2 sectors of 512
    // bytes. AllocMiniSector's limit keeps this sum from overflowing.
    const uint32_t needed = (miniSector + 1) * kCfMiniSectorSize;
    if (m_dir[0].m_size < needed) {
        m_dir[0].m_size = needed;
        PutDirEntry(0);
    }
    const uint32_t sectors = ((miniSector * kCfMiniSectorSize) >> m_sectorShift) + 1;
    // The container has at least one sector by now, so ExtendChain does not change start and the
    // local copy need not be stored back.
    uint32_t start = m_dir[0].m_start;
    CChain* pChain = nullptr;
    return ExtendChain(0, start, sectors, pChain);
}

// Turns a mini sector number into a file offset. Mini sector 9 is at byte 576 of the mini stream;
// with 512-byte sectors that is the container's second sector (index 1), 64 bytes in. One that
// does not lie wholly within the root's recorded size is refused.
bool CSSFile::MiniSectorOffset(uint32_t miniSector, uint64_t& offset)
{
    const uint64_t position = static_cast<uint64_t>(miniSector) * kCfMiniSectorSize;
    const CCfDirEntry root = DirAt(0);
    if (position + kCfMiniSectorSize > root.m_size)
        return false;
    const uint32_t index = static_cast<uint32_t>(position >> m_sectorShift);
    uint32_t sector = 0;
    if (m_readOnly) {
        if (!SectorOfChain(m_container, index, sector))
            return false;
    } else {
        CChain* pChain = GetChain(0, root.m_start, index + 1);
        if (pChain == nullptr || pChain->m_sectors.size() <= index)
            return false;
        sector = pChain->m_sectors[index];
    }
    if (!SectorOffset(sector, offset))
        return false;
    offset += position & (m_sectorSize - 1);
    return true;
}

size_t CSSFile::MiniFatSize() const
{
    return m_readOnly ? m_miniFatSectors.size() * m_entriesPerSector : m_miniFat.size();
}

// The index must be below MiniFatSize: the table in memory is read unchecked.
uint32_t CSSFile::MiniFatEntry(uint32_t index) const
{
    return m_readOnly ? EntryOnDisk(m_miniFatSectors, index) : m_miniFat[index];
}

// Lists the first count mini sectors of a chain. If the chain ends sooner, the list is shorter, or
// with extend new mini sectors are added until it is long enough. False means a broken chain or no
// room.
bool CSSFile::MiniChain(uint32_t start, uint32_t count, bool extend, std::vector<uint32_t>& chain)
{
    chain.clear();
    // An empty stream gives an empty list even with extend, so WriteMini allocates the first mini
    // sector itself.
    if (start == kCfEndOfChain)
        return true;
    // A start on a free mini sector is as broken as a link to one.
    const size_t size = MiniFatSize();
    const auto isLink = [&](uint32_t i) {
        const uint32_t value = MiniFatEntry(i);
        return value == kCfEndOfChain || value < size;
    };
    if (start >= size || !isLink(start))
        return false;
    chain.push_back(start);
    while (chain.size() < count) {
        const uint32_t next = MiniFatEntry(chain.back());
        if (next == kCfEndOfChain) {
            if (!extend)
                return true;
            uint32_t added = 0;
            if (!AllocMiniSector(added))
                return false;
            // The new end is marked before the next round, as AllocMiniSector would hand out the
            // same mini sector again while its entry is free.
            SetMiniFATEntry(added, kCfEndOfChain);
            SetMiniFATEntry(chain.back(), added);
            chain.push_back(added);
            continue;
        }
        // A link to a free mini sector, out of range or more links than
        // mini sectors (a loop) is a broken chain.
        if (next >= size || chain.size() >= size || !isLink(next))
            return false;
        chain.push_back(next);
    }
    return true;
}

// ----- streams --------------------------------------------------------------------

int CSSFile::ModeToAccess(std::string_view mode, AccessFlags& flags)
{
    // Only "b" directly after the letter is known: "rb+" is accepted and "r+b" is not. On -1 flags
    // is left unchanged.
    if (mode == "r" || mode == "rb")
        flags = kAccessRead;
    else if (mode == "r+" || mode == "rb+")
        flags = kAccessRead | kAccessWrite;
    else if (mode == "w" || mode == "wb")
        flags = kAccessTruncate | kAccessCreate | kAccessWrite;
    else if (mode == "w+" || mode == "wb+")
        flags = kAccessTruncate | kAccessCreate | kAccessWrite | kAccessRead;
    else
        return -1;
    return 1;
}

// Returns the stream's directory index, which serves as its handle in the other stream calls. Each
// cause of failure has its own negative value, from -1 for no open file to -8 for a stream that
// could not be created.
int32_t CSSFile::OpenStream(std::string_view path, AccessFlags flags)
{
    if (!IsOpen())
        return -1;
    if (m_readOnly && (flags & (kAccessWrite | kAccessTruncate)) != 0)
        return -2;
    if (IsValidStoragePath(path) != 1)
        return -4;
    int32_t index = FindEntry(path);
    if (index < 0) {
        if (m_readOnly || (flags & kAccessCreate) == 0)
            return -5;
        index = CreateEntry(path, kCfTypeStream);
        // The new entry, with any storages created on the way, is written to disk before the
        // handle is given out.
        if (!Finish(index >= 0))
            return -8;
        return index;
    }
    const CCfDirEntry entry = DirAt(static_cast<uint32_t>(index));
    if (entry.m_type != kCfTypeStream)
        return -6;
    // A stream that is already empty is not truncated again, which saves a write.
    if ((flags & kAccessTruncate) != 0 && (entry.m_start != kCfEndOfChain || entry.m_size != 0)) {
        if (!Finish(FreeChainOf(static_cast<uint32_t>(index)) == 1))
            return -7;
    }
    return index;
}

// Reading at or past the end is no error: the result is 1 with done at 0, and a read across the
// end is cut short. After -1, done may count bytes that were read before the failure.
int CSSFile::ReadStream(int32_t index, uint32_t offset, void* pBuffer, uint32_t length,
                        uint32_t& done)
{
    done = 0;
    if (!IsOpen() || index < 0 || static_cast<uint32_t>(index) >= DirCount())
        return -1;
    const CCfDirEntry entry = DirAt(static_cast<uint32_t>(index));
    if (entry.m_type != kCfTypeStream)
        return -1;
    if (length == 0 || offset >= entry.m_size)
        return 1;
    MakeRoomForChain(static_cast<uint32_t>(index));
    length = std::min(length, entry.m_size - offset);
    auto* pOut = static_cast<uint8_t*>(pBuffer);
    // The stream's size alone says where its bytes are: below the cutoff in the mini stream,
    // otherwise in sectors of its own. WriteStream must keep to this when a stream grows.
    if (entry.m_size < m_header.m_miniStreamCutoff)
        return ReadMini(entry, offset, pOut, length, done);
    return ReadRegular(static_cast<uint32_t>(index), entry, offset, pOut, length, done);
}

// Needs a length of at least 1, because last is taken from end - 1. With 64-byte mini sectors, 50
// bytes at offset 100 come from the chain's items 1 and 2: 28 bytes from byte 36 of the first,
// then 22. It reads from disk, so staged bytes are not seen.
int CSSFile::ReadMini(const CCfDirEntry& entry, uint32_t offset, uint8_t* pBuffer, uint32_t length,
                      uint32_t& done)
{
    const uint64_t end = static_cast<uint64_t>(offset) + length;
    const uint32_t first = offset / kCfMiniSectorSize;
    const uint32_t last = static_cast<uint32_t>((end - 1) / kCfMiniSectorSize);
    std::vector<uint32_t> chain;
    if (!MiniChain(entry.m_start, last + 1, false, chain))
        return -1;
    uint64_t position = offset;
    for (uint32_t k = first; k <= last; ++k) {
        uint64_t fileOffset = 0;
        // The chain may be shorter than the entry's size claims; the read then fails rather than
        // returning made-up bytes.
        if (k >= chain.size() || !MiniSectorOffset(chain[k], fileOffset))
            return -1;
        const uint64_t sectorBegin = static_cast<uint64_t>(k) * kCfMiniSectorSize;
        const uint32_t inner = static_cast<uint32_t>(position - sectorBegin);
        const uint32_t count =
            static_cast<uint32_t>(std::min<uint64_t>(kCfMiniSectorSize - inner, end - position));
        if (!ReadBytes(fileOffset + inner, pBuffer + done, count))
            return -1;
        done += count;
        position += count;
    }
    return 1;
}

// Reads through the cached chain of the stream. Like ReadMini it needs a length of at least 1 and
// fails when the chain ends before the data does.
int CSSFile::ReadRegular(uint32_t key, const CCfDirEntry& entry, uint32_t offset, uint8_t* pBuffer,
                         uint32_t length, uint32_t& done)
{
    const uint64_t end = static_cast<uint64_t>(offset) + length;
    const uint32_t last = static_cast<uint32_t>((end - 1) >> m_sectorShift);
    CChain* pChain = GetChain(key, entry.m_start, last + 1);
    if (pChain == nullptr)
        return -1;
    const std::vector<uint32_t>& sectors = pChain->m_sectors;
    uint64_t position = offset;
    uint32_t k = offset >> m_sectorShift;
    while (position < end) {
        if (k >= sectors.size())
            return -1;
        // Read runs of consecutive sectors with one call.
        const uint32_t runStart = k;
        // Sectors 7, 8, 9 and 20 take two reads, one of three sectors and one of a single sector.
        // The second condition ends a run at the sector that holds the last byte wanted.
        while (k + 1 < sectors.size() && sectors[k + 1] == sectors[k] + 1 &&
               (static_cast<uint64_t>(k + 1) << m_sectorShift) < end)
            ++k;
        uint64_t fileOffset = 0;
        uint64_t lastOffset = 0;
        // The sectors of a run follow each other, so if the first and the last lie within the file
        // limits, those between do as well.
        if (!SectorOffset(sectors[runStart], fileOffset) || !SectorOffset(sectors[k], lastOffset))
            return -1;
        const uint64_t runEnd =
            std::min<uint64_t>(static_cast<uint64_t>(k + 1) << m_sectorShift, end);
        const uint64_t inner = position - (static_cast<uint64_t>(runStart) << m_sectorShift);
        const uint32_t count = static_cast<uint32_t>(runEnd - position);
        if (!ReadBytes(fileOffset + inner, pBuffer + done, count))
            return -1;
        done += count;
        position += count;
        ++k;
    }
    return 1;
}

// Writes bytes into a stream and makes it longer if they reach past its end; it never gets shorter
// here. done is length on success and 0 on every failure. The data need only stay valid during the
// call.
int CSSFile::WriteStream(int32_t index, uint32_t offset, const void* pData, uint32_t length,
                         uint32_t& done)
{
    done = 0;
    if (!IsOpen() || m_readOnly || index < 0 || static_cast<uint32_t>(index) >= m_dir.size())
        return -1;
    const uint32_t id = static_cast<uint32_t>(index);
    if (m_dir[id].m_type != kCfTypeStream)
        return -1;
    MakeRoomForChain(id);
    if (length == 0)
        return 1;
    // Computed in 64 bits, since offset plus length can pass the 32-bit size field of the entry,
    // and such a write is refused.
    const uint64_t end = static_cast<uint64_t>(offset) + length;
    if (end > 0xFFFFFFFFull)
        return -1;
    const auto* pBytes = static_cast<const uint8_t*>(pData);
    const uint32_t cutoff = m_header.m_miniStreamCutoff;
    const uint32_t size = m_dir[id].m_size;
    bool ok = false;
    // With a cutoff of 4096, a stream of 100 bytes written up to 200 stays in the mini stream, and
    // one written up to 5000 is moved out of it. A stream that is still empty but is written up to
    // 5000, or one already past the cutoff, goes to ordinary sectors directly.
    if (size < cutoff && end < cutoff) {
        ok = WriteMini(id, offset, pBytes, length);
    } else if (size < cutoff && (size > 0 || m_dir[id].m_start != kCfEndOfChain)) {
        ok = WriteOutOfMiniStream(id, offset, pBytes, length);
    } else {
        uint32_t start = m_dir[id].m_start;
        ok = WriteRegular(id, start, size, offset, pBytes, length, true);
        // WriteRegular changes start only when the stream had no sector before.
        if (start != m_dir[id].m_start) {
            m_dir[id].m_start = start;
            PutDirEntry(id);
        }
    }
    if (ok && end > m_dir[id].m_size) {
        m_dir[id].m_size = static_cast<uint32_t>(end);
        PutDirEntry(id);
    }
    if (!Finish(ok))
        return -1;
    done = length;
    return 1;
}

// Writes within the mini stream. Example with 64-byte mini sectors: size 10, offset 100, length 20
// gives begin 10 and the items 0 and 1. In the first, bytes 10 to 63 become zeros; the second is
// new and gets zeros, the data at 100 to 119, and zeros again.
bool CSSFile::WriteMini(uint32_t index, uint32_t offset, const uint8_t* pData, uint32_t length)
{
    const uint32_t size = m_dir[index].m_size;
    const uint64_t end = static_cast<uint64_t>(offset) + length;
    // A gap between the old end and the offset is written as zeros.
    const uint64_t begin = std::min(offset, size);
    const uint32_t first = static_cast<uint32_t>(begin / kCfMiniSectorSize);
    const uint32_t last = static_cast<uint32_t>((end - 1) / kCfMiniSectorSize);
    std::vector<uint32_t> chain;
    // This first call does not extend: it finds how many mini sectors the stream already had,
    // which later tells old ones from new ones.
    if (!MiniChain(m_dir[index].m_start, last + 1, false, chain))
        return false;
    const size_t existing = chain.size();
    if (m_dir[index].m_start == kCfEndOfChain) {
        uint32_t miniSector = 0;
        if (!AllocMiniSector(miniSector))
            return false;
        SetMiniFATEntry(miniSector, kCfEndOfChain);
        m_dir[index].m_start = miniSector;
        PutDirEntry(index);
    }
    if (!MiniChain(m_dir[index].m_start, last + 1, true, chain) || chain.size() <= last)
        return false;
    std::array<uint8_t, kCfMiniSectorSize> block{};
    for (uint32_t k = first; k <= last; ++k) {
        const uint64_t sectorBegin = static_cast<uint64_t>(k) * kCfMiniSectorSize;
        // A new mini sector may hold bytes of a released stream: write all of it.
        const bool fresh = k >= existing;
        const uint64_t lo = fresh ? sectorBegin : std::max(sectorBegin, begin);
        const uint64_t hi = fresh ? sectorBegin + kCfMiniSectorSize
                                  : std::min(sectorBegin + kCfMiniSectorSize, end);
        // The block holds data where the write covers it and zeros elsewhere. StageBytes puts it
        // into the container's sector and keeps the other streams' bytes there.
        for (uint64_t p = lo; p < hi; ++p)
            block[p - lo] = (p >= offset && p < end) ? pData[p - offset] : 0;
        uint64_t fileOffset = 0;
        if (!MiniSectorOffset(chain[k], fileOffset) ||
            !StageBytes(fileOffset + (lo - sectorBegin), block.data(),
                        static_cast<uint32_t>(hi - lo)))
            return false;
    }
    return true;
}

// Writes into ordinary sectors and adds those that are missing. oldSize is where the valid bytes
// end, so a gap up to offset becomes zeros. With borrow, whole sectors are written straight from
// pData, which must then outlive the call until Finish; without it, everything is copied.
bool CSSFile::WriteRegular(uint32_t key, uint32_t& start, uint32_t oldSize, uint32_t offset,
                           const uint8_t* pData, uint32_t length, bool borrow)
{
    const uint64_t end = static_cast<uint64_t>(offset) + length;
    const uint64_t begin = std::min(offset, oldSize);
    const uint32_t last = static_cast<uint32_t>((end - 1) >> m_sectorShift);
    CChain* pChain = GetChain(key, start, last + 1);
    if (pChain == nullptr)
        return false;
    std::vector<uint32_t>& sectors = pChain->m_sectors;
    const size_t existing = sectors.size();
    // Sectors a damaged chain lacks below the old end are added as zeros.
    const uint32_t first =
        std::min(static_cast<uint32_t>(begin >> m_sectorShift), static_cast<uint32_t>(existing));
    // AllocSector is not used here because it would stage a zeroed buffer for each sector. The
    // loop below covers all sectors added, so entering them as fresh is enough.
    while (sectors.size() <= last) {
        uint32_t sector = 0;
        if (!FindFreeSector(sector))
            return false;
        SetFATEntry(sector, kCfEndOfChain);
        m_freshSectors.insert(sector);
        if (sectors.empty()) {
            start = sector;
            pChain->m_start = sector;
        } else {
            SetFATEntry(sectors.back(), sector);
        }
        sectors.push_back(sector);
    }

    // New sectors are written whole (zeros around the data); in sectors the
    // stream had, only the bytes from the old end or the offset on change.
    for (uint32_t k = first; k <= last; ++k) {
        const uint64_t sectorBegin = static_cast<uint64_t>(k) << m_sectorShift;
        const uint64_t sectorEnd = sectorBegin + m_sectorSize;
        // Of 1300 bytes written at offset 0 with 512-byte sectors, the first two sectors are
        // borrowed; the third is copied, with 276 bytes of data and zeros after them.
        if (borrow && offset <= sectorBegin && sectorEnd <= end) {
            StageBorrowed(sectors[k], pData + (sectorBegin - offset));
            continue;
        }
        const bool fresh = k >= existing;
        const uint64_t lo = fresh ? sectorBegin : std::max(sectorBegin, begin);
        const uint64_t hi = fresh ? sectorEnd : std::min(sectorEnd, end);
        // The old bytes are fetched only if a part of the sector stays as it is.
        uint8_t* pSector = StageSector(sectors[k], lo != sectorBegin || hi != sectorEnd);
        if (pSector == nullptr)
            return false;
        std::memset(pSector + (lo - sectorBegin), 0, hi - lo);
        const uint64_t dataLo = std::max<uint64_t>(lo, offset);
        const uint64_t dataHi = std::min<uint64_t>(hi, end);
        if (dataLo < dataHi)
            std::memcpy(pSector + (dataLo - sectorBegin), pData + (dataLo - offset),
                        dataHi - dataLo);
    }
    return true;
}

bool CSSFile::WriteSegments(std::vector<CSegment>& segments) const
{
    constexpr size_t kMaxVectors = 512;
    // Sorted by offset, neighbouring segments can go out in one call: those at 512 and 1024 of 512
    // bytes each are joined, one at 2048 starts a new call. The limit of 512 vectors stays below
    // the 1024 that Linux takes at once.
    std::sort(segments.begin(), segments.end(),
              [](const CSegment& a, const CSegment& b) { return a.m_offset < b.m_offset; });
    std::vector<iovec> vectors;
    for (size_t i = 0; i < segments.size();) {
        vectors.clear();
        const uint64_t start = segments[i].m_offset;
        uint64_t total = 0;
        size_t j = i;
        while (j < segments.size() && vectors.size() < kMaxVectors &&
               segments[j].m_offset == start + total) {
            // iovec has no const pointer, but pwritev only reads from it.
            vectors.push_back({const_cast<uint8_t*>(segments[j].m_pData), segments[j].m_length});
            total += segments[j].m_length;
            ++j;
        }
        ssize_t written = -1;
        do {
            written = pwritev(m_fd, vectors.data(), static_cast<int>(vectors.size()),
                              static_cast<off_t>(start));
        } while (written < 0 && errno == EINTR);
        if (written < 0)
            return false;
        // A short write: the rest piece by piece.
        uint64_t skip = static_cast<uint64_t>(written);
        // skip is what has been written and total what the segments from n on hold. If 700 of 3 *
        // 512 bytes were written, the first segment leaves skip at 188, the second is written from
        // its byte 188 on, and the third in full. After a complete write skip equals total and the
        // loop does not run.
        for (size_t n = i; skip < total && n < j; ++n) {
            const CSegment& segment = segments[n];
            if (skip >= segment.m_length) {
                skip -= segment.m_length;
                total -= segment.m_length;
                continue;
            }
            if (!WriteBytes(segment.m_offset + skip, segment.m_pData + skip,
                            static_cast<uint32_t>(segment.m_length - skip)))
                return false;
            total -= segment.m_length;
            skip = 0;
        }
        i = j;
    }
    return true;
}

bool CSSFile::WriteOutOfMiniStream(uint32_t index, uint32_t offset, const uint8_t* pData,
                                   uint32_t length)
{
    // The old content and the new data go to new ordinary sectors; the entry
    // switches to them and the mini sectors are released in the same call.
    const CCfDirEntry old = m_dir[index];
    m_chains.erase(kScratchChainKey);
    uint32_t start = kCfEndOfChain;
    std::vector<uint8_t> buffer(4096);
    bool ok = true;
    // Each block is appended by passing the position as both old size and offset. ReadMini sees
    // the old content on disk, which this call has not changed. The buffer is used again for every
    // block, so nothing may be borrowed from it; the caller's data below may.
    for (uint32_t position = 0; ok && position < old.m_size;) {
        const uint32_t count = std::min<uint32_t>(4096, old.m_size - position);
        uint32_t got = 0;
        ok = ReadMini(old, position, buffer.data(), count, got) == 1 &&
             WriteRegular(kScratchChainKey, start, position, position, buffer.data(), count, false);
        position += count;
    }
    if (!ok || !WriteRegular(kScratchChainKey, start, old.m_size, offset, pData, length, true))
        return false;
    m_dir[index].m_start = start;
    // The sum cannot overflow, as WriteStream has checked the end already.
    m_dir[index].m_size = std::max(old.m_size, offset + length);
    PutDirEntry(index);
    uint32_t current = old.m_start;
    // The next link is read before the entry is freed. The end mark lies beyond the table and
    // stops the loop, and the step count stops it on a loop of links.
    for (size_t steps = 0; current < m_miniFat.size() && steps <= m_miniFat.size(); ++steps) {
        const uint32_t next = m_miniFat[current];
        SetMiniFATEntry(current, kCfFreeSect);
        current = next;
    }
    const auto it = m_chains.find(kScratchChainKey);
    if (it != m_chains.end()) {
        // The new chain is kept under the stream's own key, so that its next use need not walk the
        // FAT. It is moved out first because the erase destroys the map's copy.
        CChain moved = std::move(it->second);
        m_chains.erase(it);
        m_chains[index] = std::move(moved);
    }
    return true;
}

// The result is 64 bits wide so that -1 cannot be mistaken for a size, which may be as high as
// 4294967295.
int64_t CSSFile::GetStreamSize(int32_t index) const
{
    if (index < 0 || static_cast<uint32_t>(index) >= DirCount())
        return -1;
    const CCfDirEntry entry = DirAt(static_cast<uint32_t>(index));
    return entry.m_type == kCfTypeStream ? static_cast<int64_t>(entry.m_size) : -1;
}

// Empties a stream but keeps its entry, and writes the change before it returns.
int CSSFile::FreeStreamChain(int32_t index)
{
    if (!IsOpen() || m_readOnly || index < 0 || static_cast<uint32_t>(index) >= m_dir.size())
        return -1;
    return Finish(FreeChainOf(static_cast<uint32_t>(index)) == 1) ? 1 : -1;
}

// Releases the sectors in memory only; the caller has to end with Finish. The bytes stay on disk,
// which is why new sectors are always written whole.
int CSSFile::FreeChainOf(uint32_t index)
{
    CCfDirEntry& entry = m_dir[index];
    if (entry.m_type != kCfTypeStream)
        return -1;
    // The whole chain is checked before a link is freed: a damaged chain may
    // lead into the tables or another stream, whose sectors must stay in use.
    const bool mini = entry.m_size < m_header.m_miniStreamCutoff;
    std::vector<uint32_t> sectors;
    if (mini) {
        if (!MiniChain(entry.m_start, UINT32_MAX, false, sectors))
            return -1;
    } else {
        const CChain* pChain = GetChain(index, entry.m_start, UINT32_MAX);
        // An incomplete list would leave the rest of the chain marked as used with nothing
        // referring to it.
        if (pChain == nullptr || !pChain->m_complete)
            return -1;
        sectors = pChain->m_sectors;
    }
    for (const uint32_t s : sectors) {
        if (mini)
            SetMiniFATEntry(s, kCfFreeSect);
        else
            SetFATEntry(s, kCfFreeSect);
    }
    entry.m_start = kCfEndOfChain;
    entry.m_size = 0;
    PutDirEntry(index);
    m_chains.erase(index);
    return 1;
}

// ----- the directory --------------------------------------------------------------

int32_t CSSFile::FindEntry(std::string_view path) const
{
    // An empty path means the root, which has index 0.
    if (path.empty())
        return 0;
    if (IsValidStoragePath(path) != 1 || DirCount() == 0)
        return -1;
    const CSiblingTree::CEntries dir = Entries();
    uint32_t storage = 0;
    // Goes down one path component per round. PathComponent gives 2 while more components follow
    // and 1 for the last one; any other value ends the search. Each component is looked up among
    // the children of the storage found before it.
    for (int n = 1;; ++n) {
        CEntryName name{};
        const int more = PathComponent(path, n, name);
        if (more != 1 && more != 2)
            return -1;
        uint32_t found = kCfNoEntry;
        if (!CSiblingTree::Find(dir, storage, KeyFromName(name), found) || found == kCfNoEntry)
            return -1;
        if (more == 1)
            return static_cast<int32_t>(found);
        if (dir.m_at(found).m_type != kCfTypeStorage)
            return -1;
        storage = found;
    }
}

int32_t CSSFile::FindStorage(std::string_view path) const
{
    const int32_t index = FindEntry(path);
    if (index < 0)
        return -1;
    const uint8_t type = DirAt(static_cast<uint32_t>(index)).m_type;
    // The root has a type of its own, so it is accepted by its index.
    return (index == 0 || type == kCfTypeStorage) ? index : -1;
}

// Finds or creates the entry and, on the way, every missing storage above it. One that already
// exists with the wanted type is returned as it is; another type is an error. All of this happens
// in memory, so the caller ends with Finish.
int32_t CSSFile::CreateEntry(std::string_view path, uint8_t type)
{
    if (IsValidStoragePath(path) != 1)
        return -1;
    uint32_t storage = 0;
    for (int n = 1;; ++n) {
        CEntryName name{};
        const int more = PathComponent(path, n, name);
        if (more != 1 && more != 2)
            return -1;
        const uint8_t wanted = more == 1 ? type : kCfTypeStorage;
        uint32_t found = kCfNoEntry;
        if (!CSiblingTree::Find(m_dir, storage, KeyFromName(name), found))
            return -1;
        if (found == kCfNoEntry) {
            if (!AllocDirEntry(name, wanted, found))
                return -1;
            CSiblingTree tree(m_dir, storage);
            const bool linked = tree.Insert(found);
            // Inserting may change links or colours of other entries too, and each of them has to
            // be written, also when the insertion failed.
            for (const uint32_t changed : tree.Changed())
                PutDirEntry(changed);
            if (!linked) {
                m_dir[found] = CCfDirEntry::Empty();
                PutDirEntry(found);
                m_freeEntries.push_front(found);
                return -1;
            }
        } else if (m_dir[found].m_type != wanted) {
            return -1;
        }
        if (more == 1)
            return static_cast<int32_t>(found);
        storage = found;
    }
}

bool CSSFile::AllocDirEntry(const CEntryName& name, uint8_t type, uint32_t& index)
{
    CCfDirEntry entry = KeyFromName(name);
    entry.m_type = type;
    entry.m_colour = kCfRed;
    entry.m_start = kCfEndOfChain;
    // A queued index is used only if its slot is still empty; others are dropped from the queue.
    while (!m_freeEntries.empty()) {
        const uint32_t candidate = m_freeEntries.front();
        m_freeEntries.pop_front();
        if (candidate < m_dir.size() && m_dir[candidate].m_type == kCfTypeEmpty) {
            index = candidate;
            m_dir[index] = entry;
            // A removed stream may have had this index, and its cached sector list must not serve
            // the new entry.
            m_chains.erase(index);
            PutDirEntry(index);
            return true;
        }
    }
    const uint32_t perSector = m_sectorSize / kCfDirEntrySize;
    // Indexes are returned as int32_t, with negative values for errors, so they have to stay below
    // 2^31.
    if (m_dir.size() + perSector > 0x7FFFFFFF)
        return false;
    uint32_t sector = 0;
    if (!AllocSector(0, sector))
        return false;
    SetFATEntry(m_dirSectors.back(), sector);
    m_dirSectors.push_back(sector);
    MarkSector(sector, SectorUse::Table);
    if (m_sectorShift == 12) {
        m_header.m_dirSectorCount = static_cast<uint32_t>(m_dirSectors.size());
        m_headerDirty = true;
    }
    index = static_cast<uint32_t>(m_dir.size());
    m_dir.push_back(entry);
    // The new entry takes the first slot of the new sector, and the others, three with 512-byte
    // sectors, are queued for later use.
    for (uint32_t i = 1; i < perSector; ++i) {
        m_freeEntries.push_back(static_cast<uint32_t>(m_dir.size()));
        m_dir.push_back(CCfDirEntry::Empty());
    }
    m_chains.erase(index);
    PutDirEntry(index);
    return true;
}

// Also succeeds when the storage is already there, and creates missing parents, as CreateEntry
// does.
int CSSFile::CreateStorage(std::string_view path)
{
    if (!IsOpen() || m_readOnly)
        return -1;
    return Finish(CreateEntry(path, kCfTypeStorage) >= 0) ? 1 : -1;
}

int CSSFile::IsStorage(std::string_view path) const
{
    return IsOpen() && FindStorage(path) >= 0 ? 1 : -1;
}

// Adds the names of one type to names, in the order of the sibling tree. On -1 the list is left as
// it was.
int CSSFile::ListEntries(std::string_view path, uint8_t type, std::vector<std::string>& names) const
{
    if (!IsOpen())
        return -1;
    const int32_t storage = FindStorage(path);
    std::vector<uint32_t> entries;
    const CSiblingTree::CEntries dir = Entries();
    if (storage < 0 || !CSiblingTree::InOrder(dir, static_cast<uint32_t>(storage), entries))
        return -1;
    // Counted first, so the list is made once at its size: grown by doubling,
    // it would briefly hold one and a half copies of a long list.
    std::vector<uint32_t> wanted;
    wanted.reserve(entries.size());
    for (const uint32_t index : entries) {
        if (dir.m_at(index).m_type == type)
            wanted.push_back(index);
    }
    // The full index list is given back before the names are built, so that both are not held
    // together.
    std::vector<uint32_t>().swap(entries);
    names.reserve(names.size() + wanted.size());
    for (const uint32_t index : wanted)
        names.push_back(EntryName(dir.m_at(index)));
    return 1;
}

int CSSFile::BeginStorageWalk(std::string_view path, CStorageWalk& walk) const
{
    if (!IsOpen())
        return -1;
    const int32_t storage = FindStorage(path);
    if (storage < 0)
        return -1;
    // A first pass checks the whole tree; the second hands out the names.
    const CSiblingTree::CEntries dir = Entries();
    CSiblingTree::CInOrderWalk check(static_cast<uint32_t>(storage));
    uint32_t entry = kCfNoEntry;
    int step = 0;
    while ((step = check.Next(dir, entry)) == 1) {
    }
    // A step of 0 is the proper end of the walk. A damaged tree is thus reported here, before the
    // caller has been given any name, and walk is left unchanged.
    if (step != 0)
        return -1;
    walk.m_walk = CSiblingTree::CInOrderWalk(static_cast<uint32_t>(storage));
    return 1;
}

// Skips entries that are not storages. The result is 1 with a name, 0 at the end, or the walk's
// own error value.
int CSSFile::NextStorage(CStorageWalk& walk, std::string& name) const
{
    if (!IsOpen())
        return -1;
    const CSiblingTree::CEntries dir = Entries();
    uint32_t entry = kCfNoEntry;
    int step = 0;
    while ((step = walk.m_walk.Next(dir, entry)) == 1) {
        const CCfDirEntry found = dir.m_at(entry);
        if (found.m_type == kCfTypeStorage) {
            name = EntryName(found);
            return 1;
        }
    }
    return step;
}

int CSSFile::ListStorages(std::string_view path, std::vector<std::string>& names) const
{
    return ListEntries(path, kCfTypeStorage, names);
}

int CSSFile::ListStreams(std::string_view path, std::vector<std::string>& names)
{
    CSSFileLock lock(*this);
    return ListEntries(path, kCfTypeStream, names);
}

// Finish runs even when the removal was refused, and then reloads the tables, so a removal that
// stopped half-way leaves no trace.
int CSSFile::RemoveEntry(std::string_view path)
{
    return Finish(RemoveEntryLocked(path) == 1) ? 1 : -1;
}

// Removes one entry in memory. What a storage contains is not looked at here, so RemoveTree takes
// its contents away first.
int CSSFile::RemoveEntryLocked(std::string_view path)
{
    if (!IsOpen() || m_readOnly || IsValidStoragePath(path) != 1)
        return -1;
    const int32_t found = FindEntry(path);
    const int32_t storage = FindStorage(ParentPath(path));
    // Index 0 is refused along with "not found", as the root cannot be removed.
    if (found <= 0 || storage < 0)
        return -1;
    const uint32_t index = static_cast<uint32_t>(found);
    if (m_dir[index].m_type == kCfTypeStream && FreeChainOf(index) != 1)
        return -1;
    CSiblingTree tree(m_dir, static_cast<uint32_t>(storage));
    const bool unlinked = tree.Remove(index);
    for (const uint32_t changed : tree.Changed())
        PutDirEntry(changed);
    if (!unlinked)
        return -1;
    m_dir[index] = CCfDirEntry::Empty();
    PutDirEntry(index);
    m_freeEntries.push_front(index);
    m_chains.erase(index);
    return 1;
}

int CSSFile::RemoveTree(std::string_view path)
{
    // Nested storages of a damaged file may lead back to their own parent.
    struct CRemover
    {
        CSSFile& m_file;
        // Works from the bottom up: nested storages, then streams, then the storage itself. The
        // names are collected first, because every removal changes the directory. Each removal is
        // written on its own, so a failure part-way leaves the earlier ones done. A path that
        // names a stream fails at the listing.
        int Remove(const std::string& path, uint32_t depth)
        {
            std::vector<std::string> storages;
            std::vector<std::string> streams;
            if (depth > kMaxTreeDepth || m_file.ListEntries(path, kCfTypeStorage, storages) != 1 ||
                m_file.ListEntries(path, kCfTypeStream, streams) != 1)
                return -1;
            for (const std::string& name : storages) {
                if (Remove(path + "/" + name, depth + 1) != 1)
                    return -1;
            }
            for (const std::string& name : streams) {
                if (m_file.RemoveEntry(path + "/" + name) != 1)
                    return -1;
            }
            return m_file.RemoveEntry(path);
        }
    };
    if (!IsOpen() || m_readOnly || IsValidStoragePath(path) != 1)
        return -1;
    CRemover remover{*this};
    return remover.Remove(std::string(path), 0);
}

// Gives the entry in its form on disk, encoded again from the decoded one.
int CSSFile::GetDirEntry(uint32_t index, std::array<uint8_t, kCfDirEntrySize>& entry) const
{
    if (index >= DirCount())
        return -1;
    DirAt(index).Encode(entry.data());
    return 1;
}

void CSSFile::SwapHeader(uint8_t* pHeader)
{
    // Turns the byte order of the header's numbers in place: two-byte fields from byte 24 to 35,
    // then four-byte fields up to the end of the DIFAT list at 76 + 4 * 109 = 512. The first 24
    // bytes stay as they are.
    for (uint32_t at = 24; at < 36; at += 2)
        std::swap(pHeader[at], pHeader[at + 1]);
    for (uint32_t at = 36; at < 76 + 4 * kCfHeaderDifatSlots; at += 4)
        swapBytes4(pHeader + at, pHeader + at);
}

// ----- free functions -------------------------------------------------------------

int IsCompoundFile(const std::string& path)
{
    // Gives 1 for a file with the signature, 0 for another file, and -1 for one that cannot be
    // opened or has fewer than 8 bytes. Only the signature is looked at, so 1 does not mean that
    // the document can be opened.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::array<uint8_t, 8> signature{};
    size_t got = 0;
    while (got < signature.size()) {
        const ssize_t n = read(fd, signature.data() + got, signature.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (got < signature.size())
        return -1;
    return std::equal(signature.begin(), signature.end(), kCfSignature) ? 1 : 0;
}

bool HasCompoundSignature(const std::string& path)
{
    // Compared with 1, since the -1 of an unreadable file would otherwise count as true.
    return IsCompoundFile(path) == 1;
}
