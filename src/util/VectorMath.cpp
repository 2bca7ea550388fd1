/*
 * Computes lengths, unit vectors, plane distances and angles of 3-vectors, with one template per
 * rule and thin float and double functions on top. Basic products come from VectorKernels.h, so
 * inline users of those kernels and callers of these functions share the arithmetic. Normalize is
 * the base for much of the rest: normals, perpendiculars, plane separations and the angle routines
 * for points build on it and inherit its limits for short vectors. No state is kept between calls.
 */
#include "util/VectorMath.h"

#include "util/VectorKernels.h"

#include <cmath>

namespace {

// Divides the first `count` numbers of v by the length of its first three.
template <typename T> int Normalize(T* v, int count)
{
    // Only the first three numbers are compared, also for a plane, whose fourth number is not part
    // of the length.
    int largest = 0;
    for (int i = 1; i < 3; ++i) {
        if (std::fabs(v[i]) > std::fabs(v[largest]))
            largest = i;
    }
    const T magnitude = std::fabs(v[largest]);
    // Dividing all count numbers by the same value keeps a plane's fourth number in proportion.
    // (3000, 4000, 0) becomes (0.75, 1, 0), whose length 1.25 leads to (0.6, 0.8, 0). In float, a
    // component of 1e20 would otherwise overflow when squared.
    if (magnitude > T(1000)) {
        for (int i = 0; i < count; ++i)
            v[i] /= magnitude;
    }
    // Leaves v untouched, so a plane with a zero normal keeps its fourth number, unlike the short
    // case below, which clears it.
    if (magnitude == T(0))
        return 0;
    const T length = VectorLength3(v);
    if (length < T(1e-12)) {
        for (int i = 0; i < count; ++i)
            v[i] = T(0);
        return 0;
    }
    for (int i = 0; i < count; ++i)
        v[i] /= length;
    return 1;
}

template <typename T> int NormalizeTol(T* v, T tolerance)
{
    // Takes the length directly, without the scaling step of Normalize. The comparison is strict:
    // a length equal to the tolerance is still divided out, and a zero vector is caught only by a
    // tolerance above 0.
    const T length = VectorLength3(v);
    if (length < tolerance) {
        v[0] = v[1] = v[2] = T(0);
        return 0;
    }
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
    return 1;
}

template <typename T> int UnitNormal(const T* a, const T* b, T* out)
{
    // The short-vector limit applies to the cross product, whose length is |a| |b| sin(angle).
    // Parallel inputs fail, but so do very short ones: two perpendicular vectors of length 1e-7
    // give 1e-14, below 1e-12.
    CrossProduct3(a, b, out);
    return Normalize(out, 3);
}

template <typename T> int Perpendicular(const T* v, T* out)
{
    // The copy leaves v unchanged and lets out be v. Normalising first makes the choice of axis
    // depend on direction and not on length.
    T unit[3] = {v[0], v[1], v[2]};
    if (!Normalize(unit, 3)) {
        out[0] = out[1] = out[2] = T(0);
        return 0;
    }
    // The product is (0, -z, y) of the unit vector: v = (0, 0, 5) gives (0, -1, 0).
    const T xAxis[3] = {T(1), T(0), T(0)};
    if (UnitNormal(xAxis, unit, out))
        return 1;
    // Reached when v lies along x, where the product with the y axis has a length of about 1, so
    // its result need not be checked. v = (2, 0, 0) gives (0, 0, -1).
    const T yAxis[3] = {T(0), T(1), T(0)};
    UnitNormal(yAxis, unit, out);
    return 1;
}

template <typename T> T PlaneSeparation(const T* p, const T* q, const T* normal)
{
    // Works on a copy, as the caller's normal is const. The result is positive on the side the
    // normal points to: p = (0, 0, 5), q = (0, 0, 2) and normal (0, 0, 10) give 3. A zero normal
    // stays zero and gives 0.
    T unit[3] = {normal[0], normal[1], normal[2]};
    Normalize(unit, 3);
    T diff[3];
    SubtractVector3(p, q, diff);
    return DotProduct3(diff, unit);
}

template <typename T> T Angle(const T* a, const T* b)
{
    T cross[3];
    CrossProduct3(a, b, cross);
    // Both arguments carry the factor |a| |b|, so the inputs need not be unit vectors. Unlike an
    // arc cosine, this stays accurate near 0 and pi and needs no clamping; a cross length is not
    // negative, which keeps the angle in [0, pi].
    return std::atan2(VectorLength3(cross), DotProduct3(a, b));
}

template <typename T> T UnitAngle(const T* a, const T* b)
{
    // Unit copies keep the products in Angle from overflowing for long vectors.
    T ua[3] = {a[0], a[1], a[2]};
    T ub[3] = {b[0], b[1], b[2]};
    Normalize(ua, 3);
    Normalize(ub, 3);
    return Angle(ua, ub);
}

template <typename T> T PointAngle(const T* a, const T* b, const T* c)
{
    T u[3];
    T w[3];
    // Both arms start at b, the vertex.
    SubtractVector3(a, b, u);
    SubtractVector3(c, b, w);
    Normalize(u, 3);
    Normalize(w, 3);
    return Angle(u, w);
}

template <typename T> T Dihedral(const T* a, const T* b, const T* c, const T* d)
{
    T p[3];
    T q[3];
    T n[3];
    // n is the normal of the plane a, b, c, and k below that of b, c, d. Both are built from arms
    // leaving the central bond's ends, so a and d on the same side give equal normals and angle 0.
    SubtractVector3(a, b, p);
    SubtractVector3(c, b, q);
    Normalize(p, 3);
    Normalize(q, 3);
    UnitNormal(p, q, n);

    T r[3];
    T s[3];
    T k[3];
    SubtractVector3(b, c, r);
    SubtractVector3(d, c, s);
    Normalize(r, 3);
    Normalize(s, 3);
    UnitNormal(r, s, k);

    T m[3];
    // m is parallel to the bond b-c, and its direction along or against q gives the sign. With a =
    // (0, 1, 0), b at the origin, c = (1, 0, 0) and d = (1, 0, 1), n is (0, 0, -1), k is (0, 1, 0)
    // and m is (1, 0, 0): the result is +pi/2. Moving d to (1, 0, -1) gives -pi/2.
    CrossProduct3(n, k, m);
    // Must come before m is normalised, since its length is the sine of the angle.
    const T angle = std::atan2(VectorLength3(m), DotProduct3(n, k));
    Normalize(m, 3);
    // For parallel normals m is zero and the test passes, so a flat trans arrangement yields pi
    // and not -pi.
    return DotProduct3(q, m) >= T(0) ? angle : -angle;
}

} // namespace

