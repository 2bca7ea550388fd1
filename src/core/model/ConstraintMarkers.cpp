/*
 * Draws the constraint markers in immediate-mode OpenGL. Each marker turns lighting off for its
 * lines, opens a matrix scope, translates to the apex or the middle of the line, and multiplies in
 * a rotation so that the solid part can be built from fixed local coordinates with lighting on
 * again. Points drawn before the translation are in model coordinates and those after it are
 * offsets, so moving a call across that step displaces it.
 */
#include "core/model/ConstraintMarkers.h"

#include "core/model/Constraint.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/GL.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/Preferences.h"
#include "util/MatrixMath.h"
#include "util/VectorMath.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kZ[3] = {0.0, 0.0, 1.0};
constexpr double kX[3] = {1.0, 0.0, 0.0};

void Line(const double a[3], const double b[3])
{
    glBegin(GL_LINES);
    glVertex3dv(a);
    glVertex3dv(b);
    glEnd();
}

void Identity(double m[16])
{
    identityMatrix4d(m);
}

// The rotation (4 x 4, as the math layer writes it) turning the unit vector
// `from` onto the unit vector `to`: about from x to by their angle.  Parallel
// vectors need none; opposite ones a half turn about `fallbackAxis`.  Answers
// false for the parallel case, where m is the identity.
bool RotationOnto(const double from[3], const double to[3], const double fallbackAxis[3],
                  double m[16])
{
    double axis[3];
    crossProduct3d(from, to, axis);
    // The cross product vanishes for parallel and opposite vectors alike, so normalizing fails and
    // the sign of the dot product must tell them apart: (0, 0, -1) onto (0, 0, 1) gives -1 and a
    // half turn.
    if (normalizeVector3d(axis)) {
        rotationMatrix4d(m, vectorAngle3d(from, to), axis);
        return true;
    }
    if (dotProduct3d(from, to) < 0.0) {
        rotationMatrix4d(m, kPi, fallbackAxis);
        return true;
    }
    Identity(m);
    return false;
}

void Apply(const double m[16], const double v[3], double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = m[4 * i] * v[0] + m[4 * i + 1] * v[1] + m[4 * i + 2] * v[2];
}

void Scaled(const double origin[3], double k, const double v[3], double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = origin[i] + k * v[i];
}

void Blade(const double normal[3], const double inner[2], const double outer[2])
{
    glBegin(GL_TRIANGLE_STRIP);
    glNormal3dv(normal);
    glVertex3d(inner[0], inner[1], 0.105);
    glVertex3d(inner[0], inner[1], -0.105);
    glVertex3d(outer[0], outer[1], 0.105);
    glVertex3d(outer[0], outer[1], -0.105);
    glEnd();
}

// The arc across an angle and the disk at the vertex, in the frame the two
// rotations make at the current origin: the arc starts at 90 degrees and
// turns by -angle.
void ArcAndDisk(const double r1[16], const double r2[16], double arcRadius, double angleRadians,
                double diskRadius)
{
    COpenGLContext* pContext = g_pCurrentGLContext;
    glMultMatrixd(r2);
    glMultMatrixd(r1);
    DrawArc(pContext, arcRadius, 90.0, -angleRadians * 180.0 / kPi);
    glEnable(GL_LIGHTING);
    DrawDisk(pContext, diskRadius);
}

// R2: the turn of the arm u onto X1 (R1 applied to X).
void ArmRotation(const double r1[16], const double u[3], double r2[16])
{
    double x1[3];
    Apply(r1, kX, x1);
    RotationOnto(u, x1, kZ, r2);
}

} // namespace

void DrawDistanceMarker(const CConstraint&, const double p[3], const double q[3])
{
    glDisable(GL_LIGHTING);
    Line(p, q);
    double d[3], rotation[16];
    subtractVector3d(p, q, d);
    normalizeVector3d(d);
    RotationOnto(d, kZ, kX, rotation);
    const double reach = GetPreferences().m_bondRadius + 0.1;
    CGlMatrixScope scope;
    glTranslated(0.5 * (p[0] + q[0]), 0.5 * (p[1] + q[1]), 0.5 * (p[2] + q[2]));
    glMultMatrixd(rotation);
    glEnable(GL_LIGHTING);
    // The blades stand at 0, 120 and 240 degrees about local z: cos 120 = -0.5 and sin 120 =
    // 0.866. Each normal is perpendicular to its blade, as 0.866 * -0.5 + 0.5 * 0.866 = 0.
    const double normals[3][3] = {{0, -1, 0}, {0.866, 0.5, 0}, {-0.866, 0.5, 0}};
    const double inner[3][2] = {{0.03, 0}, {-0.015, 0.026}, {-0.015, -0.026}};
    const double outer[3][2] = {
        {reach, 0}, {-0.5 * reach, 0.866 * reach}, {-0.5 * reach, -0.866 * reach}};
    for (int i = 0; i < 3; ++i)
        Blade(normals[i], inner[i], outer[i]);
}

