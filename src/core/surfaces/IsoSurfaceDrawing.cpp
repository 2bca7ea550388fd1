// Drawing of iso-surfaces: the single mesh in its styles, plain or in
// property colours, the two phases of an orbital, and the selection pass.
#include "core/surfaces/IsoSurface.h"

#include "core/storage/Preferences.h"
#include "core/surfaces/SurfaceDrawing.h"
#include "core/surfaces/TriangleStrips.h"

#include <cmath>

namespace {

constexpr const char* kSource = "VUZovu/DrawSurface";

const CMaterial* Material(int record)
{
    return &g_colorTable.m_materials[static_cast<size_t>(record)];
}

// One vertex record (position, normal): normal first, then position.
void EmitVertex(const std::vector<float>& mesh, size_t index)
{
    // OpenGL gives a vertex the normal current at the time of the glVertex call, so the normal has
    // to be sent first; reversed, each vertex would take its predecessor's normal.
    glNormal3fv(&mesh[6 * index + 3]);
    glVertex3fv(&mesh[6 * index]);
}

// Vertex emitter that also sets each vertex's ramp colour when coloured.
struct CVertexEmitter
{
    // Held by reference, so the mesh must outlive the emitter; the drawing calls here pass a
    // temporary emitter over the surface's own arrays.
    const std::vector<float>& m_mesh;
    const std::vector<int32_t>* m_pColors = nullptr;

    void operator()(size_t index) const
    {
        // The colour, like the normal, must be set before the position. Without a colour array the
        // material set by the caller applies to all vertices.
        if (m_pColors)
            RampColor((*m_pColors)[index]);
        EmitVertex(m_mesh, index);
    }
};

// The comparison is exact, with no tolerance. Points (0.5, 1, 2) and (0, 1.3, 2) share z = 2, so
// their edge is drawn; an edge whose ends differ in x, y and z is left out.
bool SharesCoordinate(const std::vector<float>& mesh, size_t p, size_t q)
{
    const float* a = &mesh[6 * p];
    const float* b = &mesh[6 * q];
    return a[0] == b[0] || a[1] == b[1] || a[2] == b[2];
}

// The edges of each triangle that lie in a plane of the sampling grid (their
// ends share a coordinate), in one batch of lines.
void DrawGridPlaneEdges(const std::vector<int32_t>& strips, const CVertexEmitter& emit)
{
    const std::vector<float>& mesh = emit.m_mesh;
    auto edge = [&](size_t p, size_t q) {
        if (!SharesCoordinate(mesh, p, q))
            return;
        emit(p);
        emit(q);
    };
    glBegin(GL_LINES);
    // Triangles are handled one by one, so an inner edge of a strip is emitted twice: vertices 0-3
    // give triangles 0 and 1, and both contain edge 1-2.
    ForEachStripTriangle(strips, mesh.size() / 6, [&](size_t a) {
        edge(a, a + 1);
        edge(a + 1, a + 2);
        edge(a + 2, a);
    });
    glEnd();
}

void DrawStrips(const std::vector<int32_t>& strips, const CVertexEmitter& emit)
{
    // Each strip needs its own glBegin/glEnd pair; in one batch, OpenGL would join the end of a
    // strip to the start of the next with extra triangles.
    ForEachStrip(strips, emit.m_mesh.size() / 6, [&](size_t start, size_t length) {
        glBegin(GL_TRIANGLE_STRIP);
        for (size_t i = start; i < start + length; ++i)
            emit(i);
        glEnd();
    });
}

void DrawPoints(const CVertexEmitter& emit)
{
    glBegin(GL_POINTS);
    for (size_t i = 0; i < emit.m_mesh.size() / 6; ++i)
        emit(i);
    glEnd();
}

void DrawPickTriangles(const std::vector<int32_t>& strips, const std::vector<float>& mesh)
{
    ForEachStripTriangle(strips, mesh.size() / 6, [&](size_t first) {
        // The name is the index of the first vertex, not a running triangle number: strips of 4
        // and 3 vertices give the names 0, 1 and 4. Selection names cannot change between glBegin
        // and glEnd, hence one batch per triangle.
        CNameGuard name(static_cast<uint32_t>(first));
        glBegin(GL_TRIANGLE_STRIP);
        for (size_t i = first; i < first + 3; ++i)
            EmitVertex(mesh, i);
        glEnd();
    });
}

void SetLineWidth(int32_t width)
{
    glLineWidth(static_cast<float>(width));
}

void DrawVertexMarker(const float point[3])
{
    CGlMatrixScope scope;
    // Translation comes before scaling so that only the sphere shrinks. The other way round the
    // position would be scaled too, and a marker for x = 10 would land at x = 0.5.
    glTranslatef(point[0], point[1], point[2]);
    glScalef(0.05f, 0.05f, 0.05f);
    glCallList(g_pCurrentGLContext->m_coarseSphere);
}

// The 50 % checkerboard of the see-through style.
const GLubyte* CheckerboardStipple()
{
    static const auto pattern = [] {
        std::array<GLubyte, 128> rows{};
        // A stipple is 32 rows of 32 bits, 4 bytes a row, so i / 4 is the row. Bytes 0-3 are
        // 10101010 and bytes 4-7 are 01010101, which shifts every second row by one pixel.
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = (i / 4) % 2 == 0 ? 0xAA : 0x55;
        return rows;
    }();
    return pattern.data();
}

} // namespace

