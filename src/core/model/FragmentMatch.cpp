// Pattern matching: CFragment::MatchPattern, MatchQuery and the
// functional-group sets.

#include "core/model/Fragment.h"

#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/model/Transition.h"
#include "platform/Assert.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace {
constexpr const char* kAssertSource = "VUZovu/FragmentMatch";
constexpr size_t kWalkReserve = 30;

// Masks and the bits they set in each functional-group set.
constexpr size_t kSetOneFirstMask = 58;
constexpr size_t kSetTwoFirstMask = 122;
constexpr int kZeroTypeLinkBit = 16;

void ClearPartners(CFragment& fragment)
{
    for (auto& pAtom : fragment.m_atoms)
        pAtom->m_pPartner = nullptr;
}

void Unpair(CCenter* pAtom)
{
    if (pAtom->m_pPartner)
        pAtom->m_pPartner->m_pPartner = nullptr;
    pAtom->m_pPartner = nullptr;
}

// The identity value of an atom: its address, mixed so that sums of
// different atom sets rarely collide.
uint32_t IdentityValue(const CCenter* pAtom)
{
    uint64_t x = reinterpret_cast<uintptr_t>(pAtom);
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDULL;
    x ^= x >> 33;
    return static_cast<uint32_t>(x);
}

int32_t Signature(const CFragment& pattern)
{
    uint32_t sum = 0;
    for (const auto& pAtom : pattern.m_atoms) {
        if (pAtom->m_pPartner)
            sum += IdentityValue(pAtom->m_pPartner);
    }
    return static_cast<int32_t>(sum);
}

// The element bits of functional-group set 0.
uint64_t ElementBits(const CFragment& fragment)
{
    uint64_t bits = 0;
    for (const auto& pAtom : fragment.m_atoms) {
        const int element = pAtom->m_element;
        if (element == 5)
            bits |= 1ULL << 58;
        else if (element == 7)
            bits |= 1ULL << 59;
        else if (element == 8)
            bits |= 1ULL << 60;
        else if (element == 9)
            bits |= 1ULL << 61;
        else if (element >= 10 && element <= 17)
            bits |= 1ULL << 62;
        else if (element >= 18)
            bits |= 1ULL << 63;
    }
    return bits;
}

bool FindOccurrence(CFragment& target, CFragment& pattern, int start, int occurrence,
                    CMatchResult& result, bool wrap, int segment, bool skipFreeValences,
                    bool pruneInterchangeable);

// The query atoms paired now (by index) and their target atoms.
struct CQueryPairs
{
    std::vector<int> queryIndices;
    std::vector<CCenter*> targets;
};

bool MatchSegments(CFragment& target, CFragment& query, int segment, bool checkArrows,
                   const CQueryPairs& pairs)
{
    if (segment > query.m_numberOfSegments) {
        ClearPartners(target);
        ClearPartners(query);
        for (size_t i = 0; i < pairs.queryIndices.size(); ++i) {
            CCenter* pQueryAtom = query.m_atoms[pairs.queryIndices[i]].get();
            pQueryAtom->m_pPartner = pairs.targets[i];
            pairs.targets[i]->m_pPartner = pQueryAtom;
        }
        return !checkArrows || target.ArrowsMatch(query);
    }
    int occurrence = 1;
    int start = 0;
    for (;;) {
        CMatchResult result;
        // Without arrows only whether the segments fit on disjoint atoms
        // matters.  A swap of interchangeable atoms applied to a whole fit
        // gives another fit, so a segment's matches counted up to such swaps
        // (ExtendWalk) still lead to a fit whenever there is one.  Arrows name
        // atoms, so with them every pairing is tried.
        if (!FindOccurrence(target, query, start, occurrence, result, false, segment, true,
                            !checkArrows))
            return false;
        start = result.start;
        occurrence = result.counter + 1; // the next occurrence at the same start atom
        CQueryPairs extended = pairs;
        std::vector<CCenter*> segmentTargets;
        for (size_t i = 0; i < query.m_atoms.size(); ++i) {
            if (CCenter* pPartner = query.m_atoms[i]->m_pPartner) {
                extended.queryIndices.push_back(static_cast<int>(i));
                extended.targets.push_back(pPartner);
                segmentTargets.push_back(pPartner);
            }
        }
        if (CFragment::AtomListsIntersect(segmentTargets, pairs.targets))
            continue;
        if (MatchSegments(target, query, segment + 1, checkArrows, extended))
            return true;
    }
}

