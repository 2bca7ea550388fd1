// The molecule container reader fed arbitrary bytes from a memory stream:
// rejecting input is fine, a crash, leak or hang is not.  Whatever INPUT
// section was read is written back.

#include "core/calcfiles/CalculationInput.h"
#include "core/calcfiles/QmolFile.h"
#include "core/calcfiles/QmolInput.h"
#include "core/molecule/Molecule.h"
#include "core/molecule/QmolContainer.h"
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
    CMolecule molecule("fuzz", "fuzz");
    // A path that names no file: references taken from the bytes lead nowhere.
    const int result = GetFromQmol(molecule, stream, "/nonexistent/fuzz.qmol");
    if (result == 0 || result == 400) {
        AssignInputSerials(molecule.m_geometry);
        CQmolFile file;
        file.m_pGeometry = &molecule.m_geometry;
        CStream out;
        if (out.OpenMemory())
            (void)WriteQmolInputBlocks(file, out);
    }
    return 0;
}
