/*
 * Walks through the tautomers of a fragment by moving hydrogens from donor to acceptor atoms along
 * paths of alternating double and single bonds. Start copies the fragment, replaces aromatic bonds
 * by single and double ones and lists the sites; it has to run before any step. A step advances
 * two bit patterns, one choosing donors and one choosing acceptors, and tries them on a work copy
 * rebuilt from the base until every chosen pair can be joined. Position packs the two patterns
 * into one number, and 0 means the base structure. Each step has a work budget; running out of it
 * ends the step at the base and sets m_tooManySites.
 */
#include "core/tools/TautomerEnumerator.h"

#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/StatusMessage.h"
#include "core/storage/EntityClass.h"
#include "core/tools/CompoundKey.h"
#include "platform/Assert.h"

#include <bitset>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>

CTautomerEnumerator g_tautomerEnumerator;

namespace {

constexpr const char* kAssertSource = "VUZovu/TautomerEnumerator";
constexpr int kNitrogen = 7;
constexpr int kPhosphorus = 15;
constexpr int kOxygen = 8;
constexpr int kSulfur = 16;
constexpr int kHydrogen = 1;

// Bond profiles (four bits per bond type, single in bits 4-7, double in 8-11).
constexpr uint32_t Profile(uint32_t singles, uint32_t doubles)
{
    // Two single bonds and one double give 0x20 | 0x100 = 0x120.
    return (singles << 4) | (doubles << 8);
}
// An aromatic bond not yet replaced falls outside this mask, so KekulizeFrom does not take it for
// a multiple bond.
constexpr uint32_t kMultipleBondNibbles = 0xFFF00; // double, triple, quadruple

bool IsNitrogenLike(int element)
{
    return element == kNitrogen || element == kPhosphorus;
}

bool IsOxygenLike(int element)
{
    return element == kOxygen || element == kSulfur;
}

CLink* BondAt(const CEntity* pChild)
{
    // An atom's children need not be bonds. The const_cast lets the path search mark bonds that it
    // reached through a const child list.
    return pChild->IsClass(QV_BOND) ? static_cast<CLink*>(const_cast<CEntity*>(pChild)) : nullptr;
}

bool HasHydrogenNeighbor(const CCenter& atom)
{
    for (const CEntity* pChild : atom.Children()) {
        const CLink* pLink = BondAt(pChild);
        const CCenter* pOther = pLink ? pLink->OtherAtom(&atom) : nullptr;
        if (pOther && pOther->m_element == kHydrogen)
            return true;
    }
    return false;
}

// The profile must match exactly: three single bonds on nitrogen (0x30) qualify, but four (0x40)
// or any aromatic bond do not. At least one neighbour must be an explicit hydrogen atom, since
// that is the atom ShiftHydrogen removes.
bool IsDonor(const CCenter& atom)
{
    const uint32_t profile = atom.BondProfile();
    if (IsNitrogenLike(atom.m_element))
        return profile == Profile(3, 0) && HasHydrogenNeighbor(atom);
    if (IsOxygenLike(atom.m_element))
        return profile == Profile(2, 0) && HasHydrogenNeighbor(atom);
    return false;
}

// Nitrogen needs one single and one double bond (0x110), oxygen one double bond alone (0x100).
// Carbon never qualifies, so it can lie on a path but not end one.
bool IsAcceptor(const CCenter& atom)
{
    const uint32_t profile = atom.BondProfile();
    if (IsNitrogenLike(atom.m_element))
        return profile == Profile(1, 1);
    if (IsOxygenLike(atom.m_element))
        return profile == Profile(0, 1);
    return false;
}

int SinglesOf(uint32_t profile)
{
    return static_cast<int>((profile >> 4) & 0xF);
}

// An uncharged nitrogen or phosphorus with three bonds, or oxygen or sulfur
// with two, is saturated by single bonds: the pyrrole-type NH of an aromatic
// ring, the oxygen of furan.  Such an atom never takes a double bond, and
// its single bonds are no conflict.
bool IsSaturatedBySingles(const CCenter& atom)
{
    // Bonds of every type count, aromatic ones too: a pyrrole nitrogen with its hydrogen has 3 and
    // is full, a pyridine nitrogen has 2 and is not.
    int bonds = 0;
    for (const CEntity* pChild : atom.Children())
        bonds += pChild->IsClass(QV_BOND) ? 1 : 0;
    // A positive charge leaves room for one more bond, so the NH+ of a pyridinium ring may still
    // take a double bond.
    if (atom.FormalChargeValue() > 0)
        return false;
    if (IsNitrogenLike(atom.m_element))
        return bonds >= 3;
    if (IsOxygenLike(atom.m_element))
        return bonds >= 2;
    return false;
}

// m_ringMark stays untouched, because RestoreAromatic still needs it to find the bonds to turn
// back.
void ClearMarks(CFragment& fragment)
{
    for (const auto& pAtom : fragment.m_atoms)
        pAtom->m_mark = 0;
    for (const auto& pLink : fragment.m_links) {
        pLink->m_mark = 0;
        pLink->m_pathMark = 0;
    }
}

void SelectSites(uint64_t pattern, const std::vector<CCenter*>& sites, std::vector<CCenter*>& out)
{
    out.clear();
    // Bit k stands for site k: pattern 5 (binary 101) picks sites 0 and 2.
    for (size_t k = 0; k < sites.size(); ++k)
        if (pattern & (uint64_t{1} << k))
            out.push_back(sites[k]);
}

// The hydrogen at the other end of the atom's first bond to one, or null.
CLink* FirstHydrogenBond(const CCenter& atom)
{
    for (const CEntity* pChild : atom.Children()) {
        CLink* pLink = BondAt(pChild);
        const CCenter* pOther = pLink ? pLink->OtherAtom(&atom) : nullptr;
        if (pOther && pOther->m_element == kHydrogen)
            return pLink;
    }
    return nullptr;
}

// Replaces a geometry's structure; the picks and the selected bond point at
// the entities that go, so they go first.
void ReplaceStructure(CGeometry& geometry, const CFragment& source)
{
    geometry.m_stack.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
    geometry.m_pSelectedLink = nullptr;
    geometry.m_rotatingSide.clear();
    geometry.SetFragment(source);
}

// The atoms' elements and places and the bonds, all in the same order: a
// fragment holds the very structure that was built into it.
bool SameStructure(const CFragment& a, const CFragment& b)
{
    // The counts are compared first because the loops below index both fragments by the sizes of
    // the first.
    if (a.m_atoms.size() != b.m_atoms.size() || a.m_links.size() != b.m_links.size())
        return false;
    std::unordered_map<const CCenter*, size_t> indexA;
    std::unordered_map<const CCenter*, size_t> indexB;
    for (size_t i = 0; i < a.m_atoms.size(); ++i) {
        const CCenter& atomA = *a.m_atoms[i];
        const CCenter& atomB = *b.m_atoms[i];
        double p[3];
        double q[3];
        atomA.GetPosition(p);
        atomB.GetPosition(q);
        // Coordinates are compared without a tolerance, so only an unmoved copy matches; Follow
        // has the compound key for the rest.
        if (atomA.m_element != atomB.m_element || p[0] != q[0] || p[1] != q[1] || p[2] != q[2])
            return false;
        indexA[&atomA] = i;
        indexB[&atomB] = i;
    }
    // Bonds hold pointers into their own fragment, so their ends are compared by list position.
    for (size_t i = 0; i < a.m_links.size(); ++i) {
        const CLink& linkA = *a.m_links[i];
        const CLink& linkB = *b.m_links[i];
        const auto a0 = indexA.find(linkA.AtomA());
        const auto a1 = indexA.find(linkA.AtomB());
        const auto b0 = indexB.find(linkB.AtomA());
        const auto b1 = indexB.find(linkB.AtomB());
        if (a0 == indexA.end() || a1 == indexA.end() || b0 == indexB.end() || b1 == indexB.end() ||
            a0->second != b0->second || a1->second != b1->second ||
            linkA.m_bondType != linkB.m_bondType)
            return false;
    }
    return true;
}

} // namespace

