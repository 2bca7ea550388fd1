/*
 * Builds and edits the contiguity lists. nnBuildTessellation first finds the region's edges, then
 * tries two batch builds and falls back on inserting one point at a time. An insertion asks the
 * geometry which nodes changed, works out the new lists in memory, and only then writes them to
 * the workspace heap. The heap, the record positions and the chain of free slots are shared state
 * and must change together. nnSetBoundary has to succeed before nnResetTessellation, and that has
 * to run before an insertion, since heapBase, the edge marks and the free chain come from them.
 */
#include "core/nninterp/NNTessellation.h"

#include "core/nninterp/NNBatchBuild.h"
#include "core/nninterp/NNGeometry.h"
#include "core/nninterp/NNRecords.h"
#include "core/nninterp/NNTiles.h"
#include "platform/NumericStop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Being noreturn, this may stand at the end of a switch case without a break, as InsertEveryPoint
// has it.
[[noreturn]] void Stop(int code)
{
    TrapNumericStop(&code);
}

bool Contains(const std::vector<int>& list, int entry)
{
    return std::find(list.begin(), list.end(), entry) != list.end();
}

// Returns a copy, so the list stays valid when the record is later moved or killed. Position 1,
// the mark of an edge without a record, must be kept out by the caller: it would read the boundary
// record.
std::vector<int> ReadRecord(const NNTessellation& t, int position)
{
    if (position <= 0)
        return {};
    const int count = t.Work(position + 1);
    std::vector<int> list(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        list[static_cast<size_t>(k)] = t.Work(position + 2 + k);
    return list;
}

// The sign of owner picks the array: a slot is positive, a line negated. Zero marks a dead copy
// and must not be passed.
int RecordOf(const NNTessellation& t, int owner)
{
    return owner > 0 ? t.NodeRecord(owner) : t.LineRecord(-owner);
}

void SetRecordOf(NNTessellation& t, int owner, int position)
{
    if (owner > 0)
        t.NodeRecord(owner) = position;
    else
        t.LineRecord(-owner) = position;
}

// Does not check for room: the caller must have made sure that list.size() + 2 positions are free.
// A list of 3 written at heapTop 20 fills 20 to 24 and leaves heapTop at 25.
void AppendRecord(NNTessellation& t, int owner, const std::vector<int>& list)
{
    const int position = t.heapTop;
    t.Work(position) = owner;
    t.Work(position + 1) = static_cast<int>(list.size());
    for (size_t k = 0; k < list.size(); ++k)
        t.Work(position + 2 + static_cast<int>(k)) = list[k];
    SetRecordOf(t, owner, position);
    t.heapTop += static_cast<int>(list.size()) + 2;
}

// Writes a changed record anew at the heap top and kills its old copy, as
// long as the heap stays clear of limit (compacting once if need be).
bool RewriteRecord(NNTessellation& t, int owner, const std::vector<int>& list, int limit)
{
    const int oldPosition = RecordOf(t, owner);
    const int oldCount = oldPosition > 1 ? t.Work(oldPosition + 1) : 0;
    // Asks for more than the new list may need: with 6 old entries and 7 new ones it wants max(11,
    // 9) = 11 positions.
    const int need = std::max(oldCount + 5, static_cast<int>(list.size()) + 2);
    if (t.heapTop + need > limit) {
        nnCompactWorkspace(t);
        ++t.compactions;
        if (t.heapTop + need > limit)
            return false;
    }
    // Looked up again because compaction may have moved the record. The old copy is killed only
    // now, once there is room, so a refusal leaves it live. Positions 0 and 1 are marks, not
    // records.
    const int livePosition = RecordOf(t, owner);
    if (livePosition > 1)
        t.Work(livePosition) = 0;
    AppendRecord(t, owner, list);
    return true;
}

// The first node: its list is the edge lines anticlockwise, and every edge
// line lists its two neighbouring edges around it.
void InsertFirstNode(NNTessellation& t, int n)
{
    const int edges = t.Work(2);
    std::vector<int> list;
    // The boundary record runs clockwise, so it is read backwards.
    for (int k = edges - 1; k >= 0; --k)
        list.push_back(t.Work(3 + k));
    AppendRecord(t, n, list);
    for (int k = 0; k < edges; ++k) {
        // Adding edges - 1 rather than subtracting 1 keeps the index from going negative: for k =
        // 0 of 4 edges it gives 3, the last edge.
        const int preceding = t.Work(3 + (k + edges - 1) % edges);
        const int following = t.Work(3 + (k + 1) % edges);
        AppendRecord(t, t.Work(3 + k), {preceding, n, following});
    }
}

// The new records after node n's insertion: its own, the changed nodes' and
// the edge lines' whose lists changed.
struct CInsertion
{
    // Starts at its lowest slot; WriteInsertion follows its order.
    std::vector<int> ownList;
    std::vector<std::pair<int, std::vector<int>>> records; // owner, list
};

std::vector<int> NewLineList(const NNTessellation& t, int line, const std::vector<int>& oldList,
                             const std::vector<int>& touched,
                             const std::vector<std::pair<int, std::vector<int>>>& nodeLists)
{
    std::vector<int> nodes;
    for (int entry : oldList)
        if (entry > 0 && !Contains(touched, entry))
            nodes.push_back(entry);
    for (const auto& [node, list] : nodeLists)
        if (Contains(list, -line))
            nodes.push_back(node);
    std::vector<int> result;
    LineContiguities(t, line, nodes, result);
    return result;
}

// Only computes and leaves the workspace as it is, so the old lists are read before a record
// moves. Node n must already be in the geometry, as its ring is asked for.
void CollectInsertion(NNTessellation& t, int n, const std::vector<int>& changed,
                      CInsertion& insertion)
{
    CNNGeometry::CRing ring;
    std::vector<std::pair<int, std::vector<int>>> nodeLists;
    t.pGeometry->NodeRing(n, ring);
    TileContiguities(t, n, t.Point(n), ring, insertion.ownList);
    RotateToLowestSlot(insertion.ownList);
    nodeLists.emplace_back(n, insertion.ownList);
    std::vector<int> lines;
    const auto noteLines = [&lines](const std::vector<int>& list) {
        for (int entry : list)
            if (entry < 0 && !Contains(lines, -entry))
                lines.push_back(-entry);
    };
    noteLines(insertion.ownList);
    for (int m : changed) {
        const std::vector<int> oldList = ReadRecord(t, t.NodeRecord(m));
        std::vector<int> list;
        t.pGeometry->NodeRing(m, ring);
        TileContiguities(t, m, t.Point(m), ring, list);
        RotateToLowestSlot(list);
        // The old list counts too: a node that has lost its contact with a line must also
        // disappear from that line's list.
        noteLines(oldList);
        noteLines(list);
        // Comparing entry by entry works because both lists begin at their lowest slot; the same
        // cycle begun elsewhere would look changed.
        if (list != oldList)
            insertion.records.emplace_back(m, list);
        // Kept even when the list is unchanged, since NewLineList looks for touched nodes here and
        // would otherwise drop this one from its lines.
        nodeLists.emplace_back(m, std::move(list));
    }
    std::vector<int> touched = changed;
    touched.push_back(n);
    for (int line : lines) {
        const std::vector<int> oldList = ReadRecord(t, t.LineRecord(line));
        std::vector<int> list = NewLineList(t, line, oldList, touched, nodeLists);
        if (list != oldList)
            insertion.records.emplace_back(-line, std::move(list));
    }
}

// Writes the records in the order of the new node's list (each one takes a
// place of the new node's list from the far end of the workspace), then the
// rest, then the new node's own record.
int WriteInsertion(NNTessellation& t, int n, const CInsertion& insertion)
{
    auto& records = insertion.records;
    std::vector<bool> written(records.size(), false);
    // Falls by one for each entry of the new node's list, whether or not that entry has a record
    // to write. With length 100 and 5 entries the first is held to 100, the second to 99, and the
    // remaining records to 95.
    int limit = t.workspaceLength;
    for (int entry : insertion.ownList) {
        for (size_t k = 0; k < records.size(); ++k)
            if (!written[k] && records[k].first == entry) {
                if (!RewriteRecord(t, entry, records[k].second, limit))
                    return NN_WORKSPACE_FULL;
                written[k] = true;
            }
        --limit;
    }
    for (size_t k = 0; k < records.size(); ++k)
        if (!written[k] && !RewriteRecord(t, records[k].first, records[k].second, limit))
            return NN_WORKSPACE_FULL;
    const int need = static_cast<int>(insertion.ownList.size()) + 2;
    // The + 1 is there because heapTop is the first free position: with length 100, heapTop 94 and
    // a need of 7, the record ends exactly at 100 and fits.
    if (t.heapTop + need > t.workspaceLength + 1) {
        nnCompactWorkspace(t);
        ++t.compactions;
        if (t.heapTop + need > t.workspaceLength + 1)
            return NN_WORKSPACE_FULL;
    }
    // Until this call the slot still holds its link in the free chain, so IsNode is false for it.
    AppendRecord(t, n, insertion.ownList);
    return NN_OK;
}

// The checks on the boundary, the nearest node and the free slots come before TakeSlot, so a point
// they refuse leaves the slots, records and geometry unchanged.
int InsertNode(NNTessellation& t, double x, double y, int& slot)
{
    double distance = 0.0;
    int line = 0;
    if (nnBoundaryDistance(t, x, y, distance, line) != NN_OK)
        return NN_OUTSIDE;
    if (t.nodeCount < 1) {
        if (t.nextFreeSlot > t.SlotCount())
            return NN_NO_FREE_SLOT;
        // With E edges the node's record takes E + 2 positions and each of the E line records 5,
        // together 6E + 2. For 4 edges and heapTop 7 these are positions 7 to 32, so a length of
        // 32 is just enough.
        if (t.workspaceLength < t.heapTop + 1 + 6 * t.Work(2))
            return NN_WORKSPACE_FULL;
        slot = TakeSlot(t, x, y);
        InsertFirstNode(t, slot);
        std::vector<int> changed;
        t.pGeometry->Insert(slot, t.Point(slot), 0, changed);
        // The reset leaves walkStart at 0, which is no node; without this the second insertion
        // would fail with NN_BAD_WALK_START.
        t.walkStart = slot;
        return NN_OK;
    }
    int nearest = 0;
    double distance2 = 0.0;
    int walk = nnNearestNode(t, t.walkStart, x, y, t.coincidenceTolerance, nearest, distance2);
    if (walk == NN_OK)
        walk = CheckNearestNode(t, x, y, nearest, distance2);
    if (walk != NN_OK)
        return walk;
    if (t.nextFreeSlot > t.SlotCount())
        return NN_NO_FREE_SLOT;
    const int n = TakeSlot(t, x, y);
    std::vector<int> changed;
    t.pGeometry->Insert(n, t.Point(n), nearest, changed);
    // CollectInsertion builds n's own list separately; left in here, n would be handled twice.
    changed.erase(std::remove(changed.begin(), changed.end(), n), changed.end());
    CInsertion insertion;
    CollectInsertion(t, n, changed, insertion);
    const int written = WriteInsertion(t, n, insertion);
    if (written == NN_OK)
        slot = n;
    return written;
}

// Finds the first edge of the region: the first line a part of which lies
// inside every other half-plane.  Status 0 with the edge and the line that
// ends it, or the failing status.
int FindFirstEdge(NNTessellation& t, int& first, int& next)
{
    for (int l = 1; l <= t.LineCount(); ++l) {
        if (t.LineRecord(l) != 0)
            continue;
        // low and high bound the part of line l inside the other half-planes, measured by
        // nnLineParameter: beginning lines raise low, ending lines lower high, and the line that
        // sets high becomes the next edge.
        double low = -std::numeric_limits<double>::infinity();
        double high = std::numeric_limits<double>::infinity();
        bool begins = false;
        bool ends = false;
        bool redundant = false;
        next = 0;
        const NNLine& lineL = t.Line(l);
        for (int m = 1; m <= t.LineCount() && !redundant; ++m) {
            if (m == l || t.LineRecord(m) != 0)
                continue;
            double at = 0.0;
            int sign = 0;
            nnLineParameter(lineL, t.Line(m), at, sign);
            if (sign == -1) {
                begins = true;
                low = std::max(low, at);
            } else if (sign == 1) {
                ends = true;
                if (at < high) {
                    high = at;
                    next = m;
                }
            } else {
                const NNLine& lineM = t.Line(m);
                // The lines are parallel here. d is positive when both normals point the same way,
                // and at, left undivided, is positive when line l lies strictly inside m's
                // half-plane.
                const double d = (lineL.m_a * lineM.m_a + lineL.m_b * lineM.m_b) /
                                 (lineL.m_a * lineL.m_a + lineL.m_b * lineL.m_b);
                if (d == 0.0)
                    return NN_BAD_LINE;
                // Line m is at least as tight, so l adds nothing. For l: x <= 3 and m: x <= 1, at
                // is -3 + 1 = -2. Of two equal lines at is 0, so the earlier is dropped and the
                // later kept.
                if (at <= 0.0 && d > 0.0) {
                    t.LineRecord(l) = -1;
                    redundant = true;
                } else if (at <= 0.0) {
                    // The half-planes face away from each other or share just their line; a region
                    // of zero width counts as empty.
                    return NN_EMPTY_REGION;
                } else if (d > 0.0) {
                    // Line m is the looser one: for l: x <= 1 and m: x <= 3, at is -1 + 3 = 2. The
                    // mark takes it out of the rest of the search.
                    t.LineRecord(m) = -1;
                }
            }
        }
        if (redundant)
            continue;
        if (!begins || !ends)
            return NN_UNBOUNDED;
        // Strict, so a line that only touches a corner, with low equal to high, is not taken as an
        // edge.
        if (low < high) {
            first = l;
            return NN_OK;
        }
        // No part of l is inside: it stays a constraint on the lines after
        // it, so that an empty region is told from an unbounded one.
    }
    // No line carries an edge: an empty region without a parallel pair.
    return NN_EMPTY_REGION;
}

// The line that ends the part of line m inside the region, entered from the
// previous edge at parameter entry.  Status 0 or the failing status.
int NextEdge(NNTessellation& t, int first, int m, double entry, int& next)
{
    double best = std::numeric_limits<double>::infinity();
    next = 0;
    const NNLine& lineM = t.Line(m);
    for (int k = 1; k <= t.LineCount(); ++k) {
        // Edges already walked and redundant lines are skipped, but the first edge stays a
        // candidate although it is marked, because reaching it again is what closes the polygon.
        if (k == m || (k != first && t.LineRecord(k) != 0))
            continue;
        double at = 0.0;
        int sign = 0;
        nnLineParameter(lineM, t.Line(k), at, sign);
        if (sign == 1) {
            if (at < best) {
                best = at;
                next = k;
            }
        } else if (sign == -1) {
            // A line beginning beyond the entry would leave the entry corner outside its
            // half-plane, which contradicts the walk so far.
            if (k != first && at > entry)
                Stop(710);
        } else {
            const NNLine& lineK = t.Line(k);
            const double d = (lineM.m_a * lineK.m_a + lineM.m_b * lineK.m_b) /
                             (lineM.m_a * lineM.m_a + lineM.m_b * lineM.m_b);
            if (d == 0.0)
                return NN_BAD_LINE;
            if (at <= 0.0 && d > 0.0)
                Stop(710);
            if (at <= 0.0 && d < 0.0)
                return NN_EMPTY_REGION;
        }
    }
    return next == 0 ? NN_UNBOUNDED : NN_OK;
}

// While the boundary is being written heapBase is its write position, so it ends up just behind
// the record. The mark 1 means an edge that has no contiguity record yet.
bool AppendEdge(NNTessellation& t, int line)
{
    if (t.heapBase > t.workspaceLength)
        return false;
    t.Work(t.heapBase) = -line;
    t.LineRecord(line) = 1;
    ++t.heapBase;
    return true;
}

// The resolution of the region: that of the box about its corners.
double Resolution(const NNTessellation& t)
{
    const int edges = t.Work(2);
    double xmin = std::numeric_limits<double>::infinity();
    double xmax = -xmin;
    double ymin = xmin;
    double ymax = -xmin;
    for (int k = 0; k < edges; ++k) {
        const NNLine& l1 = t.Line(-t.Work(3 + k));
        const NNLine& l2 = t.Line(-t.Work(3 + (k + 1) % edges));
        // Cannot be zero: each edge was chosen as the next one because it crosses its predecessor
        // with a nonzero sign, and that holds for the closing pair too.
        const double det = l1.m_a * l2.m_b - l2.m_a * l1.m_b;
        const double x = (l2.m_c * l1.m_b - l1.m_c * l2.m_b) / det;
        const double y = (l1.m_c * l2.m_a - l2.m_c * l1.m_a) / det;
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
    return nnBoxResolution(xmin, xmax, ymin, ymax);
}

int SetBoundary(NNTessellation& t)
{
    t.resolution = 0.0;
    t.heapBase = 3;
    if (t.workspaceLength <= 4)
        return NN_WORKSPACE_FULL;
    if (t.LineCount() < 2)
        return NN_UNBOUNDED;
    std::fill(t.lineRecord.begin(), t.lineRecord.end(), 0);
    // Refused before the search, as nnLineParameter divides by the squared length of the normal.
    for (const NNLine& line : t.lines)
        if (line.m_a == 0.0 && line.m_b == 0.0)
            return NN_BAD_LINE;
    int first = 0;
    int next = 0;
    int status = FindFirstEdge(t, first, next);
    if (status != NN_OK)
        return status;
    int l = first;
    int m = next;
    for (;;) {
        if (!AppendEdge(t, l))
            return NN_WORKSPACE_FULL;
        // Counts walked and redundant lines together. Line m is not marked yet, so at least one
        // line must remain; if none does, the walk has missed its first edge, and stopping here
        // keeps the loop from running forever.
        const int used = static_cast<int>(
            std::count_if(t.lineRecord.begin(), t.lineRecord.end(), [](int r) { return r != 0; }));
        if (used >= t.LineCount())
            Stop(706);
        double entry = 0.0;
        int sign = 0;
        nnLineParameter(t.Line(m), t.Line(l), entry, sign);
        // Swapping the two lines flips the sign of the denominator in nnLineParameter, so a line
        // that ends l must in turn be begun by l.
        if (sign != -1)
            Stop(707);
        status = NextEdge(t, first, m, entry, next);
        if (status != NN_OK)
            return status;
        if (next == first) {
            if (!AppendEdge(t, m))
                return NN_WORKSPACE_FULL;
            // Written only once the polygon has closed. Four edges fill positions 3 to 6 and leave
            // heapBase at 7, so the count is 4.
            t.Work(2) = t.heapBase - 3;
            t.resolution = Resolution(t);
            return NN_OK;
        }
        l = m;
        m = next;
    }
}

// The insertion of points one at a time, each updating the lists it changes.
struct CNodeByNode
{
    NNTessellation& t;

    int Insert(int i, int& slot)
    {
        nnInsertNode(t, t.Point(i).m_x, t.Point(i).m_y, slot);
        return t.status;
    }
    int CentralNode(int& node) const { return nnCentralNode(t, node); }
};

// Inserts points 1 .. slot count in order; a point outside or on a node
// keeps its slot free.  Returns the build's status (4 outranks 5), or the
// inserter's failing status at once.
template <typename TInserter> int InsertEveryPoint(NNTessellation& t, bool follow, TInserter& inserter)
{
    int remembered = NN_OK;
    // Node counts of 2, 4, 8 and so on trigger a new walk start, so the full scan for the central
    // node is made only a logarithmic number of times.
    int threshold = 2;
    for (int i = 1; i <= t.SlotCount(); ++i) {
        int slot = 0;
        const int status = inserter.Insert(i, slot);
        switch (status) {
        case NN_OK:
            if (follow) {
                t.walkStart = slot;
            } else if (t.nodeCount >= threshold) {
                threshold *= 2;
                int central = 0;
                const int found = inserter.CentralNode(central);
                if (found == NN_OUTSIDE)
                    Stop(737);
                if (found == NN_BAD_WALK_START)
                    Stop(740);
                t.walkStart = central;
            }
            break;
        // Each point either fills its slot or has it parked, so a free slot is at hand whenever
        // the next point comes.
        case NN_NO_FREE_SLOT:
            Stop(735);
        case NN_BAD_WALK_START:
            Stop(736);
        case NN_OUTSIDE:
        case NN_COINCIDENT:
            if (remembered != NN_OUTSIDE)
                remembered = status;
            ParkSlot(t, i);
            break;
        default:
            // Other statuses, a full workspace among them, end the loop with the remaining points
            // untried.
            return status;
        }
    }
    return remembered;
}

} // namespace

double nnBoxResolution(double xmin, double xmax, double ymin, double ymax)
{
    // Where nearly collinear nodes d apart form a triangle that rounding of
    // their coordinates (about u M, for coordinates of magnitude M) alone
    // keeps from being flat, its circumcentre lies about d^2 / (u M) away,
    // and its rounded position is no better than a guess.  Beyond the region
    // (d^2 > u M L for a region L across) the guess does not matter; within
    // it the tiles come out wrong.  Half that spacing keeps points 1e-8 apart
    // in a unit box apart, as they are placed right.
    const double magnitude =
        std::max({std::fabs(xmin), std::fabs(xmax), std::fabs(ymin), std::fabs(ymax)});
    const double across = std::hypot(xmax - xmin, ymax - ymin);
    const double unitRoundoff = 0.5 * std::numeric_limits<double>::epsilon();
    const double resolution = 0.5 * std::sqrt(unitRoundoff * magnitude * across);
    // In the unit box the result is about 6.3e-9. A value that is not finite becomes 0, and then
    // only the tolerance decides in IsCoincident.
    return std::isfinite(resolution) ? resolution : 0.0;
}

bool IsCoincident(const NNTessellation& t, double distance2)
{
    const double tolerance = t.coincidenceTolerance;
    const double limit = tolerance > 0.0 ? 4.0 * tolerance * tolerance : 0.0;
    return distance2 <= limit || distance2 < t.resolution * t.resolution;
}

// The caller must have checked that nextFreeSlot is not above the slot count. The slot keeps its
// chain link until AppendRecord replaces it.
int TakeSlot(NNTessellation& t, double x, double y)
{
    const int n = t.nextFreeSlot;
    t.nextFreeSlot = -t.NodeRecord(n);
    t.Point(n) = {x, y};
    ++t.nodeCount;
    return n;
}

// Moves slot i from the head of the free chain to just behind the last slot, so the next point
// finds its own slot at the head. It needs i to be the head and the last slot to be free. With 5
// slots, parking 2 gives the chain 3, 4, 5, 2; once 3 is filled, parking 4 gives 5, 4, 2.
void ParkSlot(NNTessellation& t, int i)
{
    const int slots = t.SlotCount();
    if (i == slots)
        return;
    const int last = t.NodeRecord(slots);
    t.NodeRecord(slots) = -i;
    t.nextFreeSlot = -t.NodeRecord(i);
    t.NodeRecord(i) = last;
}

// Gives a cyclic list one fixed start without changing its order: -3, 7, -1, 4, 9 becomes 4, 9,
// -3, 7, -1. A list holding only lines is left as it is.
void RotateToLowestSlot(std::vector<int>& list)
{
    auto first = list.end();
    for (auto at = list.begin(); at != list.end(); ++at)
        if (*at > 0 && (first == list.end() || *at < *first))
            first = at;
    if (first != list.end())
        std::rotate(list.begin(), first, list.end());
}

NNTessellation::NNTessellation() : pGeometry(std::make_unique<CNNGeometry>()) {}

// The sizes come from the members lines and points, as the parameters have been moved from by
// then. This relies on lines being declared before lineRecord and points before nodeRecord. A
// negative workspace size counts as 0.
NNTessellation::NNTessellation(std::vector<NNLine> regionLines, std::vector<NNPoint> pointSlots,
                               int workspaceSize)
    : lines(std::move(regionLines)), lineRecord(lines.size(), 0), points(std::move(pointSlots)),
      nodeRecord(points.size(), 0), workspace(static_cast<size_t>(std::max(workspaceSize, 0)), 0),
      workspaceLength(std::max(workspaceSize, 0)), pGeometry(std::make_unique<CNNGeometry>())
{}

// Defaulted here and not in the header, because unique_ptr needs the complete CNNGeometry to
// destroy it.
NNTessellation::~NNTessellation() = default;
NNTessellation::NNTessellation(NNTessellation&&) noexcept = default;
NNTessellation& NNTessellation::operator=(NNTessellation&&) noexcept = default;

// d is the change in line2's expression per step along line1, and t starts as minus its value at
// the foot of the perpendicular, so t / d is the crossing. For x <= 1 and y <= 1, d is -1 and t is
// 1: one step back from (1, 0) along (0, -1) gives the corner (1, 1).
void nnLineParameter(const NNLine& line1, const NNLine& line2, double& t, int& sign)
{
    const double d = line2.m_a * line1.m_b - line2.m_b * line1.m_a;
    t = (line2.m_a * line1.m_a + line2.m_b * line1.m_b) * line1.m_c /
            (line1.m_a * line1.m_a + line1.m_b * line1.m_b) -
        line2.m_c;
    if (d > 0.0) {
        sign = 1;
        t /= d;
    } else if (d < 0.0) {
        sign = -1;
        t /= d;
    } else {
        sign = 0;
    }
}

// v counts from the midpoint of P0P1 in steps of half that segment turned clockwise. Both branches
// use this scale, so circumcentres and line crossings can be compared. For P0 (0, 0), P1 (2, 0)
// and a node at (0, 2), d is -4 and v is 4 / -4 = -1, which is the circumcentre (1, 1).
void nnBisectorParameter(const NNTessellation& t, NNPoint p0, NNPoint p1, int j, double& v,
                         int& side)
{
    double d = 0.0;
    if (j > 0) {
        const NNPoint& pj = t.Point(j);
        d = (p1.m_y - p0.m_y) * (pj.m_x - p0.m_x) - (p1.m_x - p0.m_x) * (pj.m_y - p0.m_y);
        v = (pj.m_y - p1.m_y) * (pj.m_y - p0.m_y) + (pj.m_x - p1.m_x) * (pj.m_x - p0.m_x);
    } else if (j < 0) {
        const NNLine& line = t.Line(-j);
        d = (p1.m_y - p0.m_y) * line.m_a - (p1.m_x - p0.m_x) * line.m_b;
        v = -(p1.m_x + p0.m_x) * line.m_a - (p1.m_y + p0.m_y) * line.m_b - 2.0 * line.m_c;
    } else {
        Stop(715);
    }
    side = d > 0.0 ? 1 : (d < 0.0 ? -1 : 0);
    if (side != 0)
        v /= d;
}

int nnBoundaryDistance(const NNTessellation& t, double x, double y, double& distance, int& line)
{
    distance = -std::numeric_limits<double>::infinity();
    line = 0;
    for (int l = 1; l <= t.LineCount(); ++l) {
        // Only lines marked as edges count, so nnSetBoundary must have run.
        if (t.LineRecord(l) <= 0)
            continue;
        const NNLine& edge = t.Line(l);
        const double d = (edge.m_a * x + edge.m_b * y + edge.m_c) /
                         std::sqrt(edge.m_a * edge.m_a + edge.m_b * edge.m_b);
        if (line == 0 || d > distance) {
            distance = d;
            line = -l;
        }
    }
    // A point without finite coordinates is never handed to the geometry.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        distance = std::numeric_limits<double>::infinity();
        return NN_OUTSIDE;
    }
    // A tolerance draws the border inwards: at 0.01 a point 0.005 inside an edge is already
    // outside.
    const double limit = t.boundaryTolerance > 0.0 ? -t.boundaryTolerance : 0.0;
    return distance >= limit ? NN_OUTSIDE : NN_OK;
}

