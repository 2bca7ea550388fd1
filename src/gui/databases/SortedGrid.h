#pragma once

#include <vector>

// A uniform grid of cubic cells over a set of 3-D points for fixed-radius
// neighbour searches: each cell chains the points that fall into it.  On
// request a pyramid of coarser levels (the oct tree) is built above it.
//
// Searching is done by callers from the fields: the cell of a point p is
// trunc((p - origin) * inverse) per axis clamped to 0..n-1, the cell index
// is i + j * nx + k * nxy, and a cell's points run from its head through the
// next links to -1.  With a cell edge at least the search radius the 27
// cells around a point's cell hold every point within the radius.

struct COctNode
{
    double m_centre[3] = {0, 0, 0};
    double m_work[4] = {0, 0, 0, 0}; // for users of the tree; the build leaves it alone
    int m_child[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int m_parent = -1;
};

struct COctLevel
{
    std::vector<COctNode> m_nodes;
    int m_nx = 0;
    int m_ny = 0;
    int m_nz = 0;
    int m_count = 0;
    int m_count2 = 0;
};

struct CSortedGrid
{
    std::vector<int> m_cellOfPoint;
    std::vector<int> m_next;     // next point of the same cell, -1 at the end
    std::vector<int> m_previous; // previous point of the same cell, -1 at the head
    int m_nx = 0;
    int m_ny = 0;
    int m_nz = 0;
    int m_nxy = 0;
    int m_cellCount = 0;
    int m_headCapacity = 0;
    double m_origin[3] = {0, 0, 0};
    double m_farCorner[3] = {0, 0, 0};
    double m_extent[3] = {0, 0, 0};
    double m_cellSize[3] = {0, 0, 0};
    double m_inverse[3] = {0, 0, 0};
    std::vector<int> m_head; // first point of each cell, -1 for an empty cell
    int m_levelsUsed = 0;
    int m_levelsAllocated = 0;
    std::vector<COctLevel> m_levels; // 0 coarsest

    // The clamped cell coordinate of p along an axis.
    int CellCoordinate(int axis, double p) const;
    // The cell index of point p (three doubles).
    int CellOf(const double* p) const;
};

// Builds the grid over n points (x, y, z triples) with cubic cells of the
// given edge; bounds (min xyz, max xyz) or null to take them from the points.
// 0, or 8 with the message in SortedGridError() when memory runs out or the
// tree would need more than 15 levels.
int OctTreeBuild(CSortedGrid& grid, int n, const double* points, double cellSize,
                 const double* bounds, bool buildTree);
// Files the points into the cells; the last filed point heads its cell.
void SortedGridFill(CSortedGrid& grid, int n, const double* points);
// Releases the arrays so that the record can be built again.
void SortedGridFree(CSortedGrid& grid);
// The most points found in one cell of the grid's outer layer.
int SortedGridMaxShellOccupancy(const CSortedGrid& grid);
// Index arithmetic only: 1 when b is a or one of its in-plane neighbours,
// here or one layer towards b.
int SortedGridCellsAdjacent(const CSortedGrid& grid, int a, int b);
// The message of the last failed build.
const char* SortedGridError();

// Consulted before each oct-tree level's node array is allocated (level 0 the
// coarsest); answering false makes that allocation fail as if memory ran
// out.  Null (the default) allocates always; tests set it to reach the
// out-of-memory path.
using SortedGridLevelAllocationHook = bool (*)(int level);
void SetSortedGridLevelAllocationHook(SortedGridLevelAllocationHook hook);

// The names the neighbour searches use.
inline void OctTreeFree(CSortedGrid& grid)
{
    SortedGridFree(grid);
}
