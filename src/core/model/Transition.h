#pragma once

#include "core/model/Entity.h"

#include <cstdint>
#include <string>
#include <vector>

class CCenter;
class CLink;
class CStream;

// A reaction arrow: the tail (an atom or a bond) is the first parent, the
// head (an atom or a bond) the second, an optional second head atom the third.
class CTransition : public CEntity
{
public:
    // Registers with each non-null parent in the order tail, head, third.
    CTransition(std::string name, CEntity* pTail, CEntity* pHead, CEntity* pThird, int32_t pick);
    CTransition(const CTransition&) = default;

    // Drawing comes with the rendering context; until then nothing is drawn.
    void Draw(uint32_t drawOptions, uint64_t displayWord) override;
    // Record 0xBD000110; the parents' serial indices must be set.
    [[nodiscard]] bool Write(CStream& stream) const;

    // The tail atom, or the two atoms of the tail bond.
    void GetTailAtoms(std::vector<CCenter*>& atoms) const;
    // The head atom (and the third parent), or the two atoms of the head bond.
    void GetHeadAtoms(std::vector<CCenter*>& atoms) const;
    // The tail when it is a bond.
    bool GetTailBond(CLink*& pLink) const;
    // The head when it is a bond, or the bond between two head atoms.
    bool GetHeadBond(CLink*& pLink) const;
    // Arrow equality of pattern matching: both have at least two parents,
    // as many parents, and their tail and head atoms correspond: the same
    // atom, or one is the other's match partner (m_pPartner).
    static bool IsEquivalent(const CTransition& a, const CTransition& b);
};
