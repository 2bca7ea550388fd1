#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CCenter;
class CFragment;
class CGeometry;
class CLink;
class CStatusMessage;

// Enumerates the tautomers of a structure by moving hydrogens from donor
// sites (N or P with three single bonds, O or S with two, a hydrogen among
// the neighbours) to acceptor sites (N or P with one double and one single
// bond, O or S with one double bond) along paths of alternating double and
// single bonds.
//
// A position is the pair of site subsets in use: the donor pattern in the
// high word, the acceptor pattern in the low word (bit k = site k, in atom
// order); position 0 is the starting structure.  Forward steps walk the
// patterns upwards and pair the k-th chosen donor with the k-th chosen
// acceptor; backward steps walk downwards and try every pairing, so some
// tautomers are reached only backwards.  The starting structure is copied
// once, its aromatic bonds turned into alternating single and double bonds,
// and every tautomer is built from that copy.
//
// The search is exhaustive and grows as 2^(donors + acceptors), so one step
// (and one HasTautomers) gives up after kMaxStepWork units of work (donor
// patterns, pattern pairs of equal size, pairings and path-search steps):
// the step then gives the starting structure at position 0 and
// TooManySites answers true until the next successful step or Start.
class CTautomerEnumerator
{
public:
    static constexpr int kMaxSites = 32;
    static constexpr uint64_t kMaxStepWork = uint64_t{1} << 20;

    CTautomerEnumerator();
    ~CTautomerEnumerator();
    CTautomerEnumerator(const CTautomerEnumerator&) = delete;
    CTautomerEnumerator& operator=(const CTautomerEnumerator&) = delete;

    // Restarts from a copy of the fragment (both patterns 0); answers the
    // acceptor limit, 2 to the power of the number of acceptors.
    uint64_t Start(const CFragment& fragment);
    // The donor pattern in the high word, the acceptor pattern in the low word.
    uint64_t Position() const;
    // Steps to the next / previous tautomer (wrapping round through the
    // starting structure) and builds it into out; answers the new position.
    // A geometry loses its picks and its selected bond, which belonged to
    // the entities it replaces; before the first Start it is left alone.
    uint64_t Next(CFragment& out);
    uint64_t Next(CGeometry& out);
    uint64_t Previous(CFragment& out);
    uint64_t Previous(CGeometry& out);
    // Restarts from the fragment unless it holds the compound that the last
    // step built or the last Start began from: stepping after the focus
    // molecule changed builds the new molecule's tautomers.
    void Follow(const CFragment& fragment);
    // Steps forwards round the whole cycle and then backwards round it, each
    // from where it stands back to (or past) there, and gives every distinct compound
    // met (by CompoundKey) once, in the order first met.  False when the
    // list is cut: at `limit` compounds, after kMaxCollectSteps steps in one
    // direction, or when a step gave up on too many sites.
    bool CollectTautomers(std::vector<std::unique_ptr<CFragment>>& out, size_t limit);
    static constexpr size_t kMaxCollectSteps = 20000;
    // Whether at least one hydrogen can move; the fragment's bond types are
    // left as they were.  False when the search gives up.
    bool HasTautomers(CFragment& fragment);
    // The last step gave up because the structure has too many sites.
    bool TooManySites() const { return m_tooManySites; }
    // The copy the enumeration started from (empty before the first Start).
    const CFragment* StartFragment() const { return m_pBase.get(); }

