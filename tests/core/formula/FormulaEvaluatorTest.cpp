/*
 * Checks what CFormulaEvaluator gives back for a rule: a result code, the text the cell shows and,
 * in many tests, the typed value behind it. The first tests call the evaluator directly, on a
 * two-row document and on a lone molecule; the later ones go mostly through CTestSheet, whose
 * Evaluate returns code, text and value together. A label in a rule is looked up among the rules
 * of the row's molecule and the rules of the sheet's column titles, so tests fill these before
 * they evaluate. Rows count from 1 throughout. The last tests push nesting, length and total work
 * to the point where a rule must end in a code.
 */
#include "core/formula/FormulaEvaluator.h"

#include "core/formula/SheetDocument.h"
#include "core/molecule/Molecule.h"
#include "core/sheet/ColumnCache.h"
#include "core/sheet/Sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Two molecules as rows, with a sheet of column rules.
class CTwoRows : public CSheetDocument
{
public:
    CTwoRows()
    {
        // The same string serves as both constructor arguments. The order matters: M0001 becomes
        // row 1 of the evaluator and M0002 row 2.
        for (const char* name : {"M0001", "M0002"})
            m_molecules.push_back(std::make_unique<CMolecule>(name, name));
    }
    int SheetRowCount() const override { return static_cast<int>(m_molecules.size()); }
    CMolecule* SheetRowMolecule(int index) const override
    {
        // The index counts from 0 while the evaluator's rows count from 1, so row 1 reads
        // m_molecules[0]. Row 3 falls past the end and gets nullptr, which the last case of the
        // table expects to show as an empty text with code 0.
        return index >= 0 && index < SheetRowCount() ? m_molecules[index].get() : nullptr;
    }
    const CSheet& GetSheet() const override { return m_sheet; }
    // These rules need no charts, so the document offers none.
    CCharts* GetSheetCharts() const override { return nullptr; }

    // The document owns its molecules; SheetRowMolecule hands out plain pointers that are good
    // only while it lives. Both members are public so that a test can write rules straight into
    // them.
    std::vector<std::unique_ptr<CMolecule>> m_molecules;
    CSheet m_sheet;
};

// The codes 0, 9, 10 and 21 are written as numbers here, while the grammar test below expects
// P_OK, P_HUGE, P_NAN and P_OPERAND for the same rules. Together they pin the values of those
// constants, so renumbering them fails here.
TEST(CFormulaEvaluator, EvaluatesRulesIntoTextsAndCodes)
{
    CTwoRows rows;
    // The title's rule is worked out in the row being evaluated: x is 1.5 in row 1, so =mass gives
    // 3, and -4 in row 2, so =Mass gives -8. The two spellings also show that case does not matter
    // in a label.
    rows.m_sheet.m_titles.SetRule("Mass", "=2*x");
    rows.m_molecules[0]->m_rules.SetOrRemoveRule("x", "=1.5");
    rows.m_molecules[1]->m_rules.SetOrRemoveRule("x", "=-4");
    // A rule that reads its own label; it must end as P_RECURSIVE instead of running on.
    rows.m_molecules[1]->m_rules.SetOrRemoveRule("loop", "=loop+1");
    struct
    {
        int row;
        const char* rule;
        int code;
        const char* text;
    } cases[] = {
        {1, "=1.5", 0, "1.50000000"},
        {1, "='it\\'s'", 0, "it's"},
        {1, "='a'+'b'", 0, "ab"},
        {1, "=3+'x'", 0, "3.00000000x"},
        {1, "=-2^2", 0, "4.00000000"},
        {1, "=2^3^2", 0, "64.0000000"},
        {1, "=(1+2)*3-4/2", 0, "7.00000000"},
        {1, "=mass", 0, "3.00000000"},
        {2, "=Mass", 0, "-8.00000000"},
        {1, "=1/0", 9, "Huge!"},
        {1, "=0/0", 10, "Bad Number!"},
        {1, "=", P_NULL, " "},
        {1, "", P_NULL, " "},
        {1, "1", P_SYNTAX, "Bad formula"},
        {1, "=1 +2", P_SYNTAX, "Bad formula"},
        {1, "=2x", P_SYNTAX, "Bad formula"},
        {1, "=1+", P_TRUNC, "Bad formula"},
        {1, "=(1", P_TRUNC, "Bad formula"},
        {1, "='abc", P_TRUNC, "Bad formula"},
        {1, "=MW()", P_ID, "Label?"},
        {1, "=@MW()", P_FUNC, "Function?"},
        {2, "=loop", P_RECURSIVE, "Recursive!"},
        {1, "='a'-1", 21, "Operand Type?"},
        {3, "=1", 0, ""},
    };
    for (const auto& c : cases) {
        // A new evaluator for each case keeps one rule's outcome from leaning on what an earlier
        // one left behind.
        CFormulaEvaluator evaluator;
        // The text starts filled so that a case which leaves it untouched fails. This matters most
        // for row 3, where the expected text is empty.
        std::string text = "stale";
        EXPECT_EQ(evaluator.EvaluateText(&rows, c.row, 1, "Col", c.rule, text), c.code) << c.rule;
        EXPECT_EQ(text, c.text) << c.rule;
    }
}

