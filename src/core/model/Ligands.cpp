#include "core/model/Ligands.h"

#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/model/Segments.h"
#include "core/storage/EntityClass.h"

#include <algorithm>
#include <cassert>

namespace {

// The fills use an explicit stack: a polymer chain of many thousand atoms
// would otherwise nest as deep as it is long.
void Fill(CEntity* pStart, int& count, bool bondsOnly)
{
    std::vector<CEntity*> pending{pStart};
    // Entities already marked are not stacked again: along a chain the stack
    // would otherwise keep one of them per step and grow as long as the chain.
    const auto stack = [&pending](CEntity* pNext) {
        if (pNext->m_mark == 0)
            pending.push_back(pNext);
    };
    while (!pending.empty()) {
        CEntity* pEntity = pending.back();
        pending.pop_back();
        if (pEntity->m_mark != 0)
            continue;
        pEntity->m_mark = 1;
        if (pEntity->IsClass(QV_BOND)) {
            for (CEntity* pParent : pEntity->Parents())
                if (pParent->IsClass(QV_ATOM))
                    stack(pParent);
            continue;
        }
        ++count;
        if (!bondsOnly)
            for (CEntity* pParent : pEntity->Parents())
                if (pParent->IsClass(QV_ATOM))
                    stack(pParent);
        for (CEntity* pChild : pEntity->Children())
            if (pChild->IsClass(QV_BOND) || (!bondsOnly && pChild->IsClass(QV_ATOM)))
                stack(pChild);
    }
}

void ClearMarks(const std::vector<CCenter*>& atoms, const std::vector<CLink*>& links)
{
    for (CCenter* pAtom : atoms)
        pAtom->m_mark = 0;
    for (CLink* pLink : links)
        pLink->m_mark = 0;
}

void AppendMarked(const std::vector<CCenter*>& atoms, const CCenter* pB, std::vector<CCenter*>& v)
{
    for (CCenter* pAtom : atoms)
        if (pAtom != pB && pAtom->m_mark != 0)
            v.push_back(pAtom);
}

// One pass of the ligand search over the atoms bonded to one metal.
class CLigandSearch
{
public:
    CLigandSearch(std::vector<std::unique_ptr<CCenter>>& atoms,
                  std::vector<std::unique_ptr<CLink>>& links, const NewEntityNameFn& newName)
        : m_atoms(atoms), m_links(links), m_newName(newName)
    {}

    // Replaces one ligand of the metal; false when none is left.
    bool ReplaceOne(CCenter* pMetal)
    {
        m_pMetal = pMetal;
        m_list.clear();
        std::vector<CCenter*> neighbors;
        pMetal->GetNeighbors(neighbors);
        for (CCenter* pAtom : neighbors) {
            if (pAtom->IsMetal() || std::find(m_list.begin(), m_list.end(), pAtom) != m_list.end())
                continue;
            pAtom->m_ringMark = 0;
            m_list.push_back(pAtom);
        }
        for (m_start = 0; m_start < m_list.size(); ++m_start)
            if (Trace(m_start, 1))
                return true;
        return false;
    }

private:
    // Depth-first path from the start; m_ringMark holds each path atom's depth.
    bool Trace(size_t k, int depth)
    {
        CCenter* pAtom = m_list[k];
        pAtom->m_ringMark = depth;
        for (CCenter* pNext : m_list) {
            if (!pAtom->IsBondedTo(pNext))
                continue;
            const int mark = pNext->m_ringMark;
            bool replace = false;
            if (mark == 0) {
                const size_t next = static_cast<size_t>(
                    std::find(m_list.begin(), m_list.end(), pNext) - m_list.begin());
                if (Trace(next, depth + 1))
                    return true;
            } else if (mark == 1 && depth == 2) {
                replace = EndsOfChain(pAtom); // a bonded pair
            } else if (mark == 1 && depth > 2) {
                replace = true; // the path closed a ring
            } else if (mark == depth - 1 && depth >= 3) {
                replace = EndsOfChain(pAtom); // an open chain
            }
            if (replace) {
                Replace();
                return true;
            }
        }
        pAtom->m_ringMark = 0;
        return false;
    }

    // Whether the start and this atom are the two ends of the path: together
    // they have exactly two bonded partners among the metal's neighbours.
    bool EndsOfChain(const CCenter* pEnd) const
    {
        return PartnersInList(m_list[m_start]) + PartnersInList(pEnd) == 2;
    }

    int PartnersInList(const CCenter* pAtom) const
    {
        return static_cast<int>(std::count_if(m_list.begin(), m_list.end(),
                                              [&](CCenter* p) { return pAtom->IsBondedTo(p); }));
    }

    void Replace()
    {
        std::vector<CCenter*> ligand;
        for (CCenter* pAtom : m_list)
            if (pAtom->m_ringMark != 0)
                ligand.push_back(pAtom);
        for (CCenter* pAtom : ligand) {
            pAtom->m_ringMark = 0;
            while (CLink* pLink = pAtom->FindLinkTo(m_pMetal))
                RemoveLink(pLink);
        }

        auto pCentroid = std::make_unique<CCenter>(
            m_newName(QV_ATOM, 0), 0, CCenter::kCentroidHybrid, 0, 0, 0, 0, -1, 0.0, 0.0, 0.0);
        CCenter* pCentroidView = pCentroid.get();
        m_atoms.push_back(std::move(pCentroid));
        for (CCenter* pAtom : ligand)
            pAtom->AddChild(pCentroidView);

        auto pLink = std::make_unique<CLink>(m_newName(QV_BOND, 0), pCentroidView, m_pMetal,
                                             CLink::kSingle, -1);
        pLink->UpdateFrame();
        m_links.push_back(std::move(pLink));
    }

