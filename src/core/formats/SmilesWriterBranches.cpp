// The distance-key sums that break ties between branches, split at a bridge
// so that equal branches of a symmetric tree cost a walk of their own atoms
// only instead of one over the whole segment.

#include "core/formats/SmilesWriter.h"

#include "core/model/Center.h"
#include "core/model/Link.h"

namespace {

uint64_t Rotated(uint64_t x, int64_t pathSum)
{
    // 3 * pathSum modulo 64, as RotateLeft takes it, without a division.
    const unsigned shift = static_cast<unsigned>(static_cast<uint64_t>(3 * pathSum) & 63);
    return shift == 0 ? x : (x << shift) | (x >> (64 - shift));
}

} // namespace

// Bond weights and segments in flat lists for the walks below; bond types
// and tie marks no longer change once the traversal runs.
void CSmilesWriter::PrepareSplitWalks()
{
    if (!m_bondWeight.empty() || m_bondWork.empty())
        return;
    m_bondWeight.assign(m_bondWork.size(), 0);
    for (const CAtomWork& work : m_work)
        for (const auto& [other, pLink] : work.bonded)
            m_bondWeight[pLink->m_serial] = pLink->m_bondType + Work(pLink).tieMark;
    m_segmentOf.resize(m_atoms.size());
    for (size_t i = 0; i < m_atoms.size(); ++i)
        m_segmentOf[i] = m_atoms[i]->m_segment;
}

// The key of an atom as ComputeAtomKeys gives it with the visit numbers so far.
uint64_t CSmilesWriter::VisitKey(int a) const
{
    return m_work[a].staticKey | (static_cast<uint64_t>(m_work[a].visit) << 50);
}

// -1, 0 or 1 as DistanceKeySum(x) is below, equal to or above DistanceKeySum(y).
int CSmilesWriter::CompareBranchKeySums(int a, int x, int y)
{
    const CBranchSplit splitX = BranchSplit(a, x);
    const CBranchSplit splitY = BranchSplit(a, y);
    // Both sums are the same sum over the rest plus their own part.
    if (splitX.part && splitY.part && splitX.weight == splitY.weight &&
        *splitX.part == *splitY.part)
        return 0;
    const uint64_t sumX =
        splitX.part ? RestKeySum(a, splitX.weight) + *splitX.part : BranchKeySum(x);
    const uint64_t sumY =
        splitY.part ? RestKeySum(a, splitY.weight) + *splitY.part : BranchKeySum(y);
    return sumX == sumY ? 0 : (sumX > sumY ? 1 : -1);
}

// Where the bond a-x is a bridge (and no atom links join other paths), the
// walk from x reaches every atom z beyond a through a: its path sum is
// w + Q(z), Q the sum of the walk from a whose step k weighs k + 1.  So
// DistanceKeySum(x) = RestKeySum(a, w) + part, the part a sum over the atoms
// on x's side only: their own terms less those RestKeySum gave them.
CSmilesWriter::CBranchSplit CSmilesWriter::BranchSplit(int a, int x)
{
    for (const CBranchSplit& split : m_branchSplits)
        if (split.atom == x)
            return split;
    CBranchSplit split;
    split.atom = x;
    const CLink* pBond = BondBetween(a, x);
    const int segment = m_atoms[x]->m_segment;
    if (m_hasAtomLinks || !pBond || !m_bridges[pBond->m_serial] ||
        m_atoms[a]->m_segment != segment) {
        m_branchSplits.push_back(split);
        return split;
    }
    PrepareSplitWalks();
    split.weight = pBond->m_bondType + Work(pBond).tieMark;
    // P: the path sum from x (step d weighs d); R: from x with step d weighing
    // d + 2, so that Q(z) = 2w + R(z) on this side.
    std::vector<int>& queue = m_queue;
    queue.assign(1, x);
    m_sideDepth[x] = 0;
    m_sideSums[x] = {0, 0};
    for (size_t head = 0; head < queue.size(); ++head) {
        const int u = queue[head];
        const int d = m_sideDepth[u] + 1;
        for (const auto& [v, pLink] : m_work[u].bonded) {
            if (pLink == pBond)
                continue;
            const int w = m_bondWeight[pLink->m_serial];
            const int p = m_sideSums[u].first + d * w;
            const int r = m_sideSums[u].second + (d + 2) * w;
            if (m_sideDepth[v] < 0) {
                m_sideDepth[v] = d;
                m_sideSums[v] = {p, r};
                queue.push_back(v);
            } else if (m_sideDepth[v] == d) {
                m_sideSums[v].first = std::min(m_sideSums[v].first, p);
                m_sideSums[v].second = std::min(m_sideSums[v].second, r);
            }
        }
    }
    uint64_t part = 0;
    for (int z : queue) {
        if (m_segmentOf[z] == segment) {
            const uint64_t key = VisitKey(z);
            part += Rotated(key, m_sideSums[z].first);
            part -= Rotated(key, 3 * static_cast<int64_t>(split.weight) + m_sideSums[z].second);
        }
        m_sideDepth[z] = -1;
    }
    split.part = part;
    m_branchSplits.push_back(split);
    return split;
}

// Over the segment of a: each atom's key rotated by w + Q, Q from the walk
// from a whose step k weighs k + 1; atoms the walk misses keep their key.
uint64_t CSmilesWriter::RestKeySum(int a, int weight)
{
    for (const auto& [w, sum] : m_restSums)
        if (w == weight)
            return sum;
    if (!m_restWalked) {
        std::fill(m_restDepth.begin(), m_restDepth.end(), -1);
        std::fill(m_restPathSum.begin(), m_restPathSum.end(), 0);
        std::vector<int>& queue = m_queue;
        queue.assign(1, a);
        m_restDepth[a] = 0;
        for (size_t head = 0; head < queue.size(); ++head) {
            const int u = queue[head];
            const int d = m_restDepth[u] + 1;
            for (const auto& [v, pLink] : m_work[u].bonded) {
                const int sum = m_restPathSum[u] + (d + 1) * m_bondWeight[pLink->m_serial];
                if (m_restDepth[v] < 0) {
                    m_restDepth[v] = d;
                    m_restPathSum[v] = sum;
                    queue.push_back(v);
                } else if (m_restDepth[v] == d && sum < m_restPathSum[v]) {
                    m_restPathSum[v] = sum;
                }
            }
        }
        m_restWalked = true;
    }
    const int segment = m_atoms[a]->m_segment;
    uint64_t sum = 0;
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        if (m_segmentOf[i] != segment)
            continue;
        const uint64_t key = VisitKey(static_cast<int>(i));
        sum += m_restDepth[i] < 0 ? key
                                  : Rotated(key, static_cast<int64_t>(weight) + m_restPathSum[i]);
    }
    m_restSums.emplace_back(weight, sum);
    return sum;
}
