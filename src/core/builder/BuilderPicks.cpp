// Pick handlers of the builder tools.
#include "core/builder/BuilderPicks.h"

#include "core/builder/AddNucleotide.h"
#include "core/builder/AddPeptide.h"
#include "core/builder/AddSybylAtom.h"
#include "core/builder/FragmentLibrary.h"
#include "core/builder/ReplaceSybylAtom.h"
#include "core/builder/SubstituentDoubleClick.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/EntityEdits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/Peptide.h"
#include "core/model/Residue.h"
#include "core/storage/MsgStack.h"

#include <vector>

namespace {

constexpr uint32_t kAllClasses = 0xFFFFFFFFu;
constexpr uint32_t kFragmentClasses = static_cast<uint32_t>(QV_ATOM | QV_BOND | QV_PEPTIDE);
// What a click on the picks may hit (every class but surfaces, slices and 0x40).
constexpr uint32_t kPickedLow = 0xFFFFFFA7u;
// What the delete tool deletes on its own.
constexpr uint32_t kDeletableLow = 0x0CA173A4u;
constexpr uint32_t kDeletableHigh = 0x1B3Cu;

CEntity* NearestOf(const PickBuffer& buffer, int hitCount, uint32_t lo, uint32_t hi)
{
    HitRecord hit;
    if (FindNearestHit(buffer, hitCount, lo, hi, hit) < 0)
        return nullptr;
    return HitEntity(hit);
}

// The fragment number an atom, a bond or a residue belongs to; 0 for none.
int FragmentOf(const CEntity& entity)
{
    if (entity.IsClass(QV_ATOM))
        return static_cast<const CCenter&>(entity).m_segment;
    if (entity.IsClass(QV_BOND)) {
        const CCenter* pAtom = static_cast<const CLink&>(entity).AtomA();
        return pAtom ? pAtom->m_segment : 0;
    }
    if (entity.IsClass(QV_PEPTIDE)) {
        const CCenter* pAtom = static_cast<const CResidue&>(entity).AtomAt(0);
        return pAtom ? pAtom->m_segment : 0;
    }
    return 0;
}

// High-word class 0x8: hit by the delete tool, but nothing of it is deleted.
constexpr uint64_t kUndeletableHighClass = 0x8ULL << kEntityClassHigh;

uint64_t DeleteHit(CGeometry& geometry, CEntity* pHit)
{
    if (pHit->IsClass(kUndeletableHighClass))
        return 0;
    // An atom or a residue with atoms: its segment may fall apart.
    const bool splits = pHit->IsClass(QV_ATOM) ||
                        (pHit->IsClass(QV_PEPTIDE) && static_cast<CResidue*>(pHit)->AtomAt(0));
    const int segment = splits ? FragmentOf(*pHit) : 0;
    const uint64_t changes = RemoveAtom(geometry, pHit);
    if (splits)
        geometry.SplitSegment(segment);
    return changes;
}

PickRayFn g_pickRay = nullptr;
// The hit record's word of the part hit (a residue's end).
constexpr int kHitPartWord = kHitEntityWord + 1;

// The live entity of the nearest hit of exactly that class, or null.
CEntity* NearestOfClass(const PickBuffer& buffer, int hitCount, uint64_t classWord)
{
    CEntity* pHit = NearestOf(buffer, hitCount, static_cast<uint32_t>(classWord),
                              static_cast<uint32_t>(classWord >> 32));
    return pHit && pHit->IsClass(classWord) ? pHit : nullptr;
}

// A click on the selected bond clears the selection, on another bond makes
// it the selected bond; the rotating side follows.
uint64_t ToggleSelectedLink(CGeometry& geometry, CLink* pBond)
{
    const int changes =
        geometry.SetSelectedLink(pBond == geometry.m_pSelectedLink ? nullptr : pBond);
    geometry.UpdateRotatingSide();
    return static_cast<uint64_t>(changes);
}

// Where an add click attaches: a free valence (or any atom, which the attach
// operation refuses), a point, or a place in space; none of them for an
// empty molecule.
struct CAddTarget
{
    CCenter* pAttach = nullptr;
    CEntity* pPoint = nullptr;
    bool hasPlace = false;
    double place[3] = {0.0, 0.0, 0.0};
};

// The free valence at the amino (part 1) or carboxyl (part 2) end of a
// residue hit, or null.
CCenter* ResidueEndValence(const CEntity& residue, uint32_t part)
{
    const auto& peptide = static_cast<const CPeptide&>(residue);
    if (part == 1 && peptide.m_nitrogen)
        return peptide.NValence();
    if (part == 2 && peptide.m_carbonylCarbon)
        return peptide.CValence();
    return nullptr;
}

// The midpoint of the pick ray through the clicked pixel; false without a ray.
bool PlaceInSpace(const PickBuffer& buffer, double place[3])
{
    if (!g_pickRay)
        return false;
    const int x = static_cast<int>(buffer[0]);
    const int y = static_cast<int>(buffer[1]);
    const int width = static_cast<int>(buffer[2]);
    const int height = static_cast<int>(buffer[3]);
    double farPoint[3];
    double nearPoint[3];
    g_pickRay(x, height - y - 1, width, height, farPoint, nearPoint);
    for (int i = 0; i < 3; ++i)
        place[i] = 0.5 * (farPoint[i] + nearPoint[i]);
    return true;
}

// The hit test of an add click, class by class.  False when the click ends
// here (a bond toggled, a residue end without a free valence, nothing hit
// in a non-empty molecule), with the flags to answer.
bool FindAddTarget(CGeometry& geometry, const PickBuffer& buffer, int hitCount, bool insert,
                   CAddTarget& target, uint64_t& flags)
{
    flags = 0;
    if (CEntity* pAtom = NearestOfClass(buffer, hitCount, QV_ATOM)) {
        target.pAttach = static_cast<CCenter*>(pAtom);
    } else if (CEntity* pPoint = NearestOfClass(buffer, hitCount, QV_POINT)) {
        target.pPoint = pPoint;
    } else if (CEntity* pBond = NearestOfClass(buffer, hitCount, QV_BOND)) {
        flags = ToggleSelectedLink(geometry, static_cast<CLink*>(pBond));
        return false;
    } else if (CEntity* pResidue = NearestOfClass(buffer, hitCount, QV_PEPTIDE)) {
        HitRecord hit;
        FindNearestHit(buffer, hitCount, static_cast<uint32_t>(QV_PEPTIDE), 0, hit);
        target.pAttach = ResidueEndValence(*pResidue, hit[kHitPartWord]);
        if (!target.pAttach)
            return false;
    } else if ((buffer[4] & kClickForceAdd) != 0 || insert) {
        if (!PlaceInSpace(buffer, target.place))
            return false;
        target.hasPlace = true;
    } else {
        return !geometry.HasAtoms();
    }
    flags = static_cast<uint64_t>(geometry.SetSelectedLink(nullptr));
    return true;
}

// The expert page's double click: an atom takes the chosen element under a
// fresh default name (free valences and centroid atoms stay), a bond the
// chosen bond type.
uint64_t ExpertDoubleClick(CGeometry& geometry, CCenter* pAtom, CLink* pBond,
                           const CFragmentLibrary& library)
{
    if (pAtom) {
        if (library.m_element == 0 || pAtom->AtomicNumber() == 0 || pAtom->IsFreeValence())
            return 0;
        pAtom->m_name = geometry.NewEntityName(QV_ATOM, library.m_element);
        pAtom->SetAtomicNumber(library.m_element, true);
    } else {
        pBond->SetBondType(library.m_bondType);
        pBond->UpdateFrame();
    }
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    return CHANGE_STRUCTURE;
}

} // namespace

