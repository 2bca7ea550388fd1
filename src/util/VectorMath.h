#pragma once

// 3-vector arithmetic, normalisation and angles, in single (f) and double (d)
// precision with identical rules.  A vector is three consecutive numbers x, y, z
// (a plane four: a, b, c, d).  Angles are in radians.  Unless a routine says
// otherwise, an output array may be the same as an input.  Routines returning
// int give 1 on success and 0 when a vector was too short to normalise.

#include "util/VectorKernels.h"

float vectorLength3f(const float* v);
double vectorLength3d(const double* v);
float squaredLength3f(const float* v);
double squaredLength3d(const double* v);
float dotProduct3f(const float* a, const float* b);
double dotProduct3d(const double* a, const double* b);
void crossProduct3f(const float* a, const float* b, float* out);
void crossProduct3d(const double* a, const double* b, double* out);
void addVector3f(const float* a, const float* b, float* out);
void addVector3d(const double* a, const double* b, double* out);
void subtractVector3f(const float* a, const float* b, float* out);
void subtractVector3d(const double* a, const double* b, double* out);
void scaleVector3f(float factor, const float* v, float* out);
void scaleVector3d(double factor, const double* v, double* out);
// Flips the sign of each component in place (0 becomes -0).
void negateVector3f(float* v);
void negateVector3d(double* v);
float distance3f(const float* a, const float* b);
double distance3d(const double* a, const double* b);
float squaredDistance3f(const float* a, const float* b);
double squaredDistance3d(const double* a, const double* b);

// Scales v to unit length in place.  A zero vector is left unchanged (0); a
// vector shorter than 1e-12 becomes (0, 0, 0) (0).  Components above 1000 are
// divided down first so that the squares cannot overflow.
int normalizeVector3f(float* v);
int normalizeVector3d(double* v);
// normalizeVector3 for a v whose vectorLength3 the caller already has: the
// same result bit for bit, without computing the length a second time.
inline int normalizeVector3fOfLength(float* v, float length)
{
    return DivideByKnownLength3(v, length) ? 1 : normalizeVector3f(v);
}
inline int normalizeVector3dOfLength(double* v, double length)
{
    return DivideByKnownLength3(v, length) ? 1 : normalizeVector3d(v);
}
// A plane (a, b, c, d) divided by the length of (a, b, c), by the same rules.
int normalizeVector4f(float* plane);
int normalizeVector4d(double* plane);
// v divided by its length; a length below the tolerance makes it (0, 0, 0).
int normalizeVector3fTol(float* v, float tolerance);
int normalizeVector3dTol(double* v, double tolerance);
// out = unit(a x b); the result is that of the normalisation.
int unitNormal3f(const float* a, const float* b, float* out);
int unitNormal3d(const double* a, const double* b, double* out);
// A unit vector perpendicular to v: unit((1,0,0) x v), or unit((0,1,0) x v)
// when v lies along x.  A zero v gives (0, 0, 0) and 0.
int perpendicularVector3f(const float* v, float* out);
int perpendicularVector3d(const double* v, double* out);
// Signed distance of p from the plane through q with the given normal (any length).
float planeSeparation3f(const float* p, const float* q, const float* normal);
double planeSeparation3d(const double* p, const double* q, const double* normal);

// Angle between a and b in [0, pi].
float vectorAngle3f(const float* a, const float* b);
double vectorAngle3d(const double* a, const double* b);
// The same, computed on normalised copies of a and b.
float unitVectorAngle3f(const float* a, const float* b);
double unitVectorAngle3d(const double* a, const double* b);
// Angle a-b-c at b.
float pointAngle3f(const float* a, const float* b, const float* c);
double pointAngle3d(const double* a, const double* b, const double* c);
// Signed dihedral angle a-b-c-d in (-pi, pi]; 0 for collinear points.
float dihedralAngle3f(const float* a, const float* b, const float* c, const float* d);
double dihedralAngle3d(const double* a, const double* b, const double* c, const double* d);