CTautomerEnumerator::CTautomerEnumerator()
    : m_pBase(std::make_unique<CFragment>()), m_pWork(std::make_unique<CFragment>()),
      m_pLast(std::make_unique<CFragment>())
{}

CTautomerEnumerator::~CTautomerEnumerator() = default;

uint64_t CTautomerEnumerator::Start(const CFragment& fragment)
{
    m_donorPattern = 0;
    m_acceptorPattern = 0;
    m_tooManySites = false;
    m_started = true;
    // Kept as given, before the aromatic bonds are replaced, so that Follow recognises the
    // structure the walk was started on.
    m_pLast->Assign(fragment);
    m_pBase->Assign(fragment);
    // The copies start unpicked: the picks belong to the original.
    for (const auto& pAtom : m_pBase->m_atoms)
        pAtom->m_pick = 0;
    for (const auto& pLink : m_pBase->m_links)
        pLink->m_pick = 0;
    // Must come before FindSites: the donor and acceptor tests look for exact counts of single and
    // double bonds, which an atom with aromatic bonds does not meet.
    Kekulize(*m_pBase);
    FindSites(*m_pBase, m_donors, m_acceptors);
    ClearMarks(*m_pBase);
    // The base keeps its Kekule bonds for good: no copy of it may carry
    // marks that would turn them back.
    for (const auto& pLink : m_pBase->m_links)
        pLink->m_ringMark = 0;
    // One past the last pattern: 3 donors give 8, with patterns 1 to 7 choosing at least one. No
    // donor at all gives 1, which the steps take as nothing to pair.
    m_donorLimit = uint64_t{1} << m_donors.size();
    m_acceptorLimit = uint64_t{1} << m_acceptors.size();
    // The site lists still point into the base; this makes the first ResetWork build the work copy
    // and point them there.
    m_workChanged = true;
    return m_acceptorLimit;
}

