// Ring perception: CFragment::PerceiveCycles and its bounded smallest-ring search.

#include "core/model/Fragment.h"

#include "core/model/Center.h"
#include "core/model/Cycle.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
// BondProfile of an atom with exactly four single bonds.
constexpr uint32_t kFourSingleBonds = 0x40;

CLink* AsLink(CEntity* pEntity)
{
    return pEntity->IsClass(QV_BOND) ? static_cast<CLink*>(pEntity) : nullptr;
}

// Gives new rings the first unused "Cycle<n>" names; one name set for the
// whole perception keeps naming linear in the number of rings.
class CCycleNamer
{
public:
    explicit CCycleNamer(CFragment& fragment) : m_fragment(fragment) {}

    std::string Next()
    {
        if (!m_started) {
            m_fragment.RebuildNameSet();
            m_started = true;
        }
        std::string number;
        do {
            number = std::to_string(m_number++);
        } while (m_fragment.IsNameUsed("Cycle" + number));
        m_fragment.m_usedNames.insert("CYCLE" + number);
        return "Cycle" + number;
    }

private:
    CFragment& m_fragment;
    bool m_started = false;
    int m_number = 1;
};

class CRingSearch
{
public:
    CRingSearch(CFragment& fragment, int maxSize) : m_fragment(fragment), m_maxSize(maxSize) {}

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
        std::vector<CLink*> path;
        std::vector<CLink*> trail;
        if (CCenter* pAtom = pLink->AtomA())
            m_fragment.FindSmallestRing(pLink, pAtom, path, 1, m_maxSize, trail);
        return path;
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
        if (pAtom->CountRings() != 2 || pAtom->BondProfile() != kFourSingleBonds)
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
        pAtom->m_ringMark = 1;
        pFirst->m_ringMark = 1;
        std::vector<CLink*> path;
        std::vector<CLink*> trail{pFirst};
        m_fragment.FindSmallestRing(pSecond, pNext, path, 2, m_maxSize, trail);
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

private:
    CFragment& m_fragment;
    int m_maxSize = 0;
};
} // namespace

void CFragment::CollectMarkedLinks(const std::vector<CLink*>& trail, std::vector<CLink*>& path)
{
    path = trail;
    std::sort(path.begin(), path.end(),
              [](const CLink* pA, const CLink* pB) { return pA->m_serial < pB->m_serial; });
}

void CFragment::FindSmallestRing(CLink* pLink, CCenter* pAtom, std::vector<CLink*>& path, int depth,
                                 int maxSize, std::vector<CLink*>& trail)
{
    if (pAtom->m_ringMark != 0)
        return;
    pLink->m_ringMark = depth;
    pAtom->m_ringMark = 1;
    trail.push_back(pLink);

    bool closed = false;
    if (depth >= 3) {
        for (CEntity* pChild : pAtom->Children()) {
            if (pChild->IsClass(QV_BOND) && pChild->m_ringMark == 1) {
                if (path.empty() || static_cast<size_t>(depth) < path.size())
                    CollectMarkedLinks(trail, path);
                closed = true; // a closed ring is not extended
                break;
            }
        }
    }
    if (!closed) {
        const int limit = path.empty() ? maxSize : static_cast<int>(path.size()) - 1;
        if (depth < limit) {
            for (CEntity* pChild : pAtom->Children()) {
                CLink* pNext = AsLink(pChild);
                if (!pNext || pNext->m_ringMark != 0)
                    continue;
                if (CCenter* pOther = pNext->OtherAtom(pAtom))
                    FindSmallestRing(pNext, pOther, path, depth + 1, maxSize, trail);
                if (path.size() == 3)
                    break;
            }
        }
    }

    trail.pop_back();
    pLink->m_ringMark = 0;
    pAtom->m_ringMark = 0;
}

int CFragment::PerceiveCycles(int maxSize, bool name)
{
    CRingSearch search(*this, maxSize);
    CCycleNamer namer(*this);
    search.Reset();
    int count = 0;
    // Bonds of rings made earlier in this pass count as in a ring already.
    const size_t linkCount = m_links.size();
    for (size_t i = 0; i < linkCount; ++i) {
        CLink* pLink = m_links[i].get();
        if (pLink->CountRings() != 0)
            continue;
        std::vector<CLink*> path = search.SmallestRing(pLink);
        if (path.empty())
            continue;
        search.AddRing(path, name ? namer.Next() : std::string());
        ++count;
    }
    for (size_t i = 0; i < m_atoms.size(); ++i)
        count += search.AddBridgedRing(m_atoms[i].get(), namer);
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
