#pragma once

#include "core/model/Center.h"
#include "core/model/CopiedBlock.h"
#include "core/model/Entity.h"
#include "core/model/LinkFrame.h"

#include <array>
#include <memory>
#include <string>

class CCard;
class CMeta;
class CMsgStack;
struct CMaterial;
class CStream;

// The words a bond keeps for others: they mean nothing to the model, and
// copies carry them.  Out of line, as the bonds of a read never set them.
struct CLinkReserved
{
    int32_t m_reserved = 0;
    int32_t m_reserved2 = 0;
    int32_t m_reservedWords[3] = {0, 0, 0};
};

// The bond: an entity whose two parents are its atoms (A first, then B), with
// a bond type, a stored length and a 4 x 4 orientation frame from which the
// drawing works, a conformer fold with its step counter, a stereo marker and
// a wild-card flag.  Owned by its fragment; deleting it leaves free valences
// on its atoms unless its fill-on-delete flag is 0.
class CLink : public CEntity
{
public:
    // Bond types.
    static constexpr int32_t kGeneric = 0;
    static constexpr int32_t kSingle = 1;
    static constexpr int32_t kDouble = 2;
    static constexpr int32_t kTriple = 3;
    static constexpr int32_t kQuad = 4;
    static constexpr int32_t kAromatic = 5;
    // Stereo markers (line drawing only).
    static constexpr int32_t kStereoNone = 0;
    static constexpr int32_t kStereoUp = 1;
    static constexpr int32_t kStereoDown = 2;
    static constexpr int32_t kStereoBar = 3;
    // m_directionMark of a double bond whose configuration the text it was
    // read from left open: writers invent no marks for it.  The one mark the
    // bond record keeps (as its open-geometry flag).
    static constexpr int32_t kOpenGeometryMark = 12;

    // "Generic" ... "Aromatic" for the types 0 to 5, the names the bond
    // property page offers; "" for any other code.
    static const char* BondTypeName(int32_t type);
    // "Unspecified", "Up", "Down", "Bar"; "" for any other code.
    static const char* StereoName(int32_t stereo);

    // Registers the bond as a child of A, then of B (each when not null).
    CLink(std::string name, CCenter* pAtomA, CCenter* pAtomB, int bondType, int fold);
    CLink(const CLink&) = default;

    // Flags the bond and, unless fill on delete is 0, deletes a terminal
    // hydrogen or free valence at either end or caps a remaining heavy atom
    // with a free valence at the partner's old place.
    void Delete(CreatedEntities& created) override;
    int GetPerpendicular(const double in[3], double out[3]) const override;

    CCenter* AtomA() const;
    CCenter* AtomB() const;
    // The atom at the other end from pAtom (B when pAtom is A, else A); null
    // when the bond lacks an atom.
    CCenter* OtherAtom(const CCenter* pAtom) const;

    void SetBondType(int type) { m_bondType = type; }
    // Stores the fold and resets the fold step to 0.
    void SetFold(int fold);
    int Fold() const { return m_fold; }
    // Step + 1; at the fold the step wraps to 0 and the answer is false.
    bool AdvanceFold();
    // Step - 1; below 0 the step wraps to fold - 1 and the answer is false.
    bool RetreatFold();
    // Column 0, 1 or 2 of the frame, normalised.
    void AxisX(double out[3]) const;
    void AxisY(double out[3]) const;
    void AxisZ(double out[3]) const;
    // Distance between the two atoms now; 0 without two parents.
    double CurrentLength() const;
    // The estimated length from the atoms' elements, hybrid codes and the type.
    double IdealLength() const;
    // The type suggested by the stored length for C, N and O pairs; 0 otherwise.
    int OrderFromLength() const;
    // The tube radius preference in the tube and ball-and-spoke styles, else 0.
    double DisplayRadius(uint32_t drawOptions, uint64_t displayWord) const;
    bool IsFreeValenceLink() const;
    // Swaps atoms A and B.
    void Reverse();
    bool SharesAtom(const CLink* pLink) const;
    // Both atoms belong to centroid atoms (each has an atom child).
    bool JoinsCentroidMembers() const;
    int CountRings() const;
    // The n-th ring child (class word high 0x100), or null.
    CMeta* RingAt(int n) const;
    // The centre of the first ring child; false, out untouched, without one.
    bool RingCentre(double out[3]) const;
    // Byte k counts the rings of k + 3 atoms (3..10) through the bond.  With
    // boundByDistance the walk first measures distances from the far end and
    // skips paths too long to close a ring: the same counts, cheaper where
    // many rings are fused, dearer on small molecules.
    uint64_t RingSizeMask(bool boundByDistance = false);

    // The fills of CCenter::FloodFill from a bond: the bond is marked, not
    // counted.  Defined in Ligands.cpp.
    void FloodFill(int* pCount);
    void FloodFillBonds(int* pCount);