// The position of an atom in its fragment's list, or -1.
int AtomIndex(const CFragment& fragment, const CCenter* pAtom)
{
    const auto& atoms = fragment.m_atoms;
    for (size_t i = 0; i < atoms.size(); ++i) {
        if (atoms[i].get() == pAtom)
            return static_cast<int>(i);
    }
    return -1;
}

// Whether a copy still has its source's form in everything matching reads:
// the atoms, their bonds and how they hang together.  A source freed and
// another made at its address is told apart so.
bool SameForm(const CFragment& copy, const CFragment& source)
{
    if (copy.m_atoms.size() != source.m_atoms.size() ||
        copy.m_links.size() != source.m_links.size() ||
        copy.m_numberOfSegments != source.m_numberOfSegments)
        return false;
    for (size_t i = 0; i < source.m_atoms.size(); ++i) {
        const CCenter& a = *copy.m_atoms[i];
        const CCenter& b = *source.m_atoms[i];
        if (a.m_element != b.m_element || a.m_hybrid != b.m_hybrid ||
            a.m_freeValence != b.m_freeValence || a.m_segment != b.m_segment ||
            a.NumberOfChildren() != b.NumberOfChildren() ||
            a.NumberOfParents() != b.NumberOfParents())
            return false;
    }
    for (size_t i = 0; i < source.m_links.size(); ++i) {
        const CLink& a = *copy.m_links[i];
        const CLink& b = *source.m_links[i];
        if (a.m_bondType != b.m_bondType ||
            AtomIndex(copy, a.AtomA()) != AtomIndex(source, b.AtomA()) ||
            AtomIndex(copy, a.AtomB()) != AtomIndex(source, b.AtomB()))
            return false;
    }
    return true;
}

// Matching marks the pattern's atoms, so the masks are matched through
// copies of this thread's own, made once and kept while their sources stay;
// the shared masks are only read.  Copying marks its source too, hence the
// lock around the (rare) copying.
struct CMaskCopy
{
    const CFragment* pSource = nullptr;
    std::unique_ptr<CFragment> pCopy;
};

std::vector<CFragment*> MaskCopies(const std::vector<std::unique_ptr<CFragment>>& masks,
                                   size_t first, size_t end)
{
    thread_local std::vector<CMaskCopy> t_copies;
    static std::mutex s_maskCopyLock;
    if (t_copies.size() < masks.size())
        t_copies.resize(masks.size());
    std::vector<CFragment*> copies(end - first, nullptr);
    for (size_t i = first; i < end; ++i) {
        const CFragment* pSource = masks[i].get();
        CMaskCopy& cached = t_copies[i];
        if (!pSource) {
            cached = CMaskCopy{};
            continue;
        }
        if (cached.pSource != pSource || !cached.pCopy || !SameForm(*cached.pCopy, *pSource)) {
            auto pCopy = std::make_unique<CFragment>();
            {
                std::lock_guard<std::mutex> lock(s_maskCopyLock);
                pCopy->Assign(*pSource);
            }
            cached.pSource = pSource;
            cached.pCopy = std::move(pCopy);
        }
        copies[i - first] = cached.pCopy.get();
    }
    return copies;
}

// Calls visit(atom) for each atom connected to pAtom in the order of
// CCenter::GetConnectedAtoms (bonded neighbours and atom children, then atom
// parents), without a list; stops when visit answers false and answers
// whether it went through all.
template <typename Visit> bool ForEachConnectedAtom(const CCenter* pAtom, Visit visit)
{
    for (CEntity* pChild : pAtom->Children()) {
        CCenter* pNext = nullptr;
        if (pChild->IsClass(QV_BOND))
            pNext = static_cast<CLink*>(pChild)->OtherAtom(pAtom);
        else if (pChild->IsClass(QV_ATOM))
            pNext = static_cast<CCenter*>(pChild);
        if (pNext && !visit(pNext))
            return false;
    }
    for (CEntity* pParent : pAtom->Parents()) {
        if (pParent->IsClass(QV_ATOM) && !visit(static_cast<CCenter*>(pParent)))
            return false;
    }
    return true;
}

// The single bond of an atom that hangs on one other atom by it and by
// nothing else (no other child, no atom parent), or null.
const CLink* SoleLink(const CCenter* pAtom)
{
    const auto& children = pAtom->Children();
    if (children.size() != 1 || !children[0]->IsClass(QV_BOND))
        return nullptr;
    for (const CEntity* pParent : pAtom->Parents())
        if (pParent->IsClass(QV_ATOM))
            return nullptr;
    return static_cast<const CLink*>(children[0]);
}

