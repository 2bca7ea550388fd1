/*
 * Turns weighted data points into least-squares coefficients for several curve shapes and a plane.
 * Each solver walks the points once, weighs them with FitWeight, adds up the sums of its normal
 * equations and solves them. The line, the quadratic and the curve in 1/x^6 use closed formulas
 * with a determinant test and Checked, while the cubic, the Fourier series and the plane go
 * through SolveSystem. Nothing is kept between calls. Without usable points the sums stay zero, so
 * the system is singular and the answer is empty.
 */
#include "core/sheet/CurveFitMath.h"

#include "util/MatrixMath.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The stored angle factor, not the exact pi/180.
constexpr double kDegree = 0.017453293;

template <size_t N>
bool AllFinite(const std::array<double, N>& values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Solves the row-major N x N system by LU decomposition; nothing when the
// matrix is singular or the solution not finite.
template <size_t N>
std::optional<std::array<double, N>> SolveSystem(std::array<double, N * N> matrix,
                                                 std::array<double, N> rhs)
{
    // Overflowed or NaN sums end here, so the LU routines start from finite numbers.
    if (!AllFinite(matrix) || !AllFinite(rhs))
        return std::nullopt;
    // Both arguments are copies because the LU calls work in place: matrix carries the factors
    // from the first call to the second, and rhs goes in as the right-hand side and comes out as
    // the solution. The parity is not needed for solving.
    std::array<int, N> pivot{};
    int parity = 0;
    if (luDecompose(matrix.data(), static_cast<int>(N), pivot.data(), &parity) == 0)
        return std::nullopt;
    luBackSubstitute(matrix.data(), static_cast<int>(N), pivot.data(), rhs.data());
    if (!AllFinite(rhs))
        return std::nullopt;
    return rhs;
}

// A tiny determinant can pass the solvers' zero test and still make the quotients overflow, so the
// closed formulas send their coefficients through here.
template <size_t N>
std::optional<std::array<double, N>> Checked(const std::array<double, N>& values)
{
    if (!AllFinite(values))
        return std::nullopt;
    return values;
}

// Sums S[k] = sum w x^k (k <= 2 degree) and T[k] = sum w x^k y (k <= degree).
template <size_t Degree>
void PowerSums(int count, const double* pX, const double* pY, const double* pSigma,
               std::array<double, 2 * Degree + 1>& s, std::array<double, Degree + 1>& t)
{
    s.fill(0.0);
    t.fill(0.0);
    for (int i = 0; i < count; ++i) {
        const double w = FitWeight(pSigma, i);
        if (w == 0.0)
            continue;
        // Holds w x^k at step k: x = 3 and w = 0.25 give 0.25, 0.75, 2.25. Starting from w also
        // lets a point at x = 0 count in s[0] and t[0].
        double power = w;
        for (size_t k = 0; k < s.size(); ++k) {
            s[k] += power;
            if (k < t.size())
                t[k] += power * pY[i];
            power *= pX[i];
        }
    }
}

// The order, constant, three cosines, three sines, is the order of the coefficients.
// SolveFourierFit and FourierValue share it, so old coefficients fit only while it stays the same.
// x = 90 gives about 1, 0, -1, 0, 1, 0, -1.
std::array<double, 7> FourierBasis(double x)
{
    const double a = kDegree * x;
    return {1.0,          std::cos(a),       std::cos(2.0 * a), std::cos(3.0 * a),
            std::sin(a),  std::sin(2.0 * a), std::sin(3.0 * a)};
}

} // namespace

double FitWeight(const double* pSigma, int i)
{
    if (pSigma == nullptr)
        return 1.0;
    const double sigma = pSigma[i];
    // Zero marks a point to skip and avoids the division; callers test for exactly 0.0.
    if (sigma == 0.0 || std::isnan(sigma))
        return 0.0;
    // Sigma 2 gives 0.25, and the sign of sigma has no effect.
    return 1.0 / (sigma * sigma);
}

std::optional<std::array<double, 2>> SolveLinearFit(int count, const double* pX,
                                                     const double* pY, const double* pSigma)
{
    std::array<double, 3> s{};
    std::array<double, 2> t{};
    PowerSums<1>(count, pX, pY, pSigma, s, t);
    // The points (0,1), (1,3), (2,5) give s = 3, 3, 5 and t = 9, 13, so d = 15 - 9 = 6 and the
    // coefficients are (45 - 39) / 6 = 1 and (39 - 27) / 6 = 2.
    const double d = s[0] * s[2] - s[1] * s[1];
    if (d == 0.0 || !std::isfinite(d))
        return std::nullopt;
    return Checked<2>({(s[2] * t[0] - s[1] * t[1]) / d, (s[0] * t[1] - s[1] * t[0]) / d});
}

