#include "core/formats/SybylTypes.h"

#include "core/model/Center.h"
#include "core/model/ExchangeForm.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/storage/StringHelpers.h"
#include "core/structure/Smiles.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct CSybylType
{
    const char* m_name;
    int m_element;
    int m_hybrid;
    const char* m_molLabel;
};

constexpr int kNamedTypes = 33; // codes 33 and 34 have no name
constexpr int kSybylCarboxylateOxygen = 32;
constexpr int kCarbon = 6;
constexpr int kLargestRing = 9;
constexpr int kSybylBondAromatic = 5;

constexpr CSybylType kSybylTypes[kSybylTypeCount] = {
    {"", 0, 0, ""},      {"C.3", 6, 4, "C"},  {"C.2", 6, 3, "C"},   {"C.ar", 6, 3, "C"},
    {"C.1", 6, 2, "C"},  {"N.3", 7, 4, "N"},  {"N.2", 7, 3, "N"},   {"N.1", 7, 2, "N"},
    {"O.3", 8, 4, "O"},  {"O.2", 8, 3, "O"},  {"S.3", 16, 4, "S"},  {"N.ar", 7, 3, "N"},
    {"P.3", 15, 4, "P"}, {"H", 1, 1, "H"},    {"Br", 35, 1, "Br"},  {"Cl", 17, 1, "Cl"},
    {"F", 9, 1, "F"},    {"I", 53, 1, "I"},   {"S.2", 16, 3, "S"},  {"N.pl3", 7, 3, "N"},
    {"LP", 0, 1, "LP"},  {"Na", 11, 1, "Na"}, {"K", 19, 1, "K"},    {"Ca", 20, 2, "Ca"},
    {"Li", 3, 1, "Li"},  {"Al", 13, 4, "Al"}, {"Du", 0, 0, "Du"},   {"Si", 14, 4, "Si"},
    {"N.am", 7, 3, "N"}, {"S.O", 16, 4, "S"}, {"S.O2", 16, 4, "S"}, {"N.4", 7, 4, "N"},
    {"O.co2", 8, 3, ""}, {"", 8, 3, ""},      {"", 6, 3, ""},
};

const char* const kBondNames[] = {"", "1", "2", "3", "am", "ar", "", "", "du", "un", "nc"};

// Bond counts of one atom by CLink type.
struct CBondCounts
{
    int m_all = 0;
    int m_single = 0;
    int m_double = 0;
    int m_triple = 0;
    int m_aromatic = 0;
};

CBondCounts CountBonds(const CCenter& atom)
{
    CBondCounts counts;
    counts.m_all = atom.CountLinksOfTypes(0xFF);
    counts.m_single = atom.CountLinksOfTypes(1 << CLink::kSingle);
    counts.m_double = atom.CountLinksOfTypes(1 << CLink::kDouble);
    counts.m_triple = atom.CountLinksOfTypes(1 << CLink::kTriple);
    counts.m_aromatic = atom.CountLinksOfTypes(1 << CLink::kAromatic);
    return counts;
}

bool IsTerminalOxygen(const CCenter* pAtom)
{
    return pAtom && pAtom->m_element == 8 && pAtom->CountLinksOfTypes(0xFF) == 1;
}

std::vector<CLink*> LinksOfType(const CCenter& atom, int type)
{
    std::vector<CLink*> links;
    atom.GetLinks(links);
    std::vector<CLink*> result;
    for (CLink* pLink : links)
        if (pLink->m_bondType == type)
            result.push_back(pLink);
    return result;
}

bool HasDoubleToTerminalOxygen(const CCenter& atom)
{
    for (CLink* pLink : LinksOfType(atom, CLink::kDouble))
        if (IsTerminalOxygen(pLink->OtherAtom(&atom)))
            return true;
    return false;
}

// A trigonal carbon with two single bonds and one double bond that carries a
// terminal oxygen: the carbonyl carbon of an amide.
bool IsAmideCarbon(const CCenter* pAtom)
{
    if (!pAtom || pAtom->m_element != 6 || pAtom->m_hybrid != 3)
        return false;
    const CBondCounts counts = CountBonds(*pAtom);
    return counts.m_all == 3 && counts.m_single == 2 && counts.m_double == 1 &&
           HasDoubleToTerminalOxygen(*pAtom);
}