// Whether two target atoms can be swapped without any match seeing it: both
// hang alone on the same atom by bonds of the same type and are alike in
// every atom property (more than matching reads, to stay on the safe side).
// Swapping them maps each match that uses one onto a match that uses the
// other and keeps every other pair, so once one of them has led to no match
// for a pattern atom, the other cannot lead to one either.  This is what
// keeps the hydrogens of a CH2 or CH3 from being tried in every order.
bool Interchangeable(const CCenter* pA, const CCenter* pB)
{
    const CLink* pLinkA = SoleLink(pA);
    const CLink* pLinkB = SoleLink(pB);
    return pLinkA && pLinkB && pLinkA->OtherAtom(pA) == pLinkB->OtherAtom(pB) &&
           pLinkA->m_bondType == pLinkB->m_bondType && pA->m_element == pB->m_element &&
           pA->m_hybrid == pB->m_hybrid && pA->m_massNumber == pB->m_massNumber &&
           pA->m_freeValence == pB->m_freeValence && pA->m_wildcard == pB->m_wildcard &&
           pA->m_segment == pB->m_segment && pA->m_radical == pB->m_radical &&
           pA->m_formalCharge.Numerator() == pB->m_formalCharge.Numerator() &&
           pA->m_formalCharge.Denominator() == pB->m_formalCharge.Denominator();
}

// The candidates of one walk position that were paired and led to no match,
// kept while they could stand for an interchangeable one.  A few suffice: a
// position has as many candidates as its atom has neighbours.
class CFailedCandidates
{
public:
    void Add(const CCenter* pAtom)
    {
        if (m_count < kKept && SoleLink(pAtom))
            m_atoms[m_count++] = pAtom;
    }
    bool CoverFor(const CCenter* pAtom) const
    {
        for (size_t i = 0; i < m_count; ++i)
            if (Interchangeable(m_atoms[i], pAtom))
                return true;
        return false;
    }

private:
    static constexpr size_t kKept = 8;
    const CCenter* m_atoms[kKept] = {};
    size_t m_count = 0;
};

// How a walk is matched.  `skipFreeValences` as in MatchPattern.  With
// `countNeighbours` a target atom is paired only when it has the bonded
// neighbours the pattern atom's walk neighbours need (EnoughNeighbours):
// that cuts branches that could never complete and keeps every match and
// their order.  With `pruneInterchangeable` a candidate is not tried after
// an interchangeable one failed at the same position (Interchangeable): the
// matches are then counted only up to such swaps, which is all that asking
// whether there is one needs.
struct CWalkRules
{
    bool skipFreeValences = true;
    bool countNeighbours = false;
    bool pruneInterchangeable = false;
};

// Whether the target atom has the bonded neighbours that a full match pairs
// with those of the pattern atom.  Every bonded neighbour of a walk atom in
// its segment (but a skipped free valence) is on the walk too, so a full
// match pairs it with a distinct atom bonded to the target atom (the
// neighbour checks see to the bond): a hydrogen with a hydrogen, any other
// (a free valence on the walk included) with an atom that is not one.  The
// hydrogens are thus counted before any of them is paired.
bool EnoughNeighbours(const CCenter* pTarget, const CCenter* pPattern, bool skipFreeValences)
{
    int hydrogens = 0;
    int others = 0;
    for (const CEntity* pChild : pPattern->Children()) {
        if (!pChild->IsClass(QV_BOND))
            continue;
        const CLink* pLink = static_cast<const CLink*>(pChild);
        const CCenter* pOther = pLink->OtherAtom(pPattern);
        if (!pOther || pOther == pPattern || pLink->m_bondType < 0 ||
            pOther->m_segment != pPattern->m_segment ||
            (skipFreeValences && pOther->IsFreeValence()))
            continue;
        if (!pOther->IsFreeValence() && pOther->m_element == 1)
            ++hydrogens;
        else
            ++others;
    }
    for (const CEntity* pChild : pTarget->Children()) {
        if (!pChild->IsClass(QV_BOND))
            continue;
        if (const CCenter* pOther = static_cast<const CLink*>(pChild)->OtherAtom(pTarget)) {
            if (pOther->m_element == 1)
                --hydrogens;
            else
                --others;
        }
    }
    return hydrogens <= 0 && others <= 0;
}

