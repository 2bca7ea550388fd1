/*
 * Bins 3D points into a uniform grid of cells and, on request, builds an octree above those cells.
 * OctTreeBuild takes the box from the points or the caller's bounds, places the cells, sizes the
 * arrays, builds the tree and last runs SortedGridFill, which links the points of each cell
 * through m_head, m_next and m_previous. The head array and the tree levels are reused between
 * builds until SortedGridFree drops them. A build returns 0, or 8 with a text in a buffer that all
 * grids share.
 */
#include "gui/databases/SortedGrid.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace {
// Holds the last failure only: a later success does not clear it, so read it just after a nonzero
// return.
char g_errorText[800];

// Fifteen levels allow 14 halvings, so a tree can span at most 16384 cells along an axis.
constexpr int kMaxLevels = 15;
constexpr double kMaxCellCount = 1 << 30;

SortedGridLevelAllocationHook g_levelAllocationHook = nullptr;

int Fail(const char* message)
{
    std::snprintf(g_errorText, sizeof g_errorText, "%s", message);
    return 8;
}

// False when the cells would not fit an int count (absurd extents or cell edges).
bool PlaceCells(CSortedGrid& grid, const double low[3], const double high[3], double cellSize)
{
    double cells = 1;
    int* counts[3] = {&grid.m_nx, &grid.m_ny, &grid.m_nz};
    for (int axis = 0; axis < 3; ++axis) {
        const double d = high[axis] - low[axis];
        // The padded box stays centred on the points, so the lowest point lies inside cell 0, not
        // on its edge. With an extent of 20 and cell edge 1, padded is 20.7, the origin is 0.35
        // below the low bound and the count is 23; the highest point scales to 20.35, cell 20. A
        // zero extent still gives 3 cells.
        const double padded = cellSize <= 0.1 * d ? d + 0.7 * cellSize : 1.1 * d;
        grid.m_origin[axis] = 0.5 * (low[axis] + high[axis]) - 0.5 * padded;
        const double count = padded / cellSize + 3;
        cells *= count;
        // Written as a negation so that NaN is rejected too, along with inverted bounds, whose
        // count falls below 3. It must precede the cast to int and the products below.
        if (!(count >= 3 && count < kMaxCellCount && cells < kMaxCellCount))
            return false;
        *counts[axis] = static_cast<int>(count);
        grid.m_extent[axis] = padded;
        grid.m_farCorner[axis] = grid.m_origin[axis] + padded;
        grid.m_cellSize[axis] = cellSize;
        grid.m_inverse[axis] = 1.0 / cellSize;
    }
    grid.m_nxy = grid.m_nx * grid.m_ny;
    grid.m_cellCount = grid.m_nxy * grid.m_nz;
    return true;
}

