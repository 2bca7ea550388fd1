#include "core/sheet/ScatterInterpolator.h"

#include "util/VectorMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

void WriteTangents(double* pTangent, double dzdx, double dzdy)
{
    double alongY[3] = {0.0, 1.0, dzdy};
    double alongX[3] = {1.0, 0.0, dzdx};
    normalizeVector3d(alongY);
    normalizeVector3d(alongX);
    std::copy(alongY, alongY + 3, pTangent);
    std::copy(alongX, alongX + 3, pTangent + 3);
}

struct CHeight
{
    NNPoint m_at;
    double m_z = 0.0;
};

// Points within `tolerance` of one another (its x in x, its y in y) become
// one, at the first one's position with the mean of their heights: the
// tessellation keeps only the first of coincident points, and points a few
// units in the last place apart make tiles so thin that their areas lose
// every digit (NaN or heights far outside the data around them).
void MergeCoincident(std::vector<CHeight>& heights, NNPoint tolerance)
{
    std::stable_sort(heights.begin(), heights.end(), [](const CHeight& a, const CHeight& b) {
        return a.m_at.m_x < b.m_at.m_x || (a.m_at.m_x == b.m_at.m_x && a.m_at.m_y < b.m_at.m_y);
    });
    std::vector<bool> taken(heights.size(), false);
    std::vector<CHeight> merged;
    for (size_t first = 0; first < heights.size(); ++first) {
        if (taken[first])
            continue;
        const NNPoint at = heights[first].m_at;
        double sum = 0.0;
        int count = 0;
        for (size_t k = first;
             k < heights.size() && heights[k].m_at.m_x - at.m_x <= tolerance.m_x; ++k)
            if (!taken[k] && std::fabs(heights[k].m_at.m_y - at.m_y) <= tolerance.m_y) {
                taken[k] = true;
                sum += heights[k].m_z;
                ++count;
            }
        merged.push_back({at, sum / count});
    }
    heights = std::move(merged);
}

// Points closer than this part of the data's extent along each axis are one
// position for any plot, and far enough apart beyond it for the tiles'
// arithmetic.  Each axis has its own, as x and y may have different units.
constexpr double kCoincidentPart = 1e-10;

double AxisTolerance(const std::vector<CHeight>& heights, double NNPoint::*axis)
{
    const auto [low, high] = std::minmax_element(
        heights.begin(), heights.end(),
        [axis](const CHeight& a, const CHeight& b) { return a.m_at.*axis < b.m_at.*axis; });
    const double tolerance = kCoincidentPart * (high->m_at.*axis - low->m_at.*axis);
    return std::isfinite(tolerance) ? tolerance : 0.0;
}

// The box the data are gridded in: their extent and a twentieth of it on each side.
std::array<double, 4> GridBounds(const std::vector<CHeight>& heights)
{
    double xmin = heights[0].m_at.m_x, xmax = xmin, ymin = heights[0].m_at.m_y, ymax = ymin;
    for (const CHeight& h : heights) {
        xmin = std::min(xmin, h.m_at.m_x);
        xmax = std::max(xmax, h.m_at.m_x);
        ymin = std::min(ymin, h.m_at.m_y);
        ymax = std::max(ymax, h.m_at.m_y);
    }
    const double dx = 0.05 * (xmax - xmin);
    const double dy = 0.05 * (ymax - ymin);
    return {xmin - dx, xmax + dx, ymin - dy, ymax + dy};
}

// The tessellation is made in the unit square the box maps to, so that the
// axes' units (pascals beside a mole fraction) do not skew the tiles.
const std::vector<NNLine> kUnitSquare = {{-1, 0, 0}, {1, 0, -1}, {0, -1, 0}, {0, 1, -1}};

// Points nearer each other in the unit square than its tessellation can
// resolve would be merged there, each height but one lost: they are one
// position here, their heights averaged.  (Merging only shrinks the box.)
NNPoint CoincidenceTolerance(const std::vector<CHeight>& heights)
{
    const std::array<double, 4> box = GridBounds(heights);
    const double resolution = nnBoxResolution(0.0, 1.0, 0.0, 1.0);
    return {std::max(AxisTolerance(heights, &NNPoint::m_x), resolution * (box[1] - box[0])),
            std::max(AxisTolerance(heights, &NNPoint::m_y), resolution * (box[3] - box[2]))};
}

