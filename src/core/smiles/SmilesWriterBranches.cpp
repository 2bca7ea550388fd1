// The distance-key sums that break ties between branches, split at a bridge
// so that equal branches of a symmetric tree cost a walk of their own atoms
// only instead of one over the whole segment.

#include "core/smiles/SmilesWriter.h"

#include "core/model/Center.h"
#include "core/model/Link.h"

#include <algorithm>

// The walks below run once or twice per tied branch point over the whole
// segment, so they read flat lists built once the traversal starts (bond
// types and tie marks no longer change then): the current keys and the
// layout of structures without rings.
void CSmilesWriter::PrepareSplitWalks()
{
    if (m_splitWalksReady)
        return;
    m_splitWalksReady = true;
    m_walkListsReady = false;
    const size_t n = m_atoms.size();
    m_liveKeys.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_liveKeys[i] = VisitKey(static_cast<int>(i));
    // Borrowed by the eccentricities before: every atom unwalked again.
    m_restDepth.assign(n, -1);
    m_restQueue.clear();
    PrepareForest();
}

// Each atom's neighbours that are no hydrogen leaf, then its leaves, with
// bond weights, for the walks over structures with rings.
void CSmilesWriter::PrepareWalkLists()
{
    if (m_walkListsReady)
        return;
    m_walkListsReady = true;
    const size_t n = m_atoms.size();
    m_walkStart.assign(n + 1, 0);
    m_walkLeafStart.assign(n, 0);
    m_walkSteps.clear();
    m_walkSteps.reserve(2 * m_bondWork.size());
    for (size_t i = 0; i < n; ++i) {
        m_walkStart[i] = static_cast<int>(m_walkSteps.size());
        for (const bool leaves : {false, true}) {
            if (leaves)
                m_walkLeafStart[i] = static_cast<int>(m_walkSteps.size());
            for (const auto& [other, pLink] : m_work[i].bonded)
                if (m_work[other].leaf == leaves)
                    m_walkSteps.push_back({other, BondWeight(pLink)});
        }
    }
    m_walkStart[n] = static_cast<int>(m_walkSteps.size());
}

int CSmilesWriter::BondWeight(const CLink* pLink) const
{
    return pLink->m_bondType + Work(pLink).tieMark;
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
    if (splitX.part && splitY.part) {
        // Both sums are the same sum over the rest plus their own part.
        if (splitX.weight == splitY.weight && *splitX.part == *splitY.part)
            return 0;
        const int weights[2] = {splitX.weight, splitY.weight};
        ComputeRestKeySums(a, weights);
    }
    const uint64_t sumX = splitX.part ? RestKeySum(splitX.weight) + *splitX.part : BranchKeySum(x);
    const uint64_t sumY = splitY.part ? RestKeySum(splitY.weight) + *splitY.part : BranchKeySum(y);
    return sumX == sumY ? 0 : (sumX > sumY ? 1 : -1);
}

// Where the bond a-x is a bridge (and no atom links join other paths), the
// walk from x reaches every atom z beyond a through a: its path sum is
// w + Q(z), Q the sum of the walk from a whose step k weighs k + 1.  So
// DistanceKeySum(x) = RestKeySum(w) + part, the part a sum over the atoms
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
        m_atoms[a]->m_segment != segment || m_work[x].leaf) {
        m_branchSplits.push_back(split);
        return split;
    }
    PrepareSplitWalks();
    split.weight = BondWeight(pBond);
    if (const std::optional<uint64_t> part = ForestSplitPart(a, x, split.weight)) {
        split.part = part;
        m_branchSplits.push_back(split);
        return split;
    }
    PrepareWalkLists();
    const int64_t beyond = 3 * static_cast<int64_t>(split.weight);
    // P: the path sum from x (step d weighs d); R: from x with step d weighing
    // d + 2, so that Q(z) = 2w + R(z) on this side.  The bridge to a is the
    // only way back, so leaving it out keeps the walk on x's side.
    uint64_t part = 0;
    auto add = [&](int z, int p, int r) {
        if (m_segmentOf[z] == segment)
            part += RotateKey(m_liveKeys[z], 3 * static_cast<uint64_t>(p)) -
                    RotateKey(m_liveKeys[z], 3 * static_cast<uint64_t>(beyond + r));
    };
    std::vector<int>& queue = m_queue;
    queue.assign(1, x);
    m_sideDepth[x] = 0;
    m_sideSums[x] = {0, 0};
    for (size_t head = 0; head < queue.size(); ++head) {
        const int u = queue[head];
        const int d = m_sideDepth[u] + 1;
        const auto [pu, ru] = m_sideSums[u];
        add(u, pu, ru);
        for (int k = m_walkStart[u]; k < m_walkLeafStart[u]; ++k) {
            const auto [v, w] = m_walkSteps[k];
            if (u == x && v == a)
                continue;
            const int p = pu + d * w;
            const int r = ru + (d + 2) * w;
            if (m_sideDepth[v] < 0) {
                m_sideDepth[v] = d;
                m_sideSums[v] = {p, r};
                queue.push_back(v);
            } else if (m_sideDepth[v] == d) {
                m_sideSums[v].first = std::min(m_sideSums[v].first, p);
                m_sideSums[v].second = std::min(m_sideSums[v].second, r);
            }
        }
        for (int k = m_walkLeafStart[u]; k < m_walkStart[u + 1]; ++k) {
            const auto [h, w] = m_walkSteps[k];
            add(h, pu + d * w, ru + (d + 2) * w);
        }
    }
    for (int z : queue)
        m_sideDepth[z] = -1;
    split.part = part;
    m_branchSplits.push_back(split);
    return split;
}

