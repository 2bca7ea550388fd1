/*
 * Writes and reads big-endian records on top of the stream's own Write, Read and Seek. Open
 * records are kept on three parallel stacks, m_recLen, m_offset and m_recID, pushed and popped
 * together, so records must be closed in the reverse order of opening. Reading uses no stacks: the
 * caller reads a header, then either its fields or skips the payload by its length.
 */
#include "core/records/Exchange.h"

#include "platform/Assert.h"
#include "util/ByteOrder.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kAssertSource = "VUZovu/Exchange";

} // namespace

bool CExchange::BeginRecord(int32_t id, int32_t length)
{
    if (id != kGroupRecord &&
        (!WriteInt(static_cast<int32_t>(kMarker)) || !WriteInt(id) || !WriteInt(length)))
        return false;
    m_recLen.push_back(length);
    // Taken after the header, so it marks the start of the payload. A record holding one int has
    // length 4, yet adds 12 + 4 = 16 to the length of the record around it.
    m_offset.push_back(GetOffset());
    m_recID.push_back(id);
    return true;
}

bool CExchange::EndRecord(int32_t id)
{
    if (m_recID.empty())
        return false;
    if (m_offset.back() + m_recLen.back() != GetOffset())
        FailAssertion(kAssertSource, __LINE__,
                      "m_offset[size-1] + m_recLen[size-1] == GetOffset()");
    if (id != m_recID.back())
        FailAssertion(kAssertSource, __LINE__, "recID == m_recID[size-1]");
    m_recLen.pop_back();
    m_offset.pop_back();
    m_recID.pop_back();
    return true;
}

bool CExchange::WriteInt(int32_t value)
{
    unsigned char bytes[4];
    writeBigEndian32(static_cast<uint32_t>(value), bytes);
    return Write(bytes, 4);
}

bool CExchange::WriteFloat(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    unsigned char bytes[4];
    writeBigEndian32(bits, bytes);
    return Write(bytes, 4);
}

bool CExchange::WriteDouble(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    unsigned char bytes[8];
    writeBigEndian64(bits, bytes);
    return Write(bytes, 8);
}

bool CExchange::WriteString(const std::string& text)
{
    return Write(text.c_str(), static_cast<uint32_t>(text.size() + 1));
}

bool CExchange::ReadRecordHeader(int32_t& id, int32_t* pLength)
{
    int32_t marker = 0;
    // Anything less than a whole marker counts as the end of the data, not as an error.
    if (ReadIntsSwapped(&marker, 1) != 1) {
        id = kEndOfData;
        return true;
    }
    if (static_cast<uint32_t>(marker) != kMarker)
        return false;
    int32_t fields[2] = {0, 0};
    if (ReadIntsSwapped(fields, 2) != 2)
        return false;
    id = fields[0];
    if (pLength)
        *pLength = fields[1];
    return true;
}

bool CExchange::ReadInts(int32_t* pValues, uint32_t count)
{
    return ReadIntsSwapped(pValues, count) == count;
}

bool CExchange::ReadFloats(float* pValues, uint32_t count)
{
    return ReadFloatsSwapped(pValues, count) == count;
}

bool CExchange::ReadDouble(double& value)
{
    return ReadDoublesSwapped(&value, 1) == 1;
}

bool CExchange::ReadString(std::string& text)
{
    text.clear();
    char c = 0;
    while (Read(&c, 1) == 1) {
        if (c == '\0')
            return true;
        // Characters beyond the limit are still read, only not stored, so the loop goes on to the
        // NUL.
        if (text.size() < kMaxText)
            text += c;
    }
    return false;
}

bool CExchange::SkipRecord(int32_t length)
{
    // The length comes from the data, so it is checked before the seek.
    if (length < 0 || length > Remaining())
        return false;
    return Seek(length, SEEK_CUR) == 0;
}

int64_t CExchange::Remaining()
{
    const int32_t size = GetSize();
    const int32_t offset = GetOffset();
    // An unknown size or position gives 0, which makes SkipRecord refuse every length but 0.
    if (size < 0 || offset < 0 || offset > size)
        return 0;
    return static_cast<int64_t>(size) - offset;
}
