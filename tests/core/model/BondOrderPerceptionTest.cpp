// Bond orders of a group read without them, from its geometry: molecules
// embedded by RDKit (its MMFF geometry), their hydrogens stripped and their
// bonds made single, must take back their hydrogens on every heavy atom as
// RDKit counts them; a group whose geometry admits no orders is left
// without hydrogens and named.
#include "core/model/BondOrderPerception.h"

#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Het.h"
#include "core/model/Link.h"
#include "core/model/Peptide.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

struct CAtomRow
{
    int element;
    double x, y, z;
    int hydrogens; // RDKit's count on the molecule as written
};

struct CMoleculeCase
{
    const char* name;
    std::vector<CAtomRow> atoms;
    std::vector<std::array<int, 2>> bonds;
};

// Heavy atoms of RDKit's MMFF conformers (seed 7).
const CMoleculeCase kMolecules[] = {
    {"benzoic acid",
     {{8, 2.754, 0.841, -0.081, 1},
      {6, 2.076, -0.314, 0.044, 0},
      {8, 2.658, -1.377, 0.165, 0},
      {6, 0.605, -0.126, 0.017, 0},
      {6, 0.020, 1.138, -0.126, 1},
      {6, -1.371, 1.266, -0.147, 1},
      {6, -2.179, 0.135, -0.025, 1},
      {6, -1.600, -1.126, 0.118, 1},
      {6, -0.211, -1.258, 0.139, 1}},
     {{0, 1}, {1, 2}, {1, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 3}}},
    {"N-methylacetamide",
     {{6, 1.878, 0.073, 0.252, 3},
      {7, 0.537, -0.378, -0.022, 1},
      {6, -0.524, 0.499, 0.017, 0},
      {6, -1.866, -0.151, -0.189, 3},
      {8, -0.408, 1.703, 0.216, 0}},
     {{0, 1}, {1, 2}, {2, 3}, {2, 4}}},
    {"pyridine",
     {{6, -0.378, 1.121, 0.049, 1},
      {6, -1.291, 0.073, 0.008, 1},
      {6, -0.801, -1.222, -0.048, 1},
      {7, 0.514, -1.528, -0.066, 0},
      {6, 1.378, -0.489, -0.026, 1},
      {6, 0.984, 0.838, 0.031, 1}},
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}}},
    {"3-amino-1,2,4-triazole",
     {{7, 1.930, 0.053, 0.460, 2},
      {6, 0.604, 0.078, 0.371, 0},
      {7, -0.078, -1.097, 0.432, 0},
      {6, -1.329, -0.720, 0.311, 1},
      {7, -1.377, 0.630, 0.168, 1},
      {7, -0.146, 1.160, 0.184, 0}},
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 1}}},
    {"methanesulfonamide",
     {{6, 1.283, -0.164, -0.337, 3},
      {16, -0.319, -0.467, 0.376, 0},
      {7, -1.173, 0.888, -0.116, 2},
      {8, -0.233, -0.373, 1.813, 0},
      {8, -0.941, -1.584, -0.293, 0}},
     {{0, 1}, {1, 2}, {1, 3}, {1, 4}}},
    {"acetonitrile",
     {{6, -0.485, -0.036, -0.001, 3}, {6, 0.973, 0.072, 0.002, 0}, {7, 2.130, 0.158, 0.005, 0}},
     {{0, 1}, {1, 2}}},
    // a ring double bond near the tetrahedral angle (a cyclopentene's, a
    // norbornene's)
    {"cyclopentene",
     {{6, -0.939, 0.943, -0.221, 1},
      {6, 0.356, 1.268, -0.291, 1},
      {6, 1.237, 0.078, -0.105, 2},
      {6, 0.269, -0.984, 0.416, 2},
      {6, -1.131, -0.517, 0.022, 2}},
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}}},
    // a nitrile on a thiophene beside an acylamino group: C#N, not a
    // ketenimine that lends the ring's double bond to the amide nitrogen
    {"2-acylamino-3-cyanothiophene",
     {{7, 1.208, -1.960, 2.429, 0},  {6, 0.665, -1.122, 1.837, 0},   {6, 0.018, -0.075, 1.101, 0},
      {6, 0.718, 0.828, 0.324, 0},   {7, 2.092, 0.874, 0.126, 1},    {6, 2.786, 1.745, -0.686, 0},
      {8, 2.368, 2.708, -1.314, 0},  {6, 4.252, 1.482, -0.710, 1},   {6, 4.884, 0.312, -0.889, 1},
      {6, 4.233, -0.927, -1.146, 0}, {6, 3.197, -1.235, -2.012, 1},  {6, 2.812, -2.605, -1.952, 1},
      {6, 3.577, -3.315, -1.056, 1}, {16, 4.759, -2.336, -0.308, 0}, {16, -0.324, 1.937, -0.420, 0},
      {6, -1.718, 1.253, 0.297, 0},  {6, -1.410, 0.150, 1.082, 0},   {6, -2.411, -0.693, 1.836, 2},
      {6, -3.766, -0.820, 1.142, 2}, {6, -4.682, 0.392, 1.325, 2},   {6, -4.028, 1.767, 1.175, 2},
      {6, -3.058, 1.873, 0.001, 2}},
     {{0, 1},   {1, 2},   {2, 3},   {3, 4},   {4, 5},   {5, 6},  {5, 7},   {7, 8},
      {8, 9},   {9, 10},  {10, 11}, {11, 12}, {12, 13}, {3, 14}, {14, 15}, {15, 16},
      {16, 17}, {17, 18}, {18, 19}, {19, 20}, {20, 21}, {16, 2}, {13, 9},  {21, 15}}},
    // an enamine's nitrogen beside a nitrile keeps its hydrogen
    {"3-(methylamino)acrylonitrile",
     {{6, -1.435, -0.182, -1.305, 3},
      {7, -0.209, 0.078, -0.581, 1},
      {6, 0.141, -0.523, 0.603, 1},
      {6, 1.107, -0.188, 1.467, 1},
      {6, 1.976, 0.920, 1.290, 0},
      {7, 2.684, 1.830, 1.156, 0}},
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}},
    // N+ keeps its ring double bond, its oxygen O- takes no hydrogen
    {"pyridine N-oxide",
     {{8, 2.482, -0.901, -0.025, 0},
      {7, 1.290, -0.468, -0.013, 0},
      {6, 0.218, -1.344, -0.009, 1},
      {6, -1.098, -0.883, 0.004, 1},
      {6, -1.341, 0.487, 0.013, 1},
      {6, -0.276, 1.382, 0.010, 1},
      {6, 1.030, 0.891, -0.003, 1}},
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}}},
    {"cyclohexanol",
     {{8, 1.354, -1.302, -1.001, 1},
      {6, 1.073, -0.786, 0.299, 1},
      {6, -0.318, -1.257, 0.722, 2},
      {6, -1.425, -0.614, -0.114, 2},
      {6, -1.319, 0.908, -0.112, 2},
      {6, 0.063, 1.379, -0.557, 2},
      {6, 1.170, 0.741, 0.282, 2}},
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}}},
    {"methyl phosphate",
     {{6, -1.672, -0.065, -0.397, 3},
      {8, -0.342, 0.259, -0.749, 0},
      {15, 0.797, -0.236, 0.256, 0},
      {8, 0.805, -1.678, 0.621, 0},
      {8, 2.155, 0.212, -0.455, 1},
      {8, 0.753, 0.796, 1.470, 1}},
     {{0, 1}, {1, 2}, {2, 3}, {2, 4}, {2, 5}}},
    {"acetone O-methyloxime",
     {{6, 2.632, 0.204, 0.630, 3},
      {8, 1.340, 0.590, 0.176, 0},
      {7, 0.486, -0.516, 0.282, 0},
      {6, -0.713, -0.221, -0.121, 0},
      {6, -1.768, -1.295, -0.078, 3},
      {6, -1.122, 1.138, -0.634, 3}},
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {3, 5}}},
    {"nitrobenzene",
     {{8, 2.993, -0.885, 0.026, 0},
      {7, 2.332, 0.150, 0.194, 0},
      {8, 2.820, 1.259, 0.457, 0},
      {6, 0.872, 0.056, 0.072, 0},
      {6, 0.278, -1.178, -0.224, 1},
      {6, -1.111, -1.261, -0.338, 1},
      {6, -1.897, -0.122, -0.158, 1},
      {6, -1.302, 1.106, 0.137, 1},
      {6, 0.086, 1.202, 0.254, 1}},
     {{0, 1}, {1, 2}, {1, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 3}}},
    // the N-N of 1.41 A is single
    {"N,N'-diacetylhydrazine",
     {{6, 2.913, -0.434, 0.347, 3},
      {6, 1.483, -0.875, 0.201, 0},
      {8, 1.046, -1.900, 0.722, 0},
      {7, 0.703, -0.029, -0.561, 1},
      {7, -0.690, -0.254, -0.521, 1},
      {6, -1.482, 0.848, -0.265, 0},
      {6, -2.917, 0.520, 0.041, 3},
      {8, -1.050, 1.999, -0.282, 0}},
     {{0, 1}, {1, 2}, {1, 3}, {3, 4}, {4, 5}, {5, 6}, {5, 7}}},
    // each nitrogen of an aromatic ring that can have a double bond has one
    // (a tetrazole's N=N of 1.33 A, a pteridine's ring C=N)
    {"5-methyltetrazole",
     {{6, -1.405, -0.129, -0.009, 3},
      {6, 0.062, -0.258, 0.014, 0},
      {7, 0.786, -1.355, 0.078, 0},
      {7, 2.099, -0.946, 0.072, 0},
      {7, 2.185, 0.375, 0.005, 0},
      {7, 0.917, 0.805, -0.031, 1}},
     {{0, 1}, {1, 2}, {1, 5}, {2, 3}, {3, 4}, {4, 5}}},
    {"2,4-diamino-6-methylpteridine",
     {{6, 3.618, 0.175, 0.279, 3},
      {6, 2.175, -0.213, 0.337, 0},
      {6, 1.780, -1.416, 0.889, 1},
      {7, 0.484, -1.801, 0.960, 0},
      {6, -0.444, -0.978, 0.459, 0},
      {7, -1.712, -1.367, 0.541, 0},
      {6, -2.639, -0.558, 0.042, 0},
      {7, -3.952, -0.964, 0.131, 2},
      {7, -2.399, 0.631, -0.501, 0},
      {6, -1.113, 1.006, -0.572, 0},
      {7, -0.881, 2.229, -1.225, 2},
      {6, -0.049, 0.240, -0.107, 0},
      {7, 1.260, 0.642, -0.164, 0}},
     {{0, 1},
      {1, 2},
      {1, 12},
      {2, 3},
      {3, 4},
      {4, 5},
      {4, 11},
      {5, 6},
      {6, 7},
      {6, 8},
      {8, 9},
      {9, 10},
      {9, 11},
      {11, 12}}},
    // an amine's nitrogen beside a ring, its angle opened by its hydrogen,
    // keeps the hydrogen: no quinoid tautomer that gives it and the ring's
    // N-H double bonds
    {"2-(benzylamino)benzimidazole",
     {{6, -5.418, 0.138, 0.196, 1},
      {6, -4.858, -0.950, -0.471, 1},
      {6, -3.486, -1.194, -0.385, 1},
      {6, -2.661, -0.351, 0.374, 0},
      {6, -1.176, -0.608, 0.470, 2},
      {7, -0.451, 0.443, -0.228, 1},
      {6, 0.892, 0.355, -0.335, 0},
      {7, 1.600, 0.514, -1.425, 0},
      {6, 2.909, 0.355, -1.037, 0},
      {6, 4.084, 0.410, -1.800, 1},
      {6, 5.313, 0.216, -1.155, 1},
      {6, 5.370, -0.026, 0.220, 1},
      {6, 4.208, -0.083, 0.999, 1},
      {6, 2.998, 0.110, 0.329, 0},
      {7, 1.694, 0.130, 0.752, 1},
      {6, -3.235, 0.745, 1.034, 1},
      {6, -4.607, 0.987, 0.947, 1}},
     {{0, 1},
      {1, 2},
      {2, 3},
      {3, 4},
      {4, 5},
      {5, 6},
      {6, 7},
      {7, 8},
      {8, 9},
      {9, 10},
      {10, 11},
      {11, 12},
      {12, 13},
      {13, 14},
      {3, 15},
      {15, 16},
      {16, 0},
      {14, 6},
      {13, 8}}},
    // a squaramide's nitrogens keep their hydrogens, the ring its C=C
    {"3,4-bis(methylamino)cyclobut-3-ene-1,2-dione",
     {{8, -1.614, 2.329, -0.692, 0},
      {6, -0.778, 1.510, -0.395, 0},
      {6, -0.679, 0.051, -0.129, 0},
      {7, -1.604, -0.887, -0.138, 1},
      {6, -2.971, -0.647, -0.562, 3},
      {6, 0.673, 0.133, 0.098, 0},
      {7, 1.654, -0.688, 0.410, 1},
      {6, 3.000, -0.236, 0.715, 3},
      {6, 0.679, 1.601, -0.142, 0},
      {8, 1.459, 2.521, -0.146, 0}},
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {2, 5}, {5, 6}, {6, 7}, {5, 8}, {8, 9}, {8, 1}}},
    // the longer C-O first: that oxygen takes the hydrogen, the carbon one
    // double bond
    {"acetic acid",
     {{6, -0.956, -0.074, -0.092, 3},
      {8, 1.266, -0.759, 0.316, 1},
      {6, 0.489, 0.290, -0.010, 0},
      {8, 0.972, 1.392, -0.206, 0}},
     {{0, 2}, {1, 2}, {2, 3}}},
    // sulfur and phosphorus centres, a nitrile oxide, an isothiocyanate
    {"3-hydroxypropionitrile oxide (N+, O-)",
     {{8, 1.237, -1.307, -3.372, 0},
      {7, 1.009, -0.618, -2.153, 0},
      {6, 0.759, 0.078, -0.900, 0},
      {6, 0.451, 0.738, 0.372, 2},
      {6, -0.523, -0.109, 1.187, 2},
      {8, -1.824, -0.121, 0.597, 1}},
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}},
    {"a 1,2-dithiole-3-thione 1-sulfide",
     {{16, -1.812, 2.020, -0.193, 0},
      {6, -0.754, 0.734, -0.186, 0},
      {6, 0.675, 0.765, 0.190, 1},
      {6, 1.348, -0.372, -0.027, 1},
      {16, 0.528, -1.748, -0.692, 0},
      {16, -1.336, -0.875, -0.798, 0},
      {16, -2.172, -1.724, 0.898, 0}},
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {5, 1}}},
    {"an N-acetyl iminophosphorane",
     {{6, 0.313, -0.551, 3.666, 3},   {6, 0.692, 0.071, 2.343, 0},
      {8, 1.630, 0.862, 2.282, 0},    {7, -0.126, -0.373, 1.396, 0},
      {15, -0.013, 0.013, -0.270, 0}, {6, 1.385, -1.004, -0.560, 0},
      {6, 2.685, -0.625, -0.204, 1},  {6, 3.792, -1.428, -0.495, 1},
      {6, 3.621, -2.630, -1.174, 1},  {6, 2.344, -3.021, -1.561, 1},
      {6, 1.244, -2.211, -1.262, 1},  {6, -1.613, -0.666, -0.592, 0},
      {6, -2.478, 0.047, -1.435, 1},  {6, -3.743, -0.446, -1.769, 1},
      {6, -4.164, -1.675, -1.269, 1}, {6, -3.319, -2.408, -0.439, 1},
      {6, -2.056, -1.908, -0.111, 1}, {6, 0.072, 1.751, -0.090, 0},
      {6, 1.045, 2.473, -0.792, 1},   {6, 1.096, 3.869, -0.737, 1},
      {6, 0.157, 4.570, 0.015, 1},    {6, -0.832, 3.875, 0.706, 1},
      {6, -0.876, 2.480, 0.644, 1}},
     {{0, 1},   {1, 2},   {1, 3},   {3, 4},   {4, 5},   {5, 6},   {6, 7},   {7, 8},  {8, 9},
      {9, 10},  {4, 11},  {11, 12}, {12, 13}, {13, 14}, {14, 15}, {15, 16}, {4, 17}, {17, 18},
      {18, 19}, {19, 20}, {20, 21}, {21, 22}, {10, 5},  {16, 11}, {22, 17}}},
    {"an NH sulfoximine",
     {{7, -1.845, 1.974, 0.327, 1},
      {16, -1.635, 0.488, 0.680, 0},
      {8, -1.878, -0.066, 1.997, 0},
      {6, -2.565, -0.492, -0.470, 3},
      {6, 0.056, 0.114, 0.258, 0},
      {6, 0.564, 0.526, -0.979, 1},
      {6, 1.886, 0.231, -1.310, 1},
      {6, 2.693, -0.467, -0.410, 1},
      {6, 2.183, -0.869, 0.826, 1},
      {6, 0.862, -0.578, 1.166, 1}},
     {{0, 1}, {1, 2}, {1, 3}, {1, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 4}}},
    {"2-hexyl isothiocyanate",
     {{6, 3.327, 0.488, -0.478, 3},
      {6, 2.131, -0.440, -0.615, 2},
      {6, 0.849, 0.221, -0.107, 2},
      {6, -0.354, -0.719, -0.248, 2},
      {6, -1.648, -0.103, 0.309, 1},
      {6, -2.777, -1.135, 0.286, 3},
      {7, -2.045, 1.026, -0.553, 0},
      {6, -2.319, 2.016, 0.017, 0},
      {16, -2.737, 3.532, 0.887, 0}},
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {4, 6}, {6, 7}, {7, 8}}},
    {"a bis(dipropoxyphosphoryl)propane",
     {{6, 6.045, 0.019, -0.894, 3},   {6, 6.123, -1.005, 0.229, 2},
      {6, 4.914, -0.945, 1.155, 2},   {8, 3.740, -1.278, 0.430, 0},
      {15, 2.340, -1.162, 1.223, 0},  {8, 2.404, -1.641, 2.642, 0},
      {6, 1.173, -2.068, 0.209, 2},   {6, -0.154, -2.401, 0.890, 2},
      {6, -1.040, -1.197, 1.189, 2},  {15, -1.820, -0.448, -0.240, 0},
      {8, -0.866, 0.198, -1.198, 0},  {8, -2.918, 0.565, 0.370, 0},
      {6, -2.465, 1.839, 0.799, 2},   {6, -3.626, 2.569, 1.457, 2},
      {6, -3.221, 3.949, 1.944, 3},   {8, -2.717, -1.607, -0.913, 0},
      {6, -3.771, -2.210, -0.184, 2}, {6, -4.597, -3.085, -1.120, 2},
      {6, -5.286, -2.274, -2.209, 3}, {8, 1.950, 0.398, 1.098, 0},
      {6, 2.170, 1.087, -0.123, 2},   {6, 1.516, 2.459, -0.027, 2},
      {6, 1.676, 3.252, -1.311, 3}},
     {{0, 1},   {1, 2},   {2, 3},  {3, 4},   {4, 5},   {4, 6},   {6, 7},  {7, 8},
      {8, 9},   {9, 10},  {9, 11}, {11, 12}, {12, 13}, {13, 14}, {9, 15}, {15, 16},
      {16, 17}, {17, 18}, {4, 19}, {19, 20}, {20, 21}, {21, 22}}},
    // sulfonium methylenes: no ylide
    {"S-adenosylmethionine (S+): its methylenes stay saturated",
     {{6, -2.654, -1.240, 1.781, 3}, {16, -2.092, 0.263, 0.970, 0}, {6, -2.673, -0.102, -0.718, 2},
      {6, -4.131, 0.319, -0.909, 2}, {6, -4.319, 1.704, -1.553, 1}, {7, -3.607, 2.771, -0.821, 2},
      {6, -5.821, 2.020, -1.652, 0}, {8, -6.719, 1.228, -1.893, 0}, {8, -6.106, 3.333, -1.484, 1},
      {6, -0.323, -0.106, 0.743, 2}, {6, 0.078, -1.515, 0.289, 1},  {8, 1.206, -1.405, -0.616, 0},
      {6, 2.385, -1.900, 0.054, 1},  {7, 3.483, -0.989, -0.192, 0}, {6, 4.618, -1.296, -0.898, 1},
      {7, 5.443, -0.273, -0.981, 0}, {6, 4.812, 0.741, -0.288, 0},  {6, 5.175, 2.071, -0.019, 0},
      {7, 6.369, 2.636, -0.451, 2},  {7, 4.313, 2.850, 0.673, 0},   {6, 3.156, 2.300, 1.100, 1},
      {7, 2.710, 1.039, 0.922, 0},   {6, 3.588, 0.316, 0.206, 0},   {6, 2.036, -2.109, 1.528, 1},
      {8, 2.747, -3.198, 2.119, 1},  {6, 0.549, -2.411, 1.438, 1},  {8, 0.416, -3.804, 1.088, 1}},
     {{0, 1},   {1, 2},   {2, 3},   {3, 4},   {4, 5},   {4, 6},   {6, 7},   {6, 8},
      {1, 9},   {9, 10},  {10, 11}, {11, 12}, {12, 13}, {13, 14}, {14, 15}, {15, 16},
      {16, 17}, {17, 18}, {17, 19}, {19, 20}, {20, 21}, {21, 22}, {12, 23}, {23, 24},
      {23, 25}, {25, 26}, {25, 10}, {22, 13}, {22, 16}}},
    {"allyldimethylsulfonium (S+)",
     {{6, 2.952, -0.461, -0.092, 2},
      {6, 1.679, -0.762, 0.195, 1},
      {6, 0.650, 0.240, 0.617, 2},
      {16, -0.648, 0.365, -0.649, 0},
      {6, -1.612, -1.079, -0.139, 3},
      {6, -1.656, 1.586, 0.227, 3}},
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {3, 5}}},
};

