/*
 * Turns 8-bit text into filled glyph triangles with FreeType and the GLU tessellator, then
 * measures it or draws it with immediate-mode GL. Measure and Draw decode the text into character
 * codes and ask GlyphFor for each one; on the first use of a code, GlyphFor loads the outline,
 * Decompose flattens it into contours and Tessellate fills these with triangles, which stay in the
 * face's cache. Both walk a pen by the same glyph advances, so measured and drawn positions agree.
 * CreateTextFaces has to run before the two global faces can be used.
 */
#include "gui/view/TextFace.h"

#include "core/render/GL.h"
#include "platform/BundlePath.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <list>

std::unique_ptr<CTextFace> g_pTextFace;
std::unique_ptr<CTextFace> g_pTextFace2;

namespace {

constexpr double kFaceUnit = 1.0 / 64.0; // FreeType 26.6 fixed point
constexpr int kCurveSteps = 6;           // line segments per outline curve

using CPoint = std::array<double, 2>;
using CContour = std::vector<CPoint>;

// Outline walk of FreeType: curves become short line segments.
struct COutlineSink
{
    std::vector<CContour> m_contours;
    CPoint m_pen{0.0, 0.0};

    void MoveTo(CPoint p)
    {
        m_contours.emplace_back();
        m_contours.back().push_back(p);
        m_pen = p;
    }
    void LineTo(CPoint p)
    {
        // A line that arrives before any MoveTo opens its own contour, because back() on an empty
        // vector is undefined.
        if (m_contours.empty())
            m_contours.emplace_back();
        m_contours.back().push_back(p);
        m_pen = p;
    }
    // Quadratic Bezier from the pen to p with control point c. Step 3 of 6 has t = 0.5 and weights
    // 0.25, 0.5, 0.25; step 6 lands on p itself. Step 0 is left out because the pen's point is
    // already in the contour.
    void ConicTo(CPoint c, CPoint p)
    {
        // A copy, since LineTo moves m_pen at each step while the formula needs the curve's fixed
        // start.
        const CPoint a = m_pen;
        for (int i = 1; i <= kCurveSteps; ++i) {
            const double t = static_cast<double>(i) / kCurveSteps;
            const double u = 1.0 - t;
            LineTo({u * u * a[0] + 2 * u * t * c[0] + t * t * p[0],
                    u * u * a[1] + 2 * u * t * c[1] + t * t * p[1]});
        }
    }
    // The cubic counterpart of ConicTo; at t = 0.5 the four weights are 0.125, 0.375, 0.375 and
    // 0.125.
    void CubicTo(CPoint c1, CPoint c2, CPoint p)
    {
        const CPoint a = m_pen;
        for (int i = 1; i <= kCurveSteps; ++i) {
            const double t = static_cast<double>(i) / kCurveSteps;
            const double u = 1.0 - t;
            const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
            LineTo({w0 * a[0] + w1 * c1[0] + w2 * c2[0] + w3 * p[0],
                    w0 * a[1] + w1 * c1[1] + w2 * c2[1] + w3 * p[1]});
        }
    }
};

CPoint ToPoint(const FT_Vector* v)
{
    return {v->x * kFaceUnit, v->y * kFaceUnit};
}

COutlineSink* Sink(void* user)
{
    return static_cast<COutlineSink*>(user);
}

// Each callback returns 0 to let FreeType go on. If the walk fails, the result is empty and the
// glyph gets no triangles.
std::vector<CContour> Decompose(FT_Outline& outline)
{
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) {
        Sink(user)->MoveTo(ToPoint(to));
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        Sink(user)->LineTo(ToPoint(to));
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
        Sink(user)->ConicTo(ToPoint(c), ToPoint(to));
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        Sink(user)->CubicTo(ToPoint(c1), ToPoint(c2), ToPoint(to));
        return 0;
    };
    COutlineSink sink;
    if (FT_Outline_Decompose(&outline, &funcs, &sink) != 0)
        return {};
    return sink.m_contours;
}

// Collects the GLU tessellator's output as plain triangles.
struct CTessSink
{
    std::vector<float>* m_pTriangles = nullptr;
    // A list because GLU holds on to the address of each combined vertex until the polygon ends; a
    // growing vector would move the earlier ones.
    std::list<std::array<GLdouble, 3>> m_extra; // vertices the tessellator combined
};

#ifndef CALLBACK
#define CALLBACK
#endif

// Receives the pointer given to gluTessVertex or made by TessCombine. The z is dropped, as Draw
// supplies its own.
void CALLBACK TessVertex(void* vertex, void* user)
{
    const auto* p = static_cast<const GLdouble*>(vertex);
    auto* pSink = static_cast<CTessSink*>(user);
    pSink->m_pTriangles->push_back(static_cast<float>(p[0]));
    pSink->m_pTriangles->push_back(static_cast<float>(p[1]));
}