    // The sites of a fragment in atom order, the first kMaxSites of each kind.
    static void FindSites(const CFragment& fragment, std::vector<CCenter*>& donors,
                          std::vector<CCenter*>& acceptors);
    // The sites whose bit is set in the pattern, in site order.
    void SelectDonors(uint64_t pattern, std::vector<CCenter*>& out) const;
    void SelectAcceptors(uint64_t pattern, std::vector<CCenter*>& out) const;
    // Depth-first search (iterative) from `atom` (an acceptor at depth 0) to `target`
    // over bonds that are double at even and single at odd depths.  On
    // success the path's atoms keep their visit mark (m_mark) and its bonds
    // their path mark (m_pathMark) for ShiftHydrogen; on failure no mark
    // stays.  Also false when the step's work bound is used up.
    bool FindAlternatingPath(int depth, CCenter* pAtom, CCenter* pTarget);
    // After a successful path search: swaps single and double along the
    // path, moves the donor's first hydrogen (its name and its bond's name
    // kept) to the acceptor in trigonal geometry and clears the marks.
    // False, with the marks cleared and nothing else changed, when the
    // donor has no hydrogen.
    static bool ShiftHydrogen(CFragment& fragment, CCenter* pAcceptor, CCenter* pDonor);
    // Aromatic bonds become alternating single and double bonds, walking
    // from each atom that has one; a walk that ends in conflict (an atom
    // left without its double bond) is undone.  An uncharged N or P with
    // three bonds, or O or S with two, never takes a double bond.
    // The bonds changed carry a Kekule mark (m_ringMark) for RestoreAromatic.
    static void Kekulize(CFragment& fragment);
    static int KekulizeFrom(CCenter* pAtom, std::vector<CLink*>& changed);
    static void RestoreAromatic(CFragment& fragment);
    // The index-th permutation of the values in the factorial number system
    // (index 0 the identity, count! - 1 the reverse order).
    static void Permute(uint64_t index, int* pValues, int count);
    // Fills the values with 0 .. count - 1 first.
    static void PermutationOf(uint64_t index, int* pValues, int count);
    static int BitCount(uint32_t value);
    // n!, 1 for n <= 1, saturating at the largest 64-bit value.
    static uint64_t Factorial(int n);

private:
    static constexpr uint64_t kNoPattern = ~uint64_t{0};

    // The smallest value not below `from` with `count` bits set, and the
    // next larger value with as many bits set; kNoPattern when none fits
    // 62 bits.
    static uint64_t SmallestWithBits(uint64_t from, int count);
    static uint64_t NextWithSameBits(uint64_t value);
    static int BitCount64(uint64_t value);

    // One unit of work; false once the step's bound is used up.
    bool Spend();
    void BeginStep();
    // The working copy equals the base again, with its sites found.
    void ResetWork();
    // Pairs the selected donors (in the order of m_pairing) with the
    // selected acceptors on the working copy; true when every shift worked.
    bool TryPairs(uint64_t donorPattern, uint64_t acceptorPattern);
    bool TryAllPairings(uint64_t donorPattern, uint64_t acceptorPattern, int count);
    uint64_t Found(uint64_t donorPattern, uint64_t acceptorPattern, CFragment& out);
    uint64_t NotFound(CFragment& out);
    uint64_t StepForward(CFragment& out);
    uint64_t StepBackward(CFragment& out);

    uint64_t m_donorPattern = 0;
    uint64_t m_donorLimit = 0;
    uint64_t m_acceptorPattern = 0;
    uint64_t m_acceptorLimit = 0;
    std::unique_ptr<CFragment> m_pBase;
    std::unique_ptr<CFragment> m_pWork; // the base with the shifts tried last
    bool m_workChanged = true;
    bool m_started = false;
    std::vector<CCenter*> m_donors;
    std::vector<CCenter*> m_acceptors;
    // Scratch of one pairing: the chosen sites and the donor order.
    std::vector<CCenter*> m_chosenDonors;
    std::vector<CCenter*> m_chosenAcceptors;
    int m_pairing[kMaxSites] = {};
    uint64_t m_work = 0;
    bool m_exhausted = false;
    bool m_tooManySites = false;
    // The structure the last step built, or the last Start began from.
    std::unique_ptr<CFragment> m_pLast;
};

// The Tautomers tool's prompt: "Tautomer Finder." with the mode bar's label,
// which says so when the last step gave up on too many sites.
void TautomerStatus(const CTautomerEnumerator& enumerator, CStatusMessage& status);

// The program's enumerator, restarted by the Tautomers tool; GUI thread only.
extern CTautomerEnumerator g_tautomerEnumerator;
// The same object, for the mode bar and the tautomer list.
CTautomerEnumerator& TautomerEnumerator();
