#pragma once

#include "platform/Assert.h"

#include <cmath>
#include <cstddef>
#include <tuple>

// Three floats with the ordering (x, then y, then z, so that a vector can key
// an ordered map), equality and squared distance that FloatVector and
// BoxVector share; a vector compares only with its own kind.
template <class TVector> struct CFloatTriple
{
    bool operator<(const TVector& other) const
    {
        return std::tie(x, y, z) < std::tie(other.x, other.y, other.z);
    }
    bool operator==(const TVector& other) const
    {
        return x == other.x && y == other.y && z == other.z;
    }
    float SquaredDistance(const TVector& other) const
    {
        const float dx = x - other.x;
        const float dy = y - other.y;
        const float dz = z - other.z;
        return dx * dx + dy * dy + dz * dz;
    }

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

protected:
    CFloatTriple() = default;
    CFloatTriple(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}
};

// Three floats x, y, z.
struct FloatVector : CFloatTriple<FloatVector>
{
    FloatVector() = default;
    FloatVector(float xValue, float yValue, float zValue) : CFloatTriple(xValue, yValue, zValue) {}
    // Vectors key ordered maps only; a hash is never asked for and stops.
    [[noreturn]] std::size_t Hash() const
    {
        FailAssertion("VUZovu/FloatVector", __LINE__, "false");
    }
};

// The integer coordinates of a grid cell, held as floats: each component is
// the floor of a position component.
struct BoxVector : CFloatTriple<BoxVector>
{
    BoxVector() = default;
    BoxVector(float xValue, float yValue, float zValue)
        : CFloatTriple(std::floor(xValue), std::floor(yValue), std::floor(zValue))
    {}
    explicit BoxVector(const FloatVector& v) : BoxVector(v.x, v.y, v.z) {}
    // Vectors key ordered maps only; a hash is never asked for and stops.
    [[noreturn]] std::size_t Hash() const { FailAssertion("VUZovu/BoxVector", __LINE__, "false"); }
};
