#include "core/nninterp/NNBatchBuild.h"

#include "core/nninterp/NNRecords.h"
#include "core/nninterp/NNTiles.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace {

// Whether the workspace leaves the node-by-node build the room it works in:
// it writes a changed record anew before killing the old copy and collects
// a new node's list at the far end, so it needs about twice the final
// records.  Below that the one-pass build would succeed where node-by-node
// insertion might report a full workspace, so it leaves the build to it.
bool RoomForNodeByNode(const NNTessellation& t, int recordsLength, int longestList)
{
    const long need = static_cast<long>(t.heapBase) + 2L * recordsLength + 2L * longestList + 16;
    return need <= t.workspaceLength;
}

void AppendToRecords(std::vector<int>& records, int owner, const std::vector<int>& list)
{
    records.push_back(owner);
    records.push_back(static_cast<int>(list.size()));
    records.insert(records.end(), list.begin(), list.end());
}

struct CCurvePoint
{
    NNPoint at;
    int slot;
};

// The 16 bits of a cell number spread to the even bits of a word.
uint32_t SpreadBits(uint32_t bits)
{
    bits &= 0xffffu;
    bits = (bits | (bits << 8)) & 0x00ff00ffu;
    bits = (bits | (bits << 4)) & 0x0f0f0f0fu;
    bits = (bits | (bits << 2)) & 0x33333333u;
    return (bits | (bits << 1)) & 0x55555555u;
}

// Sorts the slots along a Z-shaped curve through a grid of 65,536 cells a
// side over the box of their points (the cell numbers' bits interleaved),
// slots in one cell in slot order: points next to each other in the order
// lie near each other, so that each insertion's search starts beside its
// point and the triangulation's memory follows the plane.  A radix sort
// keeps the time per point flat; the points come along, so that the
// insertions read them in order.
std::vector<CCurvePoint> SortAlongTheCurve(const NNTessellation& t, const std::vector<int>& slots)
{
    if (slots.empty())
        return {};
    NNPoint low = t.Point(slots.front());
    NNPoint high = low;
    for (int slot : slots) {
        const NNPoint& p = t.Point(slot);
        low = {std::min(low.m_x, p.m_x), std::min(low.m_y, p.m_y)};
        high = {std::max(high.m_x, p.m_x), std::max(high.m_y, p.m_y)};
    }
    const auto cell = [](double at, double from, double to) {
        const double scaled = to > from ? (at - from) / (to - from) * 65536.0 : 0.0;
        return static_cast<uint32_t>(std::clamp(scaled, 0.0, 65535.0));
    };
    struct CKeyed
    {
        uint32_t key;
        int slot;
    };
    std::vector<CKeyed> keyed(slots.size());
    for (size_t k = 0; k < slots.size(); ++k) {
        const NNPoint& p = t.Point(slots[k]);
        keyed[k] = {SpreadBits(cell(p.m_x, low.m_x, high.m_x)) |
                        (SpreadBits(cell(p.m_y, low.m_y, high.m_y)) << 1),
                    slots[k]};
    }
    std::vector<CKeyed> sorted(keyed.size());
    for (int shift = 0; shift < 32 && keyed.size() > 1; shift += 8) {
        std::array<size_t, 257> start{};
        for (const CKeyed& item : keyed)
            ++start[((item.key >> shift) & 0xffu) + 1];
        for (size_t digit = 1; digit < start.size(); ++digit)
            start[digit] += start[digit - 1];
        for (const CKeyed& item : keyed)
            sorted[start[(item.key >> shift) & 0xffu]++] = item;
        keyed.swap(sorted);
    }
    std::vector<CCurvePoint> points(keyed.size());
    for (size_t k = 0; k < keyed.size(); ++k)
        points[k] = {t.Point(keyed[k].slot), keyed[k].slot};
    return points;
}

} // namespace

CNNBatchBuild::CNNBatchBuild(NNTessellation& t) : m_t(t), m_grid(t.points) {}

