#pragma once

#include "core/model/Entity.h"

#include <cstdint>
#include <string>

class CStream;

// The combined constraint mask (low 0x7380, high 0x3C): every constraint class.
constexpr uint64_t kConstraintMask = 0x3C00007380ULL;
// The high-word constraint kinds: keyword kinds of four and of two atoms.
constexpr uint64_t kKeywordConstraint4 = 0x4ULL << kEntityClassHigh;
constexpr uint64_t kKeywordConstraint2 = 0x20ULL << kEntityClassHigh;
// The classes drawn with a marker: every constraint but the keyword kinds.
constexpr uint64_t kConstraintMarkerClasses = 0x7380 | QV_NOE;

// A measure or constraint of a distance, an angle or a dihedral between two,
// three or four defining entities (its parents, in order), optionally dynamic:
// stepping from the value to the end value over a number of steps.
class CConstraint : public CEntity
{
public:
    // Registers with each non-null entity in the order A, B, C, D.  With both
    // class words 0 the class follows from the parents and the step count.
    CConstraint(std::string name, CEntity* pA, CEntity* pB, CEntity* pC, CEntity* pD, double value,
                double forceConstant, double endValue, int32_t stepCount, int32_t reserved,
                uint32_t classLow, uint32_t classHigh);
    CConstraint(const CConstraint&) = default;

    // The class by the parent count (2, 3, 4) and the step count; any other
    // count is an internal error.
    void UpdateClass();
    // 2 parents: their midpoint; 3: the middle one; 4: the midpoint of the
    // second and third; else the origin.
    void GetPosition(double out[3]) const override;
    // The distance between exactly two parents; else 0 and false.
    bool GetLength(double* pOut) const;
    // The marker of the class between the parents, in the pick, own or class
    // colour, under the class names and the constraint's name; the keyword
    // kinds push empty names and draw nothing.  Hidden: nothing at all.
    void Draw(uint32_t drawOptions, uint64_t displayWord) override;
    void DrawLabel(uint32_t drawOptions, uint64_t displayWord);
    // One record by class; the keyword kinds write nothing (and succeed).
    // The parents' serial indices must be set.
    [[nodiscard]] bool Write(CStream& stream) const;

    double m_value = 0.0;    // target, start, or first keyword value
    double m_endValue = 0.0; // end of a dynamic constraint, second keyword value
    int32_t m_stepCount = 0; // 0 for a static constraint
    double m_forceConstant = 0.0;
    int32_t m_reserved = 0; // stored, copied and saved only
    std::string m_keyword;  // of the high-word keyword kinds; never saved

private:
    void SetDrawColor() const;
    // A parent count that does not fit the class draws no marker.
    void DrawMarker(uint32_t drawOptions, uint64_t displayWord) const;
};
