// The regression page: its read-outs against the formula language's, the
// lists it offers from the sheet, and how its choices change the regression.
#include "gui/properties/PropertyRegressionLevel.h"

#include "PlotTestSupport.h"
#include "core/formula/FormulaEvaluator.h"
#include "gui/document/DocumentRows.h"

#include <QLabel>

#include <algorithm>
#include <memory>

namespace {

using Strings = std::vector<std::string>;

// The fixture builds a sheet with four numeric columns and one regression, Fit1, of Y on X. The
// tests pick the regression, change it through the page's slots or directly in its fields, and
// compare labels, lists and stored names. A direct change needs a call of Update before the page
// shows it. The expected statistics come from the formula evaluator, so the page and the formula
// language have to agree.
class CPropertyRegressionLevelTest : public CPlotPagesFixture
{
protected:
    CPropertyRegressionLevelTest()
    {
        // Y lies close to 2X without lying on a line. The least-squares line is 1.99X + 0.05 and
        // misses by at most 0.21, so the RMSD is small but not zero.
        m_pDocument = &SheetDocument({"Y", "X", "Z", "Sigma"}, 5,
                                     {{2.1, 3.9, 6.2, 7.8, 10.1},
                                      {1, 2, 3, 4, 5},
                                      {0.5, -1, 2, 0, 1},
                                      {0.1, 0.2, 0.1, 0.3, 0.2}});
        m_pDocument->m_charts.m_regressions.push_back(std::make_unique<CRegression>("Fit1", 0));
        // The document owns the regression through a unique_ptr, so this pointer stays good when
        // m_regressions later grows and moves its elements.
        m_pFit = m_pDocument->m_charts.m_regressions.back().get();
        m_pFit->m_dependent.m_name = "Y";
        (void)m_pFit->AddVariable("X");
    }

    CPropertyRegressionLevel& Level() const
    {
        return *static_cast<CPropertyRegressionLevel*>(m_panel.Page(PropertyPage::Regression));
    }

    void PickFit()
    {
        Pick({m_pFit});
        m_pDocument->m_modified = 0;
    }

    // The formula language's read-out of the regression under its fitted column.
    double ReadOut(const std::string& function)
    {
        const CDocumentRows rows(*m_pDocument);
        CFormulaEvaluator evaluator;
        std::string text;
        CValue value;
        // This has to be EXPECT and not ASSERT, because a GoogleTest ASSERT can only be used in a
        // function that returns void. After a failure the test goes on, with the evaluator's text
        // in the message.
        EXPECT_EQ(evaluator.Evaluate(&rows, 1, 0, "Y", "=@" + function + "(Fit1)", text, value),
                  P_OK)
            << text;
        return value.GetNumber();
    }

    static std::string Text(const QLabel* pLabel)
    {
        // Latin-1 keeps the superscript two as the single byte B2, which matches the literals in
        // the tests. UTF-8 would turn it into two bytes.
        return pLabel->text().toLatin1().toStdString();
    }

