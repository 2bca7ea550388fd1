// The drawing routines of CCenter: atoms in each model style and their markers.
#include "core/model/Center.h"

#include "core/model/ClosedAtomRing.h"
#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/Preferences.h"
#include "util/VectorMath.h"

#include <cmath>

namespace {

// The fine flag wins when both flags are set. DrawAtom clears it for some styles, and such atoms
// then fall back to the coarse list or to list 0.
int SphereList(uint32_t drawOptions)
{
    if (drawOptions & kDrawFineSpheres)
        return 2;
    return (drawOptions & kDrawCoarseSpheres) ? kCoarseSphereList : 0;
}

uint32_t ValenceColor()
{
    return g_colorTable.m_entries[CColorTable::kValence].m_color;
}

uint32_t PickColor()
{
    return g_colorTable.m_entries[CColorTable::kPickColor].m_color;
}

// A screen-aligned frame at a model point, keeping the model's zoom.
void LoadScreenFrame(const double point[3])
{
    LoadFacingFrame(point[0], point[1], point[2], 1.0);
}

bool InSelectionMode()
{
    // Starts as GL_RENDER so that a query that writes nothing reads as ordinary drawing.
    GLint mode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    return mode == GL_SELECT;
}

// The element symbol centred on the point, in the context's font 2.
void DrawCenteredSymbol(COpenGLContext* pContext, double size, const double point[3],
                        const std::string& text)
{
    const double ascent = pContext->TextAscent(text, 2);
    const double descent = pContext->TextDescent(text, 2);
    // An empty font has no height to scale to.
    if (ascent + descent <= 0.0)
        return;
    // Scales the text so that ascent plus descent spans 1.8 times `size`. With size 0.3, ascent
    // 0.7 and descent 0.1, k is 0.54 / 0.8 = 0.675.
    const double k = size * 0.9 * 2.0 / (ascent + descent);
    const double width = pContext->TextWidth(text, 2);
    const double bearing = pContext->TextLeftBearing(text, 2);
    CGlMatrixScope scope;
    LoadScreenFrame(point);
    // The offsets put the middle of the text box, not its baseline, on the point. With ascent 0.7,
    // descent 0.1 and k 0.675 the baseline lies at -0.2025, so the text reaches from -0.27 to
    // 0.27.
    pContext->DrawText(text.c_str(), k * (-width / 2.0 - bearing), k * (-(ascent - descent) / 2.0),
                       0.0, k);
}

void Line(const double a[3], const double b[3])
{
    glBegin(GL_LINES);
    glVertex3dv(a);
    glVertex3dv(b);
    glEnd();
}

// A cone along u from `narrow` (radius r0) back to `wide` (radius r1), with
// a cap at the wide end.
void DrawCone(const double narrow[3], const double wide[3], double r0, double r1, int segments)
{
    // The axis runs from the wide end to the narrow end. Coincident ends give no direction and
    // draw nothing, which also keeps the division below from dividing by zero.
    double u[3] = {narrow[0] - wide[0], narrow[1] - wide[1], narrow[2] - wide[2]};
    const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    if (length <= 0.0)
        return;
    for (double& c : u)
        c /= length;
    double p[3];
    perpendicularVector3d(u, p);
    normalizeVector3d(p);
    // q = u x p completes a right-handed frame, so growing angles turn counterclockwise as seen
    // from the narrow end. The winding of both the side and the cap rests on this.
    double q[3] = {u[1] * p[2] - u[2] * p[1], u[2] * p[0] - u[0] * p[2], u[0] * p[1] - u[1] * p[0]};
    // `segments` must be positive, as it divides the full turn.
    const double step = 2.0 * 3.14159265358979323846 / segments;
    glBegin(GL_TRIANGLE_STRIP);
    // Runs to `segments` inclusive: the last pair repeats the first direction and closes the side.
    for (int i = 0; i <= segments; ++i) {
        const double c = std::cos(i * step), s = std::sin(i * step);
        const double d[3] = {c * p[0] + s * q[0], c * p[1] + s * q[1], c * p[2] + s * q[2]};
        // The normal is purely radial and ignores the slope of the side, an approximation that
        // suits slender cones.
        glNormal3dv(d);
        glVertex3d(narrow[0] + r0 * d[0], narrow[1] + r0 * d[1], narrow[2] + r0 * d[2]);
        glVertex3d(wide[0] + r1 * d[0], wide[1] + r1 * d[1], wide[2] + r1 * d[2]);
    }
    glEnd();
    glBegin(GL_TRIANGLE_FAN);
    glNormal3d(-u[0], -u[1], -u[2]);
    glVertex3dv(wide);
    // Counts down because the cap is seen from the opposite end to the side. The reversed order
    // keeps its front face outward, in agreement with the normal -u.
    for (int i = segments; i >= 0; --i) {
        const double c = std::cos(i * step), s = std::sin(i * step);
        glVertex3d(wide[0] + r1 * (c * p[0] + s * q[0]), wide[1] + r1 * (c * p[1] + s * q[1]),
                   wide[2] + r1 * (c * p[2] + s * q[2]));
    }
    glEnd();
}

// Multiplies the model-view matrix by a frame at `origin` whose x axis points
// to `toward` and whose z axis is the normal of the plane through the three
// points; false when the points do not span a plane.
bool MultPlaneFrame(const double origin[3], const double toward[3], const double third[3])
{
    // x is the unit direction to `toward`, and z is normal to it and to `third`. y = z x x then
    // needs no normalizing and points to the side of the plane where `third` lies.
    double x[3], w[3], z[3], y[3];
    subtractVector3d(toward, origin, x);
    subtractVector3d(third, origin, w);
    if (!normalizeVector3d(x))
        return false;
    crossProduct3d(x, w, z);
    if (!normalizeVector3d(z))
        return false;
    crossProduct3d(z, x, y);
    // OpenGL reads matrices column by column, so each group of four here is one axis of the frame,
    // and the last group leaves the translation to glTranslated.
    const double frame[16] = {x[0], x[1], x[2], 0, y[0], y[1], y[2], 0,
                              z[0], z[1], z[2], 0, 0,    0,    0,    1};
    // The matrix is changed only after both normalizations have succeeded, so a false answer
    // leaves it as it was.
    glTranslated(origin[0], origin[1], origin[2]);
    glMultMatrixd(frame);
    return true;
}

void Midpoint(const double a[3], const double b[3], double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = 0.5 * (a[i] + b[i]);
}

// The ring of a centroid atom's parents: a circle around the atom in their
// plane, 0.8 of the distance to the midpoint of the first two.
void DrawRingCircle(COpenGLContext* pContext, const double centre[3],
                    const std::vector<CCenter*>& ring)
{
    // Needs at least two atoms in `ring`; DrawLineStyle calls it only for lists that IsRing
    // accepts.
    double first[3], second[3], middle[3];
    ring[0]->GetPosition(first);
    ring[1]->GetPosition(second);
    Midpoint(first, second, middle);
    // In a regular hexagon of side 1.4 the midpoint of a side lies 1.212 from the centre, so the
    // circle gets radius 0.97 and stays inside the bonds.
    const double radius = 0.8 * distance3d(centre, middle);
    if (radius <= 0.0)
        return;
    CGlMatrixScope scope;
    if (MultPlaneFrame(centre, first, second))
        DrawCircle(pContext, radius);
}

// An open chain of three or four atoms: an arc inside the chain, around the
// centre of the circle through its first, second and last atoms.
void DrawChainArc(COpenGLContext* pContext, std::vector<CCenter*> chain)
{
    // The chain is taken by value because OrderChain reorders it and may drop unconnected atoms,
    // which is also why its size is tested again afterwards.
    CCenter::OrderChain(chain);
    if (chain.size() < 3)
        return;
    double first[3], second[3], last[3], centre[3], middle[3];
    chain.front()->GetPosition(first);
    chain[1]->GetPosition(second);
    chain.back()->GetPosition(last);
    if (!CircleCenter(centre, first, second, last))
        return;
    Midpoint(first, second, middle);
    // Keeps the arc 0.3 inside the first bond. On a tightly curved chain this can leave nothing,
    // and no arc is drawn.
    const double radius = distance3d(centre, middle) - 0.3;
    if (radius <= 0.0)
        return;
    double toFirst[3], toLast[3];
    subtractVector3d(first, centre, toFirst);
    subtractVector3d(last, centre, toLast);
    // The angle between the end atoms as seen from the centre, turned into degrees. Three
    // successive corners of a regular hexagon have their ends 120 degrees apart, giving a sweep of
    // -120.
    const double sweep = -vectorAngle3d(toFirst, toLast) * 180.0 / 3.14159265358979323846;
    CGlMatrixScope scope;
    // The frame's x axis points to the first atom and its y axis to the side of the second, so the
    // arc's start angle and signed sweep are measured relative to the chain itself.
    if (MultPlaneFrame(centre, first, second))
        DrawArc(pContext, radius, 90.0, sweep);
}

} // namespace

