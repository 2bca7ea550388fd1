// The record readers of a molecule entry (job log, match list, text block and
// blob) fed the same bytes from a memory stream; whatever they accept is
// written back.

#include "core/records/Binary.h"
#include "core/records/JobLog.h"
#include "core/records/MatchList.h"
#include "core/records/TextBlock.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// A stream over our own copy of the bytes: the stream takes a writable pointer.
bool Attach(CStream& stream, std::string& bytes)
{
    return stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::string bytes(reinterpret_cast<const char*>(pData), size);
    CMsgStack messages;
    CStream out;
    if (!out.OpenMemory())
        return 0;
    {
        CStream in;
        CJobLog log;
        if (Attach(in, bytes) && log.Read(in, messages)) {
            (void)log.GetText();
            (void)log.Write(out);
        }
    }
    {
        CStream in;
        CMatchList matches;
        if (Attach(in, bytes))
            (void)matches.Read(in);
        matches.Sort(2);
        (void)matches.Write(out);
    }
    {
        CStream in;
        CTextBlock block;
        if (Attach(in, bytes) && block.ReadRecord(in, messages)) {
            (void)block.WriteRecord(out);
            (void)block.WriteCompressedRecord(out);
        }
    }
    {
        CStream in;
        CBinary blob("", "Blob00", BLOB_EMPTY);
        if (Attach(in, bytes) && blob.ReadHeader(in, messages) && blob.ReadData(in, messages))
            (void)blob.WriteCompressed(out);
    }
    return 0;
}
