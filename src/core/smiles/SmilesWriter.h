#pragma once

#include "core/model/Fraction.h"
#include "core/smiles/SmilesSymmetry.h"
#include "core/structure/Smiles.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class CCenter;
class CCycle;
class CEntity;
class CFragment;
class CLink;
class CMeta;

// The program's own dialect keys duplicates, database entries and the cached
// text; standard SMILES is what other programs read (lower case only in
// aromatic rings, bond orders written, charge-separated nitro groups).
enum class SmilesDialect
{
    Program,
    Standard
};

// Writes the canonical SMILES of a structure in the program's own dialect (or
// in standard SMILES) and the text of its reaction arrows.  Atoms are ranked by a 64-bit invariant
// refined over the graph; first atom, branch order, ring-closure numbers and
// the order of pieces follow from the ranks and fixed tie-breaks.  The work
// normalises the given structure in place and puts it back as it was at the
// end: it gains only its R/S labels and each atom's ranking value.  One
// writer may write many structures in turn, one at a time: it keeps its
// working storage from one to the next, and each text is the one a new
// writer gives.  The structure is nobody else's while it runs.
class CSmilesWriter : public CSmiles
{
public:
    CSmilesWriter();
    explicit CSmilesWriter(SmilesDialect dialect);
    ~CSmilesWriter();
    CSmilesWriter(const CSmilesWriter&) = delete;
    CSmilesWriter& operator=(const CSmilesWriter&) = delete;

    // Both strings are cleared first; the arrow line stays empty without
    // reaction arrows, both stay empty for a structure without atoms.
    void WriteSmiles(CFragment& fragment, std::string& smiles, std::string& arrows);

private:
    // An atom's neighbours and bonds, a part of one list shared by all atoms.
    struct CBondedRange
    {
        using value_type = std::pair<int, CLink*>;
        const value_type* first = nullptr;
        const value_type* last = nullptr;
        const value_type* begin() const { return first; }
        const value_type* end() const { return last; }
        size_t size() const { return static_cast<size_t>(last - first); }
        bool empty() const { return first == last; }
        const value_type& front() const { return *first; }
        const value_type& operator[](size_t i) const { return first[i]; }
    };
    // Working values of one atom of the copy (the rank lives in m_rank).
    struct CAtomWork
    {
        uint64_t key = 0;
        uint64_t staticKey = 0; // the key without the visit number
        uint64_t neighbourhoodSum = 0;
        int depth = -1;
        int pathSum = 0;
        int eccentricity = 0;
        int visit = 0;
        int bondCount = 0; // bonds among the children, with or without a far atom
        uint32_t profile = 0;
        bool implicitHydrogen = false;
        bool writtenAromatic = false;
        bool stereoCandidate = false;    // a centre whose neighbours tie at most in one pair
        bool distinctNeighbours = false; // a centre whose neighbours all differ in rank
        bool leaf = false;               // an implicit hydrogen on one bond and nothing else
        bool carriesLeaf = false;        // bonded to such a hydrogen
        int tiedMarked = -1;             // of two tied neighbours, the one whose bond it marked
        CBondedRange bonded;             // neighbour index and bond, child order
        std::vector<int> atomLinks;      // atom children, then atom parents
    };
    // Working values of one bond of the copy (the direction mark lives on it).
    struct CBondWork
    {
        int closure = 0;
        int tieMark = 0;
        uint64_t ringSizes = 0;
        bool showOrder = false;    // between lower-case atoms, where the reader cannot settle it
        bool openGeometry = false; // a double bond whose text left its geometry open
    };
    // A branch's own part of its distance-key sum (SmilesWriterBranches.cpp).
    struct CBranchSplit
    {
        int atom = -1;
        int weight = 0;
        std::optional<uint64_t> part; // none where the sum does not split
    };
    struct CPiece
    {
        // What chose the piece's first atom: eccentricity, rank, neighbourhood sum.
        using CStartKey = std::tuple<int, uint64_t, uint64_t>;
        std::string text;
        int segment = 0;
        CStartKey startKey;
    };

