#pragma once

#include "core/storage/FreeDeleter.h"

#include <cstdint>
#include <optional>
#include <string>

class CFileHandle;
class CMsgStack;
class CStream;

// Life states of a blob.
constexpr int32_t BLOB_EMPTY = 0;    // nothing known
constexpr int32_t BLOB_STORED = 1;   // header read; the bytes are still in the stream
constexpr int32_t BLOB_LOADED = 2;   // the bytes are in memory (or there are none)
constexpr int32_t BLOB_UNPACKED = 3; // the unpacked copy on disk is authoritative
constexpr int32_t BLOB_DELETED = 4;  // removed; its stream goes at the next save

// One named block of bytes (a user's file embedded in a molecule), stored
// compressed in its own stream and read into memory only when needed.  A CRC-32
// of the bytes shows whether they changed since they were last read or written.
// Owned by CBinaryList.
class CBinary
{
public:
    // The molecule's CHANGE_EMBEDDED bit: the blob must be written again.
    static constexpr uint64_t kChangeEmbedded = 0x80000000;

    static constexpr uint32_t kCompressedStartId = 0xBD0005C0;
    static constexpr uint32_t kRawStartId = 0xBD0005A0;
    static constexpr uint32_t kHeaderId = 0xBD000490;
    static constexpr uint32_t kCompressedDataId = 0xBD0005D0;
    static constexpr uint32_t kRawDataId = 0xBD0005B0;
    static constexpr uint32_t kEndId = 0xBD0002A0;

    CBinary(const std::string& name, const std::string& streamName, int32_t state);
    CBinary(const CBinary&) = delete;
    CBinary& operator=(const CBinary&) = delete;

    // Drops the bytes; size, CRC and state 0.
    void Reset();

    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    const std::string& GetName() const { return m_name; }
    // Marks the blob modified when the name changes.
    void SetName(const std::string& name);
    const std::string& GetStreamName() const { return m_streamName; }
    void SetStreamName(const std::string& name) { m_streamName = name; }
    uint32_t GetSize() const { return m_size; }

    // The bytes, or null when they are not loaded; `size` is set either way.
    // The blob keeps them; a change made through the pointer is noticed by IsModified.
    uint8_t* GetData(uint32_t& size);
    // Takes a malloc'ed buffer (or null) of `size` bytes; CRC, state and flags stay.
    void SetData(CMallocPtr<uint8_t> pData, uint32_t size);
    // CRC-32 of the bytes held.
    uint32_t ComputeCrc() const;
    void SetFlags(uint32_t low, uint32_t high);
    // kChangeEmbedded when the flags are set or the bytes differ from the CRC;
    // otherwise 0.
    uint64_t IsModified();
    // Drops the bytes and goes back to BLOB_STORED; the size stays.
    void Unload();

    bool ExistsInStorage(CFileHandle& storage) const;
    // Reads the records up to the header: name, size and CRC.
    [[nodiscard]] bool ReadHeader(CStream& in, CMsgStack& messages);
    // Reads the bytes (compressed or raw data record) from the start of the stream.
    [[nodiscard]] bool ReadData(CStream& in, CMsgStack& messages);
    // In BLOB_STORED, reads the bytes from the blob's stream; false in other states.
    [[nodiscard]] bool LoadData(CFileHandle& storage, CMsgStack& messages);
    // Writes the blob with its bytes compressed (zlib) or as they are.  Nothing
    // is written when the bytes cannot be compressed or are not loaded.
    [[nodiscard]] bool WriteCompressed(CStream& out);
    [[nodiscard]] bool WriteRaw(CStream& out);
    // Takes the whole file as the bytes when it differs from them (marking the
    // blob modified); false when the file cannot be read whole.
    [[nodiscard]] bool ReloadFromFile(const std::string& path);

private:
    bool Fail(CMsgStack& messages, const std::string& text, int line) const;
    uint32_t HeldCrc();
    bool Write(CStream& out, bool compressed);

    int32_t m_state = BLOB_EMPTY;
    std::string m_streamName; // in the "Embedded" storage; empty until first saved
    std::string m_name;       // the user's file name, with its extension
    CMallocPtr<uint8_t> m_pData;
    uint32_t m_size = 0;
    uint32_t m_crc = 0; // of the bytes as last read from the header or written
    uint64_t m_flags = 0;
    // CRC of the bytes held, kept until they may have changed; saves checksumming
    // a large unchanged blob on every modification check.
    std::optional<uint32_t> m_heldCrc;
};
