/*
 * Adds to a fragment the state that goes with editing and computing a molecule: picks, the
 * selected bond with the atoms that turn about it, display options, energies, calculation settings
 * and cached results. Changes to charge, valences and bonds are reported through SetModified,
 * whose structure flag also drops the cached SMILES and CPK values, so that the next request works
 * them out again. The selected bond and the rotating side are plain pointers to entities the
 * fragment owns, and Clear and Assign drop or remap them along with those entities. SMILES, CPK
 * and feature perception are reached through the function table of GeometryServices, whose entries
 * are tested before use.
 */
#include "core/model/Geometry.h"

#include "core/calcsettings/Keywords.h"
#include "core/model/BondOrderPerception.h"
#include "core/model/BondPerception.h"
#include "core/model/CFD.h"
#include "core/model/CFDGroup.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Constraint.h"
#include "core/model/ElementData.h"
#include "core/model/EntityArena.h"
#include "core/model/EntityEdits.h"
#include "core/model/GeometryServices.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/model/Transition.h"
#include "core/storage/Preferences.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <deque>
#include <memory>
#include <new>

namespace {

constexpr int kNoMemory = 24;
constexpr int kFeatureAtomLimit = 200;
constexpr int32_t kUnreached = INT32_MAX;
// Preference bits that add the keywords automatically.
constexpr int32_t kAutoConstrain = 0x1000;
constexpr int32_t kAutoPartial = 0x2000;

// Joins the two 32-bit halves in which callers pass a 64-bit option, change or model mask.
uint64_t MaskWord(uint32_t lo, uint32_t hi)
{
    return MakeClassWord(lo, hi);
}

// The flood of CCenter::FloodFill from one atom, one entity per step, so that
// two of them can go in turn and stop once the smaller side is known.  Each
// marks with its own bit; it counts the atoms it reaches and keeps every
// entity it marks, so that the marks can be taken back.
class CSideWalk
{
public:
    CSideWalk(CEntity* pStart, int32_t bit) : m_bit(bit) { m_pending.push_back(pStart); }

    bool Done() const { return m_pending.empty(); }
    int Count() const { return m_count; }
    const std::vector<CEntity*>& Marked() const { return m_marked; }

    // Takes one entity off the stack, marks it and stacks its neighbours. An entity can be stacked
    // twice before it is marked, as in a ring, so the mark is tested again here; without that an
    // atom would count twice. A bond leads to its parent atoms, an atom to its bonds and to atoms
    // that are its parents or children.
    void Step()
    {
        CEntity* pEntity = m_pending.back();
        m_pending.pop_back();
        if ((pEntity->m_mark & m_bit) != 0)
            return;
        pEntity->m_mark |= m_bit;
        m_marked.push_back(pEntity);
        const bool bond = pEntity->IsClass(QV_BOND);
        if (!bond)
            ++m_count;
        for (CEntity* pParent : pEntity->Parents())
            if (pParent->IsClass(QV_ATOM))
                Stack(pParent);
        if (bond)
            return;
        for (CEntity* pChild : pEntity->Children())
            if (pChild->IsClass(QV_BOND) || pChild->IsClass(QV_ATOM))
                Stack(pChild);
    }

    // Walks on until done or `atLeast` atoms are reached.
    void AdvanceUntil(int atLeast)
    {
        while (!Done() && m_count < atLeast)
            Step();
    }

    // The whole count when done; more than any count it has not reached yet.
    int CountOrMore() const { return Done() ? m_count : INT_MAX; }

private:
    void Stack(CEntity* pNext)
    {
        if ((pNext->m_mark & m_bit) == 0)
            m_pending.push_back(pNext);
    }

    int32_t m_bit;
    int m_count = 0;
    std::vector<CEntity*> m_pending;
    std::vector<CEntity*> m_marked;
};

template <typename List, typename Fn> void ForEachEntity(const List& list, Fn fn)
{
    for (const auto& pEntity : list)
        fn(pEntity.get());
}

// Calls fn for every entity of every list, in the order atoms, links,
// constraints, points, planes, transitions, metas.
template <typename Fn> void ForAllEntities(const CFragment& fragment, Fn fn)
{
    ForEachEntity(fragment.m_atoms, fn);
    ForEachEntity(fragment.m_links, fn);
    ForEachEntity(fragment.m_constraints, fn);
    ForEachEntity(fragment.m_points, fn);
    ForEachEntity(fragment.m_planes, fn);
    ForEachEntity(fragment.m_transitions, fn);
    ForEachEntity(fragment.m_metas, fn);
}

// Used on the failure paths of ComputeCPKVolumeArea, so that no atom keeps an area from an earlier
// run.
void ZeroCPKAreas(CFragment& fragment)
{
    for (auto& pAtom : fragment.m_atoms)
        pAtom->SetExtra(&CCenterExtras::m_cpkValue, 0.0);
}

// Features and feature groups carry a kind and a radius.
bool IsFeature(const CEntity& entity)
{
    return entity.MatchesMask(QV_CFDGROUP | QV_CFD);
}

// The entity must have passed IsFeature: whatever is not a QV_CFD is cast to a group unchecked.
// The result is a reference, so callers both read and write through it.
uint32_t& FeatureKind(CEntity& entity)
{
    if (entity.IsClass(QV_CFD))
        return static_cast<CCFD&>(entity).m_kind;
    return static_cast<CCFDGroup&>(entity).m_kind;
}

double& FeatureRadius(CEntity& entity)
{
    if (entity.IsClass(QV_CFD))
        return static_cast<CCFD&>(entity).m_radius;
    return static_cast<CCFDGroup&>(entity).m_radius;
}

} // namespace

