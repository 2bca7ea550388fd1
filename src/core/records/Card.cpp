/*
 * Builds a record in one growable buffer and takes records apart again, field by field. Every put
 * ends in PutRaw, which makes room through Reserve; a put that finds no room sets m_putFailed, and
 * WriteRecord reports it, so callers need not check each put. A read first sets m_pRecord,
 * m_position and m_size from the header, and the gets then advance m_position within those bounds.
 * Writing and reading share m_position, so a card does one at a time: starting a record in either
 * direction loses the place in the other.
 */
#include "core/records/Card.h"

#include "core/storage/EntityClass.h"
#include "core/storage/Stream.h"
#include "platform/Assert.h"
#include "util/ByteOrder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

namespace {

constexpr int32_t kInitialCapacity = 8192;
// Slack added whenever the buffer grows, so that it grows rarely.
constexpr int32_t kGrowSlack = 8192;
constexpr int32_t kHeaderSize = 8;
// The top byte of every record id. It is byte 3 of a little-endian header and byte 0 of a
// big-endian one, which is how ReadHeader tells the two orders apart.
constexpr uint8_t kRecordMark = 0xBD;
// A string-list count up to this is honoured even when the record is too
// short to hold it (the missing strings stay empty); above it, a count that
// the record cannot hold is refused rather than allocated.
constexpr int32_t kTrustedListCount = 4096;
// Payload limit when the stream cannot tell how much it holds.
constexpr int64_t kMaxUnsizedPayload = 256 * 1024 * 1024;
// Strings up to this length are scanned for their end byte by byte.
constexpr std::size_t kShortString = 16;

constexpr const char* kAssertSource = "VUZovu/Card";

// Copies the bit pattern with memcpy, since reading a double through an integer pointer would
// break the aliasing rules.
uint64_t DoubleBits(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

// The three constraint classes share code 0x41, so a code read back does not tell which of them
// was written.
uint8_t EntityRefCode(uint64_t classWord)
{
    struct CCode
    {
        uint64_t classWord;
        uint8_t code;
    };
    static constexpr CCode kCodes[] = {
        {QV_ATOM, 0x01},
        {QV_POINT, 0x11},
        {QV_BOND, 0x21},
        {QV_CURVE, 0x31},
        {QV_DISTANCE_CONSTRAINT, 0x41},
        {QV_ANGLE_CONSTRAINT, 0x41},
        {QV_DIHEDRAL_CONSTRAINT, 0x41},
        {QV_PLANE, 0x51},
        {QV_TRANSITION, 0x61},
        {QV_CFDGROUP, 0x71},
        {QV_CYCLE, 0x81},
    };
    for (const CCode& entry : kCodes) {
        if (entry.classWord == classWord)
            return entry.code;
    }
    return 0;
}

CCard::CCard() : m_buffer(static_cast<uint8_t*>(std::malloc(kInitialCapacity)))
{
    if (!m_buffer)
        FailAssertion(kAssertSource, __LINE__, "m_buffer");
    m_capacity = kInitialCapacity;
    m_pRecord = m_buffer.get();
}

// Works in 64 bits so that position plus count cannot overflow. With the position at 8190 and 8
// more bytes wanted, 8198 exceeds the first capacity of 8192, and the buffer grows to 8198 + 8192
// = 16390. Sizes above INT32_MAX are refused because positions and capacity are 32-bit. When
// realloc fails the old block stays valid and owned, so the card remains usable.
bool CCard::Reserve(int64_t count)
{
    if (count < 0) {
        m_putFailed = true;
        return false;
    }
    int64_t needed = static_cast<int64_t>(m_position) + count;
    if (needed <= m_capacity)
        return true;
    int64_t newCapacity = needed + kGrowSlack;
    void* pGrown = newCapacity > INT32_MAX ? nullptr : std::realloc(m_buffer.get(), newCapacity);
    if (pGrown == nullptr) {
        m_putFailed = true;
        return false;
    }
    // realloc has already freed or taken over the old block; without the release, reset would free
    // it a second time.
    m_buffer.release();
    m_buffer.reset(static_cast<uint8_t*>(pGrown));
    m_capacity = static_cast<int32_t>(newCapacity);
    // The block may have moved, so the read pointer must follow it.
    m_pRecord = m_buffer.get();
    return true;
}

void CCard::PutRaw(const void* pData, int64_t count)
{
    if (!Reserve(count))
        return;
    if (count > 0)
        std::memcpy(m_buffer.get() + m_position, pData, count);
    m_position += static_cast<int32_t>(count);
}

void CCard::BeginRecord(uint32_t id)
{
    m_position = 0;
    m_putFailed = false;
    m_pRecord = m_buffer.get();
    PutUInt(id);
    // Holds the place of the total length, which WriteRecord fills in once the fields are known.
    PutUInt(0);
}

void CCard::PutByte(uint8_t value)
{
    PutRaw(&value, 1);
}

// Takes two bytes, the second zero, to match GetBool, which reads a 16-bit number and tests it for
// nonzero.
void CCard::PutBool(bool value)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(value ? 1 : 0), 0};
    PutRaw(bytes, 2);
}

