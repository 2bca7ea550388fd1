// The calculation input reader fed arbitrary text: every section reader meets
// numbers out of range, missing end words and truncated entries.  Rejecting
// input is fine, a crash, leak or hang is not.  The same bytes then go
// through the "propin" reader and the input writer.

#include "core/calcfiles/CalculationInput.h"
#include "core/calcfiles/GeometryFormats.h"
#include "core/model/Geometry.h"
#include "core/sheet/Rules.h"
#include "core/storage/Stream.h"

#include "FuzzInput.h"

#include <cstddef>
#include <cstdint>

namespace {

// The input writer of a geometry comes from the formats library, filled at start-up.
[[maybe_unused]] const bool kFormatsRegistered = (RegisterGeometryFormats(), true);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    CFuzzInput input(pData, size);
    CStream stream;
    if (!input.Attach(stream))
        return 0;
    CGeometry geometry;
    CRules rules;
    (void)ReadInput(geometry, stream, &rules);

    CStream propin;
    if (input.Attach(propin))
        ReadPropInStream(geometry, propin);

    CStream out;
    if (out.OpenMemory())
        (void)geometry.WriteInputText(out, geometry.m_name);
    return 0;
}
