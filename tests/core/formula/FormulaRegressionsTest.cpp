/*
 * Checks the regression read-outs of formulas, and the refresh that gathers their columns, against
 * a least-squares fit worked out separately in the fixture. A test evaluates a rule for a row and
 * a column; the evaluator finds the regression by its label through the sheet's charts, gathers
 * its columns and fits while m_needsFit is set, and gives a number, a blank or an error code. That
 * flag ties the tests together: a successful fit clears it, and a failed gathering or fit leaves
 * it set.
 */
#include "core/formula/FormulaEvaluator.h"

#include "TestSheet.h"
#include "core/sheet/Charts.h"
#include "core/sheet/Regression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Five molecules with columns x and y; y is x roughly doubled.  R1 fits y
// on x; R2 fits y on x and x2, which only the first three rows have.
class CFormulaRegressions : public ::testing::Test
{
protected:
    CFormulaRegressions() : m_sheet(5)
    {
        for (int row = 1; row <= 5; ++row) {
            // std::to_string writes six decimals, so 6.2 becomes the rule =6.200000 and reads back
            // as the same double; the exact comparison with 6.2 in the refresh test relies on
            // this.
            m_sheet.SetOwnRule(row, "x", "=" + std::to_string(m_xs[row - 1]));
            m_sheet.SetOwnRule(row, "y", "=" + std::to_string(m_ys[row - 1]));
            // The text in rows 4 and 5 takes them out of R2, leaving three rows for three
            // coefficients, the intercept included, and so no degree of freedom.
            m_sheet.SetOwnRule(row, "x2", row <= 3 ? "=@row*@row" : "='none'");
        }
        m_sheet.m_pCharts = &m_charts;
        m_pFit = AddRegression("R1", "y", {"x"});
        m_pTwo = AddRegression("R2", "y", {"x", "x2"});
        // A plot has a label too, but must not be taken for a regression.
        m_charts.AddPlot("P1");
    }

    CRegression* AddRegression(const std::string& name, const std::string& dependent,
                               const std::vector<std::string>& variables)
    {
        auto pRegression = std::make_unique<CRegression>(name, 0);
        pRegression->m_dependent.m_name = dependent;
        for (const std::string& variable : variables)
            pRegression->AddVariable(variable);
        m_charts.m_regressions.push_back(std::move(pRegression));
        // pRegression is empty after the move, so the pointer comes from the list. It stays valid
        // when a later push_back moves the owning pointers, because the regression itself stays
        // where it is.
        return m_charts.m_regressions.back().get();
    }

    // Least squares of y on x by the textbook sums.
    struct CLine
    {
        // residual and total are sums of squares, about the line and about the mean of y.
        double slope, intercept, residual, total, slopeError;
    };
    // With these data the means are 3 and 6.02, sxx is 10 and sxy 19.9, so the slope is 1.99, the
    // intercept 0.05 and the residual sum 0.107.
    CLine Fit() const
    {
        const int n = 5;
        double mx = 0.0, my = 0.0;
        for (int i = 0; i < n; ++i) {
            mx += m_xs[i] / n;
            my += m_ys[i] / n;
        }
        double sxx = 0.0, sxy = 0.0, total = 0.0;
        for (int i = 0; i < n; ++i) {
            sxx += (m_xs[i] - mx) * (m_xs[i] - mx);
            sxy += (m_xs[i] - mx) * (m_ys[i] - my);
            total += (m_ys[i] - my) * (m_ys[i] - my);
        }
        CLine line{sxy / sxx, 0.0, 0.0, total, 0.0};
        line.intercept = my - line.slope * mx;
        for (int i = 0; i < n; ++i) {
            const double r = m_ys[i] - line.intercept - line.slope * m_xs[i];
            line.residual += r * r;
        }
        // Two fitted coefficients leave n - 2 = 3 degrees of freedom: sqrt(0.107 / 3 / 10) is
        // about 0.0597.
        line.slopeError = std::sqrt(line.residual / (n - 2) / sxx);
        return line;
    }

    double Number(const std::string& rule, int row, const std::string& column, int code = P_OK)
    {
        const CTestSheet::CResult result = m_sheet.Evaluate(rule, row, column);
        EXPECT_EQ(result.code, code) << rule << " under " << column << ": " << result.text;
        return result.value.GetNumber();
    }

