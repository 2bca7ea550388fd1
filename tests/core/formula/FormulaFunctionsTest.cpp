/*
 * Feeds rule texts to a CTestSheet and compares the return code and the shown text of the result
 * for constants, mathematics, row references and column statistics. ExpectRules is the shared
 * loop, and the row and column it passes on decide what @row and an @sum without argument refer
 * to. The fixture builds four molecules whose columns mix numbers, a string and blanks, so the
 * statistics have rows to skip. The later tests check that a gather returns to its starting row,
 * that evaluating leaves the sheet as it was, and that a molecule without a sheet acts as a single
 * row.
 */
#include "core/formula/FormulaEvaluator.h"

#include "TestSheet.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

struct CRuleCase
{
    const char* rule;
    int code;
    const char* text;
};

// The column is the one the rule is evaluated under, which @sum, @avg and @corr use when they need
// a column that the rule does not name. The checks are EXPECT, so one wrong rule does not hide the
// ones after it, and the trace names the rule at fault.
void ExpectRules(const CTestSheet& sheet, const std::vector<CRuleCase>& cases, int row = 1,
                 const std::string& column = "Col")
{
    for (const CRuleCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.rule)) + " in row " +
                     std::to_string(row) + " under " + column);
        const CTestSheet::CResult result = sheet.Evaluate(c.rule, row, column);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.text, c.text);
    }
}

// Gives the bit pattern of a double for an exact compare. The copy through memcpy is the
// well-defined way to read it, where a pointer cast would break the aliasing rules.
uint64_t Bits(double x)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

TEST(CFormulaFunctionsConstants, AreTheStoredQuotientsInAnyCase)
{
    CTestSheet sheet(1);
    // A constant takes no argument list, so @pi(2) is a syntax error, while the name may be quoted
    // and in either case.
    ExpectRules(sheet, {
                           {"=@pi", P_OK, "3.14159265"},
                           {"=@PI", P_OK, "3.14159265"},
                           {"=@Pi", P_OK, "3.14159265"},
                           {"=@\"pi\"", P_OK, "3.14159265"},
                           {"=@hart2kcal", P_OK, "627.510000"},
                           {"=@kcal2hart*@hart2kcal", P_OK, "1.00000000"},
                           {"=@pi(2)", P_SYNTAX, "Bad formula"},
                       });
    // The expected values are spelled as quotients, so both sides must round the same way: KCAL2EV
    // is 27.2113961 / 627.51, and a shortened decimal could differ in its last bits and fail the
    // compare.
    struct Case
    {
        const char* name;
        double value;
    } cases[] = {
        {"PI", 3.141592653589793},
        {"ANGS2AU", 1.8897269},
        {"HART2KCAL", 627.51},
        {"HART2KJ", 2625.50184},
        {"HART2EV", 27.2113961},
        {"KCAL2KJ", 4.184},
        {"KCAL2HART", 1.0 / 627.51},
        {"KCAL2EV", 27.2113961 / 627.51},
        {"KJ2HART", 1.0 / 2625.50184},
        {"KJ2KCAL", 1.0 / 4.184},
        {"KJ2EV", 27.2113961 / 2625.50184},
        {"EV2HART", 1.0 / 27.2113961},
        {"EV2KCAL", 627.51 / 27.2113961},
        {"EV2KJ", 2625.50184 / 27.2113961},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CTestSheet::CResult result = sheet.Evaluate(std::string("=@") + c.name);
        // An ASSERT, because the number is read from the value right after it and means something
        // only when the evaluation succeeded.
        ASSERT_EQ(result.code, P_OK);
        EXPECT_EQ(Bits(result.value.GetNumber()), Bits(c.value));
    }
}

