/*
 * Fits one weighted point set onto another by a rotation and a shift, and supplies the eigenvalue
 * solver the fit rests on. Superpose centres both sets, gathers their products in a 3 x 3 sum,
 * rearranges that into a symmetric 4 x 4 matrix and hands it to SymmetricEigen, whose last
 * eigenvector is the best rotation as a quaternion. The finished transform is then run over the
 * pairs with ApplyTransform to measure what the fit leaves. Nothing is kept between calls; results
 * go into the caller's storage.
 */
#include "Superposition.h"

#include <cmath>
#include <utility>

namespace {

constexpr int kMaxSweeps = 100;

double& At(double* pMatrix, int n, int row, int col)
{
    return pMatrix[row * n + col];
}

// One Jacobi rotation that zeroes a[p][q], applied to a and to the vectors.
void Rotate(int n, double* a, double* v, int p, int q)
{
    // a[p][q] is a divisor here and must not be zero, which SymmetricEigen tests before the call.
    // Taking the smaller root t keeps the turn within 45 degrees. For the matrix {2, 1; 1, 2},
    // theta is 0, t is 1 and c = s = 0.707, which leaves 1 and 3 on the diagonal.
    const double apq = At(a, n, p, q);
    const double theta = (At(a, n, q, q) - At(a, n, p, p)) / (2.0 * apq);
    const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
    const double c = 1.0 / std::sqrt(t * t + 1.0);
    const double s = t * c;
    for (int k = 0; k < n; ++k) {
        const double akp = At(a, n, k, p);
        const double akq = At(a, n, k, q);
        At(a, n, k, p) = c * akp - s * akq;
        At(a, n, k, q) = s * akp + c * akq;
    }
    // The row pass has to work on the columns just changed: the two passes together form a
    // similarity transform, which keeps a symmetric and its eigenvalues unchanged.
    for (int k = 0; k < n; ++k) {
        const double apk = At(a, n, p, k);
        const double aqk = At(a, n, q, k);
        At(a, n, p, k) = c * apk - s * aqk;
        At(a, n, q, k) = s * apk + c * aqk;
    }
    // The vectors take the column pass alone, so column k keeps belonging to diagonal entry k.
    for (int k = 0; k < n; ++k) {
        const double vkp = At(v, n, k, p);
        const double vkq = At(v, n, k, q);
        At(v, n, k, p) = c * vkp - s * vkq;
        At(v, n, k, q) = s * vkp + c * vkq;
    }
}

} // namespace

void SymmetricEigen(int n, const double* pMatrix, double* pValues, double* pVectors)
{
    // The rotations destroy their input, so they run on a copy; its 16 places are what limits n to
    // 4.
    double a[16];
    for (int i = 0; i < n * n; ++i)
        a[i] = pMatrix[i];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            At(pVectors, n, i, j) = i == j ? 1.0 : 0.0;
    for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
        double off = 0.0;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q)
                off += At(a, n, p, q) * At(a, n, p, q);
        // Both sums hold squares, so the ratio 1e-36 below means off-diagonal entries about 1e-18
        // the size of the diagonal.
        double diagonal = 0.0;
        for (int p = 0; p < n; ++p)
            diagonal += At(a, n, p, p) * At(a, n, p, p);
        // Far below what a double of the diagonal can show.
        if (off <= 1e-36 * diagonal || off < 1e-300)
            break;
        // Zeroing one entry can fill others that were already zero, hence the repeated sweeps.
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q)
                if (At(a, n, p, q) != 0.0)
                    Rotate(n, a, pVectors, p, q);
    }
    for (int i = 0; i < n; ++i)
        pValues[i] = At(a, n, i, i);
    // Ascending order, vectors along.
    for (int i = 0; i < n; ++i) {
        int least = i;
        for (int j = i + 1; j < n; ++j)
            if (pValues[j] < pValues[least])
                least = j;
        if (least == i)
            continue;
        std::swap(pValues[i], pValues[least]);
        for (int k = 0; k < n; ++k)
            std::swap(At(pVectors, n, k, i), At(pVectors, n, k, least));
    }
}

