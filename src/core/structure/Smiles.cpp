// Completion of a parsed SMILES connection table: rings, hybrids, bond
// orders of unmarked bonds, hydrogens and double-bond geometry.
#include "core/structure/Smiles.h"

#include "core/model/AdjustUnfilledValence.h"
#include "core/model/Center.h"
#include "core/model/Cycle.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Measurement.h"
#include "core/structure/SmilesSupport.h"
#include "platform/Assert.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_set>

namespace {

constexpr uint32_t kSingleBond = 0x10;
constexpr uint32_t kOneUnspecified = 0x10000000;
constexpr uint32_t kTwoUnspecified = 0x20000000;
constexpr uint32_t kSingleAndUnspecified = 0x10000010;

using ProfileSet = std::initializer_list<uint32_t>;
const ProfileSet kS1 = {0x10000100, 0x10001000, 0x20000100, 0x10000110, 0x10200000};
const ProfileSet kS2 = {0x20000011, 0x20000000, 0x30000000, 0x20000010, 0x10000100,
                        0x20000100, 0x10000110, 0x20100000, 0x10200000};
const ProfileSet kS3 = {0x10000012, 0x10000000, 0x10000010, 0x10000020};
const ProfileSet kS4 = {0x10000000, 0x20000000, 0x30000000, 0x10000010, 0x20000010, 0x10000020};
const ProfileSet kS5 = {0x10000001, 0x10000021, 0x10000101, 0x10100000, 0x10100010};
const ProfileSet kS6 = {0x10000001, 0x10000002, 0x10000011, 0x20000001, 0x20000000,
                        0x30000000, 0x20000010, 0x10100000, 0x20100000, 0x10100010};
const ProfileSet kS7 = {0x30000000, 0x20000010, 0x10000020};
const ProfileSet kS8 = {0x10000002, 0x20000001, 0x10100000, 0x20000000};
const ProfileSet kS9 = {0x20000000, 0x10000010, 0x10000000};

bool In(uint32_t profile, ProfileSet set)
{
    return std::find(set.begin(), set.end(), profile) != set.end();
}

// The number of bonds of code t in a profile.
int Nibble(uint32_t profile, int t)
{
    return static_cast<int>((profile >> (4 * t)) & 0xF);
}

// The atom kinds of the bond rules.
enum class Kind
{
    C,
    N,
    O,
    S,
    Blank,
    X4,
    C2,
    N2,
    Halogen
};

Kind TrigonalKind(const CCenter& atom)
{
    switch (atom.m_element) {
    case 6:
        return Kind::C;
    case 7:
        return Kind::N;
    case 8:
        return Kind::O;
    case 16:
        return Kind::S;
    default:
        return Kind::Blank;
    }
}

Kind PartnerKind(const CCenter& atom)
{
    const int e = atom.m_element;
    switch (atom.m_hybrid) {
    case 3:
        return TrigonalKind(atom);
    case 4:
        return Kind::X4;
    case 2:
        return e == 6 ? Kind::C2 : e == 7 ? Kind::N2 : Kind::Blank;
    case 1:
        return e == 9 || e == 17 || e == 35 || e == 53 ? Kind::Halogen : Kind::Blank;
    default:
        return Kind::Blank;
    }
}

int CountBonds(const CCenter& atom)
{
    return atom.CountLinksOfTypes(255);
}

std::vector<CLink*> LinksOf(const CCenter& atom)
{
    std::vector<CLink*> links;
    atom.GetLinks(links);
    return links;
}

double Dihedral(const CCenter& d, const CCenter& a, const CCenter& b, const CCenter& e)
{
    double value = 0.0;
    DihedralValue(&d, &a, &b, &e, &value);
    return value;
}

// How far (degrees) a marked double bond may stand from flat cis or trans
// before its marks turn it.
constexpr double kLargestDoubleBondTwist = 30.0;

// The pairs of atoms joined by a bond or an atom relation that no ring
// passes through, found once for a pass of turns about bonds: walking round
// a large ring to learn that a bond of it cannot turn costs the whole ring,
// for every double bond of the ring.
class CTurnableRelations
{
public:
    explicit CTurnableRelations(const CFragment& fragment) : m_positions(fragment.m_atoms)
    {
        std::vector<std::vector<size_t>> neighbours(fragment.m_atoms.size());
        std::vector<CCenter*> connected;
        for (size_t i = 0; i < fragment.m_atoms.size(); ++i) {
            fragment.m_atoms[i]->GetConnectedAtoms(connected);
            for (const CCenter* pOther : connected) {
                const size_t k = m_positions.Find(pOther);
                if (k != CAtomPositions::kNone && k != i &&
                    std::find(neighbours[i].begin(), neighbours[i].end(), k) == neighbours[i].end())
                    neighbours[i].push_back(k);
            }
        }
        m_bridges = SmilesBridgeBonds(neighbours);
    }