CGeometry::CGeometry() : m_displayModel(GetPreferences().m_showSettings)
{
    ResetNameCounters();
}

CGeometry::~CGeometry()
{
    m_rotatingSide.clear();
}

// Picks are released first, while the entities they refer to still exist; the base Clear then
// empties the fragment.
void CGeometry::Clear()
{
    m_stack.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
    CFragment::Clear();
    m_rotatingSide.clear();
    // Set directly and not through SetSelectedLink, which would write to the old link's m_selected
    // after the fragment has been cleared.
    m_pSelectedLink = nullptr;
    m_reservedWord = 0;
    m_atomResultsValid = 0;
    m_energies.clear();
    m_modes.Clear();
    m_vibrationMode = 0;
    m_vibrationAmplitude = 0.5;
    m_vibrationFrames = 11;
    m_vibrationPhase = 0.0;
    m_modified = 0;
    ClearCaches();
    ResetNameCounters();
    m_calculations.ClearOptions();
}

// Copies the fragment, then turns every pointer into the source into a pointer to its copy.
// Self-assignment returns at once, because the next step would already drop the picks that are to
// be copied.
void CGeometry::Assign(const CGeometry& source)
{
    if (&source == this)
        return;
    m_stack.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
    m_calculations = source.m_calculations;
    m_reservedWord = source.m_reservedWord;
    m_atomResultsValid = source.m_atomResultsValid;
    m_energies = source.m_energies;
    // This has to come before the pointer members below: they are looked up through the m_pCopy
    // that each source entity holds once the fragment has been copied.
    CFragment::Assign(source);
    m_modes = source.m_modes;
    m_rotatingSide.clear();
    m_rotatingSide.reserve(source.m_rotatingSide.size());
    for (const CCenter* pAtom : source.m_rotatingSide)
        m_rotatingSide.push_back(static_cast<CCenter*>(pAtom->m_pCopy));
    m_stack = source.m_stack;
    m_stack.ReleaseCopies();
    m_pSelectedLink =
        source.m_pSelectedLink ? static_cast<CLink*>(source.m_pSelectedLink->m_pCopy) : nullptr;
    m_vibrationPhase = source.m_vibrationPhase;
    m_vibrationAmplitude = source.m_vibrationAmplitude;
    m_vibrationFrames = source.m_vibrationFrames;
    m_vibrationMode = source.m_vibrationMode;
    m_displayModel = source.m_displayModel;
    m_modified = source.m_modified;
    m_notes = source.m_notes;
    m_secondText = source.m_secondText;
    m_elementCounters = source.m_elementCounters;
    m_classCounters = source.m_classCounters;
    m_peptideCounters = source.m_peptideCounters;
    m_nucleotideCounters = source.m_nucleotideCounters;
    m_reservedText = source.m_reservedText;
    m_equilibrium = source.m_equilibrium;
    // Cached results are not taken over; they are computed again for the copy when asked for.
    ClearCaches();
}

void CGeometry::CopyFragmentTo(CFragment& target) const
{
    target.Assign(*this);
}

void CGeometry::SetFragment(const CFragment& source)
{
    CFragment::Assign(source);
}

// Flags accumulate until ClearModified takes them off. Only the structure flag costs the caches,
// so a change of display or selection keeps the SMILES and CPK results.
void CGeometry::SetModified(uint32_t lo, uint32_t hi)
{
    m_modified |= MaskWord(lo, hi);
    if (lo & CHANGE_STRUCTURE)
        ClearCaches();
}

void CGeometry::ClearModified(uint32_t lo, uint32_t hi)
{
    m_modified &= ~MaskWord(lo, hi);
    ClearCaches();
}

