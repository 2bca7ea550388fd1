#include "core/model/PseudoCenter.h"

#include "core/storage/Card.h"

namespace {

constexpr uint32_t kPointRecord = 0xBD000070;

} // namespace

CPseudoCenter::CPseudoCenter(std::string name, int32_t pick) : CEntity(std::move(name), pick)
{
    m_class = QV_POINT;
}

void CPseudoCenter::Draw(uint32_t /*drawOptions*/, uint64_t displayWord)
{
    if ((EffectiveModel(displayWord) & SET_MODELMASK) == kModelHidden)
        return;
    // TODO: name the point by its class word on the selection name stack and
    // draw its sphere (and, when picked, lines to its parents) through the
    // rendering context once the rendering area exists.
}

void CPseudoCenter::DrawLabel(uint32_t /*drawOptions*/, uint64_t displayWord)
{
    if ((EffectiveModel(displayWord) & SET_MODELMASK) == kModelHidden)
        return;
    // TODO: draw m_name beside the point with offset 0.05 through the
    // rendering context once the rendering area exists.
}

int CPseudoCenter::GetPerpendicular(const double in[3], double out[3]) const
{
    if (m_parents.size() < 2)
        return CEntity::GetPerpendicular(in, out);
    double first[3];
    double second[3];
    m_parents[0]->GetPosition(first);
    m_parents[1]->GetPosition(second);
    return AxisPerpendicular(in, first, second, out);
}

bool CPseudoCenter::Write(CStream& stream) const
{
    CCard card;
    card.BeginRecord(kPointRecord);
    card.PutString(m_name);
    PutParentRefs(card);
    PutColorAndModel(card);
    return card.WriteRecord(&stream);
}

std::unique_ptr<CPseudoCenter> CPseudoCenter::ReadRecord(CCard& card, const EntityResolver& resolve)
{
    std::string name;
    card.GetString(name);
    auto pPoint = std::make_unique<CPseudoCenter>(name, 0);
    pPoint->GetParentRefs(card, resolve);
    pPoint->GetColorAndModel(card);
    return pPoint;
}
