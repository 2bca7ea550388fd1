/*
 * Builds, stores and draws a feature group whose members are atoms or rings. Read resolves the
 * stored references and links the group to its members, and MemberAtoms and DrawMembership reach
 * them again through Parents(). Draw sets the colour, opens the selection names and shows the
 * records from ExportFeatures or, when there are none, the group itself as one feature. Write and
 * Read share one field order and must change together.
 */
#include "core/model/CFDGroup.h"

#include "core/model/CFDList.h"
#include "core/model/Center.h"
#include "core/model/Cycle.h"
#include "core/model/Fragment.h"
#include "core/records/Card.h"
#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/GL.h"
#include "core/render/OpenGLContext.h"

namespace {

constexpr uint32_t kFeatureGroupRecord = 0xBD000441;
constexpr uint8_t kAtomRefCode = 1;
constexpr uint8_t kRingRefCode = 129;
constexpr uint32_t kTwoAromaticBonds = 0x200000;
constexpr double kMembershipCircle = 0.5;

// An index outside the list and an empty slot both give null, which lets Read skip the reference.
// A list of 3 accepts 0 to 2.
template <class TEntity>
TEntity* EntityAt(const std::vector<std::unique_ptr<TEntity>>& list, int32_t serial)
{
    return serial >= 0 && static_cast<size_t>(serial) < list.size() ? list[serial].get() : nullptr;
}

uint32_t EntryColor(const char* pName)
{
    const CColorEntry* pEntry = g_colorTable.FindByName(pName);
    return pEntry ? pEntry->m_color : 0;
}

void DrawMembershipLines(const double centre[3], const CRelationList& members)
{
    glBegin(GL_LINES);
    for (const CEntity* pMember : members) {
        double p[3];
        pMember->GetPosition(p);
        glVertex3dv(centre);
        glVertex3dv(p);
    }
    glEnd();
}

} // namespace

CCFDGroup::CCFDGroup(std::string name, uint32_t kind, std::string label, int32_t attribute)
    : CCFD(std::move(name), 0, nullptr, -1, 1.0, 0.0, 5, 5)
{
    m_class = QV_CFDGROUP;
    m_kind = kind;
    m_label = std::move(label);
    m_attribute = attribute;
    // Counts from the member because the parameter has already been moved from.
    m_variantCount = LabelVariantCount(m_label);
}

std::unique_ptr<CMeta> CCFDGroup::Clone() const
{
    return std::make_unique<CCFDGroup>(*this);
}

int CCFDGroup::LabelVariantCount(const std::string& /*label*/)
{
    return 1;
}

int CCFDGroup::VariantCount() const
{
    return m_singleVariant || m_suppressed ? 1 : m_variantCount;
}

int CountCFDVariants(const CFragment& fragment)
{
    int product = 1;
    for (const auto& pMeta : fragment.m_metas)
        if (pMeta->GetClass() == QV_CFDGROUP)
            product *= static_cast<const CCFDGroup&>(*pMeta).VariantCount();
    return product;
}

// A ring is expanded in place, in the order GetOrderedAtoms gives, and adds nothing when that call
// answers false. An atom that is a member itself and also lies in a member ring is listed twice,
// so the result counts entries, not distinct atoms.
int CCFDGroup::MemberAtoms(std::vector<CCenter*>& atoms) const
{
    atoms.clear();
    for (CEntity* pMember : Parents()) {
        if (pMember->IsClass(QV_ATOM)) {
            atoms.push_back(static_cast<CCenter*>(pMember));
        } else if (pMember->IsClass(QV_CYCLE)) {
            std::vector<CCenter*> ring;
            if (static_cast<const CCycle*>(pMember)->GetOrderedAtoms(ring))
                atoms.insert(atoms.end(), ring.begin(), ring.end());
        }
    }
    return static_cast<int>(atoms.size());
}

void CCFDGroup::CheckAromaticNitrogen()
{
    std::vector<CCenter*> atoms;
    // Also turns away a group without atoms, for which front() below would be undefined.
    if (MemberAtoms(atoms) != 1)
        return;
    const CCenter& atom = *atoms.front();
    if (atom.AtomicNumber() == 7 && atom.BondProfile() == kTwoAromaticBonds)
        m_label = "Aromatic Nitrogen";
}

bool CCFDGroup::Write(CStream& stream) const
{
    CCard card;
    card.BeginRecord(kFeatureGroupRecord);
    card.PutString(m_name);
    card.PutUInt(m_kind);
    card.PutInt(m_attribute);
    card.PutDouble(m_radius);
    card.PutDouble(m_secondReal);
    card.PutInt(m_similarityState);
    card.PutInt(m_alignState);
    card.PutString(m_label);
    // The references have to follow the label directly, since Read expects their count there.
    PutParentRefs(card);
    PutColorAndModel(card);
    return card.WriteRecord(&stream);
}

