// The symmetry library's entry points: point groups of ideal and disturbed
// geometries, superposition of coordinate records, pharmacophore matching,
// and the refusal of arguments it cannot use.
#include "KVSym.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// An atomic number and a position in angstrom.
struct CAtom
{
    int m_element;
    double m_x, m_y, m_z;
};

// A rigid motion: the rotation is stored row by row and applied before the shift.
struct CPose
{
    double m_rotation[9];
    double m_shift[3];

    // The two arrays must not overlap, since p is read again for each row after out has been
    // partly written.
    void Apply(const double* p, double* out) const
    {
        for (int r = 0; r < 3; ++r)
            out[r] = m_rotation[3 * r] * p[0] + m_rotation[3 * r + 1] * p[1] +
                     m_rotation[3 * r + 2] * p[2] + m_shift[r];
    }
};

// A turn about the axis (1, 2, 3) by the angle, then the shift.
CPose MakePose(double angle, double dx, double dy, double dz)
{
    // The length of (1, 2, 3): 1 + 4 + 9 = 14.
    const double n = std::sqrt(14.0);
    const double u[3] = {1 / n, 2 / n, 3 / n};
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1 - c;
    // Rodrigues' formula written out by rows. An angle of 0 gives c = 1, s = 0 and t = 0, which is
    // the identity.
    return CPose{{t * u[0] * u[0] + c, t * u[0] * u[1] - s * u[2], t * u[0] * u[2] + s * u[1],
                  t * u[0] * u[1] + s * u[2], t * u[1] * u[1] + c, t * u[1] * u[2] - s * u[0],
                  t * u[0] * u[2] - s * u[1], t * u[1] * u[2] + s * u[0], t * u[2] * u[2] + c},
                 {dx, dy, dz}};
}

// Atoms evenly spaced on a circle about the z axis at height z; phase is the angle of the first
// one in radians, so two rings can be staggered against each other.
std::vector<CAtom> Ring(int element, int count, double radius, double z, double phase)
{
    std::vector<CAtom> atoms;
    for (int i = 0; i < count; ++i) {
        const double a = phase + 2 * M_PI * i / count;
        atoms.push_back({element, radius * std::cos(a), radius * std::sin(a), z});
    }
    return atoms;
}

std::vector<CAtom> Join(std::vector<CAtom> a, const std::vector<CAtom>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The twelve vertices are (0, 1, g) with both signs and its cyclic permutations, g being the
// golden ratio. The plain coordinates have edge 2, so the factor 0.9 makes it 1.8 angstrom.
std::vector<CAtom> Icosahedron()
{
    const double g = (1 + std::sqrt(5.0)) / 2;
    std::vector<CAtom> atoms;
    for (int s1 = -1; s1 <= 1; s1 += 2)
        for (int s2 = -1; s2 <= 1; s2 += 2) {
            atoms.push_back({5, 0, 0.9 * s1, 0.9 * g * s2});
            atoms.push_back({5, 0.9 * s1, 0.9 * g * s2, 0});
            atoms.push_back({5, 0.9 * g * s2, 0, 0.9 * s1});
        }
    return atoms;
}

// Moves the atoms by the pose, displaces each by jitter, and returns the name that symaxs_ finds
// after prettygroup_ has put it in its usual spelling. The same seed repeats the same
// displacements.
std::string PointGroup(const std::vector<CAtom>& atoms, const CPose& pose, double jitter,
                       unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    int count = static_cast<int>(atoms.size());
    std::vector<int> elements;
    std::vector<double> xyz;
    for (const CAtom& atom : atoms) {
        const double p[3] = {atom.m_x, atom.m_y, atom.m_z};
        double moved[3];
        pose.Apply(p, moved);
        // Three normal draws point in a uniformly random direction. Dividing by the length below
        // makes each displacement exactly jitter long, so noise of 0.001 never moves an atom
        // further than that.
        double d[3] = {normal(random), normal(random), normal(random)};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = 0; k < 3; ++k)
            xyz.push_back(moved[k] + jitter * d[k] / length);
        elements.push_back(atom.m_element);
    }
    std::vector<double> centred(xyz.size());
    double axes[9];
    char name[8];
    int length = -1;
    // Not to be read as a plain limit in angstrom: the tests expect groups to survive
    // displacements of 0.001 and 0.003.
    double tolerance = 1e-5;
    int one = 1;
    int zero = 0;
    // Fortran calling convention: arguments go by address, and the length of the character
    // argument, 3 for the name, follows by value at the end.
    symaxs_(&count, elements.data(), xyz.data(), centred.data(), axes, name, &length, &tolerance,
            &one, &zero, 3);
    prettygroup_(name, length);
    // strnlen keeps the read inside the buffer even if no terminator was written.
    return std::string(name, strnlen(name, 8));
}

// A molecule and the group expected for it, spelled as prettygroup_ leaves it.
struct CGroupCase
{
    const char* m_molecule;
    std::vector<CAtom> m_atoms;
    const char* m_group;
};

std::vector<CGroupCase> GroupCases()
{
    // The hydrogens sit on alternate corners of a cube, so the bond length is 0.629 times the root
    // of 3, about 1.09 angstrom.
    const double tetra = 0.629;
    // In D*h and C*v the star stands for the axis of infinite order that linear molecules have.
    return {
        {"water", {{8, 0, 0, 0.1173}, {1, 0, 0.7572, -0.4692}, {1, 0, -0.7572, -0.4692}}, "C2v"},
        {"ammonia", Join({{7, 0, 0, 0.1}}, Ring(1, 3, 0.94, -0.27, 0.3)), "C3v"},
        {"methane",
         {{6, 0, 0, 0},
          {1, tetra, tetra, tetra},
          {1, tetra, -tetra, -tetra},
          {1, -tetra, tetra, -tetra},
          {1, -tetra, -tetra, tetra}},
         "Td"},
        {"benzene", Join(Ring(6, 6, 1.39, 0, 0), Ring(1, 6, 2.47, 0, 0)), "D6h"},
        {"sulfur hexafluoride",
         {{16, 0, 0, 0},
          {9, 1.56, 0, 0},
          {9, -1.56, 0, 0},
          {9, 0, 1.56, 0},
          {9, 0, -1.56, 0},
          {9, 0, 0, 1.56},
          {9, 0, 0, -1.56}},
         "Oh"},
        {"carbon dioxide", {{8, -1.16, 0, 0}, {6, 0, 0, 0}, {8, 1.16, 0, 0}}, "D*h"},
        {"hydrogen cyanide", {{1, -1.064, 0, 0}, {6, 0, 0, 0}, {7, 1.156, 0, 0}}, "C*v"},
        {"staggered ethane",
         Join(Join({{6, 0, 0, 0.765}, {6, 0, 0, -0.765}}, Ring(1, 3, 1.02, 1.16, 0)),
              Ring(1, 3, 1.02, -1.16, M_PI / 3)),
         "D3d"},
        {"allene",
         {{6, 0, 0, 0},
          {6, 0, 0, 1.31},
          {6, 0, 0, -1.31},
          {1, 0, 0.93, 1.87},
          {1, 0, -0.93, 1.87},
          {1, 0.93, 0, -1.87},
          {1, -0.93, 0, -1.87}},
         "D2d"},
        {"hydrogen peroxide",
         {{8, 0, 0.7375, 0}, {8, 0, -0.7375, 0}, {1, 0.8, 0.9, 0.35}, {1, 0.8, -0.9, -0.35}},
         "C2"},
        {"bromochlorofluoromethane",
         {{6, 0, 0, 0},
          {1, 0, 0, 1.09},
          {9, 1.0, 0, -0.36},
          {17, -0.8, 1.2, -0.5},
          {35, -0.9, -1.4, -0.6}},
         "C1"},
        {"icosahedron", Icosahedron(), "Ih"},
    };
}

} // namespace