uint64_t CTautomerEnumerator::Position() const
{
    // Donor pattern 2 with acceptor pattern 1 gives 0x200000001. With the donors in the high half,
    // positions order as the steps visit them, which CollectTautomers relies on to notice a wrap.
    return (m_donorPattern << 32) | m_acceptorPattern;
}

uint64_t CTautomerEnumerator::Next(CFragment& out)
{
    BeginStep();
    const uint64_t position = StepForward(out);
    // Remembered so that Follow keeps the walk going when this structure comes back to it.
    m_pLast->Assign(out);
    return position;
}

uint64_t CTautomerEnumerator::Next(CGeometry& out)
{
    if (!m_started)
        return 0;
    CFragment tautomer;
    const uint64_t position = Next(tautomer);
    ReplaceStructure(out, tautomer);
    return position;
}

uint64_t CTautomerEnumerator::Previous(CFragment& out)
{
    BeginStep();
    const uint64_t position = StepBackward(out);
    m_pLast->Assign(out);
    return position;
}

void CTautomerEnumerator::Follow(const CFragment& fragment)
{
    // The walk continues if either test matches. The exact comparison runs first, so the keys are
    // worked out only when it fails.
    if (!m_started ||
        (!SameStructure(fragment, *m_pLast) && CompoundKey(fragment) != CompoundKey(*m_pLast)))
        Start(fragment);
}

bool CTautomerEnumerator::CollectTautomers(std::vector<std::unique_ptr<CFragment>>& out,
                                           size_t limit)
{
    out.clear();
    // Shared by both directions, so the backward round adds just what the forward one missed, such
    // as pairings other than the first.
    std::set<std::string> seen;
    for (const bool forward : {true, false}) {
        // Positions rise forwards and fall backwards, but where they wrap
        // round the ends.  The start may be a position one direction never
        // visits (a pairing only backward steps try): the round ends on
        // reaching or passing it after one wrap, or at a second wrap.
        const uint64_t start = Position();
        int wraps = 0;
        uint64_t previous = start;
        for (size_t steps = 0;; ++steps) {
            if (steps == kMaxCollectSteps)
                return false;
            auto pTautomer = std::make_unique<CFragment>();
            const uint64_t position = forward ? Next(*pTautomer) : Previous(*pTautomer);
            // The budget ran out, so the structure is only the base as a fallback; the list
            // gathered so far is left in `out`, incomplete.
            if (m_tooManySites)
                return false;
            if (seen.insert(CompoundKey(*pTautomer)).second) {
                // Checked only for a new key, so exactly `limit` distinct tautomers still end with
                // true.
                if (out.size() == limit)
                    return false;
                out.push_back(std::move(pTautomer));
            }
            wraps += (forward ? position < previous : position > previous) ? 1 : 0;
            const bool passed = forward ? position > start : position < start;
            // A step that stays put has nothing more to show this way.
            if (position == start || position == previous || wraps == 2 || (wraps == 1 && passed))
                break;
            previous = position;
        }
    }
    return true;
}