TEST(CFormulaEvaluator, ASingleMoleculeIsTheOnlyRow)
{
    // No sheet or document is set up: the molecule alone has to supply the label x, and 7*2 gives
    // 14.
    CMolecule molecule("M0001", "m");
    molecule.m_rules.SetOrRemoveRule("x", "=7");
    CFormulaEvaluator evaluator;
    std::string text;
    EXPECT_EQ(evaluator.EvaluateForMolecule(molecule, 1, "Template", "=x*2", text), 0);
    EXPECT_EQ(text, "14.0000000");
}

} // namespace

#include "TestSheet.h"

namespace {

// One rule with the code and the cell text it must give. The pointers are to string literals in
// the tables below, so nothing is owned here.
struct CRuleCase
{
    const char* rule;
    int code;
    const char* text;
};

// Evaluates every case in the same row, row 1 unless told otherwise. The checks are EXPECTs, so
// one failing rule does not hide the results of those after it.
void ExpectRules(const CTestSheet& sheet, const std::vector<CRuleCase>& cases, int row = 1)
{
    for (const CRuleCase& c : cases) {
        // Printing a std::string gives quoted, escaped text, so that a trailing space or a
        // backslash in a rule can be seen in the failure message.
        SCOPED_TRACE(::testing::PrintToString(std::string(c.rule)));
        const CTestSheet::CResult result = sheet.Evaluate(c.rule, row);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.text, c.text);
    }
}