// The rest sums of the given weights not known yet: over the segment of a,
// each atom's key rotated by w + Q, Q from the walk from a whose step k
// weighs k + 1; atoms the walk misses keep their key.  The first call at an
// atom walks; later ones reuse the walk's atoms and path sums.
void CSmilesWriter::ComputeRestKeySums(int a, const int (&weights)[2])
{
    int missing[2];
    int count = 0;
    for (int weight : weights) {
        const bool known = std::any_of(m_restSums.begin(), m_restSums.end(),
                                       [weight](const auto& rest) { return rest.first == weight; });
        if (!known && (count == 0 || missing[0] != weight))
            missing[count++] = weight;
    }
    if (count == 0)
        return;
    if (count == 2 && SumForestRest(a, missing))
        return;
    PrepareWalkLists();
    const bool walk = !m_restWalked;
    if (walk) {
        for (int u : m_restQueue)
            m_restDepth[u] = -1;
        m_restQueue.assign(1, a);
        m_restDepth[a] = 0;
        m_restPathSum[a] = 0;
        m_restWalked = true;
    }
    // Flat reads and sums in registers: this loop runs at every tied branch
    // point over the whole segment.  An atom's path sum is final when it
    // leaves the queue, as every atom one step nearer left it before.
    const int segment = m_segmentOf[a];
    const int* segmentOf = m_segmentOf.data();
    const uint64_t* keys = m_liveKeys.data();
    const int* walkStart = m_walkStart.data();
    const int* leafStart = m_walkLeafStart.data();
    const std::pair<int, int>* steps = m_walkSteps.data();
    int* depth = m_restDepth.data();
    int* pathSum = m_restPathSum.data();
    std::vector<int>& queue = m_restQueue;
    const int weight0 = missing[0];
    const int weight1 = count > 1 ? missing[1] : missing[0];
    uint64_t sum0 = 0;
    uint64_t sum1 = 0;
    int reached = 0;
    auto add = [&](int z, int q) {
        if (segmentOf[z] != segment)
            return;
        ++reached;
        sum0 += RotateKey(keys[z], 3 * static_cast<uint64_t>(weight0 + q));
        sum1 += RotateKey(keys[z], 3 * static_cast<uint64_t>(weight1 + q));
    };
    for (size_t head = 0; head < queue.size(); ++head) {
        const int u = queue[head];
        const int q = pathSum[u];
        const int d = depth[u] + 1;
        add(u, q);
        for (int k = leafStart[u]; k < walkStart[u + 1]; ++k)
            add(steps[k].first, q + (d + 1) * steps[k].second);
        if (!walk)
            continue;
        for (int k = walkStart[u]; k < leafStart[u]; ++k) {
            const auto [v, w] = steps[k];
            const int sum = q + (d + 1) * w;
            if (depth[v] < 0) {
                depth[v] = d;
                pathSum[v] = sum;
                queue.push_back(v);
            } else if (depth[v] == d && sum < pathSum[v]) {
                pathSum[v] = sum;
            }
        }
    }
    uint64_t sums[2] = {sum0, sum1};
    if (reached != m_segmentSize[a])
        AddUnreachedKeys(segment, sums, count);
    for (int k = 0; k < count; ++k)
        m_restSums.emplace_back(missing[k], sums[k]);
}

// Atoms of the segment the rest walk did not reach add their bare key (a leaf
// is reached with its atom).
void CSmilesWriter::AddUnreachedKeys(int segment, uint64_t* sums, int count) const
{
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        if (m_segmentOf[i] != segment)
            continue;
        const int walked = m_work[i].leaf ? m_work[i].bonded.front().first : static_cast<int>(i);
        if (m_restDepth[walked] >= 0)
            continue;
        for (int k = 0; k < count; ++k)
            sums[k] += m_liveKeys[i];
    }
}

uint64_t CSmilesWriter::RestKeySum(int weight) const
{
    for (const auto& [w, sum] : m_restSums)
        if (w == weight)
            return sum;
    return 0; // not reached: ComputeRestKeySums ran for both weights
}
