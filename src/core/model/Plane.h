#pragma once

#include "core/model/Entity.h"

#include <cstdint>
#include <memory>
#include <string>

class CCard;
class CStream;

// A plane through three defining entities (atoms or points), its parents.
class CPlane : public CEntity
{
public:
    // Registers with each non-null entity in the order A, B, C.
    CPlane(std::string name, CEntity* pA, CEntity* pB, CEntity* pC, int32_t pick);
    CPlane(const CPlane&) = default;

    // Unit normal and centre of the three parents; another parent count is
    // an internal error.
    void GetNormal(double out[3]) const;
    void GetCenter(double out[3]) const;
    // Area of the triangle of the three parents.
    double GetArea() const;
    // The triangle in the own or "Plane" colour (stippled when m_stippled),
    // with two stippled copies when picked; hidden planes draw nothing.
    void Draw(uint32_t drawOptions, uint64_t displayWord) override;
    void DrawLabel(uint32_t drawOptions, uint64_t displayWord);
    // Record 0xBD000080; the parents' serial indices must be set.
    [[nodiscard]] bool Write(CStream& stream) const;
    // Reads the payload of a plane record: a plane registered with each
    // reference that resolves to an atom or a point.  The caller adds it to
    // its container at once (its parents already list it).
    [[nodiscard]] static std::unique_ptr<CPlane> ReadRecord(CCard& card,
                                                            const EntityResolver& resolve);

    int32_t m_stippled = 0; // drawn stippled when not 0; not saved
};
