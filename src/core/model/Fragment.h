#pragma once

#include "core/model/Entity.h"
#include "core/model/NameSet.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CCenter;
class CCFD;
class CCFDList;
class CEntityArena;
class CConstraint;
class CHydrogenBond;
class CLink;
class CMeta;
class CMsgStack;
class CNucleotide;
class CPeptide;
class CPlane;
class CPseudoCenter;
class CStream;
class CTransition;

// Where a pattern match was found (CFragment::MatchPattern): the target
// atom index paired with the first walk entry, the occurrence counter as it
// stood at that atom, and the wrapping sum of the identity values of the
// paired target atoms (equal for the same atom set in any order).
struct CMatchResult
{
    int32_t start = 0;
    int32_t counter = 0;
    int32_t signature = 0;
};

// The number of functional-group masks the pattern matcher expects.
constexpr size_t kFunctionalGroupMaskCount = 138;

// Change bits answered by PurgeDeleted, one per list that lost an entity.
constexpr uint64_t kPurgedMetas = 0x2000000;
constexpr uint64_t kPurgedPoints = 0x100;
constexpr uint64_t kPurgedPlanes = 0x80;
constexpr uint64_t kPurgedTransitions = 0x1000000;
constexpr uint64_t kPurgedConstraints = 0x8;
constexpr uint64_t kPurgedStructure = 0x1; // atoms or links (CHANGE_STRUCTURE)

// An unpicked bond from a picked atom to a free valence: both stay when the
// unpicked rest is deleted (DeleteUnpicked), so a picked atom keeps its open
// valences.
bool IsFreeValenceOfPickedAtom(const CLink& link);

// The container of one molecular graph: every atom, bond and other entity of
// a molecule, template, substituent or query pattern, the names in use and the
// segment counters.  The seven lists own their entities; entities refer to
// each other only through their parent and child lists.  The order of each
// list is the serial order of the stream and the order of name searches.
//
// Removal is two-phase: an entity's Delete flags it, PurgeDeleted destroys
// the flagged ones.  Not copyable: a deep copy is Assign.
class CFragment
{
public:
    // Answers whether an entity belongs to the part of a fragment at hand.
    using EntityFilter = bool (*)(const CEntity&);

    CFragment();
    CFragment(const CFragment&) = delete;
    CFragment& operator=(const CFragment&) = delete;
    ~CFragment();
    // A fragment made inside a read's entity arena scope shares the blocks
    // of its atoms and bonds (a file of many small molecules makes one a
    // line); outside one it lives on the heap.  `delete` frees either kind.
    static void* operator new(std::size_t size);
    static void operator delete(void* pObject) noexcept;

    // Destroys every entity, zeroes the segment counters and forgets where
    // the coordinates came from; the name, the other flags and the name set stay.
    void Clear();
    // Deep copy: copies reference only copies.  Keeps this fragment's
    // m_saveHydrogenBonds; the name set is not copied.
    void Assign(const CFragment& source);
    // Moves every entity of the source to the end of the same list here;
    // nothing is copied or renamed.
    void TakeEntities(CFragment& source);

    // Adding entities: each is appended to its list and returned as a view.
    CCenter* AddNamedAtom(std::string name, int element, int hybrid, int freeValence, double x,
                          double y, double z);
    // Named element symbol and the atom's index ("C0" first).
    CCenter* AddAtom(int element, int hybrid, int freeValence, double x, double y, double z);
    // Registers the bond with both atoms; with both given its frame is computed.
    CLink* AddNamedLink(std::string name, CCenter* pAtomA, CCenter* pAtomB, int bondType);
    // Named "Bond%d" with the link's index.
    CLink* AddLink(CCenter* pAtomA, CCenter* pAtomB, int bondType);
    // The indices must be valid: the caller's responsibility.
    CLink* AddNamedLinkByIndex(std::string name, int i, int j, int bondType);
    CLink* AddLinkByIndex(int i, int j, int bondType);
    // A reaction arrow from atom indices (a, b) to (c, d), -1 for none; null
    // when an index is below -1 or not below the atom count.
    CTransition* AddTransition(int a, int b, int c, int d);
    // A pharmacophore feature named "cfd%d"; m_hasFeatures is not set.
    CCFD* AddCFD(uint32_t kind);
    CPeptide* AddPeptide(const std::string& residueName);
    CNucleotide* AddNucleotide(const std::string& residueName);
    // Named "HBond%d" with its index among the metas; m_saveHydrogenBonds is not set.
    CHydrogenBond* AddHydrogenBond(CCenter* pAtomA, CCenter* pAtomB);
    // Takes the bonds and atoms of a list of new entities (free valences and
    // their bonds), renaming them to unused names when asked; any other class
    // is an internal error.  Empties the list; answers whether any was taken.
    bool AdoptEntities(CreatedEntities& entities, bool rename);
    // Makes a centroid atom (i, else j) a child of the other atom.
    void LinkCentroidAtom(int i, int j);

