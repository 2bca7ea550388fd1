/*
 * Exercises the dialog that adds columns, summary rows and regressions to a document's
 * spreadsheet. Each test builds a document from a list of molecule energies, calls Prepare with
 * the insertion row and column and an optional table, selects entries and calls ApplyClicked.
 * Apply acts on the current tab page and stores its result as title or label rules in
 * document.m_sheet, or as a fit in document.m_charts. The tests read those rules back, or attach a
 * CSpreadsheetWidget and read the evaluated cells from its model.
 */
#include "gui/preferences/SpreadsheetAddColumnDialog.h"

#include "SpreadsheetFixture.h"
#include "gui/preferences/SpreadsheetModel.h"
#include "gui/preferences/SpreadsheetWidget.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <cstdlib>

namespace {

// Helpers for reading the dialog's lists and selecting in them. They work on the widgets directly,
// so no window has to be shown and no mouse events are needed.
class CAddColumnDialogTest : public CSpreadsheetFixture
{
protected:
    static QStringList Items(const QListWidget& list)
    {
        QStringList items;
        for (int i = 0; i < list.count(); ++i)
            items << list.item(i)->text();
        return items;
    }

    static QStringList Items(const QComboBox& combo)
    {
        QStringList items;
        for (int i = 0; i < combo.count(); ++i)
            items << combo.itemText(i);
        return items;
    }