    // Whether no ring passes through the relation of A and B.
    bool Turnable(const CCenter& atomA, const CCenter& atomB) const
    {
        const size_t a = m_positions.Find(&atomA);
        const size_t b = m_positions.Find(&atomB);
        return a != CAtomPositions::kNone && b != CAtomPositions::kNone &&
               std::binary_search(m_bridges.begin(), m_bridges.end(),
                                  std::make_pair(std::min(a, b), std::max(a, b)));
    }

private:
    CAtomPositions m_positions;
    std::vector<std::pair<size_t, size_t>> m_bridges; // sorted
};

// Rotates the atoms on B's side of the bond A-B about the axis A -> B,
// leaving the bonds' frames to the caller.  Nothing moves when the side
// reaches A again (a ring bond): answers false.
bool RotateSide(CFragment& fragment, const CTurnableRelations& relations, CCenter& atomA,
                CCenter& atomB, double degrees)
{
    if (!relations.Turnable(atomA, atomB))
        return false;
    std::vector<CCenter*> side = {&atomB};
    std::unordered_set<const CCenter*> seen = {&atomA, &atomB};
    for (size_t i = 0; i < side.size(); ++i) {
        std::vector<CCenter*> neighbors;
        side[i]->GetConnectedAtoms(neighbors);
        for (CCenter* pNext : neighbors) {
            if (pNext == &atomA && side[i] != &atomB)
                return false;
            if (seen.insert(pNext).second)
                side.push_back(pNext);
        }
    }
    // A ligand centre follows its parents.
    side.erase(std::remove_if(side.begin(), side.end(),
                              [](const CCenter* p) { return p->NumberOfParents() > 0; }),
               side.end());
    fragment.TurnAtoms(&atomA, &atomB, degrees, side);
    return true;
}

} // namespace

bool CSmiles::InSmallRing(const CLink& link)
{
    for (const CEntity* pChild : link.Children()) {
        if (!pChild->IsClass(QV_CYCLE))
            continue;
        std::vector<CCenter*> atoms;
        static_cast<const CCycle*>(pChild)->GetOrderedAtoms(atoms);
        if (atoms.size() < 8)
            return true;
    }
    return false;
}

