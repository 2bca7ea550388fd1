// Ring perception: CFragment::PerceiveCycles and its bounded smallest-ring search.

#include "core/model/Fragment.h"

#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/Cycle.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/model/Transition.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>
#include <vector>

namespace {
// BondProfile of an atom with exactly four single bonds.
constexpr uint32_t kFourSingleBonds = 0x40;

CLink* AsLink(CEntity* pEntity)
{
    return pEntity->IsClass(QV_BOND) ? static_cast<CLink*>(pEntity) : nullptr;
}

// Gives new rings the first unused "Cycle<n>" names.  The numbers in use are
// gathered once, in one pass over the names, and sorted; the numbers given
// out only grow, so one position in that list tells which of them are taken.
class CCycleNamer
{
public:
    explicit CCycleNamer(const CFragment& fragment) : m_fragment(fragment) {}

    std::string Next()
    {
        if (!m_started) {
            GatherUsedNumbers();
            m_started = true;
        }
        for (;;) {
            while (m_nextUsed < m_used.size() && m_used[m_nextUsed] < m_number)
                ++m_nextUsed;
            if (m_nextUsed == m_used.size() || m_used[m_nextUsed] != m_number)
                break;
            ++m_number;
        }
        return "Cycle" + std::to_string(m_number++);
    }

private:
    // The n of a name "Cycle<n>" (any case, no leading zero), else -1.
    static long NumberOf(const std::string& name)
    {
        static const char kPrefix[] = "cycle";
        constexpr size_t kPrefixLength = sizeof kPrefix - 1;
        if (name.size() <= kPrefixLength || name.size() > kPrefixLength + 9)
            return -1;
        // The prefix is plain ASCII: folding A-Z alone matches it in any case.
        for (size_t i = 0; i < kPrefixLength; ++i) {
            const char c = name[i];
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kPrefix[i])
                return -1;
        }
        if (name[kPrefixLength] == '0')
            return -1;
        long number = 0;
        for (size_t i = kPrefixLength; i < name.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(name[i])))
                return -1;
            number = number * 10 + (name[i] - '0');
        }
        return number;
    }

    void GatherUsedNumbers()
    {
        auto gather = [this](const auto& list) {
            for (const auto& pEntity : list) {
                const long number = NumberOf(pEntity->m_name);
                if (number > 0)
                    m_used.push_back(number);
            }
        };
        gather(m_fragment.m_atoms);
        gather(m_fragment.m_links);
        gather(m_fragment.m_constraints);
        gather(m_fragment.m_points);
        gather(m_fragment.m_planes);
        gather(m_fragment.m_transitions);
        gather(m_fragment.m_metas);
        std::sort(m_used.begin(), m_used.end());
    }

    const CFragment& m_fragment;
    bool m_started = false;
    long m_number = 1;
    std::vector<long> m_used; // sorted once gathered, duplicates kept
    size_t m_nextUsed = 0;    // the first entry not below m_number
};

// Atom list positions for the bridge search.  An atom's serial is its
// position when it names that atom (the usual case, kept inline); else a
// sorted address table, made on first need, answers.
class CAtomIndex
{
public:
    explicit CAtomIndex(const std::vector<std::unique_ptr<CCenter>>& atoms) : m_atoms(atoms) {}

    // -1 for null or an atom not in the list.
    int operator()(const CCenter* pAtom)
    {
        if (!pAtom)
            return -1;
        const int serial = pAtom->m_serial;
        if (serial >= 0 && static_cast<size_t>(serial) < m_atoms.size() &&
            m_atoms[static_cast<size_t>(serial)].get() == pAtom)
            return serial;
        return Search(pAtom);
    }

private:
    int Search(const CCenter* pAtom)
    {
        if (m_sorted.empty()) {
            m_sorted.resize(m_atoms.size());
            for (size_t i = 0; i < m_atoms.size(); ++i)
                m_sorted[i] = {m_atoms[i].get(), static_cast<int>(i)};
            std::sort(m_sorted.begin(), m_sorted.end());
        }
        const auto found = std::lower_bound(m_sorted.begin(), m_sorted.end(),
                                            std::make_pair(pAtom, std::numeric_limits<int>::min()));
        return found != m_sorted.end() && found->first == pAtom ? found->second : -1;
    }

