/*
 * Checks the population and average functions of the formula language (@boltzdist, @boltzavg and
 * their aq forms) against numbers worked out here on their own. Each test builds a small sheet
 * with one energy per molecule, evaluates a rule row by row, and compares the column with the
 * reference populations, within a tolerance or bit for bit. The averages are also rebuilt from the
 * populations the evaluator itself shows, which ties the two functions together. The remaining
 * tests fix which code and text a cell gives when an argument, an energy, a group or a quantity is
 * bad or absent.
 */
#include "core/formula/FormulaEvaluator.h"

#include "TestSheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Energies are in hartree, and this factor takes them to kJ/mol.
constexpr double kHartreeToKj = 2625.50184;
// In J/(mol K). The comparisons go down to 1e-9 and closer, so this must be the value the
// evaluator works with: a change in the fifth digit already fails the tests.
constexpr double kGasConstant = 8.31504041816;
constexpr double kKcalToHartree = 1.0 / 627.51;

// Populations from the energies in hartree, each as one over the sum of its
// ratios to all the others: another road than the program's.
std::vector<double> Expected(const std::vector<double>& hartrees, double kelvin = 298.15)
{
    // The 1000 turns kJ into J, so f is 1/RT per kJ/mol: about 0.4034 at 298.15 K.
    const double f = 1000.0 / (kGasConstant * kelvin);
    std::vector<double> populations;
    for (const double ei : hartrees) {
        // The sum includes ej == ei, which adds exp(0) = 1, so it is at least 1 and the division
        // is sound. For an energy far above another the ratio may overflow to infinity, and
        // 1/infinity then gives the right population, 0.
        double sum = 0.0;
        for (const double ej : hartrees)
            sum += std::exp(-(ej - ei) * kHartreeToKj * f);
        populations.push_back(1.0 / sum);
    }
    return populations;
}

// For comparisons that must hold to the last bit. Unlike ==, it tells 0.0 from -0.0. The copy
// through memcpy is defined behaviour, which reading the double through a uint64_t pointer is not.
uint64_t Bits(double x)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// A sheet of molecules with these energies (one each, in hartree).
CTestSheet SheetOf(const std::vector<double>& hartrees)
{
    CTestSheet sheet(static_cast<int>(hartrees.size()));
    for (size_t i = 0; i < hartrees.size(); ++i)
        sheet.m_molecules[i]->m_geometry.m_energies = {hartrees[i]};
    return sheet;
}

// Gives the molecule a numeric entry that rules read as @prop(key).
void SetNumber(CMolecule& molecule, const std::string& key, double number)
{
    molecule.m_properties.SetValues(key, 1, 1, &number);
}

// As SetNumber, but the entry is text: usable as a group, and not a number when averaged.
void SetText(CMolecule& molecule, const std::string& key, const std::string& text)
{
    molecule.m_properties.SetStringList(key, {text});
}

// Every row's number of the rule, which must succeed.
std::vector<double> Column(const CTestSheet& sheet, const std::string& rule)
{
    // Rows count from 1 and the vector from 0, so row r is at column[r - 1]. A failed row is
    // reported and still pushed, which keeps the positions aligned. The check is an EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    std::vector<double> column;
    for (int row = 1; row <= sheet.SheetRowCount(); ++row) {
        SCOPED_TRACE(rule + " in row " + std::to_string(row));
        const CTestSheet::CResult result = sheet.Evaluate(rule, row);
        EXPECT_EQ(result.code, P_OK) << result.text;
        column.push_back(result.value.GetNumber());
    }
    return column;
}

void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected)
{
    // Stops here on unequal sizes, since the loop would read past the end of expected. It leaves
    // only this helper; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << "row " << i + 1;
}