namespace {

// A double bond of a large ring turned half round: B's other neighbours,
// with their hydrogens, go to the other side of the bond.  The ring bonds
// beyond them are left broken for the relaxation to close; the bonds' frames
// are left to the caller.
void FlipRingDoubleBond(CFragment& fragment, CCenter& atomA, CCenter& atomB)
{
    std::vector<CCenter*> side;
    std::vector<CCenter*> neighbours;
    atomB.GetNeighbors(neighbours);
    for (CCenter* pNext : neighbours) {
        if (pNext == &atomA)
            continue;
        side.push_back(pNext);
        std::vector<CCenter*> beyond;
        pNext->GetNeighbors(beyond);
        for (CCenter* pLeaf : beyond)
            if (pLeaf->m_element == 1 && LinksOf(*pLeaf).size() == 1)
                side.push_back(pLeaf);
    }
    fragment.TurnAtoms(&atomA, &atomB, 180.0, side);
}

// The first bond of an atom other than `except` that carries a direction mark.
CLink* MarkedBond(const CCenter& atom, const CLink* except)
{
    for (CLink* pLink : LinksOf(atom))
        if (pLink != except && (pLink->m_directionMark == CSmiles::kMarkSlash ||
                                pLink->m_directionMark == CSmiles::kMarkBackslash))
            return pLink;
    return nullptr;
}

// The valences an atom written outside brackets may take, lowest first;
// empty for elements that are never written so.
const std::vector<int>& OrganicValences(int element)
{
    static const std::vector<int> kNone;
    static const std::vector<int> kBoron = {3};
    static const std::vector<int> kCarbon = {4};
    static const std::vector<int> kNitrogen = {3, 5};
    static const std::vector<int> kOxygen = {2};
    static const std::vector<int> kSulfur = {2, 4, 6};
    static const std::vector<int> kHalogen = {1};
    switch (element) {
    case 5:
        return kBoron;
    case 6:
        return kCarbon;
    case 7:
    case 15:
        return kNitrogen;
    case 8:
        return kOxygen;
    case 16:
        return kSulfur;
    case 9:
    case 17:
    case 35:
    case 53:
        return kHalogen;
    default:
        return kNone;
    }
}

// One hydrogen in the direction that keeps farthest from the atom's bonds.
void AddHydrogenAwayFromBonds(CCenter& atom, CreatedEntities& created, CEntityArena* pArena)
{
    std::array<double, 3> centre{};
    atom.GetPosition(centre.data());
    std::vector<std::array<double, 3>> bonds;
    for (const CLink* pLink : LinksOf(atom)) {
        const CCenter* pOther = pLink->OtherAtom(&atom);
        if (!pOther)
            continue;
        std::array<double, 3> d{};
        pOther->GetPosition(d.data());
        for (size_t k = 0; k < 3; ++k)
            d[k] -= centre[k];
        if (normalizeVector3d(d.data()) != 0)
            bonds.push_back(d);
    }
    std::array<double, 3> best = {1.0, 0.0, 0.0};
    double bestCosine = 2.0;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            for (int z = -1; z <= 1; ++z) {
                std::array<double, 3> d = {static_cast<double>(x), static_cast<double>(y),
                                           static_cast<double>(z)};
                if (normalizeVector3d(d.data()) == 0)
                    continue;
                double closest = -1.0;
                for (const auto& b : bonds)
                    closest = std::max(closest, dotProduct3d(d.data(), b.data()));
                if (closest < bestCosine - 1e-9) {
                    bestCosine = closest;
                    best = d;
                }
            }
    std::unique_ptr<CCenter> pHydrogen(
        new (pArena) CCenter(std::string(), 1, 1, 0, 0, atom.m_segment, 1, -1, centre[0] + best[0],
                             centre[1] + best[1], centre[2] + best[2]));
    pHydrogen->SetModelWord(atom.GetModel());
    std::unique_ptr<CLink> pLink(
        new (pArena) CLink(std::string(), &atom, pHydrogen.get(), CLink::kSingle, -1));
    pLink->SetModelWord(atom.GetModel());
    CLink* pLinkView = pLink.get();
    created.push_back(std::move(pHydrogen));
    created.push_back(std::move(pLink));
    AdjustUnfilledValence(pLinkView, nullptr, 0.0);
}

} // namespace

CLink* CSmiles::AddBond(CFragment& fragment, CCenter* pAtomA, CCenter* pAtomB, int code)
{
    CLink* pLink = fragment.AddLink(pAtomA, pAtomB, kUnspecified);
    SetBondCode(*pLink, code);
    return pLink;
}

void CSmiles::SetBondCode(CLink& link, int code)
{
    if (code == kMarkBackslash || code == kMarkSlash) {
        link.m_bondType = CLink::kSingle;
        link.m_directionMark = code;
    } else {
        link.m_bondType = code;
        link.m_directionMark = 0;
    }
}

CLink* CSmiles::LinkBetween(const CCenter* pAtomP, const CCenter* pAtomQ)
{
    if (!pAtomP || !pAtomQ)
        return nullptr;
    for (CLink* pLink : LinksOf(*pAtomQ))
        if (pLink->OtherAtom(pAtomQ) == pAtomP)
            return pLink;
    return nullptr;
}

int CSmiles::PerceiveRings(CFragment& fragment)
{
    return PerceiveRings(fragment, fragment.FindBridges());
}

int CSmiles::PerceiveRings(CFragment& fragment, const std::vector<bool>& bridges)
{
    return PerceiveSmallRings(fragment, 9, bridges);
}