uint64_t CTautomerEnumerator::Previous(CGeometry& out)
{
    if (!m_started)
        return 0;
    CFragment tautomer;
    const uint64_t position = Previous(tautomer);
    ReplaceStructure(out, tautomer);
    return position;
}

// Only acceptor patterns with as many sites as the donor pattern can pair,
// so the loops visit just those, in the same increasing or decreasing order
// as a walk over every pattern would.
uint64_t CTautomerEnumerator::StepForward(CFragment& out)
{
    // A limit of 1 means no donors or no acceptors: the base is then the only structure.
    if (m_donorLimit < 2 || m_acceptorLimit < 2) {
        out.Assign(*m_pBase);
        return 0;
    }
    // The acceptor pattern counts like the low digit of a number: with 2 acceptors, donor 1 and
    // acceptor 3 are followed by donor 2 and acceptor 0.
    if (++m_acceptorPattern >= m_acceptorLimit) {
        m_acceptorPattern = 0;
        if (++m_donorPattern >= m_donorLimit)
            m_donorPattern = 0;
    }
    uint64_t firstAcceptor = m_acceptorPattern;
    // Only the first donor pattern resumes in the middle of the acceptor patterns; the later ones
    // begin at 0.
    for (uint64_t i = m_donorPattern; i < m_donorLimit; ++i, firstAcceptor = 0) {
        if (!Spend())
            return NotFound(out);
        const int count = BitCount(static_cast<uint32_t>(i));
        // Pairs the chosen sites in list order, first with first. This direction tries no other
        // pairing, while StepBackward goes through them all.
        PermutationOf(0, m_pairing, count);
        for (uint64_t j = SmallestWithBits(firstAcceptor, count); j < m_acceptorLimit;
             j = NextWithSameBits(j)) {
            if (!Spend())
                return NotFound(out);
            if (TryPairs(i, j))
                return Found(i, j, out);
            if (m_exhausted)
                return NotFound(out);
        }
    }
    return NotFound(out);
}

uint64_t CTautomerEnumerator::StepBackward(CFragment& out)
{
    if (m_donorLimit < 2 || m_acceptorLimit < 2) {
        out.Assign(*m_pBase);
        return 0;
    }
    // The reverse of the forward count, borrowing from the donor pattern when the acceptor pattern
    // is 0. From position 0 it goes round to the highest pattern of both.
    if (m_acceptorPattern > 0) {
        --m_acceptorPattern;
    } else {
        m_acceptorPattern = m_acceptorLimit - 1;
        m_donorPattern = m_donorPattern == 0 ? m_donorLimit - 1 : m_donorPattern - 1;
    }
    const uint64_t mask = m_acceptorLimit - 1;
    const int width = static_cast<int>(m_acceptors.size());
    uint64_t firstAcceptor = m_acceptorPattern;
    // Stops at 1, as donor pattern 0 moves nothing; stepping below it ends in NotFound, which is
    // position 0 and the base. An unsigned i could not fall below 0 to end the loop either.
    for (uint64_t i = m_donorPattern; i >= 1; --i, firstAcceptor = mask) {
        if (!Spend())
            return NotFound(out);
        const int count = BitCount(static_cast<uint32_t>(i));
        // Counting down over patterns is counting up over their complements.
        for (uint64_t k = SmallestWithBits(mask ^ firstAcceptor, width - count); k <= mask;
             k = NextWithSameBits(k)) {
            const uint64_t j = mask ^ k;
            if (j == 0 || !Spend())
                break;
            if (TryAllPairings(i, j, count))
                return Found(i, j, out);
            if (m_exhausted)
                return NotFound(out);
        }
        if (m_exhausted)
            return NotFound(out);
    }
    return NotFound(out);
}

