#pragma once

#include "core/storage/FreeDeleter.h"
#include "util/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

class CStream;

// Ids every reader may receive from CCard::ReadRecord; never written.
constexpr uint32_t kRecordEnd = 0xBDFFFFFF; // end of the data
constexpr uint32_t kRecordBad = 0xBD000000; // bad or unreadable header

// The one-byte code that stands for an entity's class word in a saved entity
// reference; 0 for a class word that has no code.
uint8_t EntityRefCode(uint64_t classWord);

// Record buffer with which persistent objects write themselves into a stream
// and read themselves back.  A record is an 8-byte header (32-bit id with 0xBD
// as its top byte, 32-bit total length including the header) and the fields,
// all little-endian, without tags or padding.
//
// Writing: BeginRecord, puts, WriteRecord.  Reading: ReadRecord in a loop
// until kRecordEnd, then gets in the order of the puts.  A get past the end
// of the record returns false and a zero value, so older, shorter records stay
// readable.  A card is a plain local object reused record after record.
class CCard
{
public:
    CCard();
    CCard(const CCard&) = delete;
    CCard& operator=(const CCard&) = delete;

    void BeginRecord(uint32_t id);

    // Every put grows the buffer when the field does not fit.  When it cannot
    // grow, the field is not written and the next WriteRecord fails.
    void PutByte(uint8_t value);
    void PutBool(bool value);
    void PutShort(int16_t value);
    void PutUShort(uint16_t value);
    void PutInt(int32_t value);
    void PutUInt(uint32_t value);
    void PutLong(int32_t value);
    void PutInt64(uint64_t value); // low 32-bit word first
    void PutDouble(double value);
    void PutString(const std::string& text);                   // the characters, then a NUL
    void PutCString(const char* pText);                        // the same; null as ""
    void PutStringList(const std::vector<std::string>& texts); // no count stored
    void PutDoubleVector(const std::vector<double>& values);   // 32-bit count, then values
    void PutBytes(const void* pData, int32_t count);
    void PutDoubleArray(const double* pValues, int32_t count);
    void PutDoublesAsFloats(const double* pValues, int32_t count);
    // A reference to an entity written earlier in the same stream: its class
    // code byte (EntityRefCode) and its serial index.  A class word without a
    // code is a programming error and stops the program.
    // The caller passes the entity's class word and serial, so records know
    // nothing of the entity classes.
    void PutEntityRef(uint64_t classWord, int32_t serial);
    // A null entity: code 0 and serial 0.
    void PutEntityRef(std::nullptr_t) { PutEntityCode(0, 0); }

    // Writes the record (header plus fields) with one stream write and starts
    // over.  False when the write fails, when a put could not be stored or
    // when no record was begun.
    [[nodiscard]] bool WriteRecord(CStream* pStream);
    // Reads the next record.  At the end of the data: id kRecordEnd and true.
    // A bad header (wrong top byte, length below 8 or beyond the data) or a
    // short payload: id kRecordBad and false.
    [[nodiscard]] bool ReadRecord(CStream* pStream, uint32_t& id);
    // As ReadRecord, also accepting a header written big-endian (`swapped`
    // set); the caller then reverses the payload's numbers itself.
    [[nodiscard]] bool ReadRecordAnyOrder(CStream* pStream, uint32_t& id, bool& swapped);
    // As ReadRecord, but a whole record of a memory stream is read where it
    // lies in the stream's buffer instead of being copied: the stream must
    // not be written, grown or closed while the card reads its fields.  For
    // readers of many records, where the copy costs as much as the fields.
    // The caller keeps the read position in the stream's `size` bytes at
    // `pData` itself: reads the record at `offset` and moves `offset` past
    // it.  False, with nothing changed, at the end and for a record that
    // ReadRecord would refuse or copy into a grown buffer; the caller then
    // reads it from the stream with ReadRecord.
    [[nodiscard]] bool ReadRecordAt(const uint8_t* pData, int32_t size, int32_t& offset,
                                    uint32_t& id);

