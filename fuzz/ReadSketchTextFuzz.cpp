// The text sketch reader fed arbitrary bytes from a memory stream; what it
// builds is written back in both encodings.

#include "core/formats/SketchFile.h"
#include "core/model/Fragment.h"
#include "core/storage/Stream.h"

#include "FuzzInput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    // Bonds search the atoms read so far: keep inputs small.
    if (size > (1u << 16))
        return 0;
    CFuzzInput input(pData, size);
    CStream in;
    if (!input.Attach(in))
        return 0;
    CFragment fragment;
    CSketchFile file;
    (void)file.ReadText(in, fragment);

    static constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CStream out;
    if (!out.OpenMemory())
        return 0;
    (void)file.WriteBinary(out, fragment, kIdentity, true);
    (void)file.WriteText(out, fragment, kIdentity, false);
    return 0;
}