    // The orientation frame, column-major 4 x 4: column 0 the offset
    // direction of multiple-bond lines, column 1 the plane normal, column 2
    // the axis from A to B, column 3 (0, 0, 0, 1); the fourth row is 0 under
    // the axes.  Only the axes are stored (CLinkFrame), most often the bond's
    // axis alone.
    std::array<double, 16> Frame() const;
    // Takes the three axes of a frame of that form.
    void SetFrame(const double frame[16]);
    // How the frame is kept.
    CLinkFrame::Kind FrameKind() const { return m_frame.GetKind(); }
    // Recomputes the length and the frame from the atoms' positions.
    void UpdateFrame();
    // Recomputes the frame from a reference plane normal.
    void SetFrameReference(const double reference[3]);

    // Draws the bond in its effective style through the current rendering
    // context, then its wild-card collar and selection mark.
    void DrawBond(uint32_t drawOptions, uint64_t displayWord);
    // Lines of the wire styles coloured by the atoms (each half in its atom's
    // colour when they differ); the plain form keeps the current colour.
    void DrawWire(uint32_t drawOptions, uint64_t displayWord);
    void DrawPlainLines();
    void DrawTube(uint32_t drawOptions, uint64_t displayWord);
    void DrawSpoke(uint32_t drawOptions, uint64_t displayWord);
    // The two-dimensional drawing in the screen plane: ends trimmed to leave
    // room for hetero-atom symbols, stereo wedges, multiple-bond lines.
    void DrawLineStyle(uint32_t drawOptions, uint64_t displayWord);
    // Collars of a bond with a fold and of a wild-card bond.
    void DrawFoldMarker(uint64_t displayWord);
    void DrawWildcardMarker(uint64_t displayWord);
    void DrawSelectionMark();
    // The bond's name beside its middle unless the bond is hidden.
    void DrawLabel(uint32_t drawOptions, uint64_t displayWord);

    // Writes the bond record; the atoms' serial indices must be set.
    [[nodiscard]] bool Write(CStream& stream) const;
    // The same with the caller's card, reused record after record.
    [[nodiscard]] bool Write(CStream& stream, CCard& card) const;
    // Reads the payload of a bond record.  Both references must resolve to two
    // different atoms, otherwise the record is refused: null and a message.
    [[nodiscard]] static std::unique_ptr<CLink>
    ReadRecord(CCard& card, const EntityResolver& resolve, CMsgStack& messages);

    int32_t m_bondType = kSingle;
    int32_t m_selected = 0; // 1 while the geometry's selected link
    double m_length = 1.0;  // angstrom, as last computed by UpdateFrame
    int32_t m_fillOnDelete = 1;
    int32_t m_wildcard = 0; // 2: any bond
    int32_t m_stereo = kStereoNone;
    // SMILES double-bond direction mark: 0 none, 10 backslash, 11 slash,
    // kOpenGeometryMark.
    int32_t m_directionMark = 0;
    int32_t m_fold = 0; // -1 or 0: none
    int32_t m_foldStep = 0;
    // SYBYL bond code (AssignSybylTypes): 1 2 3 single to triple, 4 amide,
    // 5 aromatic, 9 unknown.
    int32_t m_sybylBondType = 0;

    // The reserved words: their defaults until the first write.
    const CLinkReserved& Reserved() const { return m_reservedWords.Get(); }
    // The block, made on first use: for words written in place.
    CLinkReserved& EditReserved() { return m_reservedWords.Edit(); }
    bool HasReserved() const { return m_reservedWords.IsMade(); }

private:
    // The frame's axes (columns 0 to 2 of Frame()).
    CLinkFrame m_frame;
    CCopiedBlock<CLinkReserved> m_reservedWords;

    uint64_t DrawStyle(uint64_t displayWord) const;
    void DrawWireLines(uint32_t drawOptions, bool colour);
    void DrawCylinder(uint32_t drawOptions, uint32_t colourA, const CMaterial* pMaterialA,
                      uint32_t colourB, const CMaterial* pMaterialB);
    void DrawCollar(double radius, double halfLength);
    bool InWhollyAromaticRing() const;
    void DrawTypedLines(const double p[3], const double q[3], const double f[3]) const;
    // The inner line of a ring bond, 0.3 toward the ring centre.
    void DrawInnerLine(const double p[3], const double q[3], const double f[3],
                       const double centre[3], bool dashed) const;
    double CollarRadius(uint64_t displayWord, double grow, double fallback) const;
    // One side of the deletion: atom pEnd, whose partner was pOther; the
    // terminal flags were taken before anything changed.
    void CapOrRemoveEnd(CCenter* pEnd, CCenter* pOther, bool endTerminal, bool otherTerminal,
                        int segment, CreatedEntities& created);
};

// Defined here: graph walks ask for a bond's atoms in their innermost loops.
inline CCenter* CLink::AtomA() const
{
    return m_parents.size() > 0 ? static_cast<CCenter*>(m_parents[0]) : nullptr;
}

inline CCenter* CLink::AtomB() const
{
    return m_parents.size() > 1 ? static_cast<CCenter*>(m_parents[1]) : nullptr;
}

inline CCenter* CLink::OtherAtom(const CCenter* pAtom) const
{
    if (m_parents.size() < 2)
        return nullptr;
    return static_cast<CCenter*>(m_parents[0] == pAtom ? m_parents[1] : m_parents[0]);
}

// Over the entity's reaction-arrow children with at least two parents: +1 for
// each whose first parent is the entity, +0x10000 for each whose second is.
int CountArrowEnds(const CEntity* pEntity);
