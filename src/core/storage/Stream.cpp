#include "core/storage/Stream.h"

#include "core/storage/Preferences.h"
#include "core/storage/SSFile.h"
#include "core/storage/StringHelpers.h"
#include "platform/FileOpen.h"
#include "util/ByteOrder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Owned memory buffers start at this size.  A write past the capacity grows
// the buffer to at least half as much again, so that many small writes into a
// large stream move its bytes only a few times in all.
constexpr uint32_t kMemoryBlock = 60000;
// The most bytes one write to a file hands the system.  A write of many
// megabytes was copied into the page cache up to fifteen times slower per
// byte than writes of a megabyte (the kernel fills large folios for it), so
// a large molecule's save took longer per atom than a small one's.
constexpr uint32_t kFileWritePiece = 1U << 20;

// The capacity an owned buffer grows to so that `needed` bytes (at most
// UINT32_MAX) fit; never more than the 32-bit counters can hold.
uint64_t GrownCapacity(uint64_t capacity, uint64_t needed)
{
    const uint64_t wanted = std::max(needed + kMemoryBlock, capacity + capacity / 2);
    return std::min<uint64_t>(wanted, UINT32_MAX);
}

// The C library mode for a stream mode (without 's'), or null when unknown.
const char* FileModeFor(const std::string& mode)
{
    static const std::pair<const char*, const char*> kModes[] = {
        {"r", "rb"}, {"rb", "rb"}, {"r+", "rb+"}, {"rb+", "rb+"},
        {"w", "wb"}, {"wb", "wb"}, {"w+", "wb+"}, {"wb+", "wb+"},
        {"a", "ab"}, {"ab", "ab"}, {"a+", "ab+"}, {"ab+", "ab+"}};
    for (const auto& [given, used] : kModes) {
        if (mode == given)
            return used;
    }
    return nullptr;
}

// Index of the first CR or LF in [p, p + n), or n when there is none.  Two
// memchr passes beat a byte loop on long lines.
std::size_t FindLineEnd(const char* p, std::size_t n)
{
    const void* pLf = std::memchr(p, '\n', n);
    std::size_t limit = pLf != nullptr ? static_cast<const char*>(pLf) - p : n;
    const void* pCr = std::memchr(p, '\r', limit);
    return pCr != nullptr ? static_cast<const char*>(pCr) - p : limit;
}

template <std::size_t Width> uint32_t ReadSwapped(CStream& stream, void* pValues, uint32_t count)
{
    static_assert(Width == 4 || Width == 8, "4- or 8-byte values only");
    if (pValues == nullptr || count > UINT32_MAX / Width)
        return 0;
    uint32_t elements = stream.Read(pValues, static_cast<uint32_t>(count * Width)) / Width;
    auto* pBytes = static_cast<unsigned char*>(pValues);
    for (uint32_t i = 0; i < elements; ++i, pBytes += Width) {
        if constexpr (Width == 4)
            swapBytes4(pBytes, pBytes);
        else
            swapBytes8(pBytes, pBytes);
    }
    return elements;
}

} // namespace

CStream::CStream()
{
    SetLineEnd(GetPreferences().m_endOfLine);
}

CStream::~CStream()
{
    Close();
}

CStream::CStream(CStream&& other) noexcept
{
    MoveFrom(other);
}

CStream& CStream::operator=(CStream&& other) noexcept
{
    if (this != &other) {
        Close();
        MoveFrom(other);
    }
    return *this;
}

void CStream::MoveFrom(CStream& other) noexcept
{
    m_pSSFile = std::exchange(other.m_pSSFile, nullptr);
    m_streamId = std::exchange(other.m_streamId, -1);
    m_access = std::exchange(other.m_access, 0);
    m_pFile = std::move(other.m_pFile);
    m_pOwnedData = std::move(other.m_pOwnedData);
    m_pData = std::exchange(other.m_pData, nullptr);
    m_capacity = std::exchange(other.m_capacity, 0);
    m_size = std::exchange(other.m_size, 0);
    m_position = std::exchange(other.m_position, 0);
    m_lineBuffer = other.m_lineBuffer;
    m_lineCount = std::exchange(other.m_lineCount, 0);
    m_linePos = std::exchange(other.m_linePos, 0);
    m_offset = std::exchange(other.m_offset, 0);
    m_lineEnd = other.m_lineEnd;
    m_writeFailed = std::exchange(other.m_writeFailed, false);
}

