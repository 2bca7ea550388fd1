#pragma once

#include <cstdint>

// Splits a packed colour (bytes from the lowest: red, green, blue, alpha)
// into four components from 0 to 1.
void UnpackColor(uint32_t packed, float* r, float* g, float* b, float* a);
