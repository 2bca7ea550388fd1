#pragma once

#include "core/records/QmolData.h"
#include "core/storage/FreeDeleter.h"

#include <cstdint>
#include <string>

class CFileHandle;
class CMsgStack;
class CStream;

// One long text of a molecule (an output, the archive, crystallographic data)
// and where it lives when it is not in memory: a stream of the molecule's
// storage (the stream name), or a section of another file (the location: path,
// byte offset, byte length; a negative length means the whole file).  The text
// is read on demand by GetText and then kept.
//
// A pointer returned by GetText stays valid until the block itself is changed
// (Clear, SetData, SetLocation, ReadStream, ReadRecord, GetRawFromStorage) or
// destroyed; GetText and LoadExternal never replace a text that is held.
class CTextBlock
{
public:
    static constexpr uint32_t kStartId = 0xBD000200;
    static constexpr uint32_t kCompressedStartId = 0xBD000201;
    static constexpr uint32_t kStreamNameId = 0xBD0001C0;
    static constexpr uint32_t kTextId = 0xBD0001A0;
    static constexpr uint32_t kCompressedTextId = 0xBD0001A1;
    static constexpr uint32_t kEndId = 0xBD0002A0;

    CTextBlock() = default;
    CTextBlock(const CTextBlock&) = delete;
    CTextBlock& operator=(const CTextBlock&) = delete;
    CTextBlock(CTextBlock&&) = default;
    CTextBlock& operator=(CTextBlock&&) = default;

    // Drops the text and the location; the stream name stays.
    void Clear();
    bool HasText() const { return m_pText != nullptr; }
    // Takes the buffer (NUL-terminated, from malloc) as the text.
    void SetData(CMallocPtr<char> pText);

    void SetStreamName(const std::string& name) { m_streamName = name; }
    const std::string& GetStreamName() const { return m_streamName; }

    // Points the block at a section of another file and drops the text read
    // before, so that the next GetText reads the section.  An empty path removes
    // the location.
    void SetLocation(const std::string& path, int32_t offset, int32_t length);
    const CQmolData& GetLocation() const { return m_location; }
    const std::string& GetLocationPath() const { return m_location.m_path; }
    int32_t GetLocationOffset() const { return m_location.m_offset; }
    int32_t GetLocationLength() const { return m_location.m_length; }

    // The text, read first when none is held: from the location when there is
    // one, else from the stream of `pStorage` when given.  Null when there is no
    // text.  The block keeps ownership.
    const char* GetText(CFileHandle* pStorage);

    // Reads the whole stream of the storage as the text.
    [[nodiscard]] bool GetRawFromStorage(CFileHandle& storage);
    // Makes sure the text of the location is in memory, reading it when no text
    // is held; false when there is no location or it cannot be read.
    [[nodiscard]] bool LoadExternal();
    bool ExistsInStorage(CFileHandle& storage) const;
    // Writes the text to the stream, or removes the stream when there is no text.
    [[nodiscard]] bool WriteToStorage(CFileHandle& storage) const;

    // Replaces the text by the whole content of the stream; false (text
    // unchanged) when the stream's size is unknown or it cannot be read whole.
    [[nodiscard]] bool ReadStream(CStream& in);
    // Writes the text without its NUL.
    [[nodiscard]] bool WriteStream(CStream& out) const;

    // The block as records: plain, or with the text compressed (zlib).  A text
    // that cannot be compressed writes nothing and gives false.
    [[nodiscard]] bool WriteRecord(CStream& out) const;
    [[nodiscard]] bool WriteCompressedRecord(CStream& out) const;
    // Reads the block's records up to its end record or the end of the data.
    [[nodiscard]] bool ReadRecord(CStream& in, CMsgStack& messages);

private:
    bool Corrupted(CMsgStack& messages, int line) const;

    CQmolData m_location; // empty path: no external location
    std::string m_streamName;
    CMallocPtr<char> m_pText;
};
