#pragma once

// Building chains for the benchmarks from internal coordinates.

#include "core/model/Vec3.h"

#include <cmath>

// The point d with |cd| = bond, angle bcd and dihedral abcd (degrees).
inline Vec3 PlaceByTorsion(const Vec3& a, const Vec3& b, const Vec3& c, double bond, double angle,
                           double torsion)
{
    constexpr double kDegree = 3.14159265358979323846 / 180.0;
    const Vec3 bc = Unit(c - b);
    const Vec3 n = Unit(Cross(b - a, bc));
    const Vec3 m = Cross(n, bc);
    return c + (-bond * std::cos(angle * kDegree)) * bc +
           (bond * std::sin(angle * kDegree) * std::cos(torsion * kDegree)) * m +
           (bond * std::sin(angle * kDegree) * std::sin(torsion * kDegree)) * n;
}