int CNNBatchBuild::InsertAlongThePlane(bool follow)
{
    if (m_t.workspaceLength < m_t.heapTop + 1 + 6 * m_t.Work(2))
        return kBatchReplay; // the full workspace is the node-by-node build's to report
    std::vector<int> inside;
    inside.reserve(static_cast<size_t>(m_t.SlotCount()));
    for (int i = 1; i <= m_t.SlotCount(); ++i) {
        double distance = 0.0;
        int line = 0;
        if (nnBoundaryDistance(m_t, m_t.Point(i).m_x, m_t.Point(i).m_y, distance, line) == NN_OK)
            inside.push_back(i);
    }
    const std::vector<CCurvePoint> along = SortAlongTheCurve(m_t, inside);
    int previous = 0;
    for (const CCurvePoint& point : along) {
        if (!InsertApart(point.slot, point.at, previous))
            return kBatchReplay;
        previous = point.slot;
    }
    // The slots as insertion in slot order leaves them: each point inside
    // takes its own slot, each one outside moves to the end of the free chain.
    std::vector<bool> isNode(static_cast<size_t>(m_t.SlotCount()), false);
    for (int i : inside)
        isNode[static_cast<size_t>(i - 1)] = true;
    int status = NN_OK;
    for (int i = 1; i <= m_t.SlotCount(); ++i) {
        if (!isNode[static_cast<size_t>(i - 1)]) {
            status = NN_OUTSIDE;
            ParkSlot(m_t, i);
            continue;
        }
        if (TakeSlot(m_t, m_t.Point(i).m_x, m_t.Point(i).m_y) != i)
            return kBatchReplay;
        m_t.NodeRecord(i) = 1; // a node; its record comes at the end
    }
    m_alongThePlane.resize(along.size());
    for (size_t k = 0; k < along.size(); ++k)
        m_alongThePlane[k] = along[k].slot;
    // The walk start of the last doubling of the node count, or the last node.
    if (follow || m_t.nodeCount < 2) {
        for (int i = m_t.SlotCount(); i >= 1 && m_t.walkStart <= 0; --i)
            if (m_t.NodeRecord(i) > 0)
                m_t.walkStart = i;
    } else {
        int doubled = 2;
        while (doubled <= m_t.nodeCount / 2)
            doubled *= 2;
        m_t.walkStart = CentralNodeOfFirst(m_t, doubled);
    }
    return status;
}

// A point coincides with a node nearer it than the coincidence distance
// (IsCoincident), so points more than twice that apart (a margin beyond any
// rounding of their distances) coincide in no order of insertion.
bool CNNBatchBuild::InsertApart(int i, NNPoint p, int start)
{
    CNNGeometry& geometry = *m_t.pGeometry;
    const auto apart = [this](double distance2) { return !IsCoincident(m_t, 0.25 * distance2); };
    if (geometry.Dimension() == 2) {
        const double distance2 = geometry.InsertSpanning(i, p, start);
        return distance2 >= 0.0 && apart(distance2);
    }
    const int nearest = geometry.NearestNode(p, start);
    if (nearest != 0) {
        const NNPoint q = m_t.Point(nearest);
        if (!apart((q.m_x - p.m_x) * (q.m_x - p.m_x) + (q.m_y - p.m_y) * (q.m_y - p.m_y)))
            return false;
    }
    geometry.Insert(i, p, start, m_changed);
    return true;
}