    // Removing entities.  PurgeDeleted answers the kPurged* bits of the lists
    // that lost entities (0 when none was flagged).
    uint64_t PurgeDeleted();
    // Deletes every unpicked entity (keeping the free valences of picked
    // atoms), adopts the replacements and purges.
    uint64_t DeleteUnpicked();
    void DeleteCycles();
    // Features and feature groups whose kind (top bit ignored) meets the mask.
    void DeleteCFDs(uint32_t kindMask);
    // The feature points of every feature group (in list order), then every
    // plain feature, appended to the list.
    void ExportCFDs(CCFDList& list);

    // Lookups and names.  Names compare case-insensitively.
    CLink* FindLink(const CCenter* pAtomA, const CCenter* pAtomB) const;
    // With a backslash, atoms compare by their full name (residue\atom).
    // Searches atoms, points, links, constraints, planes, transitions, metas.
    CEntity* FindEntity(const std::string& name) const;
    // True for an empty name or one in the name set.
    bool IsNameUsed(const std::string& name) const;
    // Fills the name set afresh with every entity's name.
    void RebuildNameSet();
    // Whether the name set holds exactly the entities' names (compared by
    // count and fingerprint, one pass without look-ups): a set kept across
    // edits made elsewhere is found out here.
    bool NameSetIsCurrent() const;
    // Keeps a current name set, else fills it afresh; room for `room` more.
    void RefreshNameSet(size_t room);
    // Whether any group is a residue: its atoms then have full names
    // (residue\atom), which is how the name set holds them.
    bool HasResidues() const;
    // Renames an entity of this fragment, keeping a kept name set in step.
    void RenameEntity(CEntity& entity, std::string name);
    // The first unused default name of a class ("Bond%d", element symbol of
    // tableIndex plus a number, ...) starting at *pCounter (1 without one);
    // leaves the counter after the number answered.  A class without a name
    // pattern is an internal error.
    std::string NextDefaultName(uint64_t classWord, int tableIndex, int* pCounter) const;
    // The largest n of a name "prefix<n>"; 0 when none.
    int HighestNameNumber(const std::string& prefix) const;
    // The attachment link is the first link when it ends in a free valence.
    bool GetAttachmentName(std::string& out) const;
    // Moves the named free-valence link (or, for an empty or unknown name,
    // the first one) to the front; false, nothing moved, without one.
    bool SetAttachmentLink(const std::string& name);
    bool CycleAttachment();

    // Counts and flags.
    int CountConstraints() const;
    int CountDynamicConstraints() const;
    int CountExtendedConstraints() const;
    int CountDummyAtoms() const;
    double GetMolecularWeight() const;
    // "%s=%d " per element 1..103 present, in element-number order.
    std::string GetFormula() const;
    int MarkFreeValences();
    int PerceiveHybrids();
    void SetFragmentNumber(int number);
    void NumberAtoms();
    void ClearAtomMarkers();
    // 1 empty or some fold unset, 3 some fold positive, else 2.
    int FoldStatus() const;
    // FoldStatus gathered atom by atom and bond by bond, for a pass that
    // visits them anyway.
    class CFoldTally
    {
    public:
        void Note(const CCenter& atom);
        void Note(const CLink& link);
        int Status() const;

    private:
        bool m_anyAtom = false;
        bool m_anyUnset = false;
        bool m_anyPositive = false;
    };
    void ResetFolds();

    // Bulk operations over every entity; each answers whether any changed.
    bool AddModelBits(uint32_t low, uint32_t high);
    bool ClearModelBits(uint32_t low, uint32_t high);
    bool SetAllColors(uint32_t color);
    // Recomputes every link's length and frame; answers the link count.
    int UpdateLinks();
    void ResetLinkLengths();
    // Free-valence placement on every atom but those of `leftAlone`;
    // finished with the valence rules.  The new entities come from `pArena`
    // when one is given.
    int AddMissingFreeValences(CreatedEntities& created, bool useHybrids,
                               CEntityArena* pArena = nullptr,
                               const std::vector<const CCenter*>& leftAlone = {});
    void RegularizeAtoms();

    // Segment numbering (defined with the structure tools).  Renumbering
    // numbers the connected components 1..n, stores n and makes segment 1
    // current (0 for both when empty); answers n.
    int RenumberSegments();
    // Re-floods segment n and gives its further connected groups new numbers
    // (segment n becomes current); when n has no atoms left, the segments
    // above it move down by one and the last becomes current.
    void SplitSegment(int n);

