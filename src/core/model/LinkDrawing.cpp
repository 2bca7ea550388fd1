// The drawing routines of CLink: bonds in each model style, collars and the
// selection mark.
#include "core/model/Link.h"

#include "core/model/Center.h"
#include "core/model/Meta.h"
#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/Preferences.h"
#include "platform/Assert.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws a bond with immediate-mode OpenGL in the style its effective model selects. DrawBond
// chooses the routine: wire, tube and spoke styles work in the bond's own frame, with the origin
// at atom A and z running to atom B, while the line style computes its points in model coordinates
// and flattens them to the screen plane. Wild-card collar and selection mark follow on top. The
// routines share the current context and its state: stipple, lighting and colour outlive a call,
// so each sets what it needs before its vertices.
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
    // Entries of m_lines in use; with 0 the wire drawing emits no line.
    int m_count;
    CWireLine m_lines[4];
};

// Offsets are symmetric about the axis except for type 5, which keeps a solid line on the axis and
// a dashed one beside it. For type 6 the dashed line sits at +1 in one colour and at -1 in two. A
// type outside 0 to 6 yields no lines, unlike DrawTypedLines, which falls back to a single solid
// one.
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
    // 0x7777 draws three of every four pattern bits and the factor repeats each bit, so factor 2
    // gives six fragments on and two off, factor 3 nine on and three off.
    glLineStipple(factor, 0x7777);
    glEnable(GL_LINE_STIPPLE);
}

// Works in the scaled bond frame, where z is a fraction of the bond length: 0 at A, 1 at B. Each
// segment has its own begin/end pair because the stipple may not change between glBegin and glEnd.
void WireSegment(double x, double z0, double z1)
{
    glBegin(GL_LINES);
    glVertex3d(x, 0.0, z0);
    glVertex3d(x, 0.0, z1);
    glEnd();
}

// SetStipple(0) only switches stippling off and leaves the 0x7777 pattern behind; this also
// restores the solid default pattern.
void ResetStipple()
{
    glLineStipple(1, 0xFFFF);
    glDisable(GL_LINE_STIPPLE);
}

// The points of the two-dimensional drawing of one bond.
struct CLineFrame
{
    double m_p[3]; // start, trimmed unless carbon
    double m_q[3]; // end
    double m_s[3]; // in-screen perpendicular
    double m_f[3]; // frame x axis
};

void Segment(const double a[3], const double b[3])
{
    glBegin(GL_LINES);
    glVertex3dv(a);
    glVertex3dv(b);
    glEnd();
}

// The segment P-Q moved by offset along the direction d.
void OffsetSegment(const CLineFrame& frame, const double d[3], double offset)
{
    double a[3], b[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = frame.m_p[i] + offset * d[i];
        b[i] = frame.m_q[i] + offset * d[i];
    }
    Segment(a, b);
}

// Side-by-side lines at offsets along f; dashed ones with factor 2, 0x7777.
void OffsetLines(const CLineFrame& frame, std::initializer_list<std::pair<double, bool>> lines)
{
    for (const auto& [offset, dashed] : lines) {
        SetStipple(dashed ? 2 : 0);
        OffsetSegment(frame, frame.m_f, offset);
    }
    SetStipple(0);
}

// A quadrilateral P +- wp*s, Q +- wq*s, filled then outlined.
void DrawWedge(const CLineFrame& frame, double wp, double wq)
{
    double corners[4][3];
    for (int i = 0; i < 3; ++i) {
        // The corners run round the outline, P+, Q+, Q-, P-; another order would make the
        // quadrilateral cross itself.
        corners[0][i] = frame.m_p[i] + wp * frame.m_s[i];
        corners[1][i] = frame.m_q[i] + wq * frame.m_s[i];
        corners[2][i] = frame.m_q[i] - wq * frame.m_s[i];
        corners[3][i] = frame.m_p[i] - wp * frame.m_s[i];
    }
    // Polygon smoothing is off just for this shape and goes back on afterwards, since
    // DrawLineStyle, the caller, switches it off itself at its end.
    glDisable(GL_POLYGON_SMOOTH);
    for (GLenum mode : {GL_POLYGON, GL_LINE_LOOP}) {
        glBegin(mode);
        for (const auto& corner : corners)
            glVertex3dv(corner);
        glEnd();
    }
    glEnable(GL_POLYGON_SMOOTH);
}

