#pragma once

#include <cmath>

// Text readers accept a position only when all three coordinates are finite:
// the model refuses NaN coordinates, and infinite ones break every measure.
inline bool IsFinitePoint(double x, double y, double z)
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}
