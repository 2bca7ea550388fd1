// Reaction database records read from arbitrary bytes, record after record
// as the document code reads a ".db" file; whatever is accepted is written back.

#include "core/formats/ReactionRecords.h"
#include "core/model/Fragment.h"
#include "core/storage/Stream.h"

#include "FuzzInput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    CFuzzInput input(pData, size);
    CStream stream;
    if (!input.Attach(stream))
        return 0;
    for (int record = 0; record < 64; ++record) {
        CFragment fragment;
        if (!ReadReactionRecord(stream, fragment))
            return 0;
        CStream out;
        if (out.OpenMemory())
            (void)WriteReactionRecord(out, fragment);
    }
    return 0;
}
