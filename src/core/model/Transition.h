#pragma once

#include "core/model/Entity.h"

#include <cstdint>
#include <memory>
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

    // The curved arrow from the tail to the head (a cubic Hermite curve with
    // a cone at its end; a stippled line between two head atoms), under the
    // class names and the arrow's selection name.  Nothing for an arrow its
    // merged model mask hides, or with fewer than two or more than three
    // parents.
    void Draw(uint32_t drawOptions, uint64_t displayWord) override;
    // Where the label goes: the curve's middle (t = 0.5); the origin for an
    // arrow with other than two or three parents.
    void LabelPosition(uint32_t drawOptions, uint64_t displayWord, double out[3]) const;
    // The arrow's name at LabelPosition, unless the arrow is hidden.
    void DrawLabel(uint32_t drawOptions, uint64_t displayWord);
    // The head's place: the middle of the two head atoms of a three-parent
    // arrow, else the second parent's position.
    void HeadPosition(double out[3]) const;
    // The middle of the second and third parents; three parents only.
    void HeadMidpoint(double out[3]) const;
    // A unit vector across the axis of the two head atoms, taken from v: v
    // without its part along the axis (answer 0), or, with v nearly along
    // the axis, v x x (or y, or z) (answer 1).
    int HeadPerpendicular(const double v[3], double out[3]) const;
    // Another arrow of the list already covers this one's place: the same
    // tail bond, the same head bond, or the same two head atoms.
    bool IsRedundant(const std::vector<std::unique_ptr<CTransition>>& arrows) const;
    // As many parents (at least two) and corresponding tail and head atoms
    // (ArrowAtomsCorrespond).
    bool Matches(const CTransition& other) const;
    // The atoms of one arrow against another's by the last fragment match:
    // one each, the first's partner is the other; else every atom finds, in
    // the second list, its partner, or is a free valence, or meets a free
    // valence before the scan ends.
    static bool ArrowAtomsCorrespond(const std::vector<CCenter*>& mine,
                                     const std::vector<CCenter*>& others);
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