TEST(KVSymPointGroup, IdealGeometriesKeepTheirGroupUnderSmallNoiseAndLoseItUnderLarge)
{
    // The first pose leaves the symmetry axes along the coordinate axes; the second tilts and
    // shifts them, which must not change the name.
    const CPose poses[] = {MakePose(0.0, 0, 0, 0), MakePose(0.7, 1.5, -2.0, 3.25)};
    for (const CGroupCase& c : GroupCases()) {
        SCOPED_TRACE(c.m_molecule);
        for (const CPose& pose : poses) {
            EXPECT_EQ(PointGroup(c.m_atoms, pose, 0.0, 1), c.m_group);
            EXPECT_EQ(PointGroup(c.m_atoms, pose, 0.001, 2), c.m_group);
            // C1 has no operation but the identity, so noise cannot take anything away from it.
            if (std::string(c.m_group) != "C1")
                EXPECT_NE(PointGroup(c.m_atoms, pose, 0.1, 3), c.m_group);
        }
    }
}

namespace {

// A turn about a random axis by a random angle (a uniform random quaternion).
CPose RandomPose(std::mt19937& random)
{
    // Four normal draws scaled to unit length are spread evenly over the unit quaternions, which
    // favours no orientation. Drawing the angles themselves evenly would not achieve that.
    std::normal_distribution<double> normal(0.0, 1.0);
    double q[4];
    double length = 0;
    for (double& value : q) {
        value = normal(random);
        length += value * value;
    }
    length = std::sqrt(length);
    const double w = q[0] / length, x = q[1] / length, y = q[2] / length, z = q[3] / length;
    // A braced list is evaluated from left to right, so the three shifts below are drawn in the
    // order x, y, z.
    std::uniform_real_distribution<double> shift(-20.0, 20.0);
    // The rotation matrix of the unit quaternion (w, x, y, z), by rows; w = 1 with the rest 0
    // gives the identity.
    return CPose{{w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y),
                  2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x),
                  2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z},
                 {shift(random), shift(random), shift(random)}};
}

// The group found for the atoms turned and moved at random, listed in a
// random order, each atom then moved `jitter` angstrom in a random direction.
std::string PointGroupSomewhere(std::vector<CAtom> atoms, std::mt19937& random, double jitter)
{
    // The list was passed by value, so the caller's atoms keep their order.
    std::shuffle(atoms.begin(), atoms.end(), random);
    // Pose and jitter seed both advance the caller's generator, so repeated calls test different
    // placements.
    return PointGroup(atoms, RandomPose(random), jitter, static_cast<unsigned>(random()));
}

// x' = M x for a turn about the axis, followed by the reflection through the
// plane normal to it when improper.
struct CTurn
{
    // May have any length except zero, since Apply divides by it.
    double m_axis[3];
    double m_angle;
    bool m_improper;

    // Maps one atom and keeps its element. An improper quarter turn about z takes (1, 0, 2) to (0,
    // 1, -2): the turn moves x to y, and the reflection flips the height.
    CAtom Apply(const CAtom& atom) const
    {
        const double n =
            std::sqrt(m_axis[0] * m_axis[0] + m_axis[1] * m_axis[1] + m_axis[2] * m_axis[2]);
        const double u[3] = {m_axis[0] / n, m_axis[1] / n, m_axis[2] / n};
        const double p[3] = {atom.m_x, atom.m_y, atom.m_z};
        const double c = std::cos(m_angle);
        const double s = std::sin(m_angle);
        // The signed length of the position's part along the axis, the only part that the
        // reflection changes.
        const double along = u[0] * p[0] + u[1] * p[1] + u[2] * p[2];
        const double cross[3] = {u[1] * p[2] - u[2] * p[1], u[2] * p[0] - u[0] * p[2],
                                 u[0] * p[1] - u[1] * p[0]};
        double out[3];
        // The turn keeps the part along the axis; the reflection reverses it.
        for (int k = 0; k < 3; ++k)
            out[k] = p[k] * c + cross[k] * s + u[k] * along * (1 - c) -
                     (m_improper ? 2 * u[k] * along : 0.0);
        return {atom.m_element, out[0], out[1], out[2]};
    }
};

// The seeds and every image of them under the turns, repeated until nothing new appears.
std::vector<CAtom> Orbit(const std::vector<CTurn>& turns, const std::vector<CAtom>& seeds)
{
    // The list grows while it is being walked, so images are themselves turned later and products
    // of the turns are reached without listing them. Indexing is needed because push_back may move
    // the storage.
    std::vector<CAtom> atoms = seeds;
    // Ends only if the turns generate a finite group. A third of a turn about z gives three atoms
    // per seed; the fivefold and body-diagonal turns together give 60 from one seed in general
    // position.
    for (size_t next = 0; next < atoms.size(); ++next)
        for (const CTurn& turn : turns) {
            const CAtom image = turn.Apply(atoms[next]);
            // Positions alone are compared, not elements, and the margin of 1e-6 absorbs the
            // rounding of repeated turns. Without it the same atom would be added again and again.
            bool known = false;
            for (const CAtom& atom : atoms)
                known =
                    known || (std::fabs(atom.m_x - image.m_x) + std::fabs(atom.m_y - image.m_y) +
                                  std::fabs(atom.m_z - image.m_z) <
                              1e-6);
            if (!known)
                atoms.push_back(image);
        }
    return atoms;
}