int nnNearestNode(const NNTessellation& t, int start, double x, double y, double tolerance,
                  int& nearest, double& distance2)
{
    if (!t.IsNode(start))
        return NN_BAD_WALK_START;
    const auto recordOf = [&t](int node) {
        const int record = t.NodeRecord(node);
        // Points at the first contiguity: the 0-based index record + 1 is the 1-based position
        // record + 2, behind owner and count.
        return std::make_pair(t.workspace.data() + (record + 1), t.Work(record + 1));
    };
    nearest = WalkToNearest(t, start, x, y, recordOf, distance2);
    const double limit = tolerance > 0.0 ? 4.0 * tolerance * tolerance : 0.0;
    return distance2 <= limit ? NN_COINCIDENT : NN_OK;
}

// Takes the first count nodes in slot order, averages them, and then scans the same nodes, up to
// slot last, for the nearest to that mean. The strict comparison keeps the lowest slot on a tie.
int CentralNodeOfFirst(const NNTessellation& t, int count)
{
    double sx = 0.0;
    double sy = 0.0;
    int taken = 0;
    int last = 0;
    for (int i = 1; i <= t.SlotCount() && taken < count; ++i)
        if (t.NodeRecord(i) > 0) {
            sx += t.Point(i).m_x;
            sy += t.Point(i).m_y;
            ++taken;
            last = i;
        }
    if (taken == 0)
        return 0;
    const double cx = sx / taken;
    const double cy = sy / taken;
    // A scan rather than a walk through the lists: on a tie (a lattice
    // centred on a node's corner) a walk would end where its path led.
    int central = 0;
    double best = 0.0;
    for (int i = 1; i <= last; ++i)
        if (t.NodeRecord(i) > 0) {
            const NNPoint& p = t.Point(i);
            const double d2 = (p.m_x - cx) * (p.m_x - cx) + (p.m_y - cy) * (p.m_y - cy);
            if (central == 0 || d2 < best) {
                central = i;
                best = d2;
            }
        }
    return central;
}