TEST(CFormulaFunctionsMathematics, WorkInDegreesAndCheckTheirDomains)
{
    CTestSheet sheet(1);
    // A bad number passes through as its own code before the domain check counts: @sqrt(0/0) is
    // P_NAN and @ln(1/0) is P_HUGE, but @sqrt(-1) is P_DOMAIN. Overflow is an error and underflow
    // is not, so @exp(1000) is P_HUGE and @exp(-1000) is 0. A rule that ends too early gives
    // P_TRUNC, and a wrong character in its place gives P_SYNTAX, though both show the same text.
    ExpectRules(
        sheet,
        {
            {"=@sin(30)", P_OK, "0.500000000"},        {"=@cos(60)", P_OK, "0.500000000"},
            {"=@tan(45)", P_OK, "1.00000000"},         {"=@asin(0.5)", P_OK, "30.0000000"},
            {"=@acos(0.5)", P_OK, "60.0000000"},       {"=@atan(1)", P_OK, "45.0000000"},
            {"=@asin(2)", P_DOMAIN, "Domain!"},        {"=@acos(-1.5)", P_DOMAIN, "Domain!"},
            {"=@asin(-1)", P_OK, "-90.0000000"},       {"=@sqrt(-1)", P_DOMAIN, "Domain!"},
            {"=@sqrt(16)", P_OK, "4.00000000"},        {"=@sqrt(0/0)", P_NAN, "Bad Number!"},
            {"=@ln(0)", P_DOMAIN, "Domain!"},          {"=@ln(-1)", P_DOMAIN, "Domain!"},
            {"=@log(0)", P_DOMAIN, "Domain!"},         {"=@log(1000)", P_OK, "3.00000000"},
            {"=@ln(1)", P_OK, "0.00000000"},           {"=@ln(1/0)", P_HUGE, "Huge!"},
            {"=@exp(0)", P_OK, "1.00000000"},          {"=@exp(1000)", P_HUGE, "Huge!"},
            {"=@exp(-1000)", P_OK, "0.00000000"},      {"=@ln('a')", P_TYPE, "Type Conflict!"},
            {"=@abs(-0)", P_OK, "0.00000000"},         {"=@abs(-2.5)", P_OK, "2.50000000"},
            {"=@ABS(@abs(-1)-3)", P_OK, "2.00000000"}, {"=@abs", P_TRUNC, "Bad formula"},
            {"=@abs(", P_TRUNC, "Bad formula"},        {"=@abs(1", P_TRUNC, "Bad formula"},
            {"=@abs[1]", P_SYNTAX, "Bad formula"},     {"=@abs(1]", P_SYNTAX, "Bad formula"},
        });
    // The degree factors are the short literals, not pi/180.
    const CTestSheet::CResult sine = sheet.Evaluate("=@sin(90)");
    EXPECT_EQ(sine.value.GetNumber(), std::sin(90 * 0.0174532925199));
}

// Four molecules whose column x gives 1, a string, 3 and an empty rule.
class CFormulaFunctionsColumns : public ::testing::Test
{
protected:
    // Rules in m_titles hold for the whole column, and SetOwnRule replaces them for one row.
    // Column x is thus 1, 's', 3 and, through the empty title rule, blank in row 4. Column two is
    // 2, 4, 6, 8, and blankfirst is blank, 2, 3, 4. The expected sums below rest on these values.
    CFormulaFunctionsColumns() : m_sheet(4)
    {
        m_sheet.m_sheet.m_titles.SetRule("x", "=");
        m_sheet.SetOwnRule(1, "x", "=1");
        m_sheet.SetOwnRule(2, "x", "='s'");
        m_sheet.SetOwnRule(3, "x", "=3");
        m_sheet.m_sheet.m_titles.SetRule("two", "=@row*2");
        m_sheet.m_sheet.m_titles.SetRule("blankfirst", "=@row");
        m_sheet.SetOwnRule(1, "blankfirst", "=");
    }
    CTestSheet m_sheet;
};

TEST_F(CFormulaFunctionsColumns, RowsAndReferences)
{
    // A value that cannot come from the rules themselves, so @lastrc(m0002) shows that the stored
    // code is read, as eight lowercase hexadecimal digits.
    m_sheet.m_molecules[1]->m_lastReturnCode = 0xBEEF;
    ExpectRules(m_sheet, {{"=@row", P_OK, "3.00000000"}, {"=@stor", P_OK, "mol3"}}, 3);
    // The first argument of @ref is an expression that is cut to a whole row number: @ref(2.9,two)
    // reads row 2 and gives 4. The second is evaluated in that row, so x*two in M0003 is 3 * 6 =
    // 18, and the rest of the rule goes on in row 1, so @ref(3,two)+@row is 6 + 1 = 7. An unknown
    // entry name is P_DOMAIN for @row but P_ID for @ref. A string result, as in row 2, is a type
    // conflict.
    ExpectRules(m_sheet, {
                             {"=@row(M0002)", P_OK, "2.00000000"},
                             {"=@row(m0004)", P_OK, "4.00000000"},
                             {"=@ROW(\"M0003\")", P_OK, "3.00000000"},
                             {"=@row(M0009)", P_DOMAIN, "Domain!"},
                             {"=@row(", P_TRUNC, "Bad formula"},
                             {"=@row(1)", P_SYNTAX, "Bad formula"},
                             {"=@col", P_OK, "1.00000000"},
                             {"=@ref(m0003,x)", P_OK, "3.00000000"},
                             {"=@REF(M0003,x*two)", P_OK, "18.0000000"},
                             {"=@ref(@row+2,x)", P_OK, "3.00000000"},
                             {"=@ref(2.9,two)", P_OK, "4.00000000"},
                             {"=@ref(3,two)+@row", P_OK, "7.00000000"},
                             {"=@ref(m0009,x)", P_ID, "Label?"},
                             {"=@ref(0,x)", P_DOMAIN, "Domain!"},
                             {"=@ref(5,x)", P_DOMAIN, "Domain!"},
                             {"=@ref(0/0,x)", P_DOMAIN, "Domain!"},
                             {"=@ref('a',x)", P_TYPE, "Type Conflict!"},
                             {"=@ref(2,x)", P_TYPE, "Type Conflict!"},
                             {"=@ref(4,x)", P_NULL, " "},
                             {"=@ref(2)", P_SYNTAX, "Bad formula"},
                             {"=@ref(2,", P_TRUNC, "Bad formula"},
                             {"=@ref(2,x", P_TRUNC, "Bad formula"},
                             {"=@ref", P_TRUNC, "Bad formula"},
                             {"=@ref+1", P_SYNTAX, "Bad formula"},
                             {"=@lastrc", P_OK, "0x00000000"},
                             {"=@lastrc(m0002)", P_OK, "0x0000beef"},
                             {"=@lastrc(M0007)", P_DOMAIN, "Domain!"},
                         });
    // Row 4 + 1 = 5 lies past the last row, so the bound is checked on the computed number.
    ExpectRules(m_sheet, {{"=@ref(@row+1,x)", P_DOMAIN, "Domain!"}}, 4);
}

