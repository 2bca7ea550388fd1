#pragma once

#include "core/nninterp/NNTessellation.h"

#include <utility>
#include <vector>

// Steps shared by the node-by-node insertion and the one-pass build: the slot
// chain, the contiguity records and the nearest-node walk.

// Takes slot nextFreeSlot for (x, y) and counts the node.
int TakeSlot(NNTessellation& t, double x, double y);
// Takes slot i out of the tessellation for good: it moves to the end of the
// free chain, so that later insertions use the slots after it.
void ParkSlot(NNTessellation& t, int i);
// Whether a node at squared distance distance2 from a point coincides with
// it: within twice the coincidence tolerance, or nearer than the resolution.
bool IsCoincident(const NNTessellation& t, double distance2);
// The node nearest the centroid of the first count nodes in slot order,
// among them (the lowest slot of equally near ones); 0 without nodes.
int CentralNodeOfFirst(const NNTessellation& t, int count);

// Rotates a node's list to begin with the lowest slot it lists, so that
// the entry a list begins with depends on the tessellation alone, neither on
// the order its nodes went in nor on rounding.  A list of edge lines alone
// stays as it is.
void RotateToLowestSlot(std::vector<int>& list);

// The walk of nnNearestNode from a node start: at the first node of the
// current node's list that is strictly nearer (x, y) the walk moves on, until
// a whole list holds no nearer node.  listOf(node) gives the list as a
// pointer to its first entry and a count.
template <typename TListOf>
int WalkToNearest(const NNTessellation& t, int start, double x, double y, TListOf listOf,
                  double& distance2)
{
    const auto squared = [&t, x, y](int slot) {
        const NNPoint& p = t.Point(slot);
        return (p.m_x - x) * (p.m_x - x) + (p.m_y - y) * (p.m_y - y);
    };
    int nearest = start;
    distance2 = squared(start);
    bool moved = true;
    while (moved) {
        moved = false;
        const std::pair<const int*, int> list = listOf(nearest);
        for (int k = 0; k < list.second; ++k) {
            const int j = list.first[k];
            if (j <= 0)
                continue;
            const double d2 = squared(j);
            if (d2 < distance2) {
                nearest = j;
                distance2 = d2;
                moved = true;
                break;
            }
        }
    }
    return nearest;
}
