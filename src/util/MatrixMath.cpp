/*
 * Does small-matrix arithmetic on flat arrays, plus LU factoring, solving and inversion. Templates
 * in the unnamed namespace hold the shared formulas; the public functions after them fix the
 * number type, the size or the row stride and pass their arguments on. Inversion has an order to
 * keep: Decompose overwrites the matrix with its factors, ScaledReciprocalCondition judges these
 * against a copy taken beforehand, and luBackSubstitute then solves for one column at a time. No
 * state is kept between calls.
 */
#include "util/MatrixMath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Results go through a temporary so that an output may alias an input.
template <typename A, typename B, typename T>
void MultiplySquare(const A* a, const B* b, T* out, int n)
{
    // Sixteen entries hold the largest case, so n may not exceed 4.
    T result[16];
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // The sum has the type of the product: with a double a and a float b it gathers in
            // double, and rounding to T happens once per entry, at the cast below.
            decltype(a[0] * b[0]) sum = 0;
            for (int k = 0; k < n; ++k)
                sum += a[n * i + k] * b[n * k + j];
            result[n * i + j] = static_cast<T>(sum);
        }
    }
    // Copying starts after the last sum, since multiplyMatrix4f and multiplyMatrix4d pass one
    // array as both b and out.
    for (int i = 0; i < n * n; ++i)
        out[i] = result[i];
}

template <typename T> void TransformVector(const T* v, const T* m, T* out)
{
    // v acts as a row vector: result[0] is v[0] m[0] + v[1] m[3] + v[2] m[6]. The temporary lets
    // out be v.
    T result[3];
    for (int j = 0; j < 3; ++j)
        result[j] = v[0] * m[j] + v[1] * m[3 + j] + v[2] * m[6 + j];
    for (int j = 0; j < 3; ++j)
        out[j] = result[j];
}

// w is the homogeneous coordinate of the input point.
template <typename T> void TransformPoint(const T* p, T w, const T* m, T* out)
{
    // The coordinates and outW are taken before the loop writes out, so out may be p.
    const T x = p[0];
    const T y = p[1];
    const T z = p[2];
    // Entries 3, 7, 11 and 15 are the bottom row of the column-major matrix. When they are 0, 0,
    // 0, 1 and w is 1, outW is 1 and the division changes nothing.
    const T outW = m[15] * w + x * m[3] + y * m[7] + z * m[11];
    for (int r = 0; r < 3; ++r)
        out[r] = (m[12 + r] * w + x * m[r] + y * m[4 + r] + z * m[8 + r]) / outW;
}

template <typename T> void Transpose(const T* src, T* dst, int n)
{
    // Without the temporary, transposing onto itself would lose entries: for n = 3, src[1] would
    // go to place 3 before src[3] had been read.
    T result[16];
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            result[n * j + i] = src[n * i + j];
    }
    for (int i = 0; i < n * n; ++i)
        dst[i] = result[i];
}

template <typename S, typename D> void Copy(const S* src, D* dst, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<D>(src[i]);
}

template <typename T> void Identity4(T* m)
{
    // In a 4x4 array the diagonal sits at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? T(1) : T(0);
}

template <typename T> void Translate4(T* m, T x, T y, T z)
{
    // The last column is written and the first three are read, so no temporary is needed. Row 3 is
    // included for matrices with a perspective row: m[15] grows by m[3] x + m[7] y + m[11] z.
    for (int r = 0; r < 4; ++r)
        m[12 + r] += m[r] * x + m[4 + r] * y + m[8 + r] * z;
}

template <typename T> void Scale4(T* m, T x, T y, T z)
{
    // Entries 12 to 15 stay as they are, so a translation already in m is not scaled.
    for (int r = 0; r < 4; ++r) {
        m[r] *= x;
        m[4 + r] *= y;
        m[8 + r] *= z;
    }
}

// Writes a 3x3 block into m with the given row stride (3 or 4).
template <typename T> void StoreBlock(const T (&block)[9], T* m, int stride)
{
    // Block entry 5 (i = 1, j = 2) lands in m[6] with stride 4 and in m[5] with stride 3.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m[stride * i + j] = block[3 * i + j];
    }
    // The block does not cover these seven entries; setting them to the identity's values means m
    // need not be initialised by the caller.
    if (stride == 4) {
        m[3] = m[7] = m[11] = T(0);
        m[12] = m[13] = m[14] = T(0);
        m[15] = T(1);
    }
}