uint64_t CTautomerEnumerator::SmallestWithBits(uint64_t from, int count)
{
    if (count < 0 || count > 63)
        return kNoPattern;
    // For 4 (100) and a count of 2, bit 0 is clear, the 4 above it is kept and nothing remains to
    // fill in, which gives 5. For 5 (101) and a count of 1, bits 1 and 2 fail and bit 3 gives 8.
    if (BitCount64(from) == count)
        return from;
    // The smallest larger value first differs from `from` at the lowest
    // clear bit b that can be set with the bits above kept and the rest of
    // the count filled in from bit 0 up.
    for (int b = 0; b < 63; ++b) {
        const uint64_t bit = uint64_t{1} << b;
        if (from & bit)
            continue;
        const uint64_t high = (from >> (b + 1)) << (b + 1);
        const int rest = count - BitCount64(high) - 1;
        // Only b places lie below bit b, so a larger rest cannot fit there and the search moves
        // up.
        if (rest >= 0 && rest <= b)
            return high | bit | ((uint64_t{1} << rest) - 1);
    }
    return kNoPattern;
}

uint64_t CTautomerEnumerator::NextWithSameBits(uint64_t value)
{
    // Zero has no lowest set bit and would make the division below divide by 0.
    if (value == 0 || value >= (uint64_t{1} << 62))
        return kNoPattern;
    // Adding the lowest set bit carries its run of ones one place up; the ones left over drop back
    // to bit 0. For 6 (110): lowest 2, ripple 8, (14 >> 2) / 2 = 1, result 9 (1001).
    const uint64_t lowest = value & (~value + 1);
    const uint64_t ripple = value + lowest;
    return (((ripple ^ value) >> 2) / lowest) | ripple;
}

int CTautomerEnumerator::BitCount64(uint64_t value)
{
    return static_cast<int>(std::bitset<64>(value).count());
}

bool CTautomerEnumerator::TryAllPairings(uint64_t donorPattern, uint64_t acceptorPattern, int count)
{
    const uint64_t pairings = Factorial(count);
    for (uint64_t k = 0; k < pairings; ++k) {
        // The caller has already paid for the first pairing, so charging starts with the second.
        if (k > 0 && !Spend())
            return false;
        PermutationOf(k, m_pairing, count);
        if (TryPairs(donorPattern, acceptorPattern))
            return true;
        if (m_exhausted)
            return false;
    }
    return false;
}

// Joins acceptor m with donor m_pairing[m], so both patterns must choose equally many sites. The
// pairs are moved one after another in the same work copy, and a later path runs over bonds that
// earlier moves have changed.
bool CTautomerEnumerator::TryPairs(uint64_t donorPattern, uint64_t acceptorPattern)
{
    ResetWork();
    SelectDonors(donorPattern, m_chosenDonors);
    SelectAcceptors(acceptorPattern, m_chosenAcceptors);
    for (size_t m = 0; m < m_chosenAcceptors.size(); ++m) {
        CCenter* pDonor = m_chosenDonors[static_cast<size_t>(m_pairing[m])];
        CCenter* pAcceptor = m_chosenAcceptors[m];
        if (!FindAlternatingPath(0, pAcceptor, pDonor))
            return false;
        // Set before the move, so that even a failed or half-finished set of pairs is thrown away
        // by the next ResetWork. A search that finds no path takes its marks back, so the copy can
        // then be used again.
        m_workChanged = true;
        if (!ShiftHydrogen(*m_pWork, pAcceptor, pDonor))
            return false;
    }
    return true;
}

void CTautomerEnumerator::ResetWork()
{
    if (!m_workChanged)
        return;
    m_pWork->Assign(*m_pBase);
    // The site lists must point at the atoms of the new copy. They come out in the same order as
    // in the base, so each pattern bit keeps its meaning.
    FindSites(*m_pWork, m_donors, m_acceptors);
    m_workChanged = false;
}

uint64_t CTautomerEnumerator::Found(uint64_t donorPattern, uint64_t acceptorPattern, CFragment& out)
{
    m_donorPattern = donorPattern;
    m_acceptorPattern = acceptorPattern;
    out.Assign(*m_pWork);
    return Position();
}

uint64_t CTautomerEnumerator::NotFound(CFragment& out)
{
    // Tells the two reasons for position 0 apart: the budget ran out, or the walk reached its end.
    m_tooManySites = m_exhausted;
    m_donorPattern = 0;
    m_acceptorPattern = 0;
    out.Assign(*m_pBase);
    return 0;
}