// Whether the target atom may be paired with the pattern atom at all.
bool MayPair(const CCenter* pTarget, const CCenter* pPattern, const CWalkRules& rules)
{
    return CFragment::AtomsMatch(pTarget, pPattern) &&
           (!rules.countNeighbours || EnoughNeighbours(pTarget, pPattern, rules.skipFreeValences));
}

// Pairs walk[k] with the target atom and extends the match; answers the walk
// length for the counter-th full match, else k (pairs undone).
int ExtendWalk(int k, const std::vector<CCenter*>& walk, CCenter* pTarget, int& counter,
               const CWalkRules& rules)
{
    const int length = static_cast<int>(walk.size());
    CCenter* pPattern = walk[k];
    pPattern->m_pPartner = pTarget;
    pTarget->m_pPartner = pPattern;

    int i = k;
    while (i < length && walk[i]->m_pPartner)
        ++i;
    if (i == length) {
        if (--counter == 0)
            return length;
        Unpair(pPattern); // an earlier occurrence: skipped
        return k;
    }

    CCenter* pNext = walk[i];
    CFailedCandidates failed;
    const bool found = !ForEachConnectedAtom(walk[i - 1]->m_pPartner, [&](CCenter* pCandidate) {
        if (pCandidate->m_pPartner || !MayPair(pCandidate, pNext, rules) ||
            !CFragment::NeighboursAgree(pCandidate, pNext) ||
            !CFragment::NeighboursAgree(pNext, pCandidate))
            return true;
        if (rules.pruneInterchangeable && failed.CoverFor(pCandidate))
            return true;
        if (ExtendWalk(i, walk, pCandidate, counter, rules) == length)
            return false;
        if (rules.pruneInterchangeable)
            failed.Add(pCandidate);
        return true;
    });
    if (found)
        return length;
    Unpair(pPattern);
    return k;
}

// CFragment::MatchPattern, with the neighbour count and, when asked, the
// pruning of interchangeable atoms (CWalkRules).
bool FindOccurrence(CFragment& target, CFragment& pattern, int start, int occurrence,
                    CMatchResult& result, bool wrap, int segment, bool skipFreeValences,
                    bool pruneInterchangeable)
{
    result = CMatchResult{};
    const int atomCount = static_cast<int>(target.m_atoms.size());
    if (occurrence < 1 || start < 0 || start >= atomCount)
        return false;
    ClearPartners(target);
    ClearPartners(pattern);
    for (auto& pAtom : pattern.m_atoms)
        pAtom->m_ringMark = 0;

    thread_local std::vector<CCenter*> t_walk;
    std::vector<CCenter*>& walk = t_walk;
    walk.clear();
    walk.reserve(kWalkReserve);
    for (auto& pAtom : pattern.m_atoms) {
        if (pAtom->m_segment == segment && !(skipFreeValences && pAtom->IsFreeValence())) {
            CFragment::BuildWalkList(pAtom.get(), walk, segment, skipFreeValences);
            break;
        }
    }
    for (auto& pAtom : pattern.m_atoms)
        pAtom->m_ringMark = 0;
    if (walk.empty())
        return false;

    const CWalkRules rules{skipFreeValences, true, pruneInterchangeable};
    // Every failed extension undoes its own pairs, so the partners are all
    // clear again after a start atom that led nowhere.
    int counter = occurrence;
    auto tryRange = [&](int from, int to) {
        for (int j = from; j < to; ++j) {
            CCenter* pTarget = target.m_atoms[j].get();
            if (!MayPair(pTarget, walk[0], rules))
                continue;
            const int counterAtStart = counter;
            if (ExtendWalk(0, walk, pTarget, counter, rules) == static_cast<int>(walk.size())) {
                result.start = j;
                result.counter = counterAtStart;
                result.signature = Signature(pattern);
                return true;
            }
        }
        return false;
    };
    return tryRange(start, atomCount) || (wrap && tryRange(0, start));
}
} // namespace

bool CFragment::AtomsMatch(const CCenter* pTarget, const CCenter* pPattern)
{
    if (pPattern->IsFreeValence())
        return pTarget->m_element != 1;
    return pTarget->m_element == pPattern->m_element &&
           pTarget->BondProfile() == pPattern->BondProfile();
}

