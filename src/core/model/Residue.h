#pragma once

#include "core/model/Meta.h"
#include "core/model/Vec3.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class CCard;
class CCenter;
class CStream;

// A ribbon section: the two edge points at its start (a0, b0) and at its end
// (a1, b1) with their tangents.  Along the chain each edge is a cubic with
// the control points a0, a0 - 0.33 Ta0, a1 - 0.33 Ta1, a1; across it is linear.
struct CRibbonSection
{
    Vec3 a0, b0, a1, b1;
    Vec3 ta0, tb0, ta1, tb1;
};

// One residue of a biopolymer chain (amino acid, nucleotide or hetero group):
// a group whose members (parents) are its atoms, with the identity a residue
// has in a PDB entry.  Deleting a residue deletes its atoms; setting its
// display model sets it on its atoms and their bonds.
class CResidue : public CMeta
{
public:
    CResidue(std::string name, int8_t chain, int32_t residueNumber, std::string residueName,
             char insertionCode);
    CResidue(const CResidue&) = default;

    int ChainNumber() const override { return m_chain; }
    // Detaches from the members; deletes them unless one of them started it.
    void Delete(CreatedEntities& created) override;
    bool SetModel(uint64_t model) override;
    // Member i when it is an atom (class exactly QV_ATOM); else null.
    CCenter* AtomAt(int32_t index) const;

    // Ribbon sections through the OpenGL evaluators, 15 grid steps along
    // the chain of which steps i1 to i2 are drawn.  A slab is a band of the
    // thickness (four flat sections) closed by flat caps: kind 0 at both
    // ends, 1 at the start, 2 at the end, 3 none.
    static void DrawFlatSegment(const CRibbonSection& section, int i1, int i2);
    static void DrawSlabSegment(const CRibbonSection& section, int i1, int i2, int capKind,
                                double thickness);

    virtual void DrawBonds(uint32_t drawOptions, uint64_t displayWord) = 0;
    virtual void DrawRibbon(uint32_t drawOptions, uint64_t displayWord) = 0;
    virtual void DrawTrace(uint32_t drawOptions, uint64_t displayWord) = 0;

    // The two small fields side by side: no padding between them.
    int32_t m_residueNumber = 0;
    char m_insertionCode = 0; // 0 for a blank
    int8_t m_chain = 0;       // 0 none, 1..26 chains A..Z
    std::string m_residueName;
    int32_t m_secondaryStructure = 0; // 0 none, 1 helix, 2 sheet, 3 turn

protected:
    // The residue record shared by peptides and nucleotides: fields, members,
    // the backbone references in the subclass's order, and the tail.
    [[nodiscard]] bool WriteResidueRecord(CStream& stream, uint32_t recordId, int16_t residueCode,
                                          const std::vector<const CCenter*>& backbone) const;
    // Member references, backbone references (null where none resolves to an
    // atom) and the tail of a residue record whose leading fields (up to the
    // residue number) were read; atoms come from `atoms`.  False, with no
    // atom joined, when the record ends before its backbone or a member
    // reference names an atom outside `atoms`; a missing tail reads as 0.
    [[nodiscard]] bool ReadResidueBody(CCard& card,
                                       const std::vector<std::unique_ptr<CCenter>>& atoms,
                                       std::vector<CCenter*>& backbone);
    // Replaces each non-null backbone pointer by its atom's copy.
    static void RemapBackbone(CCenter*& pAtom);
    // The first residue of class `residueClass` other than this one among the
    // children of the atom's bonded neighbours in bond order, skipping the
    // neighbours in `skip` and, when `skipHydrogens`, hydrogens.
    CResidue* ResidueThroughNeighbours(const CCenter* pAtom, uint64_t residueClass,
                                       std::initializer_list<const CCenter*> skip,
                                       bool skipHydrogens) const;
};

// Upper-case copy of a residue name, for the code tables.
std::string ResidueNameKey(const std::string& residueName);

// Leading fields of a residue record (name, chain, residue name, secondary
// structure, residue number), with a chain outside 0..26 and a secondary
// structure outside 0..3 replaced by 0.
struct CResidueHeader
{
    std::string name;
    int8_t chain = 0;
    std::string residueName;
    int32_t secondaryStructure = 0;
    int32_t residueNumber = 0;
};
bool ReadResidueHeader(CCard& card, CResidueHeader& header);