// Hashes across a wedge from P +- 0.005 s to Q +- 0.1 s, every 0.1 along it.
void DrawHashes(const CLineFrame& frame)
{
    double e1[3], e2[3], d1[3], d2[3];
    for (int i = 0; i < 3; ++i) {
        e1[i] = frame.m_p[i] + 0.005 * frame.m_s[i];
        e2[i] = frame.m_p[i] - 0.005 * frame.m_s[i];
        d1[i] = frame.m_q[i] + 0.1 * frame.m_s[i] - e1[i];
        d2[i] = frame.m_q[i] - 0.1 * frame.m_s[i] - e2[i];
    }
    const double total = distance3d(frame.m_p, frame.m_q);
    normalizeVector3d(d1);
    normalizeVector3d(d2);
    for (double walked = 0.0; walked < total; walked += 0.1) {
        Segment(e1, e2);
        for (int i = 0; i < 3; ++i) {
            e1[i] += 0.1 * d1[i];
            e2[i] += 0.1 * d2[i];
        }
    }
}

bool IsCarbon(const CCenter* pAtom)
{
    return pAtom->AtomicNumber() == 6;
}

// Multiplies the current matrix by the bond's frame.
void MultiplyByFrame(const CLink& bond)
{
    const std::array<double, 16> frame = bond.Frame();
    glMultMatrixd(frame.data());
}

} // namespace

uint64_t CLink::DrawStyle(uint64_t displayWord) const
{
    return EffectiveModel(displayWord) & SET_MODELMASK;
}

