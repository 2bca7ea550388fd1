// The marker tile of a substituent attachment point: an octagonal prism with
// bevelled square ends, along the bond of the marked atom, carrying the
// point's name on its four sides.
#include "core/model/SuperCenter.h"

#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/OpenGLContext.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Half sizes of the tile: the octagon's corners lie at (+-b, +-a) and
// (+-a, +-b), the prism runs from z = -c to +c, the square ends lie at +-d.
struct CTileSize
{
    double a;
    double b;
    double c;
    double d;

    CTileSize Grown(double by) const { return {a + by, b + by, c + by, d + by}; }
};

// Beyond a hydrogen the tile stands out along the bond; on a heavy atom it
// sits on the atom, square in section (b = a + sqrt(0.1)).
constexpr CTileSize kHydrogenTile = {0.25, 0.35, 0.5, 0.6};
constexpr CTileSize kHeavyAtomTile = {0.2, 0.516227766016838, 0.2, 0.516227766016838};
constexpr double kHydrogenOffset = 0.5;
constexpr double kPickGrowth = 0.05;
constexpr double kFaceNormal = 0.707;
constexpr double kCornerNormal = 0.577;
constexpr double kNameLift = 0.01;

// One flat face as a triangle strip of its vertices (x, y, z triples).
void Strip(const double normal[3], std::initializer_list<double> vertices)
{
    glNormal3dv(normal);
    glBegin(GL_TRIANGLE_STRIP);
    for (auto it = vertices.begin(); it != vertices.end(); it += 3)
        glVertex3d(it[0], it[1], it[2]);
    glEnd();
}

// The eight side faces of the prism.
void DrawSides(const CTileSize& s)
{
    const double n = kFaceNormal;
    const double a = s.a, b = s.b, c = s.c;
    const double px[3] = {1, 0, 0}, mx[3] = {-1, 0, 0}, py[3] = {0, 1, 0}, my[3] = {0, -1, 0};
    const double pp[3] = {n, n, 0}, mp[3] = {-n, n, 0}, mm[3] = {-n, -n, 0}, pm[3] = {n, -n, 0};
    Strip(px, {b, -a, -c, b, -a, c, b, a, -c, b, a, c});
    Strip(pp, {b, a, -c, b, a, c, a, b, -c, a, b, c});
    Strip(py, {a, b, -c, a, b, c, -a, b, -c, -a, b, c});
    Strip(mp, {-a, b, -c, -a, b, c, -b, a, -c, -b, a, c});
    Strip(mx, {-b, a, -c, -b, a, c, -b, -a, -c, -b, -a, c});
    Strip(mm, {-b, -a, -c, -b, -a, c, -a, -b, -c, -a, -b, c});
    Strip(my, {-a, -b, -c, -a, -b, c, a, -b, -c, a, -b, c});
    Strip(pm, {a, -b, -c, a, -b, c, b, -a, -c, b, -a, c});
}

// One end of the tile, at z sign `side` (+1 or -1): the square, its four
// bevels down to the prism's rim and the four corner triangles between them.
void DrawEnd(const CTileSize& s, double side)
{
    const double n = kFaceNormal;
    const double k = kCornerNormal;
    const double a = s.a, b = s.b;
    const double c = side * s.c, d = side * s.d;
    const double top[3] = {0, 0, side};
    Strip(top, {a, -a, d, a, a, d, -a, -a, d, -a, a, d});
    const double bx[3] = {n, 0, side * n}, bmx[3] = {-n, 0, side * n};
    const double by[3] = {0, n, side * n}, bmy[3] = {0, -n, side * n};
    Strip(bx, {b, -a, c, b, a, c, a, -a, d, a, a, d});
    Strip(bmx, {-b, a, c, -b, -a, c, -a, a, d, -a, -a, d});
    Strip(by, {a, b, c, -a, b, c, a, a, d, -a, a, d});
    Strip(bmy, {-a, -b, c, a, -b, c, -a, -a, d, a, -a, d});
    const double cpp[3] = {k, k, side * k}, cmp[3] = {-k, k, side * k};
    const double cmm[3] = {-k, -k, side * k}, cpm[3] = {k, -k, side * k};
    Strip(cpp, {b, a, c, a, b, c, a, a, d});
    Strip(cmp, {-a, b, c, -b, a, c, -a, a, d});
    Strip(cmm, {-b, -a, c, -a, -b, c, -a, -a, d});
    Strip(cpm, {a, -b, c, b, -a, c, a, -a, d});
}

void DrawTile(const CTileSize& size)
{
    DrawSides(size);
    DrawEnd(size, 1.0);
    DrawEnd(size, -1.0);
}

