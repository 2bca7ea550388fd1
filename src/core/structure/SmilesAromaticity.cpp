// Aromaticity perception and the charge-separated groups of CSmiles.
#include "core/structure/Smiles.h"

#include "core/model/Center.h"
#include "core/model/Cycle.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/structure/SmilesSupport.h"

#include <algorithm>
#include <functional>

namespace {

bool IsMultiple(int type)
{
    return type >= CLink::kDouble && type <= CLink::kAromatic;
}

std::vector<CLink*> LinksOf(const CCenter& atom)
{
    std::vector<CLink*> links;
    atom.GetLinks(links);
    return links;
}

// Whether MakeAromatic would change a bond of the ring: a ring without one
// needs no judging.
bool HasKekuleBond(const CCycle& ring)
{
    for (const CEntity* pParent : ring.Parents()) {
        if (!pParent->IsClass(QV_BOND))
            continue;
        const int type = static_cast<const CLink*>(pParent)->m_bondType;
        if (type == CLink::kSingle || type == CLink::kDouble)
            return true;
    }
    return false;
}

// Bonds of code 1 and 2 of the ring become aromatic; answers whether any did.
bool MakeAromatic(const CCycle& ring)
{
    bool changed = false;
    for (CEntity* pParent : ring.Parents()) {
        if (!pParent->IsClass(QV_BOND))
            continue;
        CLink* pLink = static_cast<CLink*>(pParent);
        if (pLink->m_bondType == CLink::kSingle || pLink->m_bondType == CLink::kDouble) {
            pLink->m_bondType = CLink::kAromatic;
            changed = true;
        }
    }
    return changed;
}

// The only bond of a terminal atom to `centre`, else null.
CCenter* TerminalPartner(const CLink* pLink, const CCenter& centre, int element)
{
    CCenter* pOther = pLink->OtherAtom(&centre);
    if (!pOther || pOther->m_element != element || pOther->CountLinksOfTypes(255) != 1)
        return nullptr;
    return pOther;
}

void UnsetCharge(CCenter& atom)
{
    atom.m_formalCharge = CFraction(CFraction::kUnset);
}

// Counts the bonds of a nitrogen by type, keeping those to terminal oxygens
// (or to a terminal carbon) apart from the others.
struct CNitrogenBonds
{
    std::vector<CLink*> byType[8];
};

CNitrogenBonds Classify(const CCenter& nitrogen)
{
    CNitrogenBonds bonds;
    for (CLink* pLink : LinksOf(nitrogen))
        if (pLink->m_bondType >= 0 && pLink->m_bondType < 8)
            bonds.byType[pLink->m_bondType].push_back(pLink);
    return bonds;
}

// Bonds of one type at the nitrogen, from its bond profile when no count can
// overflow a nibble (else -1: the caller classifies the bonds).
int CountOfType(const CCenter& nitrogen, uint32_t profile, int type)
{
    if (nitrogen.NumberOfChildren() > 15)
        return -1;
    return static_cast<int>((profile >> (4 * type)) & 0xF);
}

// Whether the counts rule the group out before the bonds are classified.
bool RuledOut(const CCenter& nitrogen, uint32_t profile, int type, int least)
{
    const int count = CountOfType(nitrogen, profile, type);
    return count >= 0 && count < least;
}

// Nitro: N=O and N-O to terminal oxygens and one more single bond.
void NormalizeNitro(CCenter& nitrogen)
{
    const uint32_t profile = nitrogen.BondProfile();
    if (RuledOut(nitrogen, profile, CLink::kDouble, 1) ||
        RuledOut(nitrogen, profile, CLink::kSingle, 2))
        return;
    CNitrogenBonds bonds = Classify(nitrogen);
    for (CLink* pDouble : bonds.byType[CLink::kDouble]) {
        CCenter* pOxygenA = TerminalPartner(pDouble, nitrogen, 8);
        if (!pOxygenA)
            continue;
        for (CLink* pSingle : bonds.byType[CLink::kSingle]) {
            CCenter* pOxygenB = TerminalPartner(pSingle, nitrogen, 8);
            if (!pOxygenB || bonds.byType[CLink::kSingle].size() < 2)
                continue;
            UnsetCharge(nitrogen);
            UnsetCharge(*pOxygenA);
            UnsetCharge(*pOxygenB);
            pDouble->m_bondType = CLink::kAromatic;
            pSingle->m_bondType = CLink::kAromatic;
            return;
        }
    }
}

// Isonitrile: X-N#C with a terminal carbon.
void NormalizeIsonitrile(CCenter& nitrogen)
{
    const uint32_t profile = nitrogen.BondProfile();
    if (RuledOut(nitrogen, profile, CLink::kSingle, 1) ||
        RuledOut(nitrogen, profile, CLink::kTriple, 1))
        return;
    CNitrogenBonds bonds = Classify(nitrogen);
    if (bonds.byType[CLink::kSingle].empty())
        return;
    for (CLink* pTriple : bonds.byType[CLink::kTriple]) {
        if (CCenter* pCarbon = TerminalPartner(pTriple, nitrogen, 6)) {
            UnsetCharge(nitrogen);
            UnsetCharge(*pCarbon);
            return;
        }
    }
}

// N-oxides: N-O to a terminal oxygen with N=X and N-X, or with two aromatic
// bonds.
void NormalizeNOxide(CCenter& nitrogen)
{
    const uint32_t profile = nitrogen.BondProfile();
    const bool noPlain = RuledOut(nitrogen, profile, CLink::kDouble, 1) ||
                         RuledOut(nitrogen, profile, CLink::kSingle, 2);
    const bool noAromatic = RuledOut(nitrogen, profile, CLink::kAromatic, 2) ||
                            RuledOut(nitrogen, profile, CLink::kSingle, 1);
    if (noPlain && noAromatic)
        return;
    CNitrogenBonds bonds = Classify(nitrogen);
    const auto& singles = bonds.byType[CLink::kSingle];
    const bool plain = bonds.byType[CLink::kDouble].size() >= 1 && singles.size() >= 2;
    const bool aromatic = bonds.byType[CLink::kAromatic].size() >= 2 && !singles.empty();
    if (!plain && !aromatic)
        return;
    for (CLink* pSingle : singles) {
        if (CCenter* pOxygen = TerminalPartner(pSingle, nitrogen, 8)) {
            UnsetCharge(nitrogen);
            UnsetCharge(*pOxygen);
            return;
        }
    }
}

bool Contains(const std::vector<uint32_t>& set, uint32_t profile)
{
    return std::find(set.begin(), set.end(), profile) != set.end();
}

bool HasHydrogenNeighbor(const CCenter& atom)
{
    std::vector<CCenter*> neighbors;
    atom.GetNeighbors(neighbors);
    return std::any_of(neighbors.begin(), neighbors.end(),
                       [](const CCenter* p) { return p && p->m_element == 1; });
}

// The ring systems of a fragment: rings sharing an atom belong to one.  A
// ring of a fused system is judged on its own, and a double bond from it to
// another ring of its system (as in the Kekule forms of coronene or C60) is
// part of the system's pi cloud, not an exocyclic bond.
bool HasMultipleBond(const CBondsOf& links)
{
    for (const CLink* pLink : links)
        if (IsMultiple(pLink->m_bondType))
            return true;
    return false;
}

class CRingSystems
{
public:
    explicit CRingSystems(const CRingIndex& index)
    {
        std::vector<std::pair<const CCenter*, const CCenter*>> joins;
        // Each ring atom once per ring through it: room for every entry.
        m_atoms.reserve(index.AtomSlots());
        joins.reserve(index.AtomSlots());
        for (size_t i = 0; i < index.Rings().size(); ++i) {
            if (!index.IsOrdered(i))
                continue;
            const CCenter* pFirst = nullptr;
            for (const CCenter* pAtom : index.AtomsAt(i)) {
                if (!pAtom)
                    continue;
                m_atoms.push_back(pAtom);
                if (pFirst)
                    joins.emplace_back(pFirst, pAtom);
                else
                    pFirst = pAtom;
            }
        }
        // A sorted table of the ring atoms and their parents by position,
        // where a map would allocate once per atom on every read.
        std::sort(m_atoms.begin(), m_atoms.end(), std::less<const CCenter*>());
        m_atoms.erase(std::unique(m_atoms.begin(), m_atoms.end()), m_atoms.end());
        m_parent.resize(m_atoms.size());
        for (size_t i = 0; i < m_parent.size(); ++i)
            m_parent[i] = i;
        for (const auto& [pA, pB] : joins)
            Join(Slot(pA), Slot(pB));
        // Every atom points at its root, so later lookups take one step.
        for (size_t i = 0; i < m_parent.size(); ++i)
            m_parent[i] = Root(i);
    }