    const std::vector<std::unique_ptr<CCenter>>& m_atoms;
    std::vector<std::pair<const CCenter*, int>> m_sorted;
};

// The smallest-ring search.  A breadth-first pass from the ring's far end
// labels the atoms near it with their distance from it (in their ring
// marks, below zero: a positive mark is an atom on the path, 0 one too far
// to matter); the depth-first pass that picks the ring then steps only onto
// atoms from which the smallest ring can still close.  It picks the ring
// that trying every path would pick, the first of the smallest size in the
// order of the bonds, but walks straight to it, where trying every path
// costs the number of paths: on a tangle of bonds, as atoms repeated in one
// place give, that grows as a power of the atoms' bond counts.  A work limit
// on the whole perception, in proportion to the bonds, ends it on a graph so
// large and tangled that even this would take long; the rings found by
// then stay.
class CRingSearch
{
public:
    CRingSearch(CFragment& fragment, int maxSize)
        : m_fragment(fragment), m_maxSize(maxSize),
          m_workLimit(kWorkBase + kWorkPerLink * static_cast<int64_t>(fragment.m_links.size()))
    {
    }

    // Clears every mark and numbers the bonds by list position.
    void Reset()
    {
        for (auto& pAtom : m_fragment.m_atoms)
            pAtom->m_ringMark = 0;
        int32_t serial = 0;
        for (auto& pLink : m_fragment.m_links) {
            pLink->m_ringMark = 0;
            pLink->m_serial = serial++;
        }
    }

    // The smallest ring through the bond, searched from its first atom.
    std::vector<CLink*> SmallestRing(CLink* pLink)
    {
        return Search(pLink->AtomB(), pLink, pLink->AtomA(), 1, {});
    }

    void AddRing(const std::vector<CLink*>& path, std::string name)
    {
        auto pRing = std::make_unique<CCycle>(std::move(name), 0);
        for (CLink* pLink : path)
            pLink->AddChild(pRing.get());
        m_fragment.m_metas.push_back(std::move(pRing));
    }

    // The ring through an atom with four single bonds, two of which lie in
    // one ring each, that the smallest-ring search misses in a bridged
    // system; answers 1 when it adds one.
    int AddBridgedRing(CCenter* pAtom, CCycleNamer& namer)
    {
        // Four bonds need four children: most atoms stop at the count.
        if (pAtom->NumberOfChildren() < 4)
            return 0;
        return AddBridgedRingAt(pAtom, namer);
    }

    // Whether the work limit ended the search before every bond was searched.
    bool Cut() const { return m_cut; }

private:
    // Steps of the breadth-first and depth-first passes: a bond of a usual
    // molecule costs some tens; the base lets a small tangle finish.
    static constexpr int64_t kWorkPerLink = 2000;
    static constexpr int64_t kWorkBase = 1000000;

    static int32_t LabelOf(int hops) { return -(hops + 1); }
    static int HopsOf(int32_t label) { return -label - 1; }

    int AddBridgedRingAt(CCenter* pAtom, CCycleNamer& namer)
    {
        if (pAtom->BondProfile() != kFourSingleBonds || pAtom->CountRings() != 2)
            return 0;
        std::vector<CLink*> single;
        for (CEntity* pChild : pAtom->Children()) {
            CLink* pLink = AsLink(pChild);
            if (pLink && pLink->CountRings() == 1)
                single.push_back(pLink);
        }
        if (single.size() != 2)
            return 0;
        CLink* pFirst = single[0];
        CLink* pSecond = single[1];
        CCenter* pNext = pSecond->OtherAtom(pAtom);
        if (!pNext)
            return 0;
        // The ring leaves the atom by the second bond and closes by the first.
        pAtom->m_ringMark = 1;
        pFirst->m_ringMark = 1;
        const std::vector<CLink*> path = Search(pFirst->OtherAtom(pAtom), pSecond, pNext, 2, {pFirst});
        pAtom->m_ringMark = 0;
        pFirst->m_ringMark = 0;
        if (path.empty())
            return 0;
        std::vector<CMeta*> rings;
        pAtom->CollectCycles(rings);
        if (rings.size() < 2 ||
            path.size() >= rings[0]->NumberOfParents() + rings[1]->NumberOfParents() - 2)
            return 0;
        AddRing(path, namer.Next());
        return 1;
    }

