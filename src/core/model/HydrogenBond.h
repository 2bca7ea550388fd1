#pragma once

#include "core/model/Meta.h"

#include <cstdint>
#include <memory>
#include <string>

class CCenter;
class CStream;

// A hydrogen bond between two atoms, the hydrogen and its partner in either
// order (its two parents).
class CHydrogenBond : public CMeta
{
public:
    // Registers with A, then B (each when not null).
    CHydrogenBond(std::string name, CCenter* pAtomA, CCenter* pAtomB, int32_t pick);
    CHydrogenBond(const CHydrogenBond&) = default;

    // The distance between the two parents; 0 with fewer.
    double GetLength() const;
    // The parent that is a hydrogen (the first when both are), or null.
    CCenter* GetHydrogen() const;
    // The other atom of the hydrogen, or null.
    CCenter* GetPartner() const;

    // A thick dashed line between the two atoms (a hydrogen end moved to its
    // neighbour while hydrogens are not shown), drawn even when hidden.
    // Lighting stays off.
    void Draw(uint32_t drawOptions, uint64_t displayWord) override;
    void DrawLabel(uint32_t drawOptions, uint64_t displayWord) override;
    std::unique_ptr<CMeta> Clone() const override;
    // Record 0xBD000330; the atoms' serial indices must be set.
    [[nodiscard]] bool Write(CStream& stream) const override;
};
