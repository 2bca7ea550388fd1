// The molecule's own stream ("Molecule") read from arbitrary bytes; whatever
// is accepted is written back.

#include "core/molecule/Molecule.h"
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
    CStream stream;
    if (!input.Attach(stream))
        return 0;
    CMolecule molecule("M0001", "M0001");
    CMsgStack messages;
    if (!molecule.ReadStream(stream, messages))
        return 0;
    CStream out;
    if (out.OpenMemory())
        (void)molecule.WriteStream(out);
    return 0;
}