    // What preparing a structure changes in it, saved first and put back
    // when the writing ends (SmilesWriterSavedState.cpp).  Writing on the
    // structure itself spares a copy of every entity, which cost more than
    // the rest of a small write.  The ring entities are set aside whole, so
    // the writer's ring perception starts from none.
    struct CSavedAtom
    {
        int32_t segment;
        int32_t hybrid; // the aromaticity perception sets some to 3
        CFraction charge;
    };
    struct CSavedBond
    {
        int32_t type;
        int32_t directionMark;
        size_t childrenEnd; // where its children end in bondChildren
    };
    // The saved values, in storage the writer keeps from one write to the next.
    struct CSavedStorage
    {
        std::vector<CSavedAtom> atoms;
        std::vector<CSavedBond> bonds;
        std::vector<CEntity*> bondChildren; // every bond's children, bond after bond
    };
    class CSavedState
    {
    public:
        CSavedState(CFragment& fragment, CSavedStorage& storage);
        ~CSavedState();
        CSavedState(const CSavedState&) = delete;
        CSavedState& operator=(const CSavedState&) = delete;

    private:
        CFragment& m_fragment;
        CSavedStorage& m_storage;
        int32_t m_numberOfSegments;
        int32_t m_currentSegment;
        std::vector<std::unique_ptr<CMeta>> m_metas;
    };
    CSavedStorage m_savedStorage;