    const double m_xs[5] = {1, 2, 3, 4, 5};
    const double m_ys[5] = {2.1, 3.9, 6.2, 7.8, 10.1};
    CTestSheet m_sheet;
    CCharts m_charts;
    CRegression* m_pFit = nullptr;
    CRegression* m_pTwo = nullptr;
};

// The column picks the coefficient: the intercept under the dependent y, the slope under the
// variable x, with case ignored in function, label and column.
TEST_F(CFormulaRegressions, ReadOutsGiveTheFitUnderTheirColumns)
{
    const CLine line = Fit();
    EXPECT_NEAR(Number("=@fitcoef(R1)", 1, "y"), line.intercept, 1e-9);
    EXPECT_NEAR(Number("=@FitCoef(r1)", 2, "X"), line.slope, 1e-9);
    EXPECT_NEAR(Number("=@fitcoefstd(R1)", 1, "x"), line.slopeError, 1e-9);
    EXPECT_NEAR(Number("=@fitrr(R1)", 1, "y"), 1.0 - line.residual / line.total, 1e-12);
    EXPECT_NEAR(Number("=@fitrmsd(R1)", 1, "Y"), std::sqrt(line.residual / 3), 1e-12);
    // F is about 1110 here, so its tolerance is wider than those of the smaller numbers.
    EXPECT_NEAR(Number("=@fitf(R1)", 1, "y"), (line.total - line.residual) / (line.residual / 3),
                1e-6);
    // FITVAL does not depend on the column; the row decides, for example 0.05 + 1.99 * 2 = 4.03 in
    // row 2.
    for (int row = 1; row <= 5; ++row)
        EXPECT_NEAR(Number("=@fitval(R1)", row, "anything"),
                    line.intercept + line.slope * m_xs[row - 1], 1e-9);
    EXPECT_FALSE(m_pFit->m_needsFit);

    // FITF shows what the regression reports.
    double f = 0.0;
    ASSERT_EQ(m_pFit->FValue(f), P_OK);
    CValue reported;
    reported.SetNumber(f);
    std::string text;
    reported.ToText(text);
    EXPECT_EQ(m_sheet.Evaluate("=@fitf(R1)", 1, "y").text, text);
}

TEST_F(CFormulaRegressions, ReadOutsThatDoNotApplyShowABlankOrTheirCode)
{
    struct Case
    {
        const char* rule;
        const char* column;
        int code;
        const char* text;
    } cases[] = {
        {"=@fitrr(R1)", "x", P_NULL, " "},
        {"=@fitf(R1)", "other", P_NULL, " "},
        {"=@fitrmsd(R1)", "x", P_NULL, " "},
        {"=@fitcoef(R1)", "other", P_NULL, " "},
        {"=@fitcoefstd(R1)", "x2", P_NULL, " "},
        {"=@fitrr(nothere)", "y", P_ID, "Label?"},
        {"=@fitcoef(P1)", "y", P_ID, "Label?"},
        {"=@fitcoef(\"R1\")", "y", P_OK, nullptr},
        {"=@fitcoef", "y", P_TRUNC, "Bad formula"},
        {"=@fitcoef(R1", "y", P_TRUNC, "Bad formula"},
        {"=@fitcoef(1)", "y", P_SYNTAX, "Bad formula"},
        {"=@fitval(R2)", "y", P_DOF, "DOF!"},
        {"=@fitcoef(R2)", "x", P_DOF, "DOF!"},
        {"=@fitcoefstd(R2)", "x2", P_DOF, "DOF!"},
        {"=@fitf(R2)", "y", P_DOF, "DOF!"},
        {"=@fitrr(R2)", "y", P_DOF, "DOF!"},
        {"=@fitrmsd(R2)", "y", P_DOF, "DOF!"},
        {"=@fitrr(R2)", "x", P_NULL, " "},
    };
    // R2 cannot be fitted, yet @fitrr(R2) under x gives a blank and not DOF!, so a column to which
    // the read-out does not apply decides before the fit can fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " under " + c.column);
        const CTestSheet::CResult result = m_sheet.Evaluate(c.rule, 1, c.column);
        EXPECT_EQ(result.code, c.code);
        if (c.text != nullptr) {
            EXPECT_EQ(result.text, c.text);
        }
    }
    EXPECT_TRUE(m_pTwo->m_needsFit);
}

