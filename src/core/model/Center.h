#pragma once

#include "core/model/CopiedBlock.h"
#include "core/model/Entity.h"
#include "core/model/Fraction.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

class CCard;
class CLink;
class CMeta;
class CMsgStack;
class CStream;

// The residue a PDB file put an atom in when the reader made no residue
// entity for it (a water, a group without a HET record), so that a PDB
// export writes the group back as the file had it.  An empty name: none.
struct CPDBResiduePlace
{
    char m_name[4] = {0, 0, 0, 0}; // up to three characters, 0-terminated
    char m_chain = ' ';
    char m_insertionCode = 0; // 0 for a blank
    int32_t m_number = 0;

    bool IsSet() const { return m_name[0] != 0; }
};

// The atom fields few atoms ever set, kept out of line so that the atoms
// of a large read stay small: results of calculations and perceptions and the
// stored reserved words.
struct CCenterExtras
{
    CPDBResiduePlace m_pdbResidue;
    static constexpr double kNone = std::numeric_limits<double>::infinity();

    double m_espCharge = kNone; // +inf: none
    double m_mullikenCharge = kNone;
    double m_naturalCharge = kNone;
    double m_nmrShift = kNone;
    double m_cpkValue = kNone;
    // Weight of the atom in its pharmacophore feature (set by perception).
    double m_featureWeight = 0.0;
    // The two 32-bit ordering values the SMILES writer leaves beside the rank.
    int32_t m_eccentricity = 0;
    int32_t m_total = 0;
    // The reserved words mean nothing to the model; copies carry them.
    int32_t m_reserved = 0;
    int32_t m_reserved2 = 0;
    int32_t m_reservedWords[11] = {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int32_t m_reservedWords2[2] = {0, 0};
};

// The atom.  Besides ordinary atoms it stands for free valences (hydrogens
// flagged as open attachment positions) and centroid atoms (hybrid code 7,
// element 0, placed at the mean of their atom parents).  Owned by its
// fragment like every entity.
class CCenter : public CEntity
{
public:
    static constexpr int32_t kCentroidHybrid = 7;

    // A mass number of 0 takes the element's default isotope.  NaN x is an
    // internal error; record readers refuse it first.
    CCenter(std::string name, int element, int hybrid, int massNumber, int frozen, int segment,
            int freeValence, int fold, double x, double y, double z);
    CCenter(const CCenter&) = default;

    // Overrides: positions average the atom parents only (centroid atoms).
    double GetX() const override;
    double GetY() const override;
    double GetZ() const override;
    // Inline for the common atom of no atom parents: bond frames, hydrogens
    // and ring centres ask for positions of every atom of every read.
    void GetPosition(double out[3]) const final
    {
        if (m_parents.empty()) {
            out[0] = m_position[0];
            out[1] = m_position[1];
            out[2] = m_position[2];
            return;
        }
        AverageAtomParents(out);
    }
    int GetSegment() const override { return m_segment; }
    int GetPerpendicular(const double in[3], double out[3]) const override;
    // Inside a residue: residue name, "\" and the atom's name.
    std::string GetName() const override;
    std::string GetNamePrefix() const override;
    // Inside a residue: chain letter, ":", residue name, "\" and atom name.
    std::string GetFullName() const;
    // The name proposed for a new hydrogen on this atom; "" for atoms other
    // than N, O and C named after their element.
    std::string HydrogenName() const;
    // The peptide, hetero group or nucleotide the atom belongs to, or null.
    CMeta* Residue() const;

    int AtomicNumber() const { return m_element; }
    // With reset also takes the element's default mass number, clears the
    // free-valence flag, the wild card and the fold and perceives the hybrid code.
    void SetAtomicNumber(int element, bool reset);
    void SetHybrid(int hybrid) { m_hybrid = hybrid; }
    bool IsHydrogen() const { return m_element == 1 && m_hybrid == 1; }
    bool IsFreeValence() const { return m_freeValence == 1; }
    bool IsCentroid() const { return m_hybrid == kCentroidHybrid; }
    bool IsMetal() const;
    static bool IsMetalElement(int element);
    // Alignment selection of set 0 or 1 (0 none, 1 selected, 2 second state).
    int32_t AlignSelection(int set) const;
    // The formal charge; 0/1 when unset.
    CFraction FormalCharge() const;
    double FormalChargeValue() const;
    bool IsFormalChargeSet() const { return m_formalCharge.Numerator() != CFraction::kUnset; }
    bool IsInSuperCenter() const;
    // The atom's own colour, else its element's colour from the colour table.
    uint32_t DrawColor() const;

