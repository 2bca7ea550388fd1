/*
 * Rewrites delocalised bonds of a fragment as single and double bonds with whole-number charges,
 * leaving the fragment itself unchanged. The constructor goes once over the atoms: a centroid may
 * resolve the aromatic ring it stands on, another atom its aromatic bonds to terminal oxygens or
 * sulfurs. The results go into tables keyed by the addresses of links and atoms; BondType and
 * Charge look there first and fall back on the model's own value. The resolving steps read through
 * the same two methods, so they see what earlier steps decided.
 */
#include "core/model/ExchangeForm.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/storage/EntityClass.h"

#include <vector>

namespace {

constexpr int kCarbon = 6;
constexpr int kNitrogen = 7;
constexpr int kOxygen = 8;
constexpr int kSulfur = 16;
constexpr size_t kCyclopentadienyl = 5;

// True for an oxygen or sulfur with exactly one neighbour; a hydroxyl oxygen, which has two, does
// not count.
bool IsTerminalChalcogen(const CCenter& atom)
{
    std::vector<CCenter*> neighbours;
    return (atom.m_element == kOxygen || atom.m_element == kSulfur) &&
           atom.GetNeighbors(neighbours) == 1;
}

// The atoms a ligand centre stands on, in ring order; empty unless they
// close one ring of aromatic bonds.
std::vector<const CCenter*> AromaticRing(const CCenter& ligandCentre)
{
    std::vector<const CCenter*> members;
    for (const CEntity* pParent : ligandCentre.Parents())
        if (pParent->IsClass(QV_ATOM))
            members.push_back(static_cast<const CCenter*>(pParent));
    if (members.size() < 3)
        return {};
    // The walk starts at the first atom parent and takes at each step the first unused member
    // joined by an aromatic bond, without backing up. A member that cannot be reached this way
    // makes the result empty.
    std::vector<const CCenter*> ring{members.front()};
    std::vector<bool> used(members.size(), false);
    used[0] = true;
    while (ring.size() < members.size()) {
        const CCenter* pNext = nullptr;
        for (size_t i = 0; i < members.size() && !pNext; ++i) {
            const CLink* pLink = ring.back()->FindLinkTo(members[i]);
            if (!used[i] && pLink && pLink->m_bondType == CLink::kAromatic) {
                used[i] = true;
                pNext = members[i];
            }
        }
        if (!pNext)
            return {};
        ring.push_back(pNext);
    }
    // So far the walk has shown a chain, not a ring. This check also lets ResolveLigandRing look
    // up the closing link without a null test.
    const CLink* pClosure = ring.back()->FindLinkTo(ring.front());
    if (!pClosure || pClosure->m_bondType != CLink::kAromatic)
        return {};
    return ring;
}

} // namespace

CExchangeForm::CExchangeForm(const CFragment& fragment)
{
    for (const auto& pAtom : fragment.m_atoms) {
        if (pAtom->IsCentroid())
            ResolveLigandRing(*pAtom);
        else
            ResolveTerminalGroup(*pAtom);
    }
}

int CExchangeForm::BondType(const CLink& link) const
{
    const auto found = m_bondTypes.find(&link);
    return found != m_bondTypes.end() ? found->second : link.m_bondType;
}

std::optional<int> CExchangeForm::Charge(const CCenter& atom) const
{
    // A charge assigned by this form wins over the one in the model.
    const auto found = m_charges.find(&atom);
    if (found != m_charges.end())
        return found->second;
    // A fractional charge such as 1/2 has a denominator other than 1 and counts as no charge.
    if (atom.IsFormalChargeSet() && atom.m_formalCharge.Denominator() == 1)
        return atom.m_formalCharge.Numerator();
    return std::nullopt;
}

bool CExchangeForm::SharesCharge(const CCenter& atom) const
{
    return m_sharing.count(&atom) != 0;
}

int CExchangeForm::ChargeOr(const CCenter& atom, int otherwise) const
{
    return Charge(atom).value_or(otherwise);
}