// The golden ratio. It must stay above kFivefold, whose axis uses it, because such constants are
// initialised in the order they are defined.
const double kGolden = (1 + std::sqrt(5.0)) / 2;

// Even permutations of the coordinates with every choice of signs, scaled, each point once.
std::vector<CAtom> CyclicSigned(int element, double a, double b, double c, double scale)
{
    // At most 3 shifts times 8 sign patterns, 24 points. (0, 1, 3g) gives 12, since a zero has no
    // second sign, and (1, 1, 1) gives 8, since its shifts coincide.
    std::vector<CAtom> atoms;
    const double base[3] = {a, b, c};
    for (int shift = 0; shift < 3; ++shift)
        for (int signs = 0; signs < 8; ++signs) {
            double p[3];
            bool repeat = false;
            for (int k = 0; k < 3; ++k) {
                const double value = base[(k + shift) % 3];
                // Bit k of signs decides whether coordinate k is negated.
                const bool negative = (signs >> k) & 1;
                // Negating zero gives the same point again, so that pattern is skipped.
                repeat = repeat || (negative && value == 0.0);
                p[k] = scale * (negative ? -value : value);
            }
            // Exact comparison is enough, because equal points come from the same values
            // multiplied by the same scale.
            for (const CAtom& atom : atoms)
                repeat = repeat || (atom.m_x == p[0] && atom.m_y == p[1] && atom.m_z == p[2]);
            if (!repeat)
                atoms.push_back({element, p[0], p[1], p[2]});
        }
    return atoms;
}

// Each atom with a hydrogen `bond` angstrom further out from the centre.
std::vector<CAtom> WithOutwardHydrogens(const std::vector<CAtom>& atoms, double bond)
{
    std::vector<CAtom> all = atoms;
    for (const CAtom& atom : atoms) {
        // No atom may lie at the origin, as r is a divisor below.
        const double r = std::sqrt(atom.m_x * atom.m_x + atom.m_y * atom.m_y + atom.m_z * atom.m_z);
        // Stretches the position along its own direction: r = 2 with a bond of 1 gives a factor of
        // 1.5 and a hydrogen at 3.
        const double f = (r + bond) / r;
        all.push_back({1, atom.m_x * f, atom.m_y * f, atom.m_z * f});
    }
    return all;
}

// Truncated icosahedron, edge 1.44 angstrom.
std::vector<CAtom> Buckminsterfullerene()
{
    // The three sets hold 12, 24 and 24 points, 60 in all. In these coordinates the edge is 2, so
    // the scale 0.72 makes it 1.44.
    const double g = kGolden;
    return Join(Join(CyclicSigned(6, 0, 1, 3 * g, 0.72), CyclicSigned(6, 1, 2 + g, 2 * g, 0.72)),
                CyclicSigned(6, g, 2, 2 * g + 1, 0.72));
}

// Dodecahedron of carbons 1.54 angstrom apart, each with its hydrogen.
std::vector<CAtom> Dodecahedrane()
{
    // The plain coordinates have an edge of 2 divided by the golden ratio, about 1.236, so the
    // scale is about 1.246. The two sets give 8 and 12 carbons.
    const double scale = 1.54 / (2 / kGolden);
    return WithOutwardHydrogens(
        Join(CyclicSigned(6, 1, 1, 1, scale), CyclicSigned(6, 0, 1 / kGolden, kGolden, scale)),
        1.09);
}

// Octahedral cobalt with six nitro groups, each plane turned so that the
// three axes are visited in turn: the inversion but no fourfold axis.
std::vector<CAtom> HexanitroCobaltate()
{
    // The metal sits at the origin; six groups of three atoms follow, which makes 19.
    std::vector<CAtom> atoms = {{27, 0, 0, 0}};
    for (int sign = -1; sign <= 1; sign += 2) {
        const double n = 1.95 * sign;
        const double o = (1.95 + 0.68) * sign;
        // The oxygens lie 0.68 further out than their nitrogen, on the same side of the metal.
        const std::vector<CAtom> group = {{7, n, 0, 0}, {8, o, 1.07, 0}, {8, o, -1.07, 0}};
        // The group on the x axis lies in the xy plane. Cycling its coordinates puts a copy on y
        // in the yz plane and one on z in the zx plane, which keeps the threefold axes along the
        // cube diagonals but no quarter turn.
        for (const CAtom& a : group) {
            atoms.push_back(a);
            atoms.push_back({a.m_element, a.m_z, a.m_x, a.m_y});
            atoms.push_back({a.m_element, a.m_y, a.m_z, a.m_x});
        }
    }
    return atoms;
}

// The cyclo-octasulfur crown: four atoms above and four below the mean plane.
std::vector<CAtom> Octasulfur()
{
    std::vector<CAtom> atoms;
    for (int i = 0; i < 8; ++i) {
        const double a = M_PI * i / 4;
        // Neighbours alternate in height, so an eighth of a turn fits only when combined with a
        // reflection, which is what makes the crown D4d and not D8h.
        atoms.push_back({16, 2.2 * std::cos(a), 2.2 * std::sin(a), i % 2 == 0 ? 0.45 : -0.45});
    }
    return atoms;
}

std::vector<CAtom> Pyridine()
{
    // The nitrogen takes the top corner of the hexagon and has no hydrogen; that breaks the
    // sixfold symmetry down to C2v.
    std::vector<CAtom> atoms = {{7, 0, 1.39, 0}};
    for (int i = 1; i < 6; ++i) {
        const double a = M_PI / 2 + M_PI * i / 3;
        atoms.push_back({6, 1.39 * std::cos(a), 1.39 * std::sin(a), 0});
        atoms.push_back({1, 2.47 * std::cos(a), 2.47 * std::sin(a), 0});
    }
    return atoms;
}