void CGeometry::ClearCaches()
{
    m_saveHydrogenBonds = false;
    m_cpkValid = false;
    m_logPValid = false;
    m_smiles.clear();
}

uint64_t CGeometry::TestOptions(uint32_t lo, uint32_t hi) const
{
    return m_displayModel & MaskWord(lo, hi);
}

bool CGeometry::AnyOptions(uint32_t lo, uint32_t hi) const
{
    return TestOptions(lo, hi) != 0;
}

// Returns the whole option word, not just the mask. The display flag is raised only if some bit of
// the mask was still off, so setting options that are already on causes no redraw flag.
uint64_t CGeometry::SetOptions(uint32_t lo, uint32_t hi)
{
    const uint64_t mask = MaskWord(lo, hi);
    if ((m_displayModel & mask) != mask)
        m_modified |= CHANGE_DISPLAY;
    m_displayModel |= mask;
    return m_displayModel;
}

// Mirror of SetOptions: the display flag is raised only if at least one bit of the mask was on.
uint64_t CGeometry::ClearOptions(uint32_t lo, uint32_t hi)
{
    const uint64_t mask = MaskWord(lo, hi);
    if (m_displayModel & mask)
        m_modified |= CHANGE_DISPLAY;
    m_displayModel &= ~mask;
    return m_displayModel;
}

uint64_t CGeometry::ToggleOptions(uint32_t lo, uint32_t hi)
{
    m_modified |= CHANGE_DISPLAY;
    m_displayModel ^= MaskWord(lo, hi);
    return m_modified;
}

void CGeometry::ResetNameCounters()
{
    m_elementCounters.fill(1);
    m_classCounters.fill(1);
    m_peptideCounters.fill(1);
    m_nucleotideCounters.fill(1);
}

// Picks all entities that share the segment number of pEntity. Those with a non-zero m_pick are
// passed over, so nothing is pushed twice. Segment -1 means there is no segment to pick, and the
// result is false.
bool CGeometry::PickFragmentOf(const CEntity* pEntity)
{
    const int segment = pEntity->GetSegment();
    if (segment == -1)
        return false;
    ForAllEntities(*this, [&](CEntity* pOther) {
        if (pOther->m_pick == 0 && pOther->GetSegment() == segment)
            m_stack.Push(pOther);
    });
    return true;
}

// Picks the shortest chain of atoms and bonds from the top pick to pEntity. Depths are kept in
// m_ringMark, overwriting what was there, and count atoms and bonds alike: two atoms three bonds
// apart are 6 steps apart. False means that one end is absent or is neither atom nor bond; true
// does not promise that a path was found.
bool CGeometry::PickPath(CEntity* pEntity)
{
    constexpr uint64_t kAtomOrBond = QV_ATOM | QV_BOND;
    CEntity* pTop = m_stack.Top();
    if (!pEntity || !pTop || !pEntity->MatchesMask(kAtomOrBond) || !pTop->MatchesMask(kAtomOrBond))
        return false;
    for (auto& pAtom : m_atoms)
        pAtom->m_ringMark = kUnreached;
    for (auto& pLink : m_links)
        pLink->m_ringMark = kUnreached;

    // Breadth-first labelling gives every atom and bond its shortest depth
    // from the top pick without deep recursion on long chains.
    std::deque<CEntity*> pending{pTop};
    pTop->m_ringMark = 0;
    auto offer = [&pending](CEntity* pNext, int32_t depth) {
        // The queue is first in, first out and each step costs 1, so the first depth an entity
        // gets is its smallest and it is queued only once.
        if (pNext->m_ringMark > depth) {
            pNext->m_ringMark = depth;
            pending.push_back(pNext);
        }
    };
    while (!pending.empty()) {
        CEntity* pCurrent = pending.front();
        pending.pop_front();
        const int32_t next = pCurrent->m_ringMark + 1;
        if (pCurrent->IsClass(QV_ATOM)) {
            for (CEntity* pChild : pCurrent->Children())
                if (pChild->IsClass(QV_BOND))
                    offer(pChild, next);
        } else {
            for (CEntity* pParent : pCurrent->Parents())
                if (pParent->IsClass(QV_ATOM))
                    offer(pParent, next);
        }
    }
    // The two ends lie in unconnected parts: nothing is picked, and the call still counts as
    // handled.
    if (pEntity->m_ringMark == kUnreached)
        return true;

    CEntity* pCurrent = pEntity;
    std::vector<CEntity*> chain{pCurrent};
    // Walks back from pEntity, each time to a neighbour labelled exactly one less, so the chain
    // ends at the top pick at depth 0. If several shortest paths exist, the first neighbour in
    // list order decides.
    for (int32_t depth = pCurrent->m_ringMark; depth > 0; --depth) {
        const bool atom = pCurrent->IsClass(QV_ATOM);
        const auto& next = atom ? pCurrent->Children() : pCurrent->Parents();
        auto it = std::find_if(next.begin(), next.end(), [&](const CEntity* p) {
            return p->IsClass(atom ? QV_BOND : QV_ATOM) && p->m_ringMark == depth - 1;
        });
        if (it == next.end())
            break;
        pCurrent = *it;
        chain.push_back(pCurrent);
    }
    // IndexOf gives 0 for an entity not on the stack. Those already picked, the starting one among
    // them, are left where they are.
    for (CEntity* pStep : chain) {
        if (m_stack.IndexOf(pStep) == 0)
            m_stack.Push(pStep);
    }
    return true;
}