TEST(CFormulaBoltzmannDist, TwoMoleculesOneKilojouleApart)
{
    const double low = -76.0;
    const double high = low + 1.0 / kHartreeToKj;
    for (const bool lowFirst : {true, false}) {
        SCOPED_TRACE(lowFirst ? "lower energy first" : "higher energy first");
        const CTestSheet sheet = lowFirst ? SheetOf({low, high}) : SheetOf({high, low});
        // With two rows, 3 - lowRow is the other one: 1 gives 2 and 2 gives 1.
        const int lowRow = lowFirst ? 1 : 2;
        // One kJ/mol weighs exp(-0.4034) = 0.668 against 1 for the lower energy, so the
        // populations are 1/1.668 = 0.5995 and 0.4005. The text shows nine significant digits.
        EXPECT_EQ(sheet.Evaluate("=@boltzdist(298.15)", lowRow).text, "0.599496450");
        EXPECT_EQ(sheet.Evaluate("=@boltzdist(298.15)", 3 - lowRow).text, "0.400503550");
        const double e = std::exp(-1000.0 / (kGasConstant * 298.15));
        // The capital D is deliberate: function names are matched without regard to case.
        EXPECT_NEAR(sheet.Evaluate("=@boltzDist", lowRow).value.GetNumber(), 1 / (1 + e), 1e-12);
        // Without arguments is at 298.15 K, bit for bit.
        for (int row = 1; row <= 2; ++row)
            EXPECT_EQ(Bits(sheet.Evaluate("=@boltzdist", row).value.GetNumber()),
                      Bits(sheet.Evaluate("=@boltzdist(298.15)", row).value.GetNumber()));
    }
}

TEST(CFormulaBoltzmannDist, FollowsTheEnergiesAtAnyTemperatureWithoutOverflow)
{
    // Absolute energies whose weights overflow unless the lowest is
    // subtracted first; one far above the others.
    const std::vector<double> energies = {-500.0, -500.0 + 2.0 / kHartreeToKj,
                                          -500.0 - 0.5 / kHartreeToKj, -500.0 + 1.0,
                                          -500.0 + 2.0 / kHartreeToKj};
    // At 298.15 K an energy of -500 hartree taken as it is would need exp of about 529,500, while
    // a double overflows just above exp(709). The lowest energy is in row 3, not first, and rows 2
    // and 5 are tied.
    const CTestSheet sheet = SheetOf(energies);
    ExpectNear(Column(sheet, "=@boltzdist"), Expected(energies));
    ExpectNear(Column(sheet, "=@boltzdist(100)"), Expected(energies, 100));
    // The temperature is an expression, not just a literal.
    ExpectNear(Column(sheet, "=@boltzdist(250*2)"), Expected(energies, 500));
    // Hot enough for the molecule one hartree up to count: its weight is about exp(-0.316) = 0.73,
    // where at 298.15 K it vanishes.
    ExpectNear(Column(sheet, "=@boltzdist(1e6)"), Expected(energies, 1e6));
    double sum = 0.0;
    for (const double p : Column(sheet, "=@boltzdist(350)"))
        sum += p;
    EXPECT_NEAR(sum, 1.0, 1e-14);

    // A lone molecule has the weight exp(0) = 1 at each temperature, so its population is exactly
    // 1.
    const CTestSheet alone = SheetOf({-40.0});
    EXPECT_EQ(alone.Evaluate("=@boltzdist").text, "1.00000000");
    EXPECT_EQ(alone.Evaluate("=@boltzdist(5)").text, "1.00000000");
    // Without a document the molecule of the evaluation is the only one.
    CMolecule single("M0001", "single");
    single.m_geometry.m_energies = {-3.0};
    CFormulaEvaluator evaluator;
    std::string text;
    EXPECT_EQ(evaluator.EvaluateForMolecule(single, 1, "E", "=@boltzdist(300)", text), P_OK);
    EXPECT_EQ(text, "1.00000000");
}

