#include "core/nninterp/NNBatchBuild.h"

#include "core/nninterp/NNRecords.h"
#include "core/nninterp/NNTiles.h"

#include <algorithm>
#include <utility>

namespace {

bool Contains(const std::vector<int>& list, int entry)
{
    return std::find(list.begin(), list.end(), entry) != list.end();
}

// The entry a rebuilt list begins with: RotateToStart's choice.
int FirstAfterRotation(const std::vector<int>& list, int first, int fallback)
{
    if (Contains(list, first))
        return first;
    if (Contains(list, fallback))
        return fallback;
    return list.empty() ? 0 : list.front();
}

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

} // namespace

CNNBatchBuild::CNNBatchBuild(NNTessellation& t)
    : m_t(t), m_nodeFirst(static_cast<size_t>(t.SlotCount()), 0),
      m_lineFirst(static_cast<size_t>(t.LineCount()), 0),
      m_nodeStamp(static_cast<size_t>(t.SlotCount()), 0),
      m_lineStamp(static_cast<size_t>(t.LineCount()), 0), m_grid(t.points)
{}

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
    m_sumX += x;
    m_sumY += y;
    const int dimension = geometry.Dimension();
    geometry.Insert(n, m_t.Point(n), nearest, m_changed, &m_ring);
    // A triangulation that gains a dimension, or has none to spare, changes
    // every ring it touches as a whole.
    const bool wholeRings = geometry.Dimension() != dimension || dimension < 2;
    if (wholeRings) {
        m_changed.erase(std::remove(m_changed.begin(), m_changed.end(), n), m_changed.end());
        geometry.NodeRing(n, m_ring);
    }
    FollowFirstEntries(n, nearest, wholeRings);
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
    m_sumX += x;
    m_sumY += y;
    FollowFirstEntries(n, inserted.nearest, false);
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
    m_sumX += x;
    m_sumY += y;
    // Its list is the edge lines anticlockwise; each edge's list begins with
    // the edge before it.
    const int edges = m_t.Work(2);
    m_nodeFirst[static_cast<size_t>(slot - 1)] = m_t.Work(3 + edges - 1);
    for (int k = 0; k < edges; ++k)
        m_lineFirst[static_cast<size_t>(-m_t.Work(3 + k) - 1)] = m_t.Work(3 + (k + edges - 1) % edges);
    m_t.pGeometry->Insert(slot, m_t.Point(slot), 0, m_changed);
    m_t.walkStart = slot;
    m_lastNode = slot;
    m_grid.Add(slot);
    return NN_OK;
}

// What node n's insertion does to the first entries: its own list begins
// with its nearest node, a changed list with n when it lists n, else keeps
// its first entry when it still holds it, else begins where its tile does.
// Contiguity is mutual, so n's tile (from its ring in m_ring) tells which
// changed lists take n.
void CNNBatchBuild::FollowFirstEntries(int n, int nearest, bool wholeRings)
{
    TileContiguities(m_t, n, m_t.Point(n), m_ring, m_newTile);
    m_nodeFirst[static_cast<size_t>(n - 1)] = FirstAfterRotation(m_newTile, nearest, nearest);
    for (int entry : m_newTile)
        Stamp(entry) = n;
    for (int m : m_changed) {
        int& first = m_nodeFirst[static_cast<size_t>(m - 1)];
        if (!wholeRings && Stamp(m) == n) {
            first = n;
            continue;
        }
        TileOf(m, m_tile);
        first = FirstAfterRotation(m_tile, n, first);
    }
    // An edge's list begins with n when n's tile touches the edge; one whose
    // first node no longer touches it begins with the edge before it.
    for (int line = 1; line <= m_t.LineCount(); ++line) {
        int& first = m_lineFirst[static_cast<size_t>(line - 1)];
        if (first == 0)
            continue;
        if (Stamp(-line) == n) {
            first = n;
        } else if (first > 0 && Contains(m_changed, first)) {
            TileOf(first, m_tile);
            if (!Contains(m_tile, -line))
                first = PrecedingEdge(line);
        }
    }
}

int& CNNBatchBuild::Stamp(int entry)
{
    return entry > 0 ? m_nodeStamp[static_cast<size_t>(entry - 1)]
                     : m_lineStamp[static_cast<size_t>(-entry - 1)];
}

void CNNBatchBuild::TileOf(int node, std::vector<int>& tile, CSharedBisectors* pShared)
{
    m_t.pGeometry->NodeRing(node, m_ring);
    TileContiguities(m_t, node, m_t.Point(node), m_ring, tile, pShared);
}

void CNNBatchBuild::ListOf(int node, std::vector<int>& list, CSharedBisectors* pShared)
{
    TileOf(node, list, pShared);
    const int first = m_nodeFirst[static_cast<size_t>(node - 1)];
    RotateToStart(list, first, first);
}

int CNNBatchBuild::PrecedingEdge(int line) const
{
    const int edges = m_t.Work(2);
    for (int k = 0; k < edges; ++k)
        if (m_t.Work(3 + k) == -line)
            return m_t.Work(3 + (k + edges - 1) % edges);
    return 0;
}

int CNNBatchBuild::CentralNode(int& node)
{
    if (m_t.nodeCount < 1)
        return NN_OUTSIDE;
    const auto listOf = [this](int at) {
        ListOf(at, m_tile);
        return std::make_pair(static_cast<const int*>(m_tile.data()),
                              static_cast<int>(m_tile.size()));
    };
    double distance2 = 0.0;
    node = WalkToNearest(m_t, m_t.walkStart, m_sumX / m_t.nodeCount, m_sumY / m_t.nodeCount,
                         listOf, distance2);
    return NN_OK;
}

std::vector<int> CNNBatchBuild::TileOrder(int alongThePlaneFrom) const
{
    // Once the triangulation outgrows the processor's caches, tiles made in
    // an order that follows the plane find the triangles the last one read
    // still cached; the records still go into the workspace by slot.
    if (m_t.nodeCount >= alongThePlaneFrom)
        return m_grid.NodesAlongBuckets();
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
        if (m_tile.empty() || m_tile.front() != m_nodeFirst[static_cast<size_t>(node - 1)])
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
        const int first = m_lineFirst[static_cast<size_t>(line - 1)];
        LineContiguities(m_t, line, lineNodes[static_cast<size_t>(line - 1)], m_tile);
        RotateToStart(m_tile, first, first);
        if (m_tile.front() != first)
            return false;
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