float vectorLength3f(const float* v)
{
    return VectorLength3(v);
}
double vectorLength3d(const double* v)
{
    return VectorLength3(v);
}
// Spares the square root when lengths are only compared with each other or with a squared limit.
float squaredLength3f(const float* v)
{
    return DotProduct3(v, v);
}
double squaredLength3d(const double* v)
{
    return DotProduct3(v, v);
}
float dotProduct3f(const float* a, const float* b)
{
    return DotProduct3(a, b);
}
double dotProduct3d(const double* a, const double* b)
{
    return DotProduct3(a, b);
}
void crossProduct3f(const float* a, const float* b, float* out)
{
    CrossProduct3(a, b, out);
}
void crossProduct3d(const double* a, const double* b, double* out)
{
    CrossProduct3(a, b, out);
}

void addVector3f(const float* a, const float* b, float* out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] + b[i];
}
void addVector3d(const double* a, const double* b, double* out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] + b[i];
}
void subtractVector3f(const float* a, const float* b, float* out)
{
    SubtractVector3(a, b, out);
}
void subtractVector3d(const double* a, const double* b, double* out)
{
    SubtractVector3(a, b, out);
}
void scaleVector3f(float factor, const float* v, float* out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = factor * v[i];
}
void scaleVector3d(double factor, const double* v, double* out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = factor * v[i];
}
void negateVector3f(float* v)
{
    for (int i = 0; i < 3; ++i)
        v[i] = -v[i];
}
void negateVector3d(double* v)
{
    for (int i = 0; i < 3; ++i)
        v[i] = -v[i];
}

float distance3f(const float* a, const float* b)
{
    return std::sqrt(squaredDistance3f(a, b));
}
double distance3d(const double* a, const double* b)
{
    return std::sqrt(squaredDistance3d(a, b));
}
float squaredDistance3f(const float* a, const float* b)
{
    float diff[3];
    SubtractVector3(a, b, diff);
    return DotProduct3(diff, diff);
}
double squaredDistance3d(const double* a, const double* b)
{
    double diff[3];
    SubtractVector3(a, b, diff);
    return DotProduct3(diff, diff);
}

int normalizeVector3f(float* v)
{
    return Normalize(v, 3);
}
int normalizeVector3d(double* v)
{
    return Normalize(v, 3);
}
// The count of 4 divides the fourth number too, so the plane stays the same: (0, 0, 2, 6) becomes
// (0, 0, 1, 3).
int normalizeVector4f(float* plane)
{
    return Normalize(plane, 4);
}
int normalizeVector4d(double* plane)
{
    return Normalize(plane, 4);
}
int normalizeVector3fTol(float* v, float tolerance)
{
    return NormalizeTol(v, tolerance);
}
int normalizeVector3dTol(double* v, double tolerance)
{
    return NormalizeTol(v, tolerance);
}
// out receives the raw cross product first and is then normalised in place, so it is written even
// when 0 is returned.
int unitNormal3f(const float* a, const float* b, float* out)
{
    return UnitNormal(a, b, out);
}
int unitNormal3d(const double* a, const double* b, double* out)
{
    return UnitNormal(a, b, out);
}
int perpendicularVector3f(const float* v, float* out)
{
    return Perpendicular(v, out);
}
int perpendicularVector3d(const double* v, double* out)
{
    return Perpendicular(v, out);
}
float planeSeparation3f(const float* p, const float* q, const float* normal)
{
    return PlaneSeparation(p, q, normal);
}
double planeSeparation3d(const double* p, const double* q, const double* normal)
{
    return PlaneSeparation(p, q, normal);
}

// Uses a and b as given; unitVectorAngle3f is the variant for components large enough to overflow
// in products.
float vectorAngle3f(const float* a, const float* b)
{
    return Angle(a, b);
}
double vectorAngle3d(const double* a, const double* b)
{
    return Angle(a, b);
}
float unitVectorAngle3f(const float* a, const float* b)
{
    return UnitAngle(a, b);
}
double unitVectorAngle3d(const double* a, const double* b)
{
    return UnitAngle(a, b);
}
float pointAngle3f(const float* a, const float* b, const float* c)
{
    return PointAngle(a, b, c);
}
double pointAngle3d(const double* a, const double* b, const double* c)
{
    return PointAngle(a, b, c);
}
float dihedralAngle3f(const float* a, const float* b, const float* c, const float* d)
{
    return Dihedral(a, b, c, d);
}
double dihedralAngle3d(const double* a, const double* b, const double* c, const double* d)
{
    return Dihedral(a, b, c, d);
}
