#include "core/surfaces/BigEndianFloats.h"

#include "core/surfaces/WideVectors.h"

// Out of line, so that the loop is also built for wider vector units: byte
// shuffles that swap several words at once exist only there.
QUORVAT_WIDE_VECTORS
void BigEndianFloats(const uint32_t* pWords, size_t count, float* pValues)
{
    for (size_t i = 0; i < count; ++i)
        pValues[i] = BigEndianFloat(pWords[i]);
}