void CIsoSurface::Draw(uint32_t drawOptions, uint64_t /*displayWord*/)
{
    if (!m_display)
        return;
    // The rebuild must come before the choice below, because HasSecondMesh looks at the arrays
    // that BuildMesh fills.
    if (m_rebuild)
        BuildMesh();
    PushClassNames();
    PushName(SelectionHandle());
    const bool selecting = (drawOptions & kSelectionFlag) != 0;
    // The choice rests on the negative array and not on m_meshType, so an orbital whose negative
    // phase is empty is drawn as a single surface in its style and general colour.
    if (selecting)
        DrawSurfacePickTriangles(*this);
    else if (HasSecondMesh())
        DrawLobes(*this);
    else
        DrawStyled();
    // An infinite picked value suppresses the marker, while NaN does not. The selection pass
    // leaves the marker out, so it cannot produce a hit of its own.
    if (!selecting && m_pick && !std::isinf(m_pickedValue)) {
        const double segment[6] = {m_pickedPoint[0],     m_pickedPoint[1],
                                   m_pickedPoint[2],     m_pickedNormalTip[0],
                                   m_pickedNormalTip[1], m_pickedNormalTip[2]};
        DrawFacingMarker(g_pCurrentGLContext, segment);
    }
    PopName();
    PopClassNames();
}

void CIsoSurface::DrawStyled()
{
    if (!m_display)
        return;
    // Both conditions matter: the emitters index m_meshColor by vertex, so a missing or shorter
    // colour array must fall back to the plain drawing.
    const bool colored = m_property >= 1 && HasColorIndexes();
    CNameGuard name(colored ? kColoredSurface : kPlainSurface);
    glEnable(GL_LIGHTING);
    switch (m_style) {
    case 1:
        if (colored)
            DrawColoredDots(*this);
        else
            DrawSurfaceDots();
        break;
    case 2:
        DrawSurfaceMesh(colored);
        break;
    case 3:
        DrawSurfaceSolid(colored);
        break;
    case 4:
        glPolygonStipple(CheckerboardStipple());
        glEnable(GL_POLYGON_STIPPLE);
        DrawSurfaceSolid(colored);
        glDisable(GL_POLYGON_STIPPLE);
        break;
    default:
        break;
    }
    // The flag marks the occluded vertices, not the accessible ones. This stays ahead of the
    // glDisable below so that the markers are lit too.
    if (m_style >= 1 && m_style <= 4 && m_showAccessible)
        DrawOccludedMarkers(colored);
    glDisable(GL_LIGHTING);
}

void CIsoSurface::DrawSurfaceDots()
{
    SetMaterial(GetColor(), Material(CColorTable::kSurfaceMaterial));
    CheckNoGLError(kSource, __LINE__);
    DrawPoints({m_posMesh});
}

void CIsoSurface::DrawSurfaceMesh(bool colored)
{
    CTwoSidedLighting twoSided;
    SetLineWidth(GetPreferences().m_meshLineWidth);
    if (colored) {
        CPropertyColors colors;
        DrawGridPlaneEdges(m_posIndex, {m_posMesh, &m_meshColor});
    } else {
        SetMaterial(GetColor(), Material(CColorTable::kSurfaceMaterial));
        DrawGridPlaneEdges(m_posIndex, {m_posMesh});
    }
    // The width returns to the general preference, not to whatever was set before the call.
    SetLineWidth(GetPreferences().m_lineWidth);
}

void CIsoSurface::DrawSurfaceSolid(bool colored)
{
    // Surfaces made from volumes may be open, so their inside shows.
    CTwoSidedLighting twoSided(NumberOfParents() > 0);
    if (colored) {
        CPropertyColors colors;
        DrawStrips(m_posIndex, {m_posMesh, &m_meshColor});
    } else {
        SetMaterial(GetColor(), Material(CColorTable::kSurfaceMaterial));
        DrawStrips(m_posIndex, {m_posMesh});
    }
}