// Two points whose heights differ by more than this many times the data's
// range over each unit of the unit square between them are one position:
// no plot resolves such a slope, and the node gradients it gives would carry
// the surface far outside the data everywhere around them.
constexpr double kMostSlopePerRange = 1000.0;

// Merges, as MergeCoincident does, each pair of points (in the unit square)
// whose slope the surface cannot resolve; answers whether any merged.
bool MergeUnresolvedPair(std::vector<CHeight>& heights, const std::array<double, 4>& box)
{
    const auto [low, high] = std::minmax_element(
        heights.begin(), heights.end(),
        [](const CHeight& a, const CHeight& b) { return a.m_z < b.m_z; });
    const double range = high->m_z - low->m_z;
    if (!(range > 0.0))
        return false;
    const double width = box[1] - box[0];
    const double height = box[3] - box[2];
    const auto unitDistance = [&](const CHeight& a, const CHeight& b) {
        return std::hypot((a.m_at.m_x - b.m_at.m_x) / width, (a.m_at.m_y - b.m_at.m_y) / height);
    };
    // The heights are sorted by x: only pairs this close along x can merge.
    const double reach = width / kMostSlopePerRange;
    for (size_t i = 0; i < heights.size(); ++i)
        for (size_t k = i + 1;
             k < heights.size() && heights[k].m_at.m_x - heights[i].m_at.m_x <= reach; ++k) {
            const double rise = std::fabs(heights[k].m_z - heights[i].m_z);
            if (rise <= kMostSlopePerRange * range * unitDistance(heights[i], heights[k]))
                continue;
            heights[i].m_z = 0.5 * (heights[i].m_z + heights[k].m_z);
            heights.erase(heights.begin() + static_cast<std::ptrdiff_t>(k));
            return true;
        }
    return false;
}

// Whether every point lies on the line through the first one and the one
// farthest from it: such data span no surface.
bool AllOnOneLine(const std::vector<CHeight>& heights)
{
    const NNPoint origin = heights.front().m_at;
    const auto offset = [&origin](const CHeight& h) {
        return NNPoint{h.m_at.m_x - origin.m_x, h.m_at.m_y - origin.m_y};
    };
    NNPoint far{};
    for (const CHeight& h : heights) {
        const NNPoint d = offset(h);
        if (std::hypot(d.m_x, d.m_y) > std::hypot(far.m_x, far.m_y))
            far = d;
    }
    return std::all_of(heights.begin(), heights.end(), [&](const CHeight& h) {
        const NNPoint d = offset(h);
        return far.m_x * d.m_y - far.m_y * d.m_x == 0.0;
    });
}

// Room for every node's list (about eight positions each, with the records'
// heads) and the edges' lists, twice over, so that a dense set of points
// never runs out of workspace.
int WorkspaceLength(int points)
{
    return 20 * points + 1000;
}

} // namespace

std::vector<int> CScatterInterpolator::FiniteIndices(const double* pX, const double* pY,
                                                     const double* pZ, int count)
{
    std::vector<int> finite;
    for (int i = 0; i < count; ++i)
        if (std::isfinite(pX[i]) && std::isfinite(pY[i]) && std::isfinite(pZ[i]))
            finite.push_back(i);
    return finite;
}

