#include "core/structure/SmilesSupport.h"

#include "core/model/Center.h"
#include "core/model/Cycle.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <queue>
#include <string>

namespace {

bool InRing(const CLink& link)
{
    return link.FindChildOfClass(0, static_cast<uint32_t>(QV_CYCLE >> 32)) != nullptr;
}

// The breadth-first searches of one ring perception.  Each atom's mark
// (the search that reached it, by which bond, at which depth) sits at its
// position in the atom list, made once for all the searches, where a map per
// search would allocate a node for every atom it reaches.
class CPathSearch
{
public:
    explicit CPathSearch(const CFragment& fragment)
        : m_positions(fragment.m_atoms), m_marks(fragment.m_atoms.size())
    {}

    // The bonds of the shortest path from `from` to `to` that avoids `skip`,
    // at most maxBonds long, ordered from `to` back to `from`; empty when none.
    std::vector<CLink*> ShortestPath(CCenter* pFrom, CCenter* pTo, const CLink* pSkip, int maxBonds)
    {
        ++m_search;
        Reach(*pFrom, nullptr, 0);
        m_queue.assign(1, pFrom);
        for (size_t head = 0; head < m_queue.size(); ++head) {
            CCenter* pAtom = m_queue[head];
            const int depth = MarkOf(*pAtom).depth;
            if (depth >= maxBonds)
                continue;
            for (CLink* pLink : CBondsOf(*pAtom)) {
                CCenter* pNext = pLink->OtherAtom(pAtom);
                if (pLink == pSkip || !pNext || MarkOf(*pNext).search == m_search)
                    continue;
                Reach(*pNext, pLink, depth + 1);
                if (pNext == pTo)
                    return PathBack(pFrom, pTo);
                m_queue.push_back(pNext);
            }
        }
        return {};
    }

private:
    struct CMark
    {
        uint32_t search = 0;
        int depth = 0;
        CLink* pVia = nullptr;
    };

    // An atom outside the list (none is, as a rule) is marked aside.
    CMark& MarkOf(const CCenter& atom)
    {
        const size_t position = m_positions.Find(&atom);
        if (position != CAtomPositions::kNone)
            return m_marks[position];
        for (auto& [pStranger, mark] : m_strangers)
            if (pStranger == &atom)
                return mark;
        return m_strangers.emplace_back(&atom, CMark()).second;
    }

    void Reach(const CCenter& atom, CLink* pVia, int depth)
    {
        MarkOf(atom) = {m_search, depth, pVia};
    }

    std::vector<CLink*> PathBack(const CCenter* pFrom, CCenter* pTo)
    {
        std::vector<CLink*> path;
        for (CCenter* p = pTo; p != pFrom; p = path.back()->OtherAtom(p))
            path.push_back(MarkOf(*p).pVia);
        return path;
    }

    CAtomPositions m_positions;
    std::vector<CMark> m_marks;
    std::vector<std::pair<const CCenter*, CMark>> m_strangers;
    std::vector<CCenter*> m_queue;
    uint32_t m_search = 0;
};

bool HasAtomChild(const CCenter& atom)
{
    for (const CEntity* pChild : atom.Children())
        if (pChild->IsClass(QV_ATOM))
            return true;
    return false;
}

// The completion accepts only trigonal atoms with single or unspecified
// bonds; the perception also takes in as trigonal what can give the ring a
// lone pair or an empty p orbital: NR3, OR2, SR2 and SeR2, and a charged
// carbon with three single bonds (the cyclopentadienide anion, the
// tropylium cation).
bool AcceptAtom(CCenter& atom, ElectronRule rule, uint32_t profile)
{
    if (rule == ElectronRule::Completion)
        return atom.m_hybrid == 3 && (profile & ~0xF00000F0u) == 0;
    if (atom.m_hybrid == 3)
        return true;
    const int e = atom.m_element;
    const bool chargedCarbon = e == 6 && profile == 0x30 && atom.FormalCharge() != CFraction(0);
    if ((e == 7 && profile == 0x30) || ((e == 8 || e == 16 || e == 34) && profile == 0x20) ||
        chargedCarbon) {
        atom.m_hybrid = 3;
        return true;
    }
    return false;
}

CFraction Contribution(const CCenter& atom, ElectronRule rule, uint32_t profile,
                       CElectronCount& count)
{
    switch (atom.m_element) {
    case 5:
        count.boron = true;
        return CFraction(0);
    case 6:
        if (rule == ElectronRule::Single && profile == 0x110 && atom.m_hydrogenCount == 0)
            return CFraction(1) + atom.FormalCharge();
        return CFraction(1);
    case 7: {
        const int hydrogens = atom.m_hydrogenCount > 0 ? atom.m_hydrogenCount : 0;
        const bool noDouble = ((profile >> 8) & 0xF) == 0;
        return CFraction(atom.CountLinksOfTypes(255) + hydrogens == 3 && noDouble ? 2 : 1);
    }
    case 8:
        count.oxygen = true;
        return CFraction(2);
    case 16:
    case 34:
        return CFraction(2);
    default:
        return CFraction(0);
    }
}

} // namespace