// The group's atoms and single bonds, added to the fragment.
std::vector<CCenter*> AddGroup(CFragment& fragment, const CMoleculeCase& molecule)
{
    std::vector<CCenter*> atoms;
    for (const CAtomRow& row : molecule.atoms)
        atoms.push_back(fragment.AddAtom(row.element, 0, 0, row.x, row.y, row.z));
    for (const auto& [a, b] : molecule.bonds)
        fragment.AddLink(atoms[a], atoms[b], CLink::kSingle);
    return atoms;
}

int HydrogensOn(const CCenter& atom)
{
    std::vector<CCenter*> neighbors;
    atom.GetNeighbors(neighbors);
    int count = 0;
    for (const CCenter* pNeighbor : neighbors)
        count += pNeighbor->m_element == 1 ? 1 : 0;
    return count;
}

} // namespace

TEST(PerceiveBondOrders, GroupsWithoutOrdersFillAsTheMoleculesTheyAre)
{
    for (const CMoleculeCase& molecule : kMolecules) {
        SCOPED_TRACE(molecule.name);
        CFragment fragment;
        const std::vector<CCenter*> atoms = AddGroup(fragment, molecule);
        ASSERT_GE(PerceiveBondOrders(atoms), 0);
        CreatedEntities created;
        fragment.AddMissingFreeValences(created, false);
        int total = 0;
        int expected = 0;
        for (size_t i = 0; i < atoms.size(); ++i) {
            total += HydrogensOn(*atoms[i]);
            expected += molecule.atoms[i].hydrogens;
            // A ring N-H may sit on either nitrogen of the triazole.
            if (atoms[i]->m_element != 7 ||
                std::string(molecule.name).find("triazole") == std::string::npos)
                EXPECT_EQ(HydrogensOn(*atoms[i]), molecule.atoms[i].hydrogens) << "atom " << i;
        }
        EXPECT_EQ(total, expected);
    }
}

