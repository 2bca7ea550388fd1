/*
 * Draws ribbon sections as curved surfaces with OpenGL evaluators. DrawFlatSegment turns one
 * section into a single patch, and DrawSlabSegment builds a solid band from four such patches,
 * shifted along the corner normals, plus flat caps. Both take their normals from NormalsOf.
 */
#include "core/model/Residue.h"
#include "core/model/ResidueDrawing.h"

namespace {
constexpr double kArm = 0.33; // control-point distance along the tangents

// The length-h copy of v; zero stays zero.
Vec3 Scaled(const Vec3& v, double h)
{
    return h * Unit(v);
}

void Vertex(const Vec3& p)
{
    glVertex3d(p[0], p[1], p[2]);
}

void Cap(const Vec3& normal, const Vec3& p, const Vec3& q, const Vec3& r, const Vec3& s)
{
    // The corners must follow the outline in order, because the polygon joins them as given.
    glBegin(GL_POLYGON);
    glNormal3d(normal[0], normal[1], normal[2]);
    Vertex(p);
    Vertex(q);
    Vertex(r);
    Vertex(s);
    glEnd();
}

// The corner normals of a section: d0 x Ta0, d0 x Tb0, Ta1 x d1, Tb1 x d1.
struct CCornerNormals
{
    Vec3 a0, b0, a1, b1;
};

CCornerNormals NormalsOf(const CRibbonSection& s)
{
    const Vec3 d0 = s.a0 - s.b0;
    const Vec3 d1 = s.a1 - s.b1;
    // The factors are swapped at the end because the tangents point out of the section at both
    // ends. With the chain along +x and d along +y, Ta0 is -x and Ta1 is +x, and both products
    // give +z.
    return {Cross(d0, s.ta0), Cross(d0, s.tb0), Cross(s.ta1, d1), Cross(s.tb1, d1)};
}
} // namespace

void CResidue::DrawFlatSegment(const CRibbonSection& s, int i1, int i2)
{
    const CCornerNormals n = NormalsOf(s);
    double points[2][4][3];
    const Vec3 edges[2][4] = {{s.a0, s.a0 - kArm * s.ta0, s.a1 - kArm * s.ta1, s.a1},
                              {s.b0, s.b0 - kArm * s.tb0, s.b1 - kArm * s.tb1, s.b1}};
    for (int v = 0; v < 2; ++v)
        for (int u = 0; u < 4; ++u)
            for (int k = 0; k < 3; ++k)
                points[v][u][k] = edges[v][u][k];
    double normals[2][2][3];
    const Vec3 corners[2][2] = {{n.a0, n.a1}, {n.b0, n.b1}};
    for (int v = 0; v < 2; ++v)
        for (int u = 0; u < 2; ++u)
            for (int k = 0; k < 3; ++k)
                normals[v][u][k] = corners[v][u][k];
    CGLAttribScope evaluators(GL_EVAL_BIT | GL_ENABLE_BIT);
    // The strides follow the array layout: 3 doubles to the next control point along the chain, 12
    // to the other edge. The normals have two points per edge, hence 6.
    glMap2d(GL_MAP2_VERTEX_3, 0.0, 1.0, 3, 4, 0.0, 1.0, 12, 2, &points[0][0][0]);
    glMap2d(GL_MAP2_NORMAL, 0.0, 1.0, 3, 2, 0.0, 1.0, 6, 2, &normals[0][0][0]);
    glEnable(GL_MAP2_VERTEX_3);
    glEnable(GL_MAP2_NORMAL);
    glMapGrid2d(kRibbonSteps, 0.0, 1.0, 1, 0.0, 1.0);
    // The grid stays at 15 steps whatever the range, so parts drawn as 0 to 7 and 7 to 15 meet at
    // the same points.
    glEvalMesh2(GL_FILL, i1, i2, 0, 1);
}

void CResidue::DrawSlabSegment(const CRibbonSection& s, int i1, int i2, int capKind,
                               double thickness)
{
    // Each face moves by half: a thickness of 0.4 shifts one by 0.2 along the normal and the other
    // by 0.2 against it.
    const double h = thickness / 2.0;
    const CCornerNormals raw = NormalsOf(s);
    const CCornerNormals n = {Scaled(raw.a0, h), Scaled(raw.b0, h), Scaled(raw.a1, h),
                              Scaled(raw.b1, h)};
    const Vec3 ua0 = s.a0 + n.a0, ub0 = s.b0 + n.b0, ua1 = s.a1 + n.a1, ub1 = s.b1 + n.b1;
    const Vec3 la0 = s.a0 - n.a0, lb0 = s.b0 - n.b0, la1 = s.a1 - n.a1, lb1 = s.b1 - n.b1;
    DrawFlatSegment({ua0, ub0, ua1, ub1, s.ta0, s.tb0, s.ta1, s.tb1}, i1, i2);
    DrawFlatSegment({la0, lb0, la1, lb1, s.ta0, s.tb0, s.ta1, s.tb1}, i1, i2);
    // The side walls join the lower to the upper copy of one edge, so both of their edges take
    // that edge's tangents.
    DrawFlatSegment({la0, ua0, la1, ua1, s.ta0, s.ta0, s.ta1, s.ta1}, i1, i2);
    DrawFlatSegment({lb0, ub0, lb1, ub1, s.tb0, s.tb0, s.tb1, s.tb1}, i1, i2);
    // Caps sit at the ends of the section, not at i1 or i2. A section split at step 7 needs kind 1
    // for the first part and 2 for the second.
    if (capKind == 0 || capKind == 2)
        Cap(-1.0 * s.ta1, la1, lb1, ub1, ua1);
    if (capKind == 0 || capKind == 1)
        Cap(s.ta0, la0, lb0, ub0, ua0);
}
