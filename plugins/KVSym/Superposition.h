#pragma once

#include <vector>

// Weighted least-squares superposition of one point set onto another (the
// quaternion form of the Kabsch fit), and the small symmetric eigenproblems
// it and the symmetry search need.

struct CPointPair
{
    double m_moving[3];
    double m_target[3];
    double m_weight;
};

struct CSuperposition
{
    // Column-major 4 x 4: target = R * moving + t, t in [12..14].
    double m_transform[16];
    // Weighted root-mean-square deviation after the fit.
    double m_rmsd = 0.0;
    // Unweighted sum of squared deviations after the fit.
    double m_squaredSum = 0.0;
    // Deviation of every pair after the fit, in pair order.
    std::vector<double> m_deviations;
};

// Eigenvalues (ascending) and unit eigenvectors (column k of the n x n
// row-major matrix `vectors` belongs to value k) of a symmetric n x n matrix,
// n at most 4, by Jacobi rotations.
void SymmetricEigen(int n, const double* pMatrix, double* pValues, double* pVectors);

// False when the weights add up to nothing.
bool Superpose(const std::vector<CPointPair>& pairs, CSuperposition& result);

// out = R * p + t for a column-major 4 x 4 transform.
void ApplyTransform(const double* pTransform, const double* p, double* pOut);