void CIsoSurface::DrawOccludedMarkers(bool colored)
{
    // This call also fills m_vertexCells, which the loop below walks, so it has to come first.
    // When it fails, no markers are drawn.
    if (!ComputeAccessibleMask())
        return;
    auto drawMarkers = [this](bool withColors) {
        for (const auto& [position, indexes] : m_vertexCells) {
            // Vertices at one position get a single marker, and the first index stands for them
            // all: for indexes 3, 8 and 12, the mask and colour of vertex 3 decide.
            const auto first = static_cast<size_t>(indexes.front());
            if (m_accessibleMask[first])
                continue;
            if (withColors)
                RampColor(m_meshColor[first]);
            DrawVertexMarker(position.data());
        }
    };
    if (!colored) {
        SetMaterial(GetColor(), Material(CColorTable::kSurfaceMaterial));
        drawMarkers(false);
        return;
    }
    CTwoSidedLighting twoSided;
    CPropertyColors colors;
    drawMarkers(true);
}

// Callers must have checked HasColorIndexes, as DrawStyled does, because every vertex looks up its
// own ramp index here.
void DrawColoredDots(CIsoSurface& surface)
{
    CPropertyColors colors;
    DrawPoints({surface.m_posMesh, &surface.m_meshColor});
}

// Filled triangles are drawn whatever the style, so a surface shown as dots or lines can also be
// picked between them.
void DrawSurfacePickTriangles(CIsoSurface& surface)
{
    const bool twoLobes = surface.HasSecondMesh();
    {
        const uint32_t first = twoLobes                 ? kPositiveLobe
                               : surface.m_property > 0 ? kColoredSurface
                                                        : kPlainSurface;
        CNameGuard part(first);
        DrawPickTriangles(surface.m_posIndex, surface.m_posMesh);
    }
    if (twoLobes) {
        CNameGuard part(kNegativeLobe);
        DrawPickTriangles(surface.m_negIndex, surface.m_negMesh);
    }
}

// The lobes take their two flat colours in every style; property colours are not used here.
void DrawLobes(CIsoSurface& surface)
{
    if (!surface.m_display)
        return;
    glEnable(GL_LIGHTING);
    const uint32_t positive = surface.GetPositiveColor();
    const uint32_t negative = surface.GetNegativeColor();
    switch (surface.m_style) {
    case 1: {
        SetMaterial(positive, Material(1));
        {
            // The inner block ends the positive name before the negative one begins; otherwise the
            // negative lobe would be nested under the positive name.
            CNameGuard name(kPositiveLobe);
            DrawPoints({surface.m_posMesh});
        }
        SetMaterial(negative, Material(2));
        CNameGuard name(kNegativeLobe);
        DrawPoints({surface.m_negMesh});
        break;
    }
    case 2:
        SetLineWidth(GetPreferences().m_meshLineWidth);
        DrawLobeMesh(surface);
        SetLineWidth(GetPreferences().m_lineWidth);
        break;
    case 3:
    case 4: {
        const bool seeThrough = surface.m_style == 4;
        if (seeThrough) {
            // Unlike the single surface, the lobes take their pattern from the shared stipple
            // table. Stippling is global state, so it is switched off again below, or later
            // polygons would be drawn with holes.
            glPolygonStipple(g_stipplePatterns[kSelectionStipple].data());
            glEnable(GL_POLYGON_STIPPLE);
        }
        {
            CTwoSidedLighting twoSided(surface.NumberOfParents() > 0);
            SetMaterial(positive, Material(1));
            {
                CNameGuard name(kPositiveLobe);
                DrawStrips(surface.m_posIndex, {surface.m_posMesh});
            }
            SetMaterial(negative, Material(2));
            CNameGuard name(kNegativeLobe);
            DrawStrips(surface.m_negIndex, {surface.m_negMesh});
        }
        if (seeThrough)
            glDisable(GL_POLYGON_STIPPLE);
        break;
    }
    default:
        break;
    }
}

// The line width is left to the caller; DrawLobes sets it before this call and resets it
// afterwards.
void DrawLobeMesh(CIsoSurface& surface)
{
    SetMaterial(surface.GetPositiveColor(), Material(1));
    {
        CNameGuard name(kPositiveLobe);
        DrawGridPlaneEdges(surface.m_posIndex, {surface.m_posMesh});
    }
    SetMaterial(surface.GetNegativeColor(), Material(2));
    CNameGuard name(kNegativeLobe);
    DrawGridPlaneEdges(surface.m_negIndex, {surface.m_negMesh});
}
