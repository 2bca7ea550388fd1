/*
 * Gives a constraint its class, place, marker, label and saved record, all from the entities it is
 * attached to. The constructor registers with the parents in order and sets the class, either from
 * their count or from the caller's class words. Draw, DrawMarker and Write then choose by that
 * class, while GetPosition and DrawLabel go by the parent count. Parent positions are asked for at
 * each call and not kept here. Because class and count can disagree, DrawMarker checks both.
 */
#include "core/model/Constraint.h"

#include "core/model/Center.h"
#include "core/model/ConstraintMarkers.h"
#include "core/records/Card.h"
#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/Preferences.h"
#include "platform/Assert.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kAssertSource = "VUZovu/Constraint";
constexpr uint32_t kDistanceRecord = 0xBD000040;
constexpr uint32_t kAngleRecord = 0xBD000050;
constexpr uint32_t kDihedralRecord = 0xBD000060;
constexpr uint32_t kNoeRecord = 0xBD000400;

constexpr uint64_t kStaticConstraints =
    QV_DISTANCE_CONSTRAINT | QV_ANGLE_CONSTRAINT | QV_DIHEDRAL_CONSTRAINT;

uint32_t TableColor(int entry)
{
    return g_colorTable.m_entries[entry].m_color;
}

// The marker radius of an angle: 0.225 around small atoms (and points, whose
// radius is undefined here), else the apex radius plus 0.1.
double AngleMarkerRadius(const CEntity& apex, uint32_t drawOptions, uint64_t displayWord)
{
    if (!apex.IsClass(QV_ATOM))
        return 0.225;
    const double r = static_cast<const CCenter&>(apex).DisplayRadius(drawOptions, displayWord);
    // The two cases meet at r = 0.125, where both give 0.225, so the radius does not jump. An
    // undefined radius (NaN) fails the comparison and is passed on as NaN instead of becoming
    // 0.225.
    return (r >= 0.125 || std::isnan(r)) ? r + 0.1 : 0.225;
}

} // namespace

CConstraint::CConstraint(std::string name, CEntity* pA, CEntity* pB, CEntity* pC, CEntity* pD,
                         double value, double forceConstant, double endValue, int32_t stepCount,
                         int32_t reserved, uint32_t classLow, uint32_t classHigh)
    : CEntity(std::move(name), 0), m_value(value), m_endValue(endValue), m_stepCount(stepCount),
      m_forceConstant(forceConstant), m_reserved(reserved)
{
    // Registration must precede UpdateClass, which counts the parents. Nulls are skipped, not kept
    // as gaps: A, null, C gives two parents and so a distance.
    for (CEntity* pParent : {pA, pB, pC, pD}) {
        if (pParent)
            pParent->AddChild(this);
    }
    // One nonzero word is enough for the caller's class to be taken as given, even if it does not
    // fit the parent count.
    if (classLow == 0 && classHigh == 0)
        UpdateClass();
    else
        m_class = MakeClassWord(classLow, classHigh);
}

void CConstraint::UpdateClass()
{
    const bool dynamic = m_stepCount != 0;
    switch (m_parents.size()) {
    case 2:
        m_class = dynamic ? QV_DYNAMIC_DISTANCE : QV_DISTANCE_CONSTRAINT;
        break;
    case 3:
        m_class = dynamic ? QV_DYNAMIC_ANGLE : QV_ANGLE_CONSTRAINT;
        break;
    case 4:
        m_class = dynamic ? QV_DYNAMIC_DIHEDRAL : QV_DIHEDRAL_CONSTRAINT;
        break;
    default:
        FailAssertion(kAssertSource, __LINE__, "false");
    }
}

void CConstraint::GetPosition(double out[3]) const
{
    // Zeroed first because an unexpected parent count returns without another write.
    out[0] = out[1] = out[2] = 0.0;
    double first[3];
    double second[3];
    switch (m_parents.size()) {
    case 2:
        m_parents[0]->GetPosition(first);
        m_parents[1]->GetPosition(second);
        break;
    case 3:
        m_parents[1]->GetPosition(out);
        return;
    case 4:
        m_parents[1]->GetPosition(first);
        m_parents[2]->GetPosition(second);
        break;
    default:
        return;
    }
    for (int k = 0; k < 3; ++k)
        out[k] = 0.5 * (first[k] + second[k]);
}

bool CConstraint::GetLength(double* pOut) const
{
    *pOut = 0.0;
    if (m_parents.size() != 2)
        return false;
    double first[3];
    double second[3];
    m_parents[0]->GetPosition(first);
    m_parents[1]->GetPosition(second);
    *pOut = distance3d(first, second);
    return true;
}

void CConstraint::Draw(uint32_t drawOptions, uint64_t displayWord)
{
    if ((EffectiveModel(displayWord) & kModelHidden) != 0)
        return;
    SetDrawColor();
    const bool hasMarker = MatchesMask(kConstraintMarkerClasses);
    if (hasMarker) {
        PushClassNames();
        PushName(SelectionHandle());
    } else {
        // Both branches share the three pops below, so the empty names keep the name stack level
        // when there is no marker.
        PushName(0);
        PushName(0);
        PushName(0);
    }
    DrawMarker(drawOptions, displayWord);
    PopName();
    PopName();
    PopName();
}

