/*
 * Checks a grid of cubic cells that OctTreeBuild fills from a flat array of x, y, z triples. Each
 * cell keeps its points in a linked list: m_head gives the first point, and m_next and m_previous
 * chain the rest. On request the build adds a tree of levels, each about half as fine as the next,
 * down to a single cell. It returns 0 on success and 8 on failure, and SortedGridError then gives
 * the text. A grid can be built again without being freed first.
 */
#include "gui/databases/SortedGrid.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Follows one cell's chain from its head; a negative index ends the list, so an empty cell gives
// an empty vector.
std::vector<int> CellPoints(const CSortedGrid& grid, int cell)
{
    std::vector<int> points;
    for (int p = grid.m_head[cell]; p >= 0; p = grid.m_next[p])
        points.push_back(p);
    return points;
}
} // namespace

TEST(SortedGrid, CellCountsFollowThePadding)
{
    struct Case
    {
        std::vector<double> points;
        int nx, ny, nz;
        double extentX;
    };
    // With cells of 4, each count is the whole part of extent / 4 plus 3. An extent of 0 gives 3;
    // a span of 10 is padded to 11 and gives 2 + 3 = 5; a span of 100 is padded to 102.8 and gives
    // 25 + 3 = 28.
    const Case cases[] = {
        {{1, 2, 3}, 3, 3, 3, 0.0},
        {{1, 2, 3, 1, 2, 3}, 3, 3, 3, 0.0},
        {{0, 0, 0, 10, 0, 0}, 5, 3, 3, 11.0},
        {{0, 0, 0, 100, 0, 0}, 28, 3, 3, 102.8},
    };
    for (const Case& c : cases) {
        CSortedGrid grid;
        const int n = static_cast<int>(c.points.size() / 3);
        ASSERT_EQ(OctTreeBuild(grid, n, c.points.data(), 4.0, nullptr, false), 0);
        EXPECT_EQ(grid.m_nx, c.nx);
        EXPECT_EQ(grid.m_ny, c.ny);
        EXPECT_EQ(grid.m_nz, c.nz);
        EXPECT_EQ(grid.m_nxy, c.nx * c.ny);
        EXPECT_EQ(grid.m_cellCount, c.nx * c.ny * c.nz);
        EXPECT_NEAR(grid.m_extent[0], c.extentX, 1e-9);
        EXPECT_DOUBLE_EQ(grid.m_inverse[0], 0.25);
    }
}

TEST(SortedGrid, SinglePointSitsAtTheOriginInCellZero)
{
    CSortedGrid grid;
    const double points[] = {1, 2, 3, 1, 2, 3};
    ASSERT_EQ(OctTreeBuild(grid, 2, points, 4.0, nullptr, false), 0);
    EXPECT_DOUBLE_EQ(grid.m_origin[0], 1);
    EXPECT_DOUBLE_EQ(grid.m_origin[2], 3);
    EXPECT_EQ(grid.m_cellOfPoint[0], 0);
    EXPECT_EQ(grid.m_cellOfPoint[1], 0);
    // Each point is put at the front of its cell's list, so the later of two coinciding points
    // comes first and becomes the predecessor of the earlier.
    EXPECT_EQ(CellPoints(grid, 0), (std::vector<int>{1, 0}));
    EXPECT_EQ(grid.m_previous[0], 1);
}

TEST(SortedGrid, CellListsRunFromTheLastFiledPoint)
{
    CSortedGrid grid;
    std::vector<double> points(3 * 10, 0.0);
    // Points 3, 5 and 9 share the far corner; the rest sit at the origin side.
    for (int p : {3, 5, 9})
        points[3 * p] = 100;
    ASSERT_EQ(OctTreeBuild(grid, 10, points.data(), 4.0, nullptr, false), 0);
    const int cell = grid.m_cellOfPoint[3];
    EXPECT_EQ(CellPoints(grid, cell), (std::vector<int>{9, 5, 3}));
    // -1 marks the head of a list, which has no predecessor.
    EXPECT_EQ(grid.m_previous[9], -1);
    EXPECT_EQ(grid.m_previous[3], 5);
}

TEST(SortedGrid, PointsOutsideTheBoundsGoToBorderCells)
{
    CSortedGrid grid;
    const double bounds[] = {0, 0, 0, 10, 10, 10};
    // The third point's z is far beyond the range of int, so the coordinate must be limited before
    // it becomes a cell number.
    const double points[] = {-50, 5, 5, 500, 5, 5, 5, 5, 1e300};
    ASSERT_EQ(OctTreeBuild(grid, 3, points, 4.0, bounds, false), 0);
    EXPECT_EQ(grid.CellCoordinate(0, -50), 0);
    EXPECT_EQ(grid.CellCoordinate(0, 500), grid.m_nx - 1);
    EXPECT_EQ(grid.CellCoordinate(2, 1e300), grid.m_nz - 1);
    EXPECT_EQ(SortedGridMaxShellOccupancy(grid), 1);
}

