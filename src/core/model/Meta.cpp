#include "core/model/Meta.h"

CMeta::CMeta(std::string name, int32_t pick) : CEntity(std::move(name), pick)
{
    m_class = QV_META;
}

bool CMeta::IsLabelShown(uint64_t displayWord) const
{
    return (EffectiveModel(displayWord) & SET_MODELMASK) != kModelHidden;
}

void CMeta::DrawLabel(uint32_t /*drawOptions*/, uint64_t displayWord)
{
    if (!IsLabelShown(displayWord))
        return;
    // TODO: draw m_name beside GetPosition() with offset 1.0 through the
    // rendering context's DrawLabelUpperRight once the rendering area exists.
}

void CMeta::DrawOverlay(uint32_t /*drawOptions*/, uint64_t /*displayWord*/) {}
