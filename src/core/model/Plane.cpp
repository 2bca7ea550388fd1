/*
 * Computes the centre, area and normal of a triangle from its three parents, and draws, labels,
 * writes and reads it. Corners are fetched from the parents at each call, so a moved parent shows
 * in the next result. The geometry methods and Draw stop on any other parent count, yet a plane
 * may exist without parents, as it does in ReadRecord until its references are read.
 */
#include "core/model/Plane.h"

#include "core/records/Card.h"
#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/OpenGLContext.h"
#include "platform/Assert.h"
#include "util/VectorMath.h"

#include <cmath>

namespace {

constexpr const char* kAssertSource = "VUZovu/Plane";
constexpr uint32_t kPlaneRecord = 0xBD000080;

} // namespace

CPlane::CPlane(std::string name, CEntity* pA, CEntity* pB, CEntity* pC, int32_t pick)
    : CEntity(std::move(name), pick)
{
    m_class = QV_PLANE;
    // Null entities are skipped, which lets ReadRecord construct a plane with no parents and
    // register it later.
    for (CEntity* pParent : {pA, pB, pC}) {
        if (pParent)
            pParent->AddChild(this);
    }
}

void CPlane::GetNormal(double out[3]) const
{
    if (m_parents.size() != 3)
        FailAssertion(kAssertSource, __LINE__, "numberOfParents == 3");
    FirstParentsNormal(out);
}

void CPlane::GetCenter(double out[3]) const
{
    if (m_parents.size() != 3)
        FailAssertion(kAssertSource, __LINE__, "numberOfParents == 3");
    out[0] = out[1] = out[2] = 0.0;
    for (const CEntity* pParent : m_parents) {
        double p[3];
        pParent->GetPosition(p);
        for (int k = 0; k < 3; ++k)
            out[k] += p[k] / 3.0;
    }
}

double CPlane::GetArea() const
{
    if (m_parents.size() != 3)
        FailAssertion(kAssertSource, __LINE__, "numberOfParents == 3");
    double p[3][3];
    for (int i = 0; i < 3; ++i)
        m_parents[i]->GetPosition(p[i]);
    double a[3];
    double b[3];
    double cross[3];
    subtractVector3d(p[1], p[0], a);
    subtractVector3d(p[2], p[0], b);
    crossProduct3d(a, b, cross);
    // Half the length of the cross product of the two edges from corner 0. Corners (0,0,0),
    // (3,0,0) and (0,4,0) give the product (0,0,12) and the area 6; corners on one line give 0.
    return 0.5 * vectorLength3d(cross);
}

void CPlane::Draw(uint32_t /*drawOptions*/, uint64_t displayWord)
{
    if (m_parents.size() != 3)
        FailAssertion(kAssertSource, __LINE__, "numberOfParents == 3");
    // Returning before the names are pushed keeps each push matched by the pops at the end.
    if ((EffectiveModel(displayWord) & kModelHidden) != 0)
        return;
    PushClassNames();
    PushName(SelectionHandle());
    double corners[9], normal[3], centre[3];
    for (int i = 0; i < 3; ++i)
        m_parents[i]->GetPosition(corners + 3 * i);
    GetNormal(normal);
    GetCenter(centre);
    if (m_pick)
        DrawPickedPolygon(g_pCurrentGLContext, corners, 3, normal, centre);
    // Set after the picked copies, so the triangle itself is drawn in the plane's colour. A colour
    // of 0 means none of its own.
    SetMaterial(m_color != 0 ? m_color : g_colorTable.m_entries[CColorTable::kPlane].m_color,
                nullptr);
    if (m_stippled) {
        glPolygonStipple(g_stipplePatterns[kSelectionStipple].data());
        glEnable(GL_POLYGON_STIPPLE);
    }
    DrawPolygon(corners, 3, normal);
    // Stippling is global OpenGL state and would carry over to polygons drawn later.
    if (m_stippled)
        glDisable(GL_POLYGON_STIPPLE);
    PopName();
    PopClassNames();
}

void CPlane::DrawLabel(uint32_t /*drawOptions*/, uint64_t displayWord)
{
    if ((EffectiveModel(displayWord) & kModelHidden) != 0)
        return;
    double centre[3];
    GetCenter(centre);
    g_pCurrentGLContext->DrawLabelUpperRight(m_name, centre, 0.0);
}

bool CPlane::Write(CStream& stream) const
{
    CCard card;
    card.BeginRecord(kPlaneRecord);
    // The order name, parents, colour and model must match ReadRecord. The pick state is not
    // written.
    card.PutString(m_name);
    PutParentRefs(card);
    PutColorAndModel(card);
    return card.WriteRecord(&stream);
}

std::unique_ptr<CPlane> CPlane::ReadRecord(CCard& card, const EntityResolver& resolve)
{
    std::string name;
    card.GetString(name);
    // A plane read from a record starts unpicked and without parents; GetParentRefs supplies them
    // next.
    auto pPlane = std::make_unique<CPlane>(name, nullptr, nullptr, nullptr, 0);
    pPlane->GetParentRefs(card, resolve);
    pPlane->GetColorAndModel(card);
    return pPlane;
}
