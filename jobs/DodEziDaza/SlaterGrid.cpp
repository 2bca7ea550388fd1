// Orbitals, density and potential of a semi-empirical run on a grid, from
// the Slater basis and the vectors of its .aux file.
#include "GridVolume.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

// No .aux array of a molecule the runner computes comes near this.
constexpr long kMostAuxValues = 16L * 1024 * 1024;

// The tokens of array `key` ("AO_ZETA", "ATOM_X_OPT:ANGSTROMS"): the line
// " KEY[count]=" and the count tokens after it (comment lines skipped).
// False when the key is absent, its count is damaged or the text ends early.
bool AuxTokens(const std::string& text, const std::string& key, std::vector<std::string>& tokens)
{
    const std::string head = " " + key + "[";
    size_t at = text.find(head);
    while (at != std::string::npos && at > 0 && text[at - 1] != '\n')
        at = text.find(head, at + 1);
    if (at == std::string::npos)
        return false;
    const size_t open = at + head.size();
    const size_t close = text.find("]=", open);
    if (close == std::string::npos || close == open || close - open > 9)
        return false;
    char* end = nullptr;
    errno = 0;
    const long count = std::strtol(text.c_str() + open, &end, 10);
    if (end != text.c_str() + close || errno != 0 || count <= 0 || count > kMostAuxValues)
        return false;
    std::istringstream in(text.substr(close + 2));
    std::string line;
    tokens.clear();
    std::getline(in, line); // the rest of the key's line
    while (static_cast<long>(tokens.size()) < count && std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#')
            continue;
        do
            tokens.push_back(word);
        while (static_cast<long>(tokens.size()) < count && words >> word);
    }
    return static_cast<long>(tokens.size()) == count;
}

bool AuxNumbers(const std::string& text, const std::string& key, std::vector<double>& values)
{
    std::vector<std::string> tokens;
    if (!AuxTokens(text, key, tokens))
        return false;
    values.clear();
    for (std::string token : tokens) {
        for (char& c : token)
            if (c == 'D' || c == 'd')
                c = 'E';
        char* end = nullptr;
        errno = 0;
        const double value = std::strtod(token.c_str(), &end);
        if (end != token.c_str() + token.size() || errno != 0 || !std::isfinite(value))
            return false;
        values.push_back(value);
    }
    return true;
}

// Eigenvalues and eigenvectors (columns of v) of the symmetric n x n matrix
// a, by cyclic Jacobi rotations; a is destroyed.
void SymmetricEigen(std::vector<double>& a, size_t n, std::vector<double>& values,
                    std::vector<double>& v)
{
    v.assign(n * n, 0.0);
    for (size_t i = 0; i < n; ++i)
        v[i * n + i] = 1.0;
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0.0;
        for (size_t p = 0; p < n; ++p)
            for (size_t q = p + 1; q < n; ++q)
                off += a[p * n + q] * a[p * n + q];
        if (off < 1e-24)
            break;
        for (size_t p = 0; p < n; ++p)
            for (size_t q = p + 1; q < n; ++q) {
                const double apq = a[p * n + q];
                if (std::fabs(apq) < 1e-300)
                    continue;
                const double theta = (a[q * n + q] - a[p * n + p]) / (2.0 * apq);
                const double t = (theta >= 0 ? 1.0 : -1.0) /
                                 (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double sn = t * c;
                for (size_t k = 0; k < n; ++k) {
                    const double akp = a[k * n + p];
                    const double akq = a[k * n + q];
                    a[k * n + p] = c * akp - sn * akq;
                    a[k * n + q] = sn * akp + c * akq;
                }
                for (size_t k = 0; k < n; ++k) {
                    const double apk = a[p * n + k];
                    const double aqk = a[q * n + k];
                    a[p * n + k] = c * apk - sn * aqk;
                    a[q * n + k] = sn * apk + c * aqk;
                }
                for (size_t k = 0; k < n; ++k) {
                    const double vkp = v[k * n + p];
                    const double vkq = v[k * n + q];
                    v[k * n + p] = c * vkp - sn * vkq;
                    v[k * n + q] = sn * vkp + c * vkq;
                }
            }
    }
    values.resize(n);
    for (size_t i = 0; i < n; ++i)
        values[i] = a[i * n + i];
}

// The run's vectors belong to an orthogonal basis: over the overlapping
// Slater functions they become S^-1/2 c, so that each orbital keeps a norm
// of 1 and the density its electron count.  Both sets of an unrestricted run
// are turned.  False for an overlap that is not positive definite.
bool Deorthogonalize(const std::vector<double>& lower, CSlaterBasis& basis)
{
    const size_t n = basis.m_zeta.size();
    std::vector<double> s(n * n, 0.0);
    size_t at = 0;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j <= i; ++j, ++at)
            s[i * n + j] = s[j * n + i] = lower[at];
    std::vector<double> values;
    std::vector<double> vectors;
    SymmetricEigen(s, n, values, vectors);
    for (const double value : values)
        if (!(value > 1e-8))
            return false;
    std::vector<double> root(n * n, 0.0); // S^-1/2
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            for (size_t k = 0; k < n; ++k)
                root[i * n + j] += vectors[i * n + k] * vectors[j * n + k] / std::sqrt(values[k]);
    std::vector<double> column(n);
    for (std::vector<double>* pSet : {&basis.m_coefficients, &basis.m_betaCoefficients}) {
        std::vector<double>& c = *pSet;
        for (size_t m = 0; m * n < c.size(); ++m) {
            for (size_t i = 0; i < n; ++i) {
                column[i] = 0.0;
                for (size_t j = 0; j < n; ++j)
                    column[i] += root[i * n + j] * c[m * n + j];
            }
            std::copy(column.begin(), column.end(), c.begin() + static_cast<long>(m * n));
        }
    }
    return true;
}