    // An atom of the list with a multiple bond also has a bond other than
    // single or aromatic to an atom outside its ring system.
    bool HasMultipleBondLeaving(const std::vector<CCenter*>& atoms) const
    {
        for (const CCenter* pAtom : atoms) {
            if (!pAtom)
                continue;
            const CBondsOf links(*pAtom);
            if (!HasMultipleBond(links))
                continue;
            const size_t root = Root(Slot(pAtom));
            for (const CLink* pLink : links) {
                const int type = pLink->m_bondType;
                const CCenter* pOther = pLink->OtherAtom(pAtom);
                if (type != CLink::kSingle && type != CLink::kAromatic &&
                    (!pOther || Root(Slot(pOther)) != root))
                    return true;
            }
        }
        return false;
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // The atom's position in the table; kNone for an atom of no ring.
    size_t Slot(const CCenter* pAtom) const
    {
        const auto found =
            std::lower_bound(m_atoms.begin(), m_atoms.end(), pAtom, std::less<const CCenter*>());
        return found != m_atoms.end() && *found == pAtom
                   ? static_cast<size_t>(found - m_atoms.begin())
                   : kNone;
    }

    size_t Root(size_t slot) const
    {
        if (slot == kNone)
            return kNone;
        while (m_parent[slot] != slot)
            slot = m_parent[slot];
        return slot;
    }

    void Join(size_t a, size_t b)
    {
        const size_t rootA = Root(a);
        const size_t rootB = Root(b);
        if (rootA != rootB)
            m_parent[rootB] = rootA;
    }

    std::vector<const CCenter*> m_atoms;
    std::vector<size_t> m_parent;
};

// Whether no other indexed ring passes through an atom of the ring at this
// position: the ring is a system of its own.
bool IsLoneRing(const CRingIndex& index, size_t position)
{
    for (const CCenter* pAtom : index.AtomsAt(position)) {
        if (!pAtom)
            continue;
        for (const size_t other : index.RingsThrough(pAtom))
            if (other != position)
                return false;
    }
    return true;
}

// The fused systems of the indexed rings (their marks at 0).  A lone ring's
// system is the ring: its atoms in ring order, each once, as the growth
// would gather them.
void PerceiveIndexedFusedSystems(const CRingIndex& index)
{
    const std::vector<CCycle*>& rings = index.Rings();
    int systemNumber = 0;
    std::vector<CCenter*> atomSet; // one buffer for every system
    atomSet.reserve(index.AtomSlots());
    for (size_t position = 0; position < rings.size(); ++position) {
        CCycle* pRing = rings[position];
        if (pRing->m_mark != 0)
            continue;
        atomSet.clear();
        ++systemNumber;
        const bool lone = IsLoneRing(index, position);
        if (lone) {
            pRing->m_mark = systemNumber;
            for (CCenter* pAtom : index.AtomsAt(position))
                if (pAtom && std::find(atomSet.begin(), atomSet.end(), pAtom) == atomSet.end())
                    atomSet.push_back(pAtom);
        } else {
            GrowIndexedRingSystem(index, *pRing, atomSet, systemNumber);
        }
        if (CSmiles::HasExternalMultipleBond(atomSet))
            continue;
        const CElectronCount count = CountElectrons(atomSet, ElectronRule::Fused);
        if (!count.complete || !count.IsAromatic())
            continue;
        if (lone) {
            MakeAromatic(*pRing);
            continue;
        }
        for (CCycle* pMember : IndexedSystemRings(index, atomSet, systemNumber))
            MakeAromatic(*pMember);
    }
}

// One pass over the indexed rings, each judged on its own; answers whether a
// bond changed.  Only bond types change: the index and the systems hold.
bool PerceiveIndexedSingleRings(const CRingIndex& index, const CRingSystems& systems)
{
    bool changed = false;
    const std::vector<CCycle*>& rings = index.Rings();
    for (size_t i = 0; i < rings.size(); ++i) {
        if (!index.IsOrdered(i) || !HasKekuleBond(*rings[i]) ||
            systems.HasMultipleBondLeaving(index.AtomsAt(i)))
            continue;
        const CElectronCount count = CountElectrons(index.AtomsAt(i), ElectronRule::Single);
        if (count.complete && count.IsAromatic() && MakeAromatic(*rings[i]))
            changed = true;
    }
    return changed;
}

void ResetRingMarks(CFragment& fragment)
{
    for (const auto& pMeta : fragment.m_metas)
        pMeta->m_mark = 0;
}

} // namespace

// The rings and their atoms do not change while the bond types do: one
// index serves the fused systems and every pass over the single rings.
bool CSmiles::PerceiveAromaticity(CFragment& fragment, bool updateFrames)
{
    ResetRingMarks(fragment);
    const CRingIndex index(fragment);
    PerceiveIndexedFusedSystems(index);
    if (updateFrames)
        fragment.UpdateLinks();
    const CRingSystems systems(index);
    bool changed = false;
    while ((changed = PerceiveIndexedSingleRings(index, systems))) {
        if (updateFrames)
            fragment.UpdateLinks();
    }
    if (updateFrames)
        fragment.UpdateLinks();
    return changed;
}

void CSmiles::PerceiveFusedSystems(CFragment& fragment, bool updateFrames)
{
    ResetRingMarks(fragment);
    PerceiveIndexedFusedSystems(CRingIndex(fragment));
    if (updateFrames)
        fragment.UpdateLinks();
}

bool CSmiles::PerceiveSingleRings(CFragment& fragment, bool updateFrames)
{
    const CRingIndex index(fragment);
    const bool changed = PerceiveIndexedSingleRings(index, CRingSystems(index));
    if (updateFrames)
        fragment.UpdateLinks();
    return changed;
}

// The ring list is indexed once; the growth then follows the shared atoms
// without recursion, so a sheet of thousands of fused rings neither exhausts
// the call stack nor rescans the list after every join.
bool CSmiles::GrowRingSystem(CFragment& fragment, CMeta& ring, std::vector<CCenter*>& atomSet,
                             int systemNumber)
{
    const CRingIndex index(fragment);
    return GrowIndexedRingSystem(index, ring, atomSet, systemNumber);
}

bool CSmiles::HasExternalMultipleBond(const std::vector<CCenter*>& atomSet)
{
    // A sorted copy answers membership without a node per atom; it is made
    // only when a bond other than single or aromatic asks.
    std::vector<const CCenter*> inSet;
    auto contains = [&inSet, &atomSet](const CCenter* pAtom) {
        if (inSet.empty()) {
            inSet.assign(atomSet.begin(), atomSet.end());
            std::sort(inSet.begin(), inSet.end());
        }
        return std::binary_search(inSet.begin(), inSet.end(), pAtom);
    };
    auto linkOf = [](const CEntity* pChild) {
        return pChild->IsClass(QV_BOND) ? static_cast<const CLink*>(pChild) : nullptr;
    };
    for (const CCenter* pAtom : atomSet) {
        if (!pAtom)
            continue;
        const auto& children = pAtom->Children();
        const bool multiple = std::any_of(children.begin(), children.end(), [&](const CEntity* p) {
            const CLink* pLink = linkOf(p);
            return pLink && IsMultiple(pLink->m_bondType);
        });
        if (!multiple)
            continue;
        for (const CEntity* pChild : children) {
            const CLink* pLink = linkOf(pChild);
            if (!pLink)
                continue;
            const int type = pLink->m_bondType;
            if (type != CLink::kSingle && type != CLink::kAromatic &&
                !contains(pLink->OtherAtom(pAtom)))
                return true;
        }
    }
    return false;
}

// Matched directly on each nitrogen (nitro first, so its N=O is aromatic
// before the N-oxide rule looks); a group already normalised no longer
// matches, so a second run changes nothing.
void CSmiles::NormalizeChargeSeparatedGroups(CFragment& fragment)
{
    for (auto normalize : {NormalizeNitro, NormalizeIsonitrile, NormalizeNOxide})
        for (const auto& pAtom : fragment.m_atoms)
            if (pAtom->m_element == 7)
                normalize(*pAtom);
}

void CSmiles::AssignImpliedCharges(CFragment& fragment)
{
    static const std::vector<uint32_t> kNitrogen = {0x40, 0x120, 0x200, 0x200010};
    static const std::vector<uint32_t> kOxygen = {0x110};
    static const std::vector<uint32_t> kSulfur = {0x110, 0x30};
    for (const auto& pAtom : fragment.m_atoms) {
        CCenter& atom = *pAtom;
        if (atom.IsFormalChargeSet() && atom.m_formalCharge != CFraction(0))
            continue;
        const uint32_t profile = atom.BondProfile();
        const bool implied =
            (atom.m_element == 7 && Contains(kNitrogen, profile) && !HasHydrogenNeighbor(atom)) ||
            (atom.m_element == 8 && Contains(kOxygen, profile)) ||
            (atom.m_element == 16 && Contains(kSulfur, profile));
        if (implied)
            atom.m_formalCharge = CFraction(1);
    }
}
