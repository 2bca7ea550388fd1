#pragma once

#include "core/surfaces/Surface.h"

#include <array>
#include <string>

// A property slice: a plane through the molecule placed by a 4x4 matrix
// (column-major, model space) and shifted along its normal by an offset.
class CSlice : public CSurface
{
public:
    explicit CSlice(std::string name);

    // Moves the slice by a model-space vector.
    void Translate(double x, double y, double z);
    // Adds to the shift along the slice's normal.
    void Offset(double value);
    // Turns the slice by a model-space rotation (column-major 4x4).
    void Rotate(const double m[16]);
    // Grows the slice about its centre (the placement's origin).
    void Scale(double factor);

    const std::array<double, 16>& GetPlacement() const { return m_placement; }
    double GetOffset() const { return m_offset; }

private:
    std::array<double, 16> m_placement{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double m_offset = 0.0;
};
