// The drawing routines of CLink: bonds in each model style, collars and the
// selection mark.
#include "core/model/Link.h"

#include "core/model/Center.h"
#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/Preferences.h"
#include "platform/Assert.h"

namespace {

constexpr const char* kSource = "VUZovu/Link";

// One line of the wire drawing: lateral offset in units of 0.1 angstrom and
// its stipple factor (0 solid).
struct CWireLine
{
    double m_x;
    int m_stippleFactor;
};

struct CWireLines
{
    int m_count;
    CWireLine m_lines[4];
};

CWireLines WireLinesOf(int type, bool oneColour)
{
    switch (type) {
    case 0:
        return {1, {{0, 3}}};
    case 1:
        return {1, {{0, 0}}};
    case 2:
        return {2, {{0.5, 0}, {-0.5, 0}}};
    case 3:
        return {3, {{1, 0}, {0, 0}, {-1, 0}}};
    case 4:
        return {4, {{1.5, 0}, {0.5, 0}, {-0.5, 0}, {-1.5, 0}}};
    case 5:
        return {2, {{0, 0}, {1, 2}}};
    case 6:
        if (oneColour)
            return {3, {{1, 2}, {0, 0}, {-1, 0}}};
        return {3, {{1, 0}, {0, 0}, {-1, 2}}};
    default:
        return {0, {}};
    }
}

void SetStipple(int factor)
{
    if (factor == 0) {
        glDisable(GL_LINE_STIPPLE);
        return;
    }
    glLineStipple(factor, 0x7777);
    glEnable(GL_LINE_STIPPLE);
}

void WireSegment(double x, double z0, double z1)
{
    glBegin(GL_LINES);
    glVertex3d(x, 0.0, z0);
    glVertex3d(x, 0.0, z1);
    glEnd();
}

void ResetStipple()
{
    glLineStipple(1, 0xFFFF);
    glDisable(GL_LINE_STIPPLE);
}

void SetGLColor(uint32_t color)
{
    glColor4ub(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF, (color >> 24) & 0xFF);
}

} // namespace

uint64_t CLink::DrawStyle(uint64_t displayWord) const
{
    return EffectiveModel(displayWord) & SET_MODELMASK;
}

void CLink::DrawBond(uint32_t drawOptions, uint64_t displayWord)
{
    const uint64_t effective = EffectiveModel(displayWord);
    switch (effective & SET_MODELMASK) {
    case kModelSpaceFilling: {
        double a[3], b[3];
        AtomA()->GetPosition(a);
        AtomB()->GetPosition(b);
        glDisable(GL_LIGHTING);
        glColor3d(0.8, 0.8, 0.8);
        glBegin(GL_LINES);
        glVertex3dv(a);
        glVertex3dv(b);
        glEnd();
        return;
    }
    case kModelHidden:
        return;
    case kModelTube:
        DrawTube(drawOptions, effective);
        break;
    case kModelBallAndSpoke:
        DrawSpoke(drawOptions, effective);
        break;
    default:
        DrawWire(drawOptions, effective);
        break;
    }
    if (m_wildcard && ((displayWord >> 32) & 0x8000))
        DrawWildcardMarker(displayWord);
    if (m_selected)
        DrawSelectionMark();
}

void CLink::DrawWireLines(uint32_t drawOptions, bool colour)
{
    const CCenter* pA = AtomA();
    const CCenter* pB = AtomB();
    const uint32_t colourA = pA->WireColor(drawOptions, m_pick != 0);
    const uint32_t colourB = pB->WireColor(drawOptions, m_pick != 0);
    const bool oneColour = !colour || colourA == colourB;
    double a[3];
    pA->GetPosition(a);
    CGlMatrixScope scope;
    glTranslated(a[0], a[1], a[2]);
    glMultMatrixd(m_frame);
    glScaled(0.1, 0.1, m_length);
    const CWireLines lines = WireLinesOf(m_bondType, oneColour);
    if (colour && oneColour)
        SetGLColor(colourA);
    for (int i = 0; i < lines.m_count; ++i) {
        SetStipple(lines.m_lines[i].m_stippleFactor);
        if (oneColour) {
            WireSegment(lines.m_lines[i].m_x, 0.0, 1.0);
            continue;
        }
        SetGLColor(colourA);
        WireSegment(lines.m_lines[i].m_x, 0.0, 0.5);
        SetGLColor(colourB);
        WireSegment(lines.m_lines[i].m_x, 0.5, 1.0);
    }
    ResetStipple();
}

void CLink::DrawWire(uint32_t drawOptions, uint64_t /*displayWord*/)
{
    glDisable(GL_LIGHTING);
    DrawWireLines(drawOptions, true);
}

void CLink::DrawPlainLines()
{
    DrawWireLines(0, false);
}

