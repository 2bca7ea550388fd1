/*
 * Checks the least-squares fit of CRegression: a dependent column on one or more variables, with
 * an intercept and an optional error for each row. Where a fit is needed, Fill loads the columns,
 * Compute solves, and the lookups then report coefficients, standard errors and fit statistics
 * through a return code and an output value. The other tests use the object without a fit: its
 * variable list, the preparation of errors, and the record form, which keeps names but no values.
 */
#include "core/sheet/Regression.h"

#include "MemoryStreamBytes.h"
#include "core/records/Card.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Marks a missing cell. In y or a variable it takes the row out of the fit; in the error column
// the row stays and PrepareErrors supplies a variance.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The length of y sets the row count, so the columns in xs, and errors when present, need as many
// entries as y.
struct CColumns
{
    std::vector<double> y;
    std::vector<std::vector<double>> xs;
    std::vector<double> errors; // empty: no error column
};

// Fills a regression as the fit run does: variables, row count, values.
void Fill(CRegression& fit, const CColumns& columns)
{
    fit.m_dependent.m_name = "Y";
    for (size_t j = 0; j < columns.xs.size(); ++j)
        fit.AddVariable("X" + std::to_string(j + 1));
    // The name, not the values, turns weighting on: with an empty name PrepareErrors gives each
    // row the variance 1.
    fit.m_error.m_name = columns.errors.empty() ? "" : "Err";
    // Comes after AddVariable so that the new columns and m_rowIndex get their length; the
    // assignments below then replace whole vectors.
    fit.SetRowCount(static_cast<int>(columns.y.size()));
    fit.m_dependent.m_values = columns.y;
    for (size_t j = 0; j < columns.xs.size(); ++j)
        fit.m_variables[j].m_values = columns.xs[j];
    if (!columns.errors.empty())
        fit.m_error.m_values = columns.errors;
}

// The tolerance scales with the expected value: 1460.88 allows about 1.5e-7. An expected 0 would
// shrink it to 0 and demand equality, so such values are checked with an absolute tolerance
// instead.
void ExpectRelative(double actual, double expected, const char* pWhat)
{
    SCOPED_TRACE(pWhat);
    EXPECT_NEAR(actual, expected, 1e-10 * std::fabs(expected));
}

TEST(CRegression, ExactLineFitsWithoutResidual)
{
    CRegression fit("Fit1", 0);
    EXPECT_EQ(fit.GetClass(), QV_REGRESSION);
    // The points lie on y = 1 + 2x, so the intercept is 1, the slope 2 and the residual 0 up to
    // rounding.
    Fill(fit, {{3, 5, 7, 9}, {{1, 2, 3, 4}}, {}});
    ASSERT_EQ(fit.Compute(), P_OK);
    double value = -1;
    // The dependent's own name asks for the intercept and a variable's name for its slope. Letter
    // case does not matter: "x1" finds "X1".
    EXPECT_EQ(fit.Coefficient("Y", value), P_OK);
    EXPECT_NEAR(value, 1.0, 1e-12);
    EXPECT_EQ(fit.Coefficient("x1", value), P_OK);
    EXPECT_NEAR(value, 2.0, 1e-12);
    EXPECT_EQ(fit.ResidualSumOfSquares(value), P_OK);
    EXPECT_NEAR(value, 0.0, 1e-20);
    EXPECT_EQ(fit.RSquared(value), P_OK);
    EXPECT_NEAR(value, 1.0, 1e-12);
    EXPECT_EQ(fit.Rmsd(value), P_OK);
    // A square root of the residual sum, so the 1e-20 allowed above becomes 1e-10 here.
    EXPECT_NEAR(value, 0.0, 1e-10);
    for (const char* pName : {"Y", "X1"}) {
        EXPECT_EQ(fit.CoefficientStdError(pName, value), P_OK);
        EXPECT_NEAR(value, 0.0, 1e-10);
    }
    // Rows count from 1: row 3 has x = 3, giving 1 + 2*3 = 7.
    EXPECT_EQ(fit.FittedValue(3, value), P_OK);
    EXPECT_NEAR(value, 7.0, 1e-12);
    // The output still holds 7 from the call before, so the zero below shows that a failed lookup
    // writes it too.
    EXPECT_EQ(fit.Coefficient("Z", value), P_NULL);
    EXPECT_EQ(value, 0.0);
}