// P_TRUNC and P_SYNTAX share the text "Bad formula" but differ in meaning: =1+ stops where more
// could follow and is P_TRUNC, while =1,  has a character that cannot stand there and is P_SYNTAX.
// Checking the text alone would miss a mix-up of the two.
TEST(CFormulaEvaluatorGrammar, ReadsOperatorsByTheirBinding)
{
    // Unary minus binds tighter than ^, so =-2^2 is (-2)^2 = 4, and ^ groups from the left, so
    // =2^3^2 is 8^2 = 64. && binds tighter than ||: =1||0&&0 is 1, where grouping from the left
    // would give 0. Comparing a text with a number yields 0 for ='1'==1, and texts compare by
    // case, since 'B' comes before 'a'.
    CTestSheet sheet(1);
    // In a conditional, an error in the branch not chosen still counts: =0?@ln(0):1 is P_DOMAIN
    // although the result would be 1. Without a second branch a false condition gives 0, as in
    // =0?2. NaN counts as true, so =0/0?2:3 is 2. A further conditional belongs to the branch it
    // stands in: =0?1:0?2:3 goes on to the inner 0?2:3 and gives 3.
    ExpectRules(sheet, {
                           {"", P_NULL, " "},
                           {"=", P_NULL, " "},
                           {"5", P_SYNTAX, "Bad formula"},
                           {"=5", P_OK, "5.00000000"},
                           {"= 5", P_SYNTAX, "Bad formula"},
                           {"=5 ", P_SYNTAX, "Bad formula"},
                           {"=(1", P_TRUNC, "Bad formula"},
                           {"=(1]", P_SYNTAX, "Bad formula"},
                           {"=1+", P_TRUNC, "Bad formula"},
                           {"=1=2", P_SYNTAX, "Bad formula"},
                           {"=1==1", P_OK, "1.00000000"},
                           {"=1!=1", P_OK, "0.00000000"},
                           {"=1!1", P_SYNTAX, "Bad formula"},
                           {"=1==", P_TRUNC, "Bad formula"},
                           {"=1<2", P_OK, "1.00000000"},
                           {"=2<=2", P_OK, "1.00000000"},
                           {"=2>=3", P_OK, "0.00000000"},
                           {"=3>2", P_OK, "1.00000000"},
                           {"=1<", P_TRUNC, "Bad formula"},
                           {"=1+1==2", P_OK, "1.00000000"},
                           {"=1<2==1", P_OK, "1.00000000"},
                           {"=1&&0", P_OK, "0.00000000"},
                           {"=1&0", P_SYNTAX, "Bad formula"},
                           {"=0||2", P_OK, "1.00000000"},
                           {"=0|2", P_SYNTAX, "Bad formula"},
                           {"=1||0&&0", P_OK, "1.00000000"},
                           {"=0==0||0", P_OK, "1.00000000"},
                           {"=-2^2", P_OK, "4.00000000"},
                           {"=2^3^2", P_OK, "64.0000000"},
                           {"=2^-1", P_OK, "0.500000000"},
                           {"=--2", P_OK, "2.00000000"},
                           {"=-", P_TRUNC, "Bad formula"},
                           {"=+", P_TRUNC, "Bad formula"},
                           {"=+x", P_SYNTAX, "Bad formula"},
                           {"=.5+5.", P_OK, "5.50000000"},
                           {"=2x", P_SYNTAX, "Bad formula"},
                           {"=1-2-3", P_OK, "-4.00000000"},
                           {"=8/4/2", P_OK, "1.00000000"},
                           {"=1+2*3", P_OK, "7.00000000"},
                           {"=@", P_TRUNC, "Bad formula"},
                           {"=@foo", P_TRUNC, "Bad formula"},
                           {"=@foo+1", P_FUNC, "Function?"},
                           {"=@1", P_SYNTAX, "Bad formula"},
                           {"='a'+1", P_OK, "a1.00000000"},
                           {"='it\\'s'", P_OK, "it's"},
                           {"='a\\\\b'", P_OK, "a\\b"},
                           {"='a\\b'", P_SYNTAX, "Bad formula"},
                           {"='abc", P_TRUNC, "Bad formula"},
                           {"='1'==1", P_OK, "0.00000000"},
                           {"='B'<'a'", P_OK, "1.00000000"},
                           {"=1?2", P_OK, "2.00000000"},
                           {"=0?2", P_OK, "0.00000000"},
                           {"=0?2:3", P_OK, "3.00000000"},
                           {"=0/0?2:3", P_OK, "2.00000000"},
                           {"=0?1:0?2:3", P_OK, "3.00000000"},
                           {"=1?0?4:5:6", P_OK, "5.00000000"},
                           {"=1?'yes':'no'", P_OK, "yes"},
                           {"='a'?1:2", P_TYPE, "Type Conflict!"},
                           {"='a'?", P_TYPE, "Type Conflict!"},
                           {"=1?", P_TRUNC, "Bad formula"},
                           {"=1?2:", P_TRUNC, "Bad formula"},
                           {"=0?@ln(0):1", P_DOMAIN, "Domain!"},
                           {"=1?1:'a'-1", P_OPERAND, "Operand Type?"},
                           {"=1/0", P_HUGE, "Huge!"},
                           {"=0/0", P_NAN, "Bad Number!"},
                           {"=1,", P_SYNTAX, "Bad formula"},
                           {"=)", P_SYNTAX, "Bad formula"},
                       });
}

// Number literals read as strtod reads them.
TEST(CFormulaEvaluatorGrammar, NumbersReadAsStrtodReadsThem)
{
    CTestSheet sheet(1);
    // The list mixes plain decimals, hexadecimal forms, values that overflow or underflow a
    // double, and strings that are numbers only in part.
    for (const char* literal : {"0",
                                "7",
                                "5.",
                                ".5",
                                "+.5",
                                "+5",
                                "1.5e3",
                                "2.5E-3",
                                "0.1",
                                "0x10",
                                "0X1P3",
                                "1e999",
                                "1e-400",
                                "4.9e-324",
                                "1.7976931348623159e308",
                                "123456789012345678901234567890",
                                "0.30000000000000004",
                                "1e",
                                "1e+",
                                "1.2.3",
                                "00012",
                                "+-1",
                                "+inf",
                                "+nan",
                                "1_0",
                                "9e9999999999"}) {
        SCOPED_TRACE(literal);
        char* pEnd = nullptr;
        // The expected value comes from strtod at run time, so the list needs no results of its
        // own; pEnd shows how far it read.
        const double expected = std::strtod(literal, &pEnd);
        const CTestSheet::CResult result = sheet.Evaluate(std::string("=") + literal);
        // strtod may stop early, and then the whole rule has to be refused: it reads 1 from 1e and
        // stops at the e, and it reads nothing at all from +-1.
        if (*pEnd != '\0' || pEnd == literal) {
            EXPECT_EQ(result.code, P_SYNTAX);
            continue;
        }
        // This has to stop the test, because reading a number out of a value of another type would
        // mean nothing. The code is not checked: a literal such as 1e999 is infinite, yet its
        // value must still be a number.
        ASSERT_EQ(result.value.GetType(), CValue::kNumber);
        const double read = result.value.GetNumber();
        // NaN is unequal to itself, so for +nan the plain comparison fails and the second half has
        // to accept it.
        EXPECT_TRUE(read == expected || (std::isnan(read) && std::isnan(expected)));
        // == takes 0 and -0 as equal, so the sign is compared separately.
        EXPECT_EQ(std::signbit(read), std::signbit(expected));
    }
}