    // Selects the entries of the list, in this order.
    static void Choose(QListWidget& list, const std::vector<std::string>& entries)
    {
        // Matching is exact because entries contain one another: "E" is also the start of "Eaq"
        // and "E HOMO". A missing or repeated entry is a fatal failure, but ASSERT_EQ leaves only
        // this function, so the calling test goes on with what has been selected so far.
        for (const std::string& entry : entries) {
            const QList<QListWidgetItem*> found =
                list.findItems(QString::fromLatin1(entry.c_str()), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << entry;
            found.front()->setSelected(true);
        }
    }

    static bool ApplyEnabled(const CSpreadsheetAddColumnDialog& dialog)
    {
        return dialog.m_pButtonBox->button(QDialogButtonBox::Apply)->isEnabled();
    }
};

TEST_F(CAddColumnDialogTest, TheFormListsTheCataloguesAndTheUnits)
{
    CQuorDoc& document = Document({-1.0});
    CSpreadsheetAddColumnDialog dialog(&document, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Add");
    // The order is checked as well as the content. The degree-like sign is byte 0xBA in Latin-1,
    // hence fromLatin1: a plain literal would be read as UTF-8, where that byte alone is invalid.
    EXPECT_EQ(Items(*dialog.m_pColumnsList), QStringList({"Name",
                                                          "Formula",
                                                          "E",
                                                          "Eaq",
                                                          "rel. E",
                                                          "rel. Eaq",
                                                          "E HOMO",
                                                          "E LUMO",
                                                          "Dipole (debye)",
                                                          "CPK Area",
                                                          "CPK Volume",
                                                          "PSA",
                                                          "Molecular Weight (amu)",
                                                          QString::fromLatin1("H\xBA"),
                                                          QString::fromLatin1("S\xBA"),
                                                          QString::fromLatin1("G\xBA"),
                                                          "ZPE",
                                                          "Boltzman Distribution",
                                                          "Boltzman Distribution (aq)",
                                                          "Alignment Scores"}));
    EXPECT_EQ(Items(*dialog.m_pSummariesList),
              QStringList({"Totals", "Averages", "Boltzmann Averages", "Boltzmann Average (aq)"}));
    EXPECT_EQ(Items(*dialog.m_pEnergyComboBox), QStringList({"kcal/mol", "au", "kJ/mol", "eV"}));
    EXPECT_EQ(dialog.m_pEnergyComboBox->currentText(), "kJ/mol");
    EXPECT_EQ(dialog.m_pLengthComboBox->currentText(), QString::fromLatin1("\xC5"));
    EXPECT_EQ(dialog.m_pTabWidget->currentIndex(), 0);
    // findChild searches by object name, so renaming a widget in the form breaks this loop even if
    // the member pointer keeps its name.
    for (const char* name :
         {"TabWidget", "ColumnsList", "UnitsGroupBox", "EnergyComboBox", "LengthComboBox",
          "SummariesList", "FitGroupBox", "FitComboBox", "ErrorGroupBox", "ErrorComboBox",
          "UsingGroupBox", "UsingList", "m_pButtonBox"})
        EXPECT_NE(dialog.findChild<QWidget*>(name), nullptr) << name;
}

// Covers how an entry and the two unit choosers turn into a title and a formula. The list entry
// and the column title are separate texts: "Molecular Weight (amu)" gives the title "Molecular
// Wt.(amu)".
TEST_F(CAddColumnDialogTest, CatalogueEntriesGiveTitlesAndFormulasInTheChosenUnits)
{
    struct Case
    {
        const char* entry;
        int energyUnit; // index into kcal/mol, au, kJ/mol, eV; -1 keeps the chooser
        int lengthUnit; // index into Å, nm, au
        const char* title;
        const char* formula;
    };
    // Energies are stored in au, so au needs no factor and the other units multiply by a constant.
    // Lengths are in Å, so an area in nm² takes 0.1 * 0.1 = 0.01 and a volume in au³ takes
    // @angs2au three times. PSA stays in Å² even with au chosen. The thermodynamic properties use
    // factors from kcal, which is why H° and G° convert their two terms separately. The title of
    // S° is split into two literals because "C" would otherwise be read as part of the hex escape
    // \xB0.
    const Case cases[] = {
        {"E", -1, -1, "E (kJ/mol)", "=@energy*@hart2kj"},
        {"E", 1, -1, "E (au)", "=@energy"},
        {"Eaq", 0, -1, "Eaq (kcal/mol)", "=(@energyaq+@energy)*@hart2kcal"},
        {"rel. E", 1, -1, "rel. E (au)", "=@energy-@ref(@row(M0003),@energy)"},
        {"rel. Eaq", 0, -1, "rel. Eaq (kcal/mol)",
         "=((@energy-@ref(@row(M0003),@energy))+(@energyaq-@ref(@row(M0003),@energyaq)))"
         "*@hart2kcal"},
        {"rel. Eaq", 1, -1, "rel. Eaq (au)",
         "=@energy-@ref(@row(M0003),@energy)+@energyaq-@ref(@row(M0003),@energyaq)"},
        {"E LUMO", 3, -1, "E LUMO (eV)", "=@lumo*@hart2ev"},
        {"CPK Area", -1, 1, "CPK Area (nm\xB2)", "=@cpkarea*0.01"},
        {"CPK Volume", -1, 2, "CPK Volume (au\xB3)", "=@cpkvolume*@angs2au*@angs2au*@angs2au"},
        {"PSA", 0, 2, "PSA (\xC5\xB2)", "=@parea(N:,O:)"},
        {"Molecular Weight (amu)", -1, -1, "Molecular Wt.(amu)", "=@weight"},
        {"H\xBA", 2, -1, "H\xBA (kJ/mol)", "=@prop(H_TOT_0)*@kcal2kj+@energy*@hart2kj"},
        {"S\xBA", 1, -1,
         "S\xBA (au/\xB0"
         "C)",
         "=@prop(S_TOT_0)*@kcal2hart"},
        {"G\xBA", 3, -1, "G\xBA (eV)", "=@prop(G_THERMO_0)*@kcal2ev+@energy*@hart2ev"},
        {"ZPE", 0, -1, "ZPE (kcal/mol)", "=@zeropoint*@hart2kcal"},
        {"Boltzman Distribution", -1, -1, "Boltzmann Dist.", "=@boltzDist(298.15)"},
        {"Boltzman Distribution (aq)", -1, -1, "Boltzmann Dist.(aq)", "=@boltzDistaq(298.15)"},
        {"Alignment Scores", -1, -1, "Align Scores", "="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entry << " " << c.energyUnit << " " << c.lengthUnit);
        CQuorDoc& document = Document({-1.0, -2.0, -3.0});
        // Index 2 is the third molecule, whose label M0003 appears in the relative formulas.
        document.SetFocusIndex(2);
        CSpreadsheetAddColumnDialog dialog(&document, nullptr);
        // With no table the dialog has nothing to select in or scroll afterwards, so these cases
        // check the stored rules alone.
        dialog.Prepare(document.MoleculeCount() + 1, 1, nullptr);
        if (c.energyUnit >= 0)
            dialog.m_pEnergyComboBox->setCurrentIndex(c.energyUnit);
        if (c.lengthUnit >= 0)
            dialog.m_pLengthComboBox->setCurrentIndex(c.lengthUnit);
        Choose(*dialog.m_pColumnsList, {c.entry});
        dialog.ApplyClicked();
        EXPECT_EQ(Titles(document), std::vector<std::string>{c.title});
        EXPECT_STREQ(document.m_sheet.m_titles.FindRule(c.title), c.formula);
        // A completed Apply clears the selection, and with nothing selected the button goes grey;
        // a second click therefore cannot add the same column again.
        EXPECT_TRUE(dialog.m_pColumnsList->selectedItems().isEmpty());
        EXPECT_FALSE(ApplyEnabled(dialog));
        // Closes this case's document, so the next one starts with an empty sheet and the label
        // numbering its formulas expect.
        EXPECT_TRUE(CloseAllDiscarding(m_session));
    }
}

TEST_F(CAddColumnDialogTest, RelativeEnergiesReferToTheFocusMoleculeByItsLabel)
{
    CQuorDoc& document = Document({-1.0, -2.0});
    // The new label contains a space, so the formula has to quote it: @row("cis form"), where
    // M0003 above stands bare.
    ASSERT_TRUE(document.RenameMolecule(1, "cis form"));
    document.SetFocusIndex(1);
    CSpreadsheetAddColumnDialog dialog(&document, nullptr);
    dialog.Prepare(0, 0, nullptr);
    dialog.m_pEnergyComboBox->setCurrentIndex(1);
    Choose(*dialog.m_pColumnsList, {"rel. E"});
    dialog.ApplyClicked();
    EXPECT_STREQ(document.m_sheet.m_titles.FindRule("rel. E (au)"),
                 "=@energy-@ref(@row(\"cis form\"),@energy)");
    // Without a focus molecule there is nothing to refer to: the user is told.
    document.SetFocusMolecule(nullptr, false);
    CQueuedAnswers answers;
    // The answer has to be waiting before Apply, because the question comes up inside that call.
    answers.Queue("OK");
    Choose(*dialog.m_pColumnsList, {"rel. E", "E"});
    dialog.ApplyClicked();
    ASSERT_EQ(answers.Asked().size(), 1u);
    // "E" was chosen after the entry that raises the message and is added all the same. It stands
    // before "rel. E (au)", which the first Apply created, because insertion column 0 puts new
    // columns at the front.
    EXPECT_EQ(Titles(document), (std::vector<std::string>{"E (au)", "rel. E (au)"}));
}

// Table column 0 holds the row labels, so the first title is column 1. With P, Q, R and insertion
// column 1, E goes after P and PSA after the next old column, Q, which gives P, E, Q, PSA, R and
// leaves PSA in table column 4. Column 0 inserts at the front; 4, just past R, appends both.
TEST_F(CAddColumnDialogTest, ColumnsGoAfterTheInsertionColumnOneStepApart)
{
    struct Case
    {
        int insertColumn;
        std::vector<std::string> entries;
        std::vector<std::string> titles;
        int selected; // the table column of the last new column
    };
    const Case cases[] = {
        {1, {"E", "PSA"}, {"P", "E (kJ/mol)", "Q", "PSA (\xC5\xB2)", "R"}, 4},
        {0, {"E"}, {"E (kJ/mol)", "P", "Q", "R"}, 1},
        {3, {"E"}, {"P", "Q", "R", "E (kJ/mol)"}, 4},
        {4, {"E", "PSA"}, {"P", "Q", "R", "E (kJ/mol)", "PSA (\xC5\xB2)"}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.insertColumn);
        CQuorDoc& document = Document({-1.0});
        for (const char* title : {"P", "Q", "R"})
            document.m_sheet.m_titles.SetRule(title, "=1");
        CSpreadsheetWidget widget(&document);
        document.AddSpreadsheetView(&widget);
        CSpreadsheetAddColumnDialog dialog(&document, nullptr);
        // The table is passed this time, so Apply also selects the last new column and the test
        // can check where it ended up.
        dialog.Prepare(1, c.insertColumn, widget.Table());
        Choose(*dialog.m_pColumnsList, c.entries);
        dialog.ApplyClicked();
        EXPECT_EQ(Titles(document), c.titles);
        // The two extra columns are the row labels on the left and one column beyond the last
        // title.
        EXPECT_EQ(widget.Model()->columnCount(), static_cast<int>(c.titles.size()) + 2);
        EXPECT_TRUE(widget.Table()->selectionModel()->isColumnSelected(c.selected, QModelIndex()));
        EXPECT_EQ(widget.ColumnWidth(c.selected), 120);
        // The document is closed while the widget and the dialog of this case still exist; both
        // are destroyed only at the end of the loop body.
        EXPECT_TRUE(CloseAllDiscarding(m_session));
    }
}

// An insertion row among the titles or molecules cannot hold a summary, so the new row goes to the
// top of the summaries, row 3. Inside the summaries it follows the given row: from row 3, Totals
// lands after Low and Averages after High, so the rows read Low 3, Totals 4, High 5, Averages 6.
// Row 5, below the last summary, appends.
TEST_F(CAddColumnDialogTest, SummaryRowsGoFirstUnderMoleculesAndLastUnderTheSummaries)
{
    struct Case
    {
        int insertRow; // two molecules: rows 1-2; summaries "Low", "High": rows 3-4
        std::vector<std::string> entries;
        std::vector<std::string> labels;
        int selected;
    };
    const Case cases[] = {
        {1, {"Totals"}, {"Totals", "Low", "High"}, 3},
        {0, {"Totals"}, {"Totals", "Low", "High"}, 3},
        {5, {"Totals"}, {"Low", "High", "Totals"}, 5},
        {3, {"Totals", "Averages"}, {"Low", "Totals", "High", "Averages"}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.insertRow);
        CQuorDoc& document = Document({-1.0, -2.0});
        document.m_sheet.m_titles.SetRule("E", "=@energy");
        document.m_sheet.m_labels.SetRule("Low", "=@min");
        document.m_sheet.m_labels.SetRule("High", "=@max");
        CSpreadsheetWidget widget(&document);
        document.AddSpreadsheetView(&widget);
        CSpreadsheetAddColumnDialog dialog(&document, nullptr);
        dialog.Prepare(c.insertRow, 0, widget.Table());
        // Page 1 holds the summaries. Apply looks only at the page in front, so the switch has to
        // come before ApplyClicked.
        dialog.m_pTabWidget->setCurrentIndex(1);
        Choose(*dialog.m_pSummariesList, c.entries);
        EXPECT_TRUE(ApplyEnabled(dialog));
        dialog.ApplyClicked();
        EXPECT_EQ(Labels(document), c.labels);
        EXPECT_TRUE(widget.Table()->selectionModel()->isRowSelected(c.selected, QModelIndex()));
        EXPECT_STREQ(document.m_sheet.m_labels.FindRule("Totals"), "=@sum");
        EXPECT_EQ(document.m_modified & 0x800u, 0x800u);
        EXPECT_TRUE(CloseAllDiscarding(m_session));
    }
}

TEST_F(CAddColumnDialogTest, ARegressionAddsItsFitItsCoefficientRowAndItsValuesColumn)
{
    // The last energy is -4.5 rather than -4 on purpose of the numbers: with even steps X1 would
    // fall by exactly 1 as X2 rises by 1, the two would be collinear, and the fit could not give a
    // unique coefficient of 2.
    CQuorDoc& document = Document({-1.0, -2.0, -3.0, -4.5});
    document.m_sheet.m_titles.SetRule("Y", "=@energy*2+@row");
    document.m_sheet.m_titles.SetRule("X1", "=@energy");
    document.m_sheet.m_titles.SetRule("X2", "=@row");
    CSpreadsheetWidget widget(&document);
    document.AddSpreadsheetView(&widget);
    CSpreadsheetAddColumnDialog dialog(&document, nullptr);
    dialog.Prepare(0, 0, widget.Table());
    EXPECT_EQ(Items(*dialog.m_pFitComboBox), QStringList({"Y", "X1", "X2"}));
    EXPECT_EQ(Items(*dialog.m_pErrorComboBox), QStringList({"<none>", "Y", "X1", "X2"}));
    EXPECT_EQ(Items(*dialog.m_pUsingList), QStringList({"X1", "X2"}));
    dialog.m_pTabWidget->setCurrentIndex(2);
    EXPECT_FALSE(ApplyEnabled(dialog));
    // Chosen in reverse of the sheet order, to show that the variables keep the order of
    // selection; m_variables below starts with X2.
    Choose(*dialog.m_pUsingList, {"X2", "X1"});
    EXPECT_TRUE(ApplyEnabled(dialog));
    dialog.ApplyClicked();

    ASSERT_EQ(document.m_charts.m_regressions.size(), 1u);
    const CRegression& fit = *document.m_charts.m_regressions.front();
    EXPECT_EQ(fit.GetName(), "Fit1");
    EXPECT_EQ(fit.m_dependent.m_name, "Y");
    ASSERT_EQ(fit.m_variables.size(), 2u);
    EXPECT_EQ(fit.m_variables[0].m_name, "X2");
    EXPECT_EQ(fit.m_variables[1].m_name, "X1");
    EXPECT_EQ(fit.m_error.m_name, "");
    EXPECT_EQ(Labels(document), std::vector<std::string>{"Coef. STD(Fit1)"});
    EXPECT_STREQ(document.m_sheet.m_labels.FindRule("Coef. STD(Fit1)"), "=@fitcoefstd(Fit1)");
    EXPECT_EQ(Titles(document), (std::vector<std::string>{"Y", "X1", "X2", "FitVals(Fit1)"}));
    EXPECT_STREQ(document.m_sheet.m_titles.FindRule("FitVals(Fit1)"), "=@fitval(Fit1)");
    // Rows: titles, 4 molecules, the coefficient row, the fit row, the blank row.
    CSpreadsheetModel& model = *widget.Model();
    ASSERT_EQ(model.rowCount(), 8);
    // Row 0 holds the titles, rows 1 to 4 the molecules and row 5 the coefficient errors, so the
    // fit is row 6. It shows each coefficient under its variable's column, which puts that of X1
    // in column 2.
    EXPECT_EQ(model.index(6, 0).data().toString(), "Fit1");
    // Y = 2 X1 + X2 fits exactly: the coefficient of X1 is 2, the fitted values are Y's.
    EXPECT_NEAR(std::atof(model.index(6, 2).data().toString().toLatin1().constData()), 2.0, 1e-6);
    // Column 4 is FitVals(Fit1) and column 1 is Y. The cells are compared through their displayed
    // text, hence a tolerance rather than equality.
    for (int row = 1; row <= 4; ++row)
        EXPECT_NEAR(std::atof(model.index(row, 4).data().toString().toLatin1().constData()),
                    std::atof(model.index(row, 1).data().toString().toLatin1().constData()), 1e-6);

    // Another dependent column and an error column make the next fit.
    dialog.m_pFitComboBox->setCurrentText("X1");
    // The list is rebuilt whenever the dependent column changes: X1 drops out, Y returns, and the
    // fitted-values column made by the first Apply is offered like any other.
    EXPECT_EQ(Items(*dialog.m_pUsingList), QStringList({"Y", "X2", "FitVals(Fit1)"}));
    dialog.m_pErrorComboBox->setCurrentText("X2");
    Choose(*dialog.m_pUsingList, {"Y"});
    dialog.ApplyClicked();
    ASSERT_EQ(document.m_charts.m_regressions.size(), 2u);
    EXPECT_EQ(document.m_charts.m_regressions[1]->GetName(), "Fit2");
    EXPECT_EQ(document.m_charts.m_regressions[1]->m_error.m_name, "X2");
}

// A regression needs a dependent column and at least one other, so a sheet with a single title
// leaves the whole page disabled and its lists empty.
TEST_F(CAddColumnDialogTest, TheRegressionPageNeedsTwoColumnsAndApplyFollowsThePage)
{
    CQuorDoc& document = Document({-1.0});
    document.m_sheet.m_titles.SetRule("Y", "=1");
    CSpreadsheetAddColumnDialog dialog(&document, nullptr);
    dialog.Prepare(0, 0, nullptr);
    EXPECT_FALSE(dialog.m_pFitComboBox->isEnabled());
    EXPECT_FALSE(dialog.m_pUsingList->isEnabled());
    EXPECT_FALSE(dialog.m_pErrorComboBox->isEnabled());
    EXPECT_EQ(dialog.m_pFitComboBox->count(), 0);
    EXPECT_EQ(dialog.m_pUsingList->count(), 0);

    // The selection on the first page survives switching pages. Only the button changes, since it
    // reflects the page in front, and it comes back when that page does.
    Choose(*dialog.m_pColumnsList, {"E"});
    EXPECT_TRUE(ApplyEnabled(dialog));
    dialog.m_pTabWidget->setCurrentIndex(1);
    EXPECT_FALSE(ApplyEnabled(dialog));
    dialog.m_pTabWidget->setCurrentIndex(2);
    EXPECT_FALSE(ApplyEnabled(dialog));
    dialog.m_pTabWidget->setCurrentIndex(0);
    EXPECT_TRUE(ApplyEnabled(dialog));
    // Preparing the next run clears every selection; the units stay as chosen.
    dialog.m_pEnergyComboBox->setCurrentIndex(3);
    // The second title takes effect at the next Prepare, which reads the sheet's titles again and
    // enables the regression page.
    document.m_sheet.m_titles.SetRule("X", "=2");
    dialog.Prepare(0, 0, nullptr);
    EXPECT_TRUE(dialog.m_pColumnsList->selectedItems().isEmpty());
    EXPECT_FALSE(ApplyEnabled(dialog));
    EXPECT_EQ(dialog.m_pEnergyComboBox->currentText(), "eV");
    EXPECT_TRUE(dialog.m_pFitComboBox->isEnabled());

    // Without a document Apply does nothing.
    CSpreadsheetAddColumnDialog orphan(nullptr, nullptr);
    orphan.Prepare(0, 0, nullptr);
    Choose(*orphan.m_pColumnsList, {"E"});
    orphan.ApplyClicked();
    // A completed Apply would have cleared the selection, so an entry that is still selected shows
    // that the call returned without doing its work.
    EXPECT_TRUE(orphan.m_pColumnsList->selectedItems().size() == 1);
}

// Each new column's formula evaluates through the formula language of the
// document's rows.
TEST_F(CAddColumnDialogTest, EnergyColumnsEvaluateThroughTheFormulaLanguage)
{
    // The gap of 0.001 au is close to the thermal energy at 298.15 K, about 0.00094 au, so both
    // populations are clearly above zero: roughly 0.26 for the first molecule and 0.74 for the
    // second. A much larger gap would round one of them to nothing.
    CQuorDoc& document = Document({-1.0, -1.001});
    document.SetFocusIndex(0);
    CSpreadsheetWidget widget(&document);
    document.AddSpreadsheetView(&widget);
    CSpreadsheetAddColumnDialog dialog(&document, nullptr);
    dialog.Prepare(0, 3, widget.Table());
    // Plain au keeps the conversion factors out, so the cells can be compared directly with the
    // energies given to Document.
    dialog.m_pEnergyComboBox->setCurrentIndex(1);
    Choose(*dialog.m_pColumnsList, {"E", "rel. E", "Boltzman Distribution"});
    dialog.ApplyClicked();
    // The same dialog is applied again without another Prepare, this time for the summaries; the
    // Totals row lands in row 3, below the two molecules.
    dialog.m_pTabWidget->setCurrentIndex(1);
    Choose(*dialog.m_pSummariesList, {"Totals"});
    dialog.ApplyClicked();
    ASSERT_EQ(Titles(document),
              (std::vector<std::string>{"E (au)", "rel. E (au)", "Boltzmann Dist."}));
    const CSpreadsheetModel& model = *widget.Model();
    auto number = [&](int row, int column) {
        return std::atof(model.index(row, column).data().toString().toLatin1().constData());
    };
    // Compared as text to fix the display format as well, eight decimals for an energy in au.
    EXPECT_EQ(model.index(1, 1).data().toString(), "-1.00000000");
    EXPECT_NEAR(number(2, 2), -0.001, 1e-9);
    EXPECT_NEAR(number(1, 2), 0.0, 1e-12);
    // The lower energy is the more populated; the populations add up to 1.
    EXPECT_GT(number(2, 3), number(1, 3));
    EXPECT_NEAR(number(1, 3) + number(2, 3), 1.0, 1e-6);
    // Totals: the sum of each column.
    EXPECT_NEAR(number(3, 1), -2.001, 1e-9);
    EXPECT_NEAR(number(3, 3), 1.0, 1e-6);
}

// The descriptor columns of the catalogue: name, formula, areas and weight.
TEST_F(CAddColumnDialogTest, DescriptorColumnsEvaluateThroughTheFormulaLanguage)
{
    // The fixture's molecule is water, and the checks below follow from that. The sheet starts
    // empty, so the five chosen entries fill columns 1 to 5 in order.
    CQuorDoc& document = Document({-1.0});
    CSpreadsheetWidget widget(&document);
    document.AddSpreadsheetView(&widget);
    CSpreadsheetAddColumnDialog dialog(&document, nullptr);
    dialog.Prepare(0, 1, widget.Table());
    Choose(*dialog.m_pColumnsList,
           {"Name", "Formula", "CPK Area", "PSA", "Molecular Weight (amu)"});
    dialog.ApplyClicked();
    const CSpreadsheetModel& model = *widget.Model();
    auto text = [&](int column) {
        return model.index(1, column).data().toString().toLatin1().toStdString();
    };
    // No name database holds water here: its name is the empty text.
    EXPECT_EQ(text(1), "");
    EXPECT_EQ(text(2), "H2O1");
    // Only lower bounds are checked here, because the exact areas depend on the atomic radii in
    // use; the comparison between the two columns further down is the strict one.
    EXPECT_GT(std::atof(text(3).c_str()), 10.0) << text(3);
    EXPECT_GT(std::atof(text(4).c_str()), 1.0) << text(4);
    // Every atom of water is polar (the oxygen and the hydrogens on it), so
    // its polar area is the whole CPK area.
    EXPECT_NEAR(std::atof(text(4).c_str()), std::atof(text(3).c_str()), 1e-6);
    // One oxygen and two hydrogens: 15.999 + 2 * 1.008 = 18.015.
    EXPECT_NEAR(std::atof(text(5).c_str()), 18.015, 0.01) << text(5);
}

} // namespace