TEST(CFormulaBoltzmannDist, ArgumentsAndTheirFaults)
{
    // These molecules have energies but no solvation entry. That =@boltzdistaq(0) gives "Domain!"
    // and not "Pending" shows that a bad temperature is answered before the missing solvation.
    const CTestSheet sheet = SheetOf({-1.0, -1.001});
    const struct
    {
        const char* rule;
        // Needed beside the text: P_TRUNC (the rule ends too early) and P_SYNTAX (something wrong
        // stands in it) both show "Bad formula", so only the code tells them apart.
        int code;
        const char* text;
    } cases[] = {
        {"=@boltzdist(0)", P_DOMAIN, "Domain!"},
        {"=@boltzdist(-5)", P_DOMAIN, "Domain!"},
        {"=@boltzdist(0/0)", P_DOMAIN, "Domain!"},
        {"=@boltzdist('a')", P_TYPE, "Type Conflict!"},
        {"=@boltzdist(298.15", P_TRUNC, "Bad formula"},
        {"=@boltzdist(298.15;", P_SYNTAX, "Bad formula"},
        {"=@boltzdist(", P_TRUNC, "Bad formula"},
        {"=@boltzdist()", P_SYNTAX, "Bad formula"},
        {"=@boltzdist(298.15,", P_TRUNC, "Bad formula"},
        {"=@boltzdist(298.15,1", P_TRUNC, "Bad formula"},
        {"=@boltzdist(298.15,1;", P_SYNTAX, "Bad formula"},
        {"=@boltzdist(298.15,'a'+)", P_SYNTAX, "Bad formula"},
        {"=@boltzdist(298.15,1,2)", P_SYNTAX, "Bad formula"},
        {"=@boltzdistaq(0)", P_DOMAIN, "Domain!"},
        {"=@boltzavg(", P_TRUNC, "Bad formula"},
        {"=@boltzavg(@energy", P_TRUNC, "Bad formula"},
        {"=@boltzavg(@energy;", P_SYNTAX, "Bad formula"},
        {"=@boltzavgaq(@energy", P_TRUNC, "Bad formula"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const CTestSheet::CResult result = sheet.Evaluate(c.rule);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.text, c.text);
    }
    // One group holding everyone is no grouping.
    for (int row = 1; row <= 2; ++row)
        EXPECT_EQ(Bits(sheet.Evaluate("=@boltzdist(298.15,1)", row).value.GetNumber()),
                  Bits(sheet.Evaluate("=@boltzdist", row).value.GetNumber()));
}

// Five molecules in the groups A, B, A, B, A by a text entry.
class CFormulaBoltzmannGroups : public ::testing::Test
{
protected:
    // The groups alternate, so a group is never a run of neighbouring rows.
    CFormulaBoltzmannGroups() : m_sheet(SheetOf(m_energies))
    {
        const char* groups[] = {"A", "B", "A", "B", "A"};
        for (size_t i = 0; i < 5; ++i)
            SetText(*m_sheet.m_molecules[i], "G", groups[i]);
    }

    // Small energies near zero, as semi-empirical heats of formation are.
    std::vector<double> m_energies = {0.0100, 0.0095, 0.0098, 0.0101, 0.0090};
    // Must stay declared after m_energies: members are initialised in the order of declaration,
    // and the constructor builds the sheet from that vector.
    CTestSheet m_sheet;
};

TEST_F(CFormulaBoltzmannGroups, EachGroupSumsToOneOnItsOwn)
{
    for (const double kelvin : {298.15, 400.0}) {
        SCOPED_TRACE(kelvin);
        // std::to_string writes six decimals, so the rule holds 298.150000 or 400.000000. The
        // second argument is worked out for each row, and rows with equal values form a group.
        const std::string rule = "=@boltzdist(" + std::to_string(kelvin) + ",@prop(G))";
        const std::vector<double> column = Column(m_sheet, rule);
        const std::vector<double> a =
            Expected({m_energies[0], m_energies[2], m_energies[4]}, kelvin);
        const std::vector<double> b = Expected({m_energies[1], m_energies[3]}, kelvin);
        // Puts the two groups back in row order: A holds rows 1, 3 and 5, B holds rows 2 and 4.
        ExpectNear(column, {a[0], b[0], a[1], b[1], a[2]});
    }
    // The same groups by number.
    for (size_t i = 0; i < 5; ++i)
        SetNumber(*m_sheet.m_molecules[i], "N", i % 2 == 0 ? 1.0 : 2.0);
    ExpectNear(Column(m_sheet, "=@boltzdist(298.15,@prop(N))"),
               Column(m_sheet, "=@boltzdist(298.15,@prop(G))"));
}

