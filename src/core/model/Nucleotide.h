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

    // 1..5 for a name of the table, else 0.
    static int32_t BaseCode(const std::string& residueName);
    // The one-letter name of a code; "" outside 1..5.
    static std::string BaseName(int code);

    void RemapLinks() override;
    // Drawing comes with the rendering context; until then nothing is drawn.
    void Draw(uint32_t drawOptions, uint64_t displayWord) override;
    void DrawLabel(uint32_t drawOptions, uint64_t displayWord) override;
    std::unique_ptr<CMeta> Clone() const override;
    // Record 0xBD000170; the atoms' serial indices must be set.
    [[nodiscard]] bool Write(CStream& stream) const override;
    // A nucleotide from a record 0xBD000170 just read; atoms from `atoms`.
    [[nodiscard]] static std::unique_ptr<CNucleotide>
    ReadRecord(CCard& card, const std::vector<std::unique_ptr<CCenter>>& atoms);
    void DrawBonds(uint32_t drawOptions, uint64_t displayWord) override;
    void DrawRibbon(uint32_t drawOptions, uint64_t displayWord) override;
    void DrawTrace(uint32_t drawOptions, uint64_t displayWord) override;

    int32_t m_base = 0;
    CCenter* m_phosphorus = nullptr;
    CCenter* m_phosphateOxygen1 = nullptr;
    CCenter* m_phosphateOxygen2 = nullptr;
    CCenter* m_threePrimeOxygen = nullptr;
    CCenter* m_fivePrimeOxygen = nullptr;
    int32_t m_ringStart = 0; // not saved
};