    void Prepare(CFragment& fragment);
    static void NormalizePentavalentNitrogen(CFragment& copy); // SmilesWriterCharges.cpp
    // Nitro groups and isonitriles too when allGroups, N-oxides always.
    static void SeparateGroupCharges(CFragment& copy, bool allGroups);
    static bool IsForest(const CFragment& copy);
    // The rings the aromaticity may have missed (SmilesWriterRings.cpp).
    static void AddFaceRingsOfKekuleBonds(CFragment& copy, const std::vector<bool>& bridges);
    static int AddFaceRings(CFragment& copy, const std::vector<bool>& bridges, bool& added);
    static bool HasRing(const CLink& link, const std::vector<CLink*>& ring);
    // Rings of 3 to 10 atoms through a bond, counted by size (SmilesWriterRings.cpp).
    uint64_t RingSizeCounts(const CLink& link);
    void PrepareRingSteps();
    // The same counts for every bond at once (large fused systems).
    void CountAllRingSizes();
    // The same counts, without a walk for the bonds of a lone ring.
    void CountRingSizesBySystem(const std::vector<std::unique_ptr<CLink>>& links);
    void LabelReturnDistances(int start);
    void FollowCycles(int x);
    void CountCycle();
    void WalkRing(int x, int farEnd, int depth, int via, uint64_t& counts);
    // Bonds the reader could not settle from bare text (SmilesWriterBondOrders.cpp).
    void MarkUnsettledBondOrders();
    bool IsBareLowerCaseBond(const CLink& link, int x, int y) const;
    bool HasBareLowerCaseBond() const;
    void RankAtoms();
    void ComputeAtomKeys();
    void LabelDistances(int start);
    // Each atom's greatest distance to an atom of its segment; answers the
    // largest.
    int ComputeEccentricities();
    int FarthestInSegment(int start);
    bool SegmentIsConnected(int start, size_t segmentSize);
    void BoundEccentricities(const std::vector<int>& candidates);
    bool TreeEccentricities(); // SmilesWriterEccentricity.cpp
    bool LevelEccentricities(const std::vector<int>& candidates);
    void MarkHydrogenLeaves();
    int LabelSkeletonDistances(int start);
    void PrepareRefinement();
    void RefineRanks(int passes);
    void SplitTiesByStereo(int passes);
    // Ties that only ring centres' senses break (SmilesWriterStereoTies.cpp).
    void SplitTiesByRingStereo(int passes);
    // Kept in m_stereoMarks until the next call.
    const std::vector<std::pair<int, uint64_t>>&
    StereoMarks(bool mirrored, const std::vector<char>* pCentres = nullptr);
    std::vector<int> RingCentresWithTiedPair() const;
    // The smaller of x's views with the senses as they are and mirrored.
    uint64_t ViewFrom(int x, int passes, const std::vector<char>& centres);
    bool SplitClassesBy(const std::vector<uint64_t>& values, std::vector<char>& segments);
    void SpreadSplitRanks(std::vector<char>& segments);
    std::string CentreSenseByRank(int a) const;
    int DoubleBondEndBonds(int x) const;
    void FindDoubleBondEnds();
    int DoubleBondGeometryReference(int x, int y) const;
    // The number of distinct ranks in each segment, by segment number.
    void CountDistinctRanks(std::vector<size_t>& counts);
    void ComputeNeighbourhoodSums();
    void MarkStereoCandidates();
    bool IsStereoTie(int a, int x, int y) const;
    bool AreJoinedAvoiding(int a, int x, int y) const;
    void WritePieces(std::vector<CPiece>& pieces);
    int ChooseStartAtom(int previousSegment);
    // What a piece's traversal changes, to try another first atom.
    struct CTraversalState
    {
        std::vector<int> unvisited; // the segment's atoms not yet written
        std::vector<CLink*> closureSlots;
        std::vector<int> groups;
        int counter = 0;
    };
    std::string WriteFromBestStart(int start, int& counter);
    CTraversalState m_before; // WriteFromBestStart's, kept to reuse the storage
    std::vector<int> m_tied;
    void RestoreTraversal(const CTraversalState& state, int& counter);
    void WriteBranch(int p2, int p1, int a, int& counter, std::string& out);
    bool IsSilentLeaf(int p1, int a) const;
    void OrderBranches(int a, std::vector<int>& list);
    bool IsGreaterBranch(int a, int x, int y);
    uint64_t DistanceKeySum(int start);
    // The last tie-break, by the structure's symmetry (SmilesWriterSymmetry.cpp).
    int CompareTiedAtoms(int x, int y);
    bool AreSwappableLeaves(int x, int y) const;
    int SymmetryWeight(const CLink& link) const;
    void PrepareSymmetry(int segment);
    void SymmetryStateColours(std::vector<uint32_t>& colours) const;
    void ForgetSymmetryState();
    // DistanceKeySum, remembered while one atom's branches are ordered.
    uint64_t BranchKeySum(int start);
    int CompareBranchKeySums(int a, int x, int y);
    CBranchSplit BranchSplit(int a, int x);
    void ComputeRestKeySums(int a, const int (&weights)[2]);
    // Structures without rings (SmilesWriterForest.cpp).
    void PrepareForest();
    bool SumForestRest(int a, const int (&weights)[2]);
    std::optional<uint64_t> ForestSplitPart(int a, int x, int weight) const;
    void AddUnreachedKeys(int segment, uint64_t* sums, int count) const;
    uint64_t RestKeySum(int weight) const;
    uint64_t VisitKey(int a) const;
    void PrepareSplitWalks();
    void CountSegmentSizes(int count);
    void PrepareWalkLists();
    int BondWeight(const CLink* pLink) const; // bond type plus tie mark
    void AssignRingClosure(CLink* pLink);
    std::string JoinPieces(std::vector<CPiece>& pieces) const;
    std::string StripPositionMarkers(const std::string& text);
    std::string ArrowText(const CFragment& copy) const;

    // Text of bonds, atoms, closures and stereo marks.
    std::string BondText(int x, int y) const;
    std::string StandardBondText(const CLink& link, bool bothLower) const;
    std::string AtomText(int p1, int a, const std::vector<int>& list);
    std::string WithPositionMarker(std::string text, int a) const;
    std::string RingClosureText(int a, const std::vector<int>& list) const;
    std::string GroupText(int a);
    std::string ChiralityText(int p1, int a, const std::vector<int>& list) const;
    bool IsRingStereoCentre(int a) const;
    bool HasCentreOnTiedRing(int a, const std::vector<const CCycle*>& rings) const;
    bool FindTiedPair(int a, int tied[2]) const;
    bool ShareARing(int a, const int tied[2]) const;
    bool RingHolds(const std::vector<CCenter*>& ringAtoms, int b) const;
    bool MaySetRingSides(int b, const std::vector<CCenter*>& ringAtoms) const;
    bool HasStereoLonePair(int a) const;
    // Stands for the lone pair of a three-coordinate centre in neighbour lists.
    static constexpr int kLonePair = -2;
    bool NeighbourDirection(int a, int b, double out[3]) const;
    // The first three of the count neighbours in list count.
    std::string ChiralitySense(int f, int a, const int* list, size_t count) const;
    bool IsWrittenHydrogen(int a) const;
    bool IsWrittenAromatic(int a) const;
    bool IsAromaticRingAtom(int a) const;
    int GeometricHybrid(int a) const;
    void MarkDoubleBondDirections(int r1, int b1, int b2, int r2);
    bool IsWrittenBefore(int x, int y) const;
    static bool IsAbove(int32_t mark, bool referenceFirst);
    static int32_t MarkForSide(bool above, bool referenceFirst);
    bool IsStereoDoubleBondStart(int r1, int b1, int b2) const;
    bool IsStereoDoubleBondEnd(int b1, int b2, int r2) const;
    int ChooseDoubleBondReference(int b1, int b2) const;
    int ChooseRingBondReference(int a, int b) const;