void CSmiles::AssignHybrids(CFragment& fragment)
{
    for (const auto& pAtom : fragment.m_atoms) {
        CCenter& atom = *pAtom;
        if (atom.m_hybrid != 0)
            continue;
        const uint32_t profile = atom.BondProfile();
        const bool doubleOrAromatic = Nibble(profile, 2) > 0 || Nibble(profile, 5) > 0;
        switch (atom.m_element) {
        case 1:
            atom.m_hybrid = profile == kSingleBond ? 1 : 4;
            break;
        case 5:
        case 8:
            atom.m_hybrid = 3;
            break;
        case 6:
            atom.m_hybrid = Nibble(profile, 3) > 0 ? 2 : doubleOrAromatic ? 3 : 4;
            break;
        case 7: {
            atom.m_hybrid = 4;
            if (doubleOrAromatic) {
                atom.m_hybrid = 3;
            } else if ((profile & ~0xF0u) == 0) {
                if (const CMeta* pRing = atom.FirstCycle()) {
                    std::vector<CCenter*> ring;
                    static_cast<const CCycle*>(pRing)->GetOrderedAtoms(ring);
                    const bool flat = std::all_of(ring.begin(), ring.end(), [](const CCenter* p) {
                        return p && (p->m_hybrid == 0 || p->m_hybrid == 3);
                    });
                    atom.m_hybrid = flat ? 3 : 4;
                }
            }
            break;
        }
        case 9:
        case 17:
        case 35:
        case 53:
            atom.m_hybrid = 1;
            break;
        case 16:
            atom.m_hybrid = profile == 0x20 || profile == 0x200000 ? 3 : 4;
            break;
        default:
            atom.m_hybrid = 4;
            break;
        }
    }
}

void CSmiles::AssignAromaticSystems(CFragment& fragment)
{
    const CRingIndex index(fragment);
    const std::vector<CCycle*>& rings = index.Rings();
    for (CCycle* pRing : rings)
        pRing->m_mark = 0;
    int systemNumber = 0;
    for (CCycle* pRing : rings) {
        if (pRing->m_mark != 0)
            continue;
        std::vector<CCenter*> atomSet;
        GrowIndexedRingSystem(index, *pRing, atomSet, ++systemNumber);
        const CElectronCount count = CountElectrons(atomSet, ElectronRule::Completion);
        if (!count.complete || !count.IsAromatic())
            continue;
        for (CCycle* pMember : IndexedSystemRings(index, atomSet, systemNumber)) {
            std::vector<CLink*> links;
            pMember->GetLinks(links);
            const bool open = std::all_of(links.begin(), links.end(), [](const CLink* p) {
                return p->m_bondType == kUnspecified || p->m_bondType == CLink::kAromatic;
            });
            if (open)
                for (CLink* pLink : links)
                    pLink->m_bondType = CLink::kAromatic;
        }
    }
}

void CSmiles::AssignIsolatedRings(CFragment& fragment)
{
    for (CCycle* pRing : RingsOf(fragment)) {
        if (!pRing->IsIsolated())
            continue;
        std::vector<CCenter*> atoms;
        std::vector<CLink*> links;
        if (!pRing->GetOrderedAtoms(atoms) || !pRing->GetLinks(links))
            continue;
        const CElectronCount count = CountElectrons(atoms, ElectronRule::Completion);
        if (!count.complete || count.boron || count.electrons < CFraction(2))
            continue;
        auto all = [&links](auto test) { return std::all_of(links.begin(), links.end(), test); };
        if (count.IsAromatic()) {
            if (all([](const CLink* p) {
                    return p->m_bondType == kUnspecified || p->m_bondType == CLink::kAromatic;
                }))
                for (CLink* pLink : links)
                    pLink->m_bondType = CLink::kAromatic;
        } else if (atoms.size() % 2 == 0 && !count.oxygen &&
                   all([](const CLink* p) { return p->m_bondType == kUnspecified; })) {
            for (size_t i = 0; i < links.size(); ++i)
                links[i]->m_bondType = i % 2 == 0 ? CLink::kSingle : CLink::kDouble;
        }
    }
}

void CSmiles::ResolveUnspecifiedBonds(CFragment& fragment)
{
    bool changed = true;
    while (changed) {
        changed = false;
        for (const auto& pLink : fragment.m_links) {
            if (pLink->m_bondType != kUnspecified)
                continue;
            CCenter* pP = pLink->AtomA();
            CCenter* pQ = pLink->AtomB();
            if (!pP || !pQ)
                continue;
            int decided = 0;
            if (pP->m_hybrid == 3)
                decided = ResolveBond(*pLink, *pP, *pQ);
            if (decided == 0 && pQ->m_hybrid == 3)
                decided = ResolveBond(*pLink, *pQ, *pP);
            changed = changed || decided != 0;
        }
    }
}

