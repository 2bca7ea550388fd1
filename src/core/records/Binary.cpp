/*
 * Turns one block of bytes into tagged records in a stream and back, and detects changes by
 * checksum. Loading has two steps: ReadHeader takes the name, size and CRC, then LoadData opens
 * the stream and ReadData fetches the bytes, relying on the size from the header. Writing goes
 * through Write, which puts out start, header, data and end records and then takes the current
 * bytes as the unmodified state. m_flags records a known change, while m_heldCrc caches the
 * checksum and must be dropped whenever the bytes may have changed.
 */
#include "core/records/Binary.h"

#include "core/records/Card.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "platform/Assert.h"

#include <zlib.h>

#include <cstdlib>
#include <limits>
#include <vector>

namespace {

constexpr const char* kAssertSource = "VUZovu/Binary";

// zlib cannot expand data by more than about 1032 to 1; a size beyond that is
// damage and must not decide how much memory is taken.
constexpr uint64_t kMaxInflateRatio = 1032;

CMallocPtr<uint8_t> Allocate(uint32_t size)
{
    // One byte at least, so that an empty block is still a valid buffer.
    return CMallocPtr<uint8_t>(static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size)));
}

// zlib's crc32 returns its start value 0 for a null buffer, so a blob without bytes has CRC 0 even
// when m_size is not zero.
uint32_t Crc(const uint8_t* pData, uint32_t size)
{
    return static_cast<uint32_t>(crc32(0L, pData, pData != nullptr ? size : 0));
}

} // namespace

CBinary::CBinary(const std::string& name, const std::string& streamName, int32_t state)
    : m_state(state), m_streamName(streamName), m_name(name)
{}

// The name, the stream name and m_flags survive, so the stream of an emptied blob can still be
// found.
void CBinary::Reset()
{
    m_pData.reset();
    m_heldCrc.reset();
    m_size = 0;
    m_crc = 0;
    m_state = BLOB_EMPTY;
}

void CBinary::SetName(const std::string& name)
{
    // The comparison is exact, so a change of case alone also marks the blob for writing.
    if (name != m_name)
        m_flags |= kChangeEmbedded;
    m_name = name;
}

uint8_t* CBinary::GetData(uint32_t& size)
{
    size = m_size;
    m_heldCrc.reset(); // the caller may change the bytes in place
    return m_pData.get();
}

void CBinary::SetData(CMallocPtr<uint8_t> pData, uint32_t size)
{
    m_pData = std::move(pData);
    m_size = size;
    // The cached checksum belongs to the old buffer. A caller that already knows the new one, as
    // ReloadFromFile does, sets m_heldCrc after this call.
    m_heldCrc.reset();
}

uint32_t CBinary::ComputeCrc() const
{
    return Crc(m_pData.get(), m_size);
}

uint32_t CBinary::HeldCrc()
{
    if (!m_heldCrc)
        m_heldCrc = ComputeCrc();
    return *m_heldCrc;
}

void CBinary::SetFlags(uint32_t low, uint32_t high)
{
    // Bits are only added here; a successful Write clears them. The cast precedes the shift
    // because shifting a 32-bit value by 32 is undefined: high 1 becomes 0x100000000.
    m_flags |= static_cast<uint64_t>(low) | (static_cast<uint64_t>(high) << 32);
}

uint64_t CBinary::IsModified()
{
    if (m_flags != 0)
        return kChangeEmbedded;
    // Only states that keep bytes in memory are compared. In BLOB_STORED there is no buffer, its
    // CRC would be 0, and an untouched blob would look changed.
    if ((m_state == BLOB_LOADED || m_state == BLOB_UNPACKED) && HeldCrc() != m_crc) {
        m_flags = kChangeEmbedded;
        return kChangeEmbedded;
    }
    return 0;
}

void CBinary::Unload()
{
    m_pData.reset();
    m_heldCrc.reset();
    m_state = BLOB_STORED;
}

bool CBinary::ExistsInStorage(CFileHandle& storage) const
{
    if (m_streamName.empty())
        FailAssertion(kAssertSource, __LINE__, "m_streamName.size() != 0");
    CStream in;
    return in.Open(m_streamName, "r", &storage);
}

