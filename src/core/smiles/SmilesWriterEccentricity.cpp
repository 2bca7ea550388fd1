// Eccentricities: the two-pass form for trees, and the walk of the bounds
// method over the atoms that are no hydrogen leaves.

#include "core/smiles/SmilesWriter.h"

#include <algorithm>
#include <iterator>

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

// Called where TreeEccentricities is, for a segment with rings: all walks at
// once, level by level.  Each atom that is no hydrogen leaf keeps the set of
// candidates within k steps of it, as bits; one level ORs in the sets of its
// neighbours.  A candidate's greatest distance is the first k at which every
// such atom holds it and every atom carrying a leaf held it one level
// before.  Answers false, having changed nothing, for segments of more than
// 64 such atoms.
bool CSmilesWriter::LevelEccentricities(const std::vector<int>& candidates)
{
    std::vector<int>& skeleton = m_skeleton;
    skeleton.clear();
    for (int a : m_queue)
        if (!m_work[a].leaf)
            skeleton.push_back(a);
    // One word of bits per atom: larger segments take the bounds.
    const size_t count = skeleton.size();
    if (count > 64)
        return false;
    std::vector<int>& indexOf = m_skeletonIndex;
    indexOf.assign(m_atoms.size(), -1);
    for (size_t v = 0; v < count; ++v)
        indexOf[skeleton[v]] = static_cast<int>(v);
    // Neighbours among the skeleton, one list for all; carriers of leaves.
    int start[65];
    int neighbours[2 * 64 * 8];
    uint64_t carriers = 0;
    size_t used = 0;
    for (size_t v = 0; v < count; ++v) {
        start[v] = static_cast<int>(used);
        const CAtomWork& work = m_work[skeleton[v]];
        if (work.bonded.size() + work.atomLinks.size() + used > std::size(neighbours))
            return false;
        for (const auto& bonded : work.bonded)
            if (indexOf[bonded.first] >= 0)
                neighbours[used++] = indexOf[bonded.first];
        for (int other : work.atomLinks)
            if (indexOf[other] >= 0)
                neighbours[used++] = indexOf[other];
        if (work.carriesLeaf)
            carriers |= uint64_t{1} << v;
    }
    start[count] = static_cast<int>(used);
    uint64_t reach[64] = {};
    uint64_t next[64];
    uint64_t open = 0; // the candidates still without a distance
    for (int a : candidates) {
        const int v = indexOf[a];
        if (v < 0)
            return false;
        reach[v] = uint64_t{1} << v;
        open |= reach[v];
    }
    uint64_t everywhere = ~uint64_t{0};
    uint64_t atCarriers = ~uint64_t{0};
    for (size_t v = 0; v < count; ++v) {
        everywhere &= reach[v];
        if (carriers >> v & 1)
            atCarriers &= reach[v];
    }
    uint64_t carriersBefore = carriers != 0 ? 0 : ~uint64_t{0};
    for (size_t level = 0; level <= count + 1; ++level) {
        uint64_t done = everywhere & carriersBefore & open;
        open &= ~done;
        for (; done != 0; done &= done - 1)
            m_work[skeleton[__builtin_ctzll(done)]].eccentricity = static_cast<int>(level);
        if (open == 0)
            return true;
        carriersBefore = atCarriers;
        everywhere = ~uint64_t{0};
        atCarriers = ~uint64_t{0};
        for (size_t v = 0; v < count; ++v) {
            uint64_t bits = reach[v];
            for (int k = start[v]; k < start[v + 1]; ++k)
                bits |= reach[neighbours[k]];
            next[v] = bits;
            everywhere &= bits;
            if (carriers >> v & 1)
                atCarriers &= bits;
        }
        std::copy(next, next + count, reach);
    }
    return false; // not reached in a connected segment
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
