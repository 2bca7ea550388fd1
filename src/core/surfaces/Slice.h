#pragma once

#include "core/surfaces/Surface.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

// A property slice: a plane, sphere or cylinder placed by a 4x4 matrix
// (column-major, model space) and shifted along its normal by an offset.
// Its grid holds m_columns x m_rows x m_layers points, row-major (point k =
// column + m_columns * (row + m_rows * layer)), each with a position, a
// normal, a value (NaN: none) and a ramp colour index.
class CSlice : public CSurface
{
public:
    explicit CSlice(std::string name);
    // A slice of a request, computed from the graphics' volumes.
    CSlice(std::string name, std::string request, std::string fileName, CFileHandle* pStorage);

    // The SLICE= value of the request.
    std::string GetSurfaceType() const override;

    // Moves the slice by a model-space vector.
    void Translate(double x, double y, double z);
    // Adds to the shift along the slice's normal.
    void Offset(double value);
    // Turns the slice by a model-space rotation (column-major 4x4).
    void Rotate(const double m[16]);
    // Grows the slice about its centre (the placement's origin).
    void Scale(double factor);

    const std::array<double, 16>& GetPlacement() const { return m_placement; }
    void SetPlacement(const double m[16]) { std::copy(m, m + 16, m_placement.begin()); }
    double GetOffset() const { return m_offset; }

    // Selection pass (display flag 2): the grid's triangles, each named;
    // otherwise the coloured grid or its contour lines, the frame strips,
    // the unit grid and the pick marker.
    void Draw(uint32_t drawOptions, uint64_t displayWord) override;
    void ColorMesh() override;

    // Number of grid points; the arrays hold one entry (three floats for
    // positions and normals) per point when the grid is built.
    size_t GridPointCount() const;
    bool HasGrid() const;
    // The slice's size: the length of the placement's first column.
    double Size() const;

    int32_t m_fillMode = 1;   // 1 colour-mapped fill, 0 contour lines (set by Draw)
    int32_t m_seeThrough = 1; // stippled fill (set by Draw)
    int32_t m_showFrame = 1;  // the frame strips
    int32_t m_showGrid = 0;   // lines one model unit apart
    int32_t m_shape = 1;      // 1 plane, 2 sphere, 3 cylinder
    float m_extent = 1.0f;    // cylinder half-length in slice units
    int32_t m_contours = 5;   // contour levels
    int32_t m_columns = 60;
    int32_t m_rows = 60;
    int32_t m_layers = 1;
    // The frame: triangle strips (point counts ending with 0), points, normals.
    std::vector<int32_t> m_frameStrips;
    std::vector<float> m_frameVertices;
    std::vector<float> m_frameNormals;
    std::vector<float> m_vertices;
    std::vector<float> m_normals;
    std::vector<float> m_values;
    std::vector<int32_t> m_colorIndex;
    // Grid positions lifted off both faces of an opaque slice, where its
    // contour lines are drawn.
    std::array<std::vector<float>, 2> m_contourVertices;

private:
    std::array<double, 16> m_placement{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double m_offset = 0.0;
};

// Marching squares on one grid cell: the contour of the level through the
// corners (i, j), (i + 1, j), (i, j + 1), (i + 1, j + 1) as GL_LINES; none
// when a value is NaN.
void DrawContourCell(float level, const float* const corners[4], const float values[4]);
// Grid lines one model unit apart over the slice's shape.
void DrawSliceFrame(const CSlice& slice);
// Every grid triangle under its own name, inside the part name 2 (plain) or
// 3 (coloured by the property).
void DrawSlicePickTriangles(const CSlice& slice);