// Random decimals, short and long, near and far from 1: the value read is
// strtod's to the bit.
TEST(CFormulaEvaluatorGrammar, RandomDecimalsReadAsStrtodReadsThem)
{
    CTestSheet sheet(1);
    // The seed is fixed so that a literal that fails turns up again on the next run. It must not
    // be 0: the shifts and exclusive ors below would then yield 0 for ever.
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    auto next = [&state](uint64_t range) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state % range;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string literal;
        const uint64_t digits = 1 + next(19);
        // The point goes in front of digit number point, so 0 gives a literal like .123. The two
        // values digits and digits + 1 are never reached by the loop and leave a whole number;
        // with 3 digits those are 3 and 4.
        const uint64_t point = next(digits + 2);
        for (uint64_t d = 0; d < digits; ++d) {
            if (d == point)
                literal += '.';
            literal += static_cast<char>('0' + next(10));
        }
        // About half the literals get an exponent, from -29 to 29. With at most 19 digits before
        // it the value stays far from overflow, so no infinity or NaN arises and the plain
        // comparison below is enough.
        if (next(2) == 0)
            literal += (next(2) == 0 ? "e" : "E") + std::string(next(2) == 0 ? "-" : "") +
                       std::to_string(next(30));
        SCOPED_TRACE(literal);
        const double expected = std::strtod(literal.c_str(), nullptr);
        const CTestSheet::CResult result = sheet.Evaluate("=" + literal);
        ASSERT_EQ(result.value.GetType(), CValue::kNumber);
        // Exact equality is meant, since a reader that is off by one rounding step must fail.
        // ASSERT ends the test at the first such literal instead of reporting thousands.
        ASSERT_EQ(result.value.GetNumber(), expected);
    }
}

// A code other than P_OK does not by itself mean that there is no value. =1/0 shows "Huge!" but
// still carries infinity as a number, while a rule that fails on its operand types carries
// nothing.
TEST(CFormulaEvaluatorGrammar, ANonFiniteResultKeepsItsValue)
{
    CTestSheet sheet(1);
    const CTestSheet::CResult huge = sheet.Evaluate("=1/0");
    EXPECT_EQ(huge.value.GetType(), CValue::kNumber);
    EXPECT_TRUE(std::isinf(huge.value.GetNumber()));
    const CTestSheet::CResult failed = sheet.Evaluate("='a'-1");
    EXPECT_EQ(failed.value.GetType(), CValue::kEmpty);
}

TEST(CFormulaEvaluatorLabels, ResolveThroughTheMoleculeThenTheSheet)
{
    CTestSheet sheet(3);
    // x reads itself, while a and b read each other. The second kind is caught only if every label
    // still open is remembered, not just the latest one.
    sheet.m_sheet.m_titles.SetRule("x", "=x+1");
    sheet.m_sheet.m_titles.SetRule("a", "=b");
    sheet.m_sheet.m_titles.SetRule("b", "=a*2");
    sheet.m_sheet.m_titles.SetRule("Mass", "=10");
    sheet.m_sheet.m_titles.SetRule("twice", "=mass+MASS");
    sheet.m_sheet.m_titles.SetRule("blank", "=");
    // The molecule's own rule wins over the title's, but only in its row: row 2 reads 20 while
    // rows 1 and 3 keep 10. It also holds for a label met inside a title's rule, so twice is 40 in
    // row 2.
    sheet.SetOwnRule(2, "mass", "=20");
    ExpectRules(sheet, {
                           {"=nothere", P_ID, "Label?"},
                           {"=x", P_RECURSIVE, "Recursive!"},
                           {"=a", P_RECURSIVE, "Recursive!"},
                           {"=MASS", P_OK, "10.0000000"},
                           {"=\"mass\"*2", P_OK, "20.0000000"},
                           {"=twice", P_OK, "20.0000000"},
                           {"=blank", P_NULL, " "},
                       });
    ExpectRules(sheet, {{"=mass", P_OK, "20.0000000"}, {"=twice", P_OK, "40.0000000"}}, 2);
    ExpectRules(sheet, {{"=mass", P_OK, "10.0000000"}}, 3);
    // Rows without a molecule show nothing and are no error.
    for (int row : {0, 4, -1}) {
        SCOPED_TRACE(row);
        const CTestSheet::CResult result = sheet.Evaluate("=mass", row);
        EXPECT_EQ(result.code, P_OK);
        EXPECT_EQ(result.text, "");
        EXPECT_EQ(result.value.GetType(), CValue::kEmpty);
    }
}