    // Bond and neighbour queries look only at children of class exactly QV_BOND.
    // The atom at the other end of child i when that child is a bond, else null.
    CCenter* Neighbor(int i) const;
    int GetNeighbors(std::vector<CCenter*>& neighbors) const;
    // Bonded neighbours, atom children, then atom parents.
    int GetConnectedAtoms(std::vector<CCenter*>& atoms) const;
    int GetLinks(std::vector<CLink*>& links) const;
    int GetTransitions(std::vector<CEntity*>& transitions) const;
    bool IsBondedTo(const CCenter* pAtom) const;
    // -1 for the atom itself or when no bond joins them.
    int LinkTypeTo(const CCenter* pAtom) const;
    CLink* FindLinkTo(const CCenter* pAtom) const;
    // 4-bit counters of bonds per type 0..7, type 0 in the lowest nibble.
    uint32_t BondProfile() const;
    // Bonds whose type t (0..7) has bit 1 << t in the set; 255 or -1 count all.
    int CountLinksOfTypes(int typeSet) const;
    // Types 1..4 count 1..4, aromatic 1.5, the others 0.
    double BondOrderSum() const;
    int CountHydrogenBonds() const;
    // Rings through this atom (each met through two of its bonds).
    int CountRings() const;
    CMeta* FirstCycle() const;
    int CollectCycles(std::vector<CMeta*>& cycles) const;
    // Unit normal of the frame axes of the first two bonds for an atom with 2
    // or 3 bonds; (1, 0, 0) otherwise.
    void BondPlaneNormal(double out[3]) const;
    // Hybrid code perceived from the bonds and the geometry (not stored).
    int PerceiveHybrid() const;
    // Sphere radius in angstrom for the draw options and display word.
    double DisplayRadius(uint32_t drawOptions, uint64_t displayWord) const;
    // Free valences in linear, trigonal or tetrahedral geometry: each adds
    // `count` hydrogens flagged as free valences, bonded to this atom by single
    // bonds at the standard length, with directions from the existing
    // neighbours.  Each new atom, then its bond, is appended to `created`;
    // the caller adopts them into a fragment.  Counts (and neighbour counts)
    // without a template add nothing.  Inside a residue the new atoms are
    // ordinary hydrogens named by HydrogenName and members of the residue.
    // The new atoms and bonds come from `pArena` when one is given (the
    // heap otherwise).  Defined with their templates in ValenceTemplates.cpp.
    void AddLinearFreeValences(int count, CreatedEntities& created, CEntityArena* pArena = nullptr);
    void AddTrigonalFreeValences(int count, CreatedEntities& created,
                                 CEntityArena* pArena = nullptr);
    void AddTetrahedralFreeValences(int count, CreatedEntities& created,
                                    CEntityArena* pArena = nullptr);
    // Mark-and-count fills.  The visit mark is m_mark: the caller clears it
    // on every atom and bond first, and a pre-marked atom or bond is a
    // barrier.  Atoms are counted, bonds are not.  FloodFill goes through
    // bonds and through atom parents and children (centroid atoms);
    // FloodFillBonds through bonds only.  Defined in Ligands.cpp.
    void FloodFill(int* pCount);
    void FloodFillBonds(int* pCount);
    // Orders ligand atoms into a chain through their bonds, starting from the
    // first; atoms that never connect are dropped.
    static void OrderChain(std::vector<CCenter*>& atoms);

    // Draws the atom in its effective style with its markers through the
    // current rendering context; hidden atoms draw nothing.
    void DrawAtom(uint32_t drawOptions, uint64_t displayWord);
    // The two-dimensional drawing: the element symbol (none for an unpicked
    // carbon); in selection mode a pickable sphere.
    void DrawLineStyle(uint32_t drawOptions, uint64_t displayWord);
    // The text beside the atom, clear of its sphere, unless the atom is hidden.
    void DrawLabel(const std::string& text, uint32_t drawOptions, uint64_t displayWord);
    // Dashed lines from a centroid atom to its atom parents.
    void DrawCentroidLines();
    void DrawWildcardMarker(uint32_t drawOptions, uint64_t displayWord);
    void DrawFrozenMarker(double radius);
    void DrawMarkerSign(double radius);
    // A screen-facing circle of the display radius + 0.12 around an atom
    // with a fold; nothing without one.
    void DrawFoldMarker(uint32_t drawOptions, uint64_t displayWord) const;
    // A screen-facing circle in the current colour around an atom of an
    // alignment set: the radius of the shown atom (option 0x2) + 0.2.
    void DrawAlignmentCircle(uint32_t drawOptions, uint64_t displayWord) const;
    // The colour of a wire half-bond ending at this atom, and setting it.
    uint32_t WireColor(uint32_t drawOptions, bool bondPicked) const;
    void SetWireColor(uint32_t drawOptions, bool bondPicked) const;