TEST_F(CFormulaRegressions, ARowLeftOutOfTheFitShowsABlank)
{
    m_sheet.SetOwnRule(3, "y", "='lost'");
    // Row 3 still has its x, but without a y it gets no fitted value; the other four rows are
    // enough to fit R1.
    EXPECT_EQ(m_sheet.Evaluate("=@fitval(R1)", 3, "y").code, P_NULL);
    EXPECT_EQ(m_sheet.Evaluate("=@fitval(R1)", 4, "y").code, P_OK);
}

TEST_F(CFormulaRegressions, AColumnThatCannotBeGatheredLeavesTheFitToBeRedone)
{
    m_pFit->AddVariable("missing");
    EXPECT_EQ(m_sheet.Evaluate("=@fitcoef(R1)", 1, "y").code, P_ID);
    EXPECT_TRUE(m_pFit->m_needsFit);
    m_sheet.SetOwnRule(2, "x", "=1/0");
    m_pFit->RemoveVariable("missing");
    EXPECT_EQ(m_sheet.Evaluate("=@fitcoef(R1)", 1, "y").code, P_HUGE);
    EXPECT_TRUE(m_pFit->m_needsFit);
    // The read-out refits only while the regression asks for it.
    m_sheet.SetOwnRule(2, "x", "=2");
    EXPECT_EQ(m_sheet.Evaluate("=@fitcoef(R1)", 1, "y").code, P_OK);
    EXPECT_FALSE(m_pFit->m_needsFit);
}

TEST_F(CFormulaRegressions, RefreshGathersEveryColumnAndFits)
{
    CFormulaEvaluator evaluator;
    evaluator.SetDocument(&m_sheet);
    EXPECT_EQ(evaluator.FindRegression("r1"), m_pFit);
    EXPECT_EQ(evaluator.FindRegression("P1"), nullptr);
    EXPECT_EQ(evaluator.RefreshRegression(*m_pFit), P_OK);
    EXPECT_FALSE(m_pFit->m_needsFit);
    ASSERT_EQ(m_pFit->m_dependent.m_values.size(), 5u);
    EXPECT_EQ(m_pFit->m_dependent.m_values[2], 6.2);
    EXPECT_EQ(m_pFit->m_variables[0].m_values[4], 5.0);
    // A fitted regression whose column fails is gathered again next time.
    m_sheet.SetOwnRule(4, "y", "=0/0");
    // Unlike a text, a failed number stops the gathering, and its own code is what the refresh
    // returns.
    EXPECT_EQ(evaluator.RefreshRegression(*m_pFit), P_NAN);
    EXPECT_TRUE(m_pFit->m_needsFit);
    m_sheet.SetOwnRule(4, "y", "=7.8");
    EXPECT_EQ(evaluator.RefreshRegression(*m_pTwo), P_DOF);
    // The text of row 4 is gathered as NaN to keep the place of its row, so R2 gets as far as its
    // fit and fails only there.
    EXPECT_TRUE(std::isnan(m_pTwo->m_variables[1].m_values[3]));

    // An error column weights the rows; a uniform one changes nothing.
    m_pFit->m_error.m_name = "w";
    // The rule belongs to the column title, and no row has its own, so it serves all five rows.
    m_sheet.m_sheet.m_titles.SetRule("w", "=0.5");
    EXPECT_EQ(evaluator.RefreshRegression(*m_pFit), P_OK);
    EXPECT_EQ(m_pFit->m_error.m_values.size(), 5u);
    double slope = 0.0;
    ASSERT_EQ(m_pFit->Coefficient("x", slope), P_OK);
    EXPECT_NEAR(slope, Fit().slope, 1e-9);

    auto pEmpty = std::make_unique<CRegression>("R3", 0);
    EXPECT_EQ(evaluator.RefreshRegression(*pEmpty), P_DOMAIN);
    EXPECT_TRUE(pEmpty->m_needsFit);

    CFormulaEvaluator alone;
    EXPECT_EQ(alone.FindRegression("R1"), nullptr);
}

} // namespace
