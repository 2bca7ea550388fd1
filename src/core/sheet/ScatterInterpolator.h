#pragma once

#include "core/nninterp/NNInterpolation.h"
#include "core/nninterp/NNTessellation.h"

#include <array>
#include <vector>

// Turns the scattered points (x, y, z) of a three-dimensional plot curve into
// a smooth surface by natural-neighbour interpolation with gradients: heights
// and the surface's two unit tangents at given positions or on a regular
// grid.  One object serves one drawing: filled once by SetData, then
// evaluated any number of times.
//
// Results are records stored row after row (column i, row j at j * nu + i):
// a point record is 3 doubles (x, y, z), a tangent record 6 doubles, the unit
// tangent along y, (0, 1, dz/dy) normalised, then the one along x.
class CScatterInterpolator
{
public:
    static constexpr int kMaxPoints = 1000;
    static constexpr int kNeighbourCapacity = 50;

    CScatterInterpolator() = default;

    // False for no points, for points that all lie on one line, and when the
    // tessellation or the gradients fail (GetStatus() tells why; the curve is
    // then drawn without a surface).  A larger set is thinned evenly to
    // kMaxPoints; points at one position (closer than a ten-billionth of the
    // data's extent along each axis, or than the tiles can resolve) merge
    // into one with the mean of their heights, as do two points so close
    // that the slope between them is beyond any surface through the rest
    // (over a thousand times the heights' range across the box).  Points
    // without finite coordinates are left out (GetLeftOut() counts them).  The bounds are the data's box
    // widened by 5 per cent of its extent on each side; the tiles are made
    // with the box mapped to the unit square.
    bool SetData(const double* pX, const double* pY, const double* pZ, int count);
    // The indices of the points whose three coordinates are all finite, in
    // order: the points SetData keeps, and a plot draws its grid through.
    static std::vector<int> FiniteIndices(const double* pX, const double* pY, const double* pZ,
                                          int count);
    // Fills z and the tangents of every record whose position lies inside the
    // bounds, each column at the x of its record in row 0; records outside
    // stay as they were.  Stops at the first position the interpolation
    // fails on, leaving its status in GetStatus().
    void EvaluatePoints(double* pPoints, double* pTangents, int nu, int nv);
    // A regular grid of nx by ny cell centres over the bounds.  Nodes the
    // interpolation does not reach hold NaN.
    void EvaluateGrid(double* pPoints, double* pTangents, int nx, int ny);

    // xmin, xmax, ymin, ymax.
    const std::array<double, 4>& GetBounds() const { return m_bounds; }
    // The boundary lines (a, b, c), the box where a x + b y + c <= 0.
    const std::vector<NNLine>& GetBoundary() const { return m_boundary; }
    int GetStatus() const { return m_status; }
    // The points the last SetData left out for a coordinate that is not
    // finite; a caller warns of them.
    int GetLeftOut() const { return m_leftOut; }

private:
    // A position in the box, in the unit square the tessellation is made in.
    NNPoint ToUnitSquare(double x, double y) const;

    NNTessellation m_tessellation; // of the points mapped to the unit square
    NNNeighbourArrays m_neighbours{kNeighbourCapacity};
    std::vector<NNLine> m_boundary;
    std::array<double, 4> m_bounds{};
    std::vector<double> m_values;     // by slot
    std::vector<NNPoint> m_gradients; // by slot, in the unit square
    int m_status = NN_OK;
    int m_leftOut = 0;
};