int BuildTree(CSortedGrid& grid)
{
    // Counts the halvings that bring the longest axis down to one cell. With 23 cells, 22 goes to
    // 11, 5, 2, 1, 0, giving 6 levels; level 0 is the single root and the last level matches the
    // grid cell for cell.
    int m = std::max({grid.m_nx - 1, grid.m_ny - 1, grid.m_nz - 1});
    int levels = 1;
    while (m > 0) {
        m >>= 1;
        ++levels;
    }
    if (levels > kMaxLevels)
        return Fail(" ERROR: Ran out of memory generating Oct Tree. Too many levels\n");
    if (levels > grid.m_levelsAllocated) {
        grid.m_levels.clear();
        grid.m_levels.resize(levels);
        grid.m_levelsAllocated = levels;
    }
    grid.m_levelsUsed = levels;
    const double cell = grid.m_cellSize[0];
    for (int level = levels - 1; level >= 0; --level) {
        const int s = levels - 1 - level;
        COctLevel& record = grid.m_levels[level];
        record.m_nx = ((grid.m_nx - 1) >> s) + 1;
        record.m_ny = ((grid.m_ny - 1) >> s) + 1;
        record.m_nz = ((grid.m_nz - 1) >> s) + 1;
        record.m_count = record.m_nx * record.m_ny * record.m_nz;
        record.m_count2 = record.m_count;
        try {
            if (g_levelAllocationHook && !g_levelAllocationHook(level))
                throw std::bad_alloc();
            record.m_nodes.assign(record.m_count, COctNode());
        } catch (const std::bad_alloc&) {
            char message[96];
            // The level is counted from 1 in the message.
            std::snprintf(message, sizeof message,
                          " ERROR: Ran out of memory createing level %d of Oct-grid\n", level + 1);
            return Fail(message);
        }
        if (s != 0)
            continue;
        for (int k = 0; k < record.m_nz; ++k)
            for (int j = 0; j < record.m_ny; ++j)
                for (int i = 0; i < record.m_nx; ++i) {
                    // The finest level uses the same index order as CellOf, so a value in
                    // m_cellOfPoint also indexes these nodes.
                    COctNode& node =
                        record.m_nodes[i + j * record.m_nx + k * record.m_nx * record.m_ny];
                    node.m_centre[0] = grid.m_origin[0] + (i - 0.5) * cell;
                    node.m_centre[1] = grid.m_origin[1] + (j - 0.5) * cell;
                    node.m_centre[2] = grid.m_origin[2] + (k - 0.5) * cell;
                }
    }
    for (int level = levels - 1; level >= 1; --level) {
        COctLevel& record = grid.m_levels[level];
        COctLevel& parent = grid.m_levels[level - 1];
        for (int z = 0; z < record.m_nz; ++z)
            for (int y = 0; y < record.m_ny; ++y)
                for (int x = 0; x < record.m_nx; ++x) {
                    const int index = x + y * record.m_nx + z * record.m_nx * record.m_ny;
                    // Halving each coordinate gives the parent, and the dropped bits give the
                    // child slot: node (5, 2, 1) goes to parent (2, 1, 0), octant 1 + 0 + 4 = 5.
                    const int up =
                        (x >> 1) + (y >> 1) * parent.m_nx + (z >> 1) * parent.m_nx * parent.m_ny;
                    const int octant = (x & 1) + 2 * (y & 1) + 4 * (z & 1);
                    record.m_nodes[index].m_parent = up;
                    parent.m_nodes[up].m_child[octant] = index;
                }
    }
    // Runs from fine to coarse because each average reads centres finished one level below.
    // Parents at the high edge may have fewer than eight children, so the divisor is the number
    // found.
    for (int level = levels - 2; level >= 0; --level) {
        const COctLevel& finer = grid.m_levels[level + 1];
        for (COctNode& node : grid.m_levels[level].m_nodes) {
            double sum[3] = {0, 0, 0};
            int children = 0;
            for (int child : node.m_child) {
                if (child < 0)
                    continue;
                for (int axis = 0; axis < 3; ++axis)
                    sum[axis] += finer.m_nodes[child].m_centre[axis];
                ++children;
            }
            for (int axis = 0; axis < 3; ++axis)
                node.m_centre[axis] = children ? sum[axis] / children : 0.0;
        }
    }
    return 0;
}
} // namespace

// Points outside the box land in the nearest boundary cell, and a NaN coordinate fails the first
// test and goes to cell 0.
int CSortedGrid::CellCoordinate(int axis, double p) const
{
    const int counts[3] = {m_nx, m_ny, m_nz};
    const double scaled = (p - m_origin[axis]) * m_inverse[axis];
    // Clamp before converting: a far point must not overflow the integer.
    if (!(scaled >= 0))
        return 0;
    if (scaled >= counts[axis] - 1)
        return counts[axis] - 1;
    return static_cast<int>(scaled);
}

int CSortedGrid::CellOf(const double* p) const
{
    return CellCoordinate(0, p[0]) + CellCoordinate(1, p[1]) * m_nx +
           CellCoordinate(2, p[2]) * m_nxy;
}