int PickFragment(CGeometry& geometry, const PickBuffer& buffer, int hitCount)
{
    const CEntity* pHit = NearestOf(buffer, hitCount, kFragmentClasses, 0);
    if (!pHit)
        return 0;
    const int fragment = FragmentOf(*pHit);
    if (fragment != 0)
        geometry.m_currentSegment = fragment;
    return fragment;
}

uint64_t DeletePickedEntities(CGeometry& geometry)
{
    std::vector<CEntity*> picked;
    for (int i = 1; i <= geometry.m_stack.Count(); ++i)
        picked.push_back(geometry.m_stack.Entity(i));
    return DeleteEntities(geometry, picked);
}

uint64_t DeletePick(CGeometry& geometry, const PickBuffer& buffer, int hitCount)
{
    CPickStack& stack = geometry.m_stack;
    if (stack.Count() > 0) {
        const CEntity* pHit = NearestOf(buffer, hitCount, kPickedLow, kAllClasses);
        if (!pHit || stack.IndexOf(pHit) == 0)
            return stack.Unpick(kAllClasses, kAllClasses);
        geometry.m_rotatingSide.clear();
        geometry.SetSelectedLink(nullptr);
        const uint64_t changes = DeletePickedEntities(geometry);
        geometry.UpdateCalculationKeywords();
        return changes;
    }
    CEntity* pHit = NearestOf(buffer, hitCount, kDeletableLow, kDeletableHigh);
    if (!pHit)
        return 0;
    geometry.m_rotatingSide.clear();
    geometry.SetSelectedLink(nullptr);
    if (buffer[4] & kClickShift) {
        // Only the selection changes: a structure bit would drop the results.
        geometry.PickFragmentOf(pHit);
        return CHANGE_SELECTION;
    }
    const uint64_t changes = DeleteHit(geometry, pHit);
    geometry.UpdateCalculationKeywords();
    return changes;
}

