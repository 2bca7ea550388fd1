#pragma once

#include "core/model/Residue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCard;
class CCenter;
class CStream;

// A nucleotide residue with its base code and five sugar-phosphate backbone atoms.
class CNucleotide : public CResidue
{
public:
    // Codes 1..5 for A, G, T, C, U (index 0 is the empty name).
    static constexpr int kBaseCount = 6;

    CNucleotide(std::string name, int8_t chain, int32_t residueNumber, std::string residueName,
                char insertionCode);
    CNucleotide(const CNucleotide&) = default;

    // 1..5 for the one-letter names A, G, T, C, U in any letter case, else 0.
    static int32_t BaseCode(const std::string& residueName);
    // The one-letter name of a code; "" outside 1..5.
    static std::string BaseName(int code);

    // All five backbone atoms are set.
    bool HasBackbone() const;
    // The phosphorus, else the 5' oxygen: where the residue is drawn and
    // labelled.  False, nothing written, without either.
    bool AnchorPosition(double out[3]) const;
    // The 5' neighbour (through the phosphorus) and the 3' neighbour (through
    // the 3' oxygen), or null.
    CNucleotide* PreviousResidue() const;
    CNucleotide* NextResidue() const;

    // The base's six-membered carbon-nitrogen ring in ring order, searched
    // from the member where the last search succeeded.  Uses the atoms'
    // scratch marks (m_mark) and leaves them 0.  False, `ring` untouched,
    // when no member lies on such a ring.
    bool FindBaseRing(CCenter* ring[6]);
    // Ring centre and unit normal ((p2 - p0) x (p4 - p0)); each false with
    // the outputs untouched when there is no base ring.
    bool BaseCentreAndNormal(double centre[3], double normal[3]);
    bool BaseCentre(double centre[3]);
    bool BaseNormal(double normal[3]);
    // Unit vector from the ring centre toward the anchor; false without either.
    bool BaseDirection(double out[3]);
    // The sums of the alternate corners 0, 2, 4 and 1, 3, 5 lie within 0.5.
    static bool IsRegularHexagon(CCenter* const ring[6]);

    void RemapLinks() override;
    // The residue styles of the display word: ribbon, else bead, else trace.
    void Draw(uint32_t drawOptions, uint64_t displayWord) override;
    void DrawLabel(uint32_t drawOptions, uint64_t displayWord) override;
    std::unique_ptr<CMeta> Clone() const override;
    // Record 0xBD000170; the atoms' serial indices must be set.
    [[nodiscard]] bool Write(CStream& stream) const override;
    // A nucleotide from a record 0xBD000170 just read; atoms from `atoms`.
    // Null, nothing joined, for a damaged record (see ReadResidueBody).
    [[nodiscard]] static std::unique_ptr<CNucleotide>
    ReadRecord(CCard& card, const std::vector<std::unique_ptr<CCenter>>& atoms);
    void DrawBonds(uint32_t drawOptions, uint64_t displayWord) override;
    void DrawRibbon(uint32_t drawOptions, uint64_t displayWord) override;
    void DrawTrace(uint32_t drawOptions, uint64_t displayWord) override;
    void DrawBead(uint32_t drawOptions, uint64_t displayWord);
    // 6.0 times the unit vector from the previous residue's anchor to the
    // next one's (this residue's own standing in for a missing neighbour);
    // false, zero vector, without either neighbour or a needed anchor.
    bool TraceTangent(double out[3]) const;

    int32_t m_base = 0;
    CCenter* m_phosphorus = nullptr;
    CCenter* m_phosphateOxygen1 = nullptr;
    CCenter* m_phosphateOxygen2 = nullptr;
    CCenter* m_threePrimeOxygen = nullptr;
    CCenter* m_fivePrimeOxygen = nullptr;
    int32_t m_ringStart = 0; // not saved
};