// One set of orbitals: "<prefix>MOLECULAR_ORBITAL_OCCUPANCIES" and
// "<prefix>EIGENVECTORS" of n basis functions each.  False, with both
// cleared, when either is missing or their counts disagree.
bool ReadOrbitalSet(const std::string& text, const std::string& prefix, size_t n,
                    std::vector<double>& occupancies, std::vector<double>& coefficients)
{
    if (AuxNumbers(text, prefix + "MOLECULAR_ORBITAL_OCCUPANCIES", occupancies) &&
        AuxNumbers(text, prefix + "EIGENVECTORS", coefficients) &&
        coefficients.size() == occupancies.size() * n)
        return true;
    occupancies.clear();
    coefficients.clear();
    return false;
}

// The value at one point of every orbital of a set weighted by its
// occupancy: sum of occupancy * psi^2.
double OccupiedDensity(const std::vector<double>& occupancies,
                       const std::vector<double>& coefficients, const std::vector<double>& phi)
{
    const size_t n = phi.size();
    double density = 0.0;
    for (size_t i = 0; i < occupancies.size(); ++i) {
        if (occupancies[i] == 0.0)
            continue;
        double psi = 0.0;
        for (size_t mu = 0; mu < n; ++mu)
            psi += coefficients[i * n + mu] * phi[mu];
        density += occupancies[i] * psi * psi;
    }
    return density;
}

constexpr double kPi = 3.14159265358979323846;

// The radial part of a normalised Slater function, r in bohr.
double SlaterRadial(int n, double zeta, double r)
{
    double factorial = 1.0;
    for (int k = 2; k <= 2 * n; ++k)
        factorial *= k;
    return std::pow(2.0 * zeta, n) * std::sqrt(2.0 * zeta / factorial) * std::pow(r, n - 1) *
           std::exp(-zeta * r);
}

// The atomic orbitals' values at one point (angstrom).
void BasisValues(const CSlaterBasis& basis, const std::array<double, 3>& point,
                 std::vector<double>& values)
{
    const double s = 1.0 / std::sqrt(4.0 * kPi);
    const double p = std::sqrt(3.0 / (4.0 * kPi));
    values.assign(basis.m_zeta.size(), 0.0);
    for (size_t mu = 0; mu < basis.m_zeta.size(); ++mu) {
        const size_t atom = static_cast<size_t>(basis.m_atomOfOrbital[mu]);
        double d[3];
        for (int k = 0; k < 3; ++k)
            d[k] = (point[k] - basis.m_positions[3 * atom + k]) / kAngstromPerBohr;
        const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const double radial = SlaterRadial(basis.m_principal[mu], basis.m_zeta[mu], r);
        const std::string& kind = basis.m_kind[mu];
        if (kind == "S") {
            values[mu] = s * radial;
        } else if (r > 0.0) {
            const int axis = kind == "PX" ? 0 : kind == "PY" ? 1 : 2;
            values[mu] = p * radial * d[axis] / r;
        }
    }
}

template <class TValue> std::vector<float> OnGrid(const CGridBox& box, TValue valueAt)
{
    std::vector<float> values;
    values.reserve(box.Count());
    for (int k = 0; k < box.m_points[2]; ++k)
        for (int j = 0; j < box.m_points[1]; ++j)
            for (int i = 0; i < box.m_points[0]; ++i)
                values.push_back(static_cast<float>(
                    valueAt({box.Coordinate(0, i), box.Coordinate(1, j), box.Coordinate(2, k)})));
    return values;
}

} // namespace

