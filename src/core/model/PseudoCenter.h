#pragma once

#include "core/model/Entity.h"

#include <memory>
#include <string>

class CCard;
class CStream;

// A point: an entity placed at the mean of its parents (atoms or other
// points).  Owned by its fragment; its parents register it as their child.
class CPseudoCenter : public CEntity
{
public:
    CPseudoCenter(std::string name, int32_t pick);
    CPseudoCenter(const CPseudoCenter&) = default;

    void Draw(uint32_t drawOptions, uint64_t displayWord) override;
    // Perpendicular to the line from the first parent to the second; a point
    // with fewer than two parents answers the input and 0.
    int GetPerpendicular(const double in[3], double out[3]) const override;
    void DrawLabel(uint32_t drawOptions, uint64_t displayWord);

    // Writes the point record; the parents' serial indices must be set.
    [[nodiscard]] bool Write(CStream& stream) const;
    // Reads the payload of a point record: a point registered with each
    // reference that resolves to an atom or a point.  The caller adds it to
    // its container at once (its parents already list it).
    [[nodiscard]] static std::unique_ptr<CPseudoCenter> ReadRecord(CCard& card,
                                                                   const EntityResolver& resolve);
};