TEST_F(CFormulaFunctionsColumns, StatisticsSkipRowsWithoutNumbers)
{
    // Under x just 1 and 3 count, so the sum is 4, the mean 2 and the deviation sqrt((1 + 1) / (2
    // - 1)) = 1.41421356, with n - 1 below the line. With too few numbers @avg, @min, @max, @stdev
    // and @corr give P_DOMAIN, while @sum and @num give 0. Strings and blanks are skipped, but an
    // infinite, NaN or operand error in one row fails the whole gather. @corr pairs its argument
    // with column x, so 10-two gives 8 and 4 against 1 and 3, hence -1.
    ExpectRules(m_sheet,
                {
                    {"=@sum", P_OK, "4.00000000"},
                    {"=@avg", P_OK, "2.00000000"},
                    {"=@num", P_OK, "2.00000000"},
                    {"=@min", P_OK, "1.00000000"},
                    {"=@max", P_OK, "3.00000000"},
                    {"=@stdev", P_OK, "1.41421356"},
                    {"=@sum(two)", P_OK, "20.0000000"},
                    {"=@avg(two)/@avg", P_OK, "2.50000000"},
                    {"=@sum(two)/@max(two)+@min(two)", P_OK, "4.50000000"},
                    {"=@sum(x+10)", P_OK, "24.0000000"},
                    {"=@sum(blankfirst)", P_OK, "9.00000000"},
                    {"=@stdev(@row==2?5:'n')", P_DOMAIN, "Domain!"},
                    {"=@stdev(@row==2||@row==4?@row:'n')", P_OK, "1.41421356"},
                    {"=@min('n')", P_DOMAIN, "Domain!"},
                    {"=@max('n')", P_DOMAIN, "Domain!"},
                    {"=@avg('n')", P_DOMAIN, "Domain!"},
                    {"=@sum('n')", P_OK, "0.00000000"},
                    {"=@num('n')", P_OK, "0.00000000"},
                    {"=@sum(@row==3?1/0:1)", P_HUGE, "Huge!"},
                    {"=@sum(@row==3?0/0:1)", P_NAN, "Bad Number!"},
                    {"=@sum(@row==3?'a'-1:1)", P_OPERAND, "Operand Type?"},
                    {"=@sum(", P_TRUNC, "Bad formula"},
                    {"=@sum(1", P_TRUNC, "Bad formula"},
                    {"=@sum(1]", P_SYNTAX, "Bad formula"},
                    {"=@corr(x)", P_OK, "1.00000000"},
                    {"=@corr(two)", P_OK, "1.00000000"},
                    {"=@corr(10-two)", P_OK, "-1.00000000"},
                    {"=@corr", P_TRUNC, "Bad formula"},
                    {"=@corr(x", P_TRUNC, "Bad formula"},
                    {"=@corr(@row==1?x:'n')", P_DOMAIN, "Domain!"},
                },
                1, "x");
    // Under a column of labels that do not exist the gather fails.
    ExpectRules(m_sheet, {{"=@sum", P_ID, "Label?"}}, 1, "nothere");
    // A column that refers to itself through a statistic is recursive.
    m_sheet.m_sheet.m_titles.SetRule("self", "=@sum");
    // An @sum without argument gathers the column it stands in, so evaluating self leads back to
    // self in the same row.
    ExpectRules(m_sheet, {{"=self", P_RECURSIVE, "Recursive!"}}, 1, "self");
    // A constant column has no spread: the correlation divides by zero.
    const CTestSheet::CResult flat = m_sheet.Evaluate("=@corr(1+@row*0)", 1, "x");
    // Either code passes, because 0 / 0 is NaN while a rounding remainder divided by 0 is
    // infinite.
    EXPECT_FALSE(std::isfinite(flat.value.GetNumber()));
    EXPECT_TRUE(flat.code == P_NAN || flat.code == P_HUGE);
}