TEST(CRegression, FailsWithoutVariablesOrEnoughRows)
{
    CRegression none("Fit1", 0);
    Fill(none, {{1, 2, 3, 4}, {}, {}});
    EXPECT_EQ(none.Compute(), P_DOMAIN);

    CRegression three("Fit2", 0);
    // The NaN leaves three rows for three coefficients, the intercept and two slopes. That makes 3
    // - 2 - 1 = 0 degrees of freedom, and the residual variance would divide by zero.
    Fill(three, {{1, 2, 4, kNaN}, {{1, 2, 3, 4}, {0, 1, 1, 2}}, {}});
    EXPECT_EQ(three.Compute(), kFitTooFewRows);
    EXPECT_FALSE(three.HasFit());

    CRegression four("Fit3", 0);
    // Four rows leave one degree of freedom, the least that passes. The points do not lie on a
    // plane (the residual sum is 1/14), so the RMSD must be above zero.
    Fill(four, {{1, 2, 4, 3}, {{1, 2, 3, 4}, {0, 1, 1, 3}}, {}});
    ASSERT_EQ(four.Compute(), P_OK);
    double rmsd = 0;
    EXPECT_EQ(four.Rmsd(rmsd), P_OK);
    EXPECT_GT(rmsd, 0.0);
}

TEST(CRegression, NaNRowsLeaveTheFitAndTheMean)
{
    CRegression fit("Fit1", 0);
    // Without its row 3 the data lie on y = x; with it the mean would move.
    Fill(fit, {{1, 2, kNaN, 4, 5}, {{1, 2, 100, 4, kNaN}}, {}});
    ASSERT_EQ(fit.Compute(), P_OK);
    EXPECT_EQ(fit.m_count, 3);
    // Maps each row, from 0, to its position among the used rows, with -1 for a skipped one. Row 3
    // lacks y and row 5 lacks x, so the fourth row becomes position 2.
    EXPECT_EQ(fit.m_rowIndex, (std::vector<int>{0, 1, -1, 2, -1}));
    double value = 0;
    ASSERT_EQ(fit.TotalSumOfSquares(value), P_OK);
    // y 1, 2, 4: mean 7/3.
    EXPECT_NEAR(value, 14.0 / 3.0, 1e-12);
    // Row 3 exists but was skipped, hence P_NULL; 0 and 6 fall outside the valid range 1 to 5,
    // hence P_DOMAIN.
    EXPECT_EQ(fit.FittedValue(3, value), P_NULL);
    EXPECT_EQ(fit.FittedValue(0, value), P_DOMAIN);
    EXPECT_EQ(fit.FittedValue(6, value), P_DOMAIN);
    EXPECT_EQ(fit.FittedValue(5, value), P_NULL);
    EXPECT_EQ(fit.FittedValue(4, value), P_OK);
}