int PerceiveSmallRings(CFragment& fragment, int maxSize)
{
    return PerceiveSmallRings(fragment, maxSize, fragment.FindBridges());
}

int PerceiveSmallRings(CFragment& fragment, int maxSize, const std::vector<bool>& bridges)
{
    int made = 0;
    int nameNumber = fragment.HighestNameNumber("Cycle");
    CPathSearch search(fragment);
    // No path leads round a bridge: the search from its far end would walk
    // all it reaches in vain, and chains are most of a drug-sized molecule.
    for (size_t i = 0; i < fragment.m_links.size(); ++i) {
        CLink* pLink = fragment.m_links[i].get();
        CCenter* pA = pLink->AtomA();
        CCenter* pB = pLink->AtomB();
        if (!pA || !pB || bridges[i] || InRing(*pLink))
            continue;
        const std::vector<CLink*> path = search.ShortestPath(pB, pA, pLink, maxSize - 1);
        if (path.size() < 2)
            continue;
        std::unique_ptr<CCycle> pRing(
            new (fragment.m_pArena) CCycle("Cycle" + std::to_string(++nameNumber), 0));
        pLink->AddChild(pRing.get());
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            (*it)->AddChild(pRing.get());
        fragment.m_metas.push_back(std::move(pRing));
        ++made;
    }
    return made;
}

size_t CAtomPositions::Find(const CCenter* pAtom) const
{
    if (pAtom == nullptr)
        return kNone;
    const auto serial = static_cast<size_t>(pAtom->m_serial);
    if (pAtom->m_serial >= 0 && serial < m_atoms.size() && m_atoms[serial].get() == pAtom)
        return serial;
    return Search(pAtom);
}

size_t CAtomPositions::Search(const CCenter* pAtom) const
{
    const auto less = [](const CCenter* a, const CCenter* b) {
        return std::less<const CCenter*>()(a, b);
    };
    if (m_sorted.size() != m_atoms.size()) {
        m_sorted.clear();
        m_sorted.reserve(m_atoms.size());
        for (size_t i = 0; i < m_atoms.size(); ++i)
            m_sorted.emplace_back(m_atoms[i].get(), i);
        std::sort(m_sorted.begin(), m_sorted.end(),
                  [&less](const auto& a, const auto& b) { return less(a.first, b.first); });
    }
    const auto found =
        std::lower_bound(m_sorted.begin(), m_sorted.end(), pAtom,
                         [&less](const auto& entry, const CCenter* p) { return less(entry.first, p); });
    return found != m_sorted.end() && found->first == pAtom ? found->second : kNone;
}

std::vector<CCycle*> RingsOf(const CFragment& fragment)
{
    std::vector<CCycle*> rings;
    for (const auto& pMeta : fragment.m_metas)
        if (pMeta->IsClass(QV_CYCLE))
            rings.push_back(static_cast<CCycle*>(pMeta.get()));
    return rings;
}

CRingIndex::CRingIndex(const CFragment& fragment) : m_rings(RingsOf(fragment))
{
    m_atoms.resize(m_rings.size());
    m_ordered.resize(m_rings.size());
    m_position.reserve(m_rings.size());
    std::vector<std::pair<const CCenter*, size_t>> through;
    for (size_t i = 0; i < m_rings.size(); ++i) {
        m_ordered[i] = m_rings[i]->GetOrderedAtoms(m_atoms[i]);
        m_position.emplace_back(m_rings[i], i);
        for (const CCenter* pAtom : m_atoms[i])
            if (pAtom)
                through.emplace_back(pAtom, i);
    }
    const auto byAddress = [](const auto& a, const auto& b) {
        using Pointer = decltype(a.first);
        return std::less<Pointer>()(a.first, b.first) ||
               (a.first == b.first && a.second < b.second);
    };
    std::sort(m_position.begin(), m_position.end(), byAddress);
    std::sort(through.begin(), through.end(), byAddress);
    m_throughAtoms.reserve(through.size());
    m_throughRings.reserve(through.size());
    for (const auto& [pAtom, ring] : through) {
        m_throughAtoms.push_back(pAtom);
        m_throughRings.push_back(ring);
    }
}