bool CStream::OpenFile(const std::string& path, const std::string& mode)
{
    std::string plainMode = mode;
    int shareFlag = RemoveChar(plainMode, 's') > 0 ? _SH_DENYWR : _SH_DENYNO;
    const char* pFileMode = FileModeFor(plainMode);
    if (pFileMode == nullptr)
        return false;
    // Pending writes reach the disk before the file may be opened again.
    Flush();
    FILE* pFile = KV_fsopen(path.c_str(), pFileMode, shareFlag);
    if (pFile == nullptr)
        return false;
    Close();
    m_pFile.reset(pFile);
    return true;
}

bool CStream::AdoptFile(FILE* pFile)
{
    if (pFile == nullptr)
        return false;
    Close();
    m_pFile.reset(pFile);
    return true;
}

bool CStream::OpenMemory()
{
    auto* pData = static_cast<uint8_t*>(std::malloc(kMemoryBlock));
    if (pData == nullptr)
        return false;
    Close();
    pData[0] = 0;
    m_pOwnedData.reset(pData);
    m_pData = pData;
    m_capacity = kMemoryBlock;
    return true;
}

bool CStream::AttachBuffer(void* pBuffer, const std::string& mode, uint32_t length)
{
    const bool writing = mode == "w" || mode == "wb" || mode == "w+" || mode == "wb+";
    const bool reading = mode == "r" || mode == "rb" || mode == "r+" || mode == "rb+";
    if (pBuffer == nullptr || (!writing && !reading))
        return false;
    Close();
    m_pData = static_cast<uint8_t*>(pBuffer);
    m_capacity = length;
    m_size = writing ? 0 : length;
    return true;
}

bool CStream::OpenStorageStream(const std::string& path, const std::string& mode, CSSFile* pFile)
{
    if (pFile == nullptr)
        return false;
    AccessFlags access = 0;
    if (CSSFile::ModeToAccess(mode, access) != 1)
        return false;
    int32_t id = -1;
    {
        CSSFileLock lock(*pFile);
        id = pFile->OpenStream(path, access);
    }
    if (id < 0)
        return false; // the stream keeps what it had open
    Close();
    m_pSSFile = pFile;
    m_streamId = id;
    m_access = access;
    m_offset = 0;
    DropLineBuffer();
    return true;
}

void CStream::Close()
{
    // The engine's stream needs no closing call; the file itself belongs to
    // its CFileHandle and is only forgotten here.
    m_pSSFile = nullptr;
    m_streamId = -1;
    m_access = 0;
    m_offset = 0;
    m_pFile.reset();
    m_pOwnedData.reset();
    m_pData = nullptr;
    m_capacity = 0;
    m_size = 0;
    m_position = 0;
    m_writeFailed = false;
    DropLineBuffer();
    SetLineEnd(GetPreferences().m_endOfLine);
}

bool CStream::CloseChecked()
{
    bool ok = !m_writeFailed;
    if (m_pFile) {
        // Bytes the FILE still buffers reach the file only now: this is where
        // a full disk or a file-size limit shows for a small stream.
        ok = std::fflush(m_pFile.get()) == 0 && std::ferror(m_pFile.get()) == 0 && ok;
        ok = std::fclose(m_pFile.release()) == 0 && ok;
    }
    Close();
    return ok;
}

int32_t CStream::ReadAheadBytes() const
{
    return std::max<int32_t>(m_lineCount - m_linePos, 0);
}

uint32_t CStream::TakeReadAhead(void* pBuffer, uint32_t length)
{
    const auto count = static_cast<uint32_t>(std::min<int64_t>(length, ReadAheadBytes()));
    if (count > 0) {
        std::memcpy(pBuffer, m_lineBuffer.data() + m_linePos, count);
        m_linePos += static_cast<int32_t>(count);
    }
    return count;
}

void CStream::DropLineBuffer()
{
    m_lineCount = 0;
    m_linePos = 0;
}

