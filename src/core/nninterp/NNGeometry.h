#pragma once

#include "core/nninterp/NNTessellation.h"

#include <memory>
#include <vector>

// The Delaunay triangulation of a tessellation's nodes (exact predicates),
// which decides which nodes are natural neighbours.  Owned by NNTessellation;
// vertices carry their slot numbers.
class CNNGeometry
{
public:
    // Delaunay neighbours around a node or a trial point, anticlockwise; a 0
    // entry stands for the infinite side beyond the convex hull.  When
    // hasFaces is false (fewer than three nodes, or all on one line and the
    // point with them) no triangles close the ring and every bisector is a
    // whole line.
    struct CRing
    {
        std::vector<int> nodeSlots;
        // Beside each slot its node's point, read with the triangulation's
        // vertex (the tessellation's own copy may lie far off in memory).
        std::vector<NNPoint> points;
        // The node's own point, read with its vertex (NodeRing only).
        NNPoint center;
        bool hasFaces = false;

        void Clear()
        {
            nodeSlots.clear();
            points.clear();
        }
        void Push(int slot, NNPoint p)
        {
            nodeSlots.push_back(slot);
            points.push_back(p);
        }
    };

    CNNGeometry();
    ~CNNGeometry();
    CNNGeometry(const CNNGeometry&) = delete;
    CNNGeometry& operator=(const CNNGeometry&) = delete;

    void Reset(int slotCount);
    // Inserts a node, the walk starting near nearSlot (0: anywhere).  Writes
    // the slots whose neighbourhood changed: the new node's neighbours, or
    // every node when the triangulation gained a dimension.  With pRing, the
    // new node's ring as well, unless the triangulation gained a dimension
    // (the ring is then left as it was).
    void Insert(int slot, NNPoint p, int nearSlot, std::vector<int>& changed,
                CRing* pRing = nullptr);
    // What a build in the plane learns from inserting a point: the node that
    // already stood there (duplicate, nothing changed), or the former node
    // nearest the point when every other is farther by more than rounding
    // can blur (ClearlyNearestNode's answer before the insertion; 0 when
    // another may be as near), with its squared distance.
    struct CPlaneInsertion
    {
        int nearest = 0;
        double distance2 = 0.0;
        bool duplicate = false;
    };
    // As Insert with a ring, for a triangulation that already spans the
    // plane, the nearest node found after the insertion from the new ring
    // (which holds it) rather than by a walk before it.  Only nodes inserted
    // this way keep the distance to their nearest node that spares the
    // search for a node as near as the nearest one.
    CPlaneInsertion InsertInPlane(int slot, NNPoint p, int nearSlot, std::vector<int>& changed,
                                  CRing& ring);
    // Inserts a node into a triangulation that already spans the plane, for
    // a build that reads the rings once every node is in: the squared
    // distance from p to the nearest node before it (one of its new
    // neighbours), or a negative value when a node already stood at p
    // (nothing changed).
    double InsertSpanning(int slot, NNPoint p, int nearSlot);
    void NodeRing(int slot, CRing& ring) const;
    // Asks the processor to fetch what reading a node's ring will read
    // first, one step of the chain a call (the order it takes: 0 the slot's
    // entry, 1 the vertex, 2 its first triangle), so that steps taken a few
    // nodes ahead overlap their cache misses with the work between.  A slot
    // that is no node is ignored.
    void Prefetch(int slot, int step) const;
    // The node nearest p by the triangulation's exact distance comparisons,
    // the search starting near nearSlot; 0 without nodes.
    int NearestNode(NNPoint p, int nearSlot) const;
    // The ring a point not yet inserted would have; nearSlot is a node near it.
    void PointRing(NNPoint p, int nearSlot, CRing& ring) const;
    // The node nearest p, when every other node is farther by more than
    // rounding can blur (the squared distance written then); 0 when another
    // node may be as near, or without nodes.
    int ClearlyNearestNode(NNPoint p, int nearSlot, double& distance2) const;
    int Dimension() const;

private:
    struct CImpl;
    std::unique_ptr<CImpl> m_pImpl;
};