// A flat carbon among three saturated ones (a carbocation's shape) can have
// no double bond: the group keeps its bonds, the fill leaves it alone and
// says so, and a group beside it that can is filled.  A chain residue of
// that shape (its orders come from the residue table; one without them
// lacks atoms) is filled as it always was.
TEST(PerceiveBondOrders, AGroupWithoutOrdersToGiveIsLeftWithoutHydrogens)
{
    CGeometry geometry;
    const CMoleculeCase flat = {
        "flat",
        {{6, 0, 0, 0, 0}, {6, 1.5, 0, 0, 3}, {6, -0.75, 1.299, 0, 3}, {6, -0.75, -1.299, 0, 3}},
        {{0, 1}, {0, 2}, {0, 3}}};
    const std::vector<CCenter*> flatAtoms = AddGroup(geometry, flat);
    EXPECT_EQ(PerceiveBondOrders(flatAtoms), -1);
    for (const auto& pLink : geometry.m_links)
        EXPECT_EQ(pLink->m_bondType, CLink::kSingle);

    CMoleculeCase amide = kMolecules[1];
    for (CAtomRow& row : amide.atoms)
        row.x += 10.0;
    const std::vector<CCenter*> amideAtoms = AddGroup(geometry, amide);
    CMoleculeCase chainFlat = flat;
    for (CAtomRow& row : chainFlat.atoms)
        row.y += 10.0;
    const std::vector<CCenter*> chainAtoms = AddGroup(geometry, chainFlat);
    auto* pChain =
        geometry.m_metas.emplace_back(std::make_unique<CPeptide>("Z1", 1, 9, "ALA", 0)).get();
    for (CCenter* pAtom : chainAtoms)
        pAtom->AddChild(pChain);
    auto* pFlat = static_cast<CHet*>(
        geometry.m_metas.emplace_back(std::make_unique<CHet>("X1", 1, 7, "XXX", 0, "")).get());
    auto* pAmide = static_cast<CHet*>(
        geometry.m_metas.emplace_back(std::make_unique<CHet>("Y1", 1, 8, "NMA", 0, "")).get());
    for (CCenter* pAtom : flatAtoms)
        pAtom->AddChild(pFlat);
    for (CCenter* pAtom : amideAtoms)
        pAtom->AddChild(pAmide);
    // The amide's, and the old fill's three on each methyl and one on the
    // flat carbon of the chain residue.
    int hydrogens = 10;
    for (const CAtomRow& row : amide.atoms)
        hydrogens += row.hydrogens;
    std::string note;
    // Each hydrogen and its bond.
    EXPECT_EQ(geometry.FillValences(false, &note), 2 * hydrogens);
    EXPECT_EQ(note, "No hydrogens were added to XXX 7 (chain A): its bonds have no orders and its "
                    "geometry gives none.\n");
    for (CCenter* pAtom : flatAtoms)
        EXPECT_EQ(HydrogensOn(*pAtom), 0);
    for (size_t i = 0; i < amideAtoms.size(); ++i)
        EXPECT_EQ(HydrogensOn(*amideAtoms[i]), amide.atoms[i].hydrogens) << i;
    EXPECT_EQ(HydrogensOn(*chainAtoms[1]), 3);
}