    // Deletes a metal-ligand bond without leaving free valences and drops it
    // from the link list.
    void RemoveLink(CLink* pLink)
    {
        pLink->m_fillOnDelete = 0;
        CreatedEntities created;
        pLink->Delete(created);
        // Nothing is created with fill on delete 0; should a subclass create
        // atoms or bonds, they are kept rather than lost.
        for (auto& pEntity : created) {
            if (pEntity->IsClass(QV_ATOM))
                m_atoms.emplace_back(static_cast<CCenter*>(pEntity.release()));
            else if (pEntity->IsClass(QV_BOND))
                m_links.emplace_back(static_cast<CLink*>(pEntity.release()));
        }
        auto it = std::find_if(m_links.begin(), m_links.end(),
                               [&](const std::unique_ptr<CLink>& p) { return p.get() == pLink; });
        if (it != m_links.end())
            m_links.erase(it);
    }

    std::vector<std::unique_ptr<CCenter>>& m_atoms;
    std::vector<std::unique_ptr<CLink>>& m_links;
    const NewEntityNameFn& m_newName;
    CCenter* m_pMetal = nullptr;
    std::vector<CCenter*> m_list; // the metal's non-metal neighbours
    size_t m_start = 0;
};

} // namespace

void CCenter::FloodFill(int* pCount)
{
    Fill(this, *pCount, false);
}

void CLink::FloodFill(int* pCount)
{
    Fill(this, *pCount, false);
}

void CCenter::FloodFillBonds(int* pCount)
{
    Fill(this, *pCount, true);
}

void CLink::FloodFillBonds(int* pCount)
{
    Fill(this, *pCount, true);
}

void FillSegment(CCenter* pAtom)
{
    const int32_t segment = pAtom->m_segment;
    if (segment == 0) // nothing to hand on; 0 would also never stop
        return;
    std::vector<CCenter*> pending{pAtom};
    auto take = [&](CCenter* pNext) {
        if (pNext != nullptr && pNext->m_segment == 0) {
            pNext->m_segment = segment;
            pending.push_back(pNext);
        }
    };
    while (!pending.empty()) {
        CCenter* pX = pending.back();
        pending.pop_back();
        if (pX->m_element == 0)
            for (CEntity* pParent : pX->Parents())
                if (pParent->IsClass(QV_ATOM))
                    take(static_cast<CCenter*>(pParent));
        for (CEntity* pChild : pX->Children()) {
            if (pChild->IsClass(QV_BOND))
                take(static_cast<CLink*>(pChild)->OtherAtom(pX));
            else if (pChild->IsClass(QV_ATOM))
                take(static_cast<CCenter*>(pChild));
        }
    }
}

bool CollectMovingSide(const std::vector<CCenter*>& atoms, const std::vector<CLink*>& links,
                       std::vector<CCenter*>& v, bool includeA)
{
    if (v.size() < 2)
        return false;
    CCenter* pA = v[0];
    CCenter* pB = v[1];
    ClearMarks(atoms, links);
    if (CLink* pLink = pA->FindLinkTo(pB))
        pLink->m_mark = 1;
    if (includeA)
        pA->m_mark = 1;
    int count = 0;
    pB->FloodFill(&count);
    AppendMarked(atoms, pB, v);
    return pA->m_mark != 0;
}

bool CollectBondSide(const std::vector<CCenter*>& atoms, const std::vector<CLink*>& links,
                     std::vector<CCenter*>& v)
{
    if (v.size() < 2)
        return false;
    CCenter* pA = v[0];
    CCenter* pB = v[1];
    ClearMarks(atoms, links);
    for (CLink* pLink : links) {
        const CCenter* pFirst = pLink->AtomA();
        const CCenter* pSecond = pLink->AtomB();
        if ((pFirst == pA && pSecond == pB) || (pFirst == pB && pSecond == pA))
            pLink->m_mark = 1;
    }
    int count = 0;
    pB->FloodFillBonds(&count);
    AppendMarked(atoms, pB, v);
    return pA->m_mark != 0;
}

int FindLigands(std::vector<std::unique_ptr<CCenter>>& atoms,
                std::vector<std::unique_ptr<CLink>>& links, const NewEntityNameFn& newName,
                int& numberOfSegments)
{
    CLigandSearch search(atoms, links, newName);
    int replaced = 0;
    // Centroid atoms appended on the way are no metals, so the growing list
    // is safe to walk by index.
    for (size_t i = 0; i < atoms.size(); ++i) {
        CCenter* pMetal = atoms[i].get();
        if (!pMetal->IsMetal())
            continue;
        while (search.ReplaceOne(pMetal))
            ++replaced;
    }
    numberOfSegments = RenumberSegments(atoms);
    return replaced;
}