uint32_t CStream::Read(void* pBuffer, uint32_t length)
{
    if (pBuffer == nullptr || length == 0)
        return 0;
    if (m_pSSFile != nullptr) {
        if ((m_access & kAccessRead) == 0 || m_offset < 0)
            return 0;
        const uint32_t fromAhead = TakeReadAhead(pBuffer, length);
        // The back end moves past the read-ahead, which no longer ends where it is.
        if (fromAhead < length)
            DropLineBuffer();
        // The offset stays a 32-bit signed number.
        const uint32_t rest =
            std::min<uint32_t>(length - fromAhead, static_cast<uint32_t>(INT32_MAX - m_offset));
        uint32_t done = 0;
        CSSFileLock lock(*m_pSSFile);
        if (rest > 0 &&
            m_pSSFile->ReadStream(m_streamId, static_cast<uint32_t>(m_offset),
                                  static_cast<char*>(pBuffer) + fromAhead, rest, done) < 0)
            return fromAhead;
        m_offset += static_cast<int32_t>(done);
        return fromAhead + done;
    }
    if (m_pFile) {
        const uint32_t fromAhead = TakeReadAhead(pBuffer, length);
        if (fromAhead < length)
            DropLineBuffer();
        return fromAhead + static_cast<uint32_t>(std::fread(static_cast<char*>(pBuffer) + fromAhead,
                                                            1, length - fromAhead, m_pFile.get()));
    }
    if (m_pData != nullptr) {
        if (m_position >= m_size)
            return 0;
        uint32_t count = std::min(length, m_size - m_position);
        std::memcpy(pBuffer, m_pData + m_position, count);
        m_position += count;
        return count;
    }
    return 0;
}

bool CStream::Write(const void* pData, uint32_t length)
{
    const bool written = WriteToBackEnd(pData, length);
    m_writeFailed = m_writeFailed || !written;
    return written;
}

bool CStream::WriteAt(int64_t offset, const void* pData, uint32_t length)
{
    const bool memory = m_pSSFile == nullptr && !m_pFile && m_pData != nullptr;
    const uint32_t size = m_size;
    const bool written = offset >= 0 && offset <= INT32_MAX &&
                         Seek(static_cast<int32_t>(offset), SEEK_SET) == 0 &&
                         WriteToBackEnd(pData, length);
    if (written && memory)
        m_size = std::max(m_size, size);
    m_writeFailed = m_writeFailed || !written;
    return written;
}

bool CStream::WriteToBackEnd(const void* pData, uint32_t length)
{
    if (pData == nullptr && length > 0)
        return false;
    if (m_pSSFile != nullptr) {
        // After GetLine the offset is ahead of the logical position: write there.
        m_offset -= ReadAheadBytes();
        DropLineBuffer();
        if ((m_access & kAccessWrite) == 0 || m_offset < 0 ||
            static_cast<int64_t>(m_offset) + length > INT32_MAX)
            return false;
        uint32_t done = 0;
        CSSFileLock lock(*m_pSSFile);
        const bool written = m_pSSFile->WriteStream(m_streamId, static_cast<uint32_t>(m_offset),
                                                    pData, length, done) >= 0;
        m_offset += static_cast<int32_t>(done);
        return written && done == length;
    }
    if (m_pFile)
        return FileWrite(pData, length);
    if (m_pData != nullptr)
        return MemoryWrite(pData, length, false);
    return false;
}

bool CStream::FileWrite(const void* pData, uint32_t length)
{
    // After GetLine the FILE is ahead of the logical position: write there.
    const int32_t unread = ReadAheadBytes();
    if (unread > 0 && std::fseek(m_pFile.get(), -static_cast<long>(unread), SEEK_CUR) != 0)
        return false;
    DropLineBuffer();
    const auto* pBytes = static_cast<const char*>(pData);
    while (length > 0) {
        const uint32_t piece = std::min(length, kFileWritePiece);
        if (std::fwrite(pBytes, 1, piece, m_pFile.get()) != piece)
            return false;
        pBytes += piece;
        length -= piece;
    }
    return true;
}

bool CStream::EnsureMemory(uint64_t needed)
{
    if (needed <= m_capacity)
        return true;
    if (!m_pOwnedData) // a borrowed buffer never grows
        return false;
    // A position moved past the capacity by Seek is covered: `needed` counts from 0.
    return needed <= UINT32_MAX && ResizeMemory(GrownCapacity(m_capacity, needed));
}

