// The rest sums of tied branches in structures without rings.  Every atom
// then has one path from the branch point, and the trees laid out in
// depth-first preorder turn the walk into straight scans: the branch point's
// own subtree, then each ancestor with its other subtrees.

#include "core/smiles/SmilesWriter.h"

#include "core/model/Center.h"

#include <algorithm>

// Lays the trees out for the split walks; leaves them empty
// where a bond lies in a ring or atom links join atoms.
void CSmilesWriter::PrepareForest()
{
    m_preAtom.clear();
    m_preKey.clear();
    const bool forest =
        std::all_of(m_bridges.begin(), m_bridges.end(), [](char bridge) { return bridge; });
    if (!forest || m_hasAtomLinks)
        return;
    const size_t n = m_atoms.size();
    m_preAtom.reserve(n);
    m_prePosition.assign(n, -1);
    m_preParent.clear();
    m_preWeight.clear();
    std::vector<std::pair<int, int>> stack; // atom and its parent's position
    for (size_t root = 0; root < n; ++root) {
        if (m_prePosition[root] >= 0)
            continue;
        stack.assign(1, {static_cast<int>(root), -1});
        while (!stack.empty()) {
            const auto [u, parent] = stack.back();
            stack.pop_back();
            if (m_prePosition[u] >= 0) {
                m_preAtom.clear(); // reached twice: not a forest, the walks serve
                return;
            }
            const int position = static_cast<int>(m_preAtom.size());
            m_prePosition[u] = position;
            m_preAtom.push_back(u);
            m_preParent.push_back(parent);
            m_preWeight.push_back(0);
            for (const auto& [v, pLink] : m_work[u].bonded) {
                if (m_prePosition[v] < 0)
                    stack.emplace_back(v, position);
                else if (m_prePosition[v] == parent)
                    m_preWeight[position] = BondWeight(pLink);
            }
        }
    }
    // Subtree ends from sizes gathered bottom up.
    std::vector<int> sizes(n, 1);
    for (size_t i = n; i-- > 0;)
        if (m_preParent[i] >= 0)
            sizes[m_preParent[i]] += sizes[i];
    m_preEnd.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_preEnd[i] = static_cast<int>(i) + sizes[i];
    // A tree serves only where it is exactly its segment.
    m_preWhole.assign(n, 0);
    for (size_t root = 0; root < n; root = m_preEnd[root]) {
        const int segment = m_segmentOf[m_preAtom[root]];
        bool whole = sizes[root] == m_segmentSize[m_preAtom[root]];
        for (int i = static_cast<int>(root); whole && i < m_preEnd[root]; ++i)
            whole = m_segmentOf[m_preAtom[i]] == segment;
        std::fill(m_preWhole.begin() + root, m_preWhole.begin() + m_preEnd[root], whole);
    }
    m_preKey.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_preKey[i] = m_liveKeys[m_preAtom[i]];
    // Depths and prefix sums from each root; parents come first in preorder.
    m_preDepth.assign(n, 0);
    m_prePrefix.assign(n, CPrefixSums());
    for (size_t i = 0; i < n; ++i) {
        const int parent = m_preParent[i];
        if (parent < 0)
            continue;
        const uint32_t weight = static_cast<uint32_t>(m_preWeight[i]);
        m_preDepth[i] = m_preDepth[parent] + 1;
        m_prePrefix[i].s1 = m_prePrefix[parent].s1 + 3 * weight;
        m_prePrefix[i].s2 =
            m_prePrefix[parent].s2 + 3 * static_cast<uint32_t>(m_preDepth[i] - 1) * weight;
    }
}

