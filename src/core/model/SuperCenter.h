#pragma once

#include "core/model/Meta.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCard;
class CFragment;
class CMsgStack;
class CStream;

// A substituent attachment point: a group on one atom (its only parent)
// holding the substituent fragments that may replace that atom, each owned
// here.
class CSuperCenter : public CMeta
{
public:
    // Nested attachment points deeper than this are not read.
    static constexpr int kMaxNesting = 32;

    CSuperCenter(std::string name, std::string label, int32_t pick);
    // Deep copy: each substituent is copied with CFragment::Assign.
    CSuperCenter(const CSuperCenter& other);
    ~CSuperCenter() override;

    // Drawing comes with the rendering context; until then nothing is drawn.
    void Draw(uint32_t drawOptions, uint64_t displayWord) override;
    std::unique_ptr<CMeta> Clone() const override;
    // Record 0xBD000340, each substituent as a complete nested fragment
    // stream; the attachment atom's serial index must be set.
    [[nodiscard]] bool Write(CStream& stream) const override;
    // The payload of record 0xBD000340 (the card just read it).  The
    // attachment atom (code 1) receives the point as a child; without a
    // readable attachment reference nothing more is read.  A substituent
    // whose length does not lie inside the record ends the substituents with
    // a warning; the messages of the nested reads are dropped.  `nesting`
    // counts the attachment points around this record.
    [[nodiscard]] static std::unique_ptr<CSuperCenter>
    ReadRecord(CCard& card, const EntityResolver& resolve, CMsgStack& messages, int nesting);

    std::string m_label;
    std::vector<std::unique_ptr<CFragment>> m_substituents; // null: writes nothing
};
