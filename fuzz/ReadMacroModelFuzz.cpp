// The MacroModel reader fed arbitrary text from a memory stream; what it
// builds is written back and read once more.

#include "core/formats/MacroModelFile.h"
#include "core/model/Fragment.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "FuzzInput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    // Default names are searched over the atoms read so far: keep inputs small.
    if (size > (1u << 16))
        return 0;
    CFuzzInput input(pData, size);
    CStream in;
    if (!input.Attach(in))
        return 0;
    CFragment fragment;
    CMacroModelFile file;
    file.Read(in, fragment);

    CStream out;
    CMsgStack messages;
    if (!out.OpenMemory() || file.Write(out, "fuzz", fragment, messages) != 1)
        return 0;
    out.Rewind();
    CFragment again;
    file.Read(out, again);
    return 0;
}