int CSmiles::ResolveBond(CLink& link, CCenter& atomA, CCenter& atomB)
{
    if (atomA.m_hybrid != 3)
        FailAssertion("Smiles.cpp", __LINE__, "pAtomA->m_type == 3");
    const Kind kA = TrigonalKind(atomA);
    const Kind kB = PartnerKind(atomB);
    const uint32_t pA = atomA.BondProfile();
    const uint32_t pB = atomB.BondProfile();
    const uint32_t hA = ExtendedProfile(atomA);
    const uint32_t hB = ExtendedProfile(atomB);
    const int rawA = atomA.m_hydrogenCount;
    const int rawB = atomB.m_hydrogenCount;
    int decided = 0;
    auto set = [&link, &decided](int type) {
        link.m_bondType = type;
        decided = 1 << (4 * type);
    };
    if (kA == Kind::C && kB == Kind::C) {
        if (IsOpenDonor(atomA) && In(pB, kS4))
            set(CLink::kDouble);
        else if (In(hA, kS5) && In(pB, kS6))
            set(CLink::kAromatic);
        else if (IsOpenAcceptor(atomA) && In(hB, kS2))
            set(CLink::kSingle);
    } else if (kA == Kind::N && kB == Kind::C) {
        if (In(pA, kS9) && IsOpenDonor(atomB))
            set(CLink::kDouble);
        else if (In(hA, kS7) && In(hB, kS2))
            set(CLink::kSingle);
        else if (hA == kSingleAndUnspecified && In(pB, kS4))
            set(CLink::kDouble);
    } else if (kA == Kind::C && kB == Kind::N) {
        if (In(hA, kS5) && In(pB, kS8))
            set(CLink::kAromatic);
        else if (IsOpenDonor(atomA) && In(pB, kS9))
            set(CLink::kDouble);
        else if (In(hA, kS2) && In(hB, kS7))
            set(CLink::kSingle);
        else if (In(pA, kS4) && hB == kSingleAndUnspecified)
            set(CLink::kDouble);
    } else if (kA == Kind::N && kB == Kind::N) {
        if (In(hA, kS7) || In(hB, kS7)) {
            set(CLink::kSingle);
        } else if (hA == kSingleAndUnspecified && In(pB, kS9)) {
            set(CLink::kDouble);
        } else if (rawA == 0 && rawB == 0 && pA == kOneUnspecified && pB == kTwoUnspecified) {
            set(CLink::kDouble);
            atomA.m_hybrid = 1;
            atomB.m_hybrid = 2;
        } else if (rawA == 0 && rawB == 0 && pA == kTwoUnspecified && pB == kOneUnspecified) {
            set(CLink::kDouble);
            atomA.m_hybrid = 2;
            atomB.m_hybrid = 1;
        }
    } else if (kA == Kind::N && kB == Kind::N2) {
        if (rawB == 0 && pB == 0x10000100 && pA == kTwoUnspecified)
            set(CLink::kDouble);
    } else if (kA == Kind::C && kB == Kind::C2) {
        if (In(hA, kS2) && pB == 0x10001000)
            set(CLink::kSingle);
    } else if (kA == Kind::O || kA == Kind::S || kB == Kind::O || kB == Kind::S || kB == Kind::X4) {
        set(CLink::kSingle);
    } else if (kB == Kind::Halogen && pB == kOneUnspecified) {
        set(CLink::kSingle);
    }
    return decided;
}

void CSmiles::SingleAtTetrahedral(CFragment& fragment)
{
    for (const auto& pLink : fragment.m_links) {
        const CCenter* pA = pLink->AtomA();
        const CCenter* pB = pLink->AtomB();
        if (pLink->m_bondType == kUnspecified &&
            ((pA && pA->m_hybrid == 4) || (pB && pB->m_hybrid == 4)))
            pLink->m_bondType = CLink::kSingle;
    }
}

bool CSmiles::ForceFirstUnspecified(CFragment& fragment)
{
    for (const auto& pLink : fragment.m_links) {
        if (pLink->m_bondType >= kUnspecified) {
            pLink->m_bondType = CLink::kSingle;
            return true;
        }
    }
    return false;
}