    // Valence rules and hydrogen placement.  Defined in FreeValences.cpp,
    // PlaceHydrogens with the templates in ValenceTemplates.cpp.
    // Placement kinds of the missing valences.
    static constexpr int kPlaceLinear = 1;
    static constexpr int kPlaceTrigonal = 2;
    static constexpr int kPlaceTetrahedral = 3;
    // The usual number of bonds of an element (0 for noble gases and the
    // alkali and alkaline-earth metals, 4 for the transition metals).
    static int DefaultValence(int element);
    int DefaultValence() const { return DefaultValence(m_element); }
    // How many free valences the atom lacks (toAdd) or has too many bonds
    // (excess), and their placement kind, from the bond orders, the formal
    // charge and the hybrid code (0: perceive it).  May set the frame of a
    // nitrogen's bond to a conjugated carbon.  Answers 0 when toAdd was cut
    // to the free coordination positions, else 1.
    int CountOpenValences(int& toAdd, int& excess, int& kind, int hybrid);
    // Adds the missing free valences in the placement kind's geometry, each
    // new atom and then its bond appended to `created`.  With hybrid 0 the
    // atom's hybrid code becomes its new bond count (50 above six); centroid
    // atoms are left alone.  Answers the number of free valences created.
    // New entities come from `pArena` when one is given.
    int FillFreeValences(CreatedEntities& created, int hybrid, CEntityArena* pArena = nullptr);
    // Moves the hydrogen neighbours to the template positions of the stored
    // hybrid code (2, 3 or 4; others move nothing) at the standard length.
    // Answers 0.
    int PlaceHydrogens();

    // Writes the atom record, or the centroid record for a centroid atom.
    // Serial indices of the parents must be set.
    [[nodiscard]] bool Write(CStream& stream) const;
    // The same with the caller's card, reused record after record.
    [[nodiscard]] bool Write(CStream& stream, CCard& card) const;
    // The same with the position to record given, for a writer that moves
    // the atom on its way out instead of moving it and back.
    [[nodiscard]] bool Write(CStream& stream, CCard& card, const double position[3]) const;
    // Read the payload of an atom record (the card just read it).  Values a
    // file cannot be trusted with (coordinates that are not finite numbers,
    // element numbers outside 0..111) refuse the record: null and a message.
    [[nodiscard]] static std::unique_ptr<CCenter> ReadAtomRecord(CCard& card, CMsgStack& messages);
    // The centroid record: the atom is created with element 0, hybrid 7 and
    // registered with each reference that resolves to an atom or a point;
    // the caller adds it to its container at once (its parents list it).
    [[nodiscard]] static std::unique_ptr<CCenter> ReadCentroidRecord(CCard& card,
                                                                     const EntityResolver& resolve);

    int32_t m_element = 0;
    int32_t m_hybrid = 0; // 1 terminal, 2 linear, 3 trigonal, 4 tetrahedral, 7 centroid
    int32_t m_frozen = 0;
    int32_t m_massNumber = 0;
    int32_t m_segment = 0;     // connected-component number, 0 until numbered
    int32_t m_freeValence = 0; // 1 on hydrogens marking free valences
    // R/S label: 0 none, 1 R, 2 S.
    int32_t m_stereoCenter = 0;
    int32_t m_fold = 0; // -1 or 0: none
    int32_t m_alignSelection[2] = {0, 0};
    int32_t m_wildcard = 0; // 1 wild-card free valence, 2 wild-card atom
    CFraction m_formalCharge{CFraction::kUnset, 1};
    // Unpaired electrons as structure files give them: 0 none, 1 singlet,
    // 2 doublet, 3 triplet (the MDL radical codes).
    int32_t m_radical = 0;
    int32_t m_marker = 0;
    // SYBYL atom type code (AssignSybylTypes); below 1: not mapped.
    int32_t m_sybylType = 0;
    // SMILES working fields: hydrogens written in brackets (-1 not given) and
    // the chirality mark (0 none, 1 "@", 2 "@@").
    int32_t m_hydrogenCount = 0;
    int32_t m_chirality = 0;
    // The serial number of the PDB record that made the atom (0 otherwise);
    // CONECT records find their atoms by it.
    int32_t m_pdbSerial = 0;
    // Set while a deletion that will delete this atom later is under way: a
    // bond deleted before it then leaves no free valence here, only a null
    // pair in the created list holding its place in the naming order.
    bool m_deletionQueued = false;
    CCenter* m_pPartner = nullptr; // matched atom of the last pattern match
    uint64_t m_rank = 0;           // ranking value left by the canonical SMILES writer

    // The fields few atoms ever set: their defaults until the first write.
    const CCenterExtras& Extras() const { return m_extras.Get(); }
    // The block, made on first use: for fields written in place.
    CCenterExtras& EditExtras() { return m_extras.Edit(); }
    bool HasExtras() const { return m_extras.IsMade(); }
    // Stores one value; a default value (bit for bit) stored on an atom
    // without the block makes none.
    void SetExtra(double CCenterExtras::*field, double value);

private:
    CCopiedBlock<CCenterExtras> m_extras;

    // The mean position of the atom parents, or the own position when none
    // of the parents is an atom.
    void AverageAtomParents(double out[3]) const;
    void DrawMarkers(uint32_t drawOptions, uint64_t displayWord, double radius);
    void DrawSelectionShell(uint32_t drawOptions, double radius) const;
    void DrawBody(uint32_t drawOptions, double radius) const;
};

// The centre of the circle through a, b and c; false (out untouched) when the
// points are collinear.
bool CircleCenter(double out[3], const double a[3], const double b[3], const double c[3]);
