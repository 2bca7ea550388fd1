#pragma once

#include "core/nninterp/NNGeometry.h"
#include "core/nninterp/NNNodeGrid.h"
#include "core/nninterp/NNTessellation.h"

#include <vector>

class CSharedBisectors;

// The insertion status with which the one-pass build gives up: it cannot
// vouch for the lists node-by-node insertion would leave.
constexpr int kBatchReplay = -1;

// About where a build's triangulation outgrows the processor's caches: from
// here on, the order in which the tiles are made matters.
constexpr int kTilesAlongThePlaneFrom = 30000;

// The build of a tessellation's lists in one pass once its triangulation is
// complete, instead of rewriting every changed list at each insertion.  The
// lists come out as node-by-node insertion leaves them.  Their contents
// depend only on the final triangulation; the entry each list begins with
// depends on the order of insertion (a new node's list begins with its
// nearest node, a list an insertion changes with the inserted node), so the
// points go into the triangulation in the same order and with the same
// hints, and only the first entry of every list is followed along.
//
// The nearest node of a new point is taken from the triangulation; where
// another node lies as near within rounding, the walk through the lists
// would decide, and the build gives up (kBatchReplay).
class CNNBatchBuild
{
public:
    explicit CNNBatchBuild(NNTessellation& t);

    // As nnInsertNode with point i, but the records wait for WriteRecords.
    // Status 0, 4, 5, 7 or kBatchReplay.
    int Insert(int i, int& slot);
    // As nnCentralNode, the walk going through lists made on demand.
    int CentralNode(int& node);
    // Writes every record, when the workspace holds them with the room the
    // node-by-node build works in; false (nothing written) otherwise.  From
    // alongThePlaneFrom nodes on, the tiles are made in an order that follows
    // the plane (the records come out the same).
    bool WriteRecords(int alongThePlaneFrom = kTilesAlongThePlaneFrom);

private:
    int InsertFirstNode(double x, double y, int& slot);
    int InsertInPlane(double x, double y, int start, int& slot);
    void FetchAhead(int i) const;
    void FollowFirstEntries(int n, int nearest, bool wholeRings);
    // The node's tile in the triangulation as it stands, unrotated; with
    // pShared, its bisectors are shared with its neighbours' tiles.
    void TileOf(int node, std::vector<int>& tile, CSharedBisectors* pShared = nullptr);
    // The node's list as it stands: its tile beginning with its first entry.
    void ListOf(int node, std::vector<int>& list, CSharedBisectors* pShared = nullptr);
    int PrecedingEdge(int line) const;
    // The nodes in the order their tiles are made for the records.
    std::vector<int> TileOrder(int alongThePlaneFrom) const;
    // The last insertion whose tile listed the entry (a slot or a negated line).
    int& Stamp(int entry);

    NNTessellation& m_t;
    std::vector<int> m_nodeFirst; // by slot - 1: the entry the node's list begins with
    std::vector<int> m_lineFirst; // by line - 1: 0 for a line without a record
    std::vector<int> m_nodeStamp; // by slot - 1
    std::vector<int> m_lineStamp; // by line - 1
    int m_lastNode = 0;
    // A start near each new point for the triangulation's search.
    CNNNodeGrid m_grid;
    double m_sumX = 0.0; // the node coordinates, summed in slot order as nnCentralNode does
    double m_sumY = 0.0;
    CNNGeometry::CRing m_ring;
    std::vector<int> m_changed;
    std::vector<int> m_newTile;
    std::vector<int> m_tile;
};