// Naphthalene (two rings), anthracene (three): regular hexagons sharing
// edges along x, each carbon of one ring alone with its hydrogen.
std::vector<CAtom> Acene(int rings)
{
    const double bond = 1.40;
    std::vector<CAtom> carbons;
    std::vector<CAtom> hydrogens;
    for (int k = 0; k < rings; ++k) {
        // Neighbouring centres are the root of 3 bonds apart and lie evenly about the origin: two
        // rings have theirs at about -1.21 and 1.21.
        const double centre = (k - 0.5 * (rings - 1)) * bond * std::sqrt(3.0);
        for (int j = 0; j < 6; ++j) {
            // The corners stand at 30, 90, 150 degrees and so on, so corners 0 and 5 form the
            // right edge and corners 2 and 3 the left one.
            const double a = M_PI / 6 + M_PI * j / 3;
            const double x = centre + bond * std::cos(a);
            const double y = bond * std::sin(a);
            // A corner on an edge between two rings carries no hydrogen.
            const bool shared = (k > 0 && (j == 2 || j == 3)) || (k < rings - 1 && (j == 0 || j == 5));
            // The ring to the left has already added these two carbons. Two rings thus give 6 + 4
            // = 10 carbons and 8 hydrogens, as in naphthalene.
            if (!(k > 0 && (j == 2 || j == 3)))
                carbons.push_back({6, x, y, 0});
            if (!shared)
                hydrogens.push_back({1, x + 1.08 * std::cos(a), y + 1.08 * std::sin(a), 0});
        }
    }
    return Join(carbons, hydrogens);
}

// The generators that Orbit combines. None of these turns is improper, so a mirror or an inversion
// can appear in an orbit only by accident of where the seeds lie.
const CTurn kTwofoldZ{{0, 0, 1}, M_PI, false};
const CTurn kTwofoldX{{1, 0, 0}, M_PI, false};
const CTurn kThreefoldZ{{0, 0, 1}, 2 * M_PI / 3, false};
// Permutes the coordinates cyclically; joined to a half or quarter turn about z it generates the
// rotations of the tetrahedron or of the cube.
const CTurn kThreefoldBody{{1, 1, 1}, 2 * M_PI / 3, false};
const CTurn kFourfoldZ{{0, 0, 1}, M_PI / 2, false};
// The axis runs through a vertex of the icosahedron in the setting that Icosahedron uses, so it
// fits the threefold axis along (1, 1, 1). Another vertex position could generate a group without
// end.
const CTurn kFivefold{{0, 1, kGolden}, 2 * M_PI / 5, false};
// Far enough out that neighbouring images are a bond length or more apart.
const CAtom kSeed{6, 2.2, 0.74, 1.04};
// A second orbit at another height and angle. Three images of one seed alone form a flat triangle,
// which has mirrors and would not be plain C3.
const CAtom kOtherSeed{8, -0.6, 3.2, -1.8};

// Covers groups from C1 up to Ih. Where a real molecule would be awkward to write down, as for T,
// O and I, the row is an orbit built from the generators of the group.
std::vector<CGroupCase> KnownGroupCases()
{
    return {
        {"bromochlorofluoromethane",
         {{6, 0, 0, 0},
          {1, 0, 0, 1.09},
          {9, 1.0, 0, -0.36},
          {17, -0.8, 1.2, -0.5},
          {35, -0.9, -1.4, -0.6}},
         "C1"},
        {"chlorofluoromethane",
         {{6, 0, 0, 0},
          {9, 1.0, 0, 0.9},
          {17, -1.1, 0, 0.8},
          {1, 0.1, 0.9, -0.6},
          {1, 0.1, -0.9, -0.6}},
         "Cs"},
        {"hypochlorous acid", {{8, 0, 0, 0}, {1, 0.96, 0, 0}, {17, -0.4, 1.65, 0}}, "Cs"},
        {"three pairs through a centre",
         {{6, 0.7, 0.2, 0.1},
          {6, -0.7, -0.2, -0.1},
          {9, 1.2, 1.1, -0.4},
          {9, -1.2, -1.1, 0.4},
          {17, 0.9, -1.3, 1.0},
          {17, -0.9, 1.3, -1.0}},
         "Ci"},
        {"hydrogen peroxide",
         {{8, 0, 0.7375, 0}, {8, 0, -0.7375, 0}, {1, 0.8, 0.9, 0.35}, {1, 0.8, -0.9, -0.35}},
         "C2"},
        {"pyridine", Pyridine(), "C2v"},
        {"trans-dichloroethene",
         {{6, 0.665, 0, 0},
          {6, -0.665, 0, 0},
          {17, 1.5, 1.45, 0},
          {17, -1.5, -1.45, 0},
          {1, 1.2, -0.95, 0},
          {1, -1.2, 0.95, 0}},
         "C2h"},
        {"a threefold propeller", Orbit({kThreefoldZ}, {kSeed, kOtherSeed}), "C3"},
        {"ammonia", Join({{7, 0, 0, 0.1}}, Ring(1, 3, 0.94, -0.27, 0.3)), "C3v"},
        {"boric acid", Join(Join({{5, 0, 0, 0}}, Ring(8, 3, 1.37, 0, 0)), Ring(1, 3, 1.9, 0, 0.45)),
         "C3h"},
        {"a fourfold rotation-reflection orbit",
         Orbit({{{0, 0, 1}, M_PI / 2, true}}, {kSeed, kOtherSeed}), "S4"},
        {"a twisted pair of twofold axes", Orbit({kTwofoldZ, kTwofoldX}, {kSeed}), "D2"},
        {"ethylene",
         {{6, 0.665, 0, 0},
          {6, -0.665, 0, 0},
          {1, 1.23, 0.92, 0},
          {1, 1.23, -0.92, 0},
          {1, -1.23, 0.92, 0},
          {1, -1.23, -0.92, 0}},
         "D2h"},
        {"allene",
         {{6, 0, 0, 0},
          {6, 0, 0, 1.31},
          {6, 0, 0, -1.31},
          {1, 0, 0.93, 1.87},
          {1, 0, -0.93, 1.87},
          {1, 0.93, 0, -1.87},
          {1, -0.93, 0, -1.87}},
         "D2d"},
        {"a threefold propeller with twofold blades", Orbit({kThreefoldZ, kTwofoldX}, {kSeed}),
         "D3"},
        {"phosphorus pentafluoride",
         Join({{15, 0, 0, 0}, {9, 0, 0, 1.58}, {9, 0, 0, -1.58}}, Ring(9, 3, 1.53, 0, 0)), "D3h"},
        {"staggered ethane",
         Join(Join({{6, 0, 0, 0.765}, {6, 0, 0, -0.765}}, Ring(1, 3, 1.02, 1.16, 0)),
              Ring(1, 3, 1.02, -1.16, M_PI / 3)),
         "D3d"},
        {"cyclo-octasulfur", Octasulfur(), "D4d"},
        {"eclipsed ferrocene",
         Join(Join({{26, 0, 0, 0}}, Ring(6, 5, 1.22, 1.66, 0)), Ring(6, 5, 1.22, -1.66, 0)), "D5h"},
        {"benzene", Join(Ring(6, 6, 1.39, 0, 0), Ring(1, 6, 2.47, 0, 0)), "D6h"},
        {"naphthalene", Acene(2), "D2h"},
        {"anthracene", Acene(3), "D2h"},
        {"methane",
         {{6, 0, 0, 0},
          {1, 0.629, 0.629, 0.629},
          {1, 0.629, -0.629, -0.629},
          {1, -0.629, 0.629, -0.629},
          {1, -0.629, -0.629, 0.629}},
         "Td"},
        {"a tetrahedral orbit", Orbit({kTwofoldZ, kThreefoldBody}, {kSeed}), "T"},
        {"hexanitrocobaltate", HexanitroCobaltate(), "Th"},
        {"an octahedral orbit", Orbit({kFourfoldZ, kThreefoldBody}, {kSeed}), "O"},
        {"sulfur hexafluoride",
         {{16, 0, 0, 0},
          {9, 1.56, 0, 0},
          {9, -1.56, 0, 0},
          {9, 0, 1.56, 0},
          {9, 0, -1.56, 0},
          {9, 0, 0, 1.56},
          {9, 0, 0, -1.56}},
         "Oh"},
        {"an icosahedral orbit", Orbit({kFivefold, kThreefoldBody}, {kSeed}), "I"},
        {"buckminsterfullerene", Buckminsterfullerene(), "Ih"},
        {"dodecahedrane", Dodecahedrane(), "Ih"},
    };
}

} // namespace