// A picked bond overrides everything else. The valence colour needs both drawing options as well
// as the free-valence flag, the same test DrawBody makes for spheres, so wire halves and spheres
// of free valences agree.
uint32_t CCenter::WireColor(uint32_t drawOptions, bool bondPicked) const
{
    if (bondPicked)
        return PickColor();
    if (IsFreeValence() && (drawOptions & kDrawCurrentSegment) && (drawOptions & kDrawFreeValences))
        return ValenceColor();
    return DrawColor();
}

void CCenter::SetWireColor(uint32_t drawOptions, bool bondPicked) const
{
    SetPackedColor(WireColor(drawOptions, bondPicked));
}

void CCenter::DrawAtom(uint32_t drawOptions, uint64_t displayWord)
{
    // Tests come before any drawing, so an atom that fails one gets neither body nor markers.
    if (IsInSuperCenter())
        return;
    const uint64_t own = m_model & SET_MODELMASK;
    const uint64_t effective = EffectiveModel(displayWord);
    const uint64_t style = effective & SET_MODELMASK;
    if ((own & kModelHidden) != 0 || style == kModelHidden)
        return;
    const double radius = DisplayRadius(drawOptions, effective);
    // Markers are drawn before the style is considered, because several styles return below
    // without a body and their atoms must still show their markers.
    DrawMarkers(drawOptions, displayWord, radius);

    // Only space filling, ball and spoke and line keep the fine spheres. The change is made in a
    // copy, after the markers were drawn with the caller's options.
    uint32_t o = drawOptions;
    if (style != kModelSpaceFilling && style != kModelBallAndSpoke && style != kModelLine)
        o &= ~kDrawFineSpheres;
    switch (style) {
    case kModelBallAndWire:
        if (IsCentroid())
            DrawCentroidLines();
        // A picked atom gets its shell and then its body, even when it is a free valence. An
        // unpicked free valence is left out here when free valences are displayed without the
        // show-atoms option; the hybrid test exempts centroid atoms.
        if (m_pick) {
            DrawSelectionShell(o, radius);
        } else if (!(o & kDrawShowAtoms) && (o & kDrawFreeValences) && IsFreeValence() &&
                   m_hybrid < kCentroidHybrid) {
            return;
        }
        break;
    case kModelLine:
        // Free valences, when displayed, break out to DrawBody and appear as spheres; other atoms
        // are finished by the flat drawing.
        if (!((o & kDrawFreeValences) && IsFreeValence())) {
            DrawLineStyle(o, displayWord);
            return;
        }
        break;
    case kModelWire:
        if (IsCentroid())
            DrawCentroidLines();
        // In wire style the bonds carry the picture, so an unpicked atom has a sphere only with
        // the show-atoms option.
        if (m_pick)
            DrawSelectionShell(o, radius);
        else if (!(o & kDrawShowAtoms))
            return;
        break;
    case kModelTube:
    case kModelBallAndSpoke:
    case kModelSpaceFilling:
        // The preference to hide centroid lines counts only in these three styles; the wire styles
        // above draw the lines regardless.
        if (IsCentroid() && !GetPreferences().m_hideCentroidLines)
            DrawCentroidLines();
        break;
    default:
        break;
    }
    DrawBody(o, radius);
}