void CCard::PutShort(int16_t value)
{
    PutUShort(static_cast<uint16_t>(value));
}

void CCard::PutUShort(uint16_t value)
{
    uint8_t bytes[2];
    WriteLittleEndian16(bytes, value);
    PutRaw(bytes, 2);
}

void CCard::PutInt(int32_t value)
{
    PutUInt(static_cast<uint32_t>(value));
}

void CCard::PutUInt(uint32_t value)
{
    uint8_t bytes[4];
    WriteLittleEndian32(bytes, value);
    PutRaw(bytes, 4);
}

void CCard::PutLong(int32_t value)
{
    PutUInt(static_cast<uint32_t>(value));
}

void CCard::PutInt64(uint64_t value)
{
    uint8_t bytes[8];
    WriteLittleEndian64(bytes, value);
    PutRaw(bytes, 8);
}

void CCard::PutDouble(double value)
{
    PutInt64(DoubleBits(value));
}

// The extra byte is the NUL that c_str guarantees. GetString stops at the first NUL, so a text
// must not contain one itself, or the fields after it would be read from the wrong place.
void CCard::PutString(const std::string& text)
{
    PutRaw(text.c_str(), static_cast<int64_t>(text.size()) + 1);
}

void CCard::PutCString(const char* pText)
{
    if (pText == nullptr)
        pText = "";
    PutRaw(pText, static_cast<int64_t>(std::strlen(pText)) + 1);
}

// Reserves the whole list first, so that either all strings are stored or none. "C1" and "O" need
// 3 + 2 = 5 bytes. The reader must know the count from elsewhere, as GetStringList takes it as an
// argument.
void CCard::PutStringList(const std::vector<std::string>& texts)
{
    int64_t total = 0;
    for (const std::string& text : texts)
        total += static_cast<int64_t>(text.size()) + 1;
    if (!Reserve(total))
        return;
    for (const std::string& text : texts)
        PutString(text);
}

void CCard::PutDoubleVector(const std::vector<double>& values)
{
    // The first test keeps the byte count within 32 bits; three values need 4 + 24 = 28 bytes.
    // Reserving it all up front keeps a count from being stored without its values.
    if (values.size() > static_cast<std::size_t>(INT32_MAX / 8) ||
        !Reserve(4 + 8 * static_cast<int64_t>(values.size()))) {
        m_putFailed = true;
        return;
    }
    PutInt(static_cast<int32_t>(values.size()));
    for (double value : values)
        PutDouble(value);
}

void CCard::PutBytes(const void* pData, int32_t count)
{
    if (pData == nullptr && count > 0) {
        m_putFailed = true;
        return;
    }
    PutRaw(pData, count);
}

