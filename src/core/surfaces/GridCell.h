#pragma once

#include <cstddef>
#include <cstdint>

// The trilinear sampling of a volume's grid, shared by the volume's own
// Interpolate and the extraction's normals so that both compute the same
// bits.

struct CGridCell
{
    int32_t index;
    float fraction;
};

// The cell along one axis and the position within it.  A point on the last
// grid plane uses the last cell with fraction 1; a box corner a little beyond
// the last plane (rounding in the file that gave it) is treated the same, so
// nothing is read past the grid.
inline CGridCell LocateGridCell(float coordinate, float origin, float spacing, int32_t points)
{
    const float t = (coordinate - origin) / spacing;
    // Compared as a float first: a box far larger than the grid (a tiny
    // spacing from a file) would give a cell index no integer can hold.
    if (!(t + 1.0f < static_cast<float>(points)))
        return {points - 2, 1.0f};
    const auto index = static_cast<int32_t>(t);
    if (index + 1 >= points)
        return {points - 2, 1.0f};
    return {index, t - static_cast<float>(index)};
}

// The blend of a cell's eight values, x first, then y, then z; `corner`
// points at value (i, j, k), `dy` and `dz` are the strides of y and z.
inline float BlendGridCell(const float* corner, size_t dy, size_t dz, float fx, float fy, float fz)
{
    auto blend = [](float a, float b, float t) { return a + t * (b - a); };
    const float c00 = blend(corner[0], corner[1], fx);
    const float c10 = blend(corner[dy], corner[dy + 1], fx);
    const float c01 = blend(corner[dz], corner[dz + 1], fx);
    const float c11 = blend(corner[dy + dz], corner[dy + dz + 1], fx);
    const float c0 = blend(c00, c10, fy);
    const float c1 = blend(c01, c11, fy);
    return blend(c0, c1, fz);
}
