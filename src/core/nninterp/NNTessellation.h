#pragma once

#include <memory>
#include <vector>

// The Dirichlet (Voronoi) tessellation of scattered points ("nodes") inside a
// convex region given as half-planes, kept as contiguity lists: for every
// node the anticlockwise list of its natural neighbours, where a neighbour is
// another node (its slot number, > 0) or an edge line of the region (its
// negated line number, < 0).  Slot numbers, line numbers and workspace
// positions are 1-based.
//
// The records live in a caller-sized integer workspace:
//   positions 1 .. heapBase - 1: the boundary record; position 2 holds the
//     number of polygon edges E, positions 3 .. E + 2 the negated edge lines
//     in clockwise order (walking along a line in the direction (b, -a) the
//     region lies on the right);
//   heapBase .. heapTop - 1: contiguity records, each owner (slot, negated
//     line, or 0 for a dead copy), count K, then K contiguities.
// A changed record is written anew at heapTop and its old copy killed;
// nodeRecord and lineRecord point at the live copies.  Every contiguity is
// mutual.  A node's list begins with the lowest slot it lists, an edge
// line's with the edge before it.
//
// Which nodes are natural neighbours comes from an incremental Delaunay
// triangulation with exact predicates, kept beside the records, so
// cocircular and nearly cocircular points (a regular grid) are safe: a
// symbolic perturbation settles cocircular points the same way whatever the
// order they go in, so the lists depend on the nodes alone.  The clipping of
// the tiles by the region's lines is ours.

// Statuses (the same codes serve the interpolation).
constexpr int NN_OK = 0;
constexpr int NN_BAD_LINE = 1;             // a zero normal, or a degenerate pair of parallel lines
constexpr int NN_UNBOUNDED = 2;            // fewer than two lines, or the region is unbounded
constexpr int NN_EMPTY_REGION = 3;         // the region is empty
constexpr int NN_OUTSIDE = 4;              // a point outside the region (or within the tolerance)
constexpr int NN_COINCIDENT = 5;           // a point coincides with a node
constexpr int NN_WORKSPACE_FULL = 6;       // the workspace is too small, even after compaction
constexpr int NN_NO_FREE_SLOT = 7;         // no free point slot
constexpr int NN_BAD_WALK_START = 8;       // the walk start is not a node
constexpr int NN_NOT_A_NODE = 9;           // a node number out of range or not in the tessellation
constexpr int NN_TOO_MANY_NEIGHBOURS = 10; // a list longer than the neighbour arrays

// The half-plane a x + b y + c <= 0; (a, b) is the outward normal, of any length.
struct NNLine
{
    double m_a = 0.0;
    double m_b = 0.0;
    double m_c = 0.0;
};

struct NNPoint
{
    double m_x = 0.0;
    double m_y = 0.0;
};

class CNNGeometry;

// The state of one tessellation.  The constructor sizes every array; no
// operation resizes any of them afterwards.  Move-only (it owns the
// triangulation beside the records).
struct NNTessellation
{
    NNTessellation();
    NNTessellation(std::vector<NNLine> regionLines, std::vector<NNPoint> pointSlots,
                   int workspaceSize);
    ~NNTessellation();
    NNTessellation(NNTessellation&&) noexcept;
    NNTessellation& operator=(NNTessellation&&) noexcept;
    NNTessellation(const NNTessellation&) = delete;
    NNTessellation& operator=(const NNTessellation&) = delete;

    int LineCount() const { return static_cast<int>(lines.size()); }
    int SlotCount() const { return static_cast<int>(points.size()); }
    // 1-based accessors of the arrays.
    int& Work(int position) { return workspace[static_cast<size_t>(position - 1)]; }
    int Work(int position) const { return workspace[static_cast<size_t>(position - 1)]; }
    int& NodeRecord(int slot) { return nodeRecord[static_cast<size_t>(slot - 1)]; }
    int NodeRecord(int slot) const { return nodeRecord[static_cast<size_t>(slot - 1)]; }
    int& LineRecord(int line) { return lineRecord[static_cast<size_t>(line - 1)]; }
    int LineRecord(int line) const { return lineRecord[static_cast<size_t>(line - 1)]; }
    const NNLine& Line(int line) const { return lines[static_cast<size_t>(line - 1)]; }
    NNPoint& Point(int slot) { return points[static_cast<size_t>(slot - 1)]; }
    const NNPoint& Point(int slot) const { return points[static_cast<size_t>(slot - 1)]; }
    bool IsNode(int slot) const { return slot >= 1 && slot <= SlotCount() && NodeRecord(slot) > 0; }

