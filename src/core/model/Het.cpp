/*
 * Draws a hetero group as spheres at its member atoms and stores it as one record. Draw resolves
 * the display word, handles lighting and leaves the spheres to DrawRibbon; the label, bond and
 * trace methods draw nothing. Write and Read must keep the same field order: name, hetero name,
 * parent references, then colour and model.
 */
#include "core/model/Het.h"

#include "core/model/Center.h"
#include "core/records/Card.h"
#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/OpenGLContext.h"

namespace {

constexpr uint32_t kHetRecord = 0xBD000450;
constexpr uint8_t kAtomRefCode = 1;

// Spheres of the radius at every member atom that is not a hydrogen; with
// `ownColors` each in its atom's colour, else in the current material.
void DrawMemberSpheres(const CRelationList& members, double radius, bool ownColors)
{
    COpenGLContext* pContext = g_pCurrentGLContext;
    for (const CEntity* pMember : members) {
        if (!pMember->IsClass(QV_ATOM))
            continue;
        const auto* pAtom = static_cast<const CCenter*>(pMember);
        if (pAtom->IsHydrogen())
            continue;
        if (ownColors) {
            // A colour of 0 means the atom has none of its own, so it takes its element's
            // material: the display list at the base plus the atomic number.
            if (pAtom->GetColor() != 0)
                SetMaterial(pAtom->GetColor(), nullptr);
            else
                glCallList(pContext->m_elementMaterials +
                           static_cast<GLuint>(pAtom->AtomicNumber()));
        }
        double p[3];
        pAtom->GetPosition(p);
        DrawSphereXYZ(pContext, 0, p[0], p[1], p[2], radius);
    }
}

} // namespace

CHet::CHet(std::string name, int8_t chain, int32_t residueNumber, std::string residueName,
           char insertionCode, std::string hetName)
    : CResidue(std::move(name), chain, residueNumber, std::move(residueName), insertionCode),
      m_hetName(std::move(hetName))
{
    m_class = QV_HET;
}

void CHet::Draw(uint32_t drawOptions, uint64_t displayWord)
{
    const uint64_t effective = EffectiveModel(displayWord);
    // The mask is bit 41 of the display word.
    const bool lit = (effective & (0x200ULL << 32)) != 0;
    if (lit)
        glEnable(GL_LIGHTING);
    DrawRibbon(drawOptions, effective);
    if (lit)
        glDisable(GL_LIGHTING);
}

void CHet::DrawLabel(uint32_t /*drawOptions*/, uint64_t /*displayWord*/) {}

std::unique_ptr<CMeta> CHet::Clone() const
{
    return std::make_unique<CHet>(*this);
}

bool CHet::Write(CStream& stream) const
{
    CCard card;
    card.BeginRecord(kHetRecord);
    card.PutString(m_name);
    card.PutString(m_hetName);
    PutParentRefs(card);
    PutColorAndModel(card);
    return card.WriteRecord(&stream);
}

void CHet::Read(CCard& card, const std::vector<std::unique_ptr<CCenter>>& atoms)
{
    GetNameField(card);
    card.GetString(m_hetName);
    // The references are resolved against `atoms`, so the atoms must be read before the group.
    JoinReferencedParents(card, kAtomRefCode, atoms);
    GetColorAndModel(card);
}

void CHet::DrawBonds(uint32_t /*drawOptions*/, uint64_t /*displayWord*/) {}

void CHet::DrawRibbon(uint32_t /*drawOptions*/, uint64_t /*displayWord*/)
{
    PushClassNames();
    // Both sphere passes lie between the pushes and the pops, so a hit on either names this group.
    PushName(SelectionHandle());
    glPolygonStipple(g_stipplePatterns[kSelectionStipple].data());
    glEnable(GL_POLYGON_STIPPLE);
    DrawMemberSpheres(m_parents, 1.1, true);
    glDisable(GL_POLYGON_STIPPLE);
    // Radius 1.2 encloses the 1.1 spheres, and stippling is already off. Passing false keeps the
    // pick colour set here instead of the atoms' colours.
    if (m_pick) {
        glCallList(g_pCurrentGLContext->m_pickMaterial);
        SetPackedColor(g_colorTable.m_entries[CColorTable::kPickColor].m_color);
        DrawMemberSpheres(m_parents, 1.2, false);
    }
    PopName();
    PopClassNames();
}

void CHet::DrawTrace(uint32_t /*drawOptions*/, uint64_t /*displayWord*/) {}
