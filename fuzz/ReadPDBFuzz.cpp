// The PDB reader fed arbitrary bytes from a memory stream: every input is
// read as far as it goes; a crash, leak or hang is not acceptable.  The
// result is exported again as the PDB-style listing.

#include "core/biopolymers/PDBDictionary.h"
#include "core/formats/ReadPDB.h"
#include "core/formats/StructureExport.h"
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
    CPDBDictionary dictionary;
    CFragment fragment;
    CMsgStack messages;
    (void)ReadPDB(dictionary, stream, 1, fragment, messages);
    CStream out;
    if (out.OpenMemory())
        (void)WritePDBExport(dictionary, out, "fuzz", fragment);
    return 0;
}
