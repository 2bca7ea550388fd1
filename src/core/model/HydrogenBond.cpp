/*
 * Represents a hydrogen bond by its first two parents and measures, draws and stores it from them.
 * The constructor fills the parents by adding the bond as a child of each atom, so a null atom
 * leaves fewer than two; GetLength then returns 0 and Draw leaves without a line. The hydrogen may
 * be at either end, which GetHydrogen and GetPartner sort out.
 */
#include "core/model/HydrogenBond.h"

#include "core/model/Center.h"
#include "core/records/Card.h"
#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/Preferences.h"
#include "util/VectorMath.h"

namespace {

constexpr uint32_t kHydrogenBondRecord = 0xBD000330;

CEntity* ParentAt(const CRelationList& parents, size_t i)
{
    return i < parents.size() ? parents[i] : nullptr;
}

CCenter* AsAtom(CEntity* pEntity)
{
    return pEntity && pEntity->IsClass(QV_ATOM) ? static_cast<CCenter*>(pEntity) : nullptr;
}

// Where the line ends at one parent: with hydrogens not shown, a hydrogen
// end moves to its first bonded neighbour unless it is a free valence drawn
// as such (draw option 0x8).
CEntity* DrawnEnd(CEntity* pEnd, uint32_t drawOptions, uint64_t displayWord)
{
    // With hydrogens hidden, a bond N-H...O is drawn from N to O. A hydrogen without neighbours
    // keeps its own position.
    CCenter* pAtom = AsAtom(pEnd);
    if (!pAtom || !pAtom->IsHydrogen() || (displayWord & 0x40) != 0)
        return pEnd;
    if (pAtom->IsFreeValence() && (drawOptions & kDrawFreeValences) != 0)
        return pEnd;
    std::vector<CCenter*> neighbors;
    pAtom->GetNeighbors(neighbors);
    return neighbors.empty() ? pEnd : neighbors.front();
}

} // namespace

CHydrogenBond::CHydrogenBond(std::string name, CCenter* pAtomA, CCenter* pAtomB, int32_t pick)
    : CMeta(std::move(name), pick)
{
    m_class = QV_HBOND;
    if (pAtomA)
        pAtomA->AddChild(this);
    if (pAtomB)
        pAtomB->AddChild(this);
}

// Measured between the stored parents, not the ends Draw may move to, so display options do not
// change it.
double CHydrogenBond::GetLength() const
{
    if (m_parents.size() < 2)
        return 0.0;
    double first[3];
    double second[3];
    m_parents[0]->GetPosition(first);
    m_parents[1]->GetPosition(second);
    return distance3d(first, second);
}

CCenter* CHydrogenBond::GetHydrogen() const
{
    CCenter* pFirst = AsAtom(ParentAt(m_parents, 0));
    CCenter* pSecond = AsAtom(ParentAt(m_parents, 1));
    if (!pFirst || !pSecond)
        return nullptr;
    if (pFirst->IsHydrogen())
        return pFirst;
    return pSecond->IsHydrogen() ? pSecond : nullptr;
}

// Tests the ends in the same order as GetHydrogen: with two hydrogens the first counts as the
// hydrogen and the second as its partner. With none, both methods return null.
CCenter* CHydrogenBond::GetPartner() const
{
    CCenter* pFirst = AsAtom(ParentAt(m_parents, 0));
    CCenter* pSecond = AsAtom(ParentAt(m_parents, 1));
    if (!pFirst || !pSecond)
        return nullptr;
    if (pFirst->IsHydrogen())
        return pSecond;
    return pSecond->IsHydrogen() ? pFirst : nullptr;
}

void CHydrogenBond::Draw(uint32_t drawOptions, uint64_t displayWord)
{
    glDisable(GL_LIGHTING);
    if (m_parents.size() < 2)
        return;
    const uint64_t effective = EffectiveModel(displayWord);
    double a[3], b[3];
    DrawnEnd(m_parents[0], drawOptions, effective)->GetPosition(a);
    DrawnEnd(m_parents[1], drawOptions, effective)->GetPosition(b);
    PushClassNames();
    PushName(SelectionHandle());
    uint32_t color =
        m_color != 0 ? m_color : g_colorTable.m_entries[CColorTable::kHydrogenBond].m_color;
    // The pick colour wins over the bond's own colour as well as the default.
    if (m_pick)
        color = g_colorTable.m_entries[CColorTable::kPickColor].m_color;
    SetPackedColor(color);
    glLineWidth(4.0f);
    // Pattern 0xCCCC repeats two bits off and two on; factor 2 doubles them to gaps and dashes of
    // 4 pixels.
    glLineStipple(2, 0xCCCC);
    glEnable(GL_LINE_STIPPLE);
    glBegin(GL_LINES);
    glVertex3dv(a);
    glVertex3dv(b);
    glEnd();
    // The stipple pattern is OpenGL state that outlives this call, so it is set back to a solid
    // line.
    glLineStipple(1, 0xFFFF);
    glDisable(GL_LINE_STIPPLE);
    PopName();
    PopClassNames();
}

void CHydrogenBond::DrawLabel(uint32_t /*drawOptions*/, uint64_t displayWord)
{
    if (!IsLabelShown(displayWord))
        return;
    double position[3];
    GetPosition(position);
    g_pCurrentGLContext->DrawLabelUpperRight(m_name, position, GetPreferences().m_labelOffset);
}

std::unique_ptr<CMeta> CHydrogenBond::Clone() const
{
    return std::make_unique<CHydrogenBond>(*this);
}

bool CHydrogenBond::Write(CStream& stream) const
{
    CCard card;
    card.BeginRecord(kHydrogenBondRecord);
    card.PutString(m_name);
    // Both references are written even when an end is missing, so the fields after them keep their
    // places.
    CEntity::PutRef(card, ParentAt(m_parents, 0));
    CEntity::PutRef(card, ParentAt(m_parents, 1));
    PutColorAndModel(card);
    return card.WriteRecord(&stream);
}
