#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

class CSSFile;
class CFileHandle;

// The one byte-stream abstraction: every reader and writer works on a CStream
// and does not care where the bytes live.  A stream has at most one back end,
// tested in this fixed order: a stream inside a compound file (m_pSSFile), an
// ordinary file (m_pFile), a memory buffer (m_pData).  A stream with none of
// them is not open.
//
// Ownership: the stream owns its FILE and an owned memory buffer (allocated
// with malloc).  It never owns the CSSFile, which belongs to the CFileHandle
// that must outlive the stream.  A borrowed buffer (AttachBuffer) stays the
// caller's.  DetachData hands an owned buffer to the caller, who frees it with
// free().
//
// A CStream is used by one thread at a time.  It is move-only.
class CStream
{
public:
    CStream();
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;
    CStream(CStream&& other) noexcept;
    CStream& operator=(CStream&& other) noexcept;

    // Opens an ordinary file.  Modes: "r", "rb", "r+", "rb+", "w", "wb", "w+",
    // "wb+", "a", "ab", "a+", "ab+", each optionally with 's' characters (which
    // select the deny-write share flag); files are always opened in binary.
    // Any other mode fails without touching the file system.  A stream that is
    // already open is closed first.
    [[nodiscard]] bool OpenFile(const std::string& path, const std::string& mode);
    // Opens a named stream of a document storage (directory store or compound
    // file).  Defined with the storage handle.
    [[nodiscard]] bool Open(const std::string& name, const std::string& mode, CFileHandle* pHandle);
    // Opens a stream inside a compound file; the file must outlive the stream.
    // A stream that is already open is closed first, but only once the new
    // stream is open: a failed open leaves it as it was.
    [[nodiscard]] bool OpenStorageStream(const std::string& path, const std::string& mode,
                                         CSSFile* pFile);
    // Takes an open FILE (a temporary file made by the platform layer, which
    // must not be opened again by name) as the file back end; false for null.
    [[nodiscard]] bool AdoptFile(FILE* pFile);
    // An owned, growable memory buffer of 60,000 bytes, empty.
    [[nodiscard]] bool OpenMemory();
    // Borrows the caller's buffer of `length` bytes, which must outlive the
    // stream's use of it.  Write modes ("w", "wb", "w+", "wb+") make it an
    // empty stream of that capacity; read modes ("r", "rb", "r+", "rb+") a
    // stream holding `length` bytes.  False for a null buffer or another mode
    // (the stream is then unchanged).
    [[nodiscard]] bool AttachBuffer(void* pBuffer, const std::string& mode, uint32_t length);
    // Closes the FILE, frees an owned buffer (unless detached), forgets the
    // compound file and resets every field, the line end from the preferences.
    void Close();
    // Close, telling whether everything written since the stream was opened
    // reached its back end: false after a short or failed write, or when
    // flushing or closing the file failed (a full disk, a file-size limit, an
    // I/O error).  A writer ends with this call, not with Close.
    [[nodiscard]] bool CloseChecked();

    // Raw read at the current position; the number of bytes read.
    uint32_t Read(void* pBuffer, uint32_t length);
    // Raw write at the current position; false unless every byte was written.
    // A memory write ends the data at the new position.
    [[nodiscard]] bool Write(const void* pData, uint32_t length);
    // Writes at `offset` from the stream's start and leaves the position after
    // the bytes: Seek then Write, except that a memory stream keeps its data
    // beyond them, as a file does.  A gap between the end and the offset reads
    // as zeros.  For writing the parts of a file out of order (not to a file
    // opened for appending).
    [[nodiscard]] bool WriteAt(int64_t offset, const void* pData, uint32_t length);
    // Writes text with every "\n" replaced by the line end.  A memory stream
    // also stores a NUL after the text (not counted in the size).
    [[nodiscard]] bool WriteText(std::string text);
    // WriteText of the text, then of "\n".
    [[nodiscard]] bool WriteLine(const std::string& text);
    // Reads one line into `pBuffer` (at most size - 1 characters and a NUL).
    // CR, LF and CR-LF end a line and are stored as one LF; a longer line is
    // cut and the rest is left for the next call.  False only when no
    // character could be read.
    [[nodiscard]] bool GetLine(char* pBuffer, int32_t size);
    // GetLine into a 2048-byte buffer, assigned to `line`.
    [[nodiscard]] bool ReadLine(std::string& line);
    // One whole line of any length, its end stored as one LF (none at the end
    // of the data).  False only when no character could be read.
    [[nodiscard]] bool ReadWholeLine(std::string& line);