void CTautomerEnumerator::BeginStep()
{
    // The budget is per step, not per walk, so a long walk is not cut short by its earlier steps.
    m_work = 0;
    m_exhausted = false;
    m_tooManySites = false;
}

bool CTautomerEnumerator::Spend()
{
    // Once refused, every further Spend fails until the next BeginStep, which lets nested loops
    // and searches unwind.
    if (m_work >= kMaxStepWork)
        m_exhausted = true;
    else
        ++m_work;
    return !m_exhausted;
}

// Works on the caller's own fragment: aromatic bonds are replaced for the search and turned back
// at the end. One path between any acceptor and any donor is enough, and no hydrogen is moved.
// When it returns false with m_tooManySites set, the search was cut short and the question is
// open.
bool CTautomerEnumerator::HasTautomers(CFragment& fragment)
{
    BeginStep();
    Kekulize(fragment);
    std::vector<CCenter*> donors;
    std::vector<CCenter*> acceptors;
    FindSites(fragment, donors, acceptors);
    ClearMarks(fragment);
    bool found = false;
    for (size_t d = 0; d < donors.size() && !found && !m_exhausted; ++d)
        for (size_t a = 0; a < acceptors.size() && !found && !m_exhausted; ++a)
            found = FindAlternatingPath(0, acceptors[a], donors[d]);
    // A successful search leaves its path marked; nothing is shifted here that would clear it.
    ClearMarks(fragment);
    RestoreAromatic(fragment);
    m_tooManySites = m_exhausted;
    return found;
}

void CTautomerEnumerator::FindSites(const CFragment& fragment, std::vector<CCenter*>& donors,
                                    std::vector<CCenter*>& acceptors)
{
    donors.clear();
    acceptors.clear();
    for (const auto& pAtom : fragment.m_atoms) {
        if (IsDonor(*pAtom)) {
            // Sites past kMaxSites are passed over, which bounds the number of pattern bits.
            if (donors.size() < kMaxSites)
                donors.push_back(pAtom.get());
        } else if (IsAcceptor(*pAtom) && acceptors.size() < kMaxSites) {
            acceptors.push_back(pAtom.get());
        }
    }
}

void CTautomerEnumerator::SelectDonors(uint64_t pattern, std::vector<CCenter*>& out) const
{
    SelectSites(pattern, m_donors, out);
}

void CTautomerEnumerator::SelectAcceptors(uint64_t pattern, std::vector<CCenter*>& out) const
{
    SelectSites(pattern, m_acceptors, out);
}

// Starts at the acceptor and needs a double bond first, then a single one, and so on: for O=C-N it
// crosses O=C, then C-N. On success the atoms and bonds of the path stay marked, because
// ShiftHydrogen reads the bond marks; on failure all marks it set are cleared.
bool CTautomerEnumerator::FindAlternatingPath(int depth, CCenter* pAtom, CCenter* pTarget)
{
    if (!Spend())
        return false;
    pAtom->m_mark = 1;
    if (pAtom == pTarget)
        return true;
    // Depth first in child order, on a stack of its own: a conjugated chain
    // may be longer than the call stack is deep.
    struct CFrame
    {
        CCenter* pAtom;
        size_t nextChild;
        CLink* pVia; // the bond that led here, marked as on the path
    };
    std::vector<CFrame> stack = {CFrame{pAtom, 0, nullptr}};
    while (!stack.empty()) {
        CFrame& frame = stack.back();
        const CRelationList& children = frame.pAtom->Children();
        // Backing out clears the marks, so the atom can still be reached by another route. When
        // the budget is gone, the same branch empties the whole stack and cleans up every mark.
        if (m_exhausted || frame.nextChild >= children.size()) {
            frame.pAtom->m_mark = 0;
            if (frame.pVia != nullptr)
                frame.pVia->m_pathMark = 0;
            stack.pop_back();
            continue;
        }
        // The number of bonds already crossed: one frame on the stack gives 0, so the first bond
        // wanted is a double one.
        const int here = depth + static_cast<int>(stack.size()) - 1;
        CLink* pLink = BondAt(children[frame.nextChild++]);
        CCenter* pNext = pLink ? pLink->OtherAtom(frame.pAtom) : nullptr;
        if (pNext == nullptr || pNext->m_mark != 0)
            continue;
        const int wanted = here % 2 == 0 ? CLink::kDouble : CLink::kSingle;
        if (pLink->m_bondType != wanted || !Spend())
            continue;
        pLink->m_pathMark = 1;
        pNext->m_mark = 1;
        if (pNext == pTarget)
            return true;
        // Adding a frame may move the whole stack in memory, so `frame` must not be used after
        // this.
        stack.push_back(CFrame{pNext, 0, pLink});
    }
    return false;
}