// Moving each atom up to a third of the tolerance leaves every operation
// holding about its exact axis: the group is kept, whichever way the atoms
// lie and are listed.
TEST(KVSymPointGroup, KnownGroupsHoldInAnyOrientationAtomOrderAndUnderSmallNoise)
{
    std::mt19937 random(90);
    for (const CGroupCase& c : KnownGroupCases()) {
        SCOPED_TRACE(c.m_molecule);
        // Each draw runs at three noise levels, and each level gets its own atom order,
        // orientation and seed, so a molecule is tried in 24 placements.
        for (int draw = 0; draw < 8; ++draw) {
            SCOPED_TRACE(draw);
            for (double noise : {0.0, 0.001, 0.003})
                EXPECT_EQ(PointGroupSomewhere(c.m_atoms, random, noise), c.m_group) << noise;
        }
    }
}

// A ring of eight carbons with the radii spread by steps up to the
// tolerance: while the regular ring lies within the tolerance of every
// atom, the ring keeps the regular ring's group; once it does not, each
// eighth turn may still hold alone, but the group named is the one the
// atoms' own spread has (a mirror through the extreme atoms, and the plane),
// never one of turns that compose to misses.
TEST(KVSymPointGroup, AGroupIsNamedOnlyWhenAStructureWithinTheToleranceHasIt)
{
    // Builds the ring with radii from 1.4 - 2 * step to 1.4 + 2 * step.
    const auto spreadRing = [](double step) {
        std::vector<CAtom> atoms;
        // Atom i and atom 8 - i share an offset, so the mirror through atoms 0 and 4 holds for any
        // step.
        const int offsets[8] = {-2, -1, 0, 1, 2, 1, 0, -1};
        for (int i = 0; i < 8; ++i) {
            const double a = M_PI * i / 4;
            const double r = 1.4 + step * offsets[i];
            atoms.push_back({6, r * std::cos(a), r * std::sin(a), 0});
        }
        return atoms;
    };
    const CPose pose = MakePose(0.4, 1.0, -2.0, 0.5);
    EXPECT_EQ(PointGroup(spreadRing(0.0), pose, 0.0, 1), "D8h");
    // The extreme atoms are 0.008 away from the regular ring of radius 1.4.
    EXPECT_EQ(PointGroup(spreadRing(0.004), pose, 0.0, 1), "D8h");
    // Neighbouring radii differ by only 0.0095, but the extreme atoms are 0.019 away from the mean
    // radius. Judging each eighth turn alone would therefore accept more than the ring as a whole
    // supports.
    EXPECT_EQ(PointGroup(spreadRing(0.0095), pose, 0.0, 1), "C2v");
    EXPECT_EQ(PointGroup(spreadRing(0.03), pose, 0.0, 1), "C2v");
}

