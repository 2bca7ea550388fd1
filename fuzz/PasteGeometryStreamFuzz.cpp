// The paste of a cut-or-copy stream from arbitrary bytes into a small
// molecule; what was pasted is picked, copied and pasted once more.

#include "core/model/Center.h"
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
    molecule.m_geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    molecule.UpdateCentre();
    CMsgStack messages;
    if (molecule.PasteGeometryStream(stream, messages) != 1)
        return 0;
    for (const auto& pAtom : molecule.m_geometry.m_atoms)
        molecule.m_geometry.m_stack.Push(pAtom.get());
    CStream copy;
    if (!copy.OpenMemory() || molecule.WriteGeometryStream(copy) != 1)
        return 0;
    copy.Rewind();
    (void)molecule.PasteGeometryStream(copy, messages);
    return 0;
}
