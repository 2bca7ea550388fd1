#pragma once

// 3x3 and 4x4 matrix routines in single (f) and double (d) precision.  A 3x3
// matrix is nine numbers m[0..8], a 4x4 matrix sixteen numbers m[0..15] in the
// column-major order of OpenGL: m[12..14] hold the translation.  Angles are in
// radians.  An output may be the same array as an input unless a routine says
// otherwise.

// out[3i+j] = sum over k of a[3i+k] * b[3k+j].
void multiplyMatrices3f(const float* a, const float* b, float* out);
void multiplyMatrices3d(const double* a, const double* b, double* out);
// out[4i+j] = sum over k of a[4i+k] * b[4k+j].
void multiplyMatrices4f(const float* a, const float* b, float* out);
void multiplyMatrices4d(const double* a, const double* b, double* out);
void multiplyMatrices4mixed(const double* a, const float* b, float* out);
// In place: m[4i+j] becomes the sum over k of b[4i+k] * m[4k+j].
void multiplyMatrix4f(float* m, const float* b);
void multiplyMatrix4d(double* m, const double* b);

// out[j] = sum over i of v[i] * m[3i+j].
void transformVector3f(const float* v, const float* m, float* out);
void transformVector3d(const double* v, const double* m, double* out);
// The point p (x, y, z) through the 4x4 m with the perspective division; out has 3 numbers.
void transformPoint4f(const float* p, const float* m, float* out);
void transformPoint4d(const double* p, const double* m, double* out);
// The homogeneous point (x, y, z, w) through m; out has 4 numbers, its w set to 1.
void transformHomogeneous4f(const float* p, const float* m, float* out);
void transformHomogeneous4d(const double* p, const double* m, double* out);

void transposeMatrix3f(const float* src, float* dst);
void transposeMatrix3d(const double* src, double* dst);
void transposeMatrix4f(const float* src, float* dst);
void transposeMatrix4d(const double* src, double* dst);
void identityMatrix4f(float* m);
void identityMatrix4d(double* m);
void copyMatrix3f(float* dst, const float* src);
void copyMatrix3d(double* dst, const double* src);
void copyMatrix4f(float* dst, const float* src);
void copyMatrix4d(double* dst, const double* src);
void convertMatrix3dTo3f(const double* src, float* dst);
void convertMatrix3fTo3d(const float* src, double* dst);
void convertMatrix4dTo4f(const double* src, float* dst);
void convertMatrix4fTo4d(const float* src, double* dst);

// Post-multiplies m by a translation: m[12+r] += m[r]x + m[4+r]y + m[8+r]z.
void translateMatrix4f(float* m, float x, float y, float z);
void translateMatrix4d(double* m, double x, double y, double z);
// Scales the first three columns of m by x, y and z.
void scaleMatrix4f(float* m, float x, float y, float z);
void scaleMatrix4d(double* m, double x, double y, double z);

// Rotation by angle about the unit axis (axis[0..2]).
void rotationMatrix3f(float* m, float angle, const float* axis);
void rotationMatrix3d(double* m, double angle, const double* axis);
void rotationMatrix4f(float* m, float angle, const float* axis);
void rotationMatrix4d(double* m, double angle, const double* axis);
// Rotation by angle about the coordinate axis 'x', 'y' or 'z'; any other letter
// gives the identity.
void axisRotationMatrix3f(float* m, float angle, char axis);
void axisRotationMatrix3d(double* m, double angle, char axis);
void axisRotationMatrix4f(float* m, float angle, char axis);
void axisRotationMatrix4d(double* m, double angle, char axis);

// The window transform of a viewport at (x, y) of width by height pixels.
void makeViewportMatrix(double* m, int x, int y, int width, int height);

// out = inverse of m: 1, or 0 when m is singular to working precision (judged
// by its condition once rows and columns are scaled, so the size of its
// entries alone never decides).  m is overwritten by its LU decomposition; out
// may be m, which then holds the inverse.
[[nodiscard]] int invertMatrix4d(double* m, double* out);
// Crout LU decomposition with partial pivoting and implicit row scaling of the
// row-major n x n matrix a, in place.  pivot receives n row indices, parity +1
// or -1.  0 for a row of zeros or a matrix singular to working precision (the
// rule of invertMatrix4d); a zero pivot is replaced by 1e-20.
[[nodiscard]] int luDecompose(double* a, int n, int* pivot, int* parity);
// Solves lu x = b for the decomposition of luDecompose; x replaces b.
void luBackSubstitute(const double* lu, int n, const int* pivot, double* b);