void CCard::PutDoubleArray(const double* pValues, int32_t count)
{
    if (count < 0 || (pValues == nullptr && count > 0) ||
        !Reserve(8 * static_cast<int64_t>(count))) {
        m_putFailed = true;
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        PutDouble(pValues[i]);
}

void CCard::PutDoublesAsFloats(const double* pValues, int32_t count)
{
    if (count < 0 || (pValues == nullptr && count > 0) ||
        !Reserve(4 * static_cast<int64_t>(count))) {
        m_putFailed = true;
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        auto value = static_cast<float>(pValues[i]);
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        PutUInt(bits);
    }
}

void CCard::PutEntityRef(uint64_t classWord, int32_t serial)
{
    uint8_t code = EntityRefCode(classWord);
    if (code == 0)
        FailAssertion(kAssertSource, __LINE__, "false");
    PutEntityCode(code, serial);
}

void CCard::PutEntityCode(uint8_t code, int32_t serial)
{
    // Room for code and serial together, so that a failure cannot leave half a reference in the
    // buffer.
    if (!Reserve(5))
        return;
    PutByte(code);
    PutInt(serial);
}

// Resets the position and the failure mark before any check, so a failed write does not spoil the
// next record, and a second call without BeginRecord fails because the position is below 8. The
// stored length counts the header: a record with one 32-bit field has length 12, and one without
// fields has 8.
bool CCard::WriteRecord(CStream* pStream)
{
    const bool complete = !m_putFailed && m_position >= kHeaderSize;
    const int32_t length = m_position;
    m_position = 0;
    m_putFailed = false;
    if (!complete || pStream == nullptr)
        return false;
    WriteLittleEndian32(m_buffer.get() + 4, static_cast<uint32_t>(length));
    return pStream->Write(m_buffer.get(), static_cast<uint32_t>(length));
}

bool CCard::ReadRecord(CStream* pStream, uint32_t& id)
{
    bool swapped = false;
    return ReadHeader(pStream, id, false, swapped);
}

bool CCard::ReadRecordAnyOrder(CStream* pStream, uint32_t& id, bool& swapped)
{
    return ReadHeader(pStream, id, true, swapped);
}

// Sets id to kRecordBad and m_size to 0 before reading, so every failing return leaves a card
// whose gets find no payload. Both are set to real values only after the whole payload has
// arrived.
bool CCard::ReadHeader(CStream* pStream, uint32_t& id, bool anyOrder, bool& swapped)
{
    m_position = 0;
    m_size = 0;
    m_pRecord = m_buffer.get();
    swapped = false;
    id = kRecordBad;
    if (pStream == nullptr)
        return false;

    std::array<uint8_t, kHeaderSize> header{};
    uint32_t got = pStream->Read(header.data(), kHeaderSize);
    // Nothing at all is a regular end of the data; one to seven bytes are a header cut short and
    // count as damage.
    if (got == 0) {
        id = kRecordEnd;
        return true;
    }
    if (got != kHeaderSize)
        return false;

    uint32_t recordId = 0;
    int64_t total = 0;
    if (header[3] == kRecordMark) {
        recordId = ReadLittleEndian32(header.data());
        // Read as signed, so a length with the top bit set turns negative and is refused by the
        // check against kHeaderSize below.
        total = static_cast<int32_t>(ReadLittleEndian32(header.data() + 4));
    } else if (anyOrder && header[0] == kRecordMark) {
        recordId = ReadBigEndian32(header.data());
        total = static_cast<int32_t>(ReadBigEndian32(header.data() + 4));
        swapped = true;
    } else {
        return false;
    }
    if (total < kHeaderSize)
        return false;

    const int64_t payload = total - kHeaderSize;
    if (payload > m_capacity) {
        // A damaged length must not turn into a huge allocation: the payload
        // has to fit in what the stream still holds.
        int32_t streamSize = pStream->GetSize();
        int64_t limit = streamSize >= 0
                            ? static_cast<int64_t>(streamSize) - pStream->GetReadOffset()
                            : kMaxUnsizedPayload;
        if (payload > limit)
            return false;
        // Grows to the exact payload size without slack. A later put that needs more goes through
        // Reserve as usual.
        void* pGrown = std::realloc(m_buffer.get(), payload);
        if (pGrown == nullptr)
            return false;
        m_buffer.release();
        m_buffer.reset(static_cast<uint8_t*>(pGrown));
        m_capacity = static_cast<int32_t>(payload);
        m_pRecord = m_buffer.get();
    }
    if (payload > 0 && pStream->Read(m_buffer.get(), static_cast<uint32_t>(payload)) !=
                           static_cast<uint32_t>(payload))
        return false;
    m_size = static_cast<int32_t>(payload);
    id = recordId;
    return true;
}

bool CCard::ReadRecordAt(const uint8_t* pData, int32_t size, int32_t& offset, uint32_t& id)
{
    // The end, a damaged record and one larger than the buffer are left to
    // the copying read, so that the stream's position and the buffer's
    // growth after them stay exactly those of ReadRecord.
    const int64_t left = static_cast<int64_t>(size) - offset;
    // The order matters: the size tests come before the mark is read, so pData[offset + 3] lies
    // inside the data.
    if (pData == nullptr || size < 0 || offset < 0 || left < kHeaderSize ||
        pData[offset + 3] != kRecordMark)
        return false;
    const uint8_t* pHeader = pData + offset;
    const int64_t total = static_cast<int32_t>(ReadLittleEndian32(pHeader + 4));
    const int64_t payload = total - kHeaderSize;
    if (total < kHeaderSize || payload > m_capacity || total > left)
        return false;
    // With offset 100 and a total of 24, the payload starts at 108, m_size becomes 16 and the
    // offset moves to 124. m_pRecord points into the caller's memory until the next BeginRecord or
    // stream read sets it back to the buffer.
    offset += static_cast<int32_t>(total);
    m_position = 0;
    m_size = static_cast<int32_t>(payload);
    m_pRecord = pHeader + kHeaderSize;
    id = ReadLittleEndian32(pHeader);
    return true;
}

bool CCard::GetString(std::string& text)
{
    const uint8_t* pStart = m_pRecord + m_position;
    const std::size_t left =
        m_position < m_size ? static_cast<std::size_t>(m_size - m_position) : 0;
    // Most strings are entity names of a few characters: a plain scan finds
    // their end sooner than a call does.
    const std::size_t scanned = std::min<std::size_t>(left, kShortString);
    std::size_t length = 0;
    while (length < scanned && pStart[length] != 0)
        ++length;
    if (length == scanned) {
        // Reached when the short scan found no NUL. With 40 bytes left and the NUL at index 20,
        // the scan stops at 16, memchr searches the other 24, and the position moves on by 21.
        // Without any NUL the rest of the record is given up, so later gets fail as well instead
        // of reading from the middle of a text.
        const void* pNul =
            left > scanned ? std::memchr(pStart + scanned, 0, left - scanned) : nullptr;
        if (pNul == nullptr) {
            m_position = m_size;
            text.clear();
            return false;
        }
        length = static_cast<std::size_t>(static_cast<const uint8_t*>(pNul) - pStart);
    }
    text.assign(reinterpret_cast<const char*>(pStart), length);
    m_position += static_cast<int32_t>(length + 1);
    return true;
}

bool CCard::GetStringList(std::vector<std::string>& texts, int32_t count)
{
    texts.clear();
    // Each string takes at least its NUL, so a record cannot hold more strings than it has bytes
    // left.
    if (count < 0 || (count > kTrustedListCount && count > m_size - m_position)) {
        m_position = m_size;
        return false;
    }
    // Sized before reading, so that the strings missing from a short record exist as empty ones.
    texts.resize(count);
    for (std::string& text : texts) {
        if (!GetString(text))
            return false;
    }
    return true;
}

bool CCard::GetDoubleVector(std::vector<double>& values)
{
    values.clear();
    int32_t count = 0;
    if (!GetInt(count))
        return false;
    if (count == 0)
        return true;
    // Checks the count against the record before values is resized, so a damaged count cannot
    // cause a huge allocation. A negative count also gives null here.
    const uint8_t* p = Take(8 * static_cast<int64_t>(count));
    if (p == nullptr)
        return false;
    values.resize(count);
    for (double& value : values) {
        value = BitsDouble(ReadLittleEndian64(p));
        p += 8;
    }
    return true;
}

bool CCard::GetBytes(void* pBuffer, int32_t count)
{
    const uint8_t* p = Take(count);
    if (p == nullptr)
        return false;
    if (count > 0)
        std::memcpy(pBuffer, p, count);
    return true;
}

bool CCard::GetDoubleArray(double* pValues, int32_t count)
{
    const uint8_t* p = Take(8 * static_cast<int64_t>(count));
    if (p == nullptr)
        return false;
    for (int32_t i = 0; i < count; ++i, p += 8)
        pValues[i] = BitsDouble(ReadLittleEndian64(p));
    return true;
}

bool CCard::GetFloatsAsDoubles(double* pValues, int32_t count)
{
    const uint8_t* p = Take(4 * static_cast<int64_t>(count));
    if (p == nullptr)
        return false;
    for (int32_t i = 0; i < count; ++i, p += 4) {
        auto bits = ReadLittleEndian32(p);
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        pValues[i] = value;
    }
    return true;
}

// For payloads that ReadRecordAnyOrder reported as swapped: the gets assemble numbers as
// little-endian, and reversing the bytes afterwards gives the value that was written. A null
// pointer or a count of zero or less does nothing.
void CCard::SwapDoubles(double* pValues, int32_t count)
{
    for (int32_t i = 0; pValues != nullptr && i < count; ++i)
        swapBytes8(&pValues[i], &pValues[i]);
}

void CCard::SwapInts(int32_t* pValues, int32_t count)
{
    for (int32_t i = 0; pValues != nullptr && i < count; ++i)
        swapBytes4(&pValues[i], &pValues[i]);
}