bool CBinary::Fail(CMsgStack& messages, const std::string& text, int line) const
{
    messages.Add(kMsgFailure, text, __FILE__, line);
    return false;
}

bool CBinary::ReadHeader(CStream& in, CMsgStack& messages)
{
    // The caller's messages stay: a list loading many blobs reports every damaged one.
    Reset();
    CCard card;
    for (;;) {
        uint32_t id = 0;
        if (!card.ReadRecord(&in, id))
            return Fail(messages, m_streamName + " stream is corrupted.", __LINE__);
        // Records with other ids, such as the start record, are passed over. Meeting an end record
        // first returns true with the state still BLOB_EMPTY, which CBinaryList::Load tests for.
        if (id == kHeaderId) {
            card.GetString(m_name);
            card.GetUInt(m_size);
            card.GetUInt(m_crc);
            // An empty blob has nothing to fetch, so it counts as loaded at once.
            m_state = m_size > 0 ? BLOB_STORED : BLOB_LOADED;
            return true;
        }
        if (id == kEndId || id == kRecordEnd)
            return true;
    }
}

bool CBinary::ReadData(CStream& in, CMsgStack& messages)
{
    if (in.Seek(0, SEEK_SET) != 0)
        return Fail(messages, m_streamName + " stream is corrupted.", __LINE__);
    // A record is read whole, so no field of it can be longer than the stream.
    const int32_t streamSize = in.GetSize();
    const uint64_t limit = streamSize > 0 ? static_cast<uint64_t>(streamSize) : 0;
    CCard card;
    for (;;) {
        uint32_t id = 0;
        if (!card.ReadRecord(&in, id))
            return Fail(messages, m_streamName + " stream is corrupted.", __LINE__);
        if (id == kRawDataId) {
            // A raw record carries no length of its own, so the header's size is used; it is
            // checked before the allocation so that a damaged size cannot claim memory.
            if (m_size > limit)
                return Fail(messages, m_streamName + " stream is corrupted.", __LINE__);
            CMallocPtr<uint8_t> pData = Allocate(m_size);
            if (!pData)
                return Fail(messages, "Binary Block malloc failed.", __LINE__);
            if (!card.GetBytes(pData.get(), static_cast<int32_t>(m_size)))
                return Fail(messages, m_streamName + " stream is corrupted.", __LINE__);
            SetData(std::move(pData), m_size);
            m_state = BLOB_LOADED;
        } else if (id == kCompressedDataId) {
            uint32_t compressedSize = 0;
            card.GetUInt(compressedSize);
            if (compressedSize > limit)
                return Fail(messages, m_streamName + " stream is corrupted.", __LINE__);
            CMallocPtr<uint8_t> pCompressed = Allocate(compressedSize);
            if (!pCompressed)
                return Fail(messages, "Compressed Block malloc failed.", __LINE__);
            if (!card.GetBytes(pCompressed.get(), static_cast<int32_t>(compressedSize)))
                return Fail(messages, m_streamName + " stream is corrupted.", __LINE__);
            // With 10 compressed bytes the limit is 10 * 1032 + 64 = 10384; the 64-bit product
            // cannot overflow.
            if (m_size > static_cast<uint64_t>(compressedSize) * kMaxInflateRatio + 64)
                return Fail(messages, "Uncompress operation failed.", __LINE__);
            CMallocPtr<uint8_t> pData = Allocate(m_size);
            if (!pData)
                return Fail(messages, "Uncompressed Block malloc failed.", __LINE__);
            // uncompress reads the buffer's capacity from this variable and returns the length
            // produced in it. A shorter result is refused, as the rest of the buffer would be
            // uninitialised.
            uLongf inflated = m_size;
            if (uncompress(pData.get(), &inflated, pCompressed.get(), compressedSize) != Z_OK ||
                inflated != m_size)
                return Fail(messages, "Uncompress operation failed.", __LINE__);
            SetData(std::move(pData), m_size);
            m_state = BLOB_LOADED;
        } else if (id == kEndId || id == kRecordEnd) {
            return true;
        }
    }
}

