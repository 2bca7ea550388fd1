// Iso-surface meshes read from arbitrary bytes.  The first byte chooses the
// reader: even, a density file read by an orbital and by a density surface
// (whatever is accepted is written back and read again); odd, an exchange
// file whose surface records the graphics list reads (what it takes is
// written to an exchange file again).

#include "core/records/Exchange.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/surfaces/DensityFile.h"
#include "core/surfaces/Graphics.h"
#include "core/surfaces/IsoSurface.h"

#include "FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void ReadDensity(const uint8_t* pData, std::size_t size)
{
    for (const char* request : {"SURFACE=HOMO completed", "SURFACE=DENSITY PROPERTY=ELPOT completed"}) {
        CFuzzInput input(pData, size);
        CStream in;
        if (!input.Attach(in))
            return;
        CIsoSurface surface("s", request, "Graphic1", nullptr, nullptr, nullptr, nullptr);
        surface.ReadDensityHeader(in);
        CMsgStack messages;
        if (!surface.ReadMesh(in, messages))
            continue;
        float low = 0.0f;
        float high = 0.0f;
        surface.ComputePropertyRange(&low, &high);
        surface.ColorMesh();
        CStream out;
        if (!out.OpenMemory())
            return;
        WriteDensityFile(surface, out);
        out.Rewind();
        CIsoSurface again("a", request, "Graphic2", nullptr, nullptr, nullptr, nullptr);
        again.m_swapped = surface.m_swapped;
        (void)again.ReadMesh(out, messages);
    }
}

void ReadExchange(const uint8_t* pData, std::size_t size)
{
    CFuzzInput input(pData, size);
    CExchange exchange;
    if (!input.Attach(exchange))
        return;
    int32_t id = 0;
    int32_t length = 0;
    if (!exchange.ReadRecordHeader(id, &length))
        return;
    CGraphics graphics;
    (void)graphics.ReadExchange(exchange, id, length);
    for (size_t i = 0; i < graphics.Count(); ++i)
        graphics.SurfaceAt(i)->m_display = true;
    CExchange out;
    if (out.OpenMemory())
        (void)graphics.WriteExchange(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    if (pData[0] % 2 == 0)
        ReadDensity(pData + 1, size - 1);
    else
        ReadExchange(pData + 1, size - 1);
    return 0;
}
