/*
 * Feeds scattered (x, y, z) points to CScatterInterpolator and checks the surface that comes back.
 * Points are gathered in a CPointSet, whose three arrays go to SetData; heights and tangents are
 * then read through EvaluateGrid, which chooses its own positions over the widened data box, or
 * EvaluatePoints, which takes them from a CGrid. A known plane or smooth function supplies the
 * expected heights where a surface should exist. SetData has to succeed before an evaluation means
 * anything, so those calls sit in fatal assertions, while refused input is checked through its
 * false result and the status.
 */
#include "core/sheet/ScatterInterpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Keeps the coordinates in three parallel arrays because SetData takes separate x, y and z
// pointers. Adding through Add keeps the arrays equally long, which Count relies on when it
// reports the length of x alone.
struct CPointSet
{
    std::vector<double> x, y, z;
    void Add(double px, double py, double pz)
    {
        x.push_back(px);
        y.push_back(py);
        z.push_back(pz);
    }
    int Count() const { return static_cast<int>(x.size()); }
};

// Reference surface with slope 2 along x and -3 along y. An interpolator that reproduces linear
// data must return it to rounding error, so tight tolerances can be used at positions between the
// points.
double Plane(double x, double y)
{
    return 2.0 * x - 3.0 * y + 1.0;
}

// Positions in, heights and tangents out, one row of nu records per y.
struct CGrid
{
    // Three doubles (x, y, z) per position in points and six in tangents, two vectors of three.
    // Record k therefore starts at points[3 * k] and tangents[6 * k].
    std::vector<double> points, tangents;
    // The fill value goes into the heights and tangents so that a record the interpolator leaves
    // alone can be told from one it wrote. The callers use -99, which is far from their expected
    // heights.
    CGrid(const std::vector<double>& xs, const std::vector<double>& ys, double fill)
    {
        // y is the outer loop, so x runs fastest and record k has column k % xs.size(). The same x
        // values recur in each row, which lets the tests read x from the first row.
        for (double y : ys)
            for (double x : xs) {
                points.insert(points.end(), {x, y, fill});
                tangents.insert(tangents.end(), 6, fill);
            }
    }
    double Z(size_t k) const { return points[3 * k + 2]; }
};

// The x extent is 10 and the y extent 4, so five per cent on either side adds 0.5 and 0.2. The box
// becomes -0.5 to 10.5 by -0.2 to 4.2, stored as x minimum, x maximum, y minimum, y maximum.
TEST(CScatterInterpolator, BoundsAreTheDataBoxWidenedFivePerCent)
{
    CPointSet set;
    set.Add(0, 0, 1);
    set.Add(10, 0, 2);
    set.Add(0, 4, 3);
    CScatterInterpolator interpolator;
    ASSERT_TRUE(interpolator.SetData(set.x.data(), set.y.data(), set.z.data(), 3));
    const auto& b = interpolator.GetBounds();
    EXPECT_DOUBLE_EQ(b[0], -0.5);
    EXPECT_DOUBLE_EQ(b[1], 10.5);
    EXPECT_DOUBLE_EQ(b[2], -0.2);
    EXPECT_DOUBLE_EQ(b[3], 4.2);
    // Coefficients of a * x + b * y + c, which is negative inside the box and zero on its edge. At
    // (0, 0) the second line gives 1 * 0 + 0 * 0 - 10.5 = -10.5.
    const double lines[4][3] = {{-1, 0, -0.5}, {1, 0, -10.5}, {0, -1, -0.2}, {0, 1, -4.2}};
    ASSERT_EQ(interpolator.GetBoundary().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(interpolator.GetBoundary()[i].m_a, lines[i][0]);
        EXPECT_DOUBLE_EQ(interpolator.GetBoundary()[i].m_b, lines[i][1]);
        EXPECT_DOUBLE_EQ(interpolator.GetBoundary()[i].m_c, lines[i][2]);
    }

    // The grid samples cell centres; (7.75, 2) lies beyond the data's hull.
    std::vector<double> points(6), tangents(12);
    // Two columns and one row split the 11 by 4.4 box into cells 5.5 wide. The centres are at x =
    // -0.5 + 2.75 = 2.25 and 2.25 + 5.5 = 7.75, with y = -0.2 + 2.2 = 2.0.
    interpolator.EvaluateGrid(points.data(), tangents.data(), 2, 1);
    EXPECT_DOUBLE_EQ(points[0], 2.25);
    EXPECT_DOUBLE_EQ(points[1], 2.0);
    EXPECT_DOUBLE_EQ(points[3], 7.75);
    EXPECT_DOUBLE_EQ(points[4], 2.0);
    EXPECT_TRUE(std::isfinite(points[2]));
    // The hull's slanted edge is x / 10 + y / 4 = 1, and (7.75, 2) gives 1.275, so this height is
    // extrapolated. The test asks for a finite number there, not a particular one.
    EXPECT_TRUE(std::isfinite(points[5]));
}

