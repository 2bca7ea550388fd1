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
// lists come out as node-by-node insertion leaves them: their contents depend
// only on the final triangulation, which the exact predicates and their
// symbolic perturbation of cocircular points make one for any order of
// insertion, and each node's list begins with its lowest slot
// (RotateToLowestSlot).
//
// The points go in either along the plane (InsertAlongThePlane), where no two
// lie near enough to coincide, or one by one in slot order (Insert): which of
// two coinciding points stays depends on the order.  The nearest node of a
// new point is taken from the triangulation; where another node lies as near
// within rounding, the walk through the lists would decide whether the point
// coincides with a node, and the build gives up (kBatchReplay).
class CNNBatchBuild
{
public:
    explicit CNNBatchBuild(NNTessellation& t);

    // Every point of a freshly reset tessellation, in an order that follows
    // the plane, leaving the slots, statuses and walk start an insertion in
    // slot order leaves (follow: the walk start follows the last node).  The
    // records wait for WriteRecords.  Returns the build's status (0 or 4),
    // or kBatchReplay when two points lie near enough to coincide (within
    // twice what coincidence allows) or the workspace cannot hold the first
    // node: the build is then to be made again in slot order.
    int InsertAlongThePlane(bool follow);
    // As nnInsertNode with point i, but the records wait for WriteRecords.
    // Status 0, 4, 5, 7 or kBatchReplay.
    int Insert(int i, int& slot);
    // As nnCentralNode.
    int CentralNode(int& node);
    // Writes every record, when the workspace holds them with the room the
    // node-by-node build works in; false (nothing written) otherwise.  From
    // alongThePlaneFrom nodes on, the tiles are made in an order that follows
    // the plane (the records come out the same).
    bool WriteRecords(int alongThePlaneFrom = kTilesAlongThePlaneFrom);

private:
    int InsertFirstNode(double x, double y, int& slot);
    int InsertInPlane(double x, double y, int start, int& slot);
    // Point i, at p, into the triangulation for InsertAlongThePlane, the
    // search starting near node start; false when it lies near enough to a
    // node to coincide with it or another.
    bool InsertApart(int i, NNPoint p, int start);
    void FetchAhead(int i) const;
    // The node's list as it stands: its tile beginning with its lowest
    // slot; with pShared, its bisectors are shared with its neighbours' tiles.
    void ListOf(int node, std::vector<int>& list, CSharedBisectors* pShared = nullptr);
    // The nodes in the order their tiles are made for the records.
    std::vector<int> TileOrder(int alongThePlaneFrom) const;

    NNTessellation& m_t;
    int m_lastNode = 0;
    // A start near each new point for the triangulation's search.
    CNNNodeGrid m_grid;
    CNNGeometry::CRing m_ring;
    std::vector<int> m_alongThePlane; // the nodes in the order they went in, if along the plane
    std::vector<int> m_changed;
    std::vector<int> m_tile;
};