bool CTautomerEnumerator::ShiftHydrogen(CFragment& fragment, CCenter* pAcceptor, CCenter* pDonor)
{
    // Looked up before any bond is flipped, so a donor without a hydrogen leaves the bond types as
    // they were.
    CLink* pHydrogenBond = FirstHydrogenBond(*pDonor);
    if (pHydrogenBond == nullptr) {
        ClearMarks(fragment);
        return false;
    }
    for (const auto& pLink : fragment.m_links) {
        if (pLink->m_pathMark == 0)
            continue;
        // Swaps the bonds along the path: O=C-N becomes O-C=N, and the hydrogen then goes from the
        // nitrogen to the oxygen.
        pLink->m_bondType = pLink->m_bondType == CLink::kDouble ? CLink::kSingle : CLink::kDouble;
        pLink->UpdateFrame();
        pLink->m_pathMark = 0;
    }
    CCenter* pHydrogen = pHydrogenBond->OtherAtom(pDonor);
    // Names and the free-valence flag are copied now, because the hydrogen and its bond are gone
    // after PurgeDeleted.
    const std::string hydrogenName = pHydrogen->m_name;
    const std::string bondName = pHydrogenBond->m_name;
    const int32_t freeValence = pHydrogen->m_freeValence;
    CreatedEntities created;
    pHydrogenBond->m_fillOnDelete = 0;
    pHydrogen->Delete(created);
    if (!created.empty())
        FailAssertion(kAssertSource, __LINE__, "newPointers.size() == 0");
    fragment.PurgeDeleted();

    // Comes after the swap, when the acceptor's double bond is already single and it has room for
    // the hydrogen.
    pAcceptor->AddTrigonalFreeValences(1, created);
    for (const auto& pEntity : created) {
        if (pEntity->IsClass(QV_BOND)) {
            pEntity->m_name = bondName;
        } else {
            pEntity->m_name = hydrogenName;
            // The moved hydrogen stays what it was: a free valence or an atom.
            static_cast<CCenter*>(pEntity.get())->m_freeValence = freeValence;
        }
    }
    fragment.AdoptEntities(created, false);
    // The path search leaves its atoms marked; uncleared, they would count as visited and block
    // the search for the next pair.
    for (const auto& pAtom : fragment.m_atoms)
        pAtom->m_mark = 0;
    return true;
}

void CTautomerEnumerator::Kekulize(CFragment& fragment)
{
    // Old marks go first, so that RestoreAromatic later turns back only bonds replaced in this
    // run.
    for (const auto& pLink : fragment.m_links)
        pLink->m_ringMark = 0;
    std::vector<CCenter*> aromaticAtoms;
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->CountLinksOfTypes(1 << CLink::kAromatic) > 0)
            aromaticAtoms.push_back(pAtom.get());
    // Each aromatic atom is tried as a starting point until one gives no conflict; a failed try is
    // undone in full. Once a ring system is solved, its other atoms find no aromatic bond left and
    // pass without change. If every start fails, the bonds stay aromatic.
    for (CCenter* pAtom : aromaticAtoms) {
        std::vector<CLink*> changed;
        if (KekulizeFrom(pAtom, changed) == 0)
            continue;
        for (CLink* pLink : changed) {
            pLink->m_bondType = CLink::kAromatic;
            pLink->m_ringMark = 0;
        }
    }
}

