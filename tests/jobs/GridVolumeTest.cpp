// What the runner's grid step does without an engine: resolutions,
// boxes, cube files and .aux files (kept from real runs of our own), and the
// grids computed from them.
#include "GridVolume.h"

#include "core/surfaces/Volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

std::string DataText(const std::string& name)
{
    std::ifstream in(std::string(QUORVAT_TEST_DATA_DIR) + "/volumes/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

double Bohr3(double spacingAngstrom)
{
    return std::pow(spacingAngstrom / kAngstromPerBohr, 3);
}

} // namespace

TEST(GridVolume, ResolutionWordsGiveSpacings)
{
    const std::pair<const char*, double> cases[] = {
        {"coarse", 0.40}, {"LOW", 0.40},  {"med", 0.25},   {"Medium", 0.25}, {"fine", 0.15},
        {"high", 0.15},   {"0.3750", 0.375}, {"0.01", 0.0}, {"nan", 0.0},     {"huge", 0.0},
        {"", 0.0},
    };
    for (const auto& [word, spacing] : cases)
        EXPECT_DOUBLE_EQ(SpacingOfResolution(word), spacing) << word;
}

TEST(GridVolume, BoxReachesThreeAngstromBeyondEveryAtom)
{
    const std::vector<double> water = {0, 0, 0, 0.96, 0, 0, -0.24, 0.93, 0};
    const CGridBox box = BoxAround(water, 3.0, 0.4);
    EXPECT_DOUBLE_EQ(box.m_origin[0], -3.24);
    EXPECT_DOUBLE_EQ(box.m_origin[1], -3.0);
    EXPECT_DOUBLE_EQ(box.m_origin[2], -3.0);
    // x spans 7.2 A: 18 steps exactly; y 6.93 A: 18 steps (17.3 rounded up).
    EXPECT_EQ(box.m_points[0], 19);
    EXPECT_EQ(box.m_points[1], 19);
    EXPECT_EQ(box.m_points[2], 16);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_GE(box.Coordinate(axis, box.m_points[axis] - 1) + 1e-9,
                  (axis == 0 ? 0.96 : axis == 1 ? 0.93 : 0.0) + 3.0);
}

TEST(GridVolume, CubeFileOfARunIsReadInGridOrder)
{
    CCubeGrid cube;
    std::string error;
    ASSERT_TRUE(ReadCubeText(DataText("h2-density.cube"), cube, error)) << error;
    EXPECT_EQ(cube.m_points, (std::array<int, 3>{8, 8, 10}));
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(cube.m_origin[axis], -3.0, 1e-5);
        EXPECT_NEAR(cube.m_step[axis], 0.8, 1e-5);
    }
    // The engine's own integral of this density was 1.93557 electrons.
    double sum = 0.0;
    for (const double v : cube.m_values)
        sum += v;
    EXPECT_NEAR(sum * Bohr3(0.8), 1.93557, 1e-4);
    // The molecule lies along z: the last x plane (2.6 A from the axis) holds
    // far more than the last z plane (3.46 A beyond the upper atom).
    double lastX = 0.0;
    double lastZ = 0.0;
    for (int k = 0; k < 10; ++k)
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
                const double v = cube.m_values[static_cast<size_t>(i + 8 * (j + 8 * k))];
                if (i == 7)
                    lastX = std::max(lastX, v);
                if (k == 9)
                    lastZ = std::max(lastZ, v);
            }
    EXPECT_GT(lastX, 10.0 * lastZ);
    // The largest value sits at (0.2, 0.2, 0.2) A, the point nearest the
    // lower atom, and x and y are alike.
    const auto largest = std::max_element(cube.m_values.begin(), cube.m_values.end());
    EXPECT_EQ(largest - cube.m_values.begin(), 4 + 8 * (4 + 8 * 4));
    for (int k = 0; k < 10; ++k)
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < j; ++i)
                EXPECT_EQ(cube.m_values[static_cast<size_t>(i + 8 * (j + 8 * k))],
                          cube.m_values[static_cast<size_t>(j + 8 * (i + 8 * k))]);

    // Resampled onto the same points, the values stay.
    CGridBox box;
    box.m_origin = {-3.0, -3.0, -3.0};
    box.m_spacing = 0.8;
    box.m_points = {8, 8, 10};
    std::vector<float> values;
    ASSERT_TRUE(ResampleCube(cube, box, values, error)) << error;
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], cube.m_values[i], 1e-6 * std::fabs(cube.m_values[i]) + 1e-30);
    // Halfway between points it blends; beyond the cube it refuses.
    box.m_origin = {-2.6, -3.0, -3.0};
    box.m_points = {7, 8, 10};
    ASSERT_TRUE(ResampleCube(cube, box, values, error));
    EXPECT_NEAR(values[0], 0.5 * (cube.m_values[0] + cube.m_values[1]), 1e-12);
    box.m_points = {8, 8, 10};
    EXPECT_FALSE(ResampleCube(cube, box, values, error));
}