void CALLBACK TessBegin(GLenum, void*) {}
void CALLBACK TessEnd(void*) {}
// Registering an edge-flag callback makes the tessellator emit GL_TRIANGLES only.
void CALLBACK TessEdgeFlag(GLboolean, void*) {}

// GLU calls this where contours cross or points coincide, and cannot finish such a polygon without
// it. The neighbours and their weights are ignored because a vertex carries nothing but its
// position.
void CALLBACK TessCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* user)
{
    auto* pSink = static_cast<CTessSink*>(user);
    pSink->m_extra.push_back({coords[0], coords[1], coords[2]});
    *out = pSink->m_extra.back().data();
}

using TessCallback = void(CALLBACK*)();

std::vector<float> Tessellate(const std::vector<CContour>& contours, FT_Orientation orientation)
{
    std::vector<float> triangles;
    GLUtesselator* pTess = gluNewTess();
    if (pTess == nullptr)
        return triangles;
    CTessSink sink{&triangles, {}};
    gluTessCallback(pTess, GLU_TESS_BEGIN_DATA, reinterpret_cast<TessCallback>(&TessBegin));
    gluTessCallback(pTess, GLU_TESS_VERTEX_DATA, reinterpret_cast<TessCallback>(&TessVertex));
    gluTessCallback(pTess, GLU_TESS_END_DATA, reinterpret_cast<TessCallback>(&TessEnd));
    gluTessCallback(pTess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<TessCallback>(&TessEdgeFlag));
    gluTessCallback(pTess, GLU_TESS_COMBINE_DATA, reinterpret_cast<TessCallback>(&TessCombine));
    // TrueType fills clockwise contours, PostScript fonts counter-clockwise ones.
    gluTessProperty(pTess, GLU_TESS_WINDING_RULE,
                    orientation == FT_ORIENTATION_POSTSCRIPT ? GLU_TESS_WINDING_POSITIVE
                                                             : GLU_TESS_WINDING_NEGATIVE);
    // Fixes the side from which winding is judged: seen from +z, counter-clockwise counts as
    // positive. The winding rule above relies on this.
    gluTessNormal(pTess, 0.0, 0.0, 1.0);
    // Filled completely before the first gluTessVertex, since GLU keeps pointers into it and a
    // later push_back could move the elements.
    std::vector<std::array<GLdouble, 3>> vertices;
    for (const CContour& contour : contours)
        for (const CPoint& p : contour)
            vertices.push_back({p[0], p[1], 0.0});
    gluTessBeginPolygon(pTess, &sink);
    // Runs on across the contours: with contours of 4 and 3 points, the second one starts at
    // vertex 4.
    size_t next = 0;
    for (const CContour& contour : contours) {
        gluTessBeginContour(pTess);
        for (size_t i = 0; i < contour.size(); ++i, ++next)
            gluTessVertex(pTess, vertices[next].data(), vertices[next].data());
        gluTessEndContour(pTess);
    }
    gluTessEndPolygon(pTess);
    gluDeleteTess(pTess);
    return triangles;
}

} // namespace

struct CTextFace::CFreeType
{
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;

    // The face goes before its library, because FT_Done_FreeType also frees the faces that belong
    // to it.
    ~CFreeType()
    {
        if (m_face != nullptr)
            FT_Done_Face(m_face);
        if (m_library != nullptr)
            FT_Done_FreeType(m_library);
    }
};

// Any failing step leaves m_face null, which is what IsValid tests.
CTextFace::CTextFace(const std::string& fontPath, double pointSize, unsigned resolutionDpi)
    : m_pFreeType(std::make_unique<CFreeType>()), m_pointSize(pointSize)
{
    CFreeType& ft = *m_pFreeType;
    if (FT_Init_FreeType(&ft.m_library) != 0) {
        ft.m_library = nullptr;
        return;
    }
    if (FT_New_Face(ft.m_library, fontPath.c_str(), 0, &ft.m_face) != 0) {
        ft.m_face = nullptr;
        return;
    }
    // 28 points become 1792 in 26.6 units. The width of 0 below means "same as the height"; at 100
    // dpi the em is then 28 * 100 / 72, about 38.9 pixels.
    const auto size = static_cast<FT_F26Dot6>(pointSize * 64.0);
    if (FT_Set_Char_Size(ft.m_face, 0, size, resolutionDpi, resolutionDpi) != 0) {
        FT_Done_Face(ft.m_face);
        ft.m_face = nullptr;
    }
}