// Makes each aromatic bond double if both ends can take it, else single, and returns how many
// times an unsaturated atom got a third single bond. In pyrrole, starting at carbon 3 towards
// carbon 4 makes 3=4, 4-5 and 5-N, which leaves carbon 5 without a double bond: one conflict.
// Starting at the nitrogen gives none.
int CTautomerEnumerator::KekulizeFrom(CCenter* pAtom, std::vector<CLink*>& changed)
{
    // Depth first in child order, on a stack of its own: an aromatic system
    // may be larger than the call stack is deep.
    int conflicts = 0;
    std::vector<std::pair<CCenter*, size_t>> stack = {{pAtom, 0}};
    while (!stack.empty()) {
        CCenter* pHere = stack.back().first;
        const CRelationList& children = pHere->Children();
        if (stack.back().second >= children.size()) {
            stack.pop_back();
            continue;
        }
        CLink* pLink = BondAt(children[stack.back().second++]);
        if (pLink == nullptr || pLink->m_bondType != CLink::kAromatic)
            continue;
        CCenter* pNext = pLink->OtherAtom(pHere);
        if (pNext == nullptr)
            continue;
        // Both profiles are read before the bond changes, so 2 singles here mean that a new single
        // bond would be the third.
        const uint32_t here = pHere->BondProfile();
        const uint32_t there = pNext->BondProfile();
        const bool hereFull = IsSaturatedBySingles(*pHere);
        const bool thereFull = IsSaturatedBySingles(*pNext);
        if (hereFull || thereFull || (here & kMultipleBondNibbles) != 0 ||
            (there & kMultipleBondNibbles) != 0) {
            pLink->m_bondType = CLink::kSingle;
            conflicts += (!hereFull && SinglesOf(here) >= 2 ? 1 : 0) +
                         (!thereFull && SinglesOf(there) >= 2 ? 1 : 0);
        } else {
            pLink->m_bondType = CLink::kDouble;
        }
        pLink->m_ringMark = 1;
        changed.push_back(pLink);
        // Atoms may be pushed more than once; the walk still ends, because every push uses up one
        // aromatic bond.
        stack.emplace_back(pNext, 0);
    }
    return conflicts;
}

void CTautomerEnumerator::RestoreAromatic(CFragment& fragment)
{
    for (const auto& pLink : fragment.m_links) {
        if (pLink->m_ringMark == 0)
            continue;
        pLink->m_bondType = CLink::kAromatic;
        pLink->m_ringMark = 0;
    }
}

// Puts the values into the index-th order, counted as in a dictionary. Index 3 of 0 1 2: the block
// is 2, so place 1 comes first (1 0 2) and 1 remains; the block is then 1 and place 1 of the rest
// gives 1 2 0. The index must be below count!, or `chosen` runs past the values.
void CTautomerEnumerator::Permute(uint64_t index, int* pValues, int count)
{
    int* pRemaining = pValues;
    while (count > 1) {
        const uint64_t block = Factorial(count - 1);
        const uint64_t chosen = index / block;
        const int value = pRemaining[chosen];
        // Shifting instead of swapping keeps the remaining values in their order, which the next
        // round counts on.
        for (uint64_t k = chosen; k > 0; --k)
            pRemaining[k] = pRemaining[k - 1];
        pRemaining[0] = value;
        ++pRemaining;
        index %= block;
        --count;
    }
}

void CTautomerEnumerator::PermutationOf(uint64_t index, int* pValues, int count)
{
    for (int k = 0; k < count; ++k)
        pValues[k] = k;
    Permute(index, pValues, count);
}

int CTautomerEnumerator::BitCount(uint32_t value)
{
    return static_cast<int>(std::bitset<32>(value).count());
}

uint64_t CTautomerEnumerator::Factorial(int n)
{
    uint64_t result = 1;
    for (int k = 2; k <= n; ++k) {
        // 20! still fits into 64 bits and 21! does not; the result then stays at the maximum
        // instead of wrapping round to a small number.
        if (result > std::numeric_limits<uint64_t>::max() / static_cast<uint64_t>(k))
            return std::numeric_limits<uint64_t>::max();
        result *= static_cast<uint64_t>(k);
    }
    return result;
}

void TautomerStatus(const CTautomerEnumerator& enumerator, CStatusMessage& status)
{
    status.SetText("Tautomer Finder.");
    // The flag belongs to the latest step or HasTautomers call, so the text must be set before
    // another one resets it.
    status.SetTautomers(enumerator.TooManySites() ? "Too many tautomer sites." : "Tautomers ");
}

CTautomerEnumerator& TautomerEnumerator()
{
    // All callers share this one walk: a Start by one of them moves the position for the others
    // too.
    return g_tautomerEnumerator;
}
