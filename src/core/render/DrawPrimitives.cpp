/*
 * Draws the building blocks of a molecular picture: flat disks and arcs, spheres, tubes, bonds,
 * markers and selection marks. Shapes that face the viewer go through LoadFacingFrame, which swaps
 * the model-view matrix for a plain translation and scale in eye space; oriented shapes multiply a
 * frame onto the current matrix instead. Solid geometry comes from lists and quadrics held by the
 * context, so COpenGLContext::Initialize must have run first, while the stipples and marker
 * bitmaps are built during static initialisation. Materials and colours stay as the last call left
 * them.
 */
#include "core/render/DrawPrimitives.h"

#include "core/render/ColorTable.h"
#include "core/render/OpenGLContext.h"

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A pattern whose 32 rows repeat the given row bytes; each row is four equal
// bytes.
struct CRowBytes
{
    int m_period;
    uint8_t m_rows[16];
};

// The index is the density step from empty (0) to solid (16). The periods 1, 2, 4, 8 and 16 divide
// 32, so a pattern has no seam where OpenGL tiles it. Entry 1 sets 2 of 8 bits in 4 of 16 rows,
// which is 1/16 of the pixels.
constexpr CRowBytes kStippleRows[17] = {
    {1, {0x00}},
    {16, {0x11, 0, 0, 0, 0x44, 0, 0, 0, 0x22, 0, 0, 0, 0x88, 0, 0, 0}},
    {8, {0x11, 0, 0x44, 0, 0x22, 0, 0x88, 0}},
    {16, {0x11, 0x11, 0, 0x22, 0x88, 0x11, 0, 0x44, 0x22, 0x88, 0, 0x11, 0x44, 0x22, 0, 0x88}},
    {4, {0x11, 0x44, 0x22, 0x88}},
    {16,
     {0x11, 0x44, 0xAA, 0x22, 0x88, 0x11, 0x55, 0x44, 0x22, 0x88, 0xAA, 0x11, 0x44, 0x22, 0x55,
      0x88}},
    {8, {0x11, 0xAA, 0x44, 0x55, 0x22, 0xAA, 0x88, 0x55}},
    {16,
     {0x11, 0xAA, 0x55, 0xAA, 0x44, 0x55, 0xAA, 0x55, 0x22, 0xAA, 0x55, 0xAA, 0x88, 0x55, 0xAA,
      0x55}},
    {2, {0xAA, 0x55}},
    {4, {0x44, 0x99, 0x66, 0x77}},
    {4, {0x55, 0xDD, 0x66, 0xBB}},
    {4, {0x55, 0xEE, 0xBB, 0x77}},
    {4, {0xEE, 0xBB, 0xDD, 0x77}},
    {4, {0x77, 0xDD, 0xFF, 0xEE}},
    {4, {0xEE, 0xFF, 0x77, 0xFF}},
    {4, {0xEE, 0xFF, 0xFF, 0xFF}},
    {1, {0xFF}},
};

std::array<std::array<uint8_t, 128>, 17> BuildStipples()
{
    std::array<std::array<uint8_t, 128>, 17> patterns{};
    for (int k = 0; k < 17; ++k)
        for (int row = 0; row < 32; ++row)
            for (int b = 0; b < 4; ++b)
                patterns[k][row * 4 + b] = kStippleRows[k].m_rows[row % kStippleRows[k].m_period];
    return patterns;
}

// A 32 x 32 bitmap, rows from the bottom, each row word most significant
// bit leftmost, as glBitmap reads it byte by byte.
struct CRowRun
{
    int m_first;
    int m_last;
    uint32_t m_word;
};

std::array<GLubyte, 128> BuildBitmap(std::initializer_list<CRowRun> runs)
{
    // Rows that no run names stay 0, and both row bounds are inclusive. The shifts 24, 16, 8 and 0
    // put the high byte first on any machine: 0x0003C000 becomes 00 03 C0 00.
    std::array<GLubyte, 128> bytes{};
    for (const CRowRun& run : runs)
        for (int row = run.m_first; row <= run.m_last; ++row)
            for (int b = 0; b < 4; ++b)
                bytes[row * 4 + b] = static_cast<GLubyte>(run.m_word >> (24 - 8 * b));
    return bytes;
}

const std::array<GLubyte, 128> kOutlineBitmap = BuildBitmap({
    {4, 6, 0x0003C000},
    {7, 9, 0x01FFFF80},
    {10, 13, 0x01C00380},
    {14, 14, 0x0FC003F0},
    {15, 16, 0x0FC183F0},
    {17, 17, 0x0FC003F0},
    {18, 21, 0x01C00380},
    {22, 24, 0x01FFFF80},
    {25, 27, 0x0003C000},
});