void CLink::DrawBond(uint32_t drawOptions, uint64_t displayWord)
{
    // The drawing routines receive the effective word, but the wild-card test and its marker use
    // the caller's word, from which CollarRadius derives the effective style again.
    const uint64_t effective = EffectiveModel(displayWord);
    switch (effective & SET_MODELMASK) {
    // This style and the hidden one return at once, so neither shows a wild-card collar or a
    // selection mark. Here the bond is just a light grey line between the atom centres.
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
    case kModelLine:
        DrawLineStyle(drawOptions, effective);
        break;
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
    // Without colour the bond counts as one-coloured and no colour is set at all, so the caller's
    // current colour stays in force.
    const bool oneColour = !colour || colourA == colourB;
    double a[3];
    pA->GetPosition(a);
    CGlMatrixScope scope;
    glTranslated(a[0], a[1], a[2]);
    MultiplyByFrame(*this);
    // Vertices are scaled first, then turned by the frame, then moved to A. An offset of 1.5 thus
    // becomes 0.15 angstrom and z = 1 lands on B, provided m_length and the frame match the atoms'
    // present positions; after a move UpdateFrame must come first.
    glScaled(0.1, 0.1, m_length);
    const CWireLines lines = WireLinesOf(m_bondType, oneColour);
    if (colour && oneColour)
        SetPackedColor(colourA);
    for (int i = 0; i < lines.m_count; ++i) {
        SetStipple(lines.m_lines[i].m_stippleFactor);
        if (oneColour) {
            WireSegment(lines.m_lines[i].m_x, 0.0, 1.0);
            continue;
        }
        SetPackedColor(colourA);
        WireSegment(lines.m_lines[i].m_x, 0.0, 0.5);
        SetPackedColor(colourB);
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
    // Without typed stripes there are only two shapes, 0 for a generic bond and 1 for the rest;
    // with them the bond type itself is the shape, so an aromatic bond passes 5 instead of 1.
    int shape = m_bondType != 0 ? 1 : 0;
    if (drawOptions & kDrawTypedStripes)
        shape = m_bondType;
    const std::array<double, 16> frame = Frame();
    glEnable(GL_LIGHTING);
    DrawBondCylinder(g_pCurrentGLContext, a[0], a[1], a[2], GetPreferences().m_bondRadius, m_length,
                     frame.data(), colourA, pMaterialA, colourB, pMaterialB, pA->m_pick, pB->m_pick,
                     m_pick, shape);
    // The axis as a line, hidden inside the cylinder at any ordinary size:
    // a molecule zoomed out until its cylinders are narrower than a pixel
    // still shows its bonds.
    double b[3];
    pB->GetPosition(b);
    glDisable(GL_LIGHTING);
    SetPackedColor(colourA);
    glBegin(GL_LINES);
    glVertex3dv(a);
    glVertex3dv(b);
    glEnd();
    // Lighting was off only for the axis line and is left on for whatever is drawn next.
    glEnable(GL_LIGHTING);
    CheckNoGLError(kSource, __LINE__);
}

void CLink::DrawTube(uint32_t drawOptions, uint64_t /*displayWord*/)
{
    // The valence colour needs both flags; if either is missing, a free valence keeps its own draw
    // colour like the other atoms.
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
    // A bond colour of 0 means none of its own, so the colour table's spoke entry applies.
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
        // This test must precede the next, whose condition also holds whenever valenceColour does.
        // A free valence that is not being drawn falls through to the bond's colour and material.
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
    MultiplyByFrame(*this);
    for (double z : {halfLength, -halfLength}) {
        // The inner scope undoes the shift after each disk, so both disks are placed from the
        // middle of the bond.
        CGlMatrixScope disk;
        glTranslated(0.0, 0.0, z);
        DrawDisk(pContext, radius);
    }
    // Starts at the lower disk and stretches the shape over 2 * halfLength, so that a list of unit
    // radius running from z = 0 to 1 closes against both disks.
    glTranslated(0.0, 0.0, -halfLength);
    glScaled(radius, radius, 2.0 * halfLength);
    glCallList(pContext->m_bondShape[0]);
}

// Makes the collar stand out from the cylinder it surrounds. With a bond radius of 0.1 and grow
// 0.06 the tube style gets 0.16. Styles without a cylinder, and radii under 0.05, get the
// fallback; both callers pass 0.05 + grow, so the size does not jump at the limit.
double CLink::CollarRadius(uint64_t displayWord, double grow, double fallback) const
{
    const uint64_t style = DrawStyle(displayWord);
    const double r =
        (style == kModelTube || style == kModelBallAndSpoke) ? GetPreferences().m_bondRadius : 0.0;
    return r >= 0.05 ? r + grow : fallback;
}

void CLink::DrawFoldMarker(uint64_t displayWord)
{
    // -1 and 0 both mean no fold.
    if (m_fold <= 0)
        return;
    // Lights the back faces of the collar too, and is switched off again because it is global
    // state. Colour and lighting are taken as the caller left them.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    DrawCollar(CollarRadius(displayWord, 0.06, 0.11), 0.2);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
}

void CLink::DrawWildcardMarker(uint64_t displayWord)
{
    glEnable(GL_LIGHTING);
    glCallList(g_pCurrentGLContext->m_magentaMaterial);
    // Slightly wider but shorter than the fold collar (half-length 0.15 against 0.2), so where
    // both are drawn the fold collar shows at either end.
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
    MultiplyByFrame(*this);
    // Centres a mark one unit long on the bond: for a length of 1.5 it starts at 0.25 and ends at
    // 1.25. It grows the radius by 0.09, more than either collar grows.
    glTranslated(0.0, 0.0, 0.5 * m_length - 0.5);
    glScaled(radius, radius, 1.0);
    SetMaterial(PackColor(255, 0, 0), nullptr);
    glCallList(g_pCurrentGLContext->m_bondShape[0]);
}

void CLink::DrawLineStyle(uint32_t drawOptions, uint64_t /*displayWord*/)
{
    const CCenter* pA = AtomA();
    const CCenter* pB = AtomB();
    glDisable(GL_LIGHTING);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POLYGON_SMOOTH);
    // Line and polygon smoothing work through the alpha value, so they need blending to have an
    // effect.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (m_pick)
        glColor3ub(160, 160, 0);
    else
        glColor3ub(68, 68, 68);

    double m[16], v[3], a[3], b[3], u[3];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    // The third row of the column-major modelview matrix is the viewing axis in model coordinates.
    // It is normalised because the matrix may contain a scale. The cross product with the bond
    // direction then gives a perpendicular lying in the screen plane.
    v[0] = m[2];
    v[1] = m[6];
    v[2] = m[10];
    normalizeVector3d(v);
    pA->GetPosition(a);
    pB->GetPosition(b);
    subtractVector3d(b, a, u);
    const double length = vectorLength3d(u);
    normalizeVector3d(u);
    CLineFrame frame{};
    crossProduct3d(u, v, frame.m_s);
    normalizeVector3d(frame.m_s);
    AxisX(frame.m_f);

    const double c = dotProduct3d(u, v);
    // The sine of the angle between bond and line of sight, that is, how much of the bond's length
    // shows on screen. The max keeps rounding from handing sqrt a negative number.
    const double h = std::sqrt(std::max(0.0, 1.0 - c * c));
    // Dividing by h makes the gap look 0.5 long at any tilt: 0.5 for a bond in the screen plane,
    // 1.0 at h = 0.5. The cap at half the length (0.75 for a bond of 1.5) keeps two trimmed ends
    // from crossing, and the large constant avoids dividing by a near-zero h.
    const double trim = std::min(length / 2.0, h < 1e-4 ? 5000.0 : 0.5 / h);
    auto keeps = [drawOptions](const CCenter* pAtom) {
        return IsCarbon(pAtom) || ((drawOptions & kDrawFreeValences) && pAtom->IsFreeValence());
    };
    const double trimA = keeps(pA) ? 0.0 : trim;
    const double trimB = keeps(pB) ? 0.0 : trim;
    for (int i = 0; i < 3; ++i) {
        frame.m_p[i] = a[i] + trimA * u[i];
        frame.m_q[i] = b[i] - trimB * u[i];
    }

    // A stereo marker replaces the lines of the bond type. The narrow end of a wedge is at atom A,
    // so swapping the atoms turns it round.
    switch (m_stereo) {
    case kStereoUp:
        DrawWedge(frame, 0.005, 0.1);
        break;
    case kStereoBar:
        DrawWedge(frame, 0.1, 0.1);
        break;
    case kStereoDown:
        DrawHashes(frame);
        break;
    default:
        DrawTypedLines(frame.m_p, frame.m_q, frame.m_f);
        break;
    }
    glLineStipple(1, 0xFFFF);
    glDisable(GL_LINE_STIPPLE);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_BLEND);
}