    // The smallest ring that enters `pEntry` by `pEntryLink` as the
    // `entryDepth`th bond (the bonds before it in `trail`) and closes at
    // `pTarget` through the bond marked 1.
    std::vector<CLink*> Search(CCenter* pTarget, CLink* pEntryLink, CCenter* pEntry,
                               int entryDepth, std::vector<CLink*> trail)
    {
        std::vector<CLink*> path;
        if (m_cut || !pTarget || !pEntry || pTarget == pEntry)
            return path;
        m_ringSize = LabelDistances(pTarget, pEntry, entryDepth);
        if (m_ringSize > 0) {
            Label(pEntry, m_ringSize - entryDepth);
            trail.reserve(static_cast<size_t>(m_ringSize));
            Step(pEntryLink, pEntry, entryDepth, path, trail);
        }
        for (CCenter* pAtom : m_labelled)
            pAtom->m_ringMark = 0;
        m_labelled.clear();
        return path;
    }

    void Label(CCenter* pAtom, int hops)
    {
        pAtom->m_ringMark = LabelOf(hops);
        m_labelled.push_back(pAtom);
    }

    // Labels the atoms within reach of the target, nearest first, until a
    // neighbour of the entry atom closes the smallest ring; answers its size
    // in bonds, 0 for none within the largest size (or for the work limit).
    // The entry atom and the atoms on the path stay unlabelled: the ring
    // cannot pass them again.
    int LabelDistances(CCenter* pTarget, CCenter* pEntry, int entryDepth)
    {
        const int reach = m_maxSize - entryDepth - 1; // the farthest label a ring can use
        if (reach < 0 || pTarget->m_ringMark != 0)
            return 0;
        Label(pTarget, 0);
        for (size_t next = 0; next < m_labelled.size(); ++next) {
            CCenter* pAtom = m_labelled[next];
            const int hops = HopsOf(pAtom->m_ringMark);
            for (CEntity* pChild : pAtom->Children()) {
                if (++m_work > m_workLimit) {
                    m_cut = true;
                    return 0;
                }
                CLink* pLink = AsLink(pChild);
                CCenter* pOther = pLink && pLink->m_ringMark == 0 ? pLink->OtherAtom(pAtom) : nullptr;
                // A ring closes at depth 3 at the earliest.
                if (pOther == pEntry && entryDepth + 1 + hops >= 3)
                    return entryDepth + 1 + hops;
                if (pOther && pOther != pEntry && pOther->m_ringMark == 0 && hops < reach)
                    Label(pOther, hops + 1);
            }
        }
        return 0;
    }

    // Depth-first step: entering bond pLink (its ring mark becomes depth) at
    // atom pAtom.  `trail` holds the bonds of the current path; the first
    // closed ring, which is of the smallest size, fills `path`.
    void Step(CLink* pLink, CCenter* pAtom, int depth, std::vector<CLink*>& path,
              std::vector<CLink*>& trail)
    {
        const int32_t label = pAtom->m_ringMark;
        // On the path, or too far from the target for the smallest ring.
        if (label >= 0 || depth + HopsOf(label) > m_ringSize)
            return;
        // The target reached before a ring can close closes none.
        if (HopsOf(label) == 0 && depth < 3)
            return;
        ++m_work;
        pLink->m_ringMark = depth;
        pAtom->m_ringMark = 1;
        trail.push_back(pLink);

        bool closed = false;
        if (depth >= 3) {
            for (CEntity* pChild : pAtom->Children()) {
                if (pChild->IsClass(QV_BOND) && pChild->m_ringMark == 1) {
                    CollectLinks(trail, path);
                    closed = true; // a closed ring is not extended
                    break;
                }
            }
        }
        if (!closed && depth < m_ringSize) {
            for (CEntity* pChild : pAtom->Children()) {
                CLink* pNext = AsLink(pChild);
                if (!pNext || pNext->m_ringMark != 0)
                    continue;
                if (CCenter* pOther = pNext->OtherAtom(pAtom))
                    Step(pNext, pOther, depth + 1, path, trail);
                if (!path.empty())
                    break;
            }
        }

        trail.pop_back();
        pLink->m_ringMark = 0;
        pAtom->m_ringMark = label;
    }