// A ring methylene of a low-resolution structure (a proline CG with bonds of
// 1.46 A) is tetrahedral and takes two hydrogens; a nitrogen of the same
// shape stays trigonal.
TEST(PerceiveBondOrders, ACarbonOfTwoShortSingleBondsIsAMethylene)
{
    for (const int element : {6, 7}) {
        CFragment fragment;
        CCenter* pAtom = fragment.AddAtom(element, 0, 0, 0, 0, 0);
        fragment.AddLink(pAtom, fragment.AddAtom(6, 0, 0, 1.46, 0, 0), CLink::kSingle);
        fragment.AddLink(pAtom, fragment.AddAtom(6, 0, 0, -0.353, 1.417, 0), CLink::kSingle);
        EXPECT_EQ(pAtom->PerceiveHybrid(), element == 6 ? 4 : 3);
        CreatedEntities created;
        pAtom->FillFreeValences(created, 0, nullptr);
        EXPECT_EQ(HydrogensOn(*pAtom), element == 6 ? 2 : 1);
    }
}

// An acetate's two C-O bonds are of one length (1.263 and 1.262 A, MMFF):
// whichever oxygen the file lists first, the carbon takes one double bond
// and one oxygen the hydrogen the file's lack of charges leaves it.
TEST(PerceiveBondOrders, AnAcetateTakesOneDoubleBondWhicheverOxygenComesFirst)
{
    const CAtomRow carbon = {6, 0.876, 0.067, 0.000, 0};
    const CAtomRow methyl = {6, -0.639, -0.053, 0.000, 3};
    const CAtomRow longer = {8, 1.313, 1.241, 0.157, 0};
    const CAtomRow shorter = {8, 1.502, -1.017, -0.157, 0};
    const CMoleculeCase orders[] = {
        {"longer first", {longer, shorter, carbon, methyl}, {{0, 2}, {1, 2}, {2, 3}}},
        {"shorter first", {shorter, longer, carbon, methyl}, {{0, 2}, {1, 2}, {2, 3}}},
    };
    for (const CMoleculeCase& molecule : orders) {
        SCOPED_TRACE(molecule.name);
        CFragment fragment;
        const std::vector<CCenter*> atoms = AddGroup(fragment, molecule);
        ASSERT_GE(PerceiveBondOrders(atoms), 0);
        EXPECT_EQ(atoms[2]->CountLinksOfTypes(1 << CLink::kDouble), 1);
        EXPECT_EQ(atoms[2]->BondOrderSum(), 4.0);
        CreatedEntities created;
        fragment.AddMissingFreeValences(created, false);
        EXPECT_EQ(HydrogensOn(*atoms[0]) + HydrogensOn(*atoms[1]), 1);
        EXPECT_EQ(HydrogensOn(*atoms[2]), 0);
        EXPECT_EQ(HydrogensOn(*atoms[3]), 3);
    }
}