template <typename T> void Rotation(T* m, T angle, const T* axis, int stride)
{
    // The axis-angle (Rodrigues) formula. The axis is used as given, so one that is not of unit
    // length yields a matrix that is no pure rotation. For axis (0, 0, 1) the block reads c, -s,
    // 0, s, c, 0, 0, 0, 1.
    const T c = std::cos(angle);
    const T s = std::sin(angle);
    const T t = T(1) - c;
    const T x = axis[0];
    const T y = axis[1];
    const T z = axis[2];
    const T block[9] = {c + t * x * x,     t * x * y - s * z, t * x * z + s * y,
                        t * x * y + s * z, c + t * y * y,     t * y * z - s * x,
                        t * x * z - s * y, t * y * z + s * x, c + t * z * z};
    StoreBlock(block, m, stride);
}

template <typename T> void AxisRotation(T* m, T angle, char axis, int stride)
{
    const T c = std::cos(angle);
    const T s = std::sin(angle);
    // Starting from the identity, each case replaces four entries, and an unknown letter leaves
    // the identity. For 'z' the block becomes c, s, 0, -s, c, 0, 0, 0, 1, the transpose of what
    // Rotation builds for (0, 0, 1): the same angle turns the opposite way.
    T block[9] = {T(1), T(0), T(0), T(0), T(1), T(0), T(0), T(0), T(1)};
    switch (axis) {
    case 'x':
        block[4] = c;
        block[5] = s;
        block[7] = -s;
        block[8] = c;
        break;
    case 'y':
        block[0] = c;
        block[2] = -s;
        block[6] = s;
        block[8] = c;
        break;
    case 'z':
        block[0] = c;
        block[1] = s;
        block[3] = -s;
        block[4] = c;
        break;
    default:
        break;
    }
    StoreBlock(block, m, stride);
}

// Below this reciprocal condition number, taken after scaling rows and then
// columns to a largest entry of 1, a matrix is singular to working precision:
// rounding in its entries alone could make it exactly singular, and its
// inverse would be meaningless numbers.  The scaling keeps well-conditioned
// matrices with entries of very different sizes invertible.
constexpr double kSingularRcond = 64 * DBL_EPSILON;

// Row factors r and column factors c that scale a to r_i a_ij c_j, every row
// and then every column with a largest entry of 1; false for a zero row.
bool Equilibrate(const double* a, int n, std::vector<double>& r, std::vector<double>& c)
{
    r.assign(static_cast<size_t>(n), 0.0);
    c.assign(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        double largest = 0.0;
        for (int j = 0; j < n; ++j)
            largest = std::max(largest, std::fabs(a[n * i + j]));
        // Tested before the division below; the caller turns false into a reciprocal condition of
        // 0.
        if (largest == 0.0)
            return false;
        r[i] = 1.0 / largest;
    }
    // Columns are measured after row scaling. Rows (100, 1) and (50, 1) get r = 0.01 and 0.02,
    // which gives (1, 0.01) and (1, 0.02); then c = 1 and 50 gives (1, 0.5) and (1, 1). A row's
    // largest entry stays 1, because its column already had 1 as its largest.
    for (int j = 0; j < n; ++j) {
        double largest = 0.0;
        for (int i = 0; i < n; ++i)
            largest = std::max(largest, std::fabs(r[i] * a[n * i + j]));
        if (largest == 0.0)
            return false;
        c[j] = 1.0 / largest;
    }
    return true;
}

