/*
 * Unpacks a 32-bit colour into floats by shifting each byte down and dividing by 255, so 0xFF
 * becomes 1.0.
 */
#include "core/sheet/PackedColor.h"

namespace {

float Component(uint32_t packed, int byte)
{
    return static_cast<float>((packed >> (8 * byte)) & 0xFFu) / 255.0f;
}

} // namespace

void UnpackColor(uint32_t packed, float* r, float* g, float* b, float* a)
{
    *r = Component(packed, 0);
    *g = Component(packed, 1);
    *b = Component(packed, 2);
    *a = Component(packed, 3);
}
