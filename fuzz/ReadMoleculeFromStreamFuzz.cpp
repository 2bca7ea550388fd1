// The self-contained molecule stream (plain or compressed body) read from
// arbitrary bytes; what is accepted is written back and read once more.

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
    if (molecule.ReadFromStream(stream, messages) != 1)
        return 0;
    CStream out;
    if (!out.OpenMemory() || molecule.WriteToStream(out) != 0)
        return 0;
    out.Rewind();
    CMolecule again("M0002", "M0002");
    (void)again.ReadFromStream(out, messages);
    return 0;
}