// The set bits lie inside those of the outline bitmap, so drawing this one second at the same
// origin leaves the outline visible as a border.
const std::array<GLubyte, 128> kInnerBitmap = BuildBitmap({
    {5, 7, 0x00018000},
    {8, 8, 0x00FFFF00},
    {9, 14, 0x00800100},
    {15, 16, 0x078001E0},
    {17, 22, 0x00800100},
    {23, 23, 0x00FFFF00},
    {24, 26, 0x00018000},
});

// The clip-space depth of a model point divided by w.
double ProjectedDepth(const double point[3], const double modelView[16],
                      const double projection[16])
{
    // Both matrices are column-major, as glGetDoublev returns them: row i of column j is at 4 * j
    // + i. A clip w of 0 returns z undivided instead of dividing by zero.
    double eye[4], clip[4];
    for (int i = 0; i < 4; ++i)
        eye[i] = modelView[i] * point[0] + modelView[4 + i] * point[1] +
                 modelView[8 + i] * point[2] + modelView[12 + i];
    for (int i = 0; i < 4; ++i)
        clip[i] = projection[i] * eye[0] + projection[4 + i] * eye[1] + projection[8 + i] * eye[2] +
                  projection[12 + i] * eye[3];
    return clip[3] != 0.0 ? clip[2] / clip[3] : clip[2];
}

struct CDashedTube
{
    double m_x0;
    double m_rx;
    double m_ry;
};

// Shapes 0, 5 and 6 have a dashed tube; the others none.
bool DashedTubeFor(int shape, CDashedTube& tube)
{
    // Offsets and half-widths are in units of the bond radius. The dashed tube takes the +x side
    // that the solid tubes leave free: shape 5 has its solid tube at -0.5 and the dashed one at
    // 0.5.
    switch (shape) {
    case 0:
        tube = {0.0, 0.25, 0.25};
        return true;
    case 5:
        tube = {0.5, 0.33, 0.8};
        return true;
    case 6:
        tube = {0.75, 0.33, 0.7};
        return true;
    default:
        return false;
    }
}

void DrawDashedTube(const CDashedTube& tube, double z0, double s0, double z1, double s1)
{
    // z runs over the unit bond, but the texture coordinate is in model length, so stripes keep
    // their size on long and short bonds. With 8 texels per unit, a bond of length 1.5 runs from
    // -0.75 to 0.75 and shows 12 stripes.
    const double norm = std::sqrt(tube.m_rx * tube.m_rx + tube.m_ry * tube.m_ry);
    glEnable(GL_TEXTURE_1D);
    glBegin(GL_TRIANGLE_STRIP);
    for (int step = 0; step <= 24; ++step) {
        const double a = 15.0 * step * kPi / 180.0;
        const double c = std::cos(a);
        const double s = std::sin(a);
        glNormal3d(tube.m_ry * c / norm, tube.m_rx * s / norm, 0.0);
        const double x = tube.m_x0 + tube.m_rx * c;
        const double y = tube.m_ry * s;
        glTexCoord1d(s0);
        glVertex3d(x, y, z0);
        glTexCoord1d(s1);
        glVertex3d(x, y, z1);
    }
    glEnd();
    glDisable(GL_TEXTURE_1D);
}

void DrawBondSleeve(COpenGLContext* pContext, double radius, double length, int firstPicked,
                    int secondPicked)
{
    // The sleeve reaches a picked end and stops 0.1 short of an unpicked one. Below length 0.4 the
    // gap is a quarter of the length, so two gaps take at most half the bond: length 0.2 leaves a
    // sleeve of 0.1, where fixed gaps would leave none.
    double a = firstPicked ? 0.0 : 0.1;
    double b = secondPicked ? 0.0 : 0.1;
    if (length < 0.4) {
        if (a != 0.0)
            a = 0.25 * length;
        if (b != 0.0)
            b = 0.25 * length;
    }
    glPolygonStipple(g_stipplePatterns[kSelectionStipple].data());
    glEnable(GL_POLYGON_STIPPLE);
    // Radius, length and gaps are model lengths, so the bond frame must be current without its
    // unit-bond scale. The caller's matrix scope undoes these changes.
    glTranslated(0.0, 0.0, a);
    glScaled(radius + 0.05, radius + 0.05, length - a - b);
    SetMaterial(g_colorTable.m_entries[CColorTable::kValence].m_color, nullptr);
    glCallList(pContext->m_bondShape[0]);
    glDisable(GL_POLYGON_STIPPLE);
}

} // namespace

const std::array<std::array<uint8_t, 128>, 17> g_stipplePatterns = BuildStipples();