// No triangle with area can be built from these sets, so SetData has to report failure instead of
// leaving a surface to evaluate.
TEST(CScatterInterpolator, RefusesPointsThatSpanNoArea)
{
    struct Case
    {
        const char* name;
        CPointSet set;
    };
    // The sets start empty and are filled below by index, so the order of the names must match the
    // order of the Add calls.
    Case cases[3] = {{"one x", {}}, {"one point", {}}, {"one line", {}}};
    for (double y : {0.0, 1.0, 2.0})
        cases[0].set.Add(3.0, y, y);
    cases[1].set.Add(1.0, 2.0, 3.0);
    // The points lie on y = 2x, a slanted line. Its x and y extents are both nonzero, so a check
    // of the box alone would not catch it.
    for (double t : {0.0, 1.0, 2.0, 3.0})
        cases[2].set.Add(t, 2.0 * t, t);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScatterInterpolator interpolator;
        EXPECT_FALSE(
            interpolator.SetData(c.set.x.data(), c.set.y.data(), c.set.z.data(), c.set.Count()));
    }
    // Null arrays go together with a count of 0, so there is nothing to read from them.
    CScatterInterpolator empty;
    EXPECT_FALSE(empty.SetData(nullptr, nullptr, nullptr, 0));
}

TEST(CScatterInterpolator, APointWithMoreNeighboursThanTheArraysHoldLeavesNoSurface)
{
    // The centre of a ring of 60 has 60 natural neighbours.
    CPointSet set;
    set.Add(0.0, 0.0, 1.0);
    // The step is a sixtieth of a full turn, so the ring closes evenly and each ring point is
    // equally far from the centre. The 0.01 radian offset turns the ring so that no point falls on
    // an axis.
    for (int k = 0; k < 60; ++k)
        set.Add(std::cos(k * 0.10471975511965977 + 0.01), std::sin(k * 0.10471975511965977 + 0.01),
                0.0);
    CScatterInterpolator interpolator;
    // The failure has to surface in SetData itself, and the status has to say that the neighbour
    // count was the cause, which sets it apart from points that span no area.
    EXPECT_FALSE(interpolator.SetData(set.x.data(), set.y.data(), set.z.data(), set.Count()));
    EXPECT_EQ(interpolator.GetStatus(), NN_TOO_MANY_NEIGHBOURS);
}