void CCenter::DrawMarkers(uint32_t drawOptions, uint64_t displayWord, double radius)
{
    const uint32_t high = static_cast<uint32_t>(displayWord >> 32);
    if (m_marker) {
        // The sign and the frozen marker return with lighting off. It is enabled after each marker
        // so that the next marker and the body, which use materials, are lit.
        DrawMarkerSign(radius);
        glEnable(GL_LIGHTING);
    }
    if (m_frozen && (high & 0x10)) {
        DrawFrozenMarker(radius);
        glEnable(GL_LIGHTING);
    }
    if (m_wildcard && (high & 0x8000)) {
        DrawWildcardMarker(drawOptions, displayWord);
        glEnable(GL_LIGHTING);
    }
}

void CCenter::DrawSelectionShell(uint32_t drawOptions, double radius) const
{
    COpenGLContext* pContext = g_pCurrentGLContext;
    double position[3];
    GetPosition(position);
    // The stipple leaves holes in the shell, so the body that DrawAtom draws next inside it stays
    // visible. It must be disabled again, or that body would be stippled too.
    glPolygonStipple(g_stipplePatterns[kSelectionStipple].data());
    glEnable(GL_POLYGON_STIPPLE);
    glCallList(pContext->m_pickMaterial);
    DrawSphere(pContext, SphereList(drawOptions), position, radius + 0.1);
    glDisable(GL_POLYGON_STIPPLE);
}

