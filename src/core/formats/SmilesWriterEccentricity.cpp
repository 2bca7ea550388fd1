// Eccentricities: the two-pass form for trees, and the walk of the bounds
// method over the atoms that are no hydrogen leaves.

#include "core/formats/SmilesWriter.h"

#include <algorithm>

// Called after the walk that found the segment connected (m_queue holds its
// atoms in walk order, depth their distance from the first).  Connected with
// one edge fewer than atoms, the segment is a tree; then every atom's
// greatest distance is the longer of the way down its own subtree and the way
// up through its parent, two passes in all instead of a walk per atom.
// Answers false, having changed nothing, for any other segment.  The
// values go to the atoms that are no implicit hydrogen, as from the walks.
bool CSmilesWriter::TreeEccentricities()
{
    size_t ends = 0;
    for (int a : m_queue)
        ends += m_work[a].bonded.size() + m_work[a].atomLinks.size();
    if (ends + 2 != 2 * m_queue.size())
        return false;
    auto forEachChild = [this](int a, auto visit) {
        const int childDepth = m_work[a].depth + 1;
        for (const auto& bonded : m_work[a].bonded)
            if (m_work[bonded.first].depth == childDepth)
                visit(bonded.first);
        for (int other : m_work[a].atomLinks)
            if (m_work[other].depth == childDepth)
                visit(other);
    };
    std::vector<int>& down = m_sideDepth; // borrowed; -1 again on leaving
    std::vector<int>& up = m_restDepth;
    for (auto it = m_queue.rbegin(); it != m_queue.rend(); ++it) {
        int height = 0;
        forEachChild(*it, [&](int c) { height = std::max(height, down[c] + 1); });
        down[*it] = height;
    }
    up[m_queue.front()] = 0;
    for (int a : m_queue) {
        // The two longest ways down through different children.
        int first = -1;
        int second = -1;
        forEachChild(a, [&](int c) {
            const int way = down[c] + 1;
            if (way > first) {
                second = first;
                first = way;
            } else if (way > second) {
                second = way;
            }
        });
        forEachChild(a, [&](int c) {
            const int sideways = down[c] + 1 == first ? second : first;
            up[c] = 1 + std::max(up[a], sideways);
        });
    }
    // Implicit hydrogens, no candidates, keep their 0.
    for (int a : m_queue) {
        if (!m_work[a].implicitHydrogen)
            m_work[a].eccentricity = std::max(down[a], up[a]);
        down[a] = -1;
    }
    return true;
}

// Marks the implicit hydrogens hanging on one bond and nothing else, and the
// atoms that carry them: a walk need not enter such a leaf, whose distance is
// always one more than its atom's.
void CSmilesWriter::MarkHydrogenLeaves()
{
    for (CAtomWork& work : m_work)
        work.carriesLeaf = false;
    for (CAtomWork& work : m_work) {
        work.leaf = work.implicitHydrogen && work.bonded.size() == 1 && work.atomLinks.empty();
        if (work.leaf)
            m_work[work.bonded.front().first].carriesLeaf = true;
    }
}

// LabelDistances without entering hydrogen leaves (their depth stays -1);
// answers the greatest distance from start to any atom, leaves included.
int CSmilesWriter::LabelSkeletonDistances(int start)
{
    for (CAtomWork& work : m_work)
        work.depth = -1;
    std::vector<int>& queue = m_queue;
    queue.assign(1, start);
    m_work[start].depth = 0;
    int farthest = m_work[start].carriesLeaf ? 1 : 0;
    for (size_t head = 0; head < queue.size(); ++head) {
        const int x = queue[head];
        const int next = m_work[x].depth + 1;
        auto reach = [&](int y) {
            if (m_work[y].depth < 0 && !m_work[y].leaf) {
                m_work[y].depth = next;
                farthest = std::max(farthest, m_work[y].carriesLeaf ? next + 1 : next);
                queue.push_back(y);
            }
        };
        for (const auto& bonded : m_work[x].bonded)
            reach(bonded.first);
        for (int y : m_work[x].atomLinks)
            reach(y);
    }
    return farthest;
}