TEST(CScatterInterpolator, LinearHeightsComeBackExactly)
{
    CPointSet set;
    // Every point has at least two natural neighbours that are points, so
    // every fitted gradient is the plane's.
    const double scattered[][2] = {{0, 0},     {4, 0.5},   {1, 3},    {5, 4},
                                   {2.5, 1.7}, {0.3, 4.4}, {2.5, 4.4}};
    for (const auto& p : scattered)
        set.Add(p[0], p[1], Plane(p[0], p[1]));
    CScatterInterpolator interpolator;
    ASSERT_TRUE(interpolator.SetData(set.x.data(), set.y.data(), set.z.data(), set.Count()));
    // Compares one record with the plane. The first tangent runs along y and the second along x,
    // so the quotients of their components are the slopes and do not depend on the vectors'
    // lengths.
    const auto expectPlane = [](double x, double y, double z, const double* pTangents) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        EXPECT_NEAR(z, Plane(x, y), 1e-9);
        // (0, 1, -3) and (1, 0, 2) normalised.
        EXPECT_NEAR(pTangents[2] / pTangents[1], -3.0, 1e-9);
        EXPECT_NEAR(pTangents[5] / pTangents[3], 2.0, 1e-9);
        // The quotients would pass for vectors of any length, so the length of the first tangent
        // is checked separately. Its x component should be zero, which is why two components are
        // enough.
        EXPECT_NEAR(std::hypot(pTangents[1], pTangents[2]), 1.0, 1e-12);
    };
    // Inside the hull, beyond it inside the box, and on a data point.
    CGrid grid({0.1, 2.0, 4.9, 2.5}, {0.2, 2.2, 4.3}, -99.0);
    interpolator.EvaluatePoints(grid.points.data(), grid.tangents.data(), 4, 3);
    EXPECT_EQ(interpolator.GetStatus(), NN_OK);
    // Four columns by three rows make twelve records. x is taken from the first row through k % 4,
    // while y comes from the record itself.
    for (size_t k = 0; k < 12; ++k)
        expectPlane(grid.points[3 * (k % 4)], grid.points[3 * k + 1], grid.Z(k),
                    &grid.tangents[6 * k]);
    // The same over a grid of the box, which is not square.
    std::vector<double> points(3 * 20), tangents(6 * 20);
    // Unequal counts, five columns and four rows, would expose swapped dimensions, since each
    // height is checked against the position stored in its own record.
    interpolator.EvaluateGrid(points.data(), tangents.data(), 5, 4);
    EXPECT_EQ(interpolator.GetStatus(), NN_OK);
    for (size_t k = 0; k < 20; ++k)
        expectPlane(points[3 * k], points[3 * k + 1], points[3 * k + 2], &tangents[6 * k]);
}

// With four corners on one circle, the choice of diagonal in a cell is ambiguous. The test checks
// that such ties neither spoil the heights at the data points nor produce values that are not
// finite.
TEST(CScatterInterpolator, DataPointsKeepTheirHeightsOnACocircularGrid)
{
    // A regular grid: every cell's four corners lie on one circle.
    CPointSet set;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            set.Add(i, j, std::sin(0.5 * i) * std::cos(0.3 * j));
    CScatterInterpolator interpolator;
    ASSERT_TRUE(interpolator.SetData(set.x.data(), set.y.data(), set.z.data(), set.Count()));
    CGrid grid({0, 3, 9, 4.5, 7.25}, {0, 2, 9, 5.5}, -99.0);
    interpolator.EvaluatePoints(grid.points.data(), grid.tangents.data(), 5, 4);
    EXPECT_EQ(interpolator.GetStatus(), NN_OK);
    for (size_t k = 0; k < grid.points.size() / 3; ++k) {
        const double x = grid.points[3 * (k % 5)];
        const double y = grid.points[3 * k + 1];
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        ASSERT_TRUE(std::isfinite(grid.Z(k)));
        // The data sit at whole coordinates from 0 to 9, so a position with two whole coordinates
        // is a data point and must match closely. The others, such as (4.5, 5.5), are interpolated
        // from a curved surface and get a tolerance of 0.05.
        if (x == std::floor(x) && y == std::floor(y))
            EXPECT_DOUBLE_EQ(grid.Z(k), std::sin(0.5 * x) * std::cos(0.3 * y));
        else
            EXPECT_NEAR(grid.Z(k), std::sin(0.5 * x) * std::cos(0.3 * y), 0.05);
    }
    std::vector<double> points(3 * 100 * 100), tangents(6 * 100 * 100);
    // The box runs from -0.45 to 9.45, so the outermost of the 100 by 100 cell centres lie beyond
    // the data and exercise extrapolation as well.
    interpolator.EvaluateGrid(points.data(), tangents.data(), 100, 100);
    for (size_t k = 0; k < 100 * 100; ++k)
        ASSERT_TRUE(std::isfinite(points[3 * k + 2])) << k;
}

