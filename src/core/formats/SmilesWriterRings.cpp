// The ring sizes of the copy's bonds, walked over the writer's own index lists.

#include "core/formats/SmilesWriter.h"

#include "core/model/Center.h"
#include "core/model/Link.h"

#include <limits>

namespace {

constexpr int kMaxRingWalk = 10; // ring sizes 3 to 10 are counted
constexpr int kFar = std::numeric_limits<int>::max() / 2;

} // namespace

// Counts, byte by byte, the rings of 3 to 10 atoms through the bond, walking
// every path from its first atom that may close at its second: atoms with
// more than four bonds pass no path on.  A ring never holds a bridge, so the
// walk never takes one; bounded, it also leaves a path once the ring it could
// close passes ten atoms.  Both only skip paths that close no ring, so the
// counts are those of the full walk.
uint64_t CSmilesWriter::RingSizeCounts(const CLink& link, bool bounded)
{
    const CCenter* pA = link.AtomA();
    const CCenter* pB = link.AtomB();
    if (!pA || !pB)
        return 0;
    const int a = pA->m_serial;
    const int b = pB->m_serial;
    if (bounded)
        LabelFarEndDistances(b);
    m_bondOnPath[link.m_serial] = 1;
    uint64_t counts = 0;
    WalkRing(a, b, bounded, 1, link.m_serial, counts);
    m_bondOnPath[link.m_serial] = 0;
    return counts;
}

// Steps over non-bridge bonds from the far end, into m_farEnd.
void CSmilesWriter::LabelFarEndDistances(int farEnd)
{
    std::fill(m_farEnd.begin(), m_farEnd.end(), kFar);
    std::vector<int>& queue = m_queue;
    queue.assign(1, farEnd);
    m_farEnd[farEnd] = 0;
    for (size_t head = 0; head < queue.size(); ++head) {
        const int x = queue[head];
        const int next = m_farEnd[x] + 1;
        if (next > kMaxRingWalk)
            continue;
        for (const auto& [y, pLink] : m_work[x].bonded) {
            if (m_bridges[pLink->m_serial] || m_farEnd[y] != kFar)
                continue;
            m_farEnd[y] = next;
            queue.push_back(y);
        }
    }
}

// One step of the walk: atom x reached at the given depth through bond via.
void CSmilesWriter::WalkRing(int x, int farEnd, bool bounded, int depth, int via, uint64_t& counts)
{
    if (m_atomOnPath[x] != 0 || (bounded && depth + m_farEnd[x] > kMaxRingWalk))
        return;
    m_bondOnPath[via] = 1;
    m_atomOnPath[x] = 1;
    if (depth > 2 && x == farEnd) {
        counts += uint64_t{1} << (8 * (depth - 3));
    } else if (depth <= 9 && m_work[x].bondCount <= 4) {
        for (const auto& [y, pLink] : m_work[x].bonded) {
            const int bond = pLink->m_serial;
            if (m_bridges[bond] || m_bondOnPath[bond] != 0)
                continue;
            WalkRing(y, farEnd, bounded, depth + 1, bond, counts);
        }
    }
    m_bondOnPath[via] = 0;
    m_atomOnPath[x] = 0;
}