// Moves the m_selected mark from the old link to the new one; null just deselects. The old link is
// written to, so it must still exist. Returns CHANGE_SELECTED_BOND if the link differs, otherwise
// 0.
int CGeometry::SetSelectedLink(CLink* pLink)
{
    if (m_pSelectedLink)
        m_pSelectedLink->m_selected = 0;
    const bool changed = pLink != m_pSelectedLink;
    m_pSelectedLink = pLink;
    if (pLink)
        pLink->m_selected = 1;
    if (!changed)
        return 0;
    // The list belonged to the old link. It stays empty until UpdateRotatingSide fills it for the
    // new one.
    m_rotatingSide.clear();
    return static_cast<int>(CHANGE_SELECTED_BOND);
}

void CGeometry::SelectLinkByIndex(int index)
{
    CLink* pLink = nullptr;
    if (index >= 0 && static_cast<size_t>(index) < m_links.size())
        pLink = m_links[static_cast<size_t>(index)].get();
    SetSelectedLink(pLink);
}

int CGeometry::SelectLinkAndUpdate(CLink* pLink)
{
    SetSelectedLink(pLink);
    return UpdateRotatingSide();
}

// Picking the bond that is already selected deselects it: index -1 is out of range and so stands
// for no link. A hit on nothing, or on something other than a bond, returns 0 and changes nothing.
int CGeometry::PickSelectedLink(const PickBuffer& buffer, int hitCount)
{
    HitRecord hit;
    if (FindNearestHit(buffer, hitCount, static_cast<uint32_t>(QV_BOND), 0, hit) < 0)
        return 0;
    CEntity* pEntity = HitEntity(hit);
    if (!pEntity || !pEntity->IsClass(QV_BOND))
        return 0;
    if (pEntity == m_pSelectedLink)
        SelectLinkByIndex(-1);
    else
        SetSelectedLink(static_cast<CLink*>(pEntity));
    UpdateRotatingSide();
    return static_cast<int>(CHANGE_SELECTION);
}

int CGeometry::UpdateRotatingSide()
{
    MovingSide(m_pSelectedLink, m_rotatingSide);
    return static_cast<int>(m_rotatingSide.size());
}

// Fills side with the atoms that turn about pLink. Entry 0 is the end atom that stays, entry 1 the
// end atom of the moving side, and the rest of that side follows in atom order. A missing link or
// end atom gives an empty list. The m_mark of all atoms and links is overwritten.
void CGeometry::MovingSide(CLink* pLink, std::vector<CCenter*>& side)
{
    side.clear();
    if (!pLink || !pLink->AtomA() || !pLink->AtomB())
        return;
    CCenter* pA = pLink->AtomA();
    CCenter* pB = pLink->AtomB();
    for (auto& pAtom : m_atoms)
        pAtom->m_mark = 0;
    for (auto& pOther : m_links)
        pOther->m_mark = 0;
    // B's side moves when A stands alone, or when B's side is no larger and
    // not alone itself.  Both sides are walked in turn only as far as that
    // takes: a small side beside a large one costs the small one's size.
    constexpr int32_t kSideA = 1;
    constexpr int32_t kSideB = 2;
    // With both bits set from the start, neither walk can step across the link itself, so each one
    // stays on its own side unless a ring leads round.
    pLink->m_mark = kSideA | kSideB;
    CSideWalk walkA(pA, kSideA);
    CSideWalk walkB(pB, kSideB);
    while (!walkA.Done() && !walkB.Done()) {
        walkA.Step();
        walkB.Step();
    }
    // Walks the other side just far enough to settle the comparison. If A has 3 atoms and B 5,000,
    // A finishes first, B is taken to at least 4 and left unfinished, so countB reads INT_MAX and
    // A's side moves. If B finishes first, A need only reach B's count, as a tie goes to B, but at
    // least 2, to show that it is not alone.
    if (walkA.Done())
        walkB.AdvanceUntil(walkA.Count() + 1);
    else
        walkA.AdvanceUntil(std::max(walkB.Count(), 2));
    const int countA = walkA.CountOrMore();
    const int countB = walkB.CountOrMore();
    // Both walks' bits have to go before the flood below, which uses the same m_mark field.
    for (const CSideWalk* pWalk : {&walkA, &walkB})
        for (CEntity* pEntity : pWalk->Marked())
            pEntity->m_mark = 0;

    // The marks are left as one flood of the moving side leaves them.
    pLink->m_mark = 1;
    int count = 0;
    CCenter* pPivot = pB;
    // With counts 1 and 40 for A and B, B's side moves in spite of its size; with 40 and 1, A's
    // side moves. A lone end atom therefore stays put unless both stand alone.
    if (countA == 1 || (countB != 1 && countB <= countA)) {
        side = {pA, pB};
        pB->FloodFill(&count);
    } else {
        side = {pB, pA};
        pPivot = pA;
        pA->FloodFill(&count);
    }
    for (auto& pAtom : m_atoms) {
        if (pAtom->m_mark != 0 && pAtom.get() != pPivot)
            side.push_back(pAtom.get());
    }
}