int CNNBatchBuild::Insert(int i, int& slot)
{
    slot = 0;
    const double x = m_t.Point(i).m_x;
    const double y = m_t.Point(i).m_y;
    double distance = 0.0;
    int line = 0;
    if (nnBoundaryDistance(m_t, x, y, distance, line) != NN_OK)
        return NN_OUTSIDE;
    if (m_t.nodeCount < 1)
        return InsertFirstNode(x, y, slot);
    CNNGeometry& geometry = *m_t.pGeometry;
    if (m_t.SlotCount() >= kTilesAlongThePlaneFrom)
        FetchAhead(i);
    const int start = m_grid.NodeNear({x, y});
    if (geometry.Dimension() == 2 && m_t.nextFreeSlot <= m_t.SlotCount())
        return InsertInPlane(x, y, start != 0 ? start : m_lastNode, slot);
    double distance2 = 0.0;
    const int nearest =
        geometry.ClearlyNearestNode({x, y}, start != 0 ? start : m_lastNode, distance2);
    if (nearest == 0)
        return kBatchReplay;
    if (IsCoincident(m_t, distance2))
        return NN_COINCIDENT;
    if (m_t.nextFreeSlot > m_t.SlotCount())
        return NN_NO_FREE_SLOT;
    const int n = TakeSlot(m_t, x, y);
    m_t.NodeRecord(n) = 1; // a node; its record comes at the end
    geometry.Insert(n, m_t.Point(n), nearest, m_changed);
    m_lastNode = n;
    m_grid.Add(n);
    slot = n;
    return NN_OK;
}

// The point goes into the triangulation before its nearest node is known,
// which its new ring then holds: the walk to it before the insertion read
// whole rings of nodes scattered in memory.  A point that coincides with a
// node without standing on it, or whose nearest node has a rival within
// rounding, is in by then: node-by-node insertion takes the build over, as
// it would for the rival.
int CNNBatchBuild::InsertInPlane(double x, double y, int start, int& slot)
{
    const int n = m_t.nextFreeSlot;
    const CNNGeometry::CPlaneInsertion inserted =
        m_t.pGeometry->InsertInPlane(n, {x, y}, start, m_changed, m_ring);
    if (inserted.duplicate)
        return NN_COINCIDENT;
    if (inserted.nearest == 0 || IsCoincident(m_t, inserted.distance2))
        return kBatchReplay;
    TakeSlot(m_t, x, y);
    m_t.NodeRecord(n) = 1; // a node; its record comes at the end
    m_lastNode = n;
    m_grid.Add(n);
    slot = n;
    return NN_OK;
}

// The points go in at scattered places of the triangulation, each search
// starting with a chain of reads that miss the caches (the grid's bucket,
// its node's vertex, that one's triangle): the chain's steps for the next
// few points are asked for ahead, one step a point.  (Below where the
// triangulation outgrows the caches the asking costs more than it saves.)
void CNNBatchBuild::FetchAhead(int i) const
{
    const CNNGeometry& geometry = *m_t.pGeometry;
    const int slots = m_t.SlotCount();
    if (i + 4 <= slots)
        m_grid.Prefetch(m_t.Point(i + 4));
    for (int step = 0; step < 3; ++step)
        if (i + 3 - step <= slots)
            geometry.Prefetch(m_grid.NodeInBucket(m_t.Point(i + 3 - step)), step);
}

int CNNBatchBuild::InsertFirstNode(double x, double y, int& slot)
{
    if (m_t.nextFreeSlot > m_t.SlotCount())
        return NN_NO_FREE_SLOT;
    if (m_t.workspaceLength < m_t.heapTop + 1 + 6 * m_t.Work(2))
        return kBatchReplay; // the full workspace is the node-by-node build's to report
    slot = TakeSlot(m_t, x, y);
    m_t.NodeRecord(slot) = 1;
    m_t.pGeometry->Insert(slot, m_t.Point(slot), 0, m_changed);
    m_t.walkStart = slot;
    m_lastNode = slot;
    m_grid.Add(slot);
    return NN_OK;
}

void CNNBatchBuild::ListOf(int node, std::vector<int>& list, CSharedBisectors* pShared)
{
    m_t.pGeometry->NodeRing(node, m_ring);
    // The node's point comes with its vertex (the tessellation's copy may lie far off in memory).
    TileContiguities(m_t, node, m_ring.center, m_ring, list, pShared);
    RotateToLowestSlot(list);
}

int CNNBatchBuild::CentralNode(int& node)
{
    return nnCentralNode(m_t, node);
}