    // Whole-fragment geometry (FragmentGeometry.cpp).  Features (class
    // exactly QV_CFD) count with the atoms in centroids and transforms.
    // Centroids write the mean position (the zero vector when there is
    // nothing to average) and answer the number of points averaged.
    int GetCentroid(double out[3]) const;
    int GetAtomCentroid(double out[3]) const;
    // The segment must lie in 0..m_numberOfSegments: an internal error otherwise.
    int GetSegmentCentroid(double out[3], int segment) const;
    // The largest distance of a segment's atom from the segment centroid plus
    // the atom's sphere radius (g_radiusSet); 0 for an empty segment.
    double GetSegmentRadius(int segment) const;
    // (largest distance of an atom or feature edge from the centroid + 2.5) x 1.1.
    double GetBoundingRadius() const;
    // Moves every atom, then refreshes the bond frames, then moves the
    // features.  The matrix is 4 x 4 for row vectors, translation in m[12..14].
    void Transform(const double matrix[16]);
    // The same moves with the bond frames left to the caller (UpdateLinks
    // afterwards), for a fragment moved on its way elsewhere.
    void MoveEntities(const double matrix[16]);
    // Where MoveEntities puts a point: the same arithmetic, bit for bit.
    static void MovePoint(const double matrix[16], const double in[3], double out[3]);
    // Rotates the atoms about the axis from A's position towards B's by the
    // angle (right-hand rule), then UpdateLinks, whose count it answers; 0
    // and nothing moved when A and B coincide.
    int RotateAtoms(const CEntity* pAxisA, const CEntity* pAxisB, double angleDegrees,
                    const std::vector<CCenter*>& atoms);
    // The same turn with the bond frames left to the caller, who refreshes
    // them all afterwards; false and nothing moved when A and B coincide.
    bool TurnAtoms(const CEntity* pAxisA, const CEntity* pAxisB, double angleDegrees,
                   const std::vector<CCenter*>& atoms);
    // Inverts the configuration at an atom: a nitrogen with exactly three
    // single bonds as a pyramid, any other atom as a stereocentre (only when
    // its m_stereoCenter is set).  Each answers 1 when positions changed.
    int InvertCenter(CCenter* pAtom);
    int InvertStereoCenter(CCenter* pAtom);
    int InvertPyramid(CCenter* pAtom);
    // The stereocentre cases with one acyclic substituent (it and the centre
    // move through the mirror point of the other neighbours) and with none
    // (the ring system of the first neighbour turns half round).
    int InvertBridgehead(CCenter* pAtom, CCenter* pNeighbor);
    int InvertSpiro(CCenter* pAtom);

    // ---- Stream, ring perception and pattern matching (FragmentStream.cpp,
    // RingPerception.cpp, FragmentMatch.cpp) ----

    // Writes the fragment's records: header, atoms (centroid atoms moved
    // after the others, and kept so), bonds, constraints, points, planes,
    // arrows, groups.  Sets every serial index.  False when a write failed.
    [[nodiscard]] bool WriteStream(CStream& stream);
    // The records a fragment holding only the entities `keep` answers true
    // for (in the same order, with this fragment's name and m_hasFeatures)
    // would write once MoveEntities(matrix) had moved it; nothing here moves
    // or changes order, and only the kept entities get serial indices.  Each
    // kept entity must have only kept parents and children, and no written
    // atom (centroids aside) nor feature may take its position from parents.
    // The caller, who visits the part anyway, gives its FoldStatus.
    [[nodiscard]] bool WritePart(CStream& stream, EntityFilter keep, const double matrix[16],
                                 bool saveHydrogenBonds, int foldStatus);
    // Appends the entities of the records up to the end of the data or an
    // end record 0xBD0002A0 (the stream is left after it).  A display-model
    // record is decoded into modelMask.  False, with "Fragment stream is
    // corrupted." on the list, when a record cannot be read; what was read
    // before stays.  `nesting` counts the enclosing attachment points.  The
    // bonds' lengths and frames are computed unless the caller, moving the
    // fragment on, leaves them to a later UpdateLinks (`refreshLinks` false).
    [[nodiscard]] bool ReadStream(CStream& stream, uint64_t& modelMask, CMsgStack& messages,
                                  int nesting = 0, bool refreshLinks = true);