    // x rotated left by shift modulo 64, negative shifts included (two's
    // complement): one rotate instruction, no branch for a shift of 0.
    static uint64_t RotateKey(uint64_t x, uint64_t shift)
    {
        const unsigned s = static_cast<unsigned>(shift & 63);
        return (x << s) | (x >> ((64 - s) & 63));
    }
    CLink* BondBetween(int x, int y) const;
    CBondWork& Work(const CLink* pLink);
    const CBondWork& Work(const CLink* pLink) const;
    uint64_t Rank(int a) const;

    SmilesDialect m_dialect = SmilesDialect::Program;
    std::vector<CLink*> m_closureSlots;
    std::vector<int> m_groups;
    int m_arrowCount = 0;
    std::vector<int> m_positions;

    std::vector<CCenter*> m_atoms;
    std::vector<CAtomWork> m_work;
    std::vector<std::pair<int, CLink*>> m_bonded; // the neighbour lists of all atoms
    std::vector<size_t> m_firstBonded;            // where each atom's list begins there
    std::vector<CBondWork> m_bondWork;
    std::vector<std::pair<int, uint64_t>> m_branchSums;
    std::vector<CBranchSplit> m_branchSplits;
    std::vector<std::pair<int, uint64_t>> m_restSums;
    bool m_restWalked = false;
    bool m_hasAtomLinks = false;
    std::vector<int> m_sideDepth; // -1 between walks
    bool m_splitWalksReady = false;
    bool m_walkListsReady = false;
    std::vector<int> m_segmentOf;   // each atom's segment
    std::vector<int> m_segmentSize; // the size of each atom's segment
    // The eccentricities' candidates: where each segment's begin in
    // m_bySegment, a fill position per segment, and one segment's.
    std::vector<int> m_segmentFirst;
    std::vector<int> m_segmentFill;
    std::vector<int> m_bySegment;
    std::vector<int> m_segmentCandidates;
    std::vector<int> m_segmentPasses; // by segment: its largest eccentricity
    // LevelEccentricities': the atoms that are no hydrogen leaf, and each
    // atom's place among them (-1 for the others).
    std::vector<int> m_skeleton;
    std::vector<int> m_skeletonIndex;
    // Flat neighbour lists of the split walks: atom i's steps are
    // [m_walkStart[i], m_walkLeafStart[i]) to atoms that are no hydrogen
    // leaf, then its leaves up to m_walkStart[i + 1]; neighbour and weight.
    std::vector<int> m_walkStart;
    std::vector<int> m_walkLeafStart;
    std::vector<std::pair<int, int>> m_walkSteps;
    std::vector<uint64_t> m_liveKeys; // VisitKey of every atom, kept as atoms are visited
    std::vector<int> m_restDepth;
    std::vector<int> m_restPathSum;
    std::vector<int> m_restQueue; // the atoms of the last rest walk, no leaves
    // Without rings, every tree in depth-first preorder from its first atom,
    // by position: the atom, its parent's position (-1 at a root), the end
    // of its subtree, the weight of the bond to its parent, its live key,
    // whether its tree is exactly its segment, its depth and prefix sums.
    // Empty where some bond lies in a ring.
    std::vector<int> m_preAtom;
    std::vector<int> m_prePosition; // by atom
    std::vector<int> m_preParent;
    std::vector<int> m_preEnd;
    std::vector<int> m_preWeight;
    std::vector<uint64_t> m_preKey;
    std::vector<char> m_preWhole;
    std::vector<int> m_preDepth;
    struct CPrefixSums
    {
        uint32_t s1 = 0; // 3 x the bond weights from the root
        uint32_t s2 = 0; // 3 x each weight times its lower atom's depth less 1
    };
    std::vector<CPrefixSums> m_prePrefix;
    std::vector<std::pair<int, int>> m_sideSums;
    std::vector<int> m_queue; // breadth-first queue, kept to reuse its storage
    // The refinement's lists: the atoms that are no implicit hydrogen, their
    // steps (neighbour, bond weight) from m_refineStart[k] to
    // m_refineStart[k + 1], the keys of two passes and the ranks counted.
    // ComputeNeighbourhoodSums borrows all but the steps: it comes after the
    // last refinement.
    std::vector<int> m_refineRanked;
    std::vector<int> m_refineStart;
    std::vector<std::pair<int, int>> m_refineSteps;
    std::vector<uint64_t> m_refineKeys;
    std::vector<uint64_t> m_refineNext;
    std::vector<uint64_t> m_distinctRanks;
    std::vector<std::pair<int, uint64_t>> m_segmentRanks; // segment and rank of each atom
    std::vector<uint64_t> m_savedRanks; // the ranks a tie-break may restore
    // The ranks by graph and configuration, before the ring views split the
    // two sides of rings: what decides which atoms may carry a mark.
    std::vector<uint64_t> m_configurationRanks;
    // The ring-stereo tie-break's: ranks of one view, the neighbour sums of
    // SpreadSplitRanks.
    std::vector<uint64_t> m_viewRanks;
    std::vector<uint64_t> m_viewStartRanks; // the ranks both views start from
    std::vector<uint64_t> m_spreadValues;
    using CClassValue = std::tuple<int, uint64_t, uint64_t>; // segment, rank, value
    std::vector<CClassValue> m_classValues;                  // SplitClassesBy's
    std::vector<std::pair<int, int>> m_doubleBondEnds; // atom pairs, lower first
    std::vector<std::pair<int, uint64_t>> m_stereoMarks;
    std::vector<int> m_stereoNeighbours;
    // The branch lists of each depth of the traversal; a deque, as deeper
    // levels are added while the shallower ones are in use.
    std::deque<std::vector<int>> m_lists;
    size_t m_branchDepth = 0;
    // The ring-size walks: bridges by bond, the current path, distances back.
    std::vector<char> m_bridges; // bytes, read in the walk's inner loop
    std::vector<char> m_atomOnPath;
    std::vector<char> m_bondOnPath;
    std::vector<int> m_stepsBack; // to the first atom of the rings being followed
    // Each atom's steps over ring bonds, [m_ringStepStart[i], m_ringStepStart[i + 1])
    // of m_ringSteps (neighbour, bond), and whether a path may pass the atom.
    std::vector<int> m_ringStepStart;
    std::vector<std::pair<int, int>> m_ringSteps;
    std::vector<char> m_ringPasses;
    std::vector<int> m_cyclePath;      // the atoms of the ring being followed
    std::vector<int> m_cycleBonds;     // and its bonds
    std::vector<char> m_systemBondDone; // CountRingSizesBySystem's: bonds counted
    std::vector<int> m_systemBonds;     // and the bonds of one ring system
    // The symmetry graph of one segment (-1: none yet), its atoms' vertices
    // (-1 outside it), its vertices' atoms and colours, and the colours,
    // refined colours and orbit names with the atoms written so far fixed.
    CSmilesSymmetry m_symmetry;
    int m_symmetrySegment = -1;
    std::vector<int> m_symmetryIndex;
    std::vector<int> m_symmetryAtoms;
    std::vector<uint32_t> m_baseColours;
    uint32_t m_baseColourCount = 0;
    bool m_symmetryStateReady = false;
    int m_symmetrySwapsTried = 0;
    std::vector<uint32_t> m_stateColours;
    std::vector<uint32_t> m_refinedColours; // empty until refined
    bool m_symmetryOrbitsReady = false;
    bool m_symmetryOrbitsCanonical = false;
    std::vector<int> m_orbitNames;
};