TEST_F(CFormulaBoltzmannGroups, OnlyTheMoleculesOfTheRowsGroupNeedAnEnergy)
{
    // Row 2, of group B. Ungrouped rules need the energies of all rows, so every row waits, even
    // for @boltzavg(@row), whose quantity uses no energy.
    m_sheet.m_molecules[1]->m_geometry.m_energies.clear();
    for (int row = 1; row <= 5; ++row) {
        SCOPED_TRACE(row);
        for (const char* rule :
             {"=@boltzdist", "=@boltzdist(300)", "=@boltzavg(@row)", "=@boltzdistaq(300)"})
            EXPECT_EQ(m_sheet.Evaluate(rule, row).text, "Pending");
    }
    // Group A has all its energies; group B does not.
    const std::vector<double> a = Expected({m_energies[0], m_energies[2], m_energies[4]});
    // Row 3 is the second member of group A, hence a[1].
    EXPECT_NEAR(m_sheet.Evaluate("=@boltzdist(298.15,@prop(G))", 3).value.GetNumber(), a[1], 1e-12);
    EXPECT_EQ(m_sheet.Evaluate("=@boltzdist(298.15,@prop(G))", 4).text, "Pending");
}

TEST_F(CFormulaBoltzmannGroups, AMoleculeWithoutAGroupIsInNone)
{
    // Molecule 3 has no group and no energy: the others go on without it;
    // its own row cannot tell its group.
    m_sheet.m_molecules[2]->m_properties.Remove("G");
    m_sheet.m_molecules[2]->m_geometry.m_energies.clear();
    // Only rows 1 and 5 remain in group A, so a[1] now belongs to row 5.
    const std::vector<double> a = Expected({m_energies[0], m_energies[4]});
    EXPECT_NEAR(m_sheet.Evaluate("=@boltzdist(298.15,@prop(G))", 1).value.GetNumber(), a[0], 1e-12);
    EXPECT_NEAR(m_sheet.Evaluate("=@boltzdist(298.15,@prop(G))", 5).value.GetNumber(), a[1], 1e-12);
    EXPECT_EQ(m_sheet.Evaluate("=@boltzdist(298.15,@prop(G))", 3).text, "Label?");
    // A group value equal to nothing, not even itself: no molecule takes part.
    SetNumber(*m_sheet.m_molecules[3], "G", std::nan(""));
    const CTestSheet::CResult result = m_sheet.Evaluate("=@boltzdist(298.15,@prop(G))", 4);
    EXPECT_EQ(result.code, P_NAN);
    EXPECT_EQ(result.text, "Bad Number!");
    // Row 4 no longer has the group "B", which leaves row 2 alone with a population of 1. A number
    // among the text groups is simply a different group, not a type fault.
    EXPECT_NEAR(m_sheet.Evaluate("=@boltzdist(298.15,@prop(G))", 2).value.GetNumber(), 1.0, 1e-15);
}