TEST(CScatterInterpolator, PositionsOutsideTheBoxKeepTheirRecords)
{
    CPointSet set;
    for (const auto& p : {std::array<double, 2>{0, 0}, {2, 0}, {0, 2}, {2, 2}})
        set.Add(p[0], p[1], Plane(p[0], p[1]));
    CScatterInterpolator interpolator;
    ASSERT_TRUE(interpolator.SetData(set.x.data(), set.y.data(), set.z.data(), 4));
    // The box runs from -0.1 to 2.1 on both axes, so y = -5 and y = 7 fall outside and 1.0 and 1.5
    // inside. Alternating them shows that a skipped row does not stop the rows after it.
    CGrid grid({1.0}, {-5.0, 1.0, 7.0, 1.5}, -99.0);
    interpolator.EvaluatePoints(grid.points.data(), grid.tangents.data(), 1, 4);
    EXPECT_EQ(grid.Z(0), -99.0);
    EXPECT_EQ(grid.tangents[0], -99.0);
    EXPECT_NEAR(grid.Z(1), Plane(1.0, 1.0), 1e-9);
    EXPECT_EQ(grid.Z(2), -99.0);
    EXPECT_NEAR(grid.Z(3), Plane(1.0, 1.5), 1e-9);
}

TEST(CScatterInterpolator, RepeatedAndSurplusPointsStillInterpolate)
{
    // Two heights at one position merge into their mean.
    CPointSet twice;
    twice.Add(0, 0, 0);
    twice.Add(1, 0, 0);
    twice.Add(0, 1, 0);
    twice.Add(1, 1, 1);
    twice.Add(1, 1, 3);
    CScatterInterpolator interpolator;
    ASSERT_TRUE(interpolator.SetData(twice.x.data(), twice.y.data(), twice.z.data(), 5));
    CGrid corner({1.0}, {1.0}, -99.0);
    interpolator.EvaluatePoints(corner.points.data(), corner.tangents.data(), 1, 1);
    // The position (1, 1) was given heights 1 and 3, so the merged height is (1 + 3) / 2 = 2.
    EXPECT_DOUBLE_EQ(corner.Z(0), 2.0);

    // More points than the object holds are thinned evenly, keeping the spread.
    CPointSet many;
    // Fifty rows of fifty points, x up to 9.8 and y up to 4.9. The points arrive row by row, so
    // dropping the tail would lose the high y values: the first 2000 alone end at y = 3.9.
    for (int i = 0; i < 2500; ++i) {
        const double x = (i % 50) * 0.2;
        const double y = (i / 50) * 0.1;
        many.Add(x, y, Plane(x, y));
    }
    ASSERT_TRUE(interpolator.SetData(many.x.data(), many.y.data(), many.z.data(), many.Count()));
    // These limits sit just below the largest x and y of the full set. A thinning that lost one
    // end of the data would pull the box under them.
    EXPECT_GT(interpolator.GetBounds()[1], 9.0);
    EXPECT_GT(interpolator.GetBounds()[3], 4.5);
    CGrid inside({5.05}, {2.45}, -99.0);
    interpolator.EvaluatePoints(inside.points.data(), inside.tangents.data(), 1, 1);
    EXPECT_NEAR(inside.Z(0), Plane(5.05, 2.45), 1e-8);
}

