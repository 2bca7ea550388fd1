/*
 * Drives the spreadsheet view through its buttons, clicks, model edits and context menu, and
 * checks what becomes of the document, the table and the dialogs. A test builds a document with
 * the fixture, sets titles, labels and rules in its sheet, and then puts a view over it. Where the
 * table has to follow later changes, the widget is first registered with AddSpreadsheetView; a
 * dock window registers its own view. Questions and dialogs are answered by a CQueuedAnswers that
 * must be filled before the command that asks. Cells are given in table coordinates: titles in row
 * 0, then molecules, summary rows, fits and a blank row, with labels in column 0 and a blank
 * column last.
 */
#include "gui/preferences/SpreadsheetWidget.h"

#include "SpreadsheetFixture.h"
#include "gui/preferences/SpreadsheetAddColumnDialog.h"
#include "gui/preferences/SpreadsheetDockWindow.h"
#include "gui/preferences/SpreadsheetModel.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <string>
#include <utility>

namespace {

using Cells = std::vector<std::pair<int, int>>;

class CSpreadsheetWidgetTest : public CSpreadsheetFixture
{
protected:
    // Cells are added one by one to a cleared selection. A cell of column 0 stands for its row in
    // the delete tests, although the rest of the row is not selected.
    static void Select(CSpreadsheetWidget& widget, const Cells& cells)
    {
        QTableView& table = *widget.Table();
        table.selectionModel()->clearSelection();
        for (const auto& [row, column] : cells)
            table.selectionModel()->select(table.model()->index(row, column),
                                           QItemSelectionModel::Select);
    }