TEST(KVSymPointGroup, CountsAndCoordinatesItCannotUseGiveNoName)
{
    struct Case
    {
        const char* m_what;
        int m_count;
        bool m_badCoordinate;
        int m_length;
    };
    // The first two rows fix the limit: 700 atoms are still named, one more is refused.
    const Case cases[] = {{"700 atoms", 700, false, 3},
                          {"701 atoms", 701, false, 0},
                          {"no atoms", 0, false, 0},
                          {"a coordinate that is no number", 3, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        // A changeable copy, because symaxs_ takes the count by address. The arrays below hold at
        // least one atom, so the row without atoms still passes valid pointers.
        int count = c.m_count;
        // Atoms on a line 1.1 angstrom apart: a line of one element has a centre.
        std::vector<int> elements(static_cast<size_t>(std::max(count, 1)), 6);
        std::vector<double> xyz(3 * elements.size(), 0.0);
        for (size_t i = 0; i < elements.size(); ++i)
            xyz[3 * i] = 1.1 * static_cast<double>(i);
        // Index 4 is the y coordinate of the second atom.
        if (c.m_badCoordinate)
            xyz[4] = std::nan("");
        std::vector<double> centred(xyz.size(), 0.0);
        double axes[9];
        // Filled with letters so that a name comparing equal proves symaxs_ wrote the terminator
        // itself, even when it refuses.
        char name[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
        // Starts at a value no row expects, so a refusal must actively set it to 0.
        int length = -1;
        double tolerance = 1e-5;
        int one = 1;
        int zero = 0;
        symaxs_(&count, elements.data(), xyz.data(), centred.data(), axes, name, &length,
                &tolerance, &one, &zero, 3);
        EXPECT_EQ(length, c.m_length);
        // The name is in capitals because prettygroup_ is not called here.
        EXPECT_EQ(std::string(name, strnlen(name, 8)), c.m_length == 0 ? "" : "D*H");
    }
}

TEST(KVSymPointGroup, PrettyNamesLowerTheLettersAfterTheFirst)
{
    struct Case
    {
        const char* m_raw;
        const char* m_pretty;
    };
    // Digits and the star must pass through unchanged, as must names with no letter after the
    // first.
    const Case cases[] = {{"C2V", "C2v"}, {"D*H", "D*h"}, {"TD", "Td"},  {"C1", "C1"},
                          {"CS", "Cs"},   {"S4", "S4"},   {"D6H", "D6h"}};
    for (const Case& c : cases) {
        // Zero-filled, so the bytes after the copied name end the string; prettygroup_ itself is
        // told only the length.
        char name[8] = {};
        std::memcpy(name, c.m_raw, std::strlen(c.m_raw));
        prettygroup_(name, static_cast<int>(std::strlen(c.m_raw)));
        EXPECT_EQ(std::string(name), c.m_pretty);
    }
}

namespace {

// Bytes per alignment record, the stride that alignCoords4 is given below.
constexpr int kAlignRecord = 80;

// Appends one record: kind at byte 0, fit flag at 4, the partner's position at 8, the atom's at 32
// and the radius at 56. The remaining 16 bytes stay zero.
void PutAlignRecord(std::vector<unsigned char>& bytes, int32_t kind, const double* pPartner,
                    const double* pAtom, double radius)
{
    // The old size is where the new record starts. Addresses are taken only after the resize,
    // which may move the buffer.
    const size_t at = bytes.size();
    bytes.resize(at + kAlignRecord, 0);
    const int32_t fit = 1;
    std::memcpy(&bytes[at], &kind, 4);
    std::memcpy(&bytes[at + 4], &fit, 4);
    std::memcpy(&bytes[at + 8], pPartner, 24);
    std::memcpy(&bytes[at + 32], pAtom, 24);
    std::memcpy(&bytes[at + 56], &radius, 8);
}

// Not all in one plane, so a mirror image could not pass for a fit.
const double kPoints[][3] = {{0, 0, 0},       {1.5, 0, 0},       {2.1, 1.3, 0},
                             {1.0, 2.2, 0.7}, {-0.6, 0.9, -1.1}, {0.3, -1.4, 0.8}};

} // namespace

TEST(KVSymAlignment, AMovedCopyAlignsBackExactly)
{
    const CPose pose = MakePose(1.1, -3.0, 0.5, 7.0);
    std::vector<unsigned char> records;
    for (const double* p : kPoints) {
        double moved[3];
        pose.Apply(p, moved);
        // The original point is the partner and the moved one the atom, so the transform must undo
        // the pose.
        PutAlignRecord(records, 6, p, moved, 0.0);
    }
    // The records share one kind, so the three modes must agree on a perfect fit.
    for (int mode : {1, 3, 4}) {
        SCOPED_TRACE(mode);
        double first = -1;
        double second = -1;
        double transform[16];
        int matched = -1;
        ASSERT_EQ(
            alignCoords4(6, records.data(), 80, mode, &first, &second, transform, &matched, 0), 0);
        EXPECT_NEAR(first, 0.0, 1e-9);
        EXPECT_NEAR(second, 0.0, 1e-9);
        EXPECT_EQ(matched, 6);
        for (const double* p : kPoints) {
            double moved[3];
            pose.Apply(p, moved);
            for (int r = 0; r < 3; ++r) {
                // The transform is stored by columns: entries 0 to 2, 4 to 6 and 8 to 10 are the
                // columns of the rotation, and 12 to 14 the shift.
                const double back = transform[r] * moved[0] + transform[4 + r] * moved[1] +
                                    transform[8 + r] * moved[2] + transform[12 + r];
                EXPECT_NEAR(back, p[r], 1e-9);
            }
        }
        // Entries 3 and 15 belong to the bottom row of the matrix, whose ends must be exactly 0
        // and 1.
        EXPECT_EQ(transform[3], 0.0);
        EXPECT_EQ(transform[15], 1.0);
    }
}

TEST(KVSymAlignment, ModesChooseTheRecordsAndTheirWeights)
{
    // Three atom records that fit exactly, and a segment record that pulls
    // the other way: mode 1 leaves it out, mode 3 weighs it as an atom, mode
    // 4 by its radius.
    std::vector<unsigned char> records;
    // Partner and atom coincide, so leaving these three where they are fits them perfectly.
    for (int i = 0; i < 3; ++i)
        PutAlignRecord(records, 6, kPoints[i + 1], kPoints[i + 1], 0.0);
    // The segment's own position lies 2 angstrom above its partner, so no rigid motion can satisfy
    // it together with the three atoms.
    const double partner[3] = {1.2, 0.4, 0.0};
    const double centre[3] = {1.2, 0.4, 2.0};
    PutAlignRecord(records, 200, partner, centre, 4.0);
    // Indexed by mode; entries 0 and 2 stay unused.
    double rmsd[5] = {};
    for (int mode : {1, 3, 4}) {
        double first = 0;
        double second = 0;
        double transform[16];
        int matched = 0;
        ASSERT_EQ(
            alignCoords4(4, records.data(), 80, mode, &first, &second, transform, &matched, 0), 0);
        rmsd[mode] = second;
        // The first result squeezes the second into the range from 0 to 1: an RMSD of 1 gives 0.5.
        // Mode 1 is left out because its second result is a sum of squares.
        if (mode != 1)
            EXPECT_NEAR(first, second / (1 + second), 1e-12);
        if (mode == 1)
            EXPECT_EQ(matched, 3);
    }
    EXPECT_NEAR(rmsd[1], 0.0, 1e-12); // the sum of squares of the three atoms
    EXPECT_GT(rmsd[3], 0.1);
    EXPECT_GT(rmsd[4], rmsd[3]); // the heavy segment record wins more of the fit
}

TEST(KVSymAlignment, ArgumentsItCannotUseAreRefusedAndNothingIsWritten)
{
    std::vector<unsigned char> good;
    for (const double* p : kPoints)
        PutAlignRecord(good, 6, p, p, 0.0);
    std::vector<unsigned char> notANumber = good;
    const double nan = std::nan("");
    // The second record's x coordinate: one record of 80 bytes, then 32 bytes to the atom's
    // position.
    std::memcpy(&notANumber[80 + 32], &nan, 8);
    struct Case
    {
        const char* m_what;
        const std::vector<unsigned char>* m_pRecords;
        int m_count;
        int m_size;
        int m_mode;
    };
    // Each row departs from a usable call in one respect only, so a refusal can be traced to it.
    const Case cases[] = {{"record size 52", &good, 6, 52, 3},
                          {"no records", &good, 0, 80, 3},
                          {"a negative count", &good, -1, 80, 3},
                          {"mode 2", &good, 6, 80, 2},
                          {"a coordinate that is no number", &notANumber, 6, 80, 3},
                          {"segment records alone in mode 1", nullptr, 1, 80, 1}};
    std::vector<unsigned char> segmentOnly;
    // Mode 1 leaves segment records out, so with this one alone there is nothing left to fit.
    PutAlignRecord(segmentOnly, 200, kPoints[0], kPoints[1], 1.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        // Null in the table stands for segmentOnly, which is filled after the table is set up.
        const std::vector<unsigned char>& records = c.m_pRecords ? *c.m_pRecords : segmentOnly;
        // The outputs start at 42 so that any write by a refused call is noticed.
        double first = 42;
        double second = 42;
        double transform[16];
        for (double& value : transform)
            value = 42;
        int matched = 42;
        EXPECT_NE(alignCoords4(c.m_count, records.data(), c.m_size, c.m_mode, &first, &second,
                               transform, &matched, 0),
                  0);
        EXPECT_EQ(first, 42);
        EXPECT_EQ(second, 42);
        EXPECT_EQ(transform[0], 42);
        EXPECT_EQ(matched, 42);
    }
}

namespace {

// The callback receives nothing but the text, so what it collects has to live outside the test.
// Clear it before each call that is checked.
std::string g_output;

void CollectOutput(const char* pText)
{
    // Appends, since a log may arrive in several pieces, and copies the text so that no pointer is
    // kept after the call.
    g_output += pText;
}

} // namespace

TEST(KVSymAlignment, LogLinesGoToTheCallbackFromPrintLevelTwo)
{
    std::vector<unsigned char> records;
    for (const double* p : kPoints)
        PutAlignRecord(records, 6, p, p, 0.0);
    // The callback stays set between calls and must be reset before the test ends, or later
    // alignments would still write into g_output.
    SetAlignOutputCB(CollectOutput);
    double first = 0;
    double second = 0;
    double transform[16];
    int matched = 0;
    g_output.clear();
    // The last argument is the print level; 0 must stay silent even with a callback in place.
    ASSERT_EQ(alignCoords4(6, records.data(), 80, 3, &first, &second, transform, &matched, 0), 0);
    EXPECT_EQ(g_output, "");
    ASSERT_EQ(alignCoords4(6, records.data(), 80, 3, &first, &second, transform, &matched, 2), 0);
    EXPECT_NE(g_output.find("alignCoords4"), std::string::npos);
    SetAlignOutputCB(nullptr);
    g_output.clear();
    // Level 2 without a callback must still align and simply log nothing.
    ASSERT_EQ(alignCoords4(6, records.data(), 80, 3, &first, &second, transform, &matched, 2), 0);
    EXPECT_EQ(g_output, "");
}

namespace {

// Bytes per pharmacophore record, which has a different layout from the 80-byte alignment record.
constexpr size_t kPharmRecord = 52;

// The fields of a record that the tests vary. A kind with the top bit set is a feature mask; a
// small number such as 6 is an element. A mark of 4 puts the record into the pharmacophore.
struct CFeatureRecord
{
    uint32_t m_kind;
    double m_position[3];
    int32_t m_mark;
};

// Packs the features after moving them by the pose: kind at byte 0, position at 8, radius at 32
// and mark at 48. The bytes between stay zero.
std::vector<unsigned char> PharmRecords(const std::vector<CFeatureRecord>& features,
                                        const CPose& pose)
{
    std::vector<unsigned char> bytes(features.size() * kPharmRecord, 0);
    for (size_t i = 0; i < features.size(); ++i) {
        unsigned char* pRecord = &bytes[i * kPharmRecord];
        double moved[3];
        pose.Apply(features[i].m_position, moved);
        const double radius = 1.0;
        std::memcpy(pRecord, &features[i].m_kind, 4);
        std::memcpy(pRecord + 8, moved, 24);
        std::memcpy(pRecord + 32, &radius, 8);
        std::memcpy(pRecord + 48, &features[i].m_mark, 4);
    }
    return bytes;
}

// Four features at places no turn maps onto each other, and two atoms.
const std::vector<CFeatureRecord> kFeatures = {
    {0x80010000, {0, 0, 0}, 4},        // RING_AROM
    {0x80000001, {3.1, 0.4, 0}, 4},    // HBA_CENTER
    {0x80000020, {-1.2, 2.7, 0.5}, 4}, // HBD
    {0x80000100, {0.8, -2.0, 1.9}, 4}, // HPHOBE_GENERAL
};

} // namespace

TEST(KVSymPharmacophore, AMovedCopyMatchesWithTheTransformUndoingTheMove)
{
    // An angle of 0 without shift is the identity, so the pharmacophore keeps the positions as
    // listed.
    const std::vector<unsigned char> pharmRecords = PharmRecords(kFeatures, MakePose(0, 0, 0, 0));
    char message[1024];
    // Gives a nonzero handle, or 0 with the reason in message.
    const int pharmacophore = getPharm(4, pharmRecords.data(), 0, message);
    ASSERT_NE(pharmacophore, 0) << message;

    const CPose pose = MakePose(2.0, 4.0, -1.0, 0.5);
    std::vector<CFeatureRecord> other = kFeatures;
    // The marks matter only when the pharmacophore is built; the side being searched must match
    // without them.
    for (CFeatureRecord& feature : other)
        feature.m_mark = 0;
    // The two extra records have no partner and must neither prevent the match nor be counted in
    // it, so matched stays 4 below.
    other.push_back({6, {0.5, 0.5, 0.5}, 0});    // a carbon atom
    other.push_back({0x80000002, {9, 9, 9}, 0}); // a lone pair far off
    const std::vector<unsigned char> otherRecords = PharmRecords(other, pose);
    int count = -1;
    ASSERT_EQ(getCfdMatches(pharmacophore, 6, otherRecords.data(), 0, 0, 0, &count, message), 0)
        << message;
    ASSERT_GE(count, 1);
    double score = 0;
    double rmsd = -1;
    int matched = 0;
    double transform[16];
    double further = 0;
    // Index 0 is the best match. Outputs that are not wanted may be null.
    ASSERT_EQ(getAlignRotx3(pharmacophore, 0, &score, &rmsd, &matched, transform, nullptr, &further,
                            nullptr),
              0);
    EXPECT_GT(score, 0.95);
    EXPECT_LE(score, 1.0);
    EXPECT_NEAR(rmsd, 0.0, 1e-9);
    EXPECT_EQ(matched, 4);
    EXPECT_EQ(further, 4.0);
    for (const CFeatureRecord& feature : kFeatures) {
        double moved[3];
        // The same column layout as in the alignment tests: applying the transform to a moved
        // feature must return its original position.
        pose.Apply(feature.m_position, moved);
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(transform[r] * moved[0] + transform[4 + r] * moved[1] +
                            transform[8 + r] * moved[2] + transform[12 + r],
                        feature.m_position[r], 1e-9);
    }
    // Later matches score no better.
    for (int i = 1; i < count; ++i) {
        double later = 0;
        ASSERT_EQ(getAlignRotx3(pharmacophore, i, &later, &rmsd, &matched, transform, nullptr,
                                &further, nullptr),
                  0);
        EXPECT_LE(later, score);
    }
    // Indices run from 0 to count - 1, so count itself is refused.
    EXPECT_NE(getAlignRotx3(pharmacophore, count, &score, &rmsd, &matched, transform, nullptr,
                            &further, nullptr),
              0);
    releasePharm(pharmacophore);
    // Once released, the handle gives 2, the same answer as for a number that is no handle.
    EXPECT_EQ(getCfdMatches(pharmacophore, 6, otherRecords.data(), 0, 0, 0, &count, message), 2);
}

TEST(KVSymPharmacophore, MatchesNeedCompatibleKindsAndDistances)
{
    const std::vector<unsigned char> pharmRecords = PharmRecords(kFeatures, MakePose(0, 0, 0, 0));
    char message[1024];
    const int pharmacophore = getPharm(4, pharmRecords.data(), 0, message);
    ASSERT_NE(pharmacophore, 0);
    // One search: the records offered, the direction flag and the expected return value, where 0
    // means matched and 8 means no match.
    struct Case
    {
        const char* m_what;
        std::vector<CFeatureRecord> m_other;
        int m_direction;
        int m_result;
    };
    std::vector<CFeatureRecord> wrongKind = kFeatures;
    wrongKind[1].m_kind = 0x80040000; // POS for the acceptor
    std::vector<CFeatureRecord> stretched = kFeatures;
    // Moving one feature changes its distances to the other three, so no rigid motion can bring
    // the four together.
    stretched[3].m_position[2] += 2.0;
    std::vector<CFeatureRecord> withDirEmpty = kFeatures;
    // 0xA0 is 0x20 for the donor plus 0x80 for DIR_EMPTY, so kinds must be compared by shared bits
    // and not for equality.
    withDirEmpty[2].m_kind = 0x800000A0; // HBD and DIR_EMPTY bits: still a donor
    std::vector<CFeatureRecord> onlyDirEmpty = kFeatures;
    onlyDirEmpty[2].m_kind = 0x80000080;
    // The atoms lie exactly where the first two features are, which shows that position without a
    // feature kind is not enough.
    std::vector<CFeatureRecord> atomsOnly = {{6, {0, 0, 0}, 0}, {8, {3.1, 0.4, 0}, 0}};
    const std::vector<Case> cases = {
        {"the same features", kFeatures, 0, 0},
        {"an acceptor turned cation", wrongKind, 0, 8},
        {"a feature moved 2 angstrom", stretched, 0, 8},
        {"atoms only", atomsOnly, 0, 8},
        {"a donor that also has the DIR_EMPTY bit", withDirEmpty, 1, 0},
        {"DIR_EMPTY in place of the donor, without the flag", onlyDirEmpty, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        const std::vector<unsigned char> records = PharmRecords(c.m_other, MakePose(0, 0, 0, 0));
        int count = -1;
        EXPECT_EQ(getCfdMatches(pharmacophore, static_cast<int>(c.m_other.size()), records.data(),
                                0, c.m_direction, 0, &count, message),
                  c.m_result);
        // The count must be positive exactly when the search succeeds. It starts at -1, so a count
        // left untouched also reads as no match.
        EXPECT_EQ(count > 0, c.m_result == 0);
    }
    releasePharm(pharmacophore);
}

TEST(KVSymPharmacophore, RecordsItCannotUseAreRefused)
{
    char message[1024];
    std::vector<CFeatureRecord> unmarked = kFeatures;
    for (CFeatureRecord& feature : unmarked)
        feature.m_mark = 5;
    const std::vector<unsigned char> none = PharmRecords(unmarked, MakePose(0, 0, 0, 0));
    EXPECT_EQ(getPharm(4, none.data(), 0, message), 0);
    EXPECT_STRNE(message, "");
    const std::vector<unsigned char> good = PharmRecords(kFeatures, MakePose(0, 0, 0, 0));
    EXPECT_EQ(getPharm(-1, good.data(), 0, message), 0);
    EXPECT_EQ(getPharm(0, good.data(), 0, message), 0);
    std::vector<unsigned char> notANumber = good;
    const double nan = std::nan("");
    // The second record's y coordinate: 52 bytes for the first record, 8 to the position and 8
    // past x.
    std::memcpy(&notANumber[52 + 16], &nan, 8);
    EXPECT_EQ(getPharm(4, notANumber.data(), 0, message), 0);

    const int pharmacophore = getPharm(4, good.data(), 0, message);
    ASSERT_NE(pharmacophore, 0);
    int count = 42;
    EXPECT_NE(getCfdMatches(pharmacophore, -3, good.data(), 0, 0, 0, &count, message), 0);
    EXPECT_NE(getCfdMatches(pharmacophore, 4, notANumber.data(), 0, 0, 0, &count, message), 0);
    // A refused search sets the count to 0, whereas a refused alignCoords4 leaves its outputs as
    // they were.
    EXPECT_EQ(count, 0);
    // The count is the one output the caller may not leave out.
    EXPECT_NE(getCfdMatches(pharmacophore, 4, good.data(), 0, 0, 0, nullptr, message), 0);
    EXPECT_EQ(getCfdMatches(pharmacophore + 1000, 4, good.data(), 0, 0, 0, &count, message), 2);
    double score = 0;
    // The index is refused although the other outputs are null, so the failure must come before
    // anything is written to them.
    EXPECT_NE(getAlignRotx3(pharmacophore, -1, &score, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr),
              0);
    releasePharm(pharmacophore);
}

TEST(KVSymTypes, FeatureTypeTextsAndMasksAreInverse)
{
    const char* const names[] = {"HBA_CENTER", "RING_AROM", "HPHOBE", "EXCL_VOL", "DIR_EMPTY"};
    for (const char* name : names) {
        char text[32];
        // Goes from text to mask and back; getting the same text proves that both tables agree on
        // that name.
        ASSERT_EQ(getCFDstring(getCFDcode(name), text, sizeof text), 0);
        EXPECT_STREQ(text, name);
    }
    // No feature type has the mask 0, so it can report an unknown name.
    EXPECT_EQ(getCFDcode("NOT_A_TYPE"), 0u);
    char small[4];
    // A buffer too short is not an error: HBA_CENTER is cut to three characters and the terminator
    // takes the fourth byte.
    ASSERT_EQ(getCFDstring(0x80000001, small, sizeof small), 0);
    EXPECT_STREQ(small, "HBA");
}