TEST(GridVolume, DamagedCubeFilesAreRefused)
{
    const std::string good = DataText("h2-density.cube");
    ASSERT_FALSE(good.empty());
    auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const std::string cases[] = {
        good.substr(0, good.size() / 2),
        good.substr(0, 60),
        replaced("    8    1.511781", "    0    1.511781"),
        replaced("    8    1.511781", "99999999    1.511781"),
        replaced("1.511781    0.000000    0.000000", "1.511781    0.200000    0.000000"),
        replaced("    8    1.511781", "    8   -1.511781"),
        replaced("0.33386E-16", "0.3x386E-16"),
        replaced("    2   -5.669180", "    7   -5.669180"),
        replaced("   -5.669180   -5.669180   -5.669180", "   -5.669180   nan   -5.669180"),
    };
    for (const std::string& text : cases) {
        CCubeGrid cube;
        std::string error;
        EXPECT_FALSE(ReadCubeText(text, cube, error)) << text.substr(0, 300);
        EXPECT_FALSE(error.empty());
    }
}

TEST(GridVolume, AuxFileOfARunGivesTheSlaterBasis)
{
    CSlaterBasis basis;
    std::string error;
    ASSERT_TRUE(ReadSlaterBasis(DataText("water-am1.aux"), basis, error)) << error;
    EXPECT_EQ(basis.BasisSize(), 6);
    EXPECT_EQ(basis.OrbitalCount(), 6);
    EXPECT_EQ(basis.m_atomOfOrbital, (std::vector<int>{0, 0, 0, 0, 1, 2}));
    EXPECT_EQ(basis.m_kind, (std::vector<std::string>{"S", "PX", "PY", "PZ", "S", "S"}));
    EXPECT_EQ(basis.m_principal, (std::vector<int>{2, 2, 2, 2, 1, 1}));
    EXPECT_DOUBLE_EQ(basis.m_zeta[4], 1.188078);
    ASSERT_EQ(basis.m_charges.size(), 3u);
    EXPECT_NEAR(basis.m_charges[0] + basis.m_charges[1] + basis.m_charges[2], 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(basis.m_positions[5], -0.4692);
    EXPECT_EQ(basis.m_coefficients.size(), 36u);
    EXPECT_DOUBLE_EQ(basis.m_occupancies[3], 2.0);
    EXPECT_DOUBLE_EQ(basis.m_occupancies[4], 0.0);
}

TEST(GridVolume, DamagedAuxFilesAreRefused)
{
    const std::string good = DataText("water-am1.aux");
    auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const std::string cases[] = {
        replaced(" AO_ZETA[06]=", " AO_ZETA[07]="),
        replaced(" AO_ZETA[06]=", " AO_ZETA[99999999999]="),
        replaced(" AO_ZETA[06]=", " AO_ZETA[-6]="),
        replaced("1.1880780000000  1.1880780000000", "1.1880780000000  1.18807x0000000"),
        replaced(" 1 1 1 1 2 3", " 1 1 1 1 2 4"),
        replaced(" 2 2 2 2 1 1", " 2 2 2 2 1 0"),
        replaced("  S PX PY PZ  S  S ", "  S PX PY DZ  S  S "),
        replaced(" ATOM_X_OPT:ANGSTROMS[09]=", " ATOM_X_OPT:ANGSTROMS[08]=")
            .replace(good.find(" ATOM_X:ANGSTROMS[09]="), 22, " ATOM_Y:ANGSTROMS[09]="),
        good.substr(0, good.find(" AO_ZETA")),
    };
    for (const std::string& text : cases) {
        CSlaterBasis basis;
        std::string error;
        EXPECT_FALSE(ReadSlaterBasis(text, basis, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(GridVolume, SlaterGridsOfWater)
{
    CSlaterBasis basis;
    std::string error;
    ASSERT_TRUE(ReadSlaterBasis(DataText("water-am1.aux"), basis, error)) << error;
    CGridBox box = BoxAround(basis.m_positions, 3.0, 0.15);
    // The HOMO (orbital 4) of this run is the oxygen p orbital along x, out of
    // the molecule's yz plane: one unit of probability, opposite signs on
    // the two sides.
    const std::vector<float> homo = SlaterOrbitalGrid(basis, 3, box);
    double norm = 0.0;
    for (const float v : homo)
        norm += static_cast<double>(v) * v;
    EXPECT_NEAR(norm * Bohr3(0.15), 1.0, 0.05);
    CVolume volume;
    FillVolume(volume, box, homo, "VOLUME=HOMO completed");
    const float z = static_cast<float>(basis.m_positions[2]);
    EXPECT_GT(volume.Interpolate(0.5f, 0.0f, z), 0.01f * volume.m_maxValue);
    EXPECT_NEAR(volume.Interpolate(0.5f, 0.0f, z), -volume.Interpolate(-0.5f, 0.0f, z), 1e-4f);
    EXPECT_NEAR(volume.m_minValue, -volume.m_maxValue, 1e-3f);

    const std::vector<float> density = SlaterDensityGrid(basis, box);
    double electrons = 0.0;
    for (const float v : density)
        electrons += v;
    // The valence electrons of the run.
    EXPECT_NEAR(electrons * Bohr3(0.15), 8.0, 0.16);
}

// The point-charge potential is Coulomb's law in kcal/mol per elementary
// charge (332.0637 kcal A / mol for two unit charges); a point on a nucleus
// gets a finite value, that charge's term held at its value a short way off.
TEST(GridVolume, PointChargePotentialIsCoulombsLawInKcalPerMol)
{
    CSlaterBasis basis;
    std::string error;
    ASSERT_TRUE(ReadSlaterBasis(DataText("water-am1.aux"), basis, error)) << error;
    ASSERT_EQ(basis.m_charges.size(), 3u);
    ASSERT_LT(basis.m_charges[0], 0.0); // the oxygen
    // A box whose point (5, 5, 5) is the oxygen's nucleus.
    CGridBox box;
    box.m_spacing = 0.3;
    box.m_points = {14, 14, 14};
    for (int k = 0; k < 3; ++k)
        box.m_origin[k] = basis.m_positions[k] - 5 * box.m_spacing;
    const std::vector<float> potential = PointChargePotentialGrid(basis, box);
    ASSERT_EQ(potential.size(), box.Count());
    auto at = [&](int i, int j, int k) {
        return potential[static_cast<size_t>(i + 14 * (j + 14 * k))];
    };
    constexpr double kCoulombKcalAngstrom = 332.0637;
    for (const auto& [i, j, k] : {std::array<int, 3>{0, 0, 0}, std::array<int, 3>{13, 2, 7},
                                  std::array<int, 3>{5, 5, 11}, std::array<int, 3>{9, 13, 0}}) {
        double expected = 0.0;
        for (size_t a = 0; a < 3; ++a) {
            const double dx = box.Coordinate(0, i) - basis.m_positions[3 * a];
            const double dy = box.Coordinate(1, j) - basis.m_positions[3 * a + 1];
            const double dz = box.Coordinate(2, k) - basis.m_positions[3 * a + 2];
            expected +=
                kCoulombKcalAngstrom * basis.m_charges[a] / std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        EXPECT_NEAR(at(i, j, k), expected, 1e-4 * std::fabs(expected)) << i << " " << j << " " << k;
    }
    // On the oxygen: its own term as at kPointChargeCoreAngstrom.
    const float nucleus = at(5, 5, 5);
    double bounded = kCoulombKcalAngstrom * basis.m_charges[0] / kPointChargeCoreAngstrom;
    for (size_t a = 1; a < 3; ++a) {
        double r2 = 0.0;
        for (int k = 0; k < 3; ++k)
            r2 += std::pow(basis.m_positions[k] - basis.m_positions[3 * a + k], 2);
        bounded += kCoulombKcalAngstrom * basis.m_charges[a] / std::sqrt(r2);
    }
    EXPECT_NEAR(nucleus, bounded, 1e-4 * std::fabs(bounded));
    for (const float next :
         {at(4, 5, 5), at(6, 5, 5), at(5, 4, 5), at(5, 6, 5), at(5, 5, 4), at(5, 5, 6)})
        EXPECT_LT(nucleus, next);
    CVolume volume;
    FillVolume(volume, box, potential, "VOLUME=ELPOT completed");
    EXPECT_FLOAT_EQ(volume.m_minValue, nucleus);
}

// A potential cube point on a nucleus, where the engine leaves out that
// nucleus's own term, is bounded by its neighbours; other points keep their
// values.
TEST(GridVolume, PotentialCubePointOnANucleusIsBoundedByItsNeighbours)
{
    CCubeGrid cube;
    cube.m_origin = {-1.0, -1.0, -1.0};
    cube.m_step = {0.5, 0.5, 0.5};
    cube.m_points = {5, 5, 5};
    cube.m_values.assign(125, 0.0);
    for (size_t n = 0; n < 125; ++n)
        cube.m_values[n] = 0.01 * static_cast<double>(n % 7);
    const size_t onNucleus = 2 + 5 * (1 + 5 * 3); // (0, -0.5, 0.5)
    cube.m_values[onNucleus] = -22.0;
    const std::vector<double> before = cube.m_values;
    // One atom on that point, one between points, one outside the cube.
    BoundPotentialOnNuclei(cube, {0.0, -0.5, 0.5, 0.2, 0.3, 0.0, 5.0, 0.0, 0.0});
    double highest = 0.0;
    for (const size_t next : {onNucleus - 1, onNucleus + 1, onNucleus - 5, onNucleus + 5,
                              onNucleus - 25, onNucleus + 25})
        highest = std::max(highest, before[next]);
    for (size_t n = 0; n < 125; ++n)
        EXPECT_DOUBLE_EQ(cube.m_values[n], n == onNucleus ? highest : before[n]) << n;
}

TEST(GridVolume, UnrestrictedAuxFileGivesBothSpinSets)
{
    // The methyl radical, planar in xy with the carbon at the origin: four
    // alpha and three beta valence electrons, the odd one in the carbon p
    // orbital along z.
    CSlaterBasis basis;
    std::string error;
    ASSERT_TRUE(ReadSlaterBasis(DataText("methyl-am1-uhf.aux"), basis, error)) << error;
    ASSERT_TRUE(basis.IsUnrestricted());
    EXPECT_EQ(basis.OrbitalCount(), 7);
    EXPECT_EQ(basis.m_occupancies, (std::vector<double>{1, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(basis.m_betaOccupancies, (std::vector<double>{1, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(basis.m_betaCoefficients.size(), 49u);

    const CGridBox box = BoxAround(basis.m_positions, 3.0, 0.15);
    auto integral = [](const std::vector<float>& values, bool squared) {
        double sum = 0.0;
        for (const float v : values)
            sum += squared ? static_cast<double>(v) * v : v;
        return sum * Bohr3(0.15);
    };
    EXPECT_NEAR(integral(SlaterDensityGrid(basis, box), false), 7.0, 0.14);
    // The run's own spins per atomic orbital add up to the one unpaired electron.
    const std::vector<float> spin = SlaterSpinGrid(basis, box);
    EXPECT_NEAR(integral(spin, false), 1.0, 0.02);

    // Every orbital of either set keeps one unit of probability.
    for (const bool beta : {false, true})
        for (const int orbital : {0, 2, 3, 4})
            EXPECT_NEAR(integral(SlaterOrbitalGrid(basis, orbital, box, beta), true), 1.0, 0.05)
                << (beta ? "beta " : "alpha ") << orbital;

    CVolume volume;
    FillVolume(volume, box, spin, "VOLUME=SPIN completed");
    // The spin lies in the p lobes above and below the plane; the hydrogens
    // carry a little of the opposite spin.
    EXPECT_GT(volume.Interpolate(0.0f, 0.0f, 0.6f), 0.01f);
    EXPECT_NEAR(volume.Interpolate(0.0f, 0.0f, 0.6f), volume.Interpolate(0.0f, 0.0f, -0.6f),
                1e-5f);
    const float hx = static_cast<float>(basis.m_positions[3]);
    EXPECT_LT(volume.Interpolate(hx, 0.0f, 0.0f), 0.0f);

    // Alpha orbital 4 is that p orbital, odd across the plane; the beta set's
    // highest occupied one (3) is a bond orbital in the plane, even across it.
    FillVolume(volume, box, SlaterOrbitalGrid(basis, 3, box, false), "VOLUME=SOMO completed");
    EXPECT_LT(volume.Interpolate(0.0f, 0.0f, 0.6f) * volume.Interpolate(0.0f, 0.0f, -0.6f), 0.0f);
    FillVolume(volume, box, SlaterOrbitalGrid(basis, 2, box, true), "VOLUME=BHOMO completed");
    EXPECT_NEAR(volume.Interpolate(0.3f, 0.2f, 0.6f), volume.Interpolate(0.3f, 0.2f, -0.6f), 1e-5f);
    // One of a degenerate pair: its lobes lie along x or along y.
    EXPECT_GT(std::max(std::fabs(volume.Interpolate(0.5f, 0.0f, 0.0f)),
                       std::fabs(volume.Interpolate(0.0f, 0.5f, 0.0f))),
              0.05f);

    // A restricted run has no spin.
    CSlaterBasis water;
    ASSERT_TRUE(ReadSlaterBasis(DataText("water-am1.aux"), water, error)) << error;
    EXPECT_FALSE(water.IsUnrestricted());
    for (const float v : SlaterSpinGrid(water, BoxAround(water.m_positions, 1.0, 0.4)))
        ASSERT_EQ(v, 0.0f);
}

TEST(GridVolume, UnrestrictedAuxFileWithoutItsBetaSetGivesNoOrbitals)
{
    const std::string good = DataText("methyl-am1-uhf.aux");
    const std::string cases[] = {
        // The beta vectors gone: the alpha set alone would halve the density.
        good.substr(0, good.find(" BETA_EIGENVECTORS[")) +
            good.substr(good.find(" ALPHA_DENSITY_MATRIX[")),
        // A beta set of another size.
        std::string(good).replace(good.find(" BETA_MOLECULAR_ORBITAL_OCCUPANCIES[00007]="), 43,
                                  " BETA_MOLECULAR_ORBITAL_OCCUPANCIES[00006]="),
    };
    for (const std::string& text : cases) {
        CSlaterBasis basis;
        std::string error;
        ASSERT_TRUE(ReadSlaterBasis(text, basis, error)) << error;
        EXPECT_EQ(basis.OrbitalCount(), 0);
        EXPECT_FALSE(basis.IsUnrestricted());
        EXPECT_TRUE(basis.m_coefficients.empty());
        EXPECT_FALSE(basis.m_charges.empty());
    }
}