// The |= calls SetColor on every pick, even after one has reported a change; a short-circuiting
// test would stop at the first. Stack positions count from 1.
bool CGeometry::SetPickedColor(uint32_t color)
{
    bool any = false;
    for (int i = 1; i <= m_stack.Count(); ++i)
        any |= m_stack.Entity(i)->SetColor(color);
    if (any)
        m_modified |= CHANGE_DISPLAY;
    return any;
}

bool CGeometry::SetPickedModel(uint32_t lo, uint32_t hi)
{
    bool any = false;
    for (int i = 1; i <= m_stack.Count(); ++i)
        any |= m_stack.Entity(i)->SetModel(MaskWord(lo, hi));
    if (any)
        m_modified |= CHANGE_DISPLAY;
    return any;
}

int CGeometry::CountRealAtoms() const
{
    return static_cast<int>(std::count_if(m_atoms.begin(), m_atoms.end(),
                                          [](const auto& p) { return p->m_element != 0; }));
}

// Counts single features only; feature groups, which IsFeature also accepts, are left out.
int CGeometry::CountAtomsAndFeatures() const
{
    const auto features = std::count_if(m_metas.begin(), m_metas.end(),
                                        [](const auto& p) { return p->IsClass(QV_CFD); });
    return static_cast<int>(m_atoms.size()) + static_cast<int>(features);
}

// The counts array must have room for kCountedElements entries, and atoms with an element outside
// that range are skipped. Filter 0 takes all segments but leaves out atoms with m_wildcard above
// 1; any other filter goes by segment alone and ignores m_wildcard.
void CGeometry::CountElements(int counts[kCountedElements], int segmentFilter) const
{
    std::fill(counts, counts + kCountedElements, 0);
    for (const auto& pAtom : m_atoms) {
        const int element = pAtom->m_element;
        if (element < 0 || element >= kCountedElements)
            continue;
        const bool counted =
            segmentFilter == 0 ? pAtom->m_wildcard <= 1 : pAtom->m_segment == segmentFilter;
        if (counted)
            ++counts[element];
    }
}

// Gives the lowest and highest coordinate on each axis relative to the centroid: atoms from x = 1
// to x = 5 with the centroid at x = 2 yield -1 and 3.
void CGeometry::GetExtent(double x[2], double y[2], double z[2]) const
{
    constexpr double kLargest = 1.7976931348623157e308;
    double* const ranges[3] = {x, y, z};
    // The ranges start inside out, so the first atom sets both ends; without atoms the loop leaves
    // the minimum above the maximum.
    for (double* pRange : ranges) {
        pRange[0] = kLargest;
        pRange[1] = -kLargest;
    }
    for (const auto& pAtom : m_atoms) {
        double p[3];
        pAtom->GetPosition(p);
        for (int k = 0; k < 3; ++k) {
            ranges[k][0] = std::min(ranges[k][0], p[k]);
            ranges[k][1] = std::max(ranges[k][1], p[k]);
        }
    }
    double centroid[3];
    GetCentroid(centroid);
    for (int k = 0; k < 3; ++k) {
        ranges[k][0] -= centroid[k];
        ranges[k][1] -= centroid[k];
    }
}