void DrawAngleMarker(const CConstraint&, const double p[3], const double apex[3], const double q[3],
                     double r)
{
    glDisable(GL_LIGHTING);
    double u[3], v[3], n[3];
    subtractVector3d(p, apex, u);
    subtractVector3d(q, apex, v);
    normalizeVector3d(u);
    normalizeVector3d(v);
    crossProduct3d(u, v, n);
    normalizeVector3d(n);
    double r1[16], r2[16];
    RotationOnto(n, kZ, kX, r1);
    ArmRotation(r1, u, r2);
    const double origin[3] = {0.0, 0.0, 0.0};
    double armU[3], armV[3], up[3], down[3];
    // With r = 0.225 the arms end at 0.395, the arc has radius 0.345 and the disk 0.225, so the
    // arms reach 0.05 past the arc.
    Scaled(origin, r + 0.17, u, armU);
    Scaled(origin, r + 0.17, v, armV);
    Scaled(origin, r, n, up);
    Scaled(origin, -r, n, down);
    CGlMatrixScope scope;
    glTranslated(apex[0], apex[1], apex[2]);
    // The arms are unrotated offsets from the apex, so they are drawn after the translation but
    // before ArcAndDisk multiplies in its rotations.
    Line(origin, armU);
    Line(origin, armV);
    Line(up, down);
    ArcAndDisk(r1, r2, r + 0.12, vectorAngle3d(u, v), r);
}

void DrawDihedralMarker(const CConstraint&, const double p[3], const double q[3], const double r[3],
                        const double s[3])
{
    const double a = GetPreferences().m_bondRadius + 0.05;
    const double m = a + 0.12;
    glDisable(GL_LIGHTING);
    double e[3], u[3], v[3], mid[3];
    subtractVector3d(q, r, e);
    normalizeVector3d(e);
    // Each arm: the unit direction from the axis toward its outer atom.
    auto arm = [&e](const double from[3], const double to[3], double out[3]) {
        double w[3], along[3];
        subtractVector3d(from, to, w);
        normalizeVector3d(w);
        scaleVector3d(dotProduct3d(w, e), e, along);
        // w points from the outer atom to the axis, so subtracting it turns the result outward,
        // and along cancels the part parallel to e. With e = (0, 0, 1) and w = (-0.6, 0, 0.8) this
        // leaves (0.6, 0, 0), normalized to (1, 0, 0).
        subtractVector3d(along, w, out);
        normalizeVector3d(out);
    };
    arm(q, p, u);
    arm(r, s, v);
    for (int i = 0; i < 3; ++i)
        mid[i] = 0.5 * (q[i] + r[i]);
    double r1[16], r2[16];
    RotationOnto(e, kZ, kX, r1);
    ArmRotation(r1, u, r2);
    double endU[3], endV[3];
    // These ends are absolute points around mid, for lines drawn before the translation.
    Scaled(mid, m, u, endU);
    Scaled(mid, m, v, endV);
    Line(q, r);
    Line(endU, r);
    Line(endV, q);
    const double origin[3] = {0.0, 0.0, 0.0};
    double armU[3], armV[3];
    Scaled(origin, a + 0.17, u, armU);
    Scaled(origin, a + 0.17, v, armV);
    CGlMatrixScope scope;
    glTranslated(mid[0], mid[1], mid[2]);
    Line(origin, armU);
    Line(origin, armV);
    ArcAndDisk(r1, r2, m, dihedralAngle3d(p, q, r, s), a);
}

void DrawNOEMarker(const CConstraint& constraint, const double p[3], const double q[3])
{
    const double c = GetPreferences().m_bondRadius + 0.08;
    glDisable(GL_LIGHTING);
    Line(p, q);
    double e1[3], e2[3], e3[3];
    subtractVector3d(p, q, e1);
    normalizeVector3d(e1);
    crossProduct3d(e1, kZ, e2);
    // A line along z has no cross product with kZ, so kX takes over; for e1 = (0, 0, 1) that gives
    // e2 = (0, 1, 0).
    if (!normalizeVector3d(e2)) {
        crossProduct3d(e1, kX, e2);
        normalizeVector3d(e2);
    }
    crossProduct3d(e1, e2, e3);
    // OpenGL reads the array by columns, so local x maps to e1, the direction of the line.
    const double frame[16] = {e1[0], e1[1], e1[2], 0, e2[0], e2[1], e2[2], 0,
                              e3[0], e3[1], e3[2], 0, 0,     0,     0,     1};
    CGlMatrixScope scope;
    glTranslated(0.5 * (p[0] + q[0]), 0.5 * (p[1] + q[1]), 0.5 * (p[2] + q[2]));
    glMultMatrixd(frame);
    // The turn of about 45 degrees is about local z, that is e3, which is perpendicular to the
    // line, so a distance over the target tilts the ribbon's axis off the line; an equal distance
    // does not.
    if (distance3d(p, q) > constraint.m_value)
        glRotated(0.785 * 180.0 / kPi, 0.0, 0.0, 1.0);
    glEnable(GL_LIGHTING);
    // The normals point in toward the ribbon's axis, so the outer face needs two-sided lighting.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glBegin(GL_TRIANGLE_STRIP);
    // The ribbon spans x from -0.4 to about 0.393 whatever the distance between the points. The
    // last vertex pair has t = 99 * 0.2221 = 21.99 radians, or 3.5 turns; one turn advances x by
    // about 0.198, so the 0.1 wide windings leave gaps.
    double x = -0.4, t = 0.0;
    for (int step = 0; step < 100; ++step) {
        const double cy = c * std::cos(t), cz = c * std::sin(t);
        glNormal3d(0.0, -cy, -cz);
        glVertex3d(x, cy, cz);
        glVertex3d(x + 0.1, cy, cz);
        x += 0.007;
        t += 0.2221;
    }
    glEnd();
}