TEST_F(CFormulaFunctionsColumns, GathersAndReferencesPutTheRowBack)
{
    // Column e is blank, 2, 3, blank, so its sum is 5 and adding @row in row 2 gives 7. In the
    // nested case the inner reference gives 3, row 4 adds 4 and the outer row 2 adds 2, which
    // makes 9. A row left at 4 or 3 would change these totals.
    m_sheet.m_sheet.m_titles.SetRule("e", "=@row");
    m_sheet.SetOwnRule(1, "e", "=");
    m_sheet.SetOwnRule(4, "e", "=");
    // The first and the last row of the gather fail with a blank inside the
    // reference; the rule goes on in its own row and molecule.
    ExpectRules(m_sheet,
                {
                    {"=@sum(@ref(@row,e))+@row", P_OK, "7.00000000"},
                    {"=@sum(@ref(@row,e))+@stor", P_OK, "5.00000000mol2"},
                    {"=@ref(4,@row)*10+@row", P_OK, "42.0000000"},
                    {"=@ref(4,@stor)", P_TYPE, "Type Conflict!"},
                    {"=@ref(4,@ref(3,@row)+@row)+@row", P_OK, "9.00000000"},
                },
                2);
}

// What an evaluation could touch, in bytes.
std::string Snapshot(CTestSheet& sheet)
{
    std::string bytes;
    for (auto& pMolecule : sheet.m_molecules) {
        CStream stream;
        EXPECT_TRUE(stream.OpenMemory());
        EXPECT_EQ(pMolecule->WriteToStream(stream), 0);
        bytes.append(reinterpret_cast<const char*>(stream.GetData()),
                     static_cast<size_t>(stream.GetSize()));
        // These fields are appended one by one, so the compare covers them whether or not the
        // stream holds them. A new field that evaluation might touch belongs here too.
        bytes += std::to_string(pMolecule->GetModified()) + "|" + pMolecule->m_name + "|" +
                 pMolecule->GetPath() + "|" + std::to_string(pMolecule->m_lastReturnCode) + "|" +
                 std::to_string(pMolecule->m_rules.Count());
    }
    CStream sheetText;
    EXPECT_TRUE(sheetText.OpenMemory());
    EXPECT_TRUE(sheet.m_sheet.WriteText(sheetText));
    bytes.append(reinterpret_cast<const char*>(sheetText.GetData()),
                 static_cast<size_t>(sheetText.GetSize()));
    return bytes;
}

TEST_F(CFormulaFunctionsColumns, AnEvaluationChangesNothing)
{
    const std::string before = Snapshot(m_sheet);
    // Failing rules stand among the working ones, since an early return is where a row or a code
    // could be left changed. The 9 rules run in 4 rows each, and one compare at the end covers all
    // 36 evaluations.
    for (const char* rule :
         {"=@sum", "=@avg(two)", "=@ref(m0002,x)", "=@corr(two)", "=@lastrc(m0001)+@stor",
          "=@sum(@ref(1,e))", "=x+nothere", "=@sqrt(-1)", "=two*@pi"}) {
        for (int row = 1; row <= 4; ++row)
            (void)m_sheet.Evaluate(rule, row, "x");
    }
    EXPECT_EQ(Snapshot(m_sheet), before);
}

TEST(CFormulaFunctionsSingleMolecule, IsTheOnlyRow)
{
    // No sheet is involved here: the molecule goes straight to the evaluator as row 1, and @sum
    // sees just its own x of 5.
    CMolecule molecule("M0007", "lone");
    molecule.m_rules.SetOrRemoveRule("x", "=5");
    struct Case
    {
        const char* rule;
        int code;
        const char* text;
    } cases[] = {
        {"=@row", P_OK, "1.00000000"},          {"=@row(m0007)", P_OK, "1.00000000"},
        {"=@ref(m0007,x)", P_OK, "5.00000000"}, {"=@ref(2,x)", P_DOMAIN, "Domain!"},
        {"=@sum", P_OK, "5.00000000"},          {"=@stor", P_OK, "lone"},
        {"=@lastrc", P_OK, "0x00000000"},       {"=@lastrc(m0007)", P_DOMAIN, "Domain!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // A new evaluator for each case, so no result depends on what an earlier rule left behind.
        CFormulaEvaluator evaluator;
        std::string text;
        EXPECT_EQ(evaluator.EvaluateForMolecule(molecule, 1, "x", c.rule, text), c.code);
        EXPECT_EQ(text, c.text);
    }
}

} // namespace