void CCenter::DrawBody(uint32_t drawOptions, double radius) const
{
    COpenGLContext* pContext = g_pCurrentGLContext;
    // Colour precedence: displayed free valence, then the atom's own colour, then the element's
    // material. A stored colour of 0 means none. The element materials are consecutive display
    // lists, so m_element serves as the offset from the first.
    if (IsFreeValence() && (drawOptions & kDrawCurrentSegment) && (drawOptions & kDrawFreeValences))
        SetMaterial(ValenceColor(), nullptr);
    else if (m_color != 0)
        SetMaterial(m_color, nullptr);
    else
        glCallList(pContext->m_elementMaterials + static_cast<GLuint>(m_element));
    double position[3];
    GetPosition(position);
    DrawSphere(pContext, SphereList(drawOptions), position, radius);
    // A selection pass also lays a disk of the atom's radius through its
    // centre, facing the viewer: the selection path of Mesa misses the
    // hemisphere's cap that faces the viewer, and a click on the atom's
    // centre met only its bonds.
    if (InSelectionMode()) {
        CGlMatrixScope scope;
        // The frame is scaled by the atom's radius, so the unit disk below comes out at that
        // radius.
        LoadFacingFrame(position[0], position[1], position[2], radius);
        DrawDisk(pContext, 1.0);
    }
}