// The 1-norm reciprocal condition number of the scaled matrix r_i a_ij c_j,
// from a's LU decomposition: its inverse is c_i^-1 (a^-1)_ij r_j^-1.
double ScaledReciprocalCondition(const double* a, const double* lu, int n, const int* pivot)
{
    std::vector<double> r;
    std::vector<double> c;
    // A zero row or column gives 0, which is below kSingularRcond and so counts as singular.
    if (!Equilibrate(a, n, r, c))
        return 0.0;
    double norm = 0.0;
    double inverseNorm = 0.0;
    std::vector<double> column(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += std::fabs(r[i] * a[n * i + j] * c[j]);
        // The 1-norm is the largest column sum of absolute values, so one pass over j serves both
        // the matrix and its inverse.
        norm = std::max(norm, sum);
        std::fill(column.begin(), column.end(), 0.0);
        // Solving with 1 / r_j in place j gives column j of the inverse already multiplied by
        // r_j^-1; dividing by c_i below completes the scaling. For diag(1e-6, 1), r is (1e6, 1)
        // and c is (1, 1): both norms come out as 1, so the small entry does no harm.
        column[j] = 1.0 / r[j];
        luBackSubstitute(lu, n, pivot, column.data());
        double inverseSum = 0.0;
        for (int i = 0; i < n; ++i)
            inverseSum += std::fabs(column[i] / c[i]);
        inverseNorm = std::max(inverseNorm, inverseSum);
    }
    const double product = norm * inverseNorm;
    // A product that overflowed or is not a number is reported as 0, the singular answer.
    return std::isfinite(product) && product > 0.0 ? 1.0 / product : 0.0;
}

// Crout's method as luDecompose documents it, without the singularity test.
int Decompose(double* a, int n, int* pivot, int* parity)
{
    // Up to 16 rows the scale factors stay on the stack, so a 4x4 decomposition allocates nothing
    // here.
    constexpr int kStackRows = 16;
    double stackScale[kStackRows];
    std::vector<double> heapScale;
    double* scale = stackScale;
    if (n > kStackRows) {
        heapScale.resize(static_cast<size_t>(n));
        scale = heapScale.data();
    }
    auto at = [a, n](int row, int col) -> double& { return a[n * row + col]; };

    *parity = 1;
    // The factors only weigh the pivot candidates and are not multiplied into a. A zero row
    // returns before a or pivot has been written.
    for (int i = 0; i < n; ++i) {
        double largest = 0.0;
        for (int j = 0; j < n; ++j)
            largest = std::max(largest, std::fabs(at(i, j)));
        if (largest == 0.0)
            return 0;
        scale[i] = 1.0 / largest;
    }

    // Works column by column: rows above the diagonal get their final U entries, then rows from j
    // down get sums that become the pivot and the multipliers. Rows (1, 2) and (4, 6) have scaled
    // candidates 1/2 and 4/6, so they swap; the multiplier is 0.25 and the last pivot 2 - 0.25 * 6
    // = 0.5. With parity -1 the determinant is -(4 * 0.5) = -2.
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = at(i, j);
            for (int k = 0; k < i; ++k)
                sum -= at(i, k) * at(k, j);
            at(i, j) = sum;
        }
        double best = 0.0;
        int bestRow = j;
        for (int i = j; i < n; ++i) {
            double sum = at(i, j);
            for (int k = 0; k < j; ++k)
                sum -= at(i, k) * at(k, j);
            at(i, j) = sum;
            const double scaled = scale[i] * std::fabs(sum);
            // On a tie the lower row wins; a column of zeros therefore picks the last row.
            if (scaled >= best) {
                best = scaled;
                bestRow = i;
            }
        }
        // The whole row moves, including multipliers already stored to the left, so that L and U
        // stay consistent.
        if (bestRow != j) {
            for (int k = 0; k < n; ++k)
                std::swap(at(bestRow, k), at(j, k));
            *parity = -*parity;
            // The displaced row keeps its factor at its new place. scale[j] is not updated, since
            // later columns look only at rows below j.
            scale[bestRow] = scale[j];
        }
        // Records the swap made at step j, not a finished permutation; luBackSubstitute must
        // replay the swaps in the same order.
        pivot[j] = bestRow;
        // Keeps the reciprocal below and the division in luBackSubstitute away from zero. Whether
        // the matrix counts as singular is left to the condition test in the callers.
        if (at(j, j) == 0.0)
            at(j, j) = 1e-20;
        if (j != n - 1) {
            // L has an implied diagonal of ones that is not stored; the stored diagonal belongs to
            // U.
            const double inverse = 1.0 / at(j, j);
            for (int i = j + 1; i < n; ++i)
                at(i, j) *= inverse;
        }
    }
    return 1;
}

} // namespace