void CConstraint::SetDrawColor() const
{
    // The pick colour wins over the constraint's own colour and uses the context's ready-made
    // material list.
    if (m_pick) {
        SetPackedColor(TableColor(CColorTable::kPickColor));
        glCallList(g_pCurrentGLContext->m_pickMaterial);
        return;
    }
    uint32_t color = m_color;
    // Zero means no colour of its own, so the class chooses one.
    if (color == 0) {
        if (MatchesMask(kStaticConstraints))
            color = TableColor(CColorTable::kConstraint);
        else if (IsClass(QV_NOE))
            color = TableColor(CColorTable::kNoeConstraint);
        else
            color = TableColor(CColorTable::kDynamicConstraint);
    }
    SetPackedColor(color);
    SetMaterial(color, nullptr);
}

void CConstraint::DrawMarker(uint32_t drawOptions, uint64_t displayWord) const
{
    double p[4][3] = {};
    // Clamped to the four rows of p.
    const size_t count = std::min<size_t>(m_parents.size(), 4);
    for (size_t i = 0; i < count; ++i)
        m_parents[i]->GetPosition(p[i]);
    // The count tests keep a class given by the caller from drawing to points that no parent
    // filled; those rows are still zero.
    if (MatchesMask(QV_DISTANCE_CONSTRAINT | QV_DYNAMIC_DISTANCE) && count == 2) {
        DrawDistanceMarker(*this, p[0], p[1]);
    } else if (MatchesMask(QV_ANGLE_CONSTRAINT | QV_DYNAMIC_ANGLE) && count == 3) {
        const double r = AngleMarkerRadius(*m_parents[1], drawOptions, displayWord);
        DrawAngleMarker(*this, p[0], p[1], p[2], r);
    } else if (MatchesMask(QV_DIHEDRAL_CONSTRAINT | QV_DYNAMIC_DIHEDRAL) && count == 4) {
        DrawDihedralMarker(*this, p[0], p[1], p[2], p[3]);
    } else if (IsClass(QV_NOE) && count == 2) {
        DrawNOEMarker(*this, p[0], p[1]);
    }
}

void CConstraint::DrawLabel(uint32_t drawOptions, uint64_t displayWord)
{
    if ((EffectiveModel(displayWord) & kModelHidden) != 0)
        return;
    double offset = 0.0;
    const size_t parents = m_parents.size();
    // An angle's label is offset by the displayed radius of its apex atom; for an apex that is not
    // an atom the offset stays 0.
    if (parents == 3 && m_parents[1]->IsClass(QV_ATOM))
        offset = static_cast<const CCenter*>(m_parents[1])->DisplayRadius(drawOptions, displayWord);
    else if (parents == 2 || parents == 4)
        offset = GetPreferences().m_labelOffset;
    double position[3];
    GetPosition(position);
    g_pCurrentGLContext->DrawLabelUpperRight(m_name, position, offset);
}

bool CConstraint::Write(CStream& stream) const
{
    uint32_t recordId = 0;
    size_t refCount = 0;
    // Static and dynamic kinds share a record id; the step count written below tells them apart.
    if (MatchesMask(QV_DISTANCE_CONSTRAINT | QV_DYNAMIC_DISTANCE)) {
        recordId = kDistanceRecord;
        refCount = 2;
    } else if (MatchesMask(QV_ANGLE_CONSTRAINT | QV_DYNAMIC_ANGLE)) {
        recordId = kAngleRecord;
        refCount = 3;
    } else if (MatchesMask(QV_DIHEDRAL_CONSTRAINT | QV_DYNAMIC_DIHEDRAL)) {
        recordId = kDihedralRecord;
        refCount = 4;
    } else if (IsClass(QV_NOE)) {
        recordId = kNoeRecord;
        refCount = 2;
    } else {
        return true; // the keyword kinds live only in the calculation input
    }

    CCard card;
    card.BeginRecord(recordId);
    card.PutString(m_name);
    card.PutDouble(m_value);
    // The NOE record is shorter: it has neither the force constant nor the three numbers after the
    // references, so the field layout depends on the record id.
    if (recordId != kNoeRecord)
        card.PutDouble(m_forceConstant);
    for (size_t i = 0; i < refCount; ++i) {
        // Missing parents still get a PutRef call, so the record id alone fixes the number of
        // references: a dihedral with three parents puts three and then a null one.
        const CEntity* pParent = i < m_parents.size() ? m_parents[i] : nullptr;
        CEntity::PutRef(card, pParent);
    }
    if (recordId != kNoeRecord) {
        card.PutDouble(m_endValue);
        card.PutInt(m_stepCount);
        card.PutInt(m_reserved);
    }
    PutColorAndModel(card);
    return card.WriteRecord(&stream);
}