// A ketenimine's C=C=N among nitriles keeps both double bonds: its C=C is
// 1.30 A, no nitrile's C-C, so its terminal nitrogen is not charged as a
// nitrile's turned ketenimine.  (Its hydrogen the valence rules do not
// give: a nitrogen double-bonded to a carbon of two double bonds has
// valence 2.)
TEST(PerceiveBondOrders, AKetenimineKeepsItsCumulatedDoubleBonds)
{
    const CMoleculeCase molecule = {"a ketenimine among nitriles",
                                    {{7, -1.292, -0.163, 2.181, 0},
                                     {6, -0.213, -0.267, 1.770, 0},
                                     {6, 1.054, -0.377, 1.162, 0},
                                     {6, 2.080, -0.537, 1.942, 0},
                                     {7, 3.032, -0.691, 2.606, 1},
                                     {6, 1.189, -0.501, -0.311, 0},
                                     {6, 2.329, -1.218, -0.873, 0},
                                     {7, 3.238, -1.797, -1.307, 0},
                                     {7, 0.438, -0.086, -1.289, 0},
                                     {6, -0.672, 0.718, -1.076, 0},
                                     {6, -0.441, 2.080, -0.668, 0},
                                     {7, -0.197, 3.146, -0.284, 0},
                                     {6, -1.930, 0.294, -1.338, 0},
                                     {6, -3.060, 1.144, -1.184, 0},
                                     {7, -3.972, 1.850, -1.065, 0},
                                     {6, -2.158, -1.043, -1.766, 0},
                                     {7, -2.327, -2.144, -2.087, 0}},
                                    {{0, 1},
                                     {1, 2},
                                     {2, 3},
                                     {3, 4},
                                     {2, 5},
                                     {5, 6},
                                     {6, 7},
                                     {5, 8},
                                     {8, 9},
                                     {9, 10},
                                     {10, 11},
                                     {9, 12},
                                     {12, 13},
                                     {13, 14},
                                     {12, 15},
                                     {15, 16}}};
    CFragment fragment;
    const std::vector<CCenter*> atoms = AddGroup(fragment, molecule);
    ASSERT_GE(PerceiveBondOrders(atoms), 0);
    EXPECT_EQ(atoms[3]->CountLinksOfTypes(1 << CLink::kDouble), 2);
    EXPECT_EQ(atoms[4]->CountLinksOfTypes(1 << CLink::kDouble), 1);
    for (const int nitrile : {0, 7, 11, 14, 16})
        EXPECT_EQ(atoms[nitrile]->CountLinksOfTypes(1 << CLink::kTriple), 1) << "atom " << nitrile;
}
