// The XYZ reader fed arbitrary bytes from a memory stream: rejecting input
// is fine, a crash, leak or hang is not.  What was read is written back.

#include "core/formats/XyzFile.h"
#include "core/model/Fragment.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "FuzzInput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    CFuzzInput input(pData, size);
    CStream stream;
    if (!input.Attach(stream))
        return 0;
    CFragment fragment;
    CMsgStack messages;
    if (ReadXYZ(fragment, stream, messages)) {
        CStream out;
        if (out.OpenMemory())
            (void)WriteXYZ(fragment, out);
    }
    return 0;
}