bool CScatterInterpolator::SetData(const double* pX, const double* pY, const double* pZ, int count)
{
    m_status = NN_OK;
    m_leftOut = 0;
    if (count <= 0)
        return false;
    // Evenly spaced indices keep the set's spread when it is too large.
    // A point without a finite position or height is left out; the rest
    // still make a surface.
    const std::vector<int> finite = FiniteIndices(pX, pY, pZ, count);
    m_leftOut = count - static_cast<int>(finite.size());
    if (finite.empty())
        return false;
    const int usable = static_cast<int>(finite.size());
    const int kept = std::min(usable, kMaxPoints);
    std::vector<CHeight> heights(static_cast<size_t>(kept));
    for (int k = 0; k < kept; ++k) {
        const int i = finite[static_cast<size_t>(static_cast<long long>(k) * usable / kept)];
        heights[static_cast<size_t>(k)] = {{pX[i], pY[i]}, pZ[i]};
    }
    MergeCoincident(heights, CoincidenceTolerance(heights));
    while (MergeUnresolvedPair(heights, GridBounds(heights)))
        ;
    const std::array<double, 4> bounds = GridBounds(heights);
    if (bounds[0] == bounds[1] || bounds[2] == bounds[3] || AllOnOneLine(heights))
        return false;
    m_bounds = bounds;
    m_boundary = {{-1.0, 0.0, m_bounds[0]},
                  {1.0, 0.0, -m_bounds[1]},
                  {0.0, -1.0, m_bounds[2]},
                  {0.0, 1.0, -m_bounds[3]}};
    std::vector<NNPoint> points;
    m_values.clear();
    for (const CHeight& h : heights) {
        points.push_back(ToUnitSquare(h.m_at.m_x, h.m_at.m_y));
        m_values.push_back(h.m_z);
    }
    const int slots = static_cast<int>(points.size());
    m_tessellation = NNTessellation(kUnitSquare, std::move(points), WorkspaceLength(slots));
    nnBuildTessellation(m_tessellation);
    m_status = m_tessellation.status;
    if (m_status != NN_OK)
        return false;
    m_gradients.assign(static_cast<size_t>(slots), NNPoint{});
    m_status = nnNodeGradients(m_tessellation, m_values, m_gradients, m_neighbours);
    return m_status == NN_OK;
}

NNPoint CScatterInterpolator::ToUnitSquare(double x, double y) const
{
    return {(x - m_bounds[0]) / (m_bounds[1] - m_bounds[0]),
            (y - m_bounds[2]) / (m_bounds[3] - m_bounds[2])};
}

void CScatterInterpolator::EvaluatePoints(double* pPoints, double* pTangents, int nu, int nv)
{
    m_status = NN_OK;
    const int walkStart = m_tessellation.walkStart;
    int columnStart = walkStart;
    for (int i = 0; i < nu; ++i) {
        const double x = pPoints[3 * i];
        int start = columnStart;
        bool columnFound = false;
        for (int j = 0; j < nv; ++j) {
            const size_t k = static_cast<size_t>(j) * static_cast<size_t>(nu) + i;
            NNInterpolation result;
            const NNPoint at = ToUnitSquare(x, pPoints[3 * k + 1]);
            const int status = nnInterpolate(m_tessellation, start, at.m_x, at.m_y, m_neighbours,
                                             m_values, m_gradients, result);
            if (status == NN_OUTSIDE)
                continue;
            if (status != NN_OK && status != NN_COINCIDENT) {
                m_status = status;
                return;
            }
            pPoints[3 * k + 2] = result.m_z1;
            WriteTangents(pTangents + 6 * k, result.m_z1x / (m_bounds[1] - m_bounds[0]),
                          result.m_z1y / (m_bounds[3] - m_bounds[2]));
            start = result.m_nearest;
            if (!columnFound) {
                columnFound = true;
                columnStart = result.m_nearest;
            }
        }
        if (!columnFound)
            columnStart = walkStart;
    }
}

void CScatterInterpolator::EvaluateGrid(double* pPoints, double* pTangents, int nx, int ny)
{
    if (nx <= 0 || ny <= 0)
        return;
    const size_t size = static_cast<size_t>(nx) * static_cast<size_t>(ny);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> values(size, nan);
    std::vector<double> dzdx(size, nan);
    std::vector<double> dzdy(size, nan);
    double minimum = 0.0;
    double maximum = 0.0;
    m_status = nnGrid(m_tessellation, m_tessellation.walkStart, m_neighbours, m_values, m_gradients,
                      values.data(), dzdx.data(), dzdy.data(), nx, nx, ny, 0.0, 1.0, 0.0, 1.0,
                      minimum, maximum);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const size_t k = static_cast<size_t>(j) * static_cast<size_t>(nx) + i;
            pPoints[3 * k] = m_bounds[0] + (i + 0.5) * (m_bounds[1] - m_bounds[0]) / nx;
            pPoints[3 * k + 1] = m_bounds[2] + (j + 0.5) * (m_bounds[3] - m_bounds[2]) / ny;
            pPoints[3 * k + 2] = values[k];
            WriteTangents(pTangents + 6 * k, dzdx[k] / (m_bounds[1] - m_bounds[0]),
                          dzdy[k] / (m_bounds[3] - m_bounds[2]));
        }
}
