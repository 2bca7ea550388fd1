#pragma once

// The arithmetic under the VectorMath routines, inline for inner loops that
// cannot afford a call per vector (a bond frame for every bond a turn moved).
// The routines compute with these same templates, so a caller using them gets
// the routines' results bit for bit.

#include <cmath>

template <typename T> inline T DotProduct3(const T* a, const T* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

template <typename T> inline T VectorLength3(const T* v)
{
    return std::sqrt(DotProduct3(v, v));
}

// out may be a or b.
template <typename T> inline void CrossProduct3(const T* a, const T* b, T* out)
{
    const T x = a[1] * b[2] - a[2] * b[1];
    const T y = a[2] * b[0] - a[0] * b[2];
    const T z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

template <typename T> inline void SubtractVector3(const T* a, const T* b, T* out)
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

// The fast path of normalising v whose VectorLength3 is length: within 1000
// per component nothing is divided down first, so the normalisation would
// compute this same length, and a length from 1e-12 on is divided out.  False,
// v untouched, in any other case (a large or non-finite component, a vector
// too short), which the full normalisation must take.
template <typename T> inline bool DivideByKnownLength3(T* v, T length)
{
    const bool noRescale = std::fabs(v[0]) <= T(1000) && std::fabs(v[1]) <= T(1000) &&
                           std::fabs(v[2]) <= T(1000);
    if (!noRescale || !(length >= T(1e-12)))
        return false;
    for (int i = 0; i < 3; ++i)
        v[i] /= length;
    return true;
}