bool CCFDGroup::Read(CCard& card, const std::vector<std::unique_ptr<CCenter>>& atoms,
                     const std::vector<std::unique_ptr<CMeta>>& metas)
{
    GetNameField(card);
    card.GetUInt(m_kind);
    card.GetInt(m_attribute);
    card.GetDouble(m_radius);
    card.GetDouble(m_secondReal);
    card.GetInt(m_similarityState);
    card.GetInt(m_alignState);
    card.GetString(m_label);
    int16_t count = 0;
    card.GetShort(count);
    for (int i = 0; i < count; ++i) {
        uint8_t code = 0;
        int32_t serial = 0;
        // A reference that cannot be read only ends the loop: colour and model are still taken and
        // the result is true.
        if (!card.GetEntityRef(code, serial))
            break;
        CEntity* pMember = nullptr;
        if (code == kAtomRefCode) {
            pMember = EntityAt(atoms, serial);
        } else if (code == kRingRefCode) {
            CMeta* pMeta = EntityAt(metas, serial);
            pMember = pMeta && pMeta->IsClass(QV_CYCLE) ? pMeta : nullptr;
        } else {
            // Members linked before this point stay linked, and colour and model remain unread.
            return false; // any other reference ends the record
        }
        if (pMember)
            pMember->AddChild(this);
    }
    GetColorAndModel(card);
    return true;
}

void CCFDGroup::DrawMembership() const
{
    const CRelationList& members = Parents();
    if (members.empty())
        return;
    COpenGLContext* pContext = g_pCurrentGLContext;
    double centre[3];
    GetPosition(centre);
    glLineWidth(1.0f);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    // Line smoothing puts its coverage into alpha, so it has an effect only with blending on.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_STIPPLE);
    // The patterns are complements, 0011 and 1100 repeated, so the second pass fills the gaps of
    // the first in white. The first pass keeps the colour Draw has set. With factor 3 each dash is
    // 6 pixels long.
    for (const uint16_t pattern : {uint16_t{0x3333}, uint16_t{0xCCCC}}) {
        if (pattern == 0xCCCC)
            SetPackedColor(0x00FFFFFF);
        glLineStipple(3, pattern);
        if (members.size() == 1)
            DrawScreenCircle(pContext, centre[0], centre[1], centre[2], kMembershipCircle);
        else
            DrawMembershipLines(centre, members);
    }
    glDisable(GL_LINE_STIPPLE);
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
}

void CCFDGroup::DrawAsFeature(uint32_t drawOptions, uint64_t displayWord)
{
    // Draw has tested the display word with kind 0 only; this test uses the group's own kind, so a
    // group can pass there and still show nothing here.
    if (!IsFeatureShown(m_kind, m_similarityState, static_cast<uint32_t>(displayWord >> 32)))
        return;
    double point[3];
    GetPosition(point);
    DrawFeatureBody(drawOptions, displayWord, point,
                    m_color != 0 ? m_color : EntryColor(ColorEntry()));
    LoadName(0);
}

void CCFDGroup::Draw(uint32_t drawOptions, uint64_t displayWord)
{
    const auto displayHi = static_cast<uint32_t>(displayWord >> 32);
    if (!g_pCurrentGLContext || !IsFeatureShown(0, m_similarityState, displayHi))
        return;
    if (m_pick) {
        glCallList(g_pCurrentGLContext->m_pickMaterial);
        SetPackedColor(EntryColor("Pick Color"));
    } else {
        // A colour of 0 means the group has none of its own, and the table entry is used.
        const uint32_t color = m_color != 0 ? m_color : EntryColor("CFD");
        SetMaterial(color, nullptr);
        SetPackedColor(color);
    }
    PushClassNames();
    PushName(SelectionHandle());
    PushName(0);
    if (m_pick)
        DrawMembership();
    CCFDList records;
    // Must run before DrawAsFeature: a rule may give a group of kind 0 its default kind, which
    // DrawAsFeature then tests.
    ExportFeatures(records);
    if (records.Count() == 0)
        DrawAsFeature(drawOptions, displayWord);
    for (int i = 0; i < records.Count(); ++i)
        records.DrawRecord(i, drawOptions, static_cast<uint32_t>(displayWord), displayHi,
                           m_pick != 0);
    // The pops have to undo PushClassNames as well as the two pushes above, or whatever is drawn
    // next would be picked under this group's names.
    PopName();
    PopName();
    PopName();
    PopName();
}
