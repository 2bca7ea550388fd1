// The SYBYL MOL and MOL2 readers fed arbitrary text, then the writers over
// what they built.  Rejecting input is fine, a crash, leak or hang is not.

#include "core/formats/SybylMol.h"
#include "core/formats/SybylMol2Reader.h"
#include "core/model/Geometry.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    CFuzzInput input(pData, size);
    CStream molStream;
    if (!input.Attach(molStream))
        return 0;
    CGeometry mol;
    (void)ReadSybylMol(molStream, mol);

    CStream mol2Stream;
    if (!input.Attach(mol2Stream))
        return 0;
    CGeometry mol2;
    std::string name;
    CSybylMol2Reader reader;
    CMsgStack readMessages;
    (void)reader.Read(mol2Stream, name, mol2, readMessages);

    CStream out;
    CMsgStack messages;
    if (out.OpenMemory()) {
        (void)WriteSybylMol(out, name, mol, messages);
        (void)WriteSybylMol2(out, name, mol2);
    }
    return 0;
}
