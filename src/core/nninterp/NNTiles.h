#pragma once

#include "core/nninterp/NNGeometry.h"
#include "core/nninterp/NNTessellation.h"

#include <vector>

// The part of a bisector inside the region: whether it is there at all and
// the edge lines that cut its start and its end (0 where its own Voronoi
// vertex bounds it).  No member initializers: a tile's array of sides is
// left unset until each side is clipped (the clip sets every field).
struct CClippedEdge
{
    bool present;
    int entryLine;
    int exitLine;
};

// The clipped bisectors of one triangulation kept for the second of the two
// tiles that share each one, while its tiles are made in turn: each bisector
// is clipped from its lower slot's side, so the higher slot's tile reads it.
class CSharedBisectors
{
public:
    explicit CSharedBisectors(int slotCount);

    // Starts the bisectors of node center's tile.
    void Begin(int center);
    // Keeps the clip of the bisector between center and a higher neighbour.
    void Keep(int neighbour, const CClippedEdge& edge);
    // The clip kept from lower's tile for its bisector with higher, if made.
    const CClippedEdge* Find(int lower, int higher) const;

private:
    struct CKept
    {
        int neighbour;
        CClippedEdge edge;
    };
    struct CBlock
    {
        int start = 0;
        int count = -1; // -1: the node's tile is not made yet
    };

    std::vector<CBlock> m_blocks; // by slot - 1
    // By slot - 1, whether the node's tile is made: a bit a node stays
    // cached where the blocks, read by neighbour, would miss for a tile
    // still to come.
    std::vector<bool> m_made;
    std::vector<CKept> m_kept;
    int m_center = 0;
};

// The tile of a node or a trial point: its Voronoi cell among its Delaunay
// neighbours, clipped by the region's edge lines.  Writes the contiguities
// anticlockwise: the neighbours whose shared bisector keeps a part inside
// the region, with the edge lines the tile runs along between them.  Each
// shared bisector between two nodes is clipped once, from the lower slot's
// side, so that both nodes reach the same answer and the lists stay mutual.
// center is the node's slot, or 0 for a trial point.
// With pShared (and a node), the bisectors are read from it and kept in it.
void TileContiguities(const NNTessellation& t, int center, NNPoint p,
                      const CNNGeometry::CRing& ring, std::vector<int>& contiguities,
                      CSharedBisectors* pShared = nullptr);

// The record of an edge line touched by the given nodes: the preceding edge
// in boundary order, the nodes in order along the line's direction (b, -a),
// the following edge.
void LineContiguities(const NNTessellation& t, int line, std::vector<int> nodes,
                      std::vector<int>& contiguities);

// Checks the nearest node a walk through the lists found against the
// triangulation: where a bisector of nearly coincident or cocircular nodes
// was too short to keep, the walk can stop one node short.  Returns 5 when
// the nearest node coincides with the point (IsCoincident), else 0.
int CheckNearestNode(const NNTessellation& t, double x, double y, int& nearest, double& distance2);