bool CBinary::LoadData(CFileHandle& storage, CMsgStack& messages)
{
    if (m_state != BLOB_STORED)
        return false;
    if (m_streamName.empty())
        return Fail(messages, "Empty streamName", __LINE__);
    CStream in;
    if (!in.Open(m_streamName, "r", &storage))
        return Fail(messages, "fopen of stream " + m_streamName + " failed.", __LINE__);
    if (!ReadData(in, messages))
        return Fail(messages, "GetFromStream failed.", __LINE__);
    return true;
}

bool CBinary::WriteCompressed(CStream& out)
{
    return Write(out, true);
}

bool CBinary::WriteRaw(CStream& out)
{
    return Write(out, false);
}

bool CBinary::Write(CStream& out, bool compressed)
{
    // A size whose bytes are not here would write a header promising data that
    // is not there; refuse rather than lose the stored bytes.
    if (m_size > 0 && !m_pData)
        return false;
    const uint32_t crc = HeldCrc();

    // Compress before anything is written, so that a failure leaves no partial blob.
    std::vector<Bytef> packed;
    if (compressed && m_size > 0) {
        // compressBound gives the worst case, so data that does not shrink still fits; packedSize
        // then holds the real length.
        packed.resize(compressBound(m_size));
        uLongf packedSize = static_cast<uLongf>(packed.size());
        if (compress(packed.data(), &packedSize, m_pData.get(), m_size) != Z_OK ||
            packedSize > static_cast<uLongf>(std::numeric_limits<int32_t>::max() - 16))
            return false;
        packed.resize(packedSize);
    }
    // PutBytes gets its length as int32_t, so a larger size would turn negative in the cast.
    if (m_size > static_cast<uint32_t>(std::numeric_limits<int32_t>::max() - 16))
        return false;

    CCard card;
    card.BeginRecord(compressed ? kCompressedStartId : kRawStartId);
    if (!card.WriteRecord(&out))
        return false;
    card.BeginRecord(kHeaderId);
    card.PutString(m_name);
    card.PutUInt(m_size);
    card.PutUInt(crc);
    if (!card.WriteRecord(&out))
        return false;
    if (m_size > 0) {
        if (compressed) {
            card.BeginRecord(kCompressedDataId);
            // The compressed length comes first because the header holds only the unpacked size;
            // ReadData reads the two in this order.
            card.PutUInt(static_cast<uint32_t>(packed.size()));
            card.PutBytes(packed.data(), static_cast<int32_t>(packed.size()));
        } else {
            card.BeginRecord(kRawDataId);
            card.PutBytes(m_pData.get(), static_cast<int32_t>(m_size));
        }
        if (!card.WriteRecord(&out))
            return false;
    }
    card.BeginRecord(kEndId);
    if (!card.WriteRecord(&out))
        return false;
    // Reached only after the last record went out, so a failed write leaves the old CRC and the
    // flags as they were.
    m_crc = crc;
    m_flags = 0;
    return true;
}

bool CBinary::ReloadFromFile(const std::string& path)
{
    CStream in;
    if (!in.OpenFile(path, "r"))
        return false;
    const int32_t size = in.GetSize();
    if (size < 0)
        return false;
    CMallocPtr<uint8_t> pData = Allocate(static_cast<uint32_t>(size));
    if (!pData)
        return false;
    if (in.Read(pData.get(), static_cast<uint32_t>(size)) != static_cast<uint32_t>(size))
        return false;
    const uint32_t fileCrc = Crc(pData.get(), static_cast<uint32_t>(size));
    // The size is compared too, since different contents can share a CRC. An unchanged file leaves
    // the buffer and the flags alone.
    if (fileCrc != HeldCrc() || static_cast<uint32_t>(size) != m_size) {
        SetData(size > 0 ? std::move(pData) : nullptr, static_cast<uint32_t>(size));
        m_heldCrc = fileCrc;
        m_flags |= kChangeEmbedded;
    }
    return true;
}
