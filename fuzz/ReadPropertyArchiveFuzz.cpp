// The property archive's two readers, the PROP text form and the binary
// records, fed the same bytes from a memory stream; whatever they accept is
// written back in both forms.

#include "core/records/PropertyArchive.h"
#include "core/storage/Stream.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void WriteBack(const CPropertyArchive& archive)
{
    CStream out;
    if (!out.OpenMemory())
        return;
    (void)archive.WriteAllText(out);
    (void)archive.WriteBinary(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    // A borrowed buffer of our own: the stream takes a writable pointer.
    std::string bytes(reinterpret_cast<const char*>(pData), size);
    {
        CStream stream;
        if (!stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(size)))
            return 0;
        CPropertyArchive archive;
        archive.ReadText(stream);
        WriteBack(archive);
    }
    {
        CStream stream;
        if (!stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(size)))
            return 0;
        CPropertyArchive archive;
        (void)archive.ReadBinary(stream);
        WriteBack(archive);
    }
    return 0;
}