bool IsAmideNitrogen(const CCenter& nitrogen)
{
    for (CLink* pLink : LinksOfType(nitrogen, CLink::kSingle))
        if (IsAmideCarbon(pLink->OtherAtom(&nitrogen)))
            return true;
    return false;
}

int SulfurType(const CCenter& atom, const CBondCounts& counts)
{
    if (atom.m_hybrid == 4 && counts.m_all == 4 && counts.m_single == 2 && counts.m_double == 2) {
        for (CLink* pLink : LinksOfType(atom, CLink::kDouble))
            if (!IsTerminalOxygen(pLink->OtherAtom(&atom)))
                return 0;
        return 30;
    }
    if (atom.m_hybrid == 4 && counts.m_all == 3 && counts.m_single == 2 && counts.m_double == 1) {
        const std::vector<CLink*> doubles = LinksOfType(atom, CLink::kDouble);
        return IsTerminalOxygen(doubles.front()->OtherAtom(&atom)) ? 29 : 0;
    }
    if (atom.m_hybrid == 4 && counts.m_all == 2 && counts.m_single == 2)
        return 10;
    if (counts.m_all == 1 && counts.m_double == 1)
        return 18;
    return 0;
}

int CarbonType(const CCenter& atom, const CBondCounts& c)
{
    if (c.m_all == 4 && atom.m_hybrid == 4 && c.m_single == 4)
        return 1;
    if (c.m_all == 3 && atom.m_hybrid == 3) {
        if (c.m_single == 2 && c.m_double == 1)
            return 2;
        if (c.m_single + c.m_aromatic == 3)
            return 3;
    }
    if (c.m_all == 2 && atom.m_hybrid == 2 && c.m_single == 1 && c.m_triple == 1)
        return 4;
    return 0;
}

int NitrogenType(const CCenter& atom, const CBondCounts& c)
{
    if (c.m_all == 4 && atom.m_hybrid == 4 && c.m_single == 4)
        return 31;
    if (c.m_all == 3 && atom.m_hybrid == 4 && c.m_single == 3)
        return 5;
    if (c.m_all == 3 && atom.m_hybrid == 3) {
        if (c.m_single == 1 && c.m_aromatic == 2)
            return 19;
        if (c.m_single == 3)
            return IsAmideNitrogen(atom) ? kSybylAmideNitrogen : 19;
    }
    if (c.m_all == 2) {
        if (c.m_single == 1 && c.m_double == 1)
            return 6;
        if (c.m_single + c.m_aromatic == 2)
            return 11;
    }
    if (c.m_all == 1 && c.m_triple == 1)
        return 7;
    return 0;
}

int OxygenType(const CCenter& atom, const CBondCounts& c)
{
    if (c.m_all == 2 && atom.m_hybrid == 4 && c.m_single == 2)
        return 8;
    if (c.m_all == 1 && (c.m_double == 1 || c.m_aromatic == 1))
        return 9;
    return 0;
}

// Elements typed by one single bond (hydrogen, halogens, alkali metals).
int MonovalentType(int element)
{
    switch (element) {
    case 1:
        return 13;
    case 3:
        return 24;
    case 9:
        return 16;
    case 11:
        return 21;
    case 17:
        return 15;
    case 19:
        return 22;
    case 35:
        return 14;
    case 53:
        return 17;
    default:
        return 0;
    }
}

// The type the element's row gives, or 0 when no condition matches.
int RowType(const CCenter& atom)
{
    const CBondCounts c = CountBonds(atom);
    const bool tetrahedralSingles = c.m_all == 4 && atom.m_hybrid == 4 && c.m_single == 4;
    switch (atom.m_element) {
    case 0:
        return kSybylDummy;
    case 6:
        return CarbonType(atom, c);
    case 7:
        return NitrogenType(atom, c);
    case 8:
        return OxygenType(atom, c);
    case 13:
        return tetrahedralSingles ? 25 : 0;
    case 14:
        return tetrahedralSingles ? 27 : 0;
    case 15:
        return atom.m_hybrid == 4 && (c.m_single == 3 || c.m_single == 4) ? 12 : 0;
    case 16:
        return SulfurType(atom, c);
    case 20:
        return c.m_all == 2 && atom.m_hybrid == 2 && c.m_single == 2 ? 23 : 0;
    default:
        return c.m_all == 1 && c.m_single == 1 ? MonovalentType(atom.m_element) : 0;
    }
}