TEST(CFormulaBoltzmannSolvation, AddsTheSolvationEnergyToEachEnergy)
{
    // Solvation (kcal/mol) that turns the order of the first two round.
    const std::vector<double> energies = {-20.0, -20.001, -19.999};
    // Row 1 becomes -20 - 3/627.51 = -20.00478 and row 2 becomes -20.001 + 1/627.51 = -19.99941,
    // so row 1 is now the lowest.
    const std::vector<double> solvation = {-3.0, 1.0, -0.5};
    CTestSheet sheet = SheetOf(energies);
    std::vector<double> total;
    for (size_t i = 0; i < 3; ++i) {
        // The third molecule has its solvation under another name, so one sheet mixes both
        // entries.
        SetNumber(*sheet.m_molecules[i], i == 2 ? "SOLV_SM4" : "SOLV_CORRECTION", solvation[i]);
        total.push_back(energies[i] + solvation[i] * kKcalToHartree);
    }
    ExpectNear(Column(sheet, "=@boltzdistaq"), Expected(total));
    ExpectNear(Column(sheet, "=@boltzDistaq(310)"), Expected(total, 310));
    // The plain function takes no notice of the solvation entries.
    ExpectNear(Column(sheet, "=@boltzdist"), Expected(energies));
    // One molecule without solvation: every solvated row is pending.
    sheet.m_molecules[2]->m_properties.Remove("SOLV_SM4");
    // The averaged quantity is the constant 1, so only the weights can hold the result back.
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(sheet.Evaluate("=@boltzdistaq", row).text, "Pending");
        EXPECT_EQ(sheet.Evaluate("=@boltzavgaq(1)", row).text, "Pending");
        EXPECT_EQ(sheet.Evaluate("=@boltzavg(1)", row).code, P_OK);
    }
}

// Four molecules with a quantity V and their energies.
class CFormulaBoltzmannAverage : public ::testing::Test
{
protected:
    CFormulaBoltzmannAverage() : m_sheet(SheetOf(m_energies))
    {
        for (size_t i = 0; i < m_values.size(); ++i)
            SetNumber(*m_sheet.m_molecules[i], "V", m_values[i]);
    }
    // The sum of the values times the populations that @boltzdist shows, in
    // row order, leaving out the rows given.
    double PerRowSum(const std::string& populationRule, const std::vector<double>& values,
                     const std::vector<bool>& leftOut = {})
    {
        // Adds in row order because floating-point sums depend on the order, and callers compare
        // the bits. The populations of rows left out are not shared among the rest. An empty
        // leftOut leaves out nothing.
        const std::vector<double> populations = Column(m_sheet, populationRule);
        double sum = 0.0;
        for (size_t i = 0; i < values.size(); ++i)
            if (leftOut.empty() || !leftOut[i])
                sum += values[i] * populations[i];
        return sum;
    }

    // The energies lie so close that each row counts: the weights are about 0.65, 1, 0.48 and
    // 0.81, and the average of V is about 2.44.
    std::vector<double> m_energies = {-30.0, -30.0004, -29.9997, -30.0002};
    std::vector<double> m_values = {1.5, -2.0, 10.0, 4.25};
    CTestSheet m_sheet;
};

TEST_F(CFormulaBoltzmannAverage, IsThePopulationWeightedSumBitForBit)
{
    const std::vector<double> expected = Expected(m_energies);
    double independent = 0.0;
    for (size_t i = 0; i < 4; ++i)
        independent += m_values[i] * expected[i];
    // Two references: this one shares the evaluator's populations and must match in every bit, the
    // independent one only to 1e-9.
    const double perRow = PerRowSum("=@boltzdist(298.15)", m_values);
    for (int row = 1; row <= 4; ++row) {
        SCOPED_TRACE(row);
        const CTestSheet::CResult result = m_sheet.Evaluate("=@boltzavg(@prop(V))", row);
        ASSERT_EQ(result.code, P_OK);
        EXPECT_EQ(Bits(result.value.GetNumber()), Bits(perRow));
        EXPECT_NEAR(result.value.GetNumber(), independent, 1e-9);
    }
    // The weights are at room temperature whatever the rule around says.
    EXPECT_EQ(Bits(m_sheet.Evaluate("=@boltzavg(@prop(V)*1)+0*@boltzdist(500)").value.GetNumber()),
              Bits(perRow));
}