// The rest sums of both weights at a from the preorder scans; false, with
// nothing recorded, without a layout that covers a's segment.  A scan covers
// the subtrees of an anchor: a itself, then each ancestor p at distance D
// from a.  An atom z there, t steps from its root, is reached over a step
// weighing t - 1 + off, off = D - depth(p) + 2, so its path sum is
// pathSum(p) + (S2(z) - S2(p)) + off * (S1(z) - S1(p)) with the prefix sums
// S1 of weights and S2 of (t - 1) * weight from the root, kept tripled as
// the rotations take them.  Only sums modulo 64 matter, so they wrap in
// unsigned arithmetic.
bool CSmilesWriter::SumForestRest(int a, const int (&weights)[2])
{
    if (m_preKey.empty() || !m_preWhole[m_prePosition[a]])
        return false;
    const int* parents = m_preParent.data();
    const int* ends = m_preEnd.data();
    const int* depths = m_preDepth.data();
    const CPrefixSums* prefix = m_prePrefix.data();
    const uint64_t* keys = m_preKey.data();
    const uint32_t weight0 = static_cast<uint32_t>(weights[0]);
    const uint32_t weight1 = static_cast<uint32_t>(weights[1]);
    uint64_t sum0 = 0;
    uint64_t sum1 = 0;
    // Rotations by 3 (w + pathSum): the second weight's differs by a constant.
    const uint32_t apart = 3 * (weight1 - weight0);
    auto add = [&](int i, uint32_t pathSum) {
        const uint32_t shift = 3 * (weight0 + pathSum);
        sum0 += RotateKey(keys[i], shift);
        sum1 += RotateKey(keys[i], shift + apart);
    };
    // The prefix sums come tripled, so each atom costs one multiply.
    auto scan = [&](int anchor, uint32_t distance, uint32_t anchorSum, int first, int end) {
        const uint32_t off = distance - static_cast<uint32_t>(depths[anchor]) + 2;
        const uint32_t base =
            3 * (weight0 + anchorSum) - prefix[anchor].s2 - off * prefix[anchor].s1;
        for (int i = first; i < end; ++i) {
            const uint32_t shift = base + prefix[i].s2 + off * prefix[i].s1;
            sum0 += RotateKey(keys[i], shift);
            sum1 += RotateKey(keys[i], shift + apart);
        }
    };
    const int start = m_prePosition[a];
    add(start, 0);
    scan(start, 0, 0, start + 1, ends[start]);
    uint32_t distance = 0;
    uint32_t pathSum = 0;
    for (int child = start, p = parents[start]; p >= 0; child = p, p = parents[p]) {
        // From child at distance D the step to p weighs D + 2.
        pathSum += (distance + 2) * static_cast<uint32_t>(m_preWeight[child]);
        ++distance;
        add(p, pathSum);
        scan(p, distance, pathSum, p + 1, child);
        scan(p, distance, pathSum, ends[child], ends[p]);
    }
    m_restSums.emplace_back(weights[0], sum0);
    m_restSums.emplace_back(weights[1], sum1);
    return true;
}

// A branch's own part of its key sum (see BranchSplit) from one scan where
// x is a's child in the layout: its side is x's subtree.  Relative to x, an
// atom t steps below the root is reached over a step weighing t - depth(x),
// so P = (S2 - S2(x)) - (depth(x) - 1) * (S1 - S1(x)) and R = P + 2 (S1 - S1(x)).
std::optional<uint64_t> CSmilesWriter::ForestSplitPart(int a, int x, int weight) const
{
    if (m_preKey.empty())
        return std::nullopt;
    const int start = m_prePosition[x];
    if (!m_preWhole[start] || m_preParent[start] != m_prePosition[a])
        return std::nullopt;
    const CPrefixSums* prefix = m_prePrefix.data();
    const uint64_t* keys = m_preKey.data();
    const uint32_t lift = static_cast<uint32_t>(m_preDepth[start] - 1);
    const uint32_t beyond = 9 * static_cast<uint32_t>(weight);
    uint64_t part = 0;
    for (int i = start; i < m_preEnd[start]; ++i) {
        // Tripled prefix sums give 3P and 3R at once.
        const uint32_t s1 = prefix[i].s1 - prefix[start].s1;
        const uint32_t p = prefix[i].s2 - prefix[start].s2 - lift * s1;
        part += RotateKey(keys[i], p) - RotateKey(keys[i], beyond + p + 2 * s1);
    }
    return part;
}
