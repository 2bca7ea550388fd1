#pragma once

#include "core/storage/FreeDeleter.h"

#include <cstdint>
#include <string>

// A reference to a section of another file: a path, a byte offset and a byte
// length (negative: to the end of the file).  A molecule container points
// graphics data and text blocks into itself this way.
class CMsgStack;
class CStream;

class CQmolData
{
public:
    CQmolData() = default;
    CQmolData(const std::string& path, int32_t offset, int32_t length);
    virtual ~CQmolData() = default;

    void Set(const std::string& path, int32_t offset, int32_t length);

    // The referenced bytes in a new NUL-terminated buffer (`text` is emptied
    // first).  A negative length becomes the file's size after the read.  False
    // when there is no reference (empty path, length 0) or the file cannot be
    // opened, sought or sized.
    [[nodiscard]] bool ReadData(CMallocPtr<char>& text);
    // Appends the referenced bytes to the stream; false when there is no
    // reference, the file cannot be read or not every byte was copied.
    [[nodiscard]] bool CopyTo(CStream& out) const;
    // Base64-decodes the referenced bytes into a new temporary file (0600),
    // named in tempPath, which then belongs to the caller.  A failure adds a
    // warning to the messages and leaves no file; true on success.
    bool DecodeToTempFile(std::string& tempPath, CMsgStack& messages) const;

    std::string m_path; // empty: no reference
    int32_t m_offset = 0;
    int32_t m_length = 0;
};
