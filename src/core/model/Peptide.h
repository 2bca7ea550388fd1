#pragma once

#include "core/model/Residue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCard;
class CCenter;
class CMeta;
class CStream;

// An amino-acid residue with its amino-acid code and four backbone atoms.
class CPeptide : public CResidue
{
public:
    // Codes 1..20 (index 0 is the empty name of unknown residues).
    static constexpr int kAminoAcidCount = 21;

    CPeptide(std::string name, int8_t chain, int32_t residueNumber, std::string residueName,
             char insertionCode);
    CPeptide(const CPeptide&) = default;

    // 1..20 for a name of the table in any letter case, else 0; only a whole
    // name counts ("LY" and "Y A" give 0).
    static int32_t AminoAcidCode(const std::string& residueName);
    // The three-letter name of a code; "" outside 1..20.
    static std::string AminoAcidName(int code);

    // All four backbone atoms are set.
    bool HasBackbone() const;
    // The alpha carbon's position; false, nothing written, without one.
    bool AlphaCarbonPosition(double out[3]) const;
    // The neighbours along the chain through the peptide bonds, or null.
    CPeptide* PreviousResidue() const;
    CPeptide* NextResidue() const;
    // The free valence at the amino end: the last flagged neighbour of the
    // nitrogen, null when the nitrogen already holds two heavy atoms (proline,
    // inside a chain).  The nitrogen must be set.
    CCenter* NValence() const;
    // The first flagged neighbour of the carbonyl carbon, which must be set.
    CCenter* CValence() const;
    // Turns the carbonyl carbon's and the nitrogen's other neighbours about
    // the CA-C and N-CA bonds so that the dihedrals N-CA-C-c and n-N-CA-C
    // (c, n the free valences) become psi and phi, in degrees; proline keeps
    // its phi.  Meant for a residue whose ends are free valences; backbone
    // and both free valences must exist.
    void SetTorsions(double psi, double phi);

    void RemapLinks() override;
    // The residue styles of the display word: ribbon, else bead, else trace.
    void Draw(uint32_t drawOptions, uint64_t displayWord) override;
    void DrawLabel(uint32_t drawOptions, uint64_t displayWord) override;
    std::unique_ptr<CMeta> Clone() const override;
    // Record 0xBD000180; the atoms' serial indices must be set.
    [[nodiscard]] bool Write(CStream& stream) const override;
    // A peptide from a record 0xBD000180 just read; atoms from `atoms`.
    // Null, nothing joined, for a damaged record (see ReadResidueBody).
    [[nodiscard]] static std::unique_ptr<CPeptide>
    ReadRecord(CCard& card, const std::vector<std::unique_ptr<CCenter>>& atoms);
    void DrawBonds(uint32_t drawOptions, uint64_t displayWord) override;
    void DrawRibbon(uint32_t drawOptions, uint64_t displayWord) override;
    void DrawTrace(uint32_t drawOptions, uint64_t displayWord) override;
    void DrawBead(uint32_t drawOptions, uint64_t displayWord);
    // The ribbon section the residue draws: from the midpoint of its alpha
    // carbon and the previous one's to the midpoint with the next one's (a
    // point 3.0 beyond the nitrogen or the carbonyl carbon at a chain end).
    // False without the complete backbone of the residue and its neighbours.
    bool RibbonSection(CRibbonSection& out) const;
    // 4.5 times the unit vector from the next residue's alpha carbon to the
    // previous one's (this residue's own standing in for a missing
    // neighbour); false, zero vector, without either neighbour or without a
    // needed alpha carbon.
    bool TraceTangent(double out[3]) const;

    int32_t m_aminoAcid = 0;
    CCenter* m_nitrogen = nullptr;
    CCenter* m_alphaCarbon = nullptr;
    CCenter* m_carbonylOxygen = nullptr;
    CCenter* m_carbonylCarbon = nullptr;

    // What a ribbon pass knows of the residue's carbonyl side (CRibbonPass);
    // a copy starts outside any pass.
    struct CPassSide
    {
        static constexpr int8_t kOutsidePass = 0;
        static constexpr int8_t kUnknown = 2;
        static constexpr int8_t kOnWalk = 3; // on the walk that is working it out
        CPassSide() = default;
        CPassSide(const CPassSide&) {}
        CPassSide& operator=(const CPassSide&) { return *this; }
        int8_t value = kOutsidePass; // else +1 or -1 once known
    };
    mutable CPassSide m_passSide;
};

// One drawing pass over a fragment's residues.  The side a ribbon section
// turns its carbonyl to depends on every residue before it along the chain;
// inside the pass each peptide's side is worked out once and kept, so that a
// chain's ribbons cost as much as its residues, not their square.  Nothing
// may move, rebond or delete the peptides while the pass lasts; at its end
// they forget their sides, so that the next pass sees the model as it is then.
class CRibbonPass
{
public:
    explicit CRibbonPass(const std::vector<std::unique_ptr<CMeta>>& metas);
    ~CRibbonPass();
    CRibbonPass(const CRibbonPass&) = delete;
    CRibbonPass& operator=(const CRibbonPass&) = delete;

private:
    void MarkPeptides(int8_t value) const;

    const std::vector<std::unique_ptr<CMeta>>& m_metas;
};