namespace {

// The hybrid code of an atom of more than six bonds.
constexpr int kHybridAboveSix = 50;

// The connection-table side of the hydrogen filling, for reads that place
// nothing: count hydrogens with their bonds, each at the atom's position,
// from the fragment's arena when it has one (null: the heap).
void AddUnplacedHydrogenAtoms(CCenter& atom, int count, CreatedEntities& created,
                              CEntityArena* pArena)
{
    double position[3];
    atom.GetPosition(position);
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CCenter> pHydrogen(new (pArena)
                                               CCenter(std::string(), 1, 1, 0, 0, atom.m_segment, 1,
                                                       -1, position[0], position[1], position[2]));
        pHydrogen->SetModelWord(atom.GetModel());
        std::unique_ptr<CLink> pLink(
            new (pArena) CLink(std::string(), &atom, pHydrogen.get(), CLink::kSingle, -1));
        pLink->SetModelWord(atom.GetModel());
        created.push_back(std::move(pHydrogen));
        created.push_back(std::move(pLink));
    }
}

void AddUnplacedWrittenHydrogens(CCenter& atom, int count, CreatedEntities& created,
                                 CEntityArena* pArena)
{
    // The hybrid AddWrittenHydrogens leaves.
    if (atom.m_hybrid == 3 && CountBonds(atom) + count > 3 && Nibble(atom.BondProfile(), 0) == 0)
        atom.m_hybrid = 4;
    AddUnplacedHydrogenAtoms(atom, count, created, pArena);
}

int AddUnplacedImpliedHydrogens(CCenter& atom, CreatedEntities& created, CEntityArena* pArena)
{
    const int wanted = CSmiles::ImpliedHydrogenCount(atom);
    int toAdd = 0;
    int excess = 0;
    int kind = 0;
    atom.CountOpenValences(toAdd, excess, kind, atom.m_hybrid);
    if (wanted >= 0 && wanted != toAdd) {
        AddUnplacedWrittenHydrogens(atom, wanted, created, pArena);
        return wanted;
    }
    // What FillFreeValences adds: nothing to a centroid, else the open valences.
    if (atom.IsCentroid() || toAdd <= 0)
        toAdd = 0;
    AddUnplacedHydrogenAtoms(atom, toAdd, created, pArena);
    if (atom.m_hybrid == 0) {
        const int bonds = atom.CountLinksOfTypes(255);
        atom.m_hybrid = bonds > 6 ? kHybridAboveSix : bonds;
    }
    return toAdd;
}

} // namespace

int CSmiles::AddHydrogens(CFragment& fragment, bool place)
{
    CreatedEntities created;
    int added = 0;
    const size_t existing = fragment.m_atoms.size();
    for (size_t i = 0; i < existing; ++i) {
        CCenter& atom = *fragment.m_atoms[i];
        const int count = atom.m_hydrogenCount;
        const bool uncharged = !atom.IsFormalChargeSet() || atom.m_formalCharge == CFraction(0);
        if (uncharged && count == -1) {
            added += place ? AddImpliedHydrogens(atom, created, fragment.m_pArena)
                           : AddUnplacedImpliedHydrogens(atom, created, fragment.m_pArena);
        } else if (count > 0) {
            if (place)
                AddWrittenHydrogens(atom, count, created, fragment.m_pArena);
            else
                AddUnplacedWrittenHydrogens(atom, count, created, fragment.m_pArena);
            atom.m_hydrogenCount = 0;
        }
    }
    // Written and implied hydrogens are atoms of the molecule, not open
    // attachment positions.
    size_t hydrogens = 0;
    for (const auto& pEntity : created)
        if (pEntity->IsClass(QV_ATOM)) {
            static_cast<CCenter*>(pEntity.get())->m_freeValence = 0;
            ++hydrogens;
        }
    // The molecule's last atoms and bonds: room for exactly these, where
    // the lists' doubling would leave up to half of each unused for every
    // molecule of a file.
    fragment.m_atoms.reserve(fragment.m_atoms.size() + hydrogens);
    fragment.m_links.reserve(fragment.m_links.size() + created.size() - hydrogens);
    // A read that places nothing is read for its connection table alone,
    // which needs no names.
    fragment.AdoptEntities(created, place);
    return added;
}

int CSmiles::ImpliedHydrogenCount(const CCenter& atom, bool aromatic)
{
    const std::vector<int>& valences = OrganicValences(atom.m_element);
    int sum = 0;
    for (const CLink* pLink : CBondsOf(atom)) {
        const int type = pLink->m_bondType;
        aromatic = aromatic || type == CLink::kAromatic;
        sum += type >= CLink::kDouble && type <= CLink::kQuad ? type : type == 0 ? 0 : 1;
    }
    if (valences.empty())
        return -1;
    // An aromatic atom takes one bond more when its lowest valence has room.
    if (aromatic && sum + 1 <= valences.front())
        ++sum;
    for (const int valence : valences)
        if (valence >= sum)
            return valence - sum;
    return 0;
}