// Compares without regard to case and turns the caller's label into upper case. The lists are
// searched in the order of the calls below and the first match wins, so an atom hides a plane of
// the same name. The index counts from 0 within the list of the returned class; it is left
// untouched when the result is 0.
uint64_t CGeometry::FindLabel(std::string& label, int* pIndex) const
{
    label = ToUpper(label);
    uint64_t found = 0;
    auto search = [&](const auto& list, uint64_t classWord) {
        if (found)
            return;
        for (size_t i = 0; i < list.size(); ++i) {
            if (ToUpper(list[i]->GetName()) == label) {
                *pIndex = static_cast<int>(i);
                found = classWord ? classWord : list[i]->GetClass();
                return;
            }
        }
    };
    search(m_atoms, QV_ATOM);
    search(m_points, QV_POINT);
    search(m_links, QV_BOND);
    // Class 0 asks for the class of the found entity itself in place of one fixed class for the
    // list.
    search(m_constraints, 0);
    search(m_planes, QV_PLANE);
    return found;
}

// Kind 1 asks for the first energy and kind 2 for the second, failing if there is none. Any other
// kind prefers the second unless it is missing or exactly zero: the pair -40.2 and 0.0 gives
// -40.2, the pair -40.2 and -40.5 gives -40.5. On failure the output is 0.
bool CGeometry::GetEnergy(double* pOut, int kind) const
{
    *pOut = 0.0;
    if (m_energies.empty())
        return false;
    const bool hasSecond = m_energies.size() >= 2;
    if (kind == 1) {
        *pOut = m_energies[0];
    } else if (kind == 2) {
        if (!hasSecond)
            return false;
        *pOut = m_energies[1];
    } else {
        *pOut = hasSecond && m_energies[1] != 0.0 ? m_energies[1] : m_energies[0];
    }
    return true;
}

// The writer is looked up in the service table at the time of the call. If none is installed, the
// text stays empty and the result is still 0.
int CGeometry::GetSmiles(std::string& out)
{
    return GetSmiles(out, [](CGeometry& geometry, std::string& smiles, std::string& arrows) {
        if (const auto write = GeometryServices().writeSmiles)
            write(geometry, smiles, arrows);
    });
}

// An empty m_smiles means nothing is cached, so a writer that produced no text is run again on the
// next call. The atom limit is checked before writing, and a molecule above it gives an empty text
// and kTooManyAtoms.
int CGeometry::GetSmiles(std::string& out, const SmilesWriterFn& write)
{
    if (!m_smiles.empty()) {
        out = m_smiles;
        return 0;
    }
    if (m_atoms.size() > static_cast<size_t>(kMaxSmilesAtoms)) {
        out.clear();
        return kTooManyAtoms;
    }
    std::string arrows;
    write(*this, m_smiles, arrows);
    out = m_smiles;
    return 0;
}

// Returns the cached pair if it is still valid, otherwise has the service compute it. On every
// error both outputs are 0 and m_cpkValid stays false, so the next call tries again.
int CGeometry::ComputeCPKVolumeArea(double* pVolume, double* pArea)
{
    if (m_cpkValid) {
        *pVolume = m_cpkVolume;
        *pArea = m_cpkArea;
        return 0;
    }
    *pVolume = *pArea = 0.0;
    const size_t n = m_atoms.size();
    if (n > static_cast<size_t>(kMaxCPKAtoms)) {
        ZeroCPKAreas(*this);
        return kTooManyAtoms;
    }
    if (n == 0)
        return 0;
    const CGeometryServices& services = GeometryServices();
    if (!services.cpkAvailable || !services.cpkVolumeArea || !services.cpkAvailable()) {
        ZeroCPKAreas(*this);
        return kLibraryFailed;
    }
    std::vector<double> coordinates;
    std::vector<int32_t> elements;
    std::vector<double> areas;
    try {
        coordinates.resize(3 * n);
        elements.resize(n);
        areas.resize(n);
    } catch (const std::bad_alloc&) {
        ZeroCPKAreas(*this);
        return kNoMemory;
    }
    // Positions are packed three to an atom: atom index 2 fills coordinates 6 to 8. The areas come
    // back in the same atom order.
    for (size_t i = 0; i < n; ++i) {
        elements[i] = m_atoms[i]->m_element;
        m_atoms[i]->GetPosition(&coordinates[3 * i]);
    }
    double volume = 0.0;
    double area = 0.0;
    if (!services.cpkVolumeArea(static_cast<int>(n), coordinates.data(), elements.data(), &volume,
                                &area, areas.data())) {
        ZeroCPKAreas(*this);
        return kLibraryFailed;
    }
    for (size_t i = 0; i < n; ++i)
        m_atoms[i]->SetExtra(&CCenterExtras::m_cpkValue, areas[i]);
    m_cpkVolume = *pVolume = volume;
    m_cpkArea = *pArea = area;
    m_cpkValid = true;
    return 0;
}