std::optional<std::array<double, 3>> SolveQuadraticFit(int count, const double* pX,
                                                       const double* pY, const double* pSigma)
{
    std::array<double, 5> s{};
    std::array<double, 3> t{};
    PowerSums<2>(count, pX, pY, pSigma, s, t);
    const auto det3 = [](double a, double b, double c, double d, double e, double f, double g,
                         double h, double i) {
        return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    };
    // Row i, column j of the matrix is s[i + j]. Fewer than three distinct x values leave the
    // quadratic undetermined.
    const double d = det3(s[0], s[1], s[2], s[1], s[2], s[3], s[2], s[3], s[4]);
    if (d == 0.0 || !std::isfinite(d))
        return std::nullopt;
    // Cramer's rule: each coefficient's column replaced by the right-hand side.
    const double a = det3(t[0], s[1], s[2], t[1], s[2], s[3], t[2], s[3], s[4]) / d;
    const double b = det3(s[0], t[0], s[2], s[1], t[1], s[3], s[2], t[2], s[4]) / d;
    const double c = det3(s[0], s[1], t[0], s[1], s[2], t[1], s[2], s[3], t[2]) / d;
    return Checked<3>({a, b, c});
}

std::optional<std::array<double, 4>> SolveCubicFit(int count, const double* pX, const double* pY,
                                                   const double* pSigma)
{
    std::array<double, 7> s{};
    std::array<double, 4> t{};
    PowerSums<3>(count, pX, pY, pSigma, s, t);
    std::array<double, 16> matrix{};
    // The last entry, i = j = 3, is s[6], which is why a cubic needs seven power sums.
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 4; ++j)
            matrix[4 * i + j] = s[i + j];
    return SolveSystem<4>(matrix, t);
}

std::optional<std::array<double, 7>> SolveFourierFit(int count, const double* pX,
                                                     const double* pY, const double* pSigma)
{
    std::array<double, 49> matrix{};
    std::array<double, 7> rhs{};
    for (int n = 0; n < count; ++n) {
        const double w = FitWeight(pSigma, n);
        if (w == 0.0)
            continue;
        const std::array<double, 7> f = FourierBasis(pX[n]);
        // Adds the point's weighted outer product f f^T. Both halves of the symmetric matrix are
        // filled because SolveSystem takes the full square.
        for (size_t i = 0; i < 7; ++i) {
            rhs[i] += w * f[i] * pY[n];
            for (size_t j = 0; j < 7; ++j)
                matrix[7 * i + j] += w * f[i] * f[j];
        }
    }
    return SolveSystem<7>(matrix, rhs);
}

double FourierValue(const std::array<double, 7>& c, double x)
{
    const std::array<double, 7> f = FourierBasis(x);
    double value = 0.0;
    for (size_t i = 0; i < 7; ++i)
        value += c[i] * f[i];
    return value;
}

std::optional<std::array<double, 2>> SolvePotential612Fit(int count, const double* pX,
                                                          const double* pY, const double* pSigma)
{
    double suu = 0.0, suv = 0.0, svv = 0.0, suy = 0.0, svy = 0.0;
    for (int i = 0; i < count; ++i) {
        const double w = FitWeight(pSigma, i);
        if (w == 0.0 || pX[i] == 0.0)
            continue;
        // With u = 1/x^6 the curve is c[0] u + c[1] u^2, linear in its coefficients. x = 2 and x =
        // -2 both give u = 1/64.
        const double u = 1.0 / std::pow(pX[i], 6.0);
        suu += w * u * u;
        suv += w * u * u * u;
        svv += w * u * u * u * u;
        suy += w * u * pY[i];
        svy += w * u * u * pY[i];
    }
    // Needs at least two different u values; with one, both columns are proportional and the
    // determinant vanishes.
    const double det = svv * suu - suv * suv;
    if (det == 0.0 || !std::isfinite(det))
        return std::nullopt;
    return Checked<2>({(svv * suy - svy * suv) / det, (svy * suu - suy * suv) / det});
}

std::optional<std::array<double, 3>> SolvePlaneFit(int count, const double* pX, const double* pY,
                                                   const double* pZ, const double* pSigma)
{
    double s = 0, sx = 0, sy = 0, sz = 0, sxx = 0, syy = 0, sxy = 0, sxz = 0, syz = 0;
    for (int i = 0; i < count; ++i) {
        const double w = FitWeight(pSigma, i);
        if (w == 0.0)
            continue;
        s += w;
        sx += w * pX[i];
        sy += w * pY[i];
        sz += w * pZ[i];
        sxx += w * pX[i] * pX[i];
        syy += w * pY[i] * pY[i];
        sxy += w * pX[i] * pY[i];
        sxz += w * pX[i] * pZ[i];
        syz += w * pY[i] * pZ[i];
    }
    // The rows come from the derivatives by c[0], c[1] and c[2], so the right-hand side must keep
    // the order xz, yz, z. Points on one line in the xy plane do not fix a plane.
    return SolveSystem<3>({sxx, sxy, sx, sxy, syy, sy, sx, sy, s}, {sxz, syz, sz});
}