uint64_t BreakBond(CGeometry& geometry, const PickBuffer& buffer, int hitCount, CMsgStack& messages)
{
    geometry.m_stack.Unpick(kAllClasses, kAllClasses);
    CEntity* pHit = NearestOf(buffer, hitCount, static_cast<uint32_t>(QV_BOND), 0);
    if (!pHit || !pHit->IsClass(QV_BOND))
        return 0;
    auto* pLink = static_cast<CLink*>(pHit);
    const CCenter* pA = pLink->AtomA();
    const CCenter* pB = pLink->AtomB();
    if (!pA || !pB || pLink->IsDeleting())
        return 0;
    if (pA->IsFreeValence() || pB->IsFreeValence()) {
        messages.Add(kMsgWarning, "Free valences cannot be broken.", "BreakBond", 0);
        return 0;
    }
    const int fragment = pA->m_segment;
    geometry.SetSelectedLink(nullptr);
    RemoveAtom(geometry, pLink);
    geometry.SplitSegment(fragment);
    geometry.UpdateRotatingSide();
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    return CHANGE_STRUCTURE;
}

uint64_t InvertCenterPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount)
{
    CEntity* pHit = NearestOf(buffer, hitCount, static_cast<uint32_t>(QV_ATOM), 0);
    if (!pHit || !pHit->IsClass(QV_ATOM))
        return 0;
    if (geometry.InvertCenter(static_cast<CCenter*>(pHit)) == 0)
        return 0;
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    return CHANGE_STRUCTURE;
}

void RegisterPickRay(PickRayFn pickRay)
{
    g_pickRay = pickRay;
}

uint64_t AddPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount, CMsgStack& messages)
{
    messages.Clear();
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    CAddTarget target;
    uint64_t flags = 0;
    if (!FindAddTarget(geometry, buffer, hitCount, library.m_insert, target, flags))
        return flags;
    library.m_insert = false;
    const double* pPlace = target.hasPlace ? target.place : nullptr;
    const CFragmentLibrary& s = library;
    switch (library.m_builderKind) {
    case BUILD_ENTRY:
        return flags | AddSybylAtom(geometry, target.pAttach, target.pPoint, pPlace, 0, 0,
                                    s.m_atomType, s.m_entryGroup, s.m_entryRing, 0, 0,
                                    s.m_customIndex, s.m_useSmiles, 0, nullptr, messages);
    case BUILD_EXPERT:
        return flags | AddSybylAtom(geometry, target.pAttach, target.pPoint, pPlace,
                                    s.m_expertShape, s.m_element, 0, s.m_expertGroup,
                                    s.m_expertRing, s.m_expertLigand, s.m_expertComplex, 0, 0, 0,
                                    nullptr, messages);
    case BUILD_SUBSTITUENT:
        return flags | AddSybylAtom(geometry, target.pAttach, target.pPoint, pPlace, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, s.m_substituentFamily, nullptr, messages);
    case BUILD_PEPTIDE:
        if (s.m_peptideSequenceMode != 0)
            return flags | static_cast<uint64_t>(AddPeptideSequence(
                               geometry, target.pAttach, target.pPoint, pPlace,
                               s.m_peptideSequence, messages));
        return flags | (AddPeptide(geometry, target.pAttach, target.pPoint, pPlace,
                                   s.m_aminoAcid, s.m_stereo, messages)
                            ? CHANGE_STRUCTURE
                            : 0);
    case BUILD_NUCLEOTIDE:
        return flags | AddNucleotide(geometry, target.pAttach, target.pPoint, pPlace, s.m_base,
                                     s.m_nucleotideSequence, s.m_helix, s.m_rise, s.m_twist,
                                     messages);
    default:
        return flags;
    }
}

uint64_t AddDoubleClickPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount,
                            CMsgStack& messages)
{
    uint64_t flags = 0;
    CCenter* pAtom = nullptr;
    CLink* pBond = nullptr;
    if (CEntity* pHit = NearestOfClass(buffer, hitCount, QV_ATOM)) {
        pAtom = static_cast<CCenter*>(pHit);
    } else if (CEntity* pBondHit = NearestOfClass(buffer, hitCount, QV_BOND)) {
        pBond = static_cast<CLink*>(pBondHit);
        flags = ToggleSelectedLink(geometry, pBond);
    } else {
        return 0;
    }
    const CFragmentLibrary& library = CFragmentLibrary::Instance();
    switch (library.m_builderKind) {
    case BUILD_ENTRY:
        if (pAtom && library.m_atomType != 0 && pAtom->AtomicNumber() != 0) {
            if (ReplaceSybylAtom(geometry, pAtom, library.m_atomType, messages) == 1)
                flags |= CHANGE_STRUCTURE;
            geometry.RenumberSegments();
        }
        return flags;
    case BUILD_EXPERT:
        return flags | ExpertDoubleClick(geometry, pAtom, pBond, library);
    case BUILD_SUBSTITUENT:
        return flags | AddSubstituentPoint(geometry, pAtom, library);
    default:
        return flags;
    }
}