    CQuorDoc* m_pDocument = nullptr;
    CRegression* m_pFit = nullptr;
};

TEST_F(CPropertyRegressionLevelTest, TheReadOutsAgreeWithTheFormulaLanguage)
{
    PickFit();
    EXPECT_EQ(m_panel.PageStack()->currentWidget(), &Level());
    // Both sides pass through QString::arg with its default of six significant digits, so they
    // agree to that precision.
    EXPECT_EQ(Text(Level().RMSDLabel()),
              QString("RMSD:  %1").arg(ReadOut("fitrmsd")).toLatin1().toStdString());
    EXPECT_EQ(Text(Level().RRLabel()),
              QString::fromLatin1("R\xB2:  %1").arg(ReadOut("fitrr")).toLatin1().toStdString());
    // Finding the prefix at position 0 means the text starts with it. This stops the comparison
    // above from passing when both sides hold the same useless value, such as nan.
    EXPECT_EQ(Text(Level().RMSDLabel()).rfind("RMSD:  0.", 0), 0u);
    EXPECT_FALSE(PlotsChanged(*m_pDocument));
}

TEST_F(CPropertyRegressionLevelTest, WithoutAValidFitTheLabelsAreBare)
{
    PickFit();
    // The label has to carry a number first, or the bare text expected below would prove nothing.
    ASSERT_NE(Text(Level().RMSDLabel()), "RMSD:");
    // A column that cannot be gathered leaves no valid fit, whatever an
    // earlier fit left behind.
    (void)m_pFit->AddVariable("Gone");
    Level().Update();
    EXPECT_EQ(Text(Level().RMSDLabel()), "RMSD:");
    EXPECT_EQ(Text(Level().RRLabel()), "R\xB2:");
    // Without any variable there is nothing to fit.
    m_pFit->m_variables.clear();
    Level().Update();
    EXPECT_EQ(Text(Level().RMSDLabel()), "RMSD:");
}

TEST_F(CPropertyRegressionLevelTest, TheListsOfferTheColumnsAndShowTheRegression)
{
    struct Case
    {
        const char* m_name;
        const char* m_fitted;
        Strings m_variables;
        const char* m_error;
        Strings m_fitItems;
        int m_fitIndex;
        const char* m_errorShown;
        Strings m_using;
        Strings m_selected;
    };
    const Case cases[] = {
        {"plain",
         "Y",
         {"X", "Z"},
         "Sigma",
         {"Y", "X", "Z", "Sigma"},
         0,
         "Sigma",
         {"X", "Z", "Sigma"},
         {"X", "Z"}},
        {"no fitted column",
         "",
         {"X"},
         "",
         {"Y", "X", "Z", "Sigma", ""},
         4,
         "<none>",
         {"Y", "X", "Z", "Sigma"},
         {"X"}},
        {"vanished columns",
         "Old",
         {"Gone", "X"},
         "Deleted",
         {"Y", "X", "Z", "Sigma", "Old"},
         4,
         "<none>",
         {"Y", "X", "Z", "Sigma", "Gone"},
         {"X", "Gone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        m_pFit->m_dependent.m_name = c.m_fitted;
        // All cases share one regression, so the variables of the case before must go first.
        m_pFit->m_variables.clear();
        for (const std::string& name : c.m_variables)
            (void)m_pFit->AddVariable(name);
        m_pFit->m_error.m_name = c.m_error;
        PickFit();
        EXPECT_EQ(Items(*Level().FitCombo()), c.m_fitItems);
        EXPECT_EQ(Level().FitCombo()->currentIndex(), c.m_fitIndex);
        EXPECT_EQ(Items(*Level().ErrorCombo()), (Strings{"<none>", "Y", "X", "Z", "Sigma"}));
        EXPECT_EQ(Level().ErrorCombo()->currentText().toStdString(), c.m_errorShown);
        EXPECT_EQ(m_pFit->m_error.m_name, c.m_errorShown == std::string("<none>") ? "" : "Sigma");
        EXPECT_EQ(Items(*Level().UsingList()), c.m_using);
        std::vector<std::string> selected = SelectedRows(*Level().UsingList());
        // Both sides are sorted so that the order in which the list reports its selection does not
        // matter.
        std::sort(selected.begin(), selected.end());
        Strings expected = c.m_selected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(selected, expected);
    }
}

TEST_F(CPropertyRegressionLevelTest, AUsingColumnChosenAsFittedLeavesTheUsingColumns)
{
    (void)m_pFit->AddVariable("Z");
    PickFit();
    Level().fitActivated("Z");
    EXPECT_EQ(m_pFit->m_dependent.m_name, "Z");
    // Z was both offered and used as a variable. As the fitted column it must leave the variables,
    // or Y = Z would be fitted on itself, and the old fitted column Y returns to the using list.
    ASSERT_EQ(m_pFit->m_variables.size(), 1u);
    EXPECT_EQ(m_pFit->m_variables[0].m_name, "X");
    EXPECT_EQ(Items(*Level().UsingList()), (Strings{"Y", "X", "Sigma"}));
    EXPECT_TRUE(PlotsChanged(*m_pDocument));

    m_pDocument->m_modified = 0;
    // Neither the name already set nor an empty one counts as an edit.
    Level().fitActivated("Z");
    Level().fitActivated("");
    EXPECT_FALSE(PlotsChanged(*m_pDocument));
}

TEST_F(CPropertyRegressionLevelTest, ClickingUsingItemsAddsAndRemovesVariables)
{
    PickFit();
    const std::string before = Text(Level().RMSDLabel());
    // Y is the fitted column and is left out, so the list reads X, Z, Sigma and Z has index 1.
    QListWidgetItem* pZ = Level().UsingList()->item(1);
    ASSERT_EQ(pZ->text().toStdString(), "Z");
    // The slot goes by the item's selection, which a direct call does not change, so it is set by
    // hand first.
    pZ->setSelected(true);
    Level().usingItemClicked(pZ);
    ASSERT_EQ(m_pFit->m_variables.size(), 2u);
    EXPECT_EQ(m_pFit->m_variables[1].m_name, "Z");
    EXPECT_TRUE(PlotsChanged(*m_pDocument));
    // The refit must show at once: the label differs from the one-variable fit and equals a new
    // evaluation.
    EXPECT_NE(Text(Level().RMSDLabel()), before);
    EXPECT_EQ(Text(Level().RMSDLabel()),
              QString("RMSD:  %1").arg(ReadOut("fitrmsd")).toLatin1().toStdString());

    QListWidgetItem* pX = Level().UsingList()->item(0);
    pX->setSelected(false);
    Level().usingItemClicked(pX);
    ASSERT_EQ(m_pFit->m_variables.size(), 1u);
    EXPECT_EQ(m_pFit->m_variables[0].m_name, "Z");
    // A null item has to be accepted; the test asks only that the call returns.
    Level().usingItemClicked(nullptr);
}

TEST_F(CPropertyRegressionLevelTest, TheErrorChoiceSetsOrClearsTheWeights)
{
    PickFit();
    Level().errorActivated("Sigma");
    EXPECT_EQ(m_pFit->m_error.m_name, "Sigma");
    EXPECT_TRUE(PlotsChanged(*m_pDocument));
    Level().errorActivated("<none>");
    EXPECT_EQ(m_pFit->m_error.m_name, "");
}

TEST_F(CPropertyRegressionLevelTest, WithTwoPicksTheSlotsChangeNothing)
{
    PickFit();
    m_pDocument->m_charts.m_regressions.push_back(std::make_unique<CRegression>("Fit2", 0));
    // The second regression was added directly to the document, which marks nothing, so the final
    // check still speaks for the slots alone.
    Focus().SetPicks({m_pFit, m_pDocument->m_charts.m_regressions.back().get()});
    Level().fitActivated("Z");
    Level().errorActivated("Sigma");
    EXPECT_EQ(m_pFit->m_dependent.m_name, "Y");
    EXPECT_EQ(m_pFit->m_error.m_name, "");
    EXPECT_FALSE(PlotsChanged(*m_pDocument));
}

} // namespace