int nnCentralNode(const NNTessellation& t, int& node)
{
    node = CentralNodeOfFirst(t, t.nodeCount);
    return node == 0 ? NN_OUTSIDE : NN_OK;
}

// Records only move down, so copying in ascending order is sound where the ranges overlap. Dead
// copies keep their count, which is how the scan steps over them. With a dead record of 3 entries
// at 7 and a live one of 4 at 12, the live one moves to 7 to 12 and heapTop becomes 13.
void nnCompactWorkspace(NNTessellation& t)
{
    int top = t.heapBase;
    for (int position = t.heapBase; position < t.heapTop;) {
        // Owner and span are read before the copy, which may overwrite this header.
        const int owner = t.Work(position);
        const int span = t.Work(position + 1) + 2;
        if (owner != 0) {
            for (int k = 0; k < span; ++k)
                t.Work(top + k) = t.Work(position + k);
            SetRecordOf(t, owner, top);
            top += span;
        }
        position += span;
    }
    t.heapTop = top;
}

void nnSetBoundary(NNTessellation& t)
{
    t.status = SetBoundary(t);
}

void nnResetTessellation(NNTessellation& t)
{
    // The last slot links to the slot count plus one, which means that no slot is free.
    for (int i = 1; i <= t.SlotCount(); ++i)
        t.NodeRecord(i) = -(i + 1);
    // Edge lines go back to the mark 1, while redundant lines and lines without an edge keep
    // theirs, so the boundary need not be found again.
    for (int& record : t.lineRecord)
        if (record > 0)
            record = 1;
    t.nextFreeSlot = 1;
    t.walkStart = 0;
    t.nodeCount = 0;
    t.heapTop = t.heapBase;
    t.compactions = 0;
    t.pGeometry->Reset(t.SlotCount());
}