void multiplyMatrices3f(const float* a, const float* b, float* out)
{
    MultiplySquare(a, b, out, 3);
}
void multiplyMatrices3d(const double* a, const double* b, double* out)
{
    MultiplySquare(a, b, out, 3);
}
void multiplyMatrices4f(const float* a, const float* b, float* out)
{
    MultiplySquare(a, b, out, 4);
}
void multiplyMatrices4d(const double* a, const double* b, double* out)
{
    MultiplySquare(a, b, out, 4);
}
// T is deduced from out as float, while the products are summed in double.
void multiplyMatrices4mixed(const double* a, const float* b, float* out)
{
    MultiplySquare(a, b, out, 4);
}
// m is the right-hand factor here, not the left one.
void multiplyMatrix4f(float* m, const float* b)
{
    MultiplySquare(b, m, m, 4);
}
void multiplyMatrix4d(double* m, const double* b)
{
    MultiplySquare(b, m, m, 4);
}

void transformVector3f(const float* v, const float* m, float* out)
{
    TransformVector(v, m, out);
}
void transformVector3d(const double* v, const double* m, double* out)
{
    TransformVector(v, m, out);
}
void transformPoint4f(const float* p, const float* m, float* out)
{
    TransformPoint(p, 1.0f, m, out);
}
void transformPoint4d(const double* p, const double* m, double* out)
{
    TransformPoint(p, 1.0, m, out);
}
// p[3] is passed by value before out is written, so out may be p. The division has already used up
// w, hence the final 1.
void transformHomogeneous4f(const float* p, const float* m, float* out)
{
    TransformPoint(p, p[3], m, out);
    out[3] = 1.0f;
}
void transformHomogeneous4d(const double* p, const double* m, double* out)
{
    TransformPoint(p, p[3], m, out);
    out[3] = 1.0;
}

void transposeMatrix3f(const float* src, float* dst)
{
    Transpose(src, dst, 3);
}
void transposeMatrix3d(const double* src, double* dst)
{
    Transpose(src, dst, 3);
}
void transposeMatrix4f(const float* src, float* dst)
{
    Transpose(src, dst, 4);
}
void transposeMatrix4d(const double* src, double* dst)
{
    Transpose(src, dst, 4);
}
void identityMatrix4f(float* m)
{
    Identity4(m);
}
void identityMatrix4d(double* m)
{
    Identity4(m);
}
// Takes the destination first, whereas the convert functions take the source first.
void copyMatrix3f(float* dst, const float* src)
{
    Copy(src, dst, 9);
}
void copyMatrix3d(double* dst, const double* src)
{
    Copy(src, dst, 9);
}
void copyMatrix4f(float* dst, const float* src)
{
    Copy(src, dst, 16);
}
void copyMatrix4d(double* dst, const double* src)
{
    Copy(src, dst, 16);
}
void convertMatrix3dTo3f(const double* src, float* dst)
{
    Copy(src, dst, 9);
}
void convertMatrix3fTo3d(const float* src, double* dst)
{
    Copy(src, dst, 9);
}
void convertMatrix4dTo4f(const double* src, float* dst)
{
    Copy(src, dst, 16);
}
void convertMatrix4fTo4d(const float* src, double* dst)
{
    Copy(src, dst, 16);
}

void translateMatrix4f(float* m, float x, float y, float z)
{
    Translate4(m, x, y, z);
}
void translateMatrix4d(double* m, double x, double y, double z)
{
    Translate4(m, x, y, z);
}
void scaleMatrix4f(float* m, float x, float y, float z)
{
    Scale4(m, x, y, z);
}
void scaleMatrix4d(double* m, double x, double y, double z)
{
    Scale4(m, x, y, z);
}