bool CStream::MemoryWrite(const void* pData, uint32_t length, bool terminate)
{
    uint64_t end = static_cast<uint64_t>(m_position) + length;
    if (end > UINT32_MAX || !EnsureMemory(end + (terminate ? 1 : 0)))
        return false;
    if (m_position > m_size)
        std::memset(m_pData + m_size, 0, m_position - m_size);
    if (length > 0)
        std::memcpy(m_pData + m_position, pData, length);
    m_position = static_cast<uint32_t>(end);
    m_size = m_position;
    if (terminate)
        m_pData[m_position] = 0;
    return true;
}

uint8_t* CStream::GrowMemory(uint32_t additional)
{
    const uint64_t newCapacity = static_cast<uint64_t>(m_capacity) + additional + kMemoryBlock;
    return newCapacity <= UINT32_MAX && ResizeMemory(newCapacity) ? m_pData : nullptr;
}

bool CStream::ResizeMemory(uint64_t newCapacity)
{
    if (!m_pOwnedData || m_pSSFile != nullptr || m_pFile || newCapacity > UINT32_MAX ||
        newCapacity < m_capacity)
        return false;
    auto* pData = static_cast<uint8_t*>(std::realloc(m_pOwnedData.get(), newCapacity));
    if (pData == nullptr)
        return false;
    (void)m_pOwnedData.release(); // realloc has taken it
    m_pOwnedData.reset(pData);
    m_pData = pData;
    m_capacity = static_cast<uint32_t>(newCapacity);
    return true;
}

void CStream::DetachData()
{
    (void)m_pOwnedData.release(); // now the caller's
    m_pData = nullptr;
    m_capacity = 0;
    m_size = 0;
    m_position = 0;
}

bool CStream::WriteText(std::string text)
{
    if (m_lineEnd != "\n")
        ReplaceAll(text, "\n", m_lineEnd);
    if (m_pSSFile == nullptr && !m_pFile && m_pData != nullptr) {
        const bool written = MemoryWrite(text.data(), static_cast<uint32_t>(text.size()), true);
        m_writeFailed = m_writeFailed || !written;
        return written;
    }
    return Write(text.data(), static_cast<uint32_t>(text.size()));
}

bool CStream::WriteLine(const std::string& text)
{
    return WriteText(text) && WriteText("\n");
}

int32_t CStream::RefillLineBuffer()
{
    m_linePos = 0;
    m_lineCount = 0;
    if (m_pSSFile != nullptr) {
        if (m_offset < 0)
            return -1;
        const uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(kLineBufferSize),
                                                   static_cast<uint32_t>(INT32_MAX - m_offset));
        uint32_t done = 0;
        CSSFileLock lock(*m_pSSFile);
        if (m_pSSFile->ReadStream(m_streamId, static_cast<uint32_t>(m_offset), m_lineBuffer.data(),
                                  length, done) < 0)
            return -1;
        m_offset += static_cast<int32_t>(done);
        m_lineCount = static_cast<int32_t>(done);
        return m_lineCount;
    }
    if (m_pFile) {
        m_lineCount = static_cast<int32_t>(
            std::fread(m_lineBuffer.data(), 1, m_lineBuffer.size(), m_pFile.get()));
    }
    return m_lineCount;
}

