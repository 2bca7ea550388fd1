/*
 * Keeps one text that may come from memory, from a section of another file or from a named stream
 * in a storage, and writes it back as a stream or as a block of records, plain or zlib-compressed.
 * GetText loads the text on demand and keeps it, so later calls return the same buffer. Both
 * record forms share one frame when written and one loop when read. The text is NUL-terminated in
 * memory and the writers measure it up to the first NUL. The storage operations need the stream
 * name to be set beforehand.
 */
#include "core/records/TextBlock.h"

#include "core/records/Card.h"
#include "core/storage/DebugLog.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "platform/Assert.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr const char* kAssertSource = "VUZovu/TextBlock";

// zlib cannot expand data by more than about 1032 to 1; a larger claimed size is
// damage, and must not decide how much memory is taken.
constexpr uint64_t kMaxInflateRatio = 1032;

// Adds the byte for the terminator itself, so callers pass the length without it. The buffer is
// not initialised: the caller must write the NUL. Null when memory runs out.
CMallocPtr<char> AllocateText(size_t length)
{
    return CMallocPtr<char>(static_cast<char*>(std::malloc(length + 1)));
}

CMallocPtr<char> CopyText(const std::string& text)
{
    CMallocPtr<char> pText = AllocateText(text.size());
    if (pText)
        std::memcpy(pText.get(), text.c_str(), text.size() + 1);
    return pText;
}

// Start record, stream name, the text record that `putText` fills (only when
// there is a text) and end record, each written as its own record.
template <class TPutText>
bool WriteBlockRecords(CStream& out, uint32_t startId, const std::string& streamName, bool hasText,
                       TPutText putText)
{
    CCard card;
    card.BeginRecord(startId);
    if (!card.WriteRecord(&out))
        return false;
    card.BeginRecord(CTextBlock::kStreamNameId);
    card.PutString(streamName);
    if (!card.WriteRecord(&out))
        return false;
    if (hasText) {
        // The callback must begin its own record, because the text's record id differs between the
        // plain and the compressed form.
        putText(card);
        if (!card.WriteRecord(&out))
            return false;
    }
    card.BeginRecord(CTextBlock::kEndId);
    return card.WriteRecord(&out);
}

} // namespace

// The stream name is left alone: ReadRecord clears first and relies on the old name when the file
// supplies no usable one.
void CTextBlock::Clear()
{
    m_pText.reset();
    m_location.Set(std::string(), 0, 0);
}

void CTextBlock::SetData(CMallocPtr<char> pText)
{
    m_pText = std::move(pText);
}

void CTextBlock::SetLocation(const std::string& path, int32_t offset, int32_t length)
{
    m_location.Set(path, offset, length);
    // A new location makes the held text stale, so it is dropped and the next GetText reads again;
    // pointers handed out earlier become invalid. An empty path removes the location but keeps the
    // text.
    if (!path.empty())
        m_pText.reset();
}

const char* CTextBlock::GetText(CFileHandle* pStorage)
{
    if (m_pText)
        return m_pText.get();
    // The location takes precedence over the storage: if it is set but cannot be read, the storage
    // is not tried and the result is null.
    if (!m_location.m_path.empty()) {
        DebugLog("CTextBlock::GetText(): getting from external location\n");
        (void)LoadExternal();
    } else if (pStorage != nullptr) {
        DebugLog("CTextBlock::GetText(): getting from GetRawFromStorage\n");
        (void)GetRawFromStorage(*pStorage);
    }
    return m_pText.get();
}

bool CTextBlock::GetRawFromStorage(CFileHandle& storage)
{
    if (m_streamName.empty())
        FailAssertion(kAssertSource, __LINE__, "m_streamName.size() != 0");
    CStream in;
    if (!in.Open(m_streamName, "r", &storage))
        return false;
    return ReadStream(in);
}

bool CTextBlock::LoadExternal()
{
    if (m_location.m_path.empty() || m_location.m_length == 0)
        return false;
    // A text read from the location before may be held by a caller; it stays.
    if (m_pText)
        return true;
    return m_location.ReadData(m_pText);
}

bool CTextBlock::ExistsInStorage(CFileHandle& storage) const
{
    if (m_streamName.empty())
        FailAssertion(kAssertSource, __LINE__, "m_streamName.size() != 0");
    CStream in;
    return in.Open(m_streamName, "r", &storage);
}

bool CTextBlock::WriteToStorage(CFileHandle& storage) const
{
    if (m_streamName.empty())
        FailAssertion(kAssertSource, __LINE__, "m_streamName.size() != 0");
    // Without a text the stream is removed, so an older text does not remain in the storage. An
    // empty text is not null and is still written, as a stream of no bytes.
    if (!m_pText) {
        return storage.RemoveStream(m_streamName);
    }
    CStream out;
    // The close is checked as part of the result, so an error that shows only then also counts as
    // a failed write.
    return out.Open(m_streamName, "w", &storage) && WriteStream(out) && out.CloseChecked();
}

// Fills a local buffer and swaps it in only when complete, so the text held before survives a
// failure. A stream of size 0 gives an empty text, not null.
bool CTextBlock::ReadStream(CStream& in)
{
    const int32_t size = in.GetSize();
    if (size < 0)
        return false;
    CMallocPtr<char> pText = AllocateText(static_cast<size_t>(size));
    if (!pText)
        return false;
    // A stream that yields fewer bytes than its size is broken; keep what we had.
    if (in.Read(pText.get(), static_cast<uint32_t>(size)) != static_cast<uint32_t>(size))
        return false;
    pText.get()[size] = '\0';
    m_pText = std::move(pText);
    return true;
}

