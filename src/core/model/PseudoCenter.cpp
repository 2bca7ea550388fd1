/*
 * Draws a point as a small sphere, with lines to its parents while it is picked, and labels,
 * writes and reads it. The position is asked from GetPosition at each use. The pick colour takes
 * precedence over the point's own colour, and that over the table's kPoint entry.
 */
#include "core/model/PseudoCenter.h"

#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/OpenGLContext.h"

#include "core/records/Card.h"

namespace {

constexpr uint32_t kPointRecord = 0xBD000070;

} // namespace

CPseudoCenter::CPseudoCenter(std::string name, int32_t pick) : CEntity(std::move(name), pick)
{
    m_class = QV_POINT;
}

void CPseudoCenter::Draw(uint32_t /*drawOptions*/, uint64_t displayWord)
{
    // Hidden points leave before any name is pushed or lighting is changed, so nothing needs
    // undoing.
    if ((EffectiveModel(displayWord) & SET_MODELMASK) == kModelHidden)
        return;
    COpenGLContext* pContext = g_pCurrentGLContext;
    PushClassNames();
    PushName(SelectionHandle());
    // Unlit lines take the current colour rather than the material, so lighting stays off until
    // they are drawn. The sphere needs it back on.
    glDisable(GL_LIGHTING);
    double position[3];
    GetPosition(position);
    uint32_t color = m_color != 0 ? m_color : g_colorTable.m_entries[CColorTable::kPoint].m_color;
    if (m_pick) {
        glCallList(pContext->m_pickMaterial);
        color = g_colorTable.m_entries[CColorTable::kPickColor].m_color;
    } else {
        SetMaterial(color, nullptr);
    }
    // Forces the top byte to 255 and keeps the other three: 0x0000FF00 becomes 0xFF00FF00.
    SetPackedColor(color | 0xFF000000u);
    if (m_pick) {
        glBegin(GL_LINES);
        // One separate segment per parent, each starting again at the point.
        for (const CEntity* pParent : m_parents) {
            double end[3];
            pParent->GetPosition(end);
            glVertex3dv(position);
            glVertex3dv(end);
        }
        glEnd();
    }
    glEnable(GL_LIGHTING);
    DrawSphere(pContext, 0, position, 0.05);
    PopName();
    PopClassNames();
}

void CPseudoCenter::DrawLabel(uint32_t /*drawOptions*/, uint64_t displayWord)
{
    if ((EffectiveModel(displayWord) & SET_MODELMASK) == kModelHidden)
        return;
    double position[3];
    GetPosition(position);
    // The last argument equals the sphere radius used in Draw; change both together.
    g_pCurrentGLContext->DrawLabelUpperRight(m_name, position, 0.05);
}

int CPseudoCenter::GetPerpendicular(const double in[3], double out[3]) const
{
    // The axis needs two parents. Further parents move the point but do not affect this axis.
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
    // ReadRecord takes the fields in this same order, so a change here needs the same change
    // there.
    card.PutString(m_name);
    PutParentRefs(card);
    PutColorAndModel(card);
    return card.WriteRecord(&stream);
}

std::unique_ptr<CPseudoCenter> CPseudoCenter::ReadRecord(CCard& card, const EntityResolver& resolve)
{
    std::string name;
    card.GetString(name);
    // The pick state is not part of the record, so the point starts unpicked.
    auto pPoint = std::make_unique<CPseudoCenter>(name, 0);
    pPoint->GetParentRefs(card, resolve);
    pPoint->GetColorAndModel(card);
    return pPoint;
}