void LoadFacingFrame(double x, double y, double z, double size)
{
    // EyePoint reads the current model-view matrix, so it must run before glLoadIdentity discards
    // it. Callers save the matrix first. In a view scaled by 20, size 0.5 gives a frame scale of
    // 10.
    double eye[3];
    const double s = size * EyePoint(x, y, z, eye);
    glLoadIdentity();
    glTranslated(eye[0], eye[1], eye[2]);
    glScaled(s, s, s);
}

void PushName(uint32_t name)
{
    glPushName(name);
}

void LoadName(uint32_t name)
{
    glLoadName(name);
}

void PopName()
{
    glPopName();
}

void DrawCircle(COpenGLContext* pContext, double radius)
{
    // Equal inner and outer radii collapse the line-style disk to its rim.
    gluDisk(pContext->m_lineQuadric.get(), radius, radius, 128, 1);
}

void DrawDisk(COpenGLContext* pContext, double radius)
{
    // This quadric emits a normal for lighting; the one used by DrawSector and DrawArcBand emits
    // none, so those shapes take whatever normal is current.
    gluDisk(pContext->m_fillQuadric.get(), 0.0, radius, 64, 1);
}

void DrawAnnulus(COpenGLContext* pContext, double inner, double outer)
{
    gluDisk(pContext->m_fillQuadric.get(), inner, outer, 64, 1);
}

void DrawArc(COpenGLContext* pContext, double radius, double start, double sweep)
{
    gluPartialDisk(pContext->m_lineQuadricArc.get(), radius, radius, 128, 1, start, sweep);
}

void DrawSector(COpenGLContext* pContext, double radius, double start, double sweep)
{
    gluPartialDisk(pContext->m_fillQuadricArc.get(), 0.0, radius, 32, 1, start, sweep);
}

void DrawArcBand(COpenGLContext* pContext, double inner, double outer, double start, double sweep)
{
    gluPartialDisk(pContext->m_fillQuadricArc.get(), inner, outer, 64, 1, start, sweep);
}

void DrawScreenCircle(COpenGLContext* pContext, double x, double y, double z, double radius)
{
    CGlMatrixScope scope;
    LoadFacingFrame(x, y, z, radius);
    gluDisk(pContext->m_lineQuadric.get(), 1.0, 1.0, 128, 1);
}

void DrawSphereXYZ(COpenGLContext* pContext, int sphere, double x, double y, double z,
                   double radius)
{
    CGlMatrixScope scope;
    // The frame's z axis points at the viewer and the hemisphere lists hold the z >= 0 half, so
    // the half drawn is the visible one. The index is not checked and must be 0..4.
    LoadFacingFrame(x, y, z, radius);
    glCallList(pContext->m_sphere[sphere]);
}

void DrawSphere(COpenGLContext* pContext, int sphere, const double point[3], double radius)
{
    DrawSphereXYZ(pContext, sphere, point[0], point[1], point[2], radius);
}

void DrawStretchedSphere(COpenGLContext* pContext, const double centre[3], const double tip[3],
                         const double up[3])
{
    double d[3], w[3], x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        d[i] = tip[i] - centre[i];
        w[i] = up[i] - centre[i];
    }
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    auto normalise = [](double v[3]) {
        const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A zero vector is left as it is. If up lies on the line through centre and tip, the cross
        // product vanishes and the ellipsoid collapses onto that line, so up must lie off it.
        if (n > 0.0)
            for (int i = 0; i < 3; ++i)
                v[i] /= n;
    };
    auto cross = [](const double a[3], const double b[3], double out[3]) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    normalise(d);
    cross(d, w, x);
    normalise(x);
    cross(x, d, y);
    normalise(y);
    // The columns y, x, d form a right-handed frame, with y on the side of up. Centre (0,0,0), tip
    // (0,0,2) and up (1,0,0) give the identity; the scale then makes half-axes 0.3, 0.3 and 2, so
    // the surface passes through the tip.
    const double frame[16] = {y[0], y[1], y[2], 0, x[0], x[1], x[2], 0,
                              d[0], d[1], d[2], 0, 0,    0,    0,    1};
    CGlMatrixScope scope;
    glTranslated(centre[0], centre[1], centre[2]);
    glMultMatrixd(frame);
    glScaled(0.3, 0.3, length);
    glCallList(pContext->m_sphere[3]);
}

void DrawTube(COpenGLContext* pContext, double x, double y, double z, double radius, double length,
              const double frame[16])
{
    CGlMatrixScope scope;
    glTranslated(x, y, z);
    glMultMatrixd(frame);
    glScaled(radius, radius, length);
    glCallList(pContext->m_bondShape[0]);
}

void DrawBondMidEllipsoid(COpenGLContext* pContext, double length)
{
    CGlMatrixScope scope;
    glTranslated(0.0, 0.0, 0.5);
    // Dividing by the length cancels the bond's own z scale: at length 2 the factor is 0.25 and
    // the half-axis along the bond is 0.5 model units. The length must not be 0.
    glScaled(1.0, 1.0, 0.5 / length);
    glCallList(pContext->m_sphere[3]);
}

