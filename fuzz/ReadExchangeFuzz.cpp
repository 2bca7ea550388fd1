// Exchange record files read from arbitrary bytes: molecule records (id 3)
// through the geometry reader, other records skipped by their length, as a
// document reads an exchange file; whatever is accepted is written back.

#include "core/model/ExchangeMolecule.h"
#include "core/model/Geometry.h"
#include "core/records/Exchange.h"

#include "FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    CFuzzInput input(pData, size);
    CExchange exchange;
    if (!input.Attach(exchange))
        return 0;
    int32_t id = 0;
    int32_t length = 0;
    if (!exchange.ReadRecordHeader(id, &length))
        return 0;
    for (int records = 0; records < 256 && id != CExchange::kEndOfData; ++records) {
        if (id != 3) {
            if (!exchange.SkipRecord(length) || !exchange.ReadRecordHeader(id, &length))
                return 0;
            continue;
        }
        CGeometry geometry;
        std::string name;
        double view[16];
        double dipole[3];
        if (!ReadGeometryFromExchange(geometry, exchange, id, name, view, dipole, &length))
            return 0;
        CExchange out;
        if (out.OpenMemory())
            (void)WriteExchangeMolecule(geometry, out, nullptr);
    }
    return 0;
}