void CExchangeForm::ResolveTerminalGroup(const CCenter& centre)
{
    // Every atom comes here, and every atom of an aromatic ring carries two
    // aromatic bonds, but few carry two to a terminal oxygen or sulfur: the
    // others leave before any list is made.
    int terminalAromatic = 0;
    for (const CEntity* pChild : centre.Children()) {
        if (!pChild->IsClass(QV_BOND))
            continue;
        const CLink* pLink = static_cast<const CLink*>(pChild);
        if (pLink->m_bondType != CLink::kAromatic)
            continue;
        const CCenter* pOther = pLink->AtomA() == &centre ? pLink->AtomB() : pLink->AtomA();
        if (pOther && (pOther->m_element == kOxygen || pOther->m_element == kSulfur) &&
            IsTerminalChalcogen(*pOther))
            ++terminalAromatic;
    }
    if (terminalAromatic < 2)
        return;
    std::vector<CLink*> links;
    centre.GetLinks(links);
    std::vector<CLink*> terminal;
    for (CLink* pLink : links) {
        const CCenter* pOther = pLink->AtomA() == &centre ? pLink->AtomB() : pLink->AtomA();
        if (pLink->m_bondType == CLink::kAromatic && pOther && IsTerminalChalcogen(*pOther))
            terminal.push_back(pLink);
    }
    if (terminal.size() < 2)
        return;
    auto other = [&centre](const CLink* pLink) {
        return pLink->AtomA() == &centre ? pLink->AtomB() : pLink->AtomA();
    };
    // The double bond goes to an oxygen the model left uncharged, so that a
    // charge the model set stays on a single-bonded oxygen.
    CLink* pDouble = terminal.front();
    // When every terminal atom is negative, the first link keeps the double bond.
    for (CLink* pLink : terminal)
        if (ChargeOr(*other(pLink), 0) >= 0) {
            pDouble = pLink;
            break;
        }
    // A carboxylate without set charges becomes one double-bonded oxygen and one single-bonded
    // oxygen with -1. A whole-number charge that the model set is kept in place of the -1.
    for (CLink* pLink : terminal) {
        const CCenter& oxygen = *other(pLink);
        m_bondTypes[pLink] = pLink == pDouble ? CLink::kDouble : CLink::kSingle;
        m_sharing.insert(&oxygen);
        if (pLink != pDouble)
            m_charges[&oxygen] = ChargeOr(oxygen, -1);
    }
    // Counted after the loop above, because BondType must answer the rewritten types. A nitro
    // nitrogen gets 2 + 1 from its oxygens and 1 from its carbon, 4 in all, and so +1 unless it
    // has a charge already. A type outside single to triple counts as 1.
    int valence = 0;
    for (const CLink* pLink : links) {
        const int type = BondType(*pLink);
        valence += type >= CLink::kSingle && type <= CLink::kTriple ? type : 1;
    }
    if (centre.m_element == kNitrogen && valence == 4 && !Charge(centre))
        m_charges[&centre] = 1;
}

void CExchangeForm::ResolveLigandRing(const CCenter& ligandCentre)
{
    std::vector<CCenter*> neighbours;
    ligandCentre.GetNeighbors(neighbours);
    // With several metal neighbours the last one in the list is taken.
    const CCenter* pMetal = nullptr;
    for (const CCenter* pNeighbour : neighbours)
        if (pNeighbour->IsMetal())
            pMetal = pNeighbour;
    const std::vector<const CCenter*> ring = AromaticRing(ligandCentre);
    if (!pMetal || ring.size() != kCyclopentadienyl)
        return;
    // These checks come before the first write, so a ring is rewritten whole or not at all. Even a
    // set charge of 0 on a carbon leaves the ring as the model holds it.
    for (const CCenter* pAtom : ring)
        if (pAtom->m_element != kCarbon || Charge(*pAtom))
            return;
    // The carbon before the first single bond carries the ring's charge;
    // the bonds alternate from it.
    m_charges[ring.front()] = -1;
    // With five atoms, bonds 1 and 3 become double and bonds 0, 2 and 4 (the closing one) single.
    // Atoms 1 and 2 pair up, as do 3 and 4, and atom 0 is left with two single bonds and the -1.
    for (size_t i = 0; i < ring.size(); ++i) {
        const CLink* pLink = ring[i]->FindLinkTo(ring[(i + 1) % ring.size()]);
        m_bondTypes[pLink] = i % 2 == 1 && i + 1 < ring.size() ? CLink::kDouble : CLink::kSingle;
    }
    // Added to the charge the metal has so far: two such rings on an uncharged metal make it +2.
    m_charges[pMetal] = ChargeOr(*pMetal, 0) + 1;
}