    std::vector<NNLine> lines;
    std::vector<int>
        lineRecord; // > 0: an edge line's record (1 before the first node); <= 0: no edge
    std::vector<NNPoint> points;
    std::vector<int>
        nodeRecord;       // > 0: the node's record; <= 0: a free slot, -value the next free one
    int nextFreeSlot = 1; // above the slot count: no slot is free
    int walkStart = 0;    // on entry to the build a negative value selects follow mode
    int nodeCount = 0;
    std::vector<int> workspace;
    int workspaceLength = 0;
    int heapTop = 1;
    int heapBase = 1;
    double boundaryTolerance = 0.0;    // <= 0: only points on or beyond an edge are outside
    double coincidenceTolerance = 0.0; // <= 0: only equal coordinates coincide
    // Nodes nearer each other than this coincide whatever the tolerance: the
    // tiles' rounded geometry cannot place the bisectors of nodes so close
    // (set with the boundary from the region's size and magnitude).
    double resolution = 0.0;
    int status = NN_OK;
    int compactions = 0;

    std::unique_ptr<CNNGeometry> pGeometry;
};

// Builds the tessellation of points 1 .. slot count with the state's lines,
// tolerances and workspace; a negative walkStart on entry selects follow mode
// (the walk starts at the last node inserted), otherwise the walk start moves
// to the node nearest the centroid each time the node count doubles.  Status
// 0; 4 when a point was outside (its slot stays free), else 5 when one
// coincided with a node; 1, 2, 3 or 6 from the region or the workspace.
void nnBuildTessellation(NNTessellation& t);
// The boundary record, lineRecord marks, heapBase and resolution; status 0,
// 1, 2, 3 or 6.
void nnSetBoundary(NNTessellation& t);
// The distance below which the tiles cannot tell nodes in the box apart;
// the build merges nodes nearer each other (the resolution, from the box
// about the region's corners).
double nnBoxResolution(double xmin, double xmax, double ymin, double ymax);
// Every slot free and chained in order, no nodes, an empty heap.
void nnResetTessellation(NNTessellation& t);
// Makes (x, y) a node in slot nextFreeSlot, written to slot.  Status 0, 4, 5,
// 6, 7 or 8 (slot is 0 unless 0).  Non-finite coordinates are outside.
void nnInsertNode(NNTessellation& t, double x, double y, int& slot);
// The largest signed distance (positive outside) of (x, y) to an edge line and
// that line, negated.  Returns 4 when the point is outside, else 0.
int nnBoundaryDistance(const NNTessellation& t, double x, double y, double& distance, int& line);
// The node nearest (x, y) by a walk through the lists from start, and its
// squared distance.  Returns 0, 5 (within twice the coincidence tolerance,
// here the given one) or 8 (start is not a node).
int nnNearestNode(const NNTessellation& t, int start, double x, double y, double tolerance,
                  int& nearest, double& distance2);
// The node nearest the centroid of the nodes (the lowest slot of equally
// near ones).  Returns 0, or 4 without nodes.
int nnCentralNode(const NNTessellation& t, int& node);
// Where the circumcentre of (P0, P1, j), or the crossing of P0P1's bisector
// with edge line -j, lies along the bisector; side is 1 when j lies right of
// P0 -> P1, -1 left, 0 on the line (v then undivided).  j = 0 stops (715).
void nnBisectorParameter(const NNTessellation& t, NNPoint p0, NNPoint p1, int j, double& v,
                         int& side);
// Where line2 crosses line1, in steps of (b1, -a1) from the foot of the
// perpendicular from the origin; sign 1 when line2 ends the part of line1
// inside it, -1 when it begins it, 0 for parallel lines (t undivided).
void nnLineParameter(const NNLine& line1, const NNLine& line2, double& t, int& sign);
// Slides the live records down to heapBase and lowers heapTop.
void nnCompactWorkspace(NNTessellation& t);

// The contiguities of a node (empty for a free slot); a convenience for callers and tests.
std::vector<int> nnNodeContiguities(const NNTessellation& t, int slot);
// The record of an edge line (empty for a line that is no edge).
std::vector<int> nnLineContiguities(const NNTessellation& t, int line);