    bool GetByte(uint8_t& value);
    bool GetBool(bool& value);
    bool GetShort(int16_t& value);
    bool GetUShort(uint16_t& value);
    bool GetInt(int32_t& value);
    bool GetUInt(uint32_t& value);
    bool GetLong(int32_t& value);
    bool GetInt64(uint64_t& value);
    bool GetDouble(double& value);
    bool GetString(std::string& text);
    // Makes `texts` hold `count` strings read in order; at an overrun the rest stay empty.
    bool GetStringList(std::vector<std::string>& texts, int32_t count);
    bool GetDoubleVector(std::vector<double>& values);
    // The raw gets leave the output untouched when the field passes the end.
    bool GetBytes(void* pBuffer, int32_t count);
    bool GetDoubleArray(double* pValues, int32_t count);
    bool GetFloatsAsDoubles(double* pValues, int32_t count);
    bool GetEntityRef(uint8_t& code, int32_t& serial);
    // Payload bytes not yet read of the record just read.
    int32_t RemainingBytes() const { return m_size - m_position; }

    // Reverse the bytes of each 8-byte (4-byte) value in place.
    static void SwapDoubles(double* pValues, int32_t count);
    static void SwapInts(int32_t* pValues, int32_t count);

private:
    void PutEntityCode(uint8_t code, int32_t serial);
    // Room for `count` more bytes at the position; false (and the record
    // marked failed) when the buffer cannot grow.
    bool Reserve(int64_t count);
    void PutRaw(const void* pData, int64_t count);
    // A field of `size` bytes made into a value by `decode`; past the end a
    // zero value and false.
    template <class T, class TDecode> bool GetFixed(T& value, int64_t size, TDecode decode)
    {
        const uint8_t* p = Take(size);
        value = p != nullptr ? static_cast<T>(decode(p)) : T{};
        return p != nullptr;
    }
    // The next `count` payload bytes, or null (position moved to the end).
    const uint8_t* Take(int64_t count)
    {
        if (count < 0 || static_cast<int64_t>(m_position) + count > m_size) {
            m_position = m_size;
            return nullptr;
        }
        const uint8_t* p = m_pRecord + m_position;
        m_position += static_cast<int32_t>(count);
        return p;
    }
    bool ReadHeader(CStream* pStream, uint32_t& id, bool anyOrder, bool& swapped);
    static double BitsDouble(uint64_t bits)
    {
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    CMallocPtr<uint8_t> m_buffer; // malloc'd: grown with realloc
    // The payload the gets read: the buffer, or a record in a memory stream.
    const uint8_t* m_pRecord = nullptr;
    int32_t m_capacity = 0;
    int32_t m_position = 0;
    int32_t m_size = 0;
    bool m_putFailed = false; // a put of the current record could not be stored
};

// The fixed-size gets are read record after record by every stream reader:
// inline, they cost a bounds check and a load each.
inline bool CCard::GetByte(uint8_t& value)
{
    return GetFixed(value, 1, [](const uint8_t* p) { return *p; });
}

inline bool CCard::GetBool(bool& value)
{
    return GetFixed(value, 2, [](const uint8_t* p) { return ReadLittleEndian16(p) != 0; });
}

inline bool CCard::GetShort(int16_t& value)
{
    return GetFixed(value, 2, [](const uint8_t* p) { return ReadLittleEndian16(p); });
}

inline bool CCard::GetUShort(uint16_t& value)
{
    return GetFixed(value, 2, [](const uint8_t* p) { return ReadLittleEndian16(p); });
}

inline bool CCard::GetInt(int32_t& value)
{
    return GetFixed(value, 4, [](const uint8_t* p) { return ReadLittleEndian32(p); });
}

inline bool CCard::GetUInt(uint32_t& value)
{
    return GetFixed(value, 4, [](const uint8_t* p) { return ReadLittleEndian32(p); });
}

inline bool CCard::GetLong(int32_t& value)
{
    return GetInt(value);
}

inline bool CCard::GetInt64(uint64_t& value)
{
    return GetFixed(value, 8, [](const uint8_t* p) { return ReadLittleEndian64(p); });
}

inline bool CCard::GetDouble(double& value)
{
    return GetFixed(value, 8, [](const uint8_t* p) { return BitsDouble(ReadLittleEndian64(p)); });
}

inline bool CCard::GetEntityRef(uint8_t& code, int32_t& serial)
{
    const uint8_t* p = Take(5);
    code = p != nullptr ? p[0] : 0;
    serial = p != nullptr ? static_cast<int32_t>(ReadLittleEndian32(p + 1)) : 0;
    return p != nullptr;
}