// One ring whose parents are all aromatic bonds is enough, so a fused bond qualifies even if its
// other ring does not. The class is tested before the cast.
bool CLink::InWhollyAromaticRing() const
{
    for (int i = 0; i < CountRings(); ++i) {
        const CMeta* pRing = RingAt(i);
        if (!pRing)
            continue;
        const auto& bonds = pRing->Parents();
        if (std::all_of(bonds.begin(), bonds.end(), [](const CEntity* pBond) {
                return pBond->IsClass(QV_BOND) &&
                       static_cast<const CLink*>(pBond)->m_bondType == kAromatic;
            }))
            return true;
    }
    return false;
}

void CLink::DrawInnerLine(const double p[3], const double q[3], const double f[3],
                          const double centre[3], bool dashed) const
{
    // The side of f nearer to the ring centre.
    double plus[3], minus[3];
    for (int i = 0; i < 3; ++i) {
        plus[i] = q[i] + 0.3 * f[i];
        minus[i] = q[i] - 0.3 * f[i];
    }
    // The side is judged at q alone and serves both ends; a tie goes to the negative side.
    const double side = distance3d(plus, centre) < distance3d(minus, centre) ? 1.0 : -1.0;
    // A hetero end is offset by 0.3 along f; a carbon end moves toward the
    // centre until its offset along f is 0.3.
    auto innerEnd = [&](const CCenter* pAtom, const double end[3], double out[3]) {
        double w[3];
        subtractVector3d(centre, end, w);
        const double along = normalizeVector3d(w) ? std::fabs(dotProduct3d(f, w)) : 0.0;
        const bool towardCentre = IsCarbon(pAtom) && along > 1e-6;
        // In a regular hexagon the centre lies 60 degrees off the bond, so along is 0.866 and a
        // carbon end moves 0.346 toward the centre: 0.3 sideways and 0.173 inward, which shortens
        // the inner line to fit the ring. When along is nearly 0 the division would blow up, so
        // the plain sideways offset is used.
        for (int i = 0; i < 3; ++i)
            out[i] = towardCentre ? end[i] + 0.3 / along * w[i] : end[i] + side * 0.3 * f[i];
    };
    double innerP[3], innerQ[3];
    innerEnd(AtomA(), p, innerP);
    innerEnd(AtomB(), q, innerQ);
    SetStipple(dashed ? 2 : 0);
    Segment(innerP, innerQ);
    SetStipple(0);
}