// Labels whose rules are plain numbers, read many times in one cell, from
// other rows and more of them than an evaluation keeps at once; then the
// same evaluator again after the rules were written over in place.
TEST(CFormulaEvaluatorLabels, NumberLabelsReadOftenAndWrittenOverBetweenCells)
{
    // @ref works out a label in the row it names, with that row's own x: twoX is 3 in row 1 and -8
    // in row 2, so =twoX*x-@ref(2,twoX) is 3*1.5+8 = 12.5. A number remembered by label alone,
    // without its row, would give a wrong result here.
    CTestSheet sheet(2);
    sheet.SetOwnRule(1, "x", "=1.5");
    sheet.SetOwnRule(2, "x", "=-4");
    sheet.m_sheet.m_titles.SetRule("a", "=2");
    sheet.m_sheet.m_titles.SetRule("b", "=3");
    sheet.m_sheet.m_titles.SetRule("c", "=5");
    sheet.m_sheet.m_titles.SetRule("twoX", "=x+x");
    ExpectRules(sheet, {
                           {"=x*x*x", P_OK, "3.37500000"},
                           {"=x-@ref(2,x)+x*@ref(2,x)", P_OK, "-0.500000000"},
                           {"=a+b*c+a*b+c*a+b", P_OK, "36.0000000"},
                           {"=twoX*x-@ref(2,twoX)", P_OK, "12.5000000"},
                       });
    ExpectRules(sheet, {{"=x*x*x", P_OK, "-64.0000000"}, {"=@ref(1,x)+x", P_OK, "-2.50000000"}}, 2);

    // One evaluator serves the next three calls on purpose. A new one for each would start with
    // nothing remembered and could not show a stale number.
    CFormulaEvaluator evaluator;
    std::string text;
    const std::string label = "Col";
    EXPECT_EQ(evaluator.EvaluateText(&sheet, 1, 1, label, "=x*a", text), P_OK);
    EXPECT_EQ(text, "3.00000000");
    // Same lengths: the texts are written over where they are.
    sheet.SetOwnRule(1, "x", "=2.5");
    sheet.m_sheet.m_titles.SetRule("a", "=7");
    EXPECT_EQ(evaluator.EvaluateText(&sheet, 1, 1, label, "=x*a", text), P_OK);
    EXPECT_EQ(text, "17.5000000");
    // The label turns from a number into a text, so + must now join: the result is t followed by 7
    // as a cell shows it.
    sheet.SetOwnRule(1, "x", "='t'");
    EXPECT_EQ(evaluator.EvaluateText(&sheet, 1, 1, label, "=x+a", text), P_OK);
    EXPECT_EQ(text, "t7.00000000");
}

std::string Repeated(const std::string& part, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += part;
    return text;
}

TEST(CFormulaEvaluatorLimits, DeepNestingIsABadFormulaNotACrash)
{
    CTestSheet sheet(1);
    // The expression inside the innermost parentheses takes a level too, so kMaxDepth - 1 pairs
    // are the most that pass and one more pair is refused.
    const int deep = CFormulaEvaluator::kMaxDepth - 1;
    // The long cases nest through parentheses, conditionals, function calls and signs, so each of
    // these ways down has to meet the limit. A hundred thousand open parentheses without an end
    // give P_SYNTAX, not P_TRUNC, because the limit is met long before the end of the rule.
    struct Case
    {
        std::string rule;
        int code;
    } cases[] = {
        {"=" + Repeated("(", deep) + "1" + Repeated(")", deep), P_OK},
        {"=" + Repeated("(", deep + 1) + "1" + Repeated(")", deep + 1), P_SYNTAX},
        {"=" + Repeated("(", 100000) + "1" + Repeated(")", 100000), P_SYNTAX},
        {"=" + Repeated("(", 100000), P_SYNTAX},
        {"=" + Repeated("1?", 100000) + "1", P_SYNTAX},
        {"=" + Repeated("@abs(", 100000) + "1" + Repeated(")", 100000), P_SYNTAX},
        {"=" + Repeated("-(", 100000) + "1" + Repeated(")", 100000), P_SYNTAX},
    };
    for (const Case& c : cases) {
        // The rules run to hundreds of thousands of characters, so only the start goes into the
        // trace.
        SCOPED_TRACE(c.rule.substr(0, 40));
        EXPECT_EQ(sheet.Evaluate(c.rule).code, c.code);
    }
}