    // The bonds of the path in m_links order; their serial indices hold
    // their list positions.
    static void CollectLinks(const std::vector<CLink*>& trail, std::vector<CLink*>& path)
    {
        path = trail;
        std::sort(path.begin(), path.end(),
                  [](const CLink* pA, const CLink* pB) { return pA->m_serial < pB->m_serial; });
    }

    CFragment& m_fragment;
    int m_maxSize = 0;
    int m_ringSize = 0;               // of the ring being searched
    std::vector<CCenter*> m_labelled; // in the order labelled: the breadth-first queue
    int64_t m_work = 0;
    int64_t m_workLimit = 0;
    bool m_cut = false;
};

// The integer tables of one bridge search, cut from one block: a SMILES read
// runs the search on every molecule, so one allocation serves them all.
class CBridgeTables
{
public:
    CBridgeTables(size_t atomCount, size_t linkCount)
        // ends, start, fill + order + low, adjacent, stack
        : m_block(2 * linkCount + (atomCount + 1) + 3 * atomCount + 4 * linkCount + 3 * atomCount, 0)
    {
        int* p = m_block.data();
        ends = Take(p, 2 * linkCount);
        start = Take(p, atomCount + 1);
        fill = Take(p, atomCount);
        order = Take(p, atomCount);
        low = Take(p, atomCount);
        adjacent = Take(p, 4 * linkCount);
        stack = Take(p, 3 * atomCount);
    }

    int* ends;     // per bond: its two atom positions, -1 for a bond not counted
    int* start;    // per atom: where its neighbours begin in `adjacent`
    int* fill;     // per atom: where its next neighbour goes while filling
    int* order;    // per atom: visit order, -1 before the visit
    int* low;      // per atom: Tarjan's low link
    int* adjacent; // per neighbour: its atom position and the bond position
    int* stack;    // per open atom: atom, bond it was reached by, next neighbour

private:
    static int* Take(int*& p, size_t count)
    {
        int* taken = p;
        p += count;
        return taken;
    }

    std::vector<int> m_block;
};

} // namespace