bool ReadSlaterBasis(const std::string& text, CSlaterBasis& basis, std::string& error)
{
    auto fail = [&error](const std::string& what) {
        error = "Damaged .aux file: " + what;
        return false;
    };
    std::vector<double> atomIndex;
    std::vector<double> principal;
    std::vector<std::string> kinds;
    if (!AuxNumbers(text, "AO_ATOMINDEX", atomIndex) || !AuxNumbers(text, "AO_ZETA", basis.m_zeta) ||
        !AuxNumbers(text, "ATOM_PQN", principal) || !AuxTokens(text, "ATOM_SYMTYPE", kinds))
        return fail("the basis is missing or malformed");
    const size_t n = basis.m_zeta.size();
    if (atomIndex.size() != n || principal.size() != n || kinds.size() != n)
        return fail("the basis arrays disagree");
    if (!AuxNumbers(text, "ATOM_X_OPT:ANGSTROMS", basis.m_positions) &&
        !AuxNumbers(text, "ATOM_X:ANGSTROMS", basis.m_positions))
        return fail("no atom positions");
    if (basis.m_positions.size() % 3 != 0)
        return fail("the atom positions are malformed");
    const size_t atoms = basis.m_positions.size() / 3;
    basis.m_atomOfOrbital.clear();
    basis.m_principal.clear();
    basis.m_kind.clear();
    for (size_t mu = 0; mu < n; ++mu) {
        const double atom = atomIndex[mu];
        if (atom < 1 || atom > static_cast<double>(atoms) || atom != std::floor(atom))
            return fail("an orbital's atom is out of range");
        if (principal[mu] < 1 || principal[mu] > 7 || principal[mu] != std::floor(principal[mu]))
            return fail("a principal quantum number is out of range");
        if (!(basis.m_zeta[mu] > 0.0))
            return fail("an exponent is not positive");
        if (kinds[mu] != "S" && kinds[mu] != "PX" && kinds[mu] != "PY" && kinds[mu] != "PZ")
            return fail("an orbital is neither s nor p");
        basis.m_atomOfOrbital.push_back(static_cast<int>(atom) - 1);
        basis.m_principal.push_back(static_cast<int>(principal[mu]));
        basis.m_kind.push_back(kinds[mu]);
    }
    if (!AuxNumbers(text, "ATOM_CHARGES", basis.m_charges) || basis.m_charges.size() != atoms)
        basis.m_charges.clear();
    basis.m_betaOccupancies.clear();
    basis.m_betaCoefficients.clear();
    if (!ReadOrbitalSet(text, "", n, basis.m_occupancies, basis.m_coefficients) &&
        ReadOrbitalSet(text, "ALPHA_", n, basis.m_occupancies, basis.m_coefficients)) {
        // An unrestricted run: without its beta set the alpha one alone
        // would give a wrong density.
        if (!ReadOrbitalSet(text, "BETA_", n, basis.m_betaOccupancies, basis.m_betaCoefficients) ||
            basis.m_betaOccupancies.size() != basis.m_occupancies.size()) {
            basis.m_occupancies.clear();
            basis.m_coefficients.clear();
            basis.m_betaOccupancies.clear();
            basis.m_betaCoefficients.clear();
        }
    }
    std::vector<double> overlap;
    if (!basis.m_coefficients.empty() &&
        (!AuxNumbers(text, "OVERLAP_MATRIX", overlap) || overlap.size() != n * (n + 1) / 2 ||
         !Deorthogonalize(overlap, basis)))
        return fail("no usable overlap matrix");
    return true;
}

std::vector<float> SlaterOrbitalGrid(const CSlaterBasis& basis, int orbital, const CGridBox& box,
                                     bool beta)
{
    const size_t n = basis.m_zeta.size();
    const std::vector<double>& set =
        beta && basis.IsUnrestricted() ? basis.m_betaCoefficients : basis.m_coefficients;
    const double* c = &set[static_cast<size_t>(orbital) * n];
    std::vector<double> phi;
    return OnGrid(box, [&](const std::array<double, 3>& point) {
        BasisValues(basis, point, phi);
        double value = 0.0;
        for (size_t mu = 0; mu < n; ++mu)
            value += c[mu] * phi[mu];
        return value;
    });
}

std::vector<float> SlaterDensityGrid(const CSlaterBasis& basis, const CGridBox& box)
{
    std::vector<double> phi;
    return OnGrid(box, [&](const std::array<double, 3>& point) {
        BasisValues(basis, point, phi);
        return OccupiedDensity(basis.m_occupancies, basis.m_coefficients, phi) +
               OccupiedDensity(basis.m_betaOccupancies, basis.m_betaCoefficients, phi);
    });
}

std::vector<float> SlaterSpinGrid(const CSlaterBasis& basis, const CGridBox& box)
{
    if (!basis.IsUnrestricted())
        return std::vector<float>(box.Count(), 0.0f);
    std::vector<double> phi;
    return OnGrid(box, [&](const std::array<double, 3>& point) {
        BasisValues(basis, point, phi);
        return OccupiedDensity(basis.m_occupancies, basis.m_coefficients, phi) -
               OccupiedDensity(basis.m_betaOccupancies, basis.m_betaCoefficients, phi);
    });
}

std::vector<float> PointChargePotentialGrid(const CSlaterBasis& basis, const CGridBox& box)
{
    constexpr double kCoreBohr = kPointChargeCoreAngstrom / kAngstromPerBohr;
    return OnGrid(box, [&](const std::array<double, 3>& point) {
        double potential = 0.0;
        for (size_t a = 0; a < basis.m_charges.size(); ++a) {
            double r2 = 0.0;
            for (int k = 0; k < 3; ++k) {
                const double d = (point[k] - basis.m_positions[3 * a + k]) / kAngstromPerBohr;
                r2 += d * d;
            }
            potential += basis.m_charges[a] / std::max(std::sqrt(r2), kCoreBohr);
        }
        return potential * kKcalPerHartree;
    });
}