TEST_F(CFormulaBoltzmannAverage, AMoleculeWithoutANumberIsLeftOutUnweighted)
{
    SetText(*m_sheet.m_molecules[2], "V", "failed");
    // Without row 3 the sum is about 0.82. Scaling the remaining populations back to 1 would give
    // about 0.98, which is not what the function does.
    const double expected = PerRowSum("=@boltzdist(298.15)", m_values, {false, false, true, false});
    const CTestSheet::CResult result = m_sheet.Evaluate("=@boltzavg(@prop(V))", 2);
    ASSERT_EQ(result.code, P_OK);
    EXPECT_EQ(Bits(result.value.GetNumber()), Bits(expected));
    // A blank leaves it out too; a missing entry ends the average.
    m_sheet.m_sheet.m_titles.SetRule("W", "=@prop(V)");
    // Row 3's own blank rule goes before the document's rule for W, so the 1000 stored next in its
    // V must not reach the average.
    m_sheet.SetOwnRule(3, "W", "=");
    SetNumber(*m_sheet.m_molecules[2], "V", 1000.0);
    EXPECT_EQ(Bits(m_sheet.Evaluate("=@boltzavg(W)").value.GetNumber()), Bits(expected));
    // An absent entry is a fault of the rule itself, unlike an entry that holds text, and so it is
    // passed on.
    m_sheet.m_molecules[3]->m_properties.Remove("V");
    EXPECT_EQ(m_sheet.Evaluate("=@boltzavg(@prop(V))").text, "Label?");
    // Quantities that are not finite end it.
    SetNumber(*m_sheet.m_molecules[3], "V", std::nan(""));
    EXPECT_EQ(m_sheet.Evaluate("=@boltzavg(@prop(V))").code, P_NAN);
    SetNumber(*m_sheet.m_molecules[3], "V", HUGE_VAL);
    // Infinity has a code of its own, apart from the one for NaN.
    EXPECT_EQ(m_sheet.Evaluate("=@boltzavg(@prop(V))").code, P_HUGE);
}

TEST_F(CFormulaBoltzmannAverage, WithoutAnArgumentAveragesTheColumnsRule)
{
    // The document's rule, and a molecule's own rule over it.
    m_sheet.m_sheet.m_titles.SetRule("V2", "=@prop(V)*2");
    m_sheet.SetOwnRule(4, "V2", "=@prop(V)*3");
    std::vector<double> values;
    // Row 4 follows its own rule, so the quantities are 3, -4, 20 and 12.75.
    for (size_t i = 0; i < 4; ++i)
        values.push_back(m_values[i] * (i == 3 ? 3 : 2));
    const double expected = PerRowSum("=@boltzdist(298.15)", values);
    for (int row = 1; row <= 4; ++row) {
        // The label "V2" names the column the cell stands in; its rules supply the quantity, while
        // the rule evaluated is passed separately. That is why this does not recurse, as "Self"
        // below does.
        const CTestSheet::CResult result = m_sheet.Evaluate("=@boltzavg", row, "V2");
        ASSERT_EQ(result.code, P_OK);
        EXPECT_EQ(Bits(result.value.GetNumber()), Bits(expected));
    }
    // The column's rule is this one: it cannot average itself.
    m_sheet.m_sheet.m_titles.SetRule("Self", "=@boltzavg");
    EXPECT_EQ(m_sheet.Evaluate("=@boltzavg", 1, "Self").code, P_RECURSIVE);
}

TEST_F(CFormulaBoltzmannAverage, TheSolvatedAverageUsesTheSolvatedPopulations)
{
    // Row 3, with the largest V, drops to about -30.0013 and becomes the lowest, so the two
    // averages must differ. The 0.0 of row 2 is a solvation energy like any other and does not
    // count as missing.
    const double solvation[] = {2.0, 0.0, -1.0, 0.5};
    for (size_t i = 0; i < 4; ++i)
        SetNumber(*m_sheet.m_molecules[i], "SOLV_SM2", solvation[i]);
    const double expected = PerRowSum("=@boltzdistaq(298.15)", m_values);
    const CTestSheet::CResult result = m_sheet.Evaluate("=@boltzavgaq(@prop(V))", 3);
    ASSERT_EQ(result.code, P_OK);
    EXPECT_EQ(Bits(result.value.GetNumber()), Bits(expected));
    EXPECT_NE(Bits(result.value.GetNumber()),
              Bits(m_sheet.Evaluate("=@boltzavg(@prop(V))", 3).value.GetNumber()));
}

} // namespace
