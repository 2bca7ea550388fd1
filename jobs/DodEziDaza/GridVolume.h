#pragma once

// Grids the list runner computes for a molecule's pending volume requests:
// the box they cover, engine cube files read onto it, and orbitals, density
// and potential of a semi-empirical run evaluated on it.
#include <array>
#include <string>
#include <vector>

class CVolume;

constexpr double kAngstromPerBohr = 0.529177210903;
// The surfaces and the property page keep electrostatic potentials in kcal/mol
// (per elementary charge); the engines give hartree.
constexpr double kKcalPerHartree = 627.509474;
// Closer than this to a nucleus a point is taken to lie on it (angstrom).
constexpr double kOnNucleusAngstrom = 1e-3;
// Nearer a point charge its potential is held at its value at this distance
// (angstrom), so a grid point on a nucleus has a finite value.
constexpr double kPointChargeCoreAngstrom = 0.05;

// A box of grid points: point (i, j, k) at origin + (i, j, k) * spacing, in
// angstrom.
struct CGridBox
{
    std::array<double, 3> m_origin{0, 0, 0};
    double m_spacing = 0.0;
    std::array<int, 3> m_points{0, 0, 0};

    double Coordinate(int axis, int index) const { return m_origin[axis] + index * m_spacing; }
    size_t Count() const
    {
        return static_cast<size_t>(m_points[0]) * static_cast<size_t>(m_points[1]) *
               static_cast<size_t>(m_points[2]);
    }
};

// The spacing of a RESOLUTION= word: coarse (or low) 0.40, med (or medium)
// 0.25, fine (or high) 0.15 angstrom, or a number in [0.05, 2]; 0 for
// anything else.
double SpacingOfResolution(const std::string& resolution);

// The atoms' box widened by `margin` on every side, at that spacing; the
// last point on each axis lies at or beyond the widened box.  Positions are
// x, y, z per atom.
CGridBox BoxAround(const std::vector<double>& positions, double margin, double spacing);

// A Gaussian cube file's grid: origin, one step per axis (axis-aligned
// only) in angstrom, the counts, and the values with x fastest.
struct CCubeGrid
{
    std::array<double, 3> m_origin{0, 0, 0};
    std::array<double, 3> m_step{0, 0, 0};
    std::array<int, 3> m_points{0, 0, 0};
    std::vector<double> m_values;

    // Trilinear value at a point; false outside the grid (beyond a small
    // rounding allowance).
    bool Sample(const std::array<double, 3>& point, double& value) const;
};

// Reads a cube file's text.  Counts, axes and every number are checked;
// false with the reason in error for anything damaged or cut short.
bool ReadCubeText(const std::string& text, CCubeGrid& grid, std::string& error);

// The potential at a cube point that lies on a nucleus has no finite value
// (the engine leaves out that nucleus's own term there); such a point is
// bounded by the highest value of its neighbours.  Positions are x, y, z per
// atom in angstrom.
void BoundPotentialOnNuclei(CCubeGrid& cube, const std::vector<double>& positions);

// The cube resampled onto the box; false when a box point lies outside it.
bool ResampleCube(const CCubeGrid& cube, const CGridBox& box, std::vector<float>& values,
                  std::string& error);

// The volume of a box and its values, with the request.
void FillVolume(CVolume& volume, const CGridBox& box, std::vector<float> values,
                const std::string& request);

// What a MOPAC .aux file gives for grids: the basis of Slater functions, the
// molecular orbitals, their occupancies and the atom charges.  A restricted
// run has one set of orbitals (occupancies 2, 1 or 0); an unrestricted one an
// alpha set and a beta set (occupancies 1 or 0).
struct CSlaterBasis
{
    std::vector<int> m_atomOfOrbital;     // 0-based atom of each atomic orbital
    std::vector<std::string> m_kind;      // "S", "PX", "PY", "PZ"
    std::vector<double> m_zeta;           // bohr^-1
    std::vector<int> m_principal;         // principal quantum number
    std::vector<double> m_positions;      // angstrom, 3 per atom
    std::vector<double> m_charges;        // per atom
    std::vector<double> m_coefficients;   // orbital after orbital (alpha when unrestricted)
    std::vector<double> m_occupancies;    // per orbital
    std::vector<double> m_betaCoefficients; // empty for a restricted run
    std::vector<double> m_betaOccupancies;
    int OrbitalCount() const { return static_cast<int>(m_occupancies.size()); }
    bool IsUnrestricted() const { return !m_betaOccupancies.empty(); }
    int BasisSize() const { return static_cast<int>(m_zeta.size()); }
};

// Reads the arrays of a .aux text; false with the reason for missing or
// malformed ones (counts that disagree, tokens that are not numbers).
bool ReadSlaterBasis(const std::string& text, CSlaterBasis& basis, std::string& error);

// Values on the box, in atomic units: molecular orbital `orbital` (0-based;
// of the beta set when `beta` and the run is unrestricted), the density of
// the occupied orbitals, the spin density (alpha less beta; zero for a
// restricted run), and the potential of the atom charges as point charges
// in kcal/mol per elementary charge, each charge's term bounded at its
// nucleus to its value at kPointChargeCoreAngstrom from it.
std::vector<float> SlaterOrbitalGrid(const CSlaterBasis& basis, int orbital, const CGridBox& box,
                                     bool beta = false);
std::vector<float> SlaterDensityGrid(const CSlaterBasis& basis, const CGridBox& box);
std::vector<float> SlaterSpinGrid(const CSlaterBasis& basis, const CGridBox& box);
std::vector<float> PointChargePotentialGrid(const CSlaterBasis& basis, const CGridBox& box);
