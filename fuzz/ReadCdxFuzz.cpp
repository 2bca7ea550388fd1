// The CDX reader fed arbitrary bytes from a memory stream: rejecting input is
// fine, a crash, leak, hang or deep recursion is not.

#include "core/formats/CdxReader.h"
#include "core/model/Fragment.h"
#include "core/storage/Stream.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    // Bonds search the nodes read so far: keep inputs small.
    if (size > (1u << 16))
        return 0;
    std::string bytes(reinterpret_cast<const char*>(pData), size);
    CStream in;
    if (!in.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size())))
        return 0;
    CFragment fragment;
    (void)ReadCDX(in, fragment);
    return 0;
}