CTextFace::~CTextFace() = default;

bool CTextFace::IsValid() const
{
    return m_pFreeType->m_face != nullptr;
}

// Reads through unsigned char so that byte 0xC5 becomes code 197 and not a sign-extended value.
// Latin-1 bytes equal the Unicode code points of their characters.
std::vector<char32_t> CTextFace::DecodeText(const std::string& text)
{
    return std::vector<char32_t>(reinterpret_cast<const unsigned char*>(text.data()),
                                 reinterpret_cast<const unsigned char*>(text.data()) + text.size());
}

// Needs a loaded face, so callers test IsValid first. A glyph that fails to load is cached too,
// with no advance and no triangles, and is not tried again.
const CTextFace::CGlyph& CTextFace::GlyphFor(char32_t code)
{
    auto found = m_glyphs.find(code);
    if (found != m_glyphs.end())
        return found->second;
    CGlyph glyph;
    FT_Face face = m_pFreeType->m_face;
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Outline& outline = face->glyph->outline;
        glyph.m_box.m_advance = face->glyph->advance.x * kFaceUnit;
        // A space has an advance but no points, so it keeps an empty box and moves only the pen.
        if (outline.n_points > 0) {
            FT_BBox box;
            FT_Outline_Get_CBox(&outline, &box);
            glyph.m_box.m_left = box.xMin * kFaceUnit;
            glyph.m_box.m_bottom = box.yMin * kFaceUnit;
            glyph.m_box.m_right = box.xMax * kFaceUnit;
            glyph.m_box.m_top = box.yMax * kFaceUnit;
            glyph.m_triangles =
                Tessellate(Decompose(outline), FT_Outline_Get_Orientation(&outline));
        }
    }
    // References to map elements survive later insertions, so the result stays usable while other
    // glyphs are added.
    return m_glyphs.emplace(code, std::move(glyph)).first->second;
}

// Merges the glyph boxes, each shifted by the pen. With an advance of 10 and a second glyph
// spanning 1 to 8, that glyph reaches from 11 to 18.
CTextBox CTextFace::Measure(const std::string& text)
{
    CTextBox total;
    if (!IsValid())
        return total;
    bool inked = false;
    double pen = 0.0;
    for (char32_t code : DecodeText(text)) {
        const CGlyph& glyph = GlyphFor(code);
        const CTextBox& box = glyph.m_box;
        // Only glyphs with an extent enter the box. The first one sets it outright, as merging
        // with the initial zeros would stretch the box to the origin.
        if (box.m_right > box.m_left || box.m_top > box.m_bottom) {
            const double left = pen + box.m_left, right = pen + box.m_right;
            total.m_left = inked ? std::min(total.m_left, left) : left;
            total.m_right = inked ? std::max(total.m_right, right) : right;
            total.m_bottom = inked ? std::min(total.m_bottom, box.m_bottom) : box.m_bottom;
            total.m_top = inked ? std::max(total.m_top, box.m_top) : box.m_top;
            inked = true;
        }
        pen += box.m_advance;
    }
    total.m_advance = pen;
    return total;
}

void CTextFace::SetForegroundColor(const float rgba[4])
{
    std::copy(rgba, rgba + 4, m_color);
}

// Sets the GL colour and leaves it set. Only x advances; every vertex of the text shares the same
// z.
void CTextFace::Draw(double x, double y, double z, const std::string& text)
{
    if (!IsValid())
        return;
    glColor4fv(m_color);
    double pen = x;
    for (char32_t code : DecodeText(text)) {
        const CGlyph& glyph = GlyphFor(code);
        if (!glyph.m_triangles.empty()) {
            glBegin(GL_TRIANGLES);
            for (size_t i = 0; i + 1 < glyph.m_triangles.size(); i += 2)
                glVertex3d(pen + glyph.m_triangles[i], y + glyph.m_triangles[i + 1], z);
            glEnd();
        }
        pen += glyph.m_box.m_advance;
    }
}

std::string TextFontPath()
{
    return GetBundlePath() + "/Contents/Resources/fonts/HunkySans-Bold.ttf";
}

// Both faces load the same font, but each has its own colour and glyph cache. Calling this again
// destroys the earlier faces, so pointers taken from them must not be kept.
void CreateTextFaces()
{
    constexpr double kPointSize = 28.0;
    constexpr unsigned kResolution = 100;
    g_pTextFace = std::make_unique<CTextFace>(TextFontPath(), kPointSize, kResolution);
    g_pTextFace2 = std::make_unique<CTextFace>(TextFontPath(), kPointSize, kResolution);
}
