#include "core/model/PseudoCenter.h"

#include "core/storage/Card.h"
#include "util/VectorMath.h"

#include <algorithm>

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
    PushClassNames();
    // TODO: draw the point's sphere (and, when picked, lines to its parents)
    // through the rendering context once the rendering area exists.
    PopClassNames();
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
    double u[3];
    double first[3];
    m_parents[1]->GetPosition(u);
    m_parents[0]->GetPosition(first);
    subtractVector3d(u, first, u);
    normalizeVector3d(u);
    const double c = dotProduct3d(in, u);
    if (c >= 0.98 || c <= -0.98) {
        FixedAxisPerpendicular(in, out);
        return 1;
    }
    double cu[3];
    scaleVector3d(c, u, cu);
    subtractVector3d(in, cu, out);
    normalizeVector3d(out);
    return 0;
}

bool CPseudoCenter::Write(CStream& stream) const
{
    CCard card;
    card.BeginRecord(kPointRecord);
    card.PutString(m_name);
    card.PutShort(static_cast<int16_t>(m_parents.size()));
    for (const CEntity* pParent : m_parents)
        card.PutEntityRef(pParent->GetClass(), pParent->m_serial);
    if (m_color != 0 || m_model != 0) {
        card.PutUInt(m_color);
        card.PutInt64(m_model);
    }
    return card.WriteRecord(&stream);
}

std::unique_ptr<CPseudoCenter> CPseudoCenter::ReadRecord(CCard& card, const EntityResolver& resolve)
{
    std::string name;
    int16_t parentCount = 0;
    card.GetString(name);
    card.GetShort(parentCount);
    auto pPoint = std::make_unique<CPseudoCenter>(name, 0);
    for (int i = 0; i < parentCount; ++i) {
        uint8_t code = 0;
        int32_t serial = 0;
        if (!card.GetEntityRef(code, serial))
            break;
        CEntity* pParent = resolve(code, serial);
        if (pParent && (pParent->IsClass(QV_ATOM) || pParent->IsClass(QV_POINT)))
            pParent->AddChild(pPoint.get());
    }
    uint32_t color = 0;
    uint64_t model = 0;
    card.GetUInt(color);
    card.GetInt64(model);
    pPoint->SetColor(color);
    pPoint->SetModelWord(model);
    return pPoint;
}
