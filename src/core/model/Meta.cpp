/*
 * Gives grouping entities their class mark and draws their name at the group's position unless the
 * effective style is hidden.
 */
#include "core/model/Meta.h"

#include "core/render/OpenGLContext.h"

CMeta::CMeta(std::string name, int32_t pick) : CEntity(std::move(name), pick)
{
    m_class = QV_META;
}

bool CMeta::IsLabelShown(uint64_t displayWord) const
{
    // The mask leaves only the style bits, so other display flags cannot affect the comparison.
    return (EffectiveModel(displayWord) & SET_MODELMASK) != kModelHidden;
}

void CMeta::DrawLabel(uint32_t /*drawOptions*/, uint64_t displayWord)
{
    if (!IsLabelShown(displayWord))
        return;
    double position[3];
    GetPosition(position);
    g_pCurrentGLContext->DrawLabelUpperRight(m_name, position, 1.0);
}

void CMeta::DrawOverlay(uint32_t /*drawOptions*/, uint64_t /*displayWord*/) {}