void CCenter::DrawLineStyle(uint32_t /*drawOptions*/, uint64_t /*displayWord*/)
{
    COpenGLContext* pContext = g_pCurrentGLContext;
    glDisable(GL_LIGHTING);
    pContext->SelectFont(2);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POLYGON_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    SetPackedColor(m_pick ? PickColor() : PackColor(68, 68, 68));
    double position[3];
    GetPosition(position);
    std::vector<CCenter*> atoms;
    // Only parents that are atoms decide the shape: a closed ring gives a circle, three or four
    // other atoms an arc, and none the element symbol. Other counts that form no ring draw
    // nothing.
    for (CEntity* pParent : m_parents)
        if (pParent->IsClass(QV_ATOM))
            atoms.push_back(static_cast<CCenter*>(pParent));
    if (IsRing(atoms)) {
        DrawRingCircle(pContext, position, atoms);
    } else if (atoms.size() == 3 || atoms.size() == 4) {
        DrawChainArc(pContext, atoms);
    } else if (atoms.empty()) {
        // An unpicked carbon has no symbol, so without this sphere a selection pass would find
        // nothing of it to hit.
        if (InSelectionMode())
            DrawSphere(pContext, 0, position, 0.2);
        if (m_pick || m_element != 6)
            DrawCenteredSymbol(pContext, 0.3, position, g_colorTable.ElementSymbol(m_element));
    }
    // Undoes the state set at the top, font included, since callers go on to draw lit solids.
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_BLEND);
    pContext->SelectFont(1);
    glEnable(GL_LIGHTING);
}

void CCenter::DrawCentroidLines()
{
    glDisable(GL_LIGHTING);
    // The pattern alternates two pixels off and two on.
    glLineStipple(1, 0xCCCC);
    glEnable(GL_LINE_STIPPLE);
    double position[3];
    GetPosition(position);
    for (const CEntity* pParent : m_parents) {
        if (!pParent->IsClass(QV_ATOM))
            continue;
        double end[3], middle[3];
        pParent->GetPosition(end);
        for (int i = 0; i < 3; ++i)
            middle[i] = 0.5 * (position[i] + end[i]);
        // Each line is split at its middle: the half at the centroid takes the colour of element
        // 0, the other half the parent's colour, like a two-coloured bond.
        SetPackedColor(g_colorTable.ElementColor(0));
        Line(position, middle);
        SetPackedColor(static_cast<const CCenter*>(pParent)->DrawColor());
        Line(middle, end);
    }
    glDisable(GL_LINE_STIPPLE);
    // Puts back the solid pattern, which is OpenGL's default.
    glLineStipple(1, 0xFFFF);
    glEnable(GL_LIGHTING);
}

void CCenter::DrawWildcardMarker(uint32_t drawOptions, uint64_t displayWord)
{
    COpenGLContext* pContext = g_pCurrentGLContext;
    // The magenta is a material, which shows only under lighting.
    glEnable(GL_LIGHTING);
    glCallList(pContext->m_magentaMaterial);
    double position[3];
    GetPosition(position);
    if (m_wildcard == 2) {
        DrawSphere(pContext, 1, position, DisplayRadius(drawOptions, displayWord) + 0.12);
        return;
    }
    // The cone needs a direction, taken from child 0. If that child is not a bond, nothing is
    // drawn.
    const CCenter* pNeighbor = Neighbor(0);
    if (m_wildcard != 1 || !pNeighbor)
        return;
    const uint64_t style = EffectiveModel(displayWord) & SET_MODELMASK;
    const bool solid = style == kModelTube || style == kModelBallAndSpoke;
    double u[3], other[3];
    pNeighbor->GetPosition(other);
    for (int i = 0; i < 3; ++i)
        u[i] = other[i] - position[i];
    const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    if (length <= 0.0)
        return;
    // Caps the tip at the neighbour. At a distance of 1.5 the tip lies 1.3 from the atom and the
    // base on the atom; at 1.0 the tip touches the neighbour and the base lies 0.3 behind the
    // atom. The cone is 1.3 long in both cases.
    const double reach = std::min(length, 1.3);
    double narrow[3], wide[3];
    for (int i = 0; i < 3; ++i) {
        narrow[i] = position[i] + u[i] / length * reach;
        wide[i] = narrow[i] - u[i] / length * 1.3;
    }
    // Tube and ball and spoke start at radius 0.125 instead of a point. The base grows by the same
    // 0.125, so both forms have the same slope.
    DrawCone(narrow, wide, solid ? 0.125 : 0.0, solid ? 0.2657 : 0.1407, solid ? 18 : 12);
}