    // Moves the position (origin SEEK_SET, SEEK_CUR or SEEK_END); 0 on success.
    int32_t Seek(int32_t offset, int origin);
    void Rewind();
    // Empties the stream (memory: size 0; file: truncated to 0 bytes).
    void Truncate();
    // Compound file: offset; file: ftell; memory: position; 1 when not open.
    int32_t GetOffset() const;
    // The logical read position, after the bytes consumed by GetLine.
    int32_t GetReadOffset() const;
    // Bytes in the stream; -1 when not open or unknown.
    int32_t GetSize();

    // The memory buffer; null for other back ends.  Not the caller's.
    uint8_t* GetData() const { return m_pData; }
    // Gives up the owned buffer (GetData before this): the caller frees it
    // with free().  The stream is left without a memory back end.
    void DetachData();
    // Grows an owned buffer to capacity + additional + 60,000 bytes; the new
    // buffer, or null for a borrowed buffer or a failed allocation (the old
    // buffer then stays in place).
    uint8_t* GrowMemory(uint32_t additional);

    // Read `count` big-endian values into host order; the number of complete
    // values read.
    uint32_t ReadDoublesSwapped(double* pValues, uint32_t count);
    uint32_t ReadFloatsSwapped(float* pValues, uint32_t count);
    uint32_t ReadIntsSwapped(int32_t* pValues, uint32_t count);

    void Flush();
    // Nonzero after a failed write (also one the FILE only reported when it
    // flushed) or a read error of the file.
    int HasError() const;
    int IsEof() const;
    // 1 gives "\n", 2 gives "\r", any other value "\r\n".
    void SetLineEnd(int type);

private:
    struct CFileCloser
    {
        void operator()(FILE* pFile) const { std::fclose(pFile); }
    };
    struct CFreeDeleter
    {
        void operator()(uint8_t* p) const { std::free(p); }
    };

    static constexpr std::size_t kLineBufferSize = 2048;

    bool WriteToBackEnd(const void* pData, uint32_t length);
    bool MemoryWrite(const void* pData, uint32_t length, bool terminate);
    bool EnsureMemory(uint64_t needed);
    // Reallocates an owned buffer to the capacity; false for a borrowed
    // buffer, a capacity below the present one or above UINT32_MAX, or a
    // failed allocation (the old buffer then stays in place).
    bool ResizeMemory(uint64_t newCapacity);
    bool FileWrite(const void* pData, uint32_t length);
    // Bytes now in the read-ahead buffer: 0 at the end of the data, -1 on a read error.
    int32_t RefillLineBuffer();
    void DropLineBuffer();
    // Bytes GetLine has read ahead of the logical position (file and
    // compound-file back ends).
    int32_t ReadAheadBytes() const;
    // Moves the logical position to a byte of the read-ahead (its end
    // included) without the back end; false where it lies outside.
    bool SeekWithinReadAhead(int64_t position);
    // Copies up to length read-ahead bytes and consumes them; the count.
    uint32_t TakeReadAhead(void* pBuffer, uint32_t length);
    void MoveFrom(CStream& other) noexcept;

    // Compound-file back end; the engine's branches use these.
    CSSFile* m_pSSFile = nullptr; // not owned
    int32_t m_streamId = -1;      // directory-entry index of the open stream
    uint32_t m_access = 0;        // AccessFlags: 1 truncate, 2 create, 4 write, 8 read
    // File back end.
    std::unique_ptr<FILE, CFileCloser> m_pFile;
    // Memory back end: m_pData views the buffer, which m_pOwnedData owns
    // (malloc) unless it is borrowed (AttachBuffer), when m_pOwnedData is null.
    std::unique_ptr<uint8_t, CFreeDeleter> m_pOwnedData;
    uint8_t* m_pData = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_size = 0;
    uint32_t m_position = 0;
    // Read-ahead of GetLine for the compound-file and file back ends.
    std::array<char, kLineBufferSize> m_lineBuffer{};
    int32_t m_lineCount = 0;
    int32_t m_linePos = 0;
    int32_t m_offset = 0; // byte offset in the compound-file stream
    std::string m_lineEnd;
    // A write since the stream was opened failed or was cut short.
    bool m_writeFailed = false;
};
