/*
 * Turns a path, an offset and a length into bytes of another file and hands them out as a
 * NUL-terminated buffer, as a copy into an open stream, or Base64-decoded into a temporary file.
 * Each call opens the referenced file anew, so a reference is not checked until it is used. The
 * buffer read accepts a section cut short by the end of the file, while copying and decoding
 * refuse one that falls short of a stated length.
 */
#include "core/records/QmolData.h"

#include "core/storage/Base64.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "platform/TempFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr const char* kMessageSource = "VUZovu/QmolData";
constexpr int32_t kMessageLine = 128;
// Largest section in bytes that CopyTo accepts; a longer one is refused before any output.
constexpr int32_t kMaxCopy = 1000000000;
// Bytes moved per step by CopyTo, 1048576, so that a large section does not need a buffer of its
// own size.
constexpr uint32_t kCopyWindow = 1 << 20;

// The referenced length from `offset`, the rest of the file for a negative
// length, bounded by what the file holds; -1 when the file cannot be sized.
int64_t ResolvedLength(CStream& file, int32_t offset, int32_t length)
{
    const int32_t size = file.GetSize();
    if (size < 0 || offset < 0)
        return -1;
    // For a file of 100 bytes and offset 90 this is 10, so a length of 25 or a negative one both
    // resolve to 10. An offset at or past the end gives 0, not a negative number.
    const int64_t available = offset < size ? int64_t{size} - offset : 0;
    return length < 0 ? available : std::min<int64_t>(length, available);
}

void Warn(CMsgStack& messages, const std::string& text)
{
    messages.Add(kMsgWarning, text, kMessageSource, kMessageLine);
}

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
    // The length is widened before the 1 for the terminator is added, so the largest int32_t does
    // not overflow.
    CMallocPtr<char> pText(static_cast<char*>(std::malloc(static_cast<size_t>(wanted) + 1)));
    if (!pText)
        return false;
    const uint32_t got = file.Read(pText.get(), static_cast<uint32_t>(wanted));
    // The terminator follows the bytes that actually arrived, which can be fewer than were asked
    // for.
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
    // m_length goes in by reference, so a negative length is replaced in this object once the read
    // succeeds.
    return ReadFileSection(m_path, m_offset, m_length, text);
}

bool CQmolData::CopyTo(CStream& out) const
{
    if (m_length == 0 || m_path.empty())
        return false;
    CStream file;
    if (!file.OpenFile(m_path, "r"))
        return false;
    const int64_t length = ResolvedLength(file, m_offset, m_length);
    if (length < 0 || length > kMaxCopy || file.Seek(m_offset, SEEK_SET) != 0)
        return false;
    // A reference must not promise more than the file holds.
    if (m_length > 0 && length < m_length)
        return false;
    std::vector<char> window(static_cast<size_t>(std::min<int64_t>(length, kCopyWindow)));
    // A section of 2500000 bytes takes two full windows and one of 402848. A short read only
    // lowers the remainder by what came, while a read of nothing ends the copy as a failure. Bytes
    // written before a failure stay in the output.
    for (int64_t left = length; left > 0;) {
        const uint32_t wanted = static_cast<uint32_t>(std::min<int64_t>(left, kCopyWindow));
        const uint32_t got = file.Read(window.data(), wanted);
        if (got == 0 || !out.Write(window.data(), got))
            return false;
        left -= got;
    }
    return true;
}

bool CQmolData::DecodeToTempFile(std::string& tempPath, CMsgStack& messages) const
{
    std::string text;
    tempPath.clear();
    if (m_length == 0) {
        Warn(messages, "QUORVAT found an empty data source.");
        return false;
    }
    CStream source;
    if (m_path.empty() || !source.OpenFile(m_path, "r")) {
        Warn(messages, FormatString(text, "QUORVAT couldn't open the source data file \"%s\"",
                                    m_path.c_str()));
        return false;
    }
    std::optional<CTempFile> temp = MakeTempFileName();
    CStream target;
    if (!temp || !target.AdoptFile(temp->ReleaseAsFile("w+b"))) {
        // The name is empty when no temporary name could be made; otherwise the file must be
        // removed here, as it may already exist.
        const std::string name = temp ? temp->Path() : std::string();
        if (temp)
            (void)RemoveFile(name);
        Warn(messages, FormatString(text,
                                    "QUORVAT couldn't open the temp file \"%s\" to convert the "
                                    "encoded data.",
                                    name.c_str()));
        return false;
    }
    const int64_t length = ResolvedLength(source, m_offset, m_length);
    // Starts as a failure, so an incomplete section or a failed seek is reported with code -1
    // without the decoder running.
    int code = -1;
    // A reference promising more than the file holds is damage, not data.
    const bool whole = length >= 0 && (m_length < 0 || length == m_length);
    if (whole && source.Seek(m_offset, SEEK_SET) == 0)
        code = TranscodeBase64(source, static_cast<unsigned>(length), target, false);
    // Flushing first lets a write error that buffering held back show in HasError, which must be
    // asked before the stream is closed. Closing comes before the file is removed or its name
    // handed out.
    target.Flush();
    if (code == 0 && target.HasError() != 0)
        code = -1;
    target.Close();
    if (code != 0) {
        (void)RemoveFile(temp->Path());
        Warn(messages, FormatString(text,
                                    "QUORVAT encountered an error while reading the encoded "
                                    "data.[%d]",
                                    code));
        return false;
    }
    // Set only here; it was cleared at the start, so a failure leaves the caller an empty path.
    tempPath = temp->Path();
    return true;
}