std::vector<int> CNNBatchBuild::TileOrder(int alongThePlaneFrom) const
{
    // Once the triangulation outgrows the processor's caches, tiles made in
    // an order that follows the plane find the triangles the last one read
    // still cached; the records still go into the workspace by slot.  The
    // order the nodes went in along the plane is that order, and the order
    // of their triangles in memory, at any size.
    if (m_t.nodeCount >= alongThePlaneFrom || !m_alongThePlane.empty())
        return m_alongThePlane.empty() ? m_grid.NodesAlongBuckets() : m_alongThePlane;
    std::vector<int> slots;
    slots.reserve(static_cast<size_t>(m_t.nodeCount));
    for (int slot = 1; slot <= m_t.SlotCount(); ++slot)
        if (m_t.NodeRecord(slot) > 0)
            slots.push_back(slot);
    return slots;
}

bool CNNBatchBuild::WriteRecords(int alongThePlaneFrom)
{
    const std::vector<int> order = TileOrder(alongThePlaneFrom);
    if (static_cast<int>(order.size()) != m_t.nodeCount)
        return false;
    std::vector<int> tiles; // each tile's count, then its entries
    tiles.reserve(8 * order.size() + 100);
    std::vector<int> tileAt(static_cast<size_t>(m_t.SlotCount()), 0);
    std::vector<std::vector<int>> lineNodes(static_cast<size_t>(m_t.LineCount()));
    int longest = 0;
    // The triangulation stands still from here: each bisector is clipped once.
    CSharedBisectors shared(m_t.SlotCount());
    const bool fetchAhead = m_t.nodeCount >= alongThePlaneFrom;
    for (size_t k = 0; k < order.size(); ++k) {
        const int node = order[k];
        for (size_t step = 0; step < 3 && fetchAhead; ++step)
            if (k + 3 - step < order.size())
                m_t.pGeometry->Prefetch(order[k + 3 - step], static_cast<int>(step));
        ListOf(node, m_tile, &shared);
        if (m_tile.empty())
            return false;
        // A tile of nearly coincident nodes can touch one edge twice.
        for (int entry : m_tile) {
            std::vector<int>* pNodes = entry < 0 ? &lineNodes[static_cast<size_t>(-entry - 1)] : nullptr;
            if (pNodes && (pNodes->empty() || pNodes->back() != node))
                pNodes->push_back(node);
        }
        longest = std::max(longest, static_cast<int>(m_tile.size()));
        tileAt[static_cast<size_t>(node - 1)] = static_cast<int>(tiles.size());
        tiles.push_back(static_cast<int>(m_tile.size()));
        tiles.insert(tiles.end(), m_tile.begin(), m_tile.end());
    }
    std::vector<int> lineRecords;
    const int edges = m_t.nodeCount > 0 ? m_t.Work(2) : 0;
    for (int k = 0; k < edges; ++k) {
        const int line = -m_t.Work(3 + k);
        LineContiguities(m_t, line, lineNodes[static_cast<size_t>(line - 1)], m_tile);
        AppendToRecords(lineRecords, -line, m_tile);
    }
    const int recordsLength = static_cast<int>(tiles.size() + order.size() + lineRecords.size());
    if (!RoomForNodeByNode(m_t, recordsLength, longest))
        return false;
    int position = m_t.heapBase;
    for (int slot = 1; slot <= m_t.SlotCount(); ++slot) {
        if (m_t.NodeRecord(slot) <= 0)
            continue;
        const auto tile = tiles.begin() + tileAt[static_cast<size_t>(slot - 1)];
        const int count = *tile;
        m_t.NodeRecord(slot) = position;
        m_t.Work(position) = slot;
        std::copy(tile, tile + count + 1, m_t.workspace.begin() + position);
        position += count + 2;
    }
    for (size_t at = 0; at < lineRecords.size(); at += static_cast<size_t>(lineRecords[at + 1]) + 2)
        m_t.LineRecord(-lineRecords[at]) = position + static_cast<int>(at);
    std::copy(lineRecords.begin(), lineRecords.end(), m_t.workspace.begin() + (position - 1));
    m_t.heapTop = position + static_cast<int>(lineRecords.size());
    return true;
}