int OctTreeBuild(CSortedGrid& grid, int n, const double* points, double cellSize,
                 const double* bounds, bool buildTree)
{
    double low[3] = {2e23, 2e23, 2e23};
    double high[3] = {-2e23, -2e23, -2e23};
    if (bounds) {
        std::copy(bounds, bounds + 3, low);
        std::copy(bounds + 3, bounds + 6, high);
    } else {
        for (int i = 0; i < n; ++i)
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], points[3 * i + axis]);
                high[axis] = std::max(high[axis], points[3 * i + axis]);
            }
    }
    // Without points or bounds, or with a cell edge that is not positive, the
    // box has no size to divide.
    if ((!bounds && n < 1) || !(cellSize > 0) || !PlaceCells(grid, low, high, cellSize))
        return Fail(" ERROR: Ran out of memory in sorted grid\n");
    const bool hadHeads = grid.m_headCapacity > 0;
    try {
        // Heads only grow, so m_head may be longer than m_cellCount; entries past that count are
        // not part of the current grid.
        if (grid.m_cellCount > grid.m_headCapacity) {
            grid.m_head.resize(grid.m_cellCount);
            grid.m_headCapacity = grid.m_cellCount;
        }
    } catch (const std::bad_alloc&) {
        return Fail(hadHeads ? " ERROR: Ran out of memory in growth of sorted grid\n"
                             : " ERROR: Ran out of memory in sorted grid\n");
    }
    try {
        grid.m_cellOfPoint.assign(n, 0);
        grid.m_next.assign(n, -1);
        grid.m_previous.assign(n, -1);
    } catch (const std::bad_alloc&) {
        return Fail(" ERROR: Ran out of memory in sorted grid\n");
    }
    // Levels kept from an earlier build must not count as current when no tree is requested.
    grid.m_levelsUsed = 0;
    if (buildTree) {
        try {
            if (const int result = BuildTree(grid))
                return result;
        } catch (const std::bad_alloc&) {
            return Fail(" ERROR: Ran out of memory generating Oct Tree\n");
        }
    }
    SortedGridFill(grid, n, points);
    return 0;
}

// Relinks points into the cells already placed, so the chain arrays must hold at least n entries.
// Each point is pushed at the front: if points 0, 3 and 5 share a cell, its head is 5, followed by
// 3, 0 and -1.
void SortedGridFill(CSortedGrid& grid, int n, const double* points)
{
    std::fill(grid.m_head.begin(), grid.m_head.begin() + grid.m_cellCount, -1);
    for (int i = 0; i < n; ++i) {
        const int cell = grid.CellOf(points + 3 * i);
        const int head = grid.m_head[cell];
        grid.m_cellOfPoint[i] = cell;
        grid.m_next[i] = head;
        grid.m_previous[i] = -1;
        if (head >= 0)
            grid.m_previous[head] = i;
        grid.m_head[cell] = i;
    }
}

void SortedGridFree(CSortedGrid& grid)
{
    // Replacing the whole grid keeps the capacity counters in step with their vectors; a stale
    // counter would make the next build skip a resize.
    grid = CSortedGrid();
}

int SortedGridMaxShellOccupancy(const CSortedGrid& grid)
{
    if (grid.m_nx == 0)
        return 0;
    int most = 0;
    for (int k = 0; k < grid.m_nz; ++k)
        for (int j = 0; j < grid.m_ny; ++j)
            for (int i = 0; i < grid.m_nx; ++i) {
                // Clamping gathers outlying points in these boundary cells, so their longest chain
                // shows how crowded the rim is.
                const bool shell = i == 0 || i == grid.m_nx - 1 || j == 0 || j == grid.m_ny - 1 ||
                                   k == 0 || k == grid.m_nz - 1;
                if (!shell)
                    continue;
                int count = 0;
                for (int p = grid.m_head[i + j * grid.m_nx + k * grid.m_nxy]; p >= 0;
                     p = grid.m_next[p])
                    ++count;
                most = std::max(most, count);
            }
    return most;
}

// Compares index differences, first in a's layer, then one layer towards b; equal cells count as
// adjacent. With m_nx 10 and m_nxy 100, cells 55 and 166 match, since 155 + 11 = 166.
int SortedGridCellsAdjacent(const CSortedGrid& grid, int a, int b)
{
    const auto sameLayer = [&](int from) {
        const int nx = grid.m_nx;
        const int offsets[] = {0, 1, -1, nx, -nx, nx + 1, nx - 1, -nx + 1, -nx - 1};
        for (int offset : offsets)
            if (b == from + offset)
                return true;
        return false;
    };
    if (sameLayer(a))
        return 1;
    return sameLayer(a < b ? a + grid.m_nxy : a - grid.m_nxy) ? 1 : 0;
}

const char* SortedGridError()
{
    return g_errorText;
}

// The hook applies to all grids and gets the level counted from 0; returning false makes that
// level fail as if memory had run out, and null removes it.
void SetSortedGridLevelAllocationHook(SortedGridLevelAllocationHook hook)
{
    g_levelAllocationHook = hook;
}
