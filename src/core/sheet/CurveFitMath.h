#pragma once

#include <array>
#include <optional>

// Weighted least-squares fits of a plot curve's points.  Each point weighs
// 1/sigma^2 (1 without sigmas); a point whose sigma is 0 or NaN is left out.
// Every solver answers nothing when its normal equations are singular or give
// non-finite coefficients.

// The weight of point i: 1/sigma^2, 1 without sigmas, 0 when left out.
double FitWeight(const double* pSigma, int i);

// y = c[0] + c[1] x.
std::optional<std::array<double, 2>> SolveLinearFit(int count, const double* pX,
                                                     const double* pY, const double* pSigma);
// y = c[0] + c[1] x + c[2] x^2, by Cramer's rule.
std::optional<std::array<double, 3>> SolveQuadraticFit(int count, const double* pX,
                                                       const double* pY, const double* pSigma);
// y = c[0] + c[1] x + c[2] x^2 + c[3] x^3.
std::optional<std::array<double, 4>> SolveCubicFit(int count, const double* pX, const double* pY,
                                                   const double* pSigma);
// y = c[0] + c[1] cos(kx) + c[2] cos(2kx) + c[3] cos(3kx) + c[4] sin(kx) + c[5] sin(2kx)
//     + c[6] sin(3kx), x in degrees (k = 0.017453293).
std::optional<std::array<double, 7>> SolveFourierFit(int count, const double* pX,
                                                     const double* pY, const double* pSigma);
// The value of that series at x degrees.
double FourierValue(const std::array<double, 7>& c, double x);
// y = c[0] / x^6 + c[1] / x^12; points at x = 0 are left out.
std::optional<std::array<double, 2>> SolvePotential612Fit(int count, const double* pX,
                                                          const double* pY, const double* pSigma);
// z = c[0] x + c[1] y + c[2].
std::optional<std::array<double, 3>> SolvePlaneFit(int count, const double* pX, const double* pY,
                                                   const double* pZ, const double* pSigma);