    // The table of a view has as many sections as its model says.
    static void ExpectTableMatchesModel(const CSpreadsheetWidget& widget)
    {
        // A header view keeps its own count of sections and updates it from the model's signals,
        // so a change of shape that was not announced shows up here as a difference.
        EXPECT_EQ(widget.Table()->horizontalHeader()->count(), widget.Model()->columnCount());
        EXPECT_EQ(widget.Table()->verticalHeader()->count(), widget.Model()->rowCount());
    }
};

TEST_F(CSpreadsheetWidgetTest, TheFormulaButtonSwitchesBetweenValuesAndFormulas)
{
    CQuorDoc& document = Document({-1.5});
    document.m_sheet.m_titles.SetRule("E", "=@energy");
    CSpreadsheetWidget widget(&document);
    QPushButton* pButton = widget.FormulaButton();
    EXPECT_EQ(pButton->text(), "f(x)");
    // The same index is read after each click: the switch changes what a cell displays, not where
    // it is.
    const QModelIndex cell = widget.Model()->index(1, 1);
    EXPECT_EQ(cell.data().toString(), "-1.50000000");
    pButton->click();
    EXPECT_EQ(pButton->text(), "=?");
    // The molecule has no rule of its own, so its cell is blank among the formulas; the column's
    // rule shows in the title cell instead.
    EXPECT_EQ(cell.data().toString(), "");
    EXPECT_EQ(widget.Model()->index(0, 1).data().toString(), "E=@energy");
    pButton->click();
    EXPECT_EQ(pButton->text(), "f(x)");
    EXPECT_EQ(cell.data().toString(), "-1.50000000");
    // The buttons in their order, at the left.
    QStringList texts;
    // findChildren lists the buttons in the order they became children. The table's corner button
    // is a QAbstractButton but no QPushButton, so it does not appear in the list.
    for (QPushButton* pButtonShown : widget.findChildren<QPushButton*>())
        texts << pButtonShown->text();
    EXPECT_EQ(texts, QStringList({"f(x)", "Add...", "Delete", "Sort"}));
}

TEST_F(CSpreadsheetWidgetTest, DeleteRemovesWhatTheSelectionNames)
{
    struct Case
    {
        const char* name;
        Cells selection;
        std::vector<std::string> molecules;
        std::vector<std::string> titles;
        std::vector<std::string> labels;
        size_t fits;
        // Null skips the check. With the first two molecules deleted, M0003 is the first one left,
        // and it was not given a rule.
        const char* firstMoleculesMassRule;
        bool marked; // the document's spreadsheet change bit
    };
    // Rows: 0 titles, 1-3 molecules, 4 the summary row, 5 the fit, 6 blank.
    // Columns: 0 labels, 1 "Mass", 2 "Size", 3 blank.
    const std::vector<std::string> all = {"M0001", "M0002", "M0003"};
    const std::vector<std::string> titles = {"Mass", "Size"};
    // A title cell removes the column but leaves the molecule's own "=5" and the fit in place,
    // while a property cell removes just that molecule's rule. The two molecules guard against
    // shifting rows: if row 1 went first and row 2 were then taken by its old number, M0003 would
    // go and M0002 stay. The blank row and column hold nothing, so the document stays unmarked.
    const Case cases[] = {
        {"title cell", {{0, 1}}, all, {"Size"}, {"Sum"}, 1, "=5", true},
        {"property cell", {{1, 1}}, all, titles, {"Sum"}, 1, "(none)", true},
        {"two molecules, lower first",
         {{1, 0}, {2, 0}},
         {"M0003"},
         titles,
         {"Sum"},
         1,
         nullptr,
         true},
        {"summary and molecule", {{4, 0}, {2, 0}}, {"M0001", "M0003"}, titles, {}, 1, "=5", true},
        {"fit", {{5, 0}}, all, titles, {"Sum"}, 0, "=5", true},
        // The origin cell names the title row, which holds nothing to delete.
        {"origin cell", {{0, 0}}, all, titles, {"Sum"}, 1, "=5", true},
        {"blank row and column", {{6, 1}, {1, 3}}, all, titles, {"Sum"}, 1, "=5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQuorDoc& document = Document({-1.0, -2.0, -3.0});
        document.m_sheet.m_titles.SetRule("Mass", "=1");
        document.m_sheet.m_titles.SetRule("Size", "=2");
        document.m_sheet.m_labels.SetRule("Sum", "=@sum");
        // Only the first molecule overrides the column's "=1", which lets the cases tell a rule
        // removed from one cell from a deleted column.
        document.GetMolecule(0)->m_rules.SetOrRemoveRule("Mass", "=5");
        AddFit(document, "Fit1", "Mass", {"Size"});
        // The setup may have left change bits, so they are cleared to make the bit checked below
        // the work of the deletion.
        document.m_modified = 0;
        CSpreadsheetWidget widget(&document);
        document.AddSpreadsheetView(&widget);
        Select(widget, c.selection);
        widget.deleteClicked();
        EXPECT_EQ(MoleculeLabels(document), c.molecules);
        EXPECT_EQ(Titles(document), c.titles);
        EXPECT_EQ(Labels(document), c.labels);
        EXPECT_EQ(document.m_charts.m_regressions.size(), c.fits);
        if (c.firstMoleculesMassRule != nullptr)
            EXPECT_EQ(RuleOf(*document.GetMolecule(0), "Mass"), c.firstMoleculesMassRule);
        // What went marks the document changed, so closing asks to save.
        EXPECT_EQ((document.m_modified & 0x800u) != 0, c.marked);
        ExpectTableMatchesModel(widget);
        // Closes the changed document without saving it, so the next case starts from a new one.
        EXPECT_TRUE(CloseAllDiscarding(m_session));
    }
}

TEST_F(CSpreadsheetWidgetTest, DeleteWithNothingSelectedAsksForASelection)
{
    CQuorDoc& document = Document({-1.0});
    document.m_sheet.m_titles.SetRule("Mass", "=1");
    CSpreadsheetWidget widget(&document);
    CQueuedAnswers answers;
    // Queued before the click, since the message comes up inside deleteClicked. Afterwards the
    // molecule and the title must both still be there.
    answers.Queue("OK");
    widget.deleteClicked();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "Select a column, row or cell to delete.\n");
    EXPECT_EQ(document.MoleculeCount(), 1);
    EXPECT_EQ(Titles(document), (std::vector<std::string>{"Mass"}));
}

TEST_F(CSpreadsheetWidgetTest, EveryViewOfTheDocumentFollowsAChangeOfShape)
{
    CQuorDoc& document = Document({-1.0, -2.0});
    document.m_sheet.m_titles.SetRule("Mass", "=1");
    document.m_sheet.m_titles.SetRule("Size", "=2");
    CSpreadsheetWidget first(&document);
    CSpreadsheetWidget second(&document);
    document.AddSpreadsheetView(&first);
    document.AddSpreadsheetView(&second);
    // The testers check each model whenever it signals a change and abort on a wrong sequence of
    // signals. They are made before the first edit so that every step below runs under them.
    QAbstractItemModelTester firstTester(first.Model(),
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester secondTester(second.Model(),
                                          QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto expectBothMatch = [&] {
        ExpectTableMatchesModel(first);
        ExpectTableMatchesModel(second);
    };

    // A column deleted in one window.
    Select(first, {{0, 1}});
    first.deleteClicked();
    expectBothMatch();
    // Left are the labels, "Size" and the blank column.
    EXPECT_EQ(second.Table()->horizontalHeader()->count(), 3);
    // A column removed by clearing its title, and one typed into the blank column.
    first.Model()->setData(first.Model()->index(0, 1), "");
    expectBothMatch();
    // Clearing "Size" left the blank column at index 1. Typing there makes a column from the name
    // and rule in one text, and a new blank column follows it.
    first.Model()->setData(first.Model()->index(0, 1), "Weight = 3");
    expectBothMatch();
    // A value typed into a molecule's cell of the blank column makes a column as well, without a
    // title being typed first. That gives the four columns checked below: labels, Weight, the new
    // one and the blank.
    first.Model()->setData(first.Model()->index(1, 2), "7");
    expectBothMatch();
    EXPECT_EQ(second.Model()->columnCount(), 4);
    // A summary row added, then removed by clearing its label; a molecule deleted.
    document.SetLabelHeader(0, "Sum = @sum");
    expectBothMatch();
    // Row 3 follows the title row and the two molecules.
    EXPECT_EQ(first.Model()->index(3, 0).data().toString(), "Sum");
    first.Model()->setData(first.Model()->index(3, 0), "");
    expectBothMatch();
    EXPECT_EQ(document.m_sheet.m_labels.Count(), 0);
    Select(second, {{2, 0}});
    second.deleteClicked();
    expectBothMatch();
    // One molecule is left between the title row and the blank row.
    EXPECT_EQ(first.Model()->rowCount(), 3);
    // A column from the add dialog.
    {
        CQueuedAnswers answers;
        // The dialog is rejected at once but the view keeps it, so the test can go on to select an
        // item and apply it directly.
        answers.Queue("reject");
        second.addClicked();
    }
    CSpreadsheetAddColumnDialog* pDialog = second.AddColumnDialog();
    ASSERT_NE(pDialog, nullptr);
    pDialog->m_pColumnsList->item(2)->setSelected(true);
    pDialog->ApplyClicked();
    expectBothMatch();
    // A reset and a refresh with nothing changed must leave the views matching too.
    first.ResetModel();
    first.Refresh();
    expectBothMatch();
}

// The column header measures its labels once it shows every one of them;
// its size stays what Qt's own header would make of the same labels, as
// columns are posted and removed and when its font changes, and it is
// clickable as a table's own header is.
TEST_F(CSpreadsheetWidgetTest, TheColumnHeaderKeepsTheSizeOfItsLabels)
{
    CQuorDoc& document = Document({-1.0});
    CSpreadsheetWidget widget(&document);
    document.AddSpreadsheetView(&widget);
    QHeaderView& header = *widget.Table()->horizontalHeader();
    // A table with Qt's own header over the same model.
    QTableView table;
    // Both tables share one model, so the plain header sees the same labels and the same changes
    // and can serve as the reference.
    table.setModel(widget.Model());
    QHeaderView& plain = *table.horizontalHeader();
    EXPECT_EQ(header.sectionsClickable(), plain.sectionsClickable());
    EXPECT_EQ(header.highlightSections(), plain.highlightSections());

    auto expectPlainSize = [&](const char* step) {
        SCOPED_TRACE(step);
        // The sizes are comparable only when the header has all its sections, so a wrong count
        // ends this step. ASSERT returns from the lambda, and the steps after it still run.
        ASSERT_EQ(header.count(), widget.Model()->columnCount());
        // The reference takes over the current font first, because label sizes depend on it.
        plain.setFont(header.font());
        EXPECT_EQ(header.sizeHint(), plain.sizeHint());
        EXPECT_EQ(header.minimumSectionSize(), plain.minimumSectionSize());
        // The height the table gives its header.
        EXPECT_EQ(header.height(), plain.height());
    };
    // Posts just the titles still missing, named P0, P1 and so on after the count: going from 1 to
    // 23 adds 22 columns.
    auto postUpTo = [&](int titles) {
        while (document.m_sheet.m_titles.Count() < titles)
            document.PostColumn("P" + std::to_string(document.m_sheet.m_titles.Count()), "=1",
                                false);
    };
    expectPlainSize("no title");
    // Each post adds a column, with the labels up to the last letter, just
    // over it and well over it.
    for (int titles : {1, 23, 24, 25, 26, 60}) {
        postUpTo(titles);
        expectPlainSize(("posted " + std::to_string(titles)).c_str());
    }
    QFont large = header.font();
    large.setPointSizeF(large.pointSizeF() * 2.5);
    header.setFont(large);
    expectPlainSize("a larger font");
    // The sheet's titles are edited directly here, not through PostColumn, so the models are reset
    // by hand afterwards. Removal runs from the end and leaves P0 and P1.
    while (document.m_sheet.m_titles.Count() > 2)
        (void)document.m_sheet.m_titles.RemoveAt(document.m_sheet.m_titles.Count() - 1);
    document.ResetSpreadsheetModels();
    expectPlainSize("two titles left");
    header.setFont(QFont(large.family(), 7));
    // Numbering starts at 2 because two titles are left; T2 to T299 bring the count to 300.
    for (int title = 2; title < 300; ++title)
        document.m_sheet.m_titles.SetRule("T" + std::to_string(title), "=2");
    document.ResetSpreadsheetModels();
    expectPlainSize("a small font, 300 titles");
}

TEST_F(CSpreadsheetWidgetTest, ClicksFocusMoleculesAndPickFits)
{
    CQuorDoc& document = Document({-1.0, -2.0});
    document.m_sheet.m_titles.SetRule("Mass", "=1");
    document.m_sheet.m_labels.SetRule("Sum", "=@sum");
    AddFit(document, "Fit1", "Mass", {});
    CSpreadsheetWidget widget(&document);
    CSpreadsheetModel& model = *widget.Model();
    // Rows: 0 titles, 1-2 molecules, 3 the summary row, 4 the fit.
    widget.itemClicked(model.index(2, 1));
    EXPECT_EQ(document.FocusIndex(), 1);
    widget.itemClicked(model.index(3, 1));
    widget.itemClicked(model.index(0, 0));
    EXPECT_EQ(document.FocusIndex(), 1);
    // The reference is taken now because the focus is cleared below, while this molecule's picks
    // are still to be counted.
    CMolecule& focus = *document.GetFocus();
    widget.itemClicked(model.index(4, 0));
    ASSERT_EQ(focus.NumberOfPicks(), 1);
    EXPECT_EQ(focus.LastPicked(), document.m_charts.m_regressions.front().get());
    // A fit row without a focus molecule picks nothing.
    document.SetFocusMolecule(nullptr, false);
    // The pick made above is removed first, so that a count of 0 after the click shows that
    // nothing new was picked.
    focus.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
    widget.itemClicked(model.index(4, 0));
    EXPECT_EQ(focus.NumberOfPicks(), 0);
    EXPECT_EQ(document.FocusIndex(), -1);
}

TEST_F(CSpreadsheetWidgetTest, TheWindowGoesWithItsDocumentAndLeavesItWhenClosed)
{
    CQuorDoc& kept = Document({-1.0});
    kept.m_name = "Kept";
    // A QPointer turns null when its object is destroyed, which is how the test sees that closing
    // deletes the window.
    QPointer<CSpreadsheetDockWindow> pClosed = new CSpreadsheetDockWindow(kept, nullptr);
    EXPECT_EQ(pClosed->windowTitle(), "Kept");
    ASSERT_EQ(kept.Views().SpreadsheetViews().size(), 1u);
    EXPECT_EQ(pClosed->View()->Model()->rowCount(), 3);
    // Shown without taking the focus from tests running beside this one.
    pClosed->setAttribute(Qt::WA_ShowWithoutActivating);
    pClosed->show();
    pClosed->close();
    // Closing only schedules the deletion. No event loop runs in the test, so the pending delete
    // events are sent by hand; without this the pointer would not yet be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pClosed.isNull());
    EXPECT_TRUE(kept.Views().SpreadsheetViews().empty());

    QPointer<CSpreadsheetDockWindow> pWindow = new CSpreadsheetDockWindow(kept, nullptr);
    pWindow->setAttribute(Qt::WA_ShowWithoutActivating);
    pWindow->show();
    QPointer<CSpreadsheetView> pView = pWindow->View();
    EXPECT_TRUE(CloseAllDiscarding(m_session));
    // The document is closed but the window's deferred deletion has not run, so the view must
    // still exist here, hidden, without a document and with an empty model that lacks even the
    // title row.
    ASSERT_FALSE(pView.isNull());
    EXPECT_EQ(pView->GetDocument(), nullptr);
    EXPECT_EQ(pView->Model()->rowCount(), 0);
    EXPECT_FALSE(pWindow->isVisible());
    // Commands of a view without a document do nothing.
    pView->deleteClicked();
    pView->addClicked();
    // No dialog was made, so addClicked gave up before creating one.
    EXPECT_EQ(pView->AddColumnDialog(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pWindow.isNull());
}

TEST_F(CSpreadsheetWidgetTest, TheContextMenuOffersTheCommands)
{
    CQuorDoc& document = Document({-1.0});
    CSpreadsheetWidget widget(&document);
    QMenu menu;
    widget.FillContextMenu(menu);
    QStringList texts;
    for (QAction* pAction : menu.actions())
        texts << (pAction->isSeparator() ? ";" : pAction->text());
    EXPECT_EQ(texts, QStringList({"Copy", "Paste", "Add...", "Sort", "Delete Selected", ";"}));
    // The entries are addressed by position, which relies on the order of texts checked just
    // above: 0 is Copy, 1 is Paste and 4 is "Delete Selected".
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
    EXPECT_FALSE(menu.actions()[1]->isEnabled());
    // With one rectangle selected, copy and paste are offered.
    Select(widget, {{1, 0}});
    // A second menu is filled because the entries are enabled according to the selection at the
    // time of filling.
    QMenu selected;
    widget.FillContextMenu(selected);
    EXPECT_TRUE(selected.actions()[0]->isEnabled());
    EXPECT_TRUE(selected.actions()[1]->isEnabled());
    // Choosing "Delete Selected" deletes.
    selected.actions()[4]->trigger();
    EXPECT_EQ(document.MoleculeCount(), 0);
}

TEST_F(CSpreadsheetWidgetTest, AddWithNothingSelectedAppendsAfterTheLastColumn)
{
    CQuorDoc& document = Document({-1.0});
    document.m_sheet.m_titles.SetRule("P", "=1");
    document.m_sheet.m_titles.SetRule("Q", "=2");
    CSpreadsheetWidget widget(&document);
    document.AddSpreadsheetView(&widget);
    CQueuedAnswers answers;
    // The action runs on the dialog while addClicked waits in it, and CancelClicked at its end
    // lets addClicked return. The cast to a reference throws if some other dialog comes up.
    answers.QueueAction([](QDialog& dialog) {
        auto& add = dynamic_cast<CSpreadsheetAddColumnDialog&>(dialog);
        add.m_pColumnsList->findItems("E", Qt::MatchExactly).front()->setSelected(true);
        add.ApplyClicked();
        add.CancelClicked();
    });
    widget.addClicked();
    EXPECT_EQ(Titles(document), (std::vector<std::string>{"P", "Q", "E (kJ/mol)"}));
    EXPECT_STREQ(document.m_sheet.m_titles.FindRule("E (kJ/mol)"), "=@energy*@hart2kj");
    // P and Q take columns 1 and 2, so the appended column is 3. The view's own record of the
    // width and the table's actual width must agree.
    EXPECT_EQ(widget.ColumnWidth(3), 120);
    EXPECT_EQ(widget.Table()->columnWidth(3), 120);
    EXPECT_TRUE(widget.Table()->selectionModel()->isColumnSelected(3, QModelIndex()));
    EXPECT_EQ(document.m_modified & 0x800u, 0x800u);
    // The dialog is kept for the next Add.
    CSpreadsheetAddColumnDialog* pDialog = widget.AddColumnDialog();
    // The second Add is rejected straight away; the unchanged pointer shows that the first dialog
    // was used again.
    answers.Queue("reject");
    widget.addClicked();
    EXPECT_EQ(widget.AddColumnDialog(), pDialog);
}

} // namespace