// A label whose rule is one number is that number, read as the grammar reads
// it, and as deep as any other rule may be.
TEST(CFormulaEvaluatorLimits, ALabelThatIsANumberNestsAsDeeplyAsAnyRule)
{
    CTestSheet sheet(1);
    const struct
    {
        const char* rule;
        int code;
        const char* text;
    } numbers[] = {
        {"=7", P_OK, "7.00000000"},          {"=-7.25", P_OK, "-7.25000000"},
        {"=-0", P_OK, "-0.00000000"},         {"=.5", P_OK, "0.500000000"},
        {"=-.5e1", P_OK, "-5.00000000"},      {"=1e3", P_OK, "1000.00000"},
        {"=--5", P_OK, "5.00000000"},         {"=+5", P_OK, "5.00000000"},
        {"=5 ", P_SYNTAX, "Bad formula"},     {"=5x", P_SYNTAX, "Bad formula"},
        {"=-", P_TRUNC, "Bad formula"},       {"=1.5.5", P_SYNTAX, "Bad formula"},
        {"=0x10", P_OK, "16.0000000"},        {"=1234567890123456", P_OK, "1.23456789e+15"},
    };
    for (const auto& n : numbers) {
        SCOPED_TRACE(n.rule);
        sheet.m_sheet.m_titles.SetRule("n", n.rule);
        // Each rule is evaluated as it stands and then through the label n, with the same code and
        // text expected. A shortcut for labels that hold a number must therefore refuse what the
        // grammar refuses, such as =5x, and keep the sign of -0.
        for (const std::string& rule : {std::string(n.rule), std::string("=n")}) {
            const CTestSheet::CResult result = sheet.Evaluate(rule);
            EXPECT_EQ(result.code, n.code);
            EXPECT_EQ(result.text, n.text);
        }
    }
    // The rule is one level deeper than the label that reads it.
    sheet.m_sheet.m_titles.SetRule("n", "=7");
    // This is one pair fewer than in the nesting test above, because the label's rule needs a
    // level of its own. The limit must hold even when that rule is just 7 and could be read
    // without going down a level.
    const int deepest = CFormulaEvaluator::kMaxDepth - 2;
    EXPECT_EQ(sheet.Evaluate("=" + Repeated("(", deepest) + "n" + Repeated(")", deepest)).code,
              P_OK);
    EXPECT_EQ(
        sheet.Evaluate("=" + Repeated("(", deepest + 1) + "n" + Repeated(")", deepest + 1)).code,
        P_SYNTAX);
}

TEST(CFormulaEvaluatorGrammar, FunctionNamesInAnyCaseAndTooLongOnes)
{
    CTestSheet sheet(1);
    // The loop below tries names of 32, 33 and 41 characters. The last begins with the real name
    // hart2kcal, so a lookup that went by the beginning of a name would find a function. The +1
    // after each name is needed to get P_FUNC, as an unknown name at the very end gives P_TRUNC.
    const std::string longest(32, 'x');
    ExpectRules(sheet, {
                           {"=@Hart2Kcal", P_OK, "627.510000"},
                           {"=@PI", P_OK, "3.14159265"},
                           {"=@\"pi\"", P_OK, "3.14159265"},
                           {"=@\"\"+1", P_FUNC, "Function?"},
                           {"=@pie+1", P_FUNC, "Function?"},
                           // An unknown name at the end may be one being typed.
                           {"=@pie", P_TRUNC, "Bad formula"},
                           {"=@", P_TRUNC, "Bad formula"},
                           {"=@1", P_SYNTAX, "Bad formula"},
                       });
    for (const std::string& name : {longest, longest + "x", "hart2kcal" + longest}) {
        SCOPED_TRACE(name.size());
        EXPECT_EQ(sheet.Evaluate("=@" + name + "+1").code, P_FUNC);
    }
}

