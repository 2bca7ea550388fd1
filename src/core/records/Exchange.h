#pragma once

#include "core/storage/Stream.h"

#include <cstdint>
#include <string>
#include <vector>

// The exchange record file: a stream of nested big-endian records, each a
// marker 0xFEEDFACE, an id and the length of its payload (nested records and
// their headers included).  Record 1000 groups records without a header of
// its own.  Writers open a record with its payload length known in advance
// and close it with EndRecord, which checks the length.
class CExchange : public CStream
{
public:
    static constexpr uint32_t kMarker = 0xFEEDFACE;
    static constexpr int32_t kGroupRecord = 1000;
    // The id ReadRecordHeader reports at the end of the data.
    static constexpr int32_t kEndOfData = 100;
    // ReadString stores at most this many characters of a text.
    static constexpr size_t kMaxText = 1023;

    CExchange() = default;

    // Writes the header (none for record 1000) and remembers the record as open.
    [[nodiscard]] bool BeginRecord(int32_t id, int32_t length);
    // Closes the innermost open record; false when none is open.  A length or
    // id that does not match is the writer's error and stops the program.
    bool EndRecord(int32_t id);
    [[nodiscard]] bool WriteInt(int32_t value);
    [[nodiscard]] bool WriteFloat(float value);
    [[nodiscard]] bool WriteDouble(double value);
    // The text's bytes and a NUL.
    [[nodiscard]] bool WriteString(const std::string& text);

    // The next header: true with the id (kEndOfData when the data ended) and
    // the length when asked; false on a bad marker (its bytes are consumed)
    // or a header cut short.
    [[nodiscard]] bool ReadRecordHeader(int32_t& id, int32_t* pLength = nullptr);
    [[nodiscard]] bool ReadInts(int32_t* pValues, uint32_t count);
    [[nodiscard]] bool ReadFloats(float* pValues, uint32_t count);
    [[nodiscard]] bool ReadDouble(double& value);
    // Bytes up to a NUL (consumed, not stored).  A text longer than kMaxText
    // is cut there and the rest is skipped up to its NUL, so the next field
    // reads right.  False when the data ended before the NUL.
    bool ReadString(std::string& text);
    // Moves past a record's payload; false when it would leave the data.
    [[nodiscard]] bool SkipRecord(int32_t length);
    // Payload bytes the stream can still deliver.
    int64_t Remaining();

private:
    std::vector<int32_t> m_recLen;
    std::vector<int32_t> m_offset;
    std::vector<int32_t> m_recID;
};