// Computed positions that differ in the last places (0.1 + 0.2 beside 0.3)
// are one position; left apart, their tiles' arithmetic gave NaN and heights
// far off the data.
TEST(CScatterInterpolator, PointsCloserThanTheirDigitsAreOnePosition)
{
    struct CCase
    {
        const char* what;
        double apart; // times the data's extent, which is 1
    };
    const CCase cases[] = {
        {"a unit in the last place", 1e-16},
        {"a hundred units", 1e-14},
        {"just within the tolerance", 5e-11},
        {"nearer than the tiles resolve", 3e-9},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CPointSet set;
        // Multiples of an irrational-like step taken modulo 1 spread the points over the unit
        // square without rows or columns. Every sixth point gets a close companion, so 60 points
        // become 70 with ten near pairs.
        for (int i = 0; i < 60; ++i) {
            const double x = std::fmod(0.618034 * i, 1.0);
            const double y = std::fmod(0.414214 * i + 0.1, 1.0);
            set.Add(x, y, Plane(x, y));
            if (i % 6 == 0) {
                // An offset of 3e-17 can vanish when added to x. The step to the next
                // representable number makes nx differ from x even then, so the pair is close but
                // not identical.
                const double nx = std::nextafter(x + c.apart * 0.3, 2.0);
                const double ny = y + c.apart * 0.7;
                set.Add(nx, ny, Plane(nx, ny));
            }
        }
        CScatterInterpolator interpolator;
        ASSERT_TRUE(interpolator.SetData(set.x.data(), set.y.data(), set.z.data(), set.Count()));
        const int n = 40;
        std::vector<double> points(3 * n * n), tangents(6 * n * n);
        interpolator.EvaluateGrid(points.data(), tangents.data(), n, n);
        for (int k = 0; k < n * n; ++k) {
            const double* p = &points[static_cast<size_t>(3 * k)];
            // The grid covers the widened box, so some samples lie outside the unit square. Those
            // have to be finite, while the ones inside must also lie on the plane.
            const bool inside = p[0] >= 0.0 && p[0] <= 1.0 && p[1] >= 0.0 && p[1] <= 1.0;
            ASSERT_TRUE(std::isfinite(p[2])) << p[0] << ", " << p[1];
            if (inside)
                ASSERT_NEAR(p[2], Plane(p[0], p[1]), 1e-6) << p[0] << ", " << p[1];
        }
    }
    // Beyond the tolerance both heights stay where the surface can rise from
    // one to the other; a slope no surface resolves makes them one position
    // with the mean height.
    struct CPair
    {
        double apart, first, second, expectFirst, expectSecond;
    };
    // The slopes decide the outcome. The first pair rises 0.5 over 0.01, a slope of 50, and the
    // second about 0.1; both keep their heights. The third rises 2 over 1e-8, a slope of 2e8, and
    // becomes one point of height (1 + 3) / 2 = 2.
    const CPair pairs[] = {
        {1e-2, 1.0, 1.5, 1.0, 1.5},
        {1e-8, 1.0, 1.0 + 1e-9, 1.0, 1.0 + 1e-9},
        {1e-8, 1.0, 3.0, 2.0, 2.0},
    };
    // One object serves the whole loop, so each SetData must replace the previous points. Heights
    // left from an earlier pair would show at (0.5, 0.5).
    CScatterInterpolator interpolator;
    for (const CPair& pair : pairs) {
        SCOPED_TRACE(pair.apart);
        CPointSet apart;
        for (auto [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}})
            apart.Add(x, y, 0.0);
        apart.Add(0.5, 0.5, pair.first);
        apart.Add(0.5 + pair.apart, 0.5, pair.second);
        ASSERT_TRUE(
            interpolator.SetData(apart.x.data(), apart.y.data(), apart.z.data(), apart.Count()));
        CGrid twins({0.5, 0.5 + pair.apart}, {0.5}, -99.0);
        interpolator.EvaluatePoints(twins.points.data(), twins.tangents.data(), 2, 1);
        EXPECT_NEAR(twins.Z(0), pair.expectFirst, 1e-12);
        EXPECT_NEAR(twins.Z(1), pair.expectSecond, 1e-12);
    }
    // Each axis by its own extent: x in pascals, y a mole fraction.
    CPointSet units;
    for (auto [x, y] : {std::pair{0.0, 0.0}, {1e6, 0.0}, {0.0, 1e-3}, {1e6, 1e-3}})
        units.Add(x, y, 0.0);
    units.Add(5e5, 5e-4, 1.0);
    // The two centre points differ by 1e-5 in y, which is 0.01 of the y extent but only 1e-11 of
    // the x extent. Measured against the larger extent they would fall within the tolerance that
    // merges points above.
    units.Add(5e5, 5.1e-4, 3.0);
    ASSERT_TRUE(interpolator.SetData(units.x.data(), units.y.data(), units.z.data(), units.Count()));
    CGrid sameX({5e5}, {5e-4, 5.1e-4}, -99.0);
    interpolator.EvaluatePoints(sameX.points.data(), sameX.tangents.data(), 1, 2);
    EXPECT_EQ(sameX.Z(0), 1.0);
    EXPECT_EQ(sameX.Z(1), 3.0);
}