void CLink::DrawCylinder(uint32_t drawOptions, uint32_t colourA, const CMaterial* pMaterialA,
                         uint32_t colourB, const CMaterial* pMaterialB)
{
    const CCenter* pA = AtomA();
    const CCenter* pB = AtomB();
    double a[3];
    pA->GetPosition(a);
    int shape = m_bondType != 0 ? 1 : 0;
    if (drawOptions & kDrawTypedStripes)
        shape = m_bondType;
    glEnable(GL_LIGHTING);
    DrawBondCylinder(g_pCurrentGLContext, a[0], a[1], a[2], GetPreferences().m_bondRadius, m_length,
                     m_frame, colourA, pMaterialA, colourB, pMaterialB, pA->m_pick, pB->m_pick,
                     m_pick, shape);
    CheckNoGLError(kSource, __LINE__);
}

void CLink::DrawTube(uint32_t drawOptions, uint64_t /*displayWord*/)
{
    const bool valenceColour =
        (drawOptions & kDrawCurrentSegment) && (drawOptions & kDrawFreeValences);
    const uint32_t valence = g_colorTable.m_entries[CColorTable::kValence].m_color;
    auto colourOf = [&](const CCenter* pAtom) {
        return valenceColour && pAtom->IsFreeValence() ? valence : pAtom->DrawColor();
    };
    DrawCylinder(drawOptions, colourOf(AtomA()), nullptr, colourOf(AtomB()), nullptr);
}

void CLink::DrawSpoke(uint32_t drawOptions, uint64_t /*displayWord*/)
{
    const bool valenceColour =
        (drawOptions & kDrawCurrentSegment) && (drawOptions & kDrawFreeValences);
    const uint32_t valence = g_colorTable.m_entries[CColorTable::kValence].m_color;
    const uint32_t bondColour =
        m_color != 0 ? m_color : g_colorTable.m_entries[CColorTable::kSpoke].m_color;
    const CMaterial* pBondMaterial = &g_colorTable.m_materials[CColorTable::kBondMaterial];
    struct CEnd
    {
        uint32_t m_colour;
        const CMaterial* m_pMaterial;
    };
    // The free-valence material is the default record.
    auto endOf = [&](const CCenter* pAtom) -> CEnd {
        if (pAtom->IsFreeValence() && valenceColour)
            return {valence, nullptr};
        if (pAtom->IsFreeValence() && (drawOptions & kDrawFreeValences))
            return {pAtom->DrawColor(), nullptr};
        return {bondColour, pBondMaterial};
    };
    const CEnd a = endOf(AtomA());
    const CEnd b = endOf(AtomB());
    DrawCylinder(drawOptions, a.m_colour, a.m_pMaterial, b.m_colour, b.m_pMaterial);
}

void CLink::DrawCollar(double radius, double halfLength)
{
    COpenGLContext* pContext = g_pCurrentGLContext;
    double middle[3];
    GetPosition(middle);
    CGlMatrixScope scope;
    glTranslated(middle[0], middle[1], middle[2]);
    glMultMatrixd(m_frame);
    for (double z : {halfLength, -halfLength}) {
        CGlMatrixScope disk;
        glTranslated(0.0, 0.0, z);
        DrawDisk(pContext, radius);
    }
    glTranslated(0.0, 0.0, -halfLength);
    glScaled(radius, radius, 2.0 * halfLength);
    glCallList(pContext->m_bondShape[0]);
}

double CLink::CollarRadius(uint64_t displayWord, double grow, double fallback) const
{
    const uint64_t style = DrawStyle(displayWord);
    const double r =
        (style == kModelTube || style == kModelBallAndSpoke) ? GetPreferences().m_bondRadius : 0.0;
    return r >= 0.05 ? r + grow : fallback;
}

void CLink::DrawFoldMarker(uint64_t displayWord)
{
    if (m_fold == 0)
        return;
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    DrawCollar(CollarRadius(displayWord, 0.06, 0.11), 0.2);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
}

void CLink::DrawWildcardMarker(uint64_t displayWord)
{
    glEnable(GL_LIGHTING);
    glCallList(g_pCurrentGLContext->m_magentaMaterial);
    DrawCollar(CollarRadius(displayWord, 0.07, 0.12), 0.15);
}

void CLink::DrawSelectionMark()
{
    const double radius = GetPreferences().m_bondRadius + 0.09;
    double a[3];
    AtomA()->GetPosition(a);
    glEnable(GL_LIGHTING);
    CGlMatrixScope scope;
    glTranslated(a[0], a[1], a[2]);
    glMultMatrixd(m_frame);
    glTranslated(0.0, 0.0, 0.5 * m_length - 0.5);
    glScaled(radius, radius, 1.0);
    SetMaterial(PackColor(255, 0, 0), nullptr);
    glCallList(g_pCurrentGLContext->m_bondShape[0]);
}