bool CStream::GetLine(char* pBuffer, int32_t size)
{
    if (pBuffer == nullptr || size <= 0)
        return false;
    pBuffer[0] = 0;
    const std::size_t maxChars = static_cast<std::size_t>(size) - 1;
    std::size_t count = 0;

    if (m_pSSFile != nullptr && (m_access & kAccessRead) == 0)
        return false;
    if (m_pSSFile != nullptr || m_pFile) {
        while (count < maxChars) {
            if (m_linePos >= m_lineCount) {
                int32_t refilled = RefillLineBuffer();
                if (refilled < 0)
                    return false;
                if (refilled == 0)
                    break;
            }
            const char* p = m_lineBuffer.data() + m_linePos;
            std::size_t avail = std::min<std::size_t>(m_lineCount - m_linePos, maxChars - count);
            std::size_t n = FindLineEnd(p, avail);
            std::memcpy(pBuffer + count, p, n);
            count += n;
            m_linePos += static_cast<int32_t>(n);
            if (n < avail) {
                const bool cr = p[n] == '\r';
                ++m_linePos;
                pBuffer[count++] = '\n';
                // A CR at the end of one refill may pair with a LF at the start of the next.
                if (cr && (m_linePos < m_lineCount || RefillLineBuffer() > 0) &&
                    m_lineBuffer[m_linePos] == '\n')
                    ++m_linePos;
                break;
            }
        }
    } else if (m_pData != nullptr) {
        if (m_position < m_size) {
            const char* p = reinterpret_cast<const char*>(m_pData) + m_position;
            std::size_t avail = std::min<std::size_t>(m_size - m_position, maxChars);
            std::size_t n = FindLineEnd(p, avail);
            std::memcpy(pBuffer, p, n);
            count = n;
            m_position += static_cast<uint32_t>(n);
            if (n < avail) {
                const bool cr = p[n] == '\r';
                ++m_position;
                pBuffer[count++] = '\n';
                if (cr && m_position < m_size && m_pData[m_position] == '\n')
                    ++m_position;
            }
        }
    } else {
        return false;
    }
    pBuffer[count] = 0;
    return count > 0;
}

bool CStream::ReadLine(std::string& line)
{
    std::array<char, kLineBufferSize> buffer;
    if (!GetLine(buffer.data(), static_cast<int32_t>(buffer.size())))
        return false;
    line.assign(buffer.data());
    return true;
}

bool CStream::ReadWholeLine(std::string& line)
{
    line.clear();
    std::array<char, kLineBufferSize> buffer;
    // A piece that fills the buffer without a line end is continued.
    while (GetLine(buffer.data(), static_cast<int32_t>(buffer.size()))) {
        line += buffer.data();
        if (!line.empty() && line.back() == '\n')
            return true;
    }
    return !line.empty();
}

bool CStream::SeekWithinReadAhead(int64_t position)
{
    // The read-ahead holds the bytes just before the back end's position.
    if (m_lineCount <= 0)
        return false;
    int64_t end = 0;
    if (m_pSSFile != nullptr) {
        end = m_offset;
    } else {
        const long tell = std::ftell(m_pFile.get());
        if (tell < 0)
            return false;
        end = tell;
    }
    // The end itself goes to the back end: a write that follows a read needs
    // the file positioned in between.
    const int64_t start = end - m_lineCount;
    if (position < start || position >= end)
        return false;
    m_linePos = static_cast<int32_t>(position - start);
    // As a seek would: a file read to its end may have grown since.
    if (m_pFile && std::feof(m_pFile.get()))
        std::clearerr(m_pFile.get());
    return true;
}

int32_t CStream::Seek(int32_t offset, int origin)
{
    // A line reader that looks ahead and comes back within what it has read
    // asks the back end for nothing.
    if ((m_pSSFile != nullptr || m_pFile) && (origin == SEEK_SET || origin == SEEK_CUR) &&
        SeekWithinReadAhead(static_cast<int64_t>(offset) +
                            (origin == SEEK_CUR ? GetReadOffset() : 0)))
        return 0;
    if (m_pSSFile != nullptr) {
        int64_t base = 0;
        if (origin == SEEK_CUR) {
            base = m_offset - ReadAheadBytes();
        } else if (origin == SEEK_END) {
            CSSFileLock lock(*m_pSSFile);
            base = std::max<int64_t>(m_pSSFile->GetStreamSize(m_streamId), 0);
        } else if (origin != SEEK_SET) {
            return 0;
        }
        const int64_t position = base + offset;
        if (position < 0 || position > INT32_MAX)
            return -1;
        m_offset = static_cast<int32_t>(position);
        // Line reads continue from the new offset.
        DropLineBuffer();
        return 0;
    }
    if (m_pFile) {
        long fileOffset = offset;
        if (origin == SEEK_CUR)
            fileOffset -= ReadAheadBytes();
        DropLineBuffer();
        return std::fseek(m_pFile.get(), fileOffset, origin);
    }
    if (m_pData != nullptr) {
        int64_t base = 0;
        if (origin == SEEK_CUR)
            base = m_position;
        else if (origin == SEEK_END)
            base = m_size;
        else if (origin != SEEK_SET)
            return -1;
        int64_t position = base + offset;
        if (position < 0 || position > UINT32_MAX)
            return -1;
        m_position = static_cast<uint32_t>(position);
        return 0;
    }
    return 1;
}

