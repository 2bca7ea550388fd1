#pragma once

#include "core/nninterp/NNGeometry.h"
#include "core/nninterp/NNTessellation.h"

#include <vector>

// Natural-neighbour (Sibson) interpolation over a tessellation: node
// gradients fitted from the natural neighbours, a linear interpolant Z0 and
// a smooth one Z1 that blends in the node gradients (each with its gradient),
// and grids of Z1 and its slopes.  Values and gradients are indexed by slot
// (slot i at index i - 1).  Evaluation never changes the contiguity lists: a
// trial list lives above heapTop and is overwritten by the next evaluation.
//
// Order of use: build the tessellation, fill the values of the node slots,
// nnNodeGradients, then any number of nnInterpolate or nnGrid calls.

// Per contiguity of the point in hand, in list order; sized by the
// constructor, never resized.
struct NNNeighbourArrays
{
    explicit NNNeighbourArrays(int capacity);

    int neighbourCapacity = 0;
    std::vector<double> areas;          // area the point's tile takes from each neighbour
    std::vector<NNPoint> areaGradients; // derivative of each area by the point's position
    std::vector<NNPoint> offsets;       // neighbour (or mirror image) minus the point
    std::vector<double> valueOffsets;   // scratch of the gradient fit
    // The point's list and the ring it is made from, reserved by the
    // constructor so that an evaluation allocates nothing.
    std::vector<int> contiguities;
    CNNGeometry::CRing ring;
};

// The outcome of one evaluation.
struct NNInterpolation
{
    double m_z0 = 0.0; // linear interpolant
    double m_z0x = 0.0;
    double m_z0y = 0.0;
    double m_z1 = 0.0; // smooth interpolant
    double m_z1x = 0.0;
    double m_z1y = 0.0;
    int m_nearest = 0; // the nearest node (a negated edge line when outside)
};

// The offset of contiguity j from the point: the node minus the point, or
// the step from the point to its mirror image in edge line -j.  j = 0 stops (742).
NNPoint nnNeighbourOffset(const NNTessellation& t, NNPoint point, int j);
// The list (x, y) would have as a node, at heapTop + 1 (count) and on,
// beginning with the lowest slot it lists; the tessellation keeps its lists.  Status
// 0, 4, 5, 6 or 8; nearest is the nearest node, or the negated nearest
// edge line when outside.
int nnTrialContiguities(NNTessellation& t, int walkStart, double x, double y, int& nearest);
// The areas node i's tile takes from each of its contiguities and their
// offsets; status 0, 9 (no such node) or 10 (more contiguities than the arrays hold).
int nnNodeCoordinates(const NNTessellation& t, int node, NNNeighbourArrays& arrays, double& areaSum,
                      int& count);
// The trial list of (x, y), then its areas, area gradients and offsets;
// boundaryFlag is 5 when an edge line is among the contiguities, else 0.
// Status 0, 4, 5, 6, 8 or 10.
int nnPointCoordinates(NNTessellation& t, int walkStart, double x, double y,
                       NNNeighbourArrays& arrays, double& areaSum, int& count, int& boundaryFlag,
                       int& nearest);
// Fits the gradient of node i from its areas and offsets (count entries of
// its list): mode 0 without edge lines, 1 with a curvature term, 2 without,
// 3 along the neighbours only, 4 without node neighbours.
void nnFitNodeGradient(const NNTessellation& t, int node, NNNeighbourArrays& arrays, int count,
                       const std::vector<double>& values, double& gx, double& gy, double& curvature,
                       int& mode);
// The gradient of every node; status 0 or the first failing one (the nodes
// after it keep their old gradients).
int nnNodeGradients(const NNTessellation& t, const std::vector<double>& values,
                    std::vector<NNPoint>& gradients, NNNeighbourArrays& arrays);
// Z0, Z1 and their gradients at (x, y).  Status as nnPointCoordinates; on 4,
// 6, 8 and 10 nothing is computed.
int nnInterpolate(NNTessellation& t, int walkStart, double x, double y, NNNeighbourArrays& arrays,
                  const std::vector<double>& values, const std::vector<NNPoint>& gradients,
                  NNInterpolation& result);
// Z1 and its slopes at the cell centres of an nx by ny grid over the
// rectangle, element (i, j) at (i - 1) + (j - 1) * leading of each array, and
// the smallest and largest value stored.  Status 0; 4 when points lay
// outside (they get 2 smallest - largest and zero slopes); any other failing
// status ends the grid at once.
int nnGrid(NNTessellation& t, int walkStart, NNNeighbourArrays& arrays,
           const std::vector<double>& values, const std::vector<NNPoint>& gradients,
           double* gridValues, double* slopesX, double* slopesY, int leading, int nx, int ny,
           double xmin, double xmax, double ymin, double ymax, double& smallest, double& largest);
