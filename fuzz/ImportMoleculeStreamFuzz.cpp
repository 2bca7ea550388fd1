// The import dispatch fed arbitrary bytes from a memory stream: whatever type
// the content names, its reader and the steps after it (3-D build-up and
// hydrogens for drawings, the spectrum copy, the centre) must reject or read
// the input without a crash, leak or hang.

#include "core/fileio/ImportFile.h"
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    // A drawing's 3-D build-up grows with the square of its atoms: keep inputs small.
    if (size > (1u << 14))
        return 0;
    CFuzzInput input(pData, size);
    CStream in;
    if (!input.Attach(in))
        return 0;
    CMolecule molecule("M0001", "M0001");
    std::string name;
    CMsgStack messages;
    (void)ImportMoleculeStream(molecule, in, name, messages);
    return 0;
}