int CSmiles::AddImpliedHydrogens(CCenter& atom, CreatedEntities& created, CEntityArena* pArena)
{
    const int wanted = ImpliedHydrogenCount(atom);
    int toAdd = 0;
    int excess = 0;
    int kind = 0;
    atom.CountOpenValences(toAdd, excess, kind, atom.m_hybrid);
    if (wanted < 0 || wanted == toAdd)
        return atom.FillFreeValences(created, atom.m_hybrid, pArena);
    AddWrittenHydrogens(atom, wanted, created, pArena);
    return wanted;
}

void CSmiles::AddWrittenHydrogens(CCenter& atom, int count, CreatedEntities& created,
                                  CEntityArena* pArena)
{
    const size_t before = created.size();
    const int bonds = CountBonds(atom);
    if (atom.m_hybrid == 3 && bonds + count <= 3) {
        atom.AddTrigonalFreeValences(count, created, pArena);
    } else {
        if (atom.m_hybrid == 3 && Nibble(atom.BondProfile(), 0) == 0)
            atom.m_hybrid = 4;
        atom.AddTetrahedralFreeValences(count, created, pArena);
    }
    // Each hydrogen is an atom followed by its bond.  Those the templates
    // have no directions for (a full valence shell, a hypervalent atom) go
    // one by one to the place farthest from the bonds already there.
    int placed = static_cast<int>((created.size() - before) / 2);
    while (placed < count) {
        const size_t size = created.size();
        if (CountBonds(atom) < 4)
            atom.AddTetrahedralFreeValences(1, created, pArena);
        if (created.size() == size)
            AddHydrogenAwayFromBonds(atom, created, pArena);
        ++placed;
    }
}

namespace {

// A double bond A=B with a marked bond at each end, D-A and B-E, and whether
// the marks put D and E trans.
struct CMarkedDoubleBond
{
    CCenter* pA = nullptr;
    CCenter* pB = nullptr;
    const CCenter* pD = nullptr;
    const CCenter* pE = nullptr;
    bool trans = false;
};

// Whether the marked bond at atom A also stands beside a double bond X=Y
// outside small rings, X its other atom, that is marked at Y: the mark is
// written for that bond, whose geometry it fixes.
bool MarkServesAnotherBond(const CLink& marked, const CCenter& atomA)
{
    const CCenter* pX = marked.OtherAtom(&atomA);
    if (!pX)
        return false;
    for (const CLink* pLink : LinksOf(*pX)) {
        const CCenter* pY = pLink->OtherAtom(pX);
        if (pLink != &marked && pY && pLink->m_bondType == CLink::kDouble &&
            !CSmiles::InSmallRing(*pLink) && MarkedBond(*pY, pLink))
            return true;
    }
    return false;
}

// False for a bond that is no double bond with marks at both ends.
bool ReadDoubleBondMarks(const CLink& link, const std::vector<const CLink*>& marksAtSecond,
                         CMarkedDoubleBond& out)
{
    // A mark means "above" or "below" seen along the written order, so it is
    // read from the atom it was written after: a bond written after its
    // double-bond atom ("C(\F)=", "=C/F") turns its sense relative to one
    // written before it ("F/C=").  Chain bonds and closures marked at the
    // opening digit are written from their first atom.
    auto senseFrom = [&marksAtSecond](const CLink& marked, const CCenter* pFrom) {
        const bool atSecond =
            std::find(marksAtSecond.begin(), marksAtSecond.end(), &marked) != marksAtSecond.end();
        const CCenter* pWrittenFrom = atSecond ? marked.AtomB() : marked.AtomA();
        if (pWrittenFrom == pFrom)
            return marked.m_directionMark;
        return marked.m_directionMark == CSmiles::kMarkSlash ? CSmiles::kMarkBackslash
                                                             : CSmiles::kMarkSlash;
    };
    if (link.m_bondType != CLink::kDouble || !link.AtomA() || !link.AtomB())
        return false;
    out.pA = link.AtomA();
    out.pB = link.AtomB();
    const CLink* pX = MarkedBond(*out.pA, &link);
    const CLink* pY = MarkedBond(*out.pB, &link);
    if (!pX || !pY)
        return false;
    // A double bond of a ring of fewer than eight atoms is cis whatever the
    // text says.  When both its marks are written for the double bonds beside
    // it (a conjugated chain running through the ring), they ask nothing of
    // it: the writer had to mark those bonds, and their senses need not
    // agree across the ring bond.
    if (CSmiles::InSmallRing(link) && MarkServesAnotherBond(*pX, *out.pA) &&
        MarkServesAnotherBond(*pY, *out.pB))
        return false;
    out.pD = pX->OtherAtom(out.pA);
    out.pE = pY->OtherAtom(out.pB);
    // D -> A and B -> E run along the double bond: equal senses are trans.
    out.trans = senseFrom(*pX, out.pD) == senseFrom(*pY, out.pB);
    return out.pD && out.pE;
}

// The dihedral D-A-B-E and how far (degrees) it stands from the flat cis or
// trans its marks ask for.
double OffMarks(const CMarkedDoubleBond& bond, double& angle)
{
    angle = Dihedral(*bond.pD, *bond.pA, *bond.pB, *bond.pE);
    return bond.trans ? 180.0 - std::fabs(angle) : std::fabs(angle);
}

} // namespace