// Labels open more deeply than a few, closed and opened again: each open
// label is met again as recursion, and only those.
TEST(CFormulaEvaluatorLabels, ADeepChainStillTellsWhichLabelsAreOpen)
{
    CTestSheet sheet(1);
    const int deep = 12;
    // Builds d1 to d11, each reading the next. d12 gets its rule in the loop below, so all twelve
    // are open when that last rule is read.
    for (int i = 1; i < deep; ++i)
        sheet.m_sheet.m_titles.SetRule("d" + std::to_string(i), "=d" + std::to_string(i + 1));
    // The helpers are read at the bottom of the chain. leaf and twice may be read again once
    // closed, while back returns to d3, which is still open at that point, and must be recursion.
    sheet.m_sheet.m_titles.SetRule("leaf", "=1");
    sheet.m_sheet.m_titles.SetRule("twice", "=leaf+leaf");
    sheet.m_sheet.m_titles.SetRule("self", "=self+1");
    sheet.m_sheet.m_titles.SetRule("back", "=d3");
    sheet.m_sheet.m_titles.SetRule("other", "=twice*2");
    const struct
    {
        const char* last; // the rule at the end of the chain
        int code;
        const char* text;
    } cases[] = {
        {"=twice+leaf", P_OK, "3.00000000"},
        {"=leaf+self", P_RECURSIVE, "Recursive!"},
        {"=twice+self", P_RECURSIVE, "Recursive!"},
        {"=leaf+back", P_RECURSIVE, "Recursive!"},
        {"=twice+twice", P_OK, "4.00000000"},
        // twice is closed again before other opens it.
        {"=twice+other", P_OK, "6.00000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        // Writing over d12 changes the end of the chain and leaves the rest as it is. With
        // =twice+other the result is 2 + 2*2 = 6.
        sheet.m_sheet.m_titles.SetRule("d" + std::to_string(deep), c.last);
        const CTestSheet::CResult result = sheet.Evaluate("=d1");
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.text, c.text);
    }
}

// No label repeats in this chain, so the code is that of too deep a rule, P_SYNTAX, and not
// P_RECURSIVE. Starting ten labels before the end shows that the same rules work when the way is
// short.
TEST(CFormulaEvaluatorLimits, ALongChainOfLabelsIsBounded)
{
    CTestSheet sheet(1);
    const int labels = 5000;
    for (int i = 0; i < labels; ++i)
        sheet.m_sheet.m_titles.SetRule("L" + std::to_string(i), "=L" + std::to_string(i + 1));
    sheet.m_sheet.m_titles.SetRule("L" + std::to_string(labels), "=7");
    EXPECT_EQ(sheet.Evaluate("=L" + std::to_string(labels - 10)).text, "7.00000000");
    EXPECT_EQ(sheet.Evaluate("=L0").code, P_SYNTAX);
}

// The same 5000 characters serve as a text, a label and a function name, so a fixed-size buffer in
// any of these readings would show. As a label the name is unknown until its rule is set, hence
// P_ID first and 3 afterwards.
TEST(CFormulaEvaluatorLimits, LongTextsAreReadWhole)
{
    CTestSheet sheet(1);
    const std::string longText(5000, 'q');
    const CTestSheet::CResult literal = sheet.Evaluate("='" + longText + "'");
    EXPECT_EQ(literal.code, P_OK);
    EXPECT_EQ(literal.text, longText);
    const CTestSheet::CResult joined = sheet.Evaluate("='" + longText + "'+'" + longText + "'");
    EXPECT_EQ(joined.text.size(), 10000u);
    EXPECT_EQ(sheet.Evaluate("=" + longText).code, P_ID);
    EXPECT_EQ(sheet.Evaluate("=@" + longText + "+1").code, P_FUNC);
    sheet.m_sheet.m_titles.SetRule(longText, "=3");
    EXPECT_EQ(sheet.Evaluate("=" + longText).text, "3.00000000");
    // Only the full name is the label.
    EXPECT_EQ(sheet.Evaluate("=" + longText.substr(0, 1023)).code, P_ID);
}