void CCenter::DrawFrozenMarker(double radius)
{
    glDisable(GL_LIGHTING);
    glColor3ub(237, 95, 237);
    glLineWidth(2.0f);
    double position[3];
    GetPosition(position);
    {
        CGlMatrixScope scope;
        LoadScreenFrame(position);
        glBegin(GL_LINES);
        glVertex2d(0.0, 0.0);
        // A stem with four crossbars that shorten downward. For radius 0.3 the stem ends at -0.8
        // and the bars lie at -0.4, -0.5, -0.6 and -0.7, so all of them clear the sphere.
        glVertex2d(0.0, -(radius + 0.5));
        const double halfWidths[4] = {0.2, 0.15, 0.1, 0.05};
        for (int i = 0; i < 4; ++i) {
            const double y = -(radius + 0.1 * (i + 1));
            glVertex2d(-halfWidths[i], y);
            glVertex2d(halfWidths[i], y);
        }
        glEnd();
    }
    glLineWidth(1.0f);
}

void CCenter::DrawMarkerSign(double radius)
{
    COpenGLContext* pContext = g_pCurrentGLContext;
    glDisable(GL_LIGHTING);
    glColor4ub(255, 16, 16, 200);
    glLineWidth(2.0f);
    double position[3];
    GetPosition(position);
    {
        CGlMatrixScope scope;
        LoadScreenFrame(position);
        DrawArcBand(pContext, radius + 0.12, radius + 0.2, 90.0, 270.0);
        // Smoothed lines need blending for their soft edges to show.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_LINE_SMOOTH);
        DrawArc(pContext, radius + 0.12, 90.0, 270.0);
        DrawArc(pContext, radius + 0.2, 90.0, 270.0);
        // 0.707 is about 1 / sqrt(2), so a point (r, r) lands at distance r from the centre. The
        // three diagonal ticks therefore run from the radius to the radius + 0.2, at the lower
        // right, lower left and upper left.
        glScaled(0.707, 0.707, 0.707);
        const double r = radius;
        glBegin(GL_LINES);
        glVertex2d(r, -r);
        glVertex2d(r + 0.2, -r - 0.2);
        glVertex2d(-r, -r);
        glVertex2d(-r - 0.2, -r - 0.2);
        glVertex2d(-r, r);
        glVertex2d(-r - 0.2, r + 0.2);
        glEnd();
    }
    glLineWidth(1.0f);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
}

void CCenter::DrawFoldMarker(uint32_t drawOptions, uint64_t displayWord) const
{
    // -1 and 0 both mean no fold.
    if (m_fold <= 0)
        return;
    // Sets neither colour nor lighting; the circle takes both as the caller left them.
    double position[3];
    GetPosition(position);
    DrawScreenCircle(g_pCurrentGLContext, position[0], position[1], position[2],
                     DisplayRadius(drawOptions, displayWord) + 0.12);
}

void CCenter::DrawLabel(const std::string& text, uint32_t drawOptions, uint64_t displayWord)
{
    const uint64_t effective = EffectiveModel(displayWord);
    if ((effective & SET_MODELMASK) == kModelHidden)
        return;
    double position[3];
    GetPosition(position);
    // The radius comes from the effective display word, as in DrawAtom, so the label is offset
    // from the sphere as it is really drawn.
    g_pCurrentGLContext->DrawLabelUpperRight(text, position, DisplayRadius(drawOptions, effective));
}

void CCenter::DrawAlignmentCircle(uint32_t drawOptions, uint64_t displayWord) const
{
    // With lighting on, the circle would take its look from the material instead of the current
    // colour. Lighting is on at return whatever it was at entry.
    glDisable(GL_LIGHTING);
    double position[3];
    GetPosition(position);
    DrawScreenCircle(g_pCurrentGLContext, position[0], position[1], position[2],
                     DisplayRadius(drawOptions | kDrawShowAtoms, displayWord) + 0.2);
    glEnable(GL_LIGHTING);
}