// The text centred on the current xy plane, at most 1.8 a high and 1.8 c
// wide, in the context's second font.
void DrawCentredName(COpenGLContext& context, const std::string& name, const CTileSize& s)
{
    const double ascent = context.TextAscent(name, 2);
    const double descent = context.TextDescent(name, 2);
    const double width = context.TextWidth(name, 2);
    // An empty font has no size to scale to.
    if (ascent + descent <= 0.0 || width <= 0.0)
        return;
    const double scale = std::min(1.8 * s.a / (ascent + descent), 1.8 * s.c / width);
    const double bearing = context.TextLeftBearing(name, 2);
    context.DrawText(name.c_str(), scale * (-width / 2.0 - bearing),
                     -scale * (ascent - descent) / 2.0, 0.0, scale);
}

// The name on the four side faces that face +-x and +-y.
void DrawNameOnSides(COpenGLContext& context, const std::string& name, const CTileSize& s)
{
    const uint32_t color = g_colorTable.m_entries[CColorTable::kLabel].m_color;
    SetMaterial(color, nullptr);
    glColor3ub(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    context.SelectFont(2);
    for (int k = 0; k < 4; ++k) {
        CGlMatrixScope scope;
        glRotated(90.0 * k, 0.0, 0.0, 1.0);
        glRotated(90.0, 0.0, 1.0, 0.0);
        glTranslated(0.0, 0.0, s.b + kNameLift);
        DrawCentredName(context, name, s);
    }
    context.SelectFont(1);
}

// The first bond of the atom to another atom, or null.
const CLink* FirstBond(const CCenter& atom)
{
    for (const CEntity* pChild : atom.Children()) {
        if (!pChild->IsClass(QV_BOND))
            continue;
        const auto* pLink = static_cast<const CLink*>(pChild);
        const CCenter* pOther = pLink->OtherAtom(&atom);
        if (pOther && pOther != &atom && pOther->IsClass(QV_ATOM))
            return pLink;
    }
    return nullptr;
}

// Turns the tile's z axis outward along the atom's first bond (away from the
// neighbour); without a bond the tile keeps the world axes.
void OrientAlongBond(const CCenter& atom)
{
    const CLink* pBond = FirstBond(atom);
    if (!pBond)
        return;
    double position[3];
    double neighbour[3];
    atom.GetPosition(position);
    pBond->OtherAtom(&atom)->GetPosition(neighbour);
    double outward[3];
    subtractVector3d(position, neighbour, outward);
    normalizeVector3d(outward);
    static const double kSwapXY[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static const double kHalfTurnX[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    const std::array<double, 16> frame = pBond->Frame();
    glMultMatrixd(frame.data());
    glMultMatrixd(kSwapXY);
    // Column 2 of the frame runs from the bond's first atom to its second.
    const double* axis = &frame[8];
    if (dotProduct3d(outward, axis) < 0.0)
        glMultMatrixd(kHalfTurnX);
}

// The selection mark: the tile again, a little larger, stippled in the pick
// colour.
void DrawPickedTile(COpenGLContext* pContext, const CTileSize& size)
{
    if (pContext)
        glCallList(pContext->m_pickMaterial);
    const uint32_t pick = g_colorTable.m_entries[CColorTable::kPickColor].m_color;
    glColor3ub(pick & 0xFF, (pick >> 8) & 0xFF, (pick >> 16) & 0xFF);
    glPolygonStipple(g_stipplePatterns[kSelectionStipple].data());
    glEnable(GL_POLYGON_STIPPLE);
    DrawTile(size.Grown(kPickGrowth));
    glDisable(GL_POLYGON_STIPPLE);
}

} // namespace

void CSuperCenter::Draw(uint32_t /*drawOptions*/, uint64_t displayWord)
{
    const CCenter* pAtom = Atom();
    if (!pAtom)
        return;
    uint64_t model = m_model & SET_MODELMASK;
    if (model == 0)
        model = displayWord & SET_MODELMASK;
    if ((model & kModelHidden) != 0)
        return;
    COpenGLContext* pContext = g_pCurrentGLContext;
    const uint32_t color =
        m_color != 0 ? m_color : g_colorTable.m_entries[CColorTable::kSubstituent].m_color;
    SetMaterial(color, nullptr);
    glColor3ub(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    PushClassNames();
    PushName(SelectionHandle());
    {
        CGlMatrixScope scope;
        double position[3];
        pAtom->GetPosition(position);
        glTranslated(position[0], position[1], position[2]);
        OrientAlongBond(*pAtom);
        const bool onHydrogen = pAtom->IsHydrogen();
        if (onHydrogen)
            glTranslated(0.0, 0.0, kHydrogenOffset);
        const CTileSize size = onHydrogen ? kHydrogenTile : kHeavyAtomTile;
        DrawTile(size);
        if (!m_label.empty() && pContext)
            DrawNameOnSides(*pContext, m_name, size);
        if (m_pick)
            DrawPickedTile(pContext, size);
    }
    PopName();
    PopClassNames();
}