    // Rings of at most maxSize bonds, added as CCycle groups (named "Cycle%d"
    // when asked; rings of bridged systems always); answers how many.  The
    // search stops at a work limit in proportion to the bonds, which only a
    // tangle of many bonds among few atoms reaches: the rings found by then
    // stay, and *pCut, when given, tells whether it stopped so.
    int PerceiveCycles(int maxSize, bool name, bool* pCut = nullptr);
    // The same, given FindBridges() of the fragment as it stands.
    int PerceiveCycles(int maxSize, bool name, const std::vector<bool>& bridges,
                       bool* pCut = nullptr);
    // Per link position: true for a bond no ring passes through.
    std::vector<bool> FindBridges() const;
    // The smallest ring through one bond, even when it lies in a ring
    // already, and the bridged rings at its two atoms; answers how many.
    int PerceiveCycleThroughLink(CLink* pLink, int maxSize);

    // A target atom fits a pattern atom: any non-hydrogen for a pattern free
    // valence, else the same element and the same bond profile.
    static bool AtomsMatch(const CCenter* pTarget, const CCenter* pPattern);
    // Every paired, non-free-valence atom connected to x is connected to y's
    // side the same way (bond of the same type, parent, child).
    static bool NeighboursAgree(const CCenter* pX, const CCenter* pY);
    // Appends the depth-first tour of the atom's segment (an atom listed
    // again after each subtree); uses the atoms' ring marks.
    static void BuildWalkList(CCenter* pAtom, std::vector<CCenter*>& walk, int segment,
                              bool skipFreeValences);
    // Pairs walk[k] with the target atom and extends the match; answers the
    // walk length for the counter-th full match, else k (pairs undone).
    static int ExtendMatch(int k, const std::vector<CCenter*>& walk, CCenter* pTarget,
                           int& counter);
    // The occurrence-th match of the pattern's segment from target atom
    // `start` on (and from 0 with wrap); partners describe it.  False, with
    // every partner cleared, when there is none.  `unused` is not looked at.
    bool MatchPattern(CFragment& pattern, int start, int occurrence, int unused,
                      CMatchResult& result, bool wrap, int segment, bool skipFreeValences);
    // Every segment of the query matches disjoint atoms here (and with
    // checkArrows every query arrow has an equal arrow here).
    bool MatchQuery(CFragment& query, bool checkArrows);
    bool ArrowsMatch(const CFragment& query) const;
    bool HasZeroTypeLink() const;
    // The functional groups of set 0, 1 or 2 as bits (0 for any other set);
    // the mask list (the builder library's masks) must hold exactly
    // kFunctionalGroupMaskCount masks.
    uint64_t GetFunctionalGroups(int set, const std::vector<std::unique_ptr<CFragment>>& masks);
    static bool AtomListsIntersect(const std::vector<CCenter*>& listA,
                                   const std::vector<CCenter*>& listB);

    // ---- end of stream, ring perception and pattern matching ----

    std::string m_name;
    int32_t m_numberOfSegments = 0;
    int32_t m_currentSegment = 0;
    int32_t m_reserved = -1; // a custom fragment's stored molecule index; copied
    bool m_saveHydrogenBonds = false;
    bool m_hasFeatures = false;
    // The coordinates came from a record that calls them 3-D: when every z
    // is 0 they are a planar geometry, not a drawing.
    bool m_declared3D = false;
    std::vector<std::unique_ptr<CCenter>> m_atoms;
    std::vector<std::unique_ptr<CLink>> m_links; // the first is the attachment link
    std::vector<std::unique_ptr<CConstraint>> m_constraints;
    std::vector<std::unique_ptr<CPseudoCenter>> m_points;
    std::vector<std::unique_ptr<CPlane>> m_planes;
    std::vector<std::unique_ptr<CTransition>> m_transitions;
    std::vector<std::unique_ptr<CMeta>> m_metas;
    // Upper case, atoms by their full name.  Once filled it is kept: entities
    // added by AddNamedAtom and AddNamedLink or renamed by RenameEntity join
    // it, purged ones leave it, and RefreshNameSet checks it before use.
    CNameSet m_usedNames;
    // While set (by a reader, for the length of a large read), AddNamedAtom
    // and AddNamedLink cut their entities from it; not owned, not copied.
    CEntityArena* m_pArena = nullptr;

private:
    // Frees every entity, list by list, front to back.
    void ClearEntities();
    // The body of WriteStream and WritePart: every entity without a filter,
    // positions moved by the matrix when one is given.
    [[nodiscard]] bool WriteFragmentRecords(CStream& stream, EntityFilter keep,
                                            const double* pMatrix, bool saveHydrogenBonds,
                                            int foldStatus);
    size_t EntityCount() const;
    // The name an entity has in the name set.
    static std::string NameKey(const CEntity& entity);
    template <class TVisit> void ForEachNameKey(TVisit visit) const;
    void FillNameSet(size_t room);
    void NoteNewName(const CEntity& entity);
};
