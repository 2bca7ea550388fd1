#include "core/smiles/SmilesReader.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/smiles/SmilesLonePair.h"
#include "core/structure/DrawnStereo.h"
#include "core/tools/StereoLabels.h"

#include <cstddef>
#include <map>
#include <vector>

// The placement builds from the connection table alone; a ring-fusion centre
// cannot be given its configuration afterwards by inverting it on its own,
// nor a double bond of a large ring by turning one side.  So the drawing's
// wedges and double bonds become configuration marks, and the molecule is
// placed as a text with those marks is: ring systems whose centres came out
// the wrong way round are laid again with the centres as constraints, and
// ring double bonds are turned and their rings closed again.
void CSmilesReader::ConvertDrawing(CFragment& fragment)
{
    ResetFields();
    m_marksFromDrawing = true;
    for (const auto& pAtom : fragment.m_atoms)
        if (!pAtom->IsCentroid())
            pAtom->m_hybrid = 0;
    PerceiveRings(fragment);
    AssignHybrids(fragment);
    AssignHybrids(fragment);
    AssignWedgeDepths(fragment);
    CDrawnStereo drawn;
    drawn.Take(fragment);
    AddHydrogens(fragment);
    PlaceFragment(fragment);
    AddHydrogens(fragment);
    MarkDrawnCentres(drawn);
    KeepTetrahedralMarks(fragment, true);
    const std::vector<CLink*> marked = MarkDrawnDoubleBonds(drawn);
    const int turnedRingBonds = ApplyDoubleBondMarks(fragment);
    SettlePlacement(fragment, turnedRingBonds);
    ReportMisplacedStereo(fragment);
    // The marks hold in this bond order only; a later placement of the
    // molecule starts from its coordinates.
    for (const CTetrahedralMark& mark : m_tetrahedralMarks)
        mark.pAtom->m_chirality = 0;
    for (CLink* pLink : marked)
        pLink->m_directionMark = 0;
    AssignRSLabels(fragment);
    fragment.UpdateLinks();
    FinishPlacement(fragment);
}

// A centre of four bonds reads its neighbours in bond order; one of three
// (a sulfoxide, a phosphine) has its lone pair where a text's mark of no
// ring-closure digit has it.  "@" is a negative volume in that order.
void CSmilesReader::MarkDrawnCentres(const CDrawnStereo& drawn)
{
    for (CCenter* pAtom : drawn.Centres()) {
        std::vector<CLink*> links;
        pAtom->GetLinks(links);
        std::vector<const CCenter*> order;
        for (const CLink* pLink : links)
            order.push_back(pLink->OtherAtom(pAtom));
        if (order.size() == 3)
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(
                                             LonePairPlace(pAtom->BondProfile(), 0)),
                         nullptr);
        const int sense = drawn.DrawnSense(*pAtom, order);
        if (sense == 0)
            continue;
        pAtom->m_chirality = sense < 0 ? 1 : 2;
        CTetrahedralMark mark;
        mark.pAtom = pAtom;
        mark.textBonds = links.size();
        m_tetrahedralMarks.push_back(mark);
    }
}

namespace {

bool IsDirectionMark(int32_t mark)
{
    return mark == CSmiles::kMarkSlash || mark == CSmiles::kMarkBackslash;
}

int32_t OtherMark(int32_t mark)
{
    return mark == CSmiles::kMarkSlash ? CSmiles::kMarkBackslash : CSmiles::kMarkSlash;
}

// The first bond of the atom other than `except` that carries a mark: the
// one the marks of a double bond are read from.
CLink* FirstMarked(const CCenter& atom, const CLink* except)
{
    std::vector<CLink*> links;
    atom.GetLinks(links);
    for (CLink* pLink : links)
        if (pLink != except && IsDirectionMark(pLink->m_directionMark))
            return pLink;
    return nullptr;
}

// The mark a bond reads as from `from` (a mark is written after the bond's
// first atom), and the one to give it so that it reads so.
int32_t MarkFrom(const CLink& link, const CCenter* pFrom)
{
    return link.AtomA() == pFrom ? link.m_directionMark : OtherMark(link.m_directionMark);
}

void SetMarkFrom(CLink& link, const CCenter* pFrom, int32_t mark)
{
    link.m_directionMark = link.AtomA() == pFrom ? mark : OtherMark(mark);
}

} // namespace