int CSmiles::ApplyDoubleBondMarks(CFragment& fragment,
                                  const std::vector<const CLink*>& marksAtSecond,
                                  bool turnFirstAtomSide)
{
    int flipped = 0;
    std::unique_ptr<CTurnableRelations> pRelations; // on the first turn
    for (const auto& pLink : fragment.m_links) {
        CMarkedDoubleBond bond;
        if (!ReadDoubleBondMarks(*pLink, marksAtSecond, bond))
            continue;
        double angle = 0.0;
        const double off = OffMarks(bond, angle);
        // A side the placement left twisted across the bond (next to another
        // trigonal atom of a ring, up to a right angle) says neither cis nor
        // trans: it is turned flat as well as one on the wrong side.
        const bool wrongSide = off > 90.0;
        bool turned = true;
        if (off > kLargestDoubleBondTwist) {
            if (!pRelations)
                pRelations = std::make_unique<CTurnableRelations>(fragment);
            turned = RotateSide(fragment, *pRelations, *bond.pA, *bond.pB,
                                bond.trans ? 180.0 - angle : -angle);
        }
        // A ring bond cannot turn about itself: one on the wrong side is
        // flipped, one merely twisted is left to the relaxation.
        if (!turned && wrongSide && !InSmallRing(*pLink)) {
            if (turnFirstAtomSide)
                FlipRingDoubleBond(fragment, *bond.pB, *bond.pA);
            else
                FlipRingDoubleBond(fragment, *bond.pA, *bond.pB);
            ++flipped;
        }
    }
    fragment.UpdateLinks();
    return flipped;
}

std::vector<const CLink*>
CSmiles::MisplacedDoubleBonds(const CFragment& fragment,
                              const std::vector<const CLink*>& marksAtSecond)
{
    std::vector<const CLink*> misplaced;
    for (const auto& pLink : fragment.m_links) {
        CMarkedDoubleBond bond;
        double angle = 0.0;
        if (ReadDoubleBondMarks(*pLink, marksAtSecond, bond) && !InSmallRing(*pLink) &&
            OffMarks(bond, angle) > 90.0)
            misplaced.push_back(pLink.get());
    }
    return misplaced;
}

std::vector<const CLink*>
CSmiles::UnkeptSmallRingMarks(const CFragment& fragment,
                              const std::vector<const CLink*>& marksAtSecond)
{
    std::vector<const CLink*> unkept;
    for (const auto& pLink : fragment.m_links) {
        CMarkedDoubleBond bond;
        double angle = 0.0;
        if (ReadDoubleBondMarks(*pLink, marksAtSecond, bond) && InSmallRing(*pLink) &&
            OffMarks(bond, angle) > 90.0)
            unkept.push_back(pLink.get());
    }
    return unkept;
}

uint32_t CSmiles::ExtendedProfile(const CCenter& atom)
{
    const uint32_t profile = atom.BondProfile();
    return atom.m_hydrogenCount > 0 ? profile + 16u * static_cast<uint32_t>(atom.m_hydrogenCount)
                                    : profile;
}

bool CSmiles::IsOpenAcceptor(const CCenter& atom)
{
    return !atom.IsFormalChargeSet() && In(ExtendedProfile(atom), kS1);
}

bool CSmiles::IsOpenDonor(const CCenter& atom)
{
    return !atom.IsFormalChargeSet() && In(ExtendedProfile(atom), kS3);
}