TEST(CScatterInterpolator, PointsWithoutAFiniteHeightAreLeftOut)
{
    // The surface of the finite points alone, point for point.
    CPointSet good;
    for (int i = 0; i < 12; ++i) {
        const double x = std::fmod(0.618034 * i, 1.0);
        const double y = std::fmod(0.414214 * i + 0.1, 1.0);
        good.Add(x, y, std::sin(3.0 * x) + y * y);
    }
    const int n = 8;
    // Loads a set and returns the sampled records, positions included. Comparing them whole shows
    // a box stretched by a left-out point as well as a changed height.
    const auto grid = [n](CScatterInterpolator& interpolator, const CPointSet& set) {
        std::vector<double> points(3 * n * n), tangents(6 * n * n);
        EXPECT_TRUE(interpolator.SetData(set.x.data(), set.y.data(), set.z.data(), set.Count()));
        interpolator.EvaluateGrid(points.data(), tangents.data(), n, n);
        return points;
    };
    CScatterInterpolator reference;
    const std::vector<double> expected = grid(reference, good);
    EXPECT_EQ(reference.GetLeftOut(), 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        CPointSet set;
        // The bad points stand at the front and the back, so leaving them out must shift the good
        // ones without changing their order. Each has a different coordinate spoiled: here the
        // height, below x and then y.
        set.Add(0.5, 0.5, bad);
        for (int i = 0; i < good.Count(); ++i)
            set.Add(good.x[static_cast<size_t>(i)], good.y[static_cast<size_t>(i)],
                    good.z[static_cast<size_t>(i)]);
        set.Add(bad, 0.3, 1.0);
        set.Add(0.3, bad, 1.0);
        CScatterInterpolator interpolator;
        const std::vector<double> points = grid(interpolator, set);
        EXPECT_EQ(interpolator.GetLeftOut(), 3);
        // Exact equality is intended: the same points in the same order go through the same
        // arithmetic.
        for (size_t k = 0; k < points.size(); ++k)
            ASSERT_EQ(points[k], expected[k]) << k;
    }
    // Neither point is usable, one for its x and the other for its y. SetData fails, yet the count
    // of left-out points must still be available.
    CScatterInterpolator none;
    const double x[] = {nan, 1.0}, y[] = {0.0, nan}, z[] = {1.0, 2.0};
    EXPECT_FALSE(none.SetData(x, y, z, 2));
    EXPECT_EQ(none.GetLeftOut(), 2);
}

TEST(CScatterInterpolator, ASlopeTooSteepToResolveLeavesTheSurfaceInsideTheData)
{
    // Heights 0 ... 18 over a 4 x 4 box, and two points a millionth apart
    // whose heights differ by 10.
    CPointSet set;
    // Keeps the positions whose i + j is even, 13 of the 25. Their heights run from 1 at (0, 0) to
    // 17 at (4, 4).
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j)
            if ((i + j) % 2 == 0)
                set.Add(i, j, 1.0 + 2.0 * i + 2.0 * j);
    set.Add(1.5, 2.5, 4.0);
    // A rise of 10 over 1e-6 is a slope of 1e7. Carried even a tenth of a unit from the pair, that
    // gradient would put the surface a million away from the data.
    set.Add(1.5 + 1e-6, 2.5, 14.0);
    CScatterInterpolator interpolator;
    ASSERT_TRUE(interpolator.SetData(set.x.data(), set.y.data(), set.z.data(), set.Count()));
    const int n = 30;
    std::vector<double> points(3 * n * n), tangents(6 * n * n);
    interpolator.EvaluateGrid(points.data(), tangents.data(), n, n);
    for (int k = 0; k < n * n; ++k) {
        const double z = points[static_cast<size_t>(3 * k + 2)];
        ASSERT_TRUE(std::isfinite(z));
        // The limits leave 10 beyond the data's range of 1 to 17 at either end. The surface may
        // overshoot a little near the steep pair but must not follow its slope.
        EXPECT_GT(z, -9.0);
        EXPECT_LT(z, 27.0);
    }
}

} // namespace