bool CTextBlock::WriteStream(CStream& out) const
{
    if (!m_pText)
        return true;
    // The terminator is not written; ReadStream adds it again after loading.
    const size_t length = std::strlen(m_pText.get());
    if (length > std::numeric_limits<uint32_t>::max())
        return false;
    return out.Write(m_pText.get(), static_cast<uint32_t>(length));
}

bool CTextBlock::WriteRecord(CStream& out) const
{
    return WriteBlockRecords(out, kStartId, m_streamName, m_pText != nullptr, [this](CCard& card) {
        // Runs only when there is a text, so the pointer is not null here.
        card.BeginRecord(kTextId);
        card.PutCString(m_pText.get());
    });
}

bool CTextBlock::WriteCompressedRecord(CStream& out) const
{
    // Compress before anything is written, so that a failure leaves no partial block.
    std::vector<Bytef> compressed;
    int32_t rawLength = 0;
    if (m_pText) {
        const size_t length = std::strlen(m_pText.get()) + 1; // with the NUL
        // The record stores the length as a signed 32-bit number, so a longer text is refused.
        if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
            return false;
        // compressBound gives the worst-case output size, so compress cannot run out of room; the
        // vector is cut to the real size afterwards.
        compressed.resize(compressBound(static_cast<uLong>(length)));
        uLongf compressedLength = static_cast<uLongf>(compressed.size());
        if (compress(compressed.data(), &compressedLength,
                     reinterpret_cast<const Bytef*>(m_pText.get()),
                     static_cast<uLong>(length)) != Z_OK ||
            compressedLength > static_cast<uLongf>(std::numeric_limits<int32_t>::max() - 16))
            return false;
        compressed.resize(compressedLength);
        rawLength = static_cast<int32_t>(length);
    }
    return WriteBlockRecords(
        out, kCompressedStartId, m_streamName, m_pText != nullptr, [&](CCard& card) {
            // ReadRecord expects this order: uncompressed length, compressed length, bytes. The
            // first counts the NUL, so "abc" is stored with 4.
            card.BeginRecord(kCompressedTextId);
            card.PutInt(rawLength);
            card.PutInt(static_cast<int32_t>(compressed.size()));
            card.PutBytes(compressed.data(), static_cast<int32_t>(compressed.size()));
        });
}

// Returns false in every case so that a caller can report and fail in one statement; the line
// number tells which check failed.
bool CTextBlock::Corrupted(CMsgStack& messages, int line) const
{
    messages.Add(kMsgFailure, m_streamName + " stream is corrupted.", __FILE__, line);
    return false;
}

// Reads records until an end record; ids without a case of their own are passed over, and a later
// text record replaces an earlier one. A block without a text succeeds and leaves the text null. A
// text read before a damaged record stays, although the result is false.
bool CTextBlock::ReadRecord(CStream& in, CMsgStack& messages)
{
    Clear();
    CCard card;
    for (;;) {
        uint32_t id = 0;
        // Running out of records before an end record counts as corruption.
        if (!card.ReadRecord(&in, id))
            return Corrupted(messages, __LINE__);
        switch (id) {
        case kStreamNameId: {
            // An empty or cut name keeps the one held: the storage operations
            // need one, and a damaged file must not take it away.
            std::string name;
            if (card.GetString(name) && !name.empty())
                m_streamName = std::move(name);
            break;
        }
        case kTextId: {
            std::string text;
            if (!card.GetString(text))
                return Corrupted(messages, __LINE__);
            CMallocPtr<char> pText = CopyText(text);
            // A failed allocation is not damage to the file, so it returns false without a
            // corruption message.
            if (!pText)
                return false;
            m_pText = std::move(pText);
            break;
        }
        case kCompressedTextId: {
            int32_t rawLength = 0;
            int32_t compressedLength = 0;
            card.GetInt(rawLength);
            card.GetInt(compressedLength);
            // The record was read whole, so it cannot hold more than the stream.
            const int32_t streamSize = in.GetSize();
            // Checked before either buffer is allocated. For 10 compressed bytes, at most 10 *
            // 1032 + 64 = 10384 bytes may be claimed, and the 64-bit product cannot overflow. A
            // negative stream size also fails, being smaller than a positive compressed length.
            if (rawLength <= 0 || compressedLength <= 0 || compressedLength > streamSize ||
                static_cast<uint64_t>(rawLength) >
                    static_cast<uint64_t>(compressedLength) * kMaxInflateRatio + 64)
                return Corrupted(messages, __LINE__);
            std::vector<Bytef> compressed(static_cast<size_t>(compressedLength));
            if (!card.GetBytes(compressed.data(), compressedLength))
                return Corrupted(messages, __LINE__);
            // One byte beyond the stated size keeps the text terminated whatever was stored.
            CMallocPtr<char> pText = AllocateText(static_cast<size_t>(rawLength));
            if (!pText)
                return false;
            // Passes the buffer's capacity in and receives the size produced. Data that inflates
            // to more makes uncompress fail, and data that inflates to less fails the comparison
            // after it.
            uLongf inflated = static_cast<uLongf>(rawLength);
            if (uncompress(reinterpret_cast<Bytef*>(pText.get()), &inflated, compressed.data(),
                           static_cast<uLong>(compressedLength)) != Z_OK ||
                inflated != static_cast<uLongf>(rawLength))
                return Corrupted(messages, __LINE__);
            pText.get()[rawLength] = '\0';
            m_pText = std::move(pText);
            break;
        }
        case kEndId:
        case kRecordEnd:
            return true;
        default:
            break;
        }
    }
}
