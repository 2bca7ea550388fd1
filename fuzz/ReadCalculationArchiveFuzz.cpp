// The calculation archive readers fed arbitrary text: the archive geometry
// builder, then the archive reader over the geometry it built, then the text
// property-archive sections.  Rejecting input is fine, a crash, leak or hang
// is not.

#include "core/calcfiles/CalculationArchive.h"
#include "core/model/Geometry.h"
#include "core/records/PropertyArchive.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool Attach(CStream& stream, std::string& bytes)
{
    return stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    std::string bytes(reinterpret_cast<const char*>(pData), size);
    CGeometry geometry;
    CStream first;
    if (!Attach(first, bytes))
        return 0;
    ReadArchiveGeom(geometry, first);

    CStream second;
    CMsgStack messages;
    if (Attach(second, bytes))
        (void)ReadArchive(geometry, second, messages);

    CStream third;
    CPropertyArchive archive;
    if (Attach(third, bytes))
        ReadPropertyArchiveSections(geometry, third, archive);
    return 0;
}