void DrawCross(COpenGLContext*, double x, double y, double z)
{
    const double offsets[3][3] = {{0.15, 0, 0}, {0, 0.15, 0}, {0, 0, 0.15}};
    for (const auto& o : offsets) {
        glBegin(GL_LINE_STRIP);
        glVertex3d(x + o[0], y + o[1], z + o[2]);
        glVertex3d(x - o[0], y - o[1], z - o[2]);
        glEnd();
    }
}

void DrawFacingMarker(COpenGLContext*, const double segment[6])
{
    double modelView[16], projection[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    if (ProjectedDepth(segment, modelView, projection) <=
        ProjectedDepth(segment + 3, modelView, projection))
        return;
    glDisable(GL_DEPTH_TEST);
    glColor3ub(0, 0, 0);
    // glRasterPos latches the current colour, so the colour is set before it. The second bitmap
    // needs its own call for the new colour and because glBitmap has moved the raster position by
    // (32, 32).
    glRasterPos3dv(segment);
    glBitmap(32, 32, 15.0f, 16.0f, 32.0f, 32.0f, kOutlineBitmap.data());
    glColor3ub(153, 153, 0);
    glRasterPos3dv(segment);
    glBitmap(32, 32, 15.0f, 16.0f, 32.0f, 32.0f, kInnerBitmap.data());
    // Depth testing is on after a marker is drawn, whatever its state was on entry.
    glEnable(GL_DEPTH_TEST);
}

void DrawPolygon(const double* vertices, size_t count, const double normal[3])
{
    glBegin(GL_POLYGON);
    glNormal3dv(normal);
    for (size_t i = 0; i < count; ++i)
        glVertex3dv(vertices + 3 * i);
    glEnd();
}

void DrawPickedPolygon(COpenGLContext* pContext, const double* vertices, size_t count,
                       const double normal[3], const double centre[3])
{
    glPolygonStipple(g_stipplePatterns[kSelectionStipple].data());
    glEnable(GL_POLYGON_STIPPLE);
    glCallList(pContext->m_pickMaterial);
    for (double side : {0.07, -0.07}) {
        std::vector<double> copy(3 * count);
        for (size_t i = 0; i < 3 * count; ++i) {
            const int k = static_cast<int>(i % 3);
            // The shift keeps the copies off the polygon's own plane, where their depths would
            // coincide; it measures 0.07 model units when the normal has unit length.
            copy[i] = centre[k] + 0.9 * (vertices[i] - centre[k]) + side * normal[k];
        }
        DrawPolygon(copy.data(), count, normal);
    }
    glDisable(GL_POLYGON_STIPPLE);
}

void DrawBondCylinder(COpenGLContext* pContext, double x, double y, double z, double radius,
                      double length, const double frame[16], uint32_t color1,
                      const CMaterial* pMaterial1, uint32_t color2, const CMaterial* pMaterial2,
                      int firstPicked, int secondPicked, int picked, int shape)
{
    CGlMatrixScope outer;
    glTranslated(x, y, z);
    glMultMatrixd(frame);
    {
        // This scope ends before the sleeve is drawn, because the sleeve needs the outer frame
        // without the radius and length scale.
        CGlMatrixScope unitBond;
        glScaled(radius, radius, length);
        CDashedTube dashed{};
        const bool hasDashed = DashedTubeFor(shape, dashed);
        const double half = 0.5 * length;
        // The colours alone decide the split: when they are equal the whole bond takes pMaterial1
        // and pMaterial2 is not used.
        if (color1 != color2) {
            SetMaterial(color1, pMaterial1);
            // List 0 is a full round tube that DrawTube and the sleeve use, so it must be skipped
            // here for a bond of shape 0 to appear dashed.
            if (shape != 0)
                glCallList(pContext->m_bondShapeFirstHalf[shape]);
            // The halves use texture coordinates -half..0 and 0..half, which meet at 0, so the
            // stripes run on across the colour change.
            if (hasDashed)
                DrawDashedTube(dashed, 0.0, -half, 0.5, 0.0);
            SetMaterial(color2, pMaterial2);
            if (shape != 0)
                glCallList(pContext->m_bondShapeSecondHalf[shape]);
            if (hasDashed)
                DrawDashedTube(dashed, 0.5, 0.0, 1.0, half);
        } else {
            SetMaterial(color1, pMaterial1);
            if (shape != 0)
                glCallList(pContext->m_bondShape[shape]);
            if (hasDashed)
                DrawDashedTube(dashed, 0.0, -half, 1.0, half);
        }
    }
    if (picked)
        DrawBondSleeve(pContext, radius, length, firstPicked, secondPicked);
}