TEST(CFormulaEvaluatorLimits, RunawayWorkEndsInBreakerAndOrdinaryWorkDoesNot)
{
    // Labels c0 ... c26, each the sum of the one before twice: c26 would read
    // 3 * 2^26 operands, c20 reads 3.1 million, inside the budget when each
    // operand is charged once; t0 ... t12 double a 1 MiB text the same way
    // (4 GiB).
    // A label's column is worked out once per evaluation, but an expression
    // of a column in it still costs as much in every row: @sum(cube) reads a
    // billion operands.
    CTestSheet sheet(1000);
    // In a sheet of 1000 rows this reads 2000 operands for each row, two million for the whole
    // column. Each row gives 2 * 500500 = 1001000, so the sum over the column is 1.001e9.
    sheet.m_sheet.m_titles.SetRule("twice", "=@sum(@row)+@sum(@row)");
    sheet.m_sheet.m_titles.SetRule("cube", "=@sum(@sum(@row))");
    sheet.m_sheet.m_titles.SetRule("c0", "=1");
    sheet.m_sheet.m_titles.SetRule("t0", "='" + std::string(1 << 20, 'x') + "'");
    for (int i = 1; i <= 26; ++i) {
        const std::string before = std::to_string(i - 1);
        sheet.m_sheet.m_titles.SetRule("c" + std::to_string(i), "=c" + before + "+c" + before);
        sheet.m_sheet.m_titles.SetRule("t" + std::to_string(i), "=t" + before + "+t" + before);
    }
    struct Case
    {
        const char* rule;
        int code;
        const char* text;
        // Marks the cases that are run a second time through the cache; the others read no
        // columns, so repeating them would only cost time.
        bool readsColumns;
    } cases[] = {
        {"=c26", P_BREAKER, "Breaker!", false},
        // c21 reads 6.3 million operands, 2.1 million of them the number c0
        // is: each counts.
        {"=c21", P_BREAKER, "Breaker!", false},
        {"=@sum(@sum(@sum(@row)))", P_BREAKER, "Breaker!", true},
        {"=t12", P_BREAKER, "Breaker!", false},
        {"=@sum(cube)", P_BREAKER, "Breaker!", true},
        // The column of twice (two million operands) read after c20 (3.1
        // million) runs out near its end: it is not kept half worked out,
        // and the next cell works it out whole.
        {"=c20+@sum(twice)", P_BREAKER, "Breaker!", true},
        // Well inside the budget: a million operands, and texts of megabytes.
        {"=0+@sum(twice)", P_OK, "1.00100000e+09", true},
        {"=c10", P_OK, "1024.00000", false},
        {"=c20", P_OK, "1048576.00", false},
        {"=@sum(@sum(@row))", P_OK, "500500000.", true},
        {"=t1==t1", P_OK, "1.00000000", false},
    };
    // Those that read columns alike through a column cache kept over all
    // the cells in turn.
    CColumnCache cache;
    // The first pass has no cache and the second shares one among all its cells, with the same
    // results expected. The order of the cases matters in the second pass: =c20+@sum(twice) breaks
    // off within the column of twice, and =0+@sum(twice) right after it must still get the full
    // sum.
    for (CColumnCache* pCache : {static_cast<CColumnCache*>(nullptr), &cache}) {
        sheet.m_pCache = pCache;
        for (const Case& c : cases) {
            if (pCache != nullptr && !c.readsColumns)
                continue;
            SCOPED_TRACE(c.rule + std::string(pCache != nullptr ? " through a cache" : ""));
            const CTestSheet::CResult result = sheet.Evaluate(c.rule);
            EXPECT_EQ(result.code, c.code);
            EXPECT_EQ(result.text, c.text);
        }
    }
}

// Each join of texts is paid for by the text it makes: 30 operands of a
// 100,000-character text make only 3 MB of operands, but 45 MB of joined
// texts on the way, past the 32 MiB budget; 10 make 5.5 MB, well inside.
TEST(CFormulaEvaluatorLimits, JoiningTextsIsPaidForByTheTextMade)
{
    CTestSheet sheet(1);
    const std::string literal = "'" + std::string(100000, 'x') + "'";
    for (const auto& [count, code] : {std::pair{30, P_BREAKER}, std::pair{10, P_OK}}) {
        SCOPED_TRACE(count);
        std::string rule = "=" + literal;
        for (int i = 1; i < count; ++i)
            rule += "+" + literal;
        const CTestSheet::CResult result = sheet.Evaluate(rule);
        EXPECT_EQ(result.code, code);
        // The full length is checked so that a text cut short inside the budget cannot pass as
        // P_OK.
        if (code == P_OK)
            EXPECT_EQ(result.text.size(), size_t(count) * 100000);
        else
            EXPECT_EQ(result.text, "Breaker!");
    }
}

} // namespace
