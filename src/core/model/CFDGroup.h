#pragma once

#include "core/model/Meta.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCard;
class CCenter;
class CStream;

// A pharmacophore feature group: a feature whose members (parents) are atoms
// or rings.
class CCFDGroup : public CMeta
{
public:
    CCFDGroup(std::string name, uint32_t kind, std::string label, int32_t attribute);
    CCFDGroup(const CCFDGroup&) = default;

    // Drawing comes with the rendering context; until then nothing is drawn.
    void Draw(uint32_t drawOptions, uint64_t displayWord) override;
    std::unique_ptr<CMeta> Clone() const override;
    // Record 0xBD000441; the members' serial indices must be set.
    [[nodiscard]] bool Write(CStream& stream) const override;
    // The payload of record 0xBD000441: atom references resolve against
    // `atoms`, ring references against `metas` (rings only); a reference of
    // any other code ends the record, one out of range is skipped.
    void Read(CCard& card, const std::vector<std::unique_ptr<CCenter>>& atoms,
              const std::vector<std::unique_ptr<CMeta>>& metas);

    uint32_t m_kind = 0;
    int32_t m_attribute = -1;
    double m_radius = 1.0;
    double m_secondReal = 0.0;
    int32_t m_similarityState = 5;
    int32_t m_alignState = 5;
    std::string m_label;
};