// The types by bond counts alone, for atoms whose row has no matching
// condition (a hybrid code that does not fit the bonds, an ion without
// bonds, a furan oxygen): every atom of the organic elements and of the
// elements that have a type of their own gets a valid type.  0 for other
// elements and for atoms with bonds of other kinds than single, double,
// triple and aromatic.
int CarbonByBonds(const CBondCounts& c)
{
    if (c.m_triple > 0 || c.m_double > 1)
        return 4;
    if (c.m_aromatic > 0)
        return 3;
    return c.m_double > 0 ? 2 : 1;
}

int NitrogenByBonds(const CCenter& atom, const CBondCounts& c)
{
    if (c.m_triple > 0)
        return 7;
    if (c.m_aromatic > 0)
        return c.m_all == 2 ? 11 : 19;
    if (c.m_double > 0)
        return c.m_all <= 2 ? 6 : 19;
    if (c.m_all == 4)
        return 31;
    return atom.m_hybrid == 3 ? 19 : 5;
}

int SulfurByBonds(const CCenter& atom, const CBondCounts& c)
{
    int terminalOxygens = 0;
    for (CLink* pLink : LinksOfType(atom, CLink::kDouble))
        terminalOxygens += IsTerminalOxygen(pLink->OtherAtom(&atom)) ? 1 : 0;
    if (terminalOxygens >= 2)
        return 30;
    if (terminalOxygens == 1 && c.m_all >= 3)
        return 29;
    // An aromatic sulfur (thiophene) is typed as its oxygen analogue is: S.3.
    return c.m_double > 0 ? 18 : 10;
}

int TypeByBonds(const CCenter& atom)
{
    const CBondCounts c = CountBonds(atom);
    if (c.m_all != c.m_single + c.m_double + c.m_triple + c.m_aromatic)
        return 0;
    switch (atom.m_element) {
    case 6:
        return CarbonByBonds(c);
    case 7:
        return NitrogenByBonds(atom, c);
    case 8:
        return c.m_double > 0 || (c.m_aromatic == 1 && c.m_all == 1) ? 9 : 8;
    case 13:
        return 25;
    case 14:
        return 27;
    case 15:
        return 12;
    case 16:
        return SulfurByBonds(atom, c);
    case 20:
        return 23;
    default:
        return MonovalentType(atom.m_element);
    }
}

bool IsAmideLink(const CLink& link)
{
    const CCenter* pA = link.AtomA();
    const CCenter* pB = link.AtomB();
    if (!pA || !pB)
        return false;
    if (pB->m_sybylType == kSybylAmideNitrogen)
        std::swap(pA, pB);
    return pA->m_sybylType == kSybylAmideNitrogen && pB->m_sybylType == kSybylCarbon2 &&
           HasDoubleToTerminalOxygen(*pB);
}

int LinkCode(const CLink& link)
{
    switch (link.m_bondType) {
    case CLink::kSingle:
        return IsAmideLink(link) ? kSybylBondAmide : 1;
    case CLink::kDouble:
        return 2;
    case CLink::kTriple:
        return 3;
    case CLink::kAromatic:
        return 5;
    default:
        return kSybylBondUnknown;
    }
}

// A carboxylate drawn in one Kekule form, C(=O)O(-): its two oxygens, or
// none.
std::vector<CLink*> KekuleCarboxylateLinks(const CCenter& carbon)
{
    if (carbon.m_element != kCarbon)
        return {};
    std::vector<CLink*> links;
    carbon.GetLinks(links);
    CLink* pDouble = nullptr;
    CLink* pCharged = nullptr;
    for (CLink* pLink : links) {
        const CCenter* pOther = pLink->OtherAtom(&carbon);
        if (!IsTerminalOxygen(pOther))
            continue;
        if (pLink->m_bondType == CLink::kDouble && pOther->FormalChargeValue() == 0.0)
            pDouble = pLink;
        else if (pLink->m_bondType == CLink::kSingle && pOther->FormalChargeValue() == -1.0)
            pCharged = pLink;
    }
    if (pDouble == nullptr || pCharged == nullptr)
        return {};
    return {pDouble, pCharged};
}

