/*
 * Evaluates rule text through a test sheet and checks the functions that read a molecule's
 * geometry, charges, isotopes, element sums and surfaces. The fixture builds one ethanol molecule,
 * and the helper functions work out the expected distances, angles and areas from the same
 * coordinates, apart from the evaluator's own arithmetic. Tables of cases then run through
 * ExpectNumbers, which compares result code, number and displayed text. The CPK limits use a
 * separate sheet with one molecule per row. For surfaces, sampled grids are turned into
 * iso-surfaces and the formula results are compared with what the graphics collection itself
 * returns.
 */
#include "core/formula/FormulaEvaluator.h"

#include "TestSheet.h"
#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/GeometryServices.h"
#include "core/model/Link.h"
#include "core/model/Plane.h"
#include "core/model/RadiusSet.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Volume.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

using Point = std::array<double, 3>;

// Ethanol with its atoms where the measurements below expect them.
const Point kC1{0.0, 0.0, 0.0};
// C1 sits at the origin, so a distance from it is simply the length of the other atom's vector.
// For C2 that is sqrt(1.52² + 0.03² + 0.02²), about 1.520.
const Point kC2{1.52, 0.03, -0.02};
const Point kO3{2.01, 1.36, 0.05};
const Point kH4{-0.38, 1.02, 0.01};
const Point kH5{-0.37, -0.52, 0.89};
const Point kH6{-0.39, -0.5, -0.9};
const Point kH7{1.9, -0.49, 0.88};
const Point kH8{1.89, -0.5, -0.91};
const Point kH9{2.97, 1.33, 0.12};