// An unchanged charge returns early, which spares the caches and leaves the structure flag alone.
void CGeometry::SetCharge(int charge)
{
    if (m_calculations.m_charge == charge)
        return;
    m_calculations.m_charge = charge;
    SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
}

void CGeometry::SetMultiplicity(int multiplicity)
{
    if (m_calculations.m_multiplicity == multiplicity)
        return;
    m_calculations.m_multiplicity = multiplicity;
    SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
}

// Brings the constrain and partial keywords into line with the model. A keyword is added only if
// its preference bit allows it, but is removed in any case once its last constraint or frozen atom
// is gone. Returns whether the keyword line was changed.
bool CGeometry::UpdateCalculationKeywords()
{
    CCalculations& settings = m_calculations;
    const int32_t autoBits = GetPreferences().m_calcOptionBits;
    settings.m_availability = CCalculations::kBaseAvailability;
    bool changed = false;
    // Edits a copy of the line and hands it back. The structure flag raised here is also what
    // makes the test at the end of the method succeed.
    auto setKeyword = [&](bool on, void (*set)(std::string&, bool)) {
        SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
        std::string line = settings.KeywordLine();
        set(line, on);
        settings.SetKeywordLine(line);
        changed = true;
    };

    const bool hasConstrain = HasConstrainKeyword(settings.KeywordLine());
    if (CountConstraints() != 0) {
        settings.m_availability |= 4;
        if (!hasConstrain && (autoBits & kAutoConstrain))
            setKeyword(true, SetConstrainKeyword);
    } else if (hasConstrain) {
        setKeyword(false, SetConstrainKeyword);
    }

    // Read only now, because the constrain step above may have rewritten the line.
    const bool hasPartial = HasPartialKeyword(settings.KeywordLine());
    const bool anyFrozen =
        std::any_of(m_atoms.begin(), m_atoms.end(), [](const auto& p) { return p->m_frozen != 0; });
    if (anyFrozen) {
        settings.m_availability |= 8;
        if (!hasPartial && (autoBits & kAutoPartial))
            setKeyword(true, SetPartialKeyword);
    } else if (hasPartial) {
        setKeyword(false, SetPartialKeyword);
    }

    // This also fires without a keyword change here, if an earlier edit left the structure flag
    // set.
    if (m_modified & CHANGE_STRUCTURE)
        settings.ClearOptions();
    return changed;
}

// Completes missing bond orders, then adds free valences, and returns the number of entities
// added, bonds as well as atoms. A result of 0 can still go with changed bond orders, which is why
// the structure flag is raised separately for them.
int CGeometry::FillValences(bool useHybrids, std::string* pNote)
{
    std::vector<const CCenter*> leftAlone;
    std::string note;
    // Orders come first because the open valences depend on them: a neutral carbon with an order
    // sum of 1 has 3 of its 4 valences open, with a sum of 2 only 2.
    const int ordered = PerceiveMissingBondOrders(*this, leftAlone, note);
    if (pNote != nullptr)
        *pNote = note;
    if (ordered > 0)
        SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    // A large model's hydrogens come from an arena: one by one from the
    // heap, amid the model's own allocations, each costs more the larger
    // the model (a protein's fill grew ten times per hydrogen from 500 to
    // 5,000 atoms).  A small fill keeps to the heap, not to hold a block.
    constexpr std::size_t kArenaAtoms = 3000;
    CEntityArena arena;
    CreatedEntities created;
    AddMissingFreeValences(created, useHybrids, m_atoms.size() >= kArenaAtoms ? &arena : nullptr,
                           leftAlone);
    const int count = static_cast<int>(created.size());
    if (count == 0)
        return 0;
    // Counted in entities: at an atom and a bond for each free valence, 30 are reached with 15 of
    // them.
    constexpr int kBulkCount = 30;
    if (count >= kBulkCount)
        AddReplacementEntitiesNumbered(*this, created);
    else
        AddReplacementEntities(*this, created);
    SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    return count;
}

int CGeometry::ConnectByDistance()
{
    CreatedEntities created;
    const int count = ConnectAtomsByDistance(*this, created);
    if (count == 0)
        return 0;
    AddReplacementEntities(*this, created);
    // New bonds can join parts that had separate segment numbers, and PickFragmentOf relies on
    // those numbers.
    RenumberSegments();
    SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    return count;
}

// Lists only atoms whose mass number differs from the default of their element. Numbers count from
// 1, so mass 13 on the third atom gives "WT=3~13 ", the form ApplyIsotopeKeywords reads back.
std::string CGeometry::GetIsotopeText() const
{
    std::string text;
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        const CCenter& atom = *m_atoms[i];
        if (atom.m_element < 0 || atom.m_element >= kCountedElements)
            continue;
        if (atom.m_massNumber != DefaultMassNumber(atom.m_element))
            AppendFormat(text, "WT=%d~%d ", static_cast<int>(i + 1), atom.m_massNumber);
    }
    return text;
}