void rotationMatrix3f(float* m, float angle, const float* axis)
{
    Rotation(m, angle, axis, 3);
}
void rotationMatrix3d(double* m, double angle, const double* axis)
{
    Rotation(m, angle, axis, 3);
}
void rotationMatrix4f(float* m, float angle, const float* axis)
{
    Rotation(m, angle, axis, 4);
}
void rotationMatrix4d(double* m, double angle, const double* axis)
{
    Rotation(m, angle, axis, 4);
}
void axisRotationMatrix3f(float* m, float angle, char axis)
{
    AxisRotation(m, angle, axis, 3);
}
void axisRotationMatrix3d(double* m, double angle, char axis)
{
    AxisRotation(m, angle, axis, 3);
}
void axisRotationMatrix4f(float* m, float angle, char axis)
{
    AxisRotation(m, angle, axis, 4);
}
void axisRotationMatrix4d(double* m, double angle, char axis)
{
    AxisRotation(m, angle, axis, 4);
}

void makeViewportMatrix(double* m, int x, int y, int width, int height)
{
    // The depth range maps to the 24-bit depth buffer.
    constexpr double kDepthScale = 16776192.0;
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0;
    const double dx = x;
    const double dy = y;
    m[0] = width / 2.0;
    m[5] = height / 2.0;
    m[10] = kDepthScale;
    // Pixel centres fall on whole numbers: with x = 0 and width = 800, m[0] is 400 and m[12] is
    // 399.5, so -1 maps to -0.5 and 1 to 799.5.
    m[12] = (width + 2.0 * dx - 1.0) / 2.0;
    m[13] = (height + 2.0 * dy - 1.0) / 2.0;
    // Depth z becomes kDepthScale * (z - 1), so -1 maps to -33552384 and 1 to 0.
    m[14] = -kDepthScale;
    m[15] = 1.0;
}

int invertMatrix4d(double* m, double* out)
{
    int pivot[4];
    int parity = 1;
    double original[16];
    // The condition test needs the entries from before Decompose overwrote them. When 0 is
    // returned, out has not been written, but m may already hold factors.
    std::copy(m, m + 16, original);
    if (!Decompose(m, 4, pivot, &parity) ||
        !(ScaledReciprocalCondition(original, m, 4, pivot) > kSingularRcond))
        return 0;
    // Gathered apart and copied at the end, so out may be m itself.
    double inverse[16];
    // Solving for each unit vector gives one column of the inverse. Decompose reads m by rows, yet
    // this serves column-major matrices too, because the inverse of a transpose is the transpose
    // of the inverse.
    for (int j = 0; j < 4; ++j) {
        double column[4] = {0.0, 0.0, 0.0, 0.0};
        column[j] = 1.0;
        luBackSubstitute(m, 4, pivot, column);
        for (int i = 0; i < 4; ++i)
            inverse[4 * i + j] = column[i];
    }
    std::copy(inverse, inverse + 16, out);
    return 1;
}

int luDecompose(double* a, int n, int* pivot, int* parity)
{
    // Copied first, as Decompose works in place. If the condition test fails, a, pivot and parity
    // are still filled in although the result is 0.
    const std::vector<double> original(a, a + static_cast<size_t>(n) * n);
    if (!Decompose(a, n, pivot, parity))
        return 0;
    return ScaledReciprocalCondition(original.data(), a, n, pivot) > kSingularRcond ? 1 : 0;
}

void luBackSubstitute(const double* lu, int n, const int* pivot, double* b)
{
    auto at = [lu, n](int row, int col) { return lu[n * row + col]; };
    // Stays -1 while the permuted right side is zero, so the leading zeros of a unit vector cost
    // no inner loop.
    int firstNonZero = -1;
    // Forward substitution, undoing the row swaps on the way. With factors (4, 6), (0.25, 0.5),
    // pivot {1, 1} and b = (5, 16), step 0 swaps to (16, 5) and step 1 leaves 5 - 0.25 * 16 = 1.
    for (int i = 0; i < n; ++i) {
        const int row = pivot[i];
        double sum = b[row];
        b[row] = b[i];
        if (firstNonZero >= 0) {
            for (int j = firstNonZero; j < i; ++j)
                sum -= at(i, j) * b[j];
        } else if (sum != 0.0) {
            firstNonZero = i;
        }
        b[i] = sum;
    }
    // Back substitution through U from the last row up, as each row needs the unknowns after it.
    // The example goes on with 1 / 0.5 = 2 and (16 - 6 * 2) / 4 = 1, so x = (1, 2).
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j)
            sum -= at(i, j) * b[j];
        b[i] = sum / at(i, i);
    }
}
