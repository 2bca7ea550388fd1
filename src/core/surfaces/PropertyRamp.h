#pragma once

#include "core/render/ColorTable.h" // HsvToRgb, with which the ramp is built

#include <cstddef>

// Moves the limits (min, max) of `count` values inward past thinly populated
// tails: ten bins between them, and an end moves bin by bin from the third
// one on while the values beyond stay within 1 per cent of `count` (NaN
// values count there but enter no bin).
void TrimRangeByHistogram(const float* pValues, size_t count, float* pMin, float* pMax);
