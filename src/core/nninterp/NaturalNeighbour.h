#pragma once

#include <memory>
#include <vector>

// Natural-neighbour interpolation with gradients of heights given at
// scattered points in the plane, inside a region bounded by straight lines.
// The points are triangulated (Delaunay), a gradient is fitted at every data
// point from its natural neighbours, and a query blends the neighbours'
// heights and gradients with Sibson's coordinates (Sibson's C1 form), so a
// linear height field comes back exactly.  Between the data's convex hull
// and the boundary lines the surface continues along the nearest hull edge.

// Statuses of the routines.
constexpr int NN_OK = 0;
constexpr int NN_FAILED = 1;        // no triangulation, or the geometry refused the query
constexpr int NN_OUTSIDE = 4;       // the position lies outside the boundary lines
constexpr int NN_AT_DATA_POINT = 5; // the position is a data point: its height and gradient

// The line a x + b y + c = 0; the region lies where a x + b y + c <= 0.
struct CNNLine
{
    double m_a = 0.0;
    double m_b = 0.0;
    double m_c = 0.0;
};

// What a query gives: the height, its two slopes and the search hint that
// starts the next query near this one.
struct CNNValue
{
    double m_value = 0.0;
    double m_dzdx = 0.0;
    double m_dzdy = 0.0;
    int m_hint = 0;
};

// The triangulation of one data set with its boundary, heights and
// gradients.  Move-only; owns the geometry.
class CNNTriangulation
{
public:
    CNNTriangulation();
    ~CNNTriangulation();
    CNNTriangulation(CNNTriangulation&&) noexcept;
    CNNTriangulation& operator=(CNNTriangulation&&) noexcept;
    CNNTriangulation(const CNNTriangulation&) = delete;
    CNNTriangulation& operator=(const CNNTriangulation&) = delete;

    struct CImpl;
    CImpl& Impl() const { return *m_pImpl; }

private:
    std::unique_ptr<CImpl> m_pImpl;
};

// Triangulates n points (x0, y0, x1, y1, ...) inside the boundary.  Points at
// one position count once (their heights are averaged later).  NN_OK, or
// NN_FAILED when the points do not span the plane.
int nnTriangulate(const std::vector<CNNLine>& boundary, const double* xy, int n,
                  CNNTriangulation& triangulation);
// Keeps the n heights and writes the fitted gradient (dz/dx, dz/dy) of each
// data point into gradients[2i], gradients[2i + 1].  NN_OK or NN_FAILED.
int nnEstimateGradients(CNNTriangulation& triangulation, const double* heights, double* gradients);
// The height and slopes at (x, y), the walk starting from `hint` (0: from
// anywhere; a value of an earlier result's m_hint).
int nnInterpolatePoint(const CNNTriangulation& triangulation, double x, double y, int hint,
                       CNNValue& result);
// Interpolates at the cell centres of an nx by ny grid over the rectangle
// into element j * leading + i of the three arrays, and the smallest and
// largest height found.  Nodes outside the boundary take 2 minimum - maximum
// and zero slopes; a failing node ends the pass with its status, leaving the
// nodes not reached as they were.
int nnInterpolateGrid(const CNNTriangulation& triangulation, double* values, double* dzdx,
                      double* dzdy, int leading, int nx, int ny, double xmin, double xmax,
                      double ymin, double ymax, double& minimum, double& maximum);