const std::vector<CCenter*>* CRingIndex::AtomsOf(const CMeta& ring) const
{
    const auto it = std::lower_bound(
        m_position.begin(), m_position.end(), &ring,
        [](const auto& entry, const CMeta* p) { return std::less<const CMeta*>()(entry.first, p); });
    return it == m_position.end() || it->first != &ring ? nullptr : &m_atoms[it->second];
}

CRingIndex::CRingRange CRingIndex::RingsThrough(const CCenter* pAtom) const
{
    const auto [first, last] = std::equal_range(m_throughAtoms.begin(), m_throughAtoms.end(), pAtom,
                                                std::less<const CCenter*>());
    const size_t* pRings = m_throughRings.data();
    return {pRings + (first - m_throughAtoms.begin()), pRings + (last - m_throughAtoms.begin())};
}

size_t CRingIndex::AtomSlot(const CCenter* pAtom) const
{
    const auto found = std::lower_bound(m_throughAtoms.begin(), m_throughAtoms.end(), pAtom,
                                        std::less<const CCenter*>());
    return found != m_throughAtoms.end() && *found == pAtom
               ? static_cast<size_t>(found - m_throughAtoms.begin())
               : kNoSlot;
}

uint32_t CRingIndex::NewSlotMarking() const
{
    if (m_slotMarks.size() != AtomSlots() || m_slotMarking == UINT32_MAX) {
        m_slotMarks.assign(AtomSlots(), 0);
        m_slotMarking = 0;
    }
    return ++m_slotMarking;
}

namespace {

// The atoms of a growing ring system: a mark per indexed ring atom, and a
// short list for any other (an atom the caller's set brought), where a hash
// set would allocate once per atom of every system.  The marks are the
// index's, so that a system costs its own atoms, not every ring atom.
class CSystemAtoms
{
public:
    explicit CSystemAtoms(const CRingIndex& index)
        : m_index(index), m_marking(index.NewSlotMarking()), m_marks(index.SlotMarks())
    {
    }

    bool Contains(const CCenter* pAtom) const
    {
        const size_t slot = m_index.AtomSlot(pAtom);
        if (slot != CRingIndex::kNoSlot)
            return m_marks[slot] == m_marking;
        return std::find(m_others.begin(), m_others.end(), pAtom) != m_others.end();
    }

    // Whether the atom was not in the set before.
    bool Insert(const CCenter* pAtom)
    {
        const size_t slot = m_index.AtomSlot(pAtom);
        if (slot != CRingIndex::kNoSlot) {
            const bool fresh = m_marks[slot] != m_marking;
            m_marks[slot] = m_marking;
            return fresh;
        }
        if (Contains(pAtom))
            return false;
        m_others.push_back(pAtom);
        return true;
    }

private:
    const CRingIndex& m_index;
    const uint32_t m_marking;
    std::vector<uint32_t>& m_marks;
    std::vector<const CCenter*> m_others;
};

} // namespace