bool CFragment::NeighboursAgree(const CCenter* pX, const CCenter* pY)
{
    return ForEachConnectedAtom(pX, [pX, pY](const CCenter* pZ) {
        const CCenter* pPartner = pZ->m_pPartner;
        if (pZ->IsFreeValence() || !pPartner)
            return true;
        const int type = pX->LinkTypeTo(pZ);
        if (type >= 0)
            return pY->LinkTypeTo(pPartner) == type;
        if (pX->IsChildOf(pZ))
            return pY->IsChildOf(pPartner);
        if (pX->HasChild(pZ))
            return pY->HasChild(pPartner);
        return true;
    });
}

void CFragment::BuildWalkList(CCenter* pAtom, std::vector<CCenter*>& walk, int segment,
                              bool skipFreeValences)
{
    pAtom->m_ringMark = 1;
    walk.push_back(pAtom);
    auto visit = [&](CCenter* pNext) {
        if (pNext && pNext->m_segment == segment && !(skipFreeValences && pNext->IsFreeValence()) &&
            pNext->m_ringMark == 0) {
            BuildWalkList(pNext, walk, segment, skipFreeValences);
            walk.push_back(pAtom);
        }
    };
    for (CEntity* pChild : pAtom->Children()) {
        if (pChild->IsClass(QV_BOND))
            visit(static_cast<CLink*>(pChild)->OtherAtom(pAtom));
        else if (pChild->IsClass(QV_ATOM))
            visit(static_cast<CCenter*>(pChild));
    }
    for (CEntity* pParent : pAtom->Parents()) {
        if (pParent->IsClass(QV_ATOM))
            visit(static_cast<CCenter*>(pParent));
    }
}

int CFragment::ExtendMatch(int k, const std::vector<CCenter*>& walk, CCenter* pTarget, int& counter)
{
    // The walk's rules are not known here: nothing beyond the plain checks.
    return ExtendWalk(k, walk, pTarget, counter, CWalkRules{});
}

bool CFragment::MatchPattern(CFragment& pattern, int start, int occurrence, int /*unused*/,
                             CMatchResult& result, bool wrap, int segment, bool skipFreeValences)
{
    return FindOccurrence(*this, pattern, start, occurrence, result, wrap, segment,
                          skipFreeValences, false);
}

bool CFragment::MatchQuery(CFragment& query, bool checkArrows)
{
    return MatchSegments(*this, query, 1, checkArrows, CQueryPairs{});
}

bool CFragment::ArrowsMatch(const CFragment& query) const
{
    for (const auto& pQueryArrow : query.m_transitions) {
        const bool found =
            std::any_of(m_transitions.begin(), m_transitions.end(), [&](const auto& pArrow) {
                return CTransition::IsEquivalent(*pQueryArrow, *pArrow);
            });
        if (!found)
            return false;
    }
    return true;
}

bool CFragment::HasZeroTypeLink() const
{
    return std::any_of(m_links.begin(), m_links.end(),
                       [](const auto& pLink) { return pLink->m_bondType == CLink::kGeneric; });
}

uint64_t CFragment::GetFunctionalGroups(int set,
                                        const std::vector<std::unique_ptr<CFragment>>& masks)
{
    if (masks.size() != kFunctionalGroupMaskCount)
        FailAssertion(kAssertSource, __LINE__, "numberOfMasks == 138");
    size_t first = 0;
    size_t end = kSetOneFirstMask;
    if (set == 1) {
        first = kSetOneFirstMask;
        end = kSetTwoFirstMask;
    } else if (set == 2) {
        first = kSetTwoFirstMask;
        end = kFunctionalGroupMaskCount;
    } else if (set != 0) {
        return 0;
    }
    const std::vector<CFragment*> copies = MaskCopies(masks, first, end);
    uint64_t bits = 0;
    for (size_t i = first; i < end; ++i) {
        CMatchResult result;
        // Only whether the group is there: interchangeable atoms tried once.
        if (copies[i - first] &&
            FindOccurrence(*this, *copies[i - first], 0, 1, result, false, 1, true, true))
            bits |= 1ULL << (i - first);
    }
    if (set == 0)
        bits |= ElementBits(*this);
    if (set == 2 && HasZeroTypeLink())
        bits |= 1ULL << kZeroTypeLinkBit;
    return bits;
}

bool CFragment::AtomListsIntersect(const std::vector<CCenter*>& listA,
                                   const std::vector<CCenter*>& listB)
{
    return std::any_of(listA.begin(), listA.end(), [&](const CCenter* pAtom) {
        return std::find(listB.begin(), listB.end(), pAtom) != listB.end();
    });
}
