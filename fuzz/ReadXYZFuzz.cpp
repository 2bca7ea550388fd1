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
    // Every frame, as the document import reads them.
    CXyzReader reader(stream);
    CMsgStack messages;
    for (;;) {
        CFragment fragment;
        if (reader.ReadFrame(fragment, messages) != CXyzReader::Frame::Read)
            break;
        CStream out;
        if (out.OpenMemory())
            (void)WriteXYZ(fragment, out);
    }
    return 0;
}
