// Natural-neighbour tessellations built from arbitrary point bytes: every
// build ends with a status (never a stop), every contiguity is mutual, and
// gradients and evaluations run on what was built.  The first byte chooses
// how the rest becomes points: small integers on a 16 x 16 lattice (many
// coincident and cocircular points), or raw doubles in a unit box (any
// value, NaN and infinities among them).

#include "core/nninterp/NNInterpolation.h"
#include "core/nninterp/NNTessellation.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxPoints = 2000;

std::vector<NNPoint> LatticePoints(const uint8_t* pData, size_t size)
{
    std::vector<NNPoint> points;
    for (size_t k = 0; k < size && points.size() < kMaxPoints; ++k)
        points.push_back(
            {static_cast<double>(pData[k] & 0x0F), static_cast<double>(pData[k] >> 4)});
    return points;
}

std::vector<NNPoint> RawPoints(const uint8_t* pData, size_t size)
{
    std::vector<NNPoint> points;
    for (size_t k = 0; k + 16 <= size && points.size() < kMaxPoints; k += 16) {
        NNPoint p;
        std::memcpy(&p.m_x, pData + k, 8);
        std::memcpy(&p.m_y, pData + k + 8, 8);
        points.push_back(p);
    }
    return points;
}

void ExpectMutual(const NNTessellation& t)
{
    const auto listOf = [&t](int owner) {
        return owner > 0 ? nnNodeContiguities(t, owner) : nnLineContiguities(t, -owner);
    };
    std::vector<int> owners;
    for (int i = 1; i <= t.SlotCount(); ++i)
        owners.push_back(i);
    for (int l = 1; l <= t.LineCount(); ++l)
        owners.push_back(-l);
    for (int owner : owners)
        for (int j : listOf(owner)) {
            const std::vector<int> other = listOf(j);
            if (j == 0 || j == owner || std::find(other.begin(), other.end(), owner) == other.end())
                std::abort();
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool lattice = (pData[0] & 1) == 0;
    std::vector<NNPoint> points =
        lattice ? LatticePoints(pData + 1, size - 1) : RawPoints(pData + 1, size - 1);
    if (points.empty())
        return 0;
    const std::vector<NNLine> box =
        lattice ? std::vector<NNLine>{{-1, 0, -0.5}, {1, 0, -15.5}, {0, -1, -0.5}, {0, 1, -15.5}}
                : std::vector<NNLine>{{-1, 0, -1}, {1, 0, -1}, {0, -1, -1}, {0, 1, -1}};
    const int slots = static_cast<int>(points.size());
    NNTessellation t(box, points, 40 * slots + 200);
    t.walkStart = (pData[0] & 2) ? -1 : 0;
    nnBuildTessellation(t);
    if (t.status != NN_OK && t.status != NN_OUTSIDE && t.status != NN_COINCIDENT)
        std::abort();
    ExpectMutual(t);
    if (t.nodeCount < 1)
        return 0;
    std::vector<double> values(points.size());
    for (size_t k = 0; k < points.size(); ++k)
        values[k] = static_cast<double>(k % 7);
    std::vector<NNPoint> gradients(points.size());
    NNNeighbourArrays arrays(50);
    if (nnNodeGradients(t, values, gradients, arrays) != NN_OK)
        return 0;
    std::vector<double> grid(64), slopesX(64), slopesY(64);
    double smallest = 0.0;
    double largest = 0.0;
    // A grid a little wider than the region, so that it crosses the edges.
    const double low = lattice ? -0.6 : -1.1;
    const double high = lattice ? 15.6 : 1.1;
    (void)nnGrid(t, t.walkStart, arrays, values, gradients, grid.data(), slopesX.data(),
                 slopesY.data(), 8, 8, 8, low, high, low, high, smallest, largest);
    return 0;
}
