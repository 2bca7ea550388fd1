#pragma once

#include "core/model/Residue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCard;
class CCenter;
class CStream;

// A hetero group: a non-polymer residue (a ligand read from a PDB entry)
// whose members are atoms.
class CHet : public CResidue
{
public:
    CHet(std::string name, int8_t chain, int32_t residueNumber, std::string residueName,
         char insertionCode, std::string hetName);
    CHet(const CHet&) = default;

    // Stippled spheres of radius 1.1 at the members that are not hydrogens,
    // spheres of 1.2 in the pick colour when picked.
    void Draw(uint32_t drawOptions, uint64_t displayWord) override;
    void DrawLabel(uint32_t drawOptions, uint64_t displayWord) override;
    std::unique_ptr<CMeta> Clone() const override;
    // Record 0xBD000450; the atoms' serial indices must be set.
    [[nodiscard]] bool Write(CStream& stream) const override;
    // The payload of record 0xBD000450: atom references that are not in
    // `atoms` are skipped; reading stops at the first unreadable reference.
    void Read(CCard& card, const std::vector<std::unique_ptr<CCenter>>& atoms);
    void DrawBonds(uint32_t drawOptions, uint64_t displayWord) override;
    void DrawRibbon(uint32_t drawOptions, uint64_t displayWord) override;
    void DrawTrace(uint32_t drawOptions, uint64_t displayWord) override;

    std::string m_hetName;
};
