// The NMR peak-list XML reader fed arbitrary bytes from a memory stream, once
// for each default nucleus it may be given.

#include "core/formats/NmrSpectrumReader.h"
#include "core/records/PropertyArchive.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::string bytes(reinterpret_cast<const char*>(pData), size);
    CPropertyArchive archive; // shared, so later spectra meet earlier ones
    for (int32_t nucleus : {1, 6}) {
        CStream stream;
        if (!stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(size)))
            return 0;
        CMsgStack messages;
        (void)ReadNMRSpectrumXML(stream, nucleus, archive, messages);
    }
    return 0;
}