// PrepareErrors squares the errors in place, so the sign drops out: -3 becomes 9. A zero or NaN
// takes the smallest variance among the usable entries, as 0.25 in the second case. With no usable
// entry, or no column name, each variance is 1.
TEST(CRegression, PrepareErrorsGivesVariances)
{
    struct Case
    {
        std::string name;
        std::vector<double> errors;
        std::vector<double> variances;
    };
    const Case cases[] = {
        {"Err", {1, 0, 2}, {1, 1, 4}},
        {"Err", {-3, kNaN, 0.5}, {9, 0.25, 0.25}},
        {"Err", {0, kNaN, 0}, {1, 1, 1}},
        {"", {5, 0, 7}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        // Traces the errors because three of the cases share the name "Err".
        SCOPED_TRACE(::testing::PrintToString(c.errors));
        CRegression fit("Fit1", 0);
        fit.SetRowCount(3);
        fit.m_error.m_name = c.name;
        fit.m_error.m_values = c.errors;
        fit.PrepareErrors();
        EXPECT_EQ(fit.m_error.m_values, c.variances);
    }
}

// AddVariable and RemoveVariable return 1 when the list changed and 0 when it did not. The
// spelling given first is the one that stays.
TEST(CRegression, VariablesAreKeptOncePerNameIgnoringCase)
{
    CRegression fit("Fit1", 0);
    EXPECT_EQ(fit.AddVariable("Energy"), 1);
    EXPECT_EQ(fit.AddVariable("energy"), 0);
    EXPECT_EQ(fit.AddVariable("Dipole"), 1);
    ASSERT_EQ(fit.m_variables.size(), 2u);
    EXPECT_EQ(fit.m_variables[0].m_name, "Energy");
    EXPECT_EQ(fit.RemoveVariable("ENERGY"), 1);
    EXPECT_EQ(fit.RemoveVariable("Energy"), 0);
    ASSERT_EQ(fit.m_variables.size(), 1u);
    EXPECT_EQ(fit.m_variables[0].m_name, "Dipole");
    fit.SetRowCount(3);
    fit.m_variables[0].m_values[1] = 5;
    // Growing keeps the values already set and fills the new row with 0.
    fit.SetRowCount(4);
    EXPECT_EQ(fit.m_variables[0].m_values, (std::vector<double>{0, 5, 0, 0}));
    EXPECT_EQ(fit.m_rowIndex.size(), 4u);
}

// A singular normal matrix leaves no coefficients behind, and the lookups
// then answer P_NULL rather than reading stale or missing arrays.
TEST(CRegression, SingularNormalMatrixGivesDomainAndNoFit)
{
    const std::vector<double> y{1, 3, 2, 5, 4};
    struct Case
    {
        const char* what;
        std::vector<std::vector<double>> xs;
    };
    // A zero column gives a zero row in the normal matrix, and a constant one repeats the
    // intercept. The last two are 0.3 times x and 2x + 1 (1.1 gives 3.2). Their decimals have no
    // exact binary form, so rounding can leave a tiny nonzero pivot, and comparing it with exact
    // zero would not be enough.
    const Case cases[] = {
        {"zero variable", {{1, 2, 3, 4, 5}, {0, 0, 0, 0, 0}}},
        {"constant variable", {{1, 2, 3, 4, 5}, {5, 5, 5, 5, 5}}},
        {"collinear variables", {{1, 2, 3, 4, 5}, {0.3, 0.6, 0.9, 1.2, 1.5}}},
        {"collinear with offset", {{1.1, 2.7, 3.3, 4.9, 5.2}, {3.2, 6.4, 7.6, 10.8, 11.4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRegression fit("Fit1", 0);
        // A good fit first, so that stale coefficients would show.
        Fill(fit, {y, {c.xs[0]}, {}});
        ASSERT_EQ(fit.Compute(), P_OK);
        fit.AddVariable("X2");
        // Gives the newly added column its five rows and keeps those of X1.
        fit.SetRowCount(5);
        fit.m_variables[1].m_values = c.xs[1];
        fit.m_needsFit = true;
        EXPECT_EQ(fit.Compute(), P_DOMAIN);
        EXPECT_TRUE(fit.m_needsFit);
        EXPECT_FALSE(fit.HasFit());
        double value = -1;
        EXPECT_EQ(fit.Coefficient("X1", value), P_NULL);
        EXPECT_EQ(value, 0.0);
        EXPECT_EQ(fit.CoefficientStdError("Y", value), P_NULL);
        EXPECT_EQ(fit.RSquared(value), P_NULL);
        EXPECT_EQ(fit.FValue(value), P_NULL);
        EXPECT_EQ(fit.Rmsd(value), P_NULL);
        EXPECT_EQ(fit.FittedValue(1, value), P_NULL);
        EXPECT_EQ(fit.TotalSumOfSquares(value), P_NULL);
    }
}

TEST(CRegression, ZeroSumsOfSquaresGiveDomainNotInfinity)
{
    CRegression flat("Fit1", 0);
    // With y constant the total sum of squares is 0, and R squared would divide by it.
    Fill(flat, {{4, 4, 4, 4}, {{1, 2, 3, 5}}, {}});
    ASSERT_EQ(flat.Compute(), P_OK);
    double value = -1;
    EXPECT_EQ(flat.RSquared(value), P_DOMAIN);
    EXPECT_EQ(value, 0.0);

    CRegression exact("Fit2", 0);
    // Small integers: the fit and its residual are exact.
    Fill(exact, {{1, 2, 3, 4}, {{0, 1, 2, 3}}, {}});
    ASSERT_EQ(exact.Compute(), P_OK);
    double residual = -1;
    ASSERT_EQ(exact.ResidualSumOfSquares(residual), P_OK);
    // Must be exactly zero, not merely close: F divides by the residual, and a tiny remainder
    // would give a huge finite F instead of P_DOMAIN.
    ASSERT_EQ(residual, 0.0);
    EXPECT_EQ(exact.FValue(value), P_DOMAIN);
    EXPECT_EQ(value, 0.0);
}

// Expected values from numpy.linalg.lstsq on the used rows scaled by 1/sigma;
// the standard errors from s^2 diag(A^-1 B A^-1) with A = X'V^-1 X,
// B = X'V^-2 X and s^2 the unweighted residual over (count - n - 1).
TEST(CRegression, MatchesNumpyLeastSquares)
{
    struct Case
    {
        const char* name;
        CColumns columns;
        // Index 0 is the intercept, index k the slope of the k-th variable; stdErrors follows the
        // same order.
        std::vector<double> coefficients;
        std::vector<double> stdErrors;
        double rSquared;
        double f;
        double rmsd;
    };
    const std::vector<double> y8{3.1, 4.9, 9.2, 10.1, 14.8, 15.2, 20.3, 21.9};
    const std::vector<std::vector<double>> xs8{{1, 2, 3, 4, 5, 6, 7, 8},
                                               {0.5, -1, 2, 0, 3.5, 1, 4, 2.5}};
    const std::vector<double> y9{10.2, 11.9, 15.1, 13.8, 18.7, 20.1, 19.4, 24.9, 26.0};
    const std::vector<double> x9a{1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<double> x9c{100, 90, 130, 85, 120, 140, 95, 160, 150};
    // The cases two8 and weighted8 share y and x. The RMSD is unweighted even in a weighted fit,
    // so it rises from 0.3174 to 0.3252, as the plain fit is the one that minimises it. All eight
    // rows of weighted8 count despite its zero and NaN errors, while gapped7 uses six of seven
    // rows and three9nan eight of nine.
    const Case cases[] = {
        {"line6",
         {{2.9, 5.1, 7.2, 8.8, 11.3, 12.9}, {{1, 2, 3, 4, 5, 6}}, {}},
         {1.013333333333333, 2.0057142857142862},
         {0.2043650639543835, 0.05247610405316536},
         0.9972694035589493,
         1460.8814229249033,
         0.2195232930476311},
        {"two8",
         {y8, xs8, {}},
         {0.4244699426290827, 2.432439511100026, 0.6829134447493138},
         {0.252486709491504, 0.06531052582325182, 0.0918856998619935},
         0.9984478887605059,
         1608.2092947892604,
         0.31739224921272746},
        {"weighted8",
         {y8, xs8, {0.1, 0.2, 0, 0.15, kNaN, -0.3, 0.25, 0.2}},
         {0.3893752157145805, 2.4580291531358602, 0.6392689129746434},
         {0.2894036712023713, 0.07411089711795063, 0.10663465535302097},
         0.9983710616390135,
         1532.2419275496156,
         0.32515259209620395},
        {"gapped7",
         {{1.0, 2.2, kNaN, 3.9, 5.2, 5.8, 7.1},
          {{0.1, 0.9, 1.5, 2.1, 2.8, 3.3, 4.0}},
          {1, 2, 1, 0.5, 1, 2, 1}},
         {0.7058595531235736, 1.5661194710442328},
         {0.12581417993894944, 0.04322260481784352},
         0.9973678506962638,
         1515.670633547339,
         0.13155372161997395},
        {"three9",
         {y9, {x9a, {2.0, 1.5, 3.1, 0.2, 2.8, 3.9, 1.1, 4.4, 3.6}, x9c}, {}},
         {5.19288171289025, 1.644042698035986, 0.6069637042993871, 0.023985760238506293},
         {2.4301795519834446, 0.11821458827220438, 0.6336548769026503, 0.03702085071212436},
         0.9946912433821589,
         312.28004188378463,
         0.5070731094278489},
        {"three9nan",
         {y9,
          {x9a, {2.0, kNaN, 3.1, 0.2, 2.8, 3.9, 1.1, 4.4, 3.6}, x9c},
          {0.5, 0.5, 1.0, 0.8, 0.6, 0.7, 0.9, 1.2, 1.1}},
         {4.924948952953394, 1.6717202600749725, 0.5655354492502869, 0.025697594973620008},
         {2.9248116733859537, 0.13288139988307376, 0.7188683891662547, 0.04260672162312642},
         0.9944651262744557,
         239.5634602429678,
         0.5301974329702447},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRegression fit("Fit1", 0);
        Fill(fit, c.columns);
        ASSERT_EQ(fit.Compute(), P_OK);
        for (size_t k = 0; k < c.coefficients.size(); ++k) {
            // Lower case on purpose, since Fill names the columns "Y", "X1" and so on.
            const std::string name = k == 0 ? "y" : "x" + std::to_string(k);
            SCOPED_TRACE(name);
            double value = 0;
            ASSERT_EQ(fit.Coefficient(name.c_str(), value), P_OK);
            ExpectRelative(value, c.coefficients[k], "coefficient");
            ASSERT_EQ(fit.CoefficientStdError(name.c_str(), value), P_OK);
            ExpectRelative(value, c.stdErrors[k], "standard error");
        }
        double value = 0;
        ASSERT_EQ(fit.RSquared(value), P_OK);
        ExpectRelative(value, c.rSquared, "R squared");
        ASSERT_EQ(fit.FValue(value), P_OK);
        ExpectRelative(value, c.f, "F");
        ASSERT_EQ(fit.Rmsd(value), P_OK);
        ExpectRelative(value, c.rmsd, "RMSD");
    }
}

TEST(CRegression, RecordRoundTripsNamesAndNeedsAFit)
{
    CRegression fit("Fit7", 0);
    Fill(fit, {{3, 5, 7, 9, 10}, {{1, 2, 3, 4, 5}, {2, 1, 2, 1, 0}}, {1, 1, 1, 1, 2}});
    ASSERT_EQ(fit.Compute(), P_OK);
    // Cleared before writing, so the true flag seen after reading cannot come from the written
    // object.
    fit.m_needsFit = false;

    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(fit.Write(stream));
    const std::string bytes = MemoryBytes(stream);
    uint32_t id = 0;
    std::memcpy(&id, bytes.data(), 4);
    // The record id fills the first four bytes; each name below takes one byte more than its
    // letters, and the sum is 29.
    EXPECT_EQ(id, 0xBD000190u);
    // Header, "Fit7", "Y", count, "X1", "X2", "Err".
    EXPECT_EQ(bytes.size(), 8u + 5 + 2 + 4 + 3 + 3 + 4);

    stream.Rewind();
    CCard card;
    ASSERT_TRUE(card.ReadRecord(&stream, id));
    CRegression read("", 0);
    // Starts false so that only GetFields can have set it. The record holds no values, so an
    // object read from it must be fitted anew.
    read.m_needsFit = false;
    ASSERT_TRUE(read.GetFields(card));
    EXPECT_EQ(read.m_name, "Fit7");
    EXPECT_EQ(read.m_dependent.m_name, "Y");
    ASSERT_EQ(read.m_variables.size(), 2u);
    EXPECT_EQ(read.m_variables[0].m_name, "X1");
    EXPECT_EQ(read.m_variables[1].m_name, "X2");
    EXPECT_TRUE(read.m_variables[1].m_values.empty());
    EXPECT_EQ(read.m_error.m_name, "Err");
    EXPECT_TRUE(read.m_needsFit);
    EXPECT_FALSE(read.HasFit());
}

// The record holds a single variable name, whatever its count claims. GetFields must check the
// count before trusting it for a loop or an allocation, and must change nothing on failure: the
// name stays "Old" although "Fit1" precedes the bad count.
TEST(CRegression, VariableCountBeyondTheRecordIsRefused)
{
    const int32_t counts[] = {-1, 1000000, 0x7FFFFFFF};
    for (int32_t count : counts) {
        SCOPED_TRACE(count);
        CCard out;
        out.BeginRecord(0xBD000190);
        out.PutString("Fit1");
        out.PutString("Y");
        out.PutInt(count);
        out.PutString("X1");
        CStream stream;
        ASSERT_TRUE(stream.OpenMemory());
        ASSERT_TRUE(out.WriteRecord(&stream));
        stream.Rewind();
        CCard card;
        uint32_t id = 0;
        ASSERT_TRUE(card.ReadRecord(&stream, id));
        CRegression read("Old", 0);
        EXPECT_FALSE(read.GetFields(card));
        EXPECT_EQ(read.m_name, "Old");
        EXPECT_TRUE(read.m_variables.empty());
    }
}

TEST(CRegression, FailedWriteIsPassedOn)
{
    CRegression fit("Fit1", 0);
    fit.AddVariable("A");
    // The 8-byte header and the 5 bytes of "Fit1" already need 13, so the write runs out of room.
    // Declared before the stream, the buffer also outlives it.
    char buffer[12];
    CStream stream;
    ASSERT_TRUE(stream.AttachBuffer(buffer, "w", sizeof buffer));
    EXPECT_FALSE(fit.Write(stream));
}

} // namespace
