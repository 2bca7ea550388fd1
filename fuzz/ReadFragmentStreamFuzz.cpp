// The fragment stream reader fed arbitrary bytes from a memory stream; what
// it builds is written back and read once more.

#include "core/model/Fragment.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "FuzzInput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    CFuzzInput input(pData, size);
    CStream in;
    if (!input.Attach(in))
        return 0;
    CFragment fragment;
    uint64_t modelMask = 0;
    CMsgStack messages;
    (void)fragment.ReadStream(in, modelMask, messages);
    fragment.PerceiveCycles(9, true);

    CStream out;
    if (!out.OpenMemory() || !fragment.WriteStream(out))
        return 0;
    out.Rewind();
    CFragment again;
    (void)again.ReadStream(out, modelMask, messages);
    return 0;
}