// Offsets run along the frame's x axis, so m_s stays zero here. The ring centre is read only after
// RingCentre has returned true, since otherwise it is never filled in.
void CLink::DrawTypedLines(const double p[3], const double q[3], const double f[3]) const
{
    CLineFrame frame{};
    std::copy(p, p + 3, frame.m_p);
    std::copy(q, q + 3, frame.m_q);
    std::copy(f, f + 3, frame.m_f);
    double centre[3];
    switch (m_bondType) {
    case kDouble:
        if (RingCentre(centre)) {
            OffsetLines(frame, {{0.0, false}});
            DrawInnerLine(p, q, f, centre, false);
        } else if ((!IsCarbon(AtomA()) && !IsCarbon(AtomB())) || AtomA()->BondProfile() == 0x120 ||
                   AtomB()->BondProfile() == 0x120 || AtomA()->BondProfile() == 0x200 ||
                   AtomB()->BondProfile() == 0x200) {
            // Centred pair, 0.15 to each side; the other chain case keeps one line on the axis and
            // puts the second 0.3 to the positive side. The spacing is 0.3 in both.
            OffsetLines(frame, {{0.15, false}, {-0.15, false}});
        } else {
            OffsetLines(frame, {{0.0, false}, {0.3, false}});
        }
        break;
    case kTriple:
        OffsetLines(frame, {{0.0, false}, {0.22, false}, {-0.22, false}});
        break;
    case kQuad:
        OffsetLines(frame, {{0.12, false}, {0.15, false}, {-0.15, false}, {-0.12, false}});
        break;
    case kAromatic:
        // Must come before the ring test, as such a bond usually has a ring centre too and would
        // gain a dashed inner line. Outside any ring the dashed and solid lines form a centred
        // pair.
        if (JoinsCentroidMembers() || InWhollyAromaticRing()) {
            OffsetLines(frame, {{0.0, false}});
        } else if (CountRings() > 0 && RingCentre(centre)) {
            OffsetLines(frame, {{0.0, false}});
            DrawInnerLine(p, q, f, centre, true);
        } else {
            OffsetLines(frame, {{0.15, true}, {-0.15, false}});
        }
        break;
    case 6:
        OffsetLines(frame, {{0.0, false}, {0.22, true}, {-0.22, false}});
        break;
    default:
        OffsetLines(frame, {{0.0, false}});
        break;
    }
}

void CLink::DrawLabel(uint32_t /*drawOptions*/, uint64_t displayWord)
{
    if ((EffectiveModel(displayWord) & SET_MODELMASK) == kModelHidden)
        return;
    double position[3];
    GetPosition(position);
    g_pCurrentGLContext->DrawLabelUpperRight(m_name, position, GetPreferences().m_bondRadius);
}
