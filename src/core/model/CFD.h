#pragma once

#include "core/model/Meta.h"

#include <cstdint>
#include <memory>
#include <string>

class CCard;
class CStream;

// A pharmacophore feature: a kind, a position, a radius and the feature's
// alignment and similarity states.
class CCFD : public CMeta
{
public:
    // pPosition null: at the origin (or the mean of members added later).
    CCFD(std::string name, uint32_t kind, const double* pPosition, int32_t attribute, double radius,
         double secondReal, int32_t alignState, int32_t similarityState);
    CCFD(const CCFD&) = default;

    // Drawing comes with the rendering context; until then nothing is drawn.
    void Draw(uint32_t drawOptions, uint64_t displayWord) override;
    std::unique_ptr<CMeta> Clone() const override;
    // Record 0xBD000410.
    [[nodiscard]] bool Write(CStream& stream) const override;
    // The payload of record 0xBD000410 into this feature; false (position
    // untouched) when the position is not a finite number.
    [[nodiscard]] bool Read(CCard& card);

    uint32_t m_kind = 0;
    int32_t m_attribute = -1;
    double m_radius = 1.0;
    double m_secondReal = 0.0;
    int32_t m_similarityState = 5;
    int32_t m_alignState = 5;
};