Point Minus(const Point& a, const Point& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double Dot(const Point& a, const Point& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Point Cross(const Point& a, const Point& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double Norm(const Point& a)
{
    return std::sqrt(Dot(a, a));
}

double DistanceOf(const Point& a, const Point& b)
{
    return Norm(Minus(a, b));
}

// The angle at the middle point b, in degrees, from the dot product of the two vectors leaving b.
// For C1, C2, O3 the dot product is -0.7833 and the lengths are 1.520 and 1.419, so the cosine is
// -0.363 and the angle about 111.3. Neither a nor c may coincide with b, or the division is by
// zero.
double AngleAt(const Point& a, const Point& b, const Point& c)
{
    const Point u = Minus(a, b);
    const Point v = Minus(c, b);
    return std::acos(Dot(u, v) / (Norm(u) * Norm(v))) * 180.0 / kPi;
}

// The signed dihedral a-b-c-d (IUPAC sign).
double DihedralOf(const Point& a, const Point& b, const Point& c, const Point& d)
{
    // Three successive bond vectors, all pointing along the chain from a to d. Reversing one of
    // them would change the normals below and with them the angle.
    const Point b1 = Minus(b, a);
    const Point b2 = Minus(c, b);
    const Point b3 = Minus(d, c);
    const Point n1 = Cross(b1, b2);
    const Point n2 = Cross(b2, b3);
    // The factor |b2| brings the sine term to the same scale as the cosine term: both then equal
    // |n1||n2| times the sine or cosine of the dihedral, so no normal has to be normalised.
    const double y = Norm(b2) * Dot(b1, n2);
    // The two-argument arctangent keeps the sign, which an arccosine would lose, and covers -180
    // to 180 degrees. H4, C1, C2, O3 give y of about 0.166 and a dot product of about 3.136, hence
    // roughly +3.0 degrees.
    return std::atan2(y, Dot(n1, n2)) * 180.0 / kPi;
}

// Hydrogen passes 1 and any other element 4 as the third argument, so oxygen is added with the
// same value as carbon.
CCenter* AddAtom(CGeometry& g, const char* name, int element, const Point& p)
{
    return g.AddNamedAtom(name, element, element == 1 ? 1 : 4, 0, p[0], p[1], p[2]);
}

// Ethanol C1-C2-O3 with hydrogens H4..H9, bonds Bond0..Bond7, the planes
// P1 (C1 C2 O3, near z = 0) and P2 (C1 H5 H6, near x = -0.25), and the
// constraints R1 (distance C1 O3), A1 (angle C1 C2 O3), D1 (dihedral
// H4 C1 C2 O3).
void BuildEthanol(CMolecule& molecule)
{
    CGeometry& g = molecule.m_geometry;
    // The order of these calls matters: the tests reach the atoms by position in m_atoms, with C1,
    // C2, O3 at 0 to 2 and H4 to H9 at 3 to 8.
    CCenter* c1 = AddAtom(g, "C1", 6, kC1);
    CCenter* c2 = AddAtom(g, "C2", 6, kC2);
    CCenter* o3 = AddAtom(g, "O3", 8, kO3);
    CCenter* h4 = AddAtom(g, "H4", 1, kH4);
    CCenter* h5 = AddAtom(g, "H5", 1, kH5);
    CCenter* h6 = AddAtom(g, "H6", 1, kH6);
    CCenter* h7 = AddAtom(g, "H7", 1, kH7);
    CCenter* h8 = AddAtom(g, "H8", 1, kH8);
    CCenter* h9 = AddAtom(g, "H9", 1, kH9);
    // The first link added is the one the tests call Bond0, so C1-C2 has to stay first for the
    // expected length to hold.
    g.AddLink(c1, c2, CLink::kSingle);
    g.AddLink(c2, o3, CLink::kSingle);
    for (CCenter* h : {h4, h5, h6})
        g.AddLink(c1, h, CLink::kSingle);
    g.AddLink(c2, h7, CLink::kSingle);
    g.AddLink(c2, h8, CLink::kSingle);
    g.AddLink(o3, h9, CLink::kSingle);
    g.m_planes.push_back(std::make_unique<CPlane>("P1", c1, c2, o3, 0));
    g.m_planes.push_back(std::make_unique<CPlane>("P2", c1, h5, h6, 0));
    // The stored target 2.5 differs on purpose from the real C1-O3 distance of about 2.427. That
    // lets the cases tell @constraint(R1), which returns the target, from @Length(R1), which
    // measures the atoms.
    g.m_constraints.push_back(std::make_unique<CConstraint>(
        "R1", c1, o3, nullptr, nullptr, 2.5, 0, 0, 0, 0, uint32_t{QV_DISTANCE_CONSTRAINT}, 0));
    // Here too target and geometry differ: 109.5 is stored while the atoms give about 111.3.
    g.m_constraints.push_back(std::make_unique<CConstraint>(
        "A1", c1, c2, o3, nullptr, 109.5, 0, 0, 0, 0, uint32_t{QV_ANGLE_CONSTRAINT}, 0));
    // The stored 60 is far from the measured dihedral of about 3 degrees, so the two readings
    // cannot be confused.
    g.m_constraints.push_back(std::make_unique<CConstraint>("D1", h4, c1, c2, o3, 60.0, 0, 0, 0, 0,
                                                            uint32_t{QV_DIHEDRAL_CONSTRAINT}, 0));
}

// One row of a test table: a rule, the code it must return and what to compare after that.
struct CNumberCase
{
    // Not owned. The text has to stay alive until ExpectNumbers has returned.
    const char* rule;
    int code;
    double number; // for code 0
    // Null skips the comparison of the displayed text; the cases that expect an error give it.
    const char* text;
};

// Evaluates the cases in table order against one row of the sheet. The tolerance is absolute, not
// relative, so a table with large values may need a wider one than the default 1e-9.
void ExpectNumbers(const CTestSheet& sheet, const std::vector<CNumberCase>& cases,
                   double tolerance = 1e-9, int row = 1)
{
    for (const CNumberCase& c : cases) {
        // Adds the rule to any failure message raised in this pass, since the checks themselves do
        // not name it.
        SCOPED_TRACE(c.rule);
        const CTestSheet::CResult result = sheet.Evaluate(c.rule, row);
        EXPECT_EQ(result.code, c.code);
        // The branch follows the expected code, not the returned one. A rule that fails
        // unexpectedly is therefore reported twice, by its code and by the type or value check.
        if (c.code == P_OK) {
            // GetNumber is reached only for a value of number type. A fatal failure here leaves
            // this helper, so the remaining cases of the table do not run, but the calling test
            // carries on.
            ASSERT_EQ(result.value.GetType(), CValue::kNumber) << result.text;
            EXPECT_NEAR(result.value.GetNumber(), c.number, tolerance);
        }
        if (c.text != nullptr)
            EXPECT_EQ(result.text, c.text);
    }
}

// GoogleTest constructs a new fixture for each test, so the charges, atoms and surfaces one test
// adds to the molecule do not reach the next.
class CFormulaStructure : public ::testing::Test
{
protected:
    // The sheet holds one molecule, the one row 1 evaluates.
    CFormulaStructure() : m_sheet(1), m_molecule(*m_sheet.m_molecules[0])
    {
        BuildEthanol(m_molecule);
    }

    // Must stay declared before m_molecule: members are initialised in declaration order, and the
    // reference binds to a molecule inside this sheet.
    CTestSheet m_sheet;
    CMolecule& m_molecule;
};

// Besides the numbers, the table shows that function names and labels ignore case, that a label
// may be quoted, and that @length takes a bond as well as a distance constraint.
TEST_F(CFormulaStructure, MeasuresLabelledEntitiesAsTheCoordinatesGive)
{
    // The area expected for a plane is that of the triangle of its three atoms, half the length of
    // the cross product of two edges: here about 0.5 * 2.010 = 1.005.
    const double planeArea = 0.5 * Norm(Cross(Minus(kC2, kC1), Minus(kO3, kC1)));
    ExpectNumbers(m_sheet,
                  {
                      {"=@distance(C1,C2)", P_OK, DistanceOf(kC1, kC2), nullptr},
                      {"=@DISTANCE(o3,\"H9\")", P_OK, DistanceOf(kO3, kH9), nullptr},
                      {"=@angle(C1,C2,O3)", P_OK, AngleAt(kC1, kC2, kO3), nullptr},
                      {"=@angle(H9,O3,C2)", P_OK, AngleAt(kH9, kO3, kC2), nullptr},
                      {"=@dihedral(H4,C1,C2,O3)", P_OK, DihedralOf(kH4, kC1, kC2, kO3), nullptr},
                      {"=@dihedral(H5,C1,C2,O3)", P_OK, DihedralOf(kH5, kC1, kC2, kO3), nullptr},
                      {"=@dihedral(C1,C2,O3,H9)", P_OK, DihedralOf(kC1, kC2, kO3, kH9), nullptr},
                      // one label of an angle or dihedral constraint measures its entities
                      {"=@angle(A1)", P_OK, AngleAt(kC1, kC2, kO3), nullptr},
                      {"=@dihedral(D1)", P_OK, DihedralOf(kH4, kC1, kC2, kO3), nullptr},
                      {"=@length(Bond0)", P_OK, DistanceOf(kC1, kC2), nullptr},
                      {"=@Length(R1)", P_OK, DistanceOf(kC1, kO3), nullptr},
                      {"=@area(P1)", P_OK, planeArea, nullptr},
                      {"=@constraint(R1)", P_OK, 2.5, nullptr},
                      {"=@constraint(A1)", P_OK, 109.5, nullptr},
                      {"=@constraint(d1)", P_OK, 60.0, nullptr},
                  });
}

// Separates the ways a measurement can fail. An unknown label gives P_ID, text that stops too
// early P_TRUNC and most wrong argument counts P_SYNTAX, while three labels for @dihedral give
// P_DOMAIN.
TEST_F(CFormulaStructure, MeasurementsRefuseWhatTheyCannotMeasure)
{
    // Puts a label on the sheet that exists but belongs to a surface without volumes, so that
    // "known but not measurable" can be told from "unknown".
    m_molecule.m_graphics.Add(std::make_unique<CIsoSurface>(
        "Dens", "SURFACE=DENSITY pending", "Graphic1", nullptr, nullptr, nullptr, nullptr));
    // P1 and P2 are not parallel, which is why their distance is undefined. Entities of the wrong
    // kind are not reported alike: @distance, @angle, @dihedral and @constraint answer "Domain!",
    // whereas @length and @area answer "Label?", as if the label did not exist.
    ExpectNumbers(m_sheet, {
                               {"=@distance(P1,P2)", P_UNDEFINED, 0, "Undefined!"},
                               {"=@distance(C1,Dens)", P_DOMAIN, 0, "Domain!"},
                               {"=@distance(C1,Nothing)", P_ID, 0, "Label?"},
                               {"=@distance(Nothing,C1)", P_ID, 0, "Label?"},
                               // each label is looked up as soon as it is read
                               {"=@distance(Nothing", P_ID, 0, "Label?"},
                               {"=@distance(C1)", P_SYNTAX, 0, "Bad formula"},
                               {"=@distance(C1,C2,O3)", P_SYNTAX, 0, "Bad formula"},
                               {"=@distance(C1,", P_TRUNC, 0, "Bad formula"},
                               {"=@distance", P_TRUNC, 0, "Bad formula"},
                               {"=@distance+1", P_SYNTAX, 0, "Bad formula"},
                               {"=@angle(R1)", P_DOMAIN, 0, "Domain!"},
                               {"=@angle(C1,Dens,O3)", P_DOMAIN, 0, "Domain!"},
                               {"=@angle(C1,C2,O3,H9)", P_SYNTAX, 0, "Bad formula"},
                               {"=@angle()", P_SYNTAX, 0, "Bad formula"},
                               {"=@dihedral(A1)", P_DOMAIN, 0, "Domain!"},
                               {"=@dihedral(C1,C2,O3)", P_DOMAIN, 0, "Domain!"},
                               {"=@dihedral(H4,C1,C2,O3,H9)", P_SYNTAX, 0, "Bad formula"},
                               {"=@length(D1)", P_ID, 0, "Label?"},
                               {"=@length(A1)", P_ID, 0, "Label?"},
                               {"=@length(C1)", P_ID, 0, "Label?"},
                               {"=@length(Nothing)", P_ID, 0, "Label?"},
                               {"=@area(C1)", P_ID, 0, "Label?"},
                               {"=@area(Bond0)", P_ID, 0, "Label?"},
                               {"=@constraint(C1)", P_DOMAIN, 0, "Domain!"},
                               {"=@constraint(Dens)", P_DOMAIN, 0, "Domain!"},
                               {"=@constraint(Nothing)", P_ID, 0, "Label?"},
                               {"=@constraint(R1", P_TRUNC, 0, "Bad formula"},
                           });
}

TEST_F(CFormulaStructure, LongLabelsAreReadWhole)
{
    // A label far longer than any fixed buffer names an atom of the molecule.
    const std::string longName(5000, 'A');
    // With C1 at the origin and this atom at x = 5, the distance is exactly 5.
    m_molecule.m_geometry.AddNamedAtom(longName, 6, 4, 0, 5.0, 0.0, 0.0);
    // The second rule adds one letter to the name and must fail; a reader that cut labels at 5000
    // characters or fewer would find the atom anyway. The temporary strings behind c_str() live
    // until the end of this full expression, hence throughout the call.
    ExpectNumbers(m_sheet, {
                               {("=@distance(C1," + longName + ")").c_str(), P_OK, 5.0, nullptr},
                               {("=@distance(C1," + longName + "B)").c_str(), P_ID, 0, "Label?"},
                               {("=@parea(" + longName + ")").c_str(), P_ELEMENT, 0, "Element?"},
                           });
}

// Covers the values stored per atom: three kinds of charge, the NMR shift and the mass number.
TEST_F(CFormulaStructure, AtomValues)
{
    CGeometry& g = m_molecule.m_geometry;
    // Each kind of charge gets its finite value on a different atom. A function that read the
    // wrong field would then find nothing calculated: @electrostatic(C1) has to be pending
    // although C1 has a Mulliken charge.
    g.m_atoms[0]->SetExtra(&CCenterExtras::m_mullikenCharge, -0.25);
    g.m_atoms[1]->SetExtra(&CCenterExtras::m_espCharge, 0.125);
    g.m_atoms[2]->SetExtra(&CCenterExtras::m_naturalCharge, -0.75);
    // Index 3 is H4. Not-a-number must come out as P_NAN, not as pending.
    g.m_atoms[3]->SetExtra(&CCenterExtras::m_naturalCharge,
                           std::numeric_limits<double>::quiet_NaN());
    // Index 4 is H5. Minus infinity must be reported as too large and not be taken for the plus
    // infinity that marks a missing value.
    g.m_atoms[4]->SetExtra(&CCenterExtras::m_mullikenCharge,
                           -std::numeric_limits<double>::infinity());
    g.m_atoms[0]->SetExtra(&CCenterExtras::m_nmrShift, 17.5);
    g.m_atoms[0]->m_massNumber = 13;
    g.m_atoms[2]->m_massNumber = 18;
    // The charge functions treat a bond or plane as an unknown label, while @chemShift and
    // @isotope answer "Domain!" for an existing entity that is not an atom.
    ExpectNumbers(m_sheet, {
                               {"=@mulliken(C1)", P_OK, -0.25, nullptr},
                               {"=@electrostatic(c2)", P_OK, 0.125, nullptr},
                               {"=@natural(O3)", P_OK, -0.75, nullptr},
                               // only +infinity means not yet calculated
                               {"=@natural(H4)", P_NAN, 0, "Bad Number!"},
                               {"=@mulliken(H5)", P_HUGE, 0, "Huge!"},
                               {"=@mulliken(C2)", P_PENDING, 0, "Pending"},
                               {"=@electrostatic(C1)", P_PENDING, 0, "Pending"},
                               {"=@natural(C1)", P_PENDING, 0, "Pending"},
                               {"=@mulliken(Bond0)", P_ID, 0, "Label?"},
                               {"=@mulliken(P1)", P_ID, 0, "Label?"},
                               {"=@electrostatic(Nothing)", P_ID, 0, "Label?"},
                               {"=@natural(C1", P_TRUNC, 0, "Bad formula"},
                               {"=@chemShift(C1)", P_OK, 17.5, nullptr},
                               {"=@chemshift(C2)", P_PENDING, 0, "Pending"},
                               {"=@chemShift(Bond0)", P_DOMAIN, 0, "Domain!"},
                               {"=@chemShift(Nothing)", P_ID, 0, "Label?"},
                               {"=@isotope(C1)", P_OK, 13, nullptr},
                               {"=@isotope(O3)", P_OK, 18, nullptr},
                               // an atom keeps its element's usual mass number until changed
                               {"=@isotope(H4)", P_OK, 1, nullptr},
                               {"=@isotope(c2)", P_OK, 12, nullptr},
                               {"=@isotope(R1)", P_DOMAIN, 0, "Domain!"},
                               {"=@isotope(Nothing)", P_ID, 0, "Label?"},
                           });
}

TEST_F(CFormulaStructure, WeightIsTheSumOfTheElementMasses)
{
    // Two carbons, six hydrogens and one oxygen: 24.022 + 6.048 + 15.999 = 46.069. The tolerance
    // of 0.01 leaves room for small differences in the tabulated masses.
    const double expected = 2 * 12.011 + 6 * 1.008 + 15.999;
    ExpectNumbers(m_sheet, {{"=@weight", P_OK, expected, nullptr}}, 0.01);
}

// The CPK area of each atom as the geometry computed it.
double AtomArea(const CMolecule& molecule, int index)
{
    // Holds a usable area only after ComputeCPKVolumeArea has run on the geometry; the index must
    // be that of an existing atom.
    return molecule.m_geometry.m_atoms[static_cast<size_t>(index)]->Extras().m_cpkValue;
}

// An element may be given as symbol or number, and a colon after it adds the hydrogens bonded to
// its atoms.
TEST_F(CFormulaStructure, ElementListsSumTheAtomsOfTheirElements)
{
    double volume = 0.0;
    double area = 0.0;
    // Has to come before the AtomArea calls below, because it fills the per-atom values they read.
    ASSERT_EQ(m_molecule.m_geometry.ComputeCPKVolumeArea(&volume, &area), 0);
    ASSERT_GT(area, 0.0);
    const double carbons = AtomArea(m_molecule, 0) + AtomArea(m_molecule, 1);
    const double oxygen = AtomArea(m_molecule, 2);
    // Index 8 is H9, the one hydrogen on O3. Ethanol has no nitrogen, so "N:,O:" comes to the same
    // sum as "8:".
    const double hydroxyl = oxygen + AtomArea(m_molecule, 8);
    double hydrogens = 0.0;
    for (int i = 3; i < 9; ++i)
        hydrogens += AtomArea(m_molecule, i);
    // The case for "C:" relies on the atom areas adding up to the total. As numbers, 103 is
    // accepted while 0 and 104 are refused, yet the symbols RF and ha are valid and add nothing
    // here. 4294967304 is 2^32 + 8: cut to 32 bits it would pass for oxygen, so it must be refused
    // as out of range.
    ExpectNumbers(m_sheet,
                  {
                      {"=@cpkarea", P_OK, area, nullptr},
                      {"=@cpkvolume", P_OK, volume, nullptr},
                      {"=@parea(N:,O:)", P_OK, hydroxyl, nullptr},
                      {"=@parea(7:,8:)", P_OK, hydroxyl, nullptr},
                      {"=@parea(+8:)", P_OK, hydroxyl, nullptr},
                      {"=@parea(O)", P_OK, oxygen, nullptr},
                      {"=@parea(c,\"h\")", P_OK, carbons + hydrogens, nullptr},
                      {"=@parea(C:)", P_OK, area - hydroxyl, nullptr},
                      // an element listed twice counts twice
                      {"=@parea(O,8)", P_OK, 2 * oxygen, nullptr},
                      {"=@parea(RF)", P_OK, 0, nullptr},
                      {"=@parea(ha,Lr,103)", P_OK, 0, nullptr},
                      {"=@parea(104)", P_DOMAIN, 0, "Domain!"},
                      {"=@parea(0)", P_DOMAIN, 0, "Domain!"},
                      {"=@parea(4294967304)", P_DOMAIN, 0, "Domain!"},
                      {"=@parea(Xx)", P_ELEMENT, 0, "Element?"},
                      {"=@parea(Oxy)", P_ELEMENT, 0, "Element?"},
                      {"=@parea(\"\")", P_ELEMENT, 0, "Element?"},
                      {"=@parea(O,Xx)", P_ELEMENT, 0, "Element?"},
                      {"=@parea()", P_SYNTAX, 0, "Bad formula"},
                      {"=@parea", P_SYNTAX, 0, "Bad formula"},
                      {"=@parea(-8)", P_SYNTAX, 0, "Bad formula"},
                      {"=@parea(O;N)", P_SYNTAX, 0, "Bad formula"},
                      {"=@parea(O,)", P_SYNTAX, 0, "Bad formula"},
                      {"=@parea(O", P_TRUNC, 0, "Bad formula"},
                      {"=@parea(O:", P_TRUNC, 0, "Bad formula"},
                      {"=@parea(", P_TRUNC, 0, "Bad formula"},
                  },
                  1e-9);
}

TEST_F(CFormulaStructure, ElementVolumesComeFromTheArchive)
{
    // Before the archive holds the property the result is pending; the function does not fall back
    // on a computed volume.
    ExpectNumbers(m_sheet, {{"=@pvolume(O:)", P_PENDING, 0, "Pending"}});
    // One volume per atom; a free valence would take none.
    const std::vector<double> perAtom = {10, 11, 12, 1, 2, 3, 4, 5, 6};
    // The values stand in atom order, all different, so a wrong choice of atoms changes the sum.
    // O3 has 12 and H9 has 6, giving 18 for "O:"; the carbons with their hydrogens give 10 + 11 +
    // 1 + 2 + 3 + 4 + 5 = 36.
    ASSERT_NE(m_molecule.m_properties.SetValues("ATOMIC_CPK_VOLUME", 1, 9, perAtom.data()),
              nullptr);
    ExpectNumbers(m_sheet, {
                               {"=@pvolume(N:,O:)", P_OK, 12 + 6, nullptr},
                               {"=@pvolume(8)", P_OK, 12, nullptr},
                               {"=@pvolume(C:)", P_OK, 10 + 11 + 1 + 2 + 3 + 4 + 5, nullptr},
                               {"=@pvolume(104)", P_DOMAIN, 0, "Domain!"},
                               {"=@pvolume(Qq)", P_ELEMENT, 0, "Element?"},
                               {"=@pvolume()", P_SYNTAX, 0, "Bad formula"},
                           });
    // Now there are eight values for nine atoms. Even oxygen, whose own value is among the eight,
    // must be pending: a list of the wrong length is not used in part.
    ASSERT_NE(m_molecule.m_properties.SetValues("ATOMIC_CPK_VOLUME", 1, 8, perAtom.data()),
              nullptr);
    ExpectNumbers(m_sheet, {{"=@pvolume(O)", P_PENDING, 0, "Pending"}});
}

// Checks single spheres against the closed formulas, the empty molecule, the limit on the number
// of atoms and the answer when the CPK service is absent.
TEST(CFormulaCPK, LimitsAndTheLibrary)
{
    // Row n evaluates molecule n - 1, so the four molecules filled below are rows 1 to 4.
    CTestSheet sheet(4);
    // one carbon, no atoms, 501 atoms, 500 atoms
    sheet.m_molecules[0]->m_geometry.AddAtom(6, 4, 0, 1.0, 2.0, 3.0);
    // Passes 0 to 500 put 501 atoms into the third molecule, and 501 to 1000 put 500 into the
    // fourth, one on each side of the limit. The digits of i give a lattice with spacing 2 and no
    // repeated position: i = 357 lands at (14, 10, 6).
    for (int i = 0; i < 1001; ++i) {
        CGeometry& g = sheet.m_molecules[i < 501 ? 2 : 3]->m_geometry;
        g.AddAtom(6, 4, 0, 2.0 * (i % 10), 2.0 * ((i / 10) % 10), 2.0 * (i / 100));
    }
    // Taken from the shared radius set instead of being written out, so the expected sphere
    // follows the radius in use.
    const double r = g_radiusSet.Radius(6);
    // Unlike CNumberCase, each case has its own row and its own tolerance.
    struct Case
    {
        int row;
        const char* rule;
        int code;
        double number;
        double tolerance;
        const char* text;
    };
    // A lone carbon is a full sphere, checked to 0.5 percent of 4πr² or 4/3πr³. No atoms must give
    // exactly zero, not an error. For the 500 atoms it is enough that the area is positive; the
    // comparison yields the number 1.
    const Case cases[] = {
        {1, "=@cpkarea", P_OK, 4.0 * kPi * r * r, 0.005 * 4.0 * kPi * r * r, nullptr},
        {1, "=@cpkvolume", P_OK, 4.0 / 3.0 * kPi * r * r * r, 0.005 * 4.0 / 3.0 * kPi * r * r * r,
         nullptr},
        {1, "=@parea(6)", P_OK, 4.0 * kPi * r * r, 0.005 * 4.0 * kPi * r * r, nullptr},
        {2, "=@cpkarea", P_OK, 0.0, 0.0, nullptr},
        {2, "=@cpkvolume", P_OK, 0.0, 0.0, nullptr},
        {2, "=@parea(C)", P_OK, 0.0, 0.0, nullptr},
        {3, "=@cpkvolume", P_BREAKER, 0, 0, "Breaker!"},
        {3, "=@cpkarea", P_BREAKER, 0, 0, "Breaker!"},
        {3, "=@parea(C)", P_BREAKER, 0, 0, "Breaker!"},
        {4, "=@cpkarea>0", P_OK, 1.0, 0.0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " in row " + std::to_string(c.row));
        const CTestSheet::CResult result = sheet.Evaluate(c.rule, c.row);
        EXPECT_EQ(result.code, c.code);
        if (c.code == P_OK)
            EXPECT_NEAR(result.value.GetNumber(), c.number, c.tolerance);
        if (c.text != nullptr)
            EXPECT_EQ(result.text, c.text);
    }

    // Geometry services without the CPK library.
    const CGeometryServices saved = GeometryServices();
    // GeometryServices gives access to shared state, so this change would reach later tests if the
    // saved copy were not put back at the end.
    GeometryServices().cpkVolumeArea = nullptr;
    // A molecule that has not been measured, since one measured before may have kept its CPK
    // results and so hide the missing service.
    CTestSheet fresh(1);
    fresh.m_molecules[0]->m_geometry.AddAtom(8, 4, 0, 0.0, 0.0, 0.0);
    for (const char* rule : {"=@cpkarea", "=@cpkvolume", "=@parea(O)"}) {
        SCOPED_TRACE(rule);
        const CTestSheet::CResult result = fresh.Evaluate(rule);
        EXPECT_EQ(result.code, P_FAILED);
        EXPECT_EQ(result.text, "Failed!");
    }
    // Reached even when a check in the loop fails, because the loop uses EXPECT and not ASSERT,
    // which would return from the test first.
    GeometryServices() = saved;
}

// A grid of values of f over n points from `origin` in steps of h on each axis.
std::unique_ptr<CVolume> Sampled(int n, float origin, float h,
                                 const std::function<float(float, float, float)>& f,
                                 const std::string& request)
{
    auto pVolume = std::make_unique<CVolume>();
    CVolume& volume = *pVolume;
    volume.m_request = request;
    // The grid is a cube: the same number of points, origin and step on the three axes.
    volume.m_divx = volume.m_divy = volume.m_divz = n;
    volume.m_xmin = volume.m_ymin = volume.m_zmin = origin;
    volume.m_resolution = h;
    // n points span n - 1 steps: 41 points from -2 in steps of 0.1 end at 2, not 2.1.
    volume.m_xmax = volume.m_ymax = volume.m_zmax = origin + static_cast<float>(n - 1) * h;
    // x runs fastest and z slowest, so the value for (i, j, k) stands at index i + n * (j + n *
    // k).
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                volume.m_values.push_back(f(origin + i * h, origin + j * h, origin + k * h));
    // Reads the stored values, so it has to follow the loops that fill them.
    volume.GetRange(&volume.m_minValue, &volume.m_maxValue);
    volume.m_status = kGraphicCompleted;
    return pVolume;
}

// Falls with distance from the origin alone, so the surface at a given level is a sphere whose
// radius is known exactly.
float Gaussian(float x, float y, float z)
{
    return std::exp(-(x * x + y * y + z * z));
}

// A potential map: an iso-surface of a Gaussian density coloured by x + 0.1.
void AddPotentialMap(CGraphics& graphics, const std::string& name, int n, float origin, float h)
{
    // The collection takes over both volumes and returns plain pointers, which the surface then
    // refers to; the volumes therefore have to be added before it.
    CVolume* pDensity = graphics.AddVolume(Sampled(n, origin, h, Gaussian, "VOLUME=DENSITY"));
    CVolume* pValues = graphics.AddVolume(Sampled(
        n, origin, h, [](float x, float, float) { return x + 0.1f; }, "VOLUME=ELPOT"));
    // The level 0.3 in this request fixes the radius the test expects. The offset of 0.1 in the
    // coloured property makes its lowest and highest values differ in size, about -1.0 and 1.2.
    graphics.Add(std::make_unique<CIsoSurface>(name,
                                               "SURFACE=DENSITY PROPERTY=ELPOT VALUE=0.3 Dependent",
                                               "Meta", nullptr, pDensity, pValues, nullptr));
}

TEST_F(CFormulaStructure, SurfacesPassTheirMeasuresAndCodesOn)
{
    CGraphics& graphics = m_molecule.m_graphics;
    // The grid reaches from -2 to 2 and holds the whole sphere of radius 1.097.
    AddPotentialMap(graphics, "Map", 41, -2.0f, 0.1f);
    // the same surface on a grid it does not fit in
    AddPotentialMap(graphics, "Cut", 21, -1.0f, 0.1f);
    graphics.Add(std::make_unique<CIsoSurface>("Wait", "SURFACE=DENSITY PROPERTY=ELPOT pending",
                                               "Graphic1", nullptr, nullptr, nullptr, nullptr));

    double area = 0.0;
    double volume = 0.0;
    // Starts as true so that the check below passes only if the call really clears it.
    bool truncated = true;
    ASSERT_EQ(graphics.GetAreaVolume("Map", &area, &volume, &truncated), 0);
    ASSERT_FALSE(truncated);
    // The density exp(-r²) equals 0.3 at r = sqrt(-ln 0.3), about 1.097, which gives an area of
    // about 15.13. This anchors the reference values to a closed formula before the rules are
    // compared with them.
    const double r = std::sqrt(-std::log(0.3));
    ASSERT_NEAR(area, 4.0 * kPi * r * r, 0.01 * 4.0 * kPi * r * r);
    float low = 0.0f;
    float high = 0.0f;
    ASSERT_EQ(graphics.GetPropertyLimits("Map", &low, &high), 0);
    ASSERT_LT(low, high);
    // A cut surface must give an error instead of the area of the part that fits. An atom's label
    // counts as unknown here.
    ExpectNumbers(m_sheet, {
                               {"=@sarea(Map)", P_OK, area, nullptr},
                               {"=@svolume(map)", P_OK, volume, nullptr},
                               {"=@svolume(\"Map\")", P_OK, volume, nullptr},
                               {"=@sarea(Cut)", P_TRUNCATED, 0, "Truncated"},
                               {"=@svolume(Cut)", P_TRUNCATED, 0, "Truncated"},
                               {"=@sarea(Wait)", P_PENDING, 0, "Pending"},
                               {"=@svolume(Wait)", P_PENDING, 0, "Pending"},
                               {"=@propmin(Wait)", P_PENDING, 0, "Pending"},
                               {"=@propmax(Wait)", P_PENDING, 0, "Pending"},
                               {"=@sarea(Nothing)", P_ID, 0, "Label?"},
                               {"=@svolume(Nothing)", P_ID, 0, "Label?"},
                               {"=@barea(Nothing)", P_ID, 0, "Label?"},
                               {"=@earea(Nothing)", P_ID, 0, "Label?"},
                               {"=@propmin(Nothing)", P_ID, 0, "Label?"},
                               {"=@propmax(Nothing)", P_ID, 0, "Label?"},
                               {"=@sarea(C1)", P_ID, 0, "Label?"},
                               {"=@sarea()", P_SYNTAX, 0, "Bad formula"},
                               {"=@propmax(Map", P_TRUNC, 0, "Bad formula"},
                           });
    // The stored single-precision limits, widened exactly.
    for (const auto& [rule, limit] : {std::pair<const char*, float>{"=@propmin(Map)", low},
                                      std::pair<const char*, float>{"=@PROPMAX(map)", high}}) {
        SCOPED_TRACE(rule);
        const CTestSheet::CResult result = m_sheet.Evaluate(rule);
        ASSERT_EQ(result.code, P_OK);
        EXPECT_EQ(result.value.GetNumber(), static_cast<double>(limit));
    }
    // Polar and accessible areas are the surface's own numbers and codes.
    for (const char* name : {"Map", "Cut", "Wait"}) {
        SCOPED_TRACE(name);
        double polar = -1.0;
        const int polarCode = graphics.GetPolarArea(name, &polar);
        double exposed = -1.0;
        const int exposedCode = graphics.GetAccessibleArea(name, &exposed);
        const CTestSheet::CResult barea = m_sheet.Evaluate(std::string("=@barea(") + name + ")");
        const CTestSheet::CResult earea = m_sheet.Evaluate(std::string("=@earea(") + name + ")");
        // No particular code is written down: whatever the graphics collection returns for this
        // surface, success or not, the formula must pass on. The numbers are compared, exactly,
        // only when the code is P_OK.
        EXPECT_EQ(barea.code, polarCode);
        EXPECT_EQ(earea.code, exposedCode);
        if (polarCode == P_OK)
            EXPECT_EQ(barea.value.GetNumber(), polar);
        if (exposedCode == P_OK)
            EXPECT_EQ(earea.value.GetNumber(), exposed);
    }
}

} // namespace