void ApplyTransform(const double* pTransform, const double* p, double* pOut)
{
    for (int r = 0; r < 3; ++r)
        pOut[r] = pTransform[r] * p[0] + pTransform[4 + r] * p[1] + pTransform[8 + r] * p[2] +
                  pTransform[12 + r];
}

bool Superpose(const std::vector<CPointPair>& pairs, CSuperposition& result)
{
    double total = 0.0;
    double cm[3] = {0, 0, 0};
    double ct[3] = {0, 0, 0};
    for (const CPointPair& pair : pairs) {
        total += pair.m_weight;
        for (int k = 0; k < 3; ++k) {
            cm[k] += pair.m_weight * pair.m_moving[k];
            ct[k] += pair.m_weight * pair.m_target[k];
        }
    }
    // Written as a negation so that a NaN total is refused along with zero, negative weights and
    // an empty list; result is still untouched at this point.
    if (!(total > 0.0))
        return false;
    for (int k = 0; k < 3; ++k) {
        cm[k] /= total;
        ct[k] /= total;
    }
    // S[i][j] = sum w (moving_i - cm_i)(target_j - ct_j)
    double s[3][3] = {};
    for (const CPointPair& pair : pairs)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                s[i][j] += pair.m_weight * (pair.m_moving[i] - cm[i]) * (pair.m_target[j] - ct[j]);
    const double n[16] = {
        s[0][0] + s[1][1] + s[2][2], s[1][2] - s[2][1], s[2][0] - s[0][2], s[0][1] - s[1][0],
        s[1][2] - s[2][1], s[0][0] - s[1][1] - s[2][2], s[0][1] + s[1][0], s[2][0] + s[0][2],
        s[2][0] - s[0][2], s[0][1] + s[1][0], -s[0][0] + s[1][1] - s[2][2], s[1][2] + s[2][1],
        s[0][1] - s[1][0], s[2][0] + s[0][2], s[1][2] + s[2][1], -s[0][0] - s[1][1] + s[2][2]};
    double values[4];
    double vectors[16] = {};
    double spread = 0.0;
    for (double value : n)
        spread += std::fabs(value);
    // A lone point (or all on the centroid) fixes no turn: no rotation.
    double q0 = 1.0;
    double q1 = 0.0;
    double q2 = 0.0;
    double q3 = 0.0;
    if (spread > 1e-12) {
        SymmetricEigen(4, n, values, vectors);
        // Values ascend, so column 3 belongs to the largest one, the best fit. Turning x to y and
        // y to -x with the four unit points gives s[0][1] = 2 and s[1][0] = -2, a largest value of
        // 4 and the quaternion (0.707, 0, 0, 0.707), a quarter turn about z.
        q0 = vectors[3];
        q1 = vectors[7];
        q2 = vectors[11];
        q3 = vectors[15];
    }
    const double r[3][3] = {
        {q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3, 2 * (q1 * q2 - q0 * q3), 2 * (q1 * q3 + q0 * q2)},
        {2 * (q1 * q2 + q0 * q3), q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3, 2 * (q2 * q3 - q0 * q1)},
        {2 * (q1 * q3 - q0 * q2), 2 * (q2 * q3 + q0 * q1), q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3}};
    double* m = result.m_transform;
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            m[col * 4 + row] = r[row][col];
        // The shift must use the rotated centroid, since the transform rotates first and then
        // moves.
        m[12 + row] = ct[row] - (r[row][0] * cm[0] + r[row][1] * cm[1] + r[row][2] * cm[2]);
    }
    m[15] = 1.0;
    double weighted = 0.0;
    result.m_squaredSum = 0.0;
    result.m_deviations.clear();
    result.m_deviations.reserve(pairs.size());
    for (const CPointPair& pair : pairs) {
        double moved[3];
        ApplyTransform(m, pair.m_moving, moved);
        double d2 = 0.0;
        for (int k = 0; k < 3; ++k)
            d2 += (moved[k] - pair.m_target[k]) * (moved[k] - pair.m_target[k]);
        weighted += pair.m_weight * d2;
        result.m_squaredSum += d2;
        result.m_deviations.push_back(std::sqrt(d2));
    }
    result.m_rmsd = std::sqrt(weighted / total);
    return true;
}
