#include "core/formats/QmolData.h"

#include "core/storage/Stream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Reads `length` bytes from `offset` of the file at `path` into a new
// NUL-terminated buffer; `text` is unchanged on failure.  A negative length
// means the whole file and becomes its size.  No more than the file holds
// after the offset is allocated or read.
bool ReadFileSection(const std::string& path, int32_t offset, int32_t& length,
                     CMallocPtr<char>& text)
{
    if (path.empty() || length == 0 || offset < 0)
        return false;
    CStream file;
    if (!file.OpenFile(path, "r"))
        return false;
    const int32_t size = file.GetSize();
    if (size < 0 || file.Seek(offset, SEEK_SET) != 0)
        return false;
    const int32_t available = offset < size ? size - offset : 0;
    const int32_t wanted = length < 0 ? available : std::min(length, available);
    CMallocPtr<char> pText(static_cast<char*>(std::malloc(static_cast<size_t>(wanted) + 1)));
    if (!pText)
        return false;
    const uint32_t got = file.Read(pText.get(), static_cast<uint32_t>(wanted));
    pText.get()[got] = '\0';
    text = std::move(pText);
    if (length < 0)
        length = size;
    return true;
}

} // namespace

CQmolData::CQmolData(const std::string& path, int32_t offset, int32_t length)
    : m_path(path), m_offset(offset), m_length(length)
{}

void CQmolData::Set(const std::string& path, int32_t offset, int32_t length)
{
    m_path = path;
    m_offset = offset;
    m_length = length;
}

bool CQmolData::ReadData(CMallocPtr<char>& text)
{
    text.reset();
    return ReadFileSection(m_path, m_offset, m_length, text);
}