// Scans for WT=atom~mass entries and sets the mass numbers, ignoring atom numbers outside the
// model. The state says how much of an entry has been read: 1 to 3 for its opening letters and
// sign, 4 for atom digits, 5 for the tilde, 6 for mass digits. The caller's text is left in upper
// case.
void CGeometry::ApplyIsotopeKeywords(std::string& text)
{
    text = ToUpper(text);
    int state = 0;
    long atomNumber = 0;
    long mass = 0;
    auto apply = [&]() {
        if (atomNumber >= 1 && static_cast<size_t>(atomNumber) <= m_atoms.size() &&
            mass <= INT32_MAX)
            m_atoms[static_cast<size_t>(atomNumber - 1)]->m_massNumber = static_cast<int32_t>(mass);
    };
    auto restart = [&]() {
        state = 0;
        atomNumber = 0;
        mass = 0;
    };
    // Saturating accumulation keeps a long digit run from overflowing; such
    // a number is beyond every atom count and mass anyway.
    auto accumulate = [](long& value, char digit) {
        value = std::min<long>(value * 10 + (digit - '0'), static_cast<long>(INT32_MAX) + 1);
    };
    for (char c : text) {
        const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
        if (state == 0 && c == 'W') {
            state = 1;
        } else if (state == 1 && c == 'T') {
            state = 2;
        } else if (state == 2 && c == '=') {
            state = 3;
        } else if ((state == 3 || state == 4) && digit) {
            state = 4;
            accumulate(atomNumber, c);
        } else if (state == 4 && c == '~') {
            state = 5;
        } else if ((state == 5 || state == 6) && digit) {
            state = 6;
            // A mass takes effect only when a space or the end of the text follows; with any other
            // character after it the whole entry is dropped.
            accumulate(mass, c);
        } else if (state == 6 && c == ' ') {
            apply();
            restart();
        } else {
            restart();
        }
    }
    // The last entry may lack its closing space, so it is applied here.
    if (state == 6)
        apply();
}

// The counter goes back to 1 so that a repeated perception numbers its features from the start.
// Setting m_hasFeatures is left to the callers.
int CGeometry::PerceiveFeatures(int* pOut)
{
    m_classCounters[kCfdCounter] = 1;
    if (const auto perceive = GeometryServices().perceiveFeatures)
        return perceive(*this, pOut);
    if (pOut)
        *pOut = 0;
    return 0;
}

// Perceives the features first if that has not been done, since the name may belong to one of
// them. Returns false for an unknown name, for an entity that is no feature and for a kind that is
// already set.
bool CGeometry::SetFeatureKind(const std::string& name, uint32_t kind)
{
    if (!m_hasFeatures) {
        int found = 0;
        PerceiveFeatures(&found);
        m_hasFeatures = true;
    }
    CEntity* pEntity = FindEntity(name);
    if (!pEntity || !IsFeature(*pEntity) || FeatureKind(*pEntity) == kind)
        return false;
    FeatureKind(*pEntity) = kind;
    return true;
}

bool CGeometry::SetFeatureRadius(const std::string& name, double radius)
{
    if (!m_hasFeatures) {
        int found = 0;
        PerceiveFeatures(&found);
        m_hasFeatures = true;
    }
    CEntity* pEntity = FindEntity(name);
    if (!pEntity || !IsFeature(*pEntity) || FeatureRadius(*pEntity) == radius)
        return false;
    FeatureRadius(*pEntity) = radius;
    return true;
}

// Counts features and groups that share at least one kind bit with the mask; one with several
// matching bits still counts once. The limit guards only the first perception: with 200 atoms or
// more it returns kTooManyAtoms and a count of 0, but features already perceived are counted at
// any size.
int CGeometry::CountFeatures(int* pCount, uint32_t kindMask, bool limit)
{
    *pCount = 0;
    if (!m_hasFeatures) {
        if (limit && m_atoms.size() >= static_cast<size_t>(kFeatureAtomLimit))
            return kTooManyAtoms;
        int found = 0;
        PerceiveFeatures(&found);
        m_hasFeatures = true;
    }
    for (auto& pMeta : m_metas) {
        // The top bit never matches: kind 0x80000004 is counted for mask 0x4 but not for mask
        // 0x80000000.
        if (IsFeature(*pMeta) && (FeatureKind(*pMeta) & kindMask & 0x7FFFFFFFu) != 0)
            ++*pCount;
    }
    return 0;
}
