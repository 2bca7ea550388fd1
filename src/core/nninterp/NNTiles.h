#pragma once

#include "core/nninterp/NNGeometry.h"
#include "core/nninterp/NNTessellation.h"

#include <vector>

// The tile of a node or a trial point: its Voronoi cell among its Delaunay
// neighbours, clipped by the region's edge lines.  Writes the contiguities
// anticlockwise: the neighbours whose shared bisector keeps a part inside
// the region, with the edge lines the tile runs along between them.  Each
// shared bisector between two nodes is clipped once, from the lower slot's
// side, so that both nodes reach the same answer and the lists stay mutual.
// center is the node's slot, or 0 for a trial point.
void TileContiguities(const NNTessellation& t, int center, NNPoint p,
                      const CNNGeometry::CRing& ring, std::vector<int>& contiguities);

// The record of an edge line touched by the given nodes: the preceding edge
// in boundary order, the nodes in order along the line's direction (b, -a),
// the following edge.
void LineContiguities(const NNTessellation& t, int line, std::vector<int> nodes,
                      std::vector<int>& contiguities);

// Checks the nearest node a walk through the lists found against the
// triangulation: where a bisector of nearly coincident or cocircular nodes
// was too short to keep, the walk can stop one node short.  Returns 5 when
// the nearest node lies within twice the coincidence tolerance, else 0.
int CheckNearestNode(const NNTessellation& t, double x, double y, int& nearest, double& distance2);
