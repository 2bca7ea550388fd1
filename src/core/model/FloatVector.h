#pragma once

#include <cmath>
#include <tuple>

// Three floats x, y, z; ordered lexicographically so that it can key an
// ordered map.
struct FloatVector
{
    FloatVector() = default;
    FloatVector(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}

    bool operator<(const FloatVector& other) const
    {
        return std::tie(x, y, z) < std::tie(other.x, other.y, other.z);
    }
    bool operator==(const FloatVector& other) const
    {
        return x == other.x && y == other.y && z == other.z;
    }
    float SquaredDistance(const FloatVector& other) const
    {
        const float dx = x - other.x;
        const float dy = y - other.y;
        const float dz = z - other.z;
        return dx * dx + dy * dy + dz * dz;
    }

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The integer coordinates of a grid cell, held as floats: each component is
// the floor of a position component.  Ordered like FloatVector.
struct BoxVector
{
    BoxVector() = default;
    BoxVector(float xValue, float yValue, float zValue)
        : x(std::floor(xValue)), y(std::floor(yValue)), z(std::floor(zValue))
    {}
    explicit BoxVector(const FloatVector& v) : BoxVector(v.x, v.y, v.z) {}

    bool operator<(const BoxVector& other) const
    {
        return std::tie(x, y, z) < std::tie(other.x, other.y, other.z);
    }
    bool operator==(const BoxVector& other) const
    {
        return x == other.x && y == other.y && z == other.z;
    }
    float SquaredDistance(const BoxVector& other) const
    {
        const float dx = x - other.x;
        const float dy = y - other.y;
        const float dz = z - other.z;
        return dx * dx + dy * dy + dz * dz;
    }

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
