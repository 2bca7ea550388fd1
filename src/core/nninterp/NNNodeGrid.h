#pragma once

#include "core/nninterp/NNTessellation.h"

#include <vector>

// A uniform grid of buckets over the box of a build's points, each holding
// the last node to fall in it, so that the search for a new point's nearest
// node can start near the point, whatever the order of the points: a walk
// from the previous node crosses the triangulation, and grows like the
// square root of the node count.  The grid starts coarse and is laid anew,
// finer, as the nodes crowd it, keeping a few nodes to a bucket.
class CNNNodeGrid
{
public:
    // slotPoints are the tessellation's points by slot; they must outlive the grid.
    explicit CNNNodeGrid(const std::vector<NNPoint>& slotPoints);

    // Records node (a slot whose point is set), refining the grid when crowded.
    void Add(int node);
    // The node nearest p among those the buckets around p's bucket hold, or
    // else in the nearest ring of buckets that holds one; 0 when none lies
    // within a few buckets.
    int NodeNear(NNPoint p) const;
    // The node p's own bucket holds (0 for none), and a request that the
    // processor fetch that bucket: for a search a few points ahead.
    int NodeInBucket(NNPoint p) const { return m_buckets[BucketOf(p)].node; }
    void Prefetch(NNPoint p) const;
    // Every node added, bucket by bucket along the rows, each row taken the
    // other way from the one before: nodes next to each other in the order
    // lie near each other.
    std::vector<int> NodesAlongBuckets() const;
    int Side() const { return m_side; }

private:
    void Refine(int side);
    void Place(int node);
    int Index(double offset, double size) const;
    size_t BucketOf(NNPoint p) const;
    // The bucket's node nearest p in the ring of buckets radius steps about
    // (column, row), if nearer than distance2 (which it then lowers).
    void NearestOnRing(NNPoint p, int column, int row, int radius, int& node,
                       double& distance2) const;

    // The point in single precision: it only chooses where a search starts,
    // and a small bucket keeps the grid's rows in fewer cache lines.
    struct CBucket
    {
        int node = 0; // the last node to fall in the bucket; 0 for none
        float x = 0.0f;
        float y = 0.0f;
    };

    const std::vector<NNPoint>& m_slotPoints;
    std::vector<int> m_nodes;       // in the order added
    std::vector<CBucket> m_buckets; // row by row
    int m_side = 1;                 // buckets along each side
    int m_finestSide = 1;
    NNPoint m_low;
    NNPoint m_extent;
};
