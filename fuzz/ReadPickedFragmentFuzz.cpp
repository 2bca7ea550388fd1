// The paste of a picked fragment from arbitrary bytes into a small geometry.
// A refused read must leave the geometry exactly as it was: its written
// records before and after are compared, and a difference stops the run.

#include "core/compute/FragmentClipboard.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string Written(CGeometry& geometry)
{
    CStream stream;
    if (!stream.OpenMemory() || !geometry.WriteStream(stream))
        std::abort();
    const int32_t size = stream.GetSize();
    if (size <= 0 || stream.GetData() == nullptr)
        return std::string();
    return std::string(reinterpret_cast<const char*>(stream.GetData()),
                       static_cast<size_t>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    CFuzzInput input(pData, size);
    CStream stream;
    if (!input.Attach(stream))
        return 0;
    CGeometry geometry;
    CCenter* pCarbon = geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pOxygen = geometry.AddNamedAtom("O1", 8, 4, 0, 1.4, 0.0, 0.0);
    geometry.AddNamedLink("Bond1", pCarbon, pOxygen, 1);
    geometry.RenumberSegments();
    const std::string before = Written(geometry);
    CMsgStack messages;
    if (ReadPickedFragment(geometry, stream, messages) == 0 && Written(geometry) != before)
        std::abort(); // a refused paste merged part of what it read
    return 0;
}
