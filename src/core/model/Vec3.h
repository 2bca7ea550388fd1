#pragma once

#include "util/VectorMath.h"

#include <array>

// A 3-vector of doubles with the little arithmetic that the placement
// templates and the fragment geometry write as formulas.
using Vec3 = std::array<double, 3>;

inline Vec3 operator+(const Vec3& a, const Vec3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

inline Vec3 operator-(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

inline Vec3 operator*(double f, const Vec3& v)
{
    return {f * v[0], f * v[1], f * v[2]};
}

inline Vec3 Cross(const Vec3& a, const Vec3& b)
{
    Vec3 out;
    crossProduct3d(a.data(), b.data(), out.data());
    return out;
}

inline double Dot(const Vec3& a, const Vec3& b)
{
    return dotProduct3d(a.data(), b.data());
}

// Normalised copy; a vector too short to normalise comes back as the
// normalisation leaves it.
inline Vec3 Unit(Vec3 v)
{
    normalizeVector3d(v.data());
    return v;
}

inline bool CanNormalize(Vec3 v)
{
    return normalizeVector3d(v.data()) == 1;
}

// A unit vector perpendicular to v (perpendicularVector3d); zero for a zero v.
inline Vec3 Perpendicular(const Vec3& v)
{
    Vec3 out;
    perpendicularVector3d(v.data(), out.data());
    return out;
}

inline double Distance(const Vec3& a, const Vec3& b)
{
    return distance3d(a.data(), b.data());
}