// Rings join in the order a scan from the start of the ring list would take
// them after every join: always the first ring still at 0 that shares an
// atom with the set.  A heap of the candidates gives that order without the
// rescans.
bool GrowIndexedRingSystem(const CRingIndex& index, CMeta& ring, std::vector<CCenter*>& atomSet,
                           int systemNumber)
{
    constexpr size_t kSmallSystemOffers = 16;
    const std::vector<CCenter*>* pFirstAtoms = index.AtomsOf(ring);
    std::vector<CCenter*> ownAtoms;
    if (!pFirstAtoms) {
        static_cast<const CCycle&>(ring).GetOrderedAtoms(ownAtoms);
        pFirstAtoms = &ownAtoms;
    }
    CSystemAtoms inSet(index);
    for (const CCenter* pAtom : atomSet)
        (void)inSet.Insert(pAtom);
    const bool shares = std::any_of(pFirstAtoms->begin(), pFirstAtoms->end(),
                                    [&inSet](const CCenter* p) { return inSet.Contains(p); });
    if (!atomSet.empty() && !shares)
        return false;
    const std::vector<CCycle*>& rings = index.Rings();
    // Room for the offers of a small system (a benzene ring offers itself
    // six times); a larger one grows the storage.
    std::vector<size_t> candidateStorage;
    candidateStorage.reserve(kSmallSystemOffers);
    std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>> candidates(
        std::greater<size_t>(), std::move(candidateStorage));
    auto offerRingsThrough = [&](const CCenter* pAtom) {
        for (const size_t i : index.RingsThrough(pAtom))
            if (rings[i]->m_mark == 0)
                candidates.push(i);
    };
    auto add = [&](const std::vector<CCenter*>& atoms) {
        for (CCenter* pAtom : atoms) {
            if (!pAtom || !inSet.Insert(pAtom))
                continue;
            atomSet.push_back(pAtom);
            offerRingsThrough(pAtom);
        }
    };
    ring.m_mark = systemNumber;
    // A caller's atom listed twice offers its rings twice; the heap hands
    // each ring out once, as it is marked before its atoms join.
    for (const CCenter* pAtom : atomSet)
        offerRingsThrough(pAtom);
    add(*pFirstAtoms);
    while (!candidates.empty()) {
        const size_t i = candidates.top();
        candidates.pop();
        if (rings[i]->m_mark != 0)
            continue;
        rings[i]->m_mark = systemNumber;
        add(*index.AtomsOf(*rings[i]));
    }
    return true;
}

std::vector<CCycle*> IndexedSystemRings(const CRingIndex& index,
                                        const std::vector<CCenter*>& atomSet, int systemNumber)
{
    const std::vector<CCycle*>& rings = index.Rings();
    std::vector<size_t> positions;
    positions.reserve(2 * atomSet.size());
    for (const CCenter* pAtom : atomSet)
        for (const size_t i : index.RingsThrough(pAtom))
            if (rings[i]->m_mark == systemNumber)
                positions.push_back(i);
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::vector<CCycle*> members;
    members.reserve(positions.size());
    for (const size_t i : positions)
        members.push_back(rings[i]);
    return members;
}

bool CElectronCount::IsAromatic() const
{
    if (boron || electrons < CFraction(2))
        return false;
    return (electrons - CFraction(2)).DivRemainder(4).Numerator() == 0;
}

CElectronCount CountElectrons(const std::vector<CCenter*>& atoms, ElectronRule rule)
{
    CElectronCount count;
    for (CCenter* pAtom : atoms) {
        // Neither rule changes a bond, so one profile serves both.
        const uint32_t profile = pAtom ? pAtom->BondProfile() : 0;
        if (!pAtom || !AcceptAtom(*pAtom, rule, profile)) {
            count.complete = false;
            return count;
        }
        const CFraction electrons = Contribution(*pAtom, rule, profile, count);
        // An atom with a double bond gives the ring that bond's one electron
        // whatever its charge: the charge of a pyridinium or pyrylium ring
        // atom written with its double bond sits in a sigma bond or lone pair.
        const bool doubleBond = ((profile >> 8) & 0xF) != 0;
        count.electrons +=
            doubleBond && pAtom->m_element != 5 ? CFraction(1) : electrons - pAtom->FormalCharge();
    }
    if (rule == ElectronRule::Single && !count.boron) {
        const bool allBound = std::all_of(atoms.begin(), atoms.end(),
                                          [](const CCenter* p) { return HasAtomChild(*p); });
        if (allBound && atoms.size() == 5)
            count.electrons += CFraction(1);
        else if (allBound && atoms.size() == 4)
            count.electrons += CFraction(2);
    }
    return count;
}

void RotatePoint(double p[3], const double origin[3], const double axis[3], double angleRadians)
{
    double v[3];
    subtractVector3d(p, origin, v);
    const double c = std::cos(angleRadians);
    const double s = std::sin(angleRadians);
    double cross[3];
    crossProduct3d(axis, v, cross);
    const double dot = dotProduct3d(axis, v);
    for (int i = 0; i < 3; ++i)
        p[i] = origin[i] + v[i] * c + cross[i] * s + axis[i] * dot * (1.0 - c);
}

bool IsOctahedralCentre(const CCenter& atom)
{
    if (atom.IsCentroid())
        return false;
    size_t bonds = 0;
    for (const CLink* pLink : CBondsOf(atom))
        if (pLink->OtherAtom(&atom))
            ++bonds;
    return bonds > 4;
}