TEST(SortedGrid, TreeLevelsAndLinks)
{
    CSortedGrid grid;
    const double points[] = {0, 0, 0, 100, 0, 0};
    ASSERT_EQ(OctTreeBuild(grid, 2, points, 4.0, nullptr, true), 0);
    ASSERT_EQ(grid.m_nx, 28);
    // Halving 28 and rounding up gives 28, 14, 7, 4, 2, 1: six levels, with the finest at index 5.
    EXPECT_EQ(grid.m_levelsUsed, 6);
    const COctLevel& coarsest = grid.m_levels[0];
    EXPECT_EQ(coarsest.m_count, 1);
    const COctLevel& finest = grid.m_levels[5];
    EXPECT_EQ(finest.m_nx, 28);
    EXPECT_EQ(finest.m_count, 28 * 3 * 3);
    // Node (3, 1, 2) of the finest level: parent (1, 0, 1) on a 14 x 2 x 2 level.
    const COctNode& node = finest.m_nodes[3 + 1 * 28 + 2 * 28 * 3];
    EXPECT_EQ(node.m_parent, 1 + 0 * 14 + 1 * 14 * 2);
    // The child slot is made of the lowest bits of the node's coordinates: 3 and 1 are odd and 2
    // is even, so the slot is 1 + 2 + 0 = 3.
    EXPECT_EQ(grid.m_levels[4].m_nodes[node.m_parent].m_child[1 + 2 * 1 + 4 * 0],
              3 + 1 * 28 + 2 * 28 * 3);
    // Cell 0 is a border cell in front of the origin, so cell 3 spans 8 to 12 from the origin and
    // its centre lies at 10.
    EXPECT_DOUBLE_EQ(node.m_centre[0], grid.m_origin[0] + 2.5 * 4.0);
}

TEST(SortedGrid, RebuildingWithFewerCellsKeepsTheLargerHeadArray)
{
    CSortedGrid grid;
    const double far[] = {0, 0, 0, 100, 100, 100};
    ASSERT_EQ(OctTreeBuild(grid, 2, far, 4.0, nullptr, false), 0);
    const int capacity = grid.m_headCapacity;
    const double near[] = {0, 0, 0, 1, 1, 1};
    ASSERT_EQ(OctTreeBuild(grid, 2, near, 4.0, nullptr, false), 0);
    // The smaller grid needs 27 heads but the array keeps its size. m_cellCount, not the capacity,
    // therefore says how many cells are in use.
    EXPECT_EQ(grid.m_headCapacity, capacity);
    EXPECT_EQ(grid.m_cellCount, 27);
    SortedGridFree(grid);
    EXPECT_EQ(grid.m_headCapacity, 0);
    EXPECT_TRUE(grid.m_head.empty());
}

TEST(SortedGrid, UnusableInputsFailWithAMessage)
{
    CSortedGrid grid;
    const double points[] = {0, 0, 0, 1e300, 0, 0};
    // No points, a cell size of zero and an extent needing too many cells all return 8. The text
    // is read after the last of them.
    EXPECT_EQ(OctTreeBuild(grid, 0, points, 4.0, nullptr, false), 8);
    EXPECT_EQ(OctTreeBuild(grid, 2, points, 0.0, nullptr, false), 8);
    EXPECT_EQ(OctTreeBuild(grid, 2, points, 4.0, nullptr, false), 8);
    EXPECT_STREQ(SortedGridError(), " ERROR: Ran out of memory in sorted grid\n");
}

TEST(SortedGrid, AdjacencyIsIndexArithmetic)
{
    CSortedGrid grid;
    // The test reads no cells, so the row and layer sizes are set by hand. Neighbours differ by at
    // most one column (1), row (5) and layer (25): 36 is 30 + 5 + 1, while 32 is two columns away
    // and 80 two layers.
    grid.m_nx = 5;
    grid.m_nxy = 25;
    EXPECT_EQ(SortedGridCellsAdjacent(grid, 30, 30), 1);
    EXPECT_EQ(SortedGridCellsAdjacent(grid, 30, 36), 1);
    EXPECT_EQ(SortedGridCellsAdjacent(grid, 30, 30 + 25 - 5 + 1), 1);
    EXPECT_EQ(SortedGridCellsAdjacent(grid, 30, 30 - 25 - 1), 1);
    EXPECT_EQ(SortedGridCellsAdjacent(grid, 30, 32), 0);
    EXPECT_EQ(SortedGridCellsAdjacent(grid, 30, 80), 0);
}

namespace {
// Levels count from 0, so -1 lets each of them be allocated.
int g_failingLevel = -1;

// The hook returns true to let a level be allocated and false to make it fail.
bool FailOneLevel(int level)
{
    return level != g_failingLevel;
}

// Restores plain allocation however the test ends.
struct LevelAllocationScope
{
    explicit LevelAllocationScope(int failingLevel)
    {
        g_failingLevel = failingLevel;
        SetSortedGridLevelAllocationHook(&FailOneLevel);
    }
    // The hook is global; left in place, it would make builds in later tests fail.
    ~LevelAllocationScope() { SetSortedGridLevelAllocationHook(nullptr); }
};
} // namespace

TEST(SortedGrid, ALevelThatCannotBeAllocatedIsNamedCountingFromOne)
{
    // 28 x 3 x 3 cells: six levels, 0 the coarsest.
    const double points[] = {0, 0, 0, 100, 0, 0};
    const struct
    {
        int failingLevel;
        const char* message;
    } cases[] = {
        {5, " ERROR: Ran out of memory createing level 6 of Oct-grid\n"},
        {2, " ERROR: Ran out of memory createing level 3 of Oct-grid\n"},
        {0, " ERROR: Ran out of memory createing level 1 of Oct-grid\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failingLevel);
        CSortedGrid grid;
        // Lives for one pass of the loop, so the hook is gone before the build after the loop,
        // which has to succeed.
        LevelAllocationScope scope(c.failingLevel);
        EXPECT_EQ(OctTreeBuild(grid, 2, points, 4.0, nullptr, true), 8);
        EXPECT_STREQ(SortedGridError(), c.message);
    }
    CSortedGrid grid;
    EXPECT_EQ(OctTreeBuild(grid, 2, points, 4.0, nullptr, true), 0);
}