void CStream::Rewind()
{
    if (m_pSSFile != nullptr) // the engine's stream keeps its offset
        return;
    if (m_pFile) {
        DropLineBuffer();
        std::rewind(m_pFile.get());
    } else if (m_pData != nullptr) {
        m_position = 0;
    }
}

void CStream::Truncate()
{
    if (m_pSSFile != nullptr) // an engine stream is truncated by opening it with "w"
        return;
    if (m_pFile) {
        // Like a memory stream, the emptied file is written from its start.
        DropLineBuffer();
        std::fflush(m_pFile.get());
        if (ftruncate(fileno(m_pFile.get()), 0) == 0)
            std::rewind(m_pFile.get());
    } else if (m_pData != nullptr) {
        m_size = 0;
        m_position = 0;
    }
}

int32_t CStream::GetOffset() const
{
    if (m_pSSFile != nullptr)
        return m_offset;
    if (m_pFile)
        return static_cast<int32_t>(std::ftell(m_pFile.get()));
    if (m_pData != nullptr)
        return static_cast<int32_t>(m_position);
    return 1;
}

int32_t CStream::GetReadOffset() const
{
    // Bytes GetLine took ahead into the line buffer are not read yet.
    if (m_pSSFile != nullptr)
        return std::max<int32_t>(m_offset - ReadAheadBytes(), 0);
    if (m_pFile) {
        long offset = std::ftell(m_pFile.get()) - ReadAheadBytes();
        return offset > 0 ? static_cast<int32_t>(offset) : 0;
    }
    if (m_pData != nullptr)
        return static_cast<int32_t>(m_position);
    return 0;
}

int32_t CStream::GetSize()
{
    if (m_pSSFile != nullptr) {
        CSSFileLock lock(*m_pSSFile);
        const int64_t size = m_pSSFile->GetStreamSize(m_streamId);
        return size > INT32_MAX ? -1 : static_cast<int32_t>(size);
    }
    if (m_pFile) {
        // Writes still in the FILE's buffer count; a position past the end
        // (after a seek) does not.
        std::fflush(m_pFile.get());
        struct stat info
        {};
        if (fstat(fileno(m_pFile.get()), &info) != 0)
            return -1;
        return info.st_size > INT32_MAX ? -1 : static_cast<int32_t>(info.st_size);
    }
    if (m_pData != nullptr) // like the other back ends: -1 beyond what the result can hold
        return m_size > INT32_MAX ? -1 : static_cast<int32_t>(m_size);
    return -1;
}

uint32_t CStream::ReadDoublesSwapped(double* pValues, uint32_t count)
{
    return ReadSwapped<sizeof(double)>(*this, pValues, count);
}

uint32_t CStream::ReadFloatsSwapped(float* pValues, uint32_t count)
{
    return ReadSwapped<sizeof(float)>(*this, pValues, count);
}

uint32_t CStream::ReadIntsSwapped(int32_t* pValues, uint32_t count)
{
    return ReadSwapped<sizeof(int32_t)>(*this, pValues, count);
}

void CStream::Flush()
{
    if (m_pSSFile == nullptr && m_pFile && std::fflush(m_pFile.get()) != 0)
        m_writeFailed = true;
}

int CStream::HasError() const
{
    if (m_writeFailed)
        return 1;
    if (m_pSSFile == nullptr && m_pFile)
        return std::ferror(m_pFile.get());
    return 0;
}

int CStream::IsEof() const
{
    // Lines already read ahead are not at the end yet.
    if (m_pSSFile == nullptr && m_pFile && m_linePos >= m_lineCount)
        return std::feof(m_pFile.get());
    return 0;
}

void CStream::SetLineEnd(int type)
{
    m_lineEnd = type == 1 ? "\n" : type == 2 ? "\r" : "\r\n";
}
