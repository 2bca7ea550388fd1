// The name-index file reader fed one index file from a memory stream: every
// record it yields, up to the end, a damaged record or a record of another
// version.

#include "FuzzInput.h"
#include "core/records/IndexFile.h"
#include "core/storage/Stream.h"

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
    CIndexFileReader reader(stream);
    CIndexFileRecord record;
    while (reader.Next(record) == IndexReadResult::Record) {
    }
    return 0;
}