// The types of the atoms and bonds of `fragment`, a copy of the model whose
// rings the perception made aromatic; the unmapped atoms and bonds counted.
void TypeCopy(CFragment& fragment, int& unmappedAtoms, int& unmappedBonds)
{
    for (const auto& pAtom : fragment.m_atoms)
        pAtom->m_sybylType = -pAtom->m_hybrid;
    for (const auto& pAtom : fragment.m_atoms) {
        if (const int type = RowType(*pAtom); type != 0)
            pAtom->m_sybylType = type;
        else if (const int byBonds = TypeByBonds(*pAtom); byBonds != 0)
            pAtom->m_sybylType = byBonds;
        if (pAtom->m_sybylType < 1)
            ++unmappedAtoms;
    }
    // The oxygens of a carboxylate or phosphate that share its charge are
    // O.co2 on a C.2 (or P.3), bonded "ar": readers make one of them C=O and
    // the other C-O(-).  A carboxylate the model holds as C(=O)O(-) is
    // written so too: an O.3 without its hydrogen reads back as a radical.
    const CExchangeForm form(fragment);
    std::vector<const CLink*> carboxylateLinks;
    for (const auto& pAtom : fragment.m_atoms) {
        for (CLink* pLink : KekuleCarboxylateLinks(*pAtom)) {
            carboxylateLinks.push_back(pLink);
            pLink->OtherAtom(pAtom.get())->m_sybylType = kSybylCarboxylateOxygen;
            pAtom->m_sybylType = kSybylCarbon2;
        }
        if (!form.SharesCharge(*pAtom))
            continue;
        pAtom->m_sybylType = kSybylCarboxylateOxygen;
        std::vector<CCenter*> centre;
        if (pAtom->GetNeighbors(centre) == 1 && centre[0]->m_element == kCarbon)
            centre[0]->m_sybylType = kSybylCarbon2;
    }
    for (const auto& pLink : fragment.m_links) {
        const bool carboxylate = std::find(carboxylateLinks.begin(), carboxylateLinks.end(),
                                           pLink.get()) != carboxylateLinks.end();
        pLink->m_sybylBondType = carboxylate ? kSybylBondAromatic : LinkCode(*pLink);
        if (pLink->m_sybylBondType == kSybylBondUnknown)
            ++unmappedBonds;
    }
}

} // namespace

int SybylTypeIndex(const std::string& name)
{
    for (int code = 0; code < kNamedTypes; ++code)
        if (EqualsNoCase(name, kSybylTypes[code].m_name))
            return code;
    return 0;
}

int SybylTypeElement(int code)
{
    return code >= 0 && code < kSybylTypeCount ? kSybylTypes[code].m_element : 0;
}

int SybylTypeHybrid(int code)
{
    if (code < 0)
        return code == INT32_MIN ? 0 : -code;
    return code < kSybylTypeCount ? kSybylTypes[code].m_hybrid : 0;
}

const char* SybylTypeName(int code)
{
    return code >= 0 && code < kNamedTypes ? kSybylTypes[code].m_name : "";
}

const char* SybylMolLabel(int code)
{
    return code >= 0 && code < kSybylTypeCount ? kSybylTypes[code].m_molLabel : "";
}

const char* SybylBondName(int code)
{
    const int count = static_cast<int>(sizeof(kBondNames) / sizeof(kBondNames[0]));
    return code >= 0 && code < count ? kBondNames[code] : "";
}

// A ring the model holds in a Kekule form is aromatic to the readers when
// it is typed C.ar or N.ar and bonded "ar" (they take C.2 and "1"/"2" for a
// ring of fixed double bonds): the typing runs on a copy whose rings the
// program's own perception made aromatic, and the model keeps its bonds.
int AssignSybylTypes(CGeometry& geometry, int& unmappedAtoms, int& unmappedBonds)
{
    unmappedAtoms = 0;
    unmappedBonds = 0;
    CFragment copy;
    copy.Assign(geometry);
    copy.PerceiveCycles(kLargestRing, false);
    CSmiles::PerceiveAromaticity(copy, false);
    TypeCopy(copy, unmappedAtoms, unmappedBonds);
    for (size_t i = 0; i < geometry.m_atoms.size(); ++i)
        geometry.m_atoms[i]->m_sybylType = copy.m_atoms[i]->m_sybylType;
    for (size_t i = 0; i < geometry.m_links.size(); ++i)
        geometry.m_links[i]->m_sybylBondType = copy.m_links[i]->m_sybylBondType;
    return unmappedAtoms + unmappedBonds;
}

int HybridFromNeighbourCount(const CCenter& atom)
{
    constexpr int kCrowded = 7;
    constexpr int kCrowdedHybrid = 50;
    std::vector<CCenter*> neighbors;
    const int count = atom.GetNeighbors(neighbors);
    return count >= kCrowded ? kCrowdedHybrid : count;
}