std::vector<bool> CFragment::FindBridges() const
{
    // Atom indices, and the adjacency in one flat array: the search runs once
    // per ring perception and per canonical SMILES, so it should allocate
    // little.
    const size_t atomCount = m_atoms.size();
    const size_t linkCount = m_links.size();
    CAtomIndex indexOf(m_atoms);
    CBridgeTables t(atomCount, linkCount);
    for (size_t b = 0; b < linkCount; ++b) {
        const int a = indexOf(m_links[b]->AtomA());
        const int z = indexOf(m_links[b]->AtomB());
        t.ends[2 * b] = -1;
        if (a < 0 || z < 0 || a == z)
            continue;
        t.ends[2 * b] = a;
        t.ends[2 * b + 1] = z;
        ++t.start[a + 1];
        ++t.start[z + 1];
    }
    for (size_t i = 0; i < atomCount; ++i) {
        t.start[i + 1] += t.start[i];
        t.fill[i] = t.start[i];
        t.order[i] = -1;
    }
    // Neighbour atom and bond position, per atom, in bond order.
    for (size_t b = 0; b < linkCount; ++b) {
        const int a = t.ends[2 * b];
        const int z = t.ends[2 * b + 1];
        if (a < 0)
            continue;
        const int bond = static_cast<int>(b);
        int* pA = &t.adjacent[2 * t.fill[a]++];
        pA[0] = z;
        pA[1] = bond;
        int* pZ = &t.adjacent[2 * t.fill[z]++];
        pZ[0] = a;
        pZ[1] = bond;
    }

    // Tarjan's low links, iterative so that long chains cannot exhaust the
    // stack; each atom is pushed at most once, so the stack holds at most
    // every atom.
    std::vector<bool> bridges(linkCount, false);
    int* const stack = t.stack;
    size_t depth = 0;
    int counter = 0;
    const auto push = [&](int atom, int viaBond) {
        t.order[atom] = t.low[atom] = counter++;
        int* frame = &stack[3 * depth++];
        frame[0] = atom;
        frame[1] = viaBond;
        frame[2] = t.start[atom];
    };
    for (size_t root = 0; root < atomCount; ++root) {
        if (t.order[root] >= 0)
            continue;
        push(static_cast<int>(root), -1);
        while (depth != 0) {
            int* frame = &stack[3 * (depth - 1)];
            const int atom = frame[0];
            if (frame[2] < t.start[atom + 1]) {
                const int* pNext = &t.adjacent[2 * frame[2]++];
                const int other = pNext[0];
                const int bond = pNext[1];
                if (bond == frame[1])
                    continue;
                if (t.order[other] < 0)
                    push(other, bond);
                else
                    t.low[atom] = std::min(t.low[atom], t.order[other]);
                continue;
            }
            const int viaBond = frame[1];
            if (--depth == 0)
                break;
            const int parent = stack[3 * (depth - 1)];
            t.low[parent] = std::min(t.low[parent], t.low[atom]);
            if (t.low[atom] > t.order[parent])
                bridges[static_cast<size_t>(viaBond)] = true;
        }
    }
    return bridges;
}

int CFragment::PerceiveCycles(int maxSize, bool name, bool* pCut)
{
    return PerceiveCycles(maxSize, name, FindBridges(), pCut);
}

int CFragment::PerceiveCycles(int maxSize, bool name, const std::vector<bool>& bridges, bool* pCut)
{
    CRingSearch search(*this, maxSize);
    CCycleNamer namer(*this);
    search.Reset();
    int count = 0;
    // Bonds of rings made earlier in this pass count as in a ring already.
    // No ring passes through a bridge: the search neither starts at one nor
    // steps over one (a mark other than 0 bars the step, and only 1 closes a
    // ring).
    const size_t linkCount = m_links.size();
    const size_t bridgeCount = bridges.size();
    constexpr int32_t kBridgeMark = -1;
    for (size_t i = 0; i < linkCount && i < bridgeCount; ++i)
        if (bridges[i])
            m_links[i]->m_ringMark = kBridgeMark;
    for (size_t i = 0; i < linkCount; ++i) {
        CLink* pLink = m_links[i].get();
        if ((i < bridgeCount && bridges[i]) || pLink->CountRings() != 0)
            continue;
        std::vector<CLink*> path = search.SmallestRing(pLink);
        if (path.empty())
            continue;
        search.AddRing(path, name ? namer.Next() : std::string());
        ++count;
    }
    for (size_t i = 0; i < m_atoms.size(); ++i)
        count += search.AddBridgedRing(m_atoms[i].get(), namer);
    for (auto& pLink : m_links)
        pLink->m_ringMark = 0;
    if (pCut)
        *pCut = search.Cut();
    return count;
}

int CFragment::PerceiveCycleThroughLink(CLink* pLink, int maxSize)
{
    CRingSearch search(*this, maxSize);
    CCycleNamer namer(*this);
    search.Reset();
    int count = 0;
    std::vector<CLink*> path = search.SmallestRing(pLink);
    if (!path.empty()) {
        search.AddRing(path, namer.Next());
        ++count;
    }
    for (CCenter* pAtom : {pLink->AtomA(), pLink->AtomB()}) {
        if (pAtom)
            count += search.AddBridgedRing(pAtom, namer);
    }
    return count;
}