// A mark on D-A and one on B-E of the double bond A=B read alike from D and
// from B put D and E trans.  A bond between two double bonds carries one
// mark for both, so a side already marked keeps its mark and the other side
// is marked to match.  Where both sides are marked already, each for another
// double bond (the inner bond of a conjugated chain whose outer bonds came
// first, a ring bond beside two exocyclic ones), the marks were chosen
// together with those they were matched to: all of one side's group turn
// over when they state the bond the other way, which keeps every bond the
// group states.  Only a large ring of conjugated bonds can bring both sides into
// one group; there the marks stand and the placement names a bond they do
// not give.
std::vector<CLink*> CSmilesReader::MarkDrawnDoubleBonds(const CDrawnStereo& drawn)
{
    std::vector<CLink*> marked;
    // The group of each mark made here, and the marks of each group.
    std::map<const CLink*, size_t> groupOf;
    std::vector<std::vector<CLink*>> groups;
    auto join = [&](CLink* pLink, size_t group) {
        groupOf[pLink] = group;
        groups[group].push_back(pLink);
    };
    auto merge = [&](size_t into, size_t from, bool turnOver) {
        for (CLink* pLink : groups[from]) {
            if (turnOver)
                pLink->m_directionMark = OtherMark(pLink->m_directionMark);
            join(pLink, into);
        }
        groups[from].clear();
    };
    for (const CDrawnStereo::CDoubleBond& bond : drawn.DoubleBonds()) {
        const CLink* pDouble = LinkBetween(bond.pA, bond.pB);
        // A double bond of a small ring has no side to keep.
        if (!pDouble || InSmallRing(*pDouble))
            continue;
        CLink* pX = FirstMarked(*bond.pA, pDouble);
        CLink* pY = FirstMarked(*bond.pB, pDouble);
        const bool newX = !pX;
        const bool newY = !pY;
        if (newX)
            pX = LinkBetween(bond.pNextToA, bond.pA);
        if (newY)
            pY = LinkBetween(bond.pNextToB, bond.pB);
        if (!pDouble || !pX || !pY)
            continue;
        const CCenter* pD = pX->OtherAtom(bond.pA);
        const CCenter* pE = pY->OtherAtom(bond.pB);
        // The other neighbour of a trigonal atom stands on the other side.
        const bool cis = bond.cis != (pD != bond.pNextToA) != (pE != bond.pNextToB);
        for (CLink* pLink : {pX, pY})
            if (groupOf.count(pLink) == 0 && IsDirectionMark(pLink->m_directionMark)) {
                groups.emplace_back();
                join(pLink, groups.size() - 1);
            }
        if (!newX && !newY) {
            const size_t groupX = groupOf[pX];
            const size_t groupY = groupOf[pY];
            const bool trans = MarkFrom(*pX, pD) == MarkFrom(*pY, bond.pB);
            if (groupX != groupY)
                merge(groupX, groupY, trans == cis);
            continue;
        }
        if (newX)
            SetMarkFrom(*pX, pD,
                        newY  ? kMarkSlash
                        : cis ? OtherMark(MarkFrom(*pY, bond.pB))
                              : MarkFrom(*pY, bond.pB));
        if (newY) {
            const int32_t fromD = MarkFrom(*pX, pD);
            SetMarkFrom(*pY, bond.pB, cis ? OtherMark(fromD) : fromD);
        }
        if (newX && newY)
            groups.emplace_back();
        const size_t group = newX && newY ? groups.size() - 1 : groupOf[newX ? pY : pX];
        if (newX) {
            join(pX, group);
            marked.push_back(pX);
        }
        if (newY) {
            join(pY, group);
            marked.push_back(pY);
        }
    }
    return marked;
}
