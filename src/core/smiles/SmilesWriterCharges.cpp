#include "core/smiles/SmilesWriter.h"

#include "core/model/Center.h"
#include "core/model/ExchangeForm.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/storage/EntityClass.h"

#include <optional>
#include <utility>
#include <vector>

namespace {

// Room for the bonds of most atoms, so that the list grows once.
constexpr size_t kUsualBonds = 8;

// Into the caller's list, so that one list serves every atom.
const std::vector<CLink*>& BondsOf(const CCenter& atom, std::vector<CLink*>& bonds)
{
    bonds.clear();
    for (CEntity* pChild : atom.Children())
        if (pChild->IsClass(QV_BOND))
            bonds.push_back(static_cast<CLink*>(pChild));
    return bonds;
}

// The far atom of the bond when it is an uncharged atom of the element with
// this one bond and nothing else.
CCenter* TerminalAtom(const CLink& link, const CCenter& from, int element)
{
    CCenter* pOther = link.OtherAtom(&from);
    if (!pOther || pOther->m_element != element || pOther->FormalCharge().Numerator() != 0 ||
        pOther->CountLinksOfTypes(255) != 1)
        return nullptr;
    return pOther;
}

// Twice the bond valence of the atom, an aromatic bond counting three halves.
int DoubledValence(const std::vector<CLink*>& bonds)
{
    int valence = 0;
    for (const CLink* pLink : bonds) {
        switch (pLink->m_bondType) {
        case CLink::kSingle:
            valence += 2;
            break;
        case CLink::kDouble:
            valence += 4;
            break;
        case CLink::kTriple:
            valence += 6;
            break;
        case CLink::kAromatic:
            valence += 3;
            break;
        default:
            break;
        }
    }
    return valence;
}

bool IsUnchargedNitrogen(const CCenter& atom)
{
    return atom.m_element == 7 && atom.FormalCharge().Numerator() == 0;
}

// Carboxylates, phosphates and nitro groups that the program keeps with
// shared (aromatic) bonds to their terminal oxygens take the Kekule form and
// charges in which every exchange with other programs writes them.
void ResolveSharedBonds(CFragment& copy)
{
    std::vector<std::pair<CLink*, int>> bondTypes;
    std::vector<std::pair<CCenter*, int>> charges;
    {
        const CExchangeForm form(copy);
        std::vector<CLink*> list;
        list.reserve(kUsualBonds);
        for (const auto& pAtom : copy.m_atoms) {
            if (!form.SharesCharge(*pAtom))
                continue;
            for (CLink* pLink : BondsOf(*pAtom, list)) {
                bondTypes.emplace_back(pLink, form.BondType(*pLink));
                if (CCenter* pCentre = pLink->OtherAtom(pAtom.get()))
                    if (const std::optional<int> charge = form.Charge(*pCentre))
                        charges.emplace_back(pCentre, *charge);
            }
            if (const std::optional<int> charge = form.Charge(*pAtom))
                charges.emplace_back(pAtom.get(), *charge);
        }
    }
    for (const auto& [pLink, type] : bondTypes)
        pLink->m_bondType = type;
    for (const auto& [pAtom, charge] : charges)
        pAtom->m_formalCharge = CFraction(charge);
}

} // namespace

// Nitro groups and N-oxides may come with five bonds on the nitrogen
// (N(=O)=O, O=N1=CC=CC=C1); they take the form that the charge-separated
// ones normalise to, so both spellings give one text.
void CSmilesWriter::NormalizePentavalentNitrogen(CFragment& copy)
{
    std::vector<CLink*> list;
    list.reserve(kUsualBonds);
    for (const auto& pAtom : copy.m_atoms) {
        if (!IsUnchargedNitrogen(*pAtom))
            continue;
        const std::vector<CLink*>& bonds = BondsOf(*pAtom, list);
        if (DoubledValence(bonds) != 10)
            continue;
        std::vector<CLink*> toOxygen;
        for (CLink* pLink : bonds)
            if (pLink->m_bondType == CLink::kDouble && TerminalAtom(*pLink, *pAtom, 8))
                toOxygen.push_back(pLink);
        if (toOxygen.size() == 2) {
            for (CLink* pLink : toOxygen)
                pLink->m_bondType = CLink::kAromatic;
        } else if (toOxygen.size() == 1) {
            toOxygen.front()->m_bondType = CLink::kSingle;
        }
    }
}

// Other programs know carboxylates, phosphates, nitro groups, N-oxides and
// isonitriles only with separated charges: the forms the program keeps
// uncharged get them back.
// An N-oxide without charges reads as a radical pair (or a five-bonded
// nitrogen) in any text, so both dialects write its charges.
void CSmilesWriter::SeparateGroupCharges(CFragment& copy, bool allGroups)
{
    const CFraction plus(1);
    const CFraction minus(-1);
    if (allGroups)
        ResolveSharedBonds(copy);
    std::vector<CLink*> list;
    list.reserve(kUsualBonds);
    for (const auto& pAtom : copy.m_atoms) {
        if (!IsUnchargedNitrogen(*pAtom))
            continue;
        const std::vector<CLink*>& bonds = BondsOf(*pAtom, list);
        int nitroOxygens = 0;
        for (CLink* pLink : bonds)
            if (pLink->m_bondType == CLink::kAromatic && TerminalAtom(*pLink, *pAtom, 8))
                ++nitroOxygens;
        // The program's own dialect keeps a nitro group's shared bonds
        // (the other one has resolved them above).
        if (nitroOxygens == 2)
            continue;
        const int valence = DoubledValence(bonds);
        for (CLink* pLink : bonds) {
            CCenter* pOxide = pLink->m_bondType == CLink::kSingle && valence == 8
                                  ? TerminalAtom(*pLink, *pAtom, 8)
                                  : nullptr;
            CCenter* pCarbon = allGroups && pLink->m_bondType == CLink::kTriple && valence == 8 &&
                                       bonds.size() == 2
                                   ? TerminalAtom(*pLink, *pAtom, 6)
                                   : nullptr;
            if (CCenter* pPartner = pOxide ? pOxide : pCarbon) {
                pAtom->m_formalCharge = plus;
                pPartner->m_formalCharge = minus;
                break;
            }
        }
    }
}