void nnInsertNode(NNTessellation& t, double x, double y, int& slot)
{
    slot = 0;
    t.status = InsertNode(t, x, y, slot);
}

void nnBuildTessellation(NNTessellation& t)
{
    if (t.LineCount() < 1 || t.SlotCount() < 1 || t.workspaceLength < 1)
        Stop(734);
    nnSetBoundary(t);
    if (t.status != NN_OK)
        return;
    // Must be read before the reset, which sets walkStart to 0.
    const bool follow = t.walkStart < 0;
    nnResetTessellation(t);
    {
        CNNBatchBuild batch(t);
        const int status = batch.InsertAlongThePlane(follow);
        // On a replay status WriteRecords is not called; that status or a failed write leads on to
        // the next attempt, which starts from a fresh reset.
        if (status != kBatchReplay && batch.WriteRecords()) {
            t.status = status;
            return;
        }
    }
    // Nodes near enough to coincide, which of them stays depending on the
    // order, go in by slot.
    nnResetTessellation(t);
    {
        CNNBatchBuild batch(t);
        const int status = InsertEveryPoint(t, follow, batch);
        if (status != kBatchReplay && batch.WriteRecords()) {
            t.status = status;
            return;
        }
    }
    // The one-pass build could not vouch for the node-by-node result (or the
    // workspace is too tight to tell): insert node by node.
    nnResetTessellation(t);
    CNodeByNode nodeByNode{t};
    t.status = InsertEveryPoint(t, follow, nodeByNode);
    // Points outside or coincident still leave a usable tessellation, so its dead copies are
    // squeezed out; after a full workspace the heap is left as it stands.
    if (t.status != NN_WORKSPACE_FULL)
        nnCompactWorkspace(t);
}

std::vector<int> nnNodeContiguities(const NNTessellation& t, int slot)
{
    return t.IsNode(slot) ? ReadRecord(t, t.NodeRecord(slot)) : std::vector<int>();
}

std::vector<int> nnLineContiguities(const NNTessellation& t, int line)
{
    // The mark 1 is turned away along with 0 and -1, since it stands for an edge before the first
    // node and not for a record position.
    if (line < 1 || line > t.LineCount() || t.LineRecord(line) <= 1)
        return {};
    return ReadRecord(t, t.LineRecord(line));
}
