// The spreadsheet's copy and paste through the display's clipboard: the text
// of a rectangle, the molecules of its rows, where pasted molecules go, the
// choice between text and molecules, and damaged molecule data.
#include "gui/preferences/SpreadsheetWidget.h"

#include "SpreadsheetFixture.h"
#include "gui/preferences/SpreadsheetModel.h"
#include "gui/preferences/SpreadsheetPasteDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include <algorithm>
#include <utility>

namespace {

using Cells = std::vector<std::pair<int, int>>;
using Names = std::vector<std::string>;
// The name is matched exactly, both when a test looks for molecule records and when it puts bytes
// of its own on the clipboard, so it must stay the name that the widget's copy writes.
constexpr const char* kMoleculeFormat = "Quorvat Molecule List R3";

class CSpreadsheetClipboardTest : public CSpreadsheetFixture
{
protected:
    // The clipboard belongs to the whole application and outlives a test, so text or molecules
    // left by an earlier test would otherwise be there for this one to paste. An application
    // object must exist before the fixture is built.
    CSpreadsheetClipboardTest() { QApplication::clipboard()->clear(); }

    // Molecules named by the labels, with string values in columns A and B.
    CQuorDoc& Named(const Names& labels)
    {
        CQuorDoc& document = Document(std::vector<double>(labels.size(), 0.0));
        // The column's own rule is a bare equals sign, so what a molecule shows here comes from
        // the rule set on the molecule below.
        document.m_sheet.m_titles.SetRule("A", "=");
        document.m_sheet.m_titles.SetRule("B", "=");
        for (size_t i = 0; i < labels.size(); ++i) {
            CMolecule& molecule = *document.GetMolecule(static_cast<int>(i));
            // A label that another molecule already has is refused, and case does not tell labels
            // apart, so the labels passed in must differ by more than case.
            EXPECT_TRUE(document.RenameMolecule(static_cast<int>(i), labels[i]));
            // The inner quotes make the value a string, which the cell shows without them: the
            // second molecule has the rule ='a2' and copies as a2. The number is the position in
            // this document, so a molecule's origin can still be read from its value after a
            // paste.
            molecule.m_rules.SetOrRemoveRule("A", "='a" + std::to_string(i + 1) + "'");
            molecule.m_rules.SetOrRemoveRule("B", "='b" + std::to_string(i + 1) + "'");
        }
        return document;
    }

    // Rows first .. last of the label column and both value columns.
    static Cells Rectangle(int firstRow, int lastRow, int firstColumn, int lastColumn)
    {
        // Both ends are included and the cells run row by row: rows 1 to 2 and columns 0 to 2 give
        // six cells. A last row before the first gives an empty list.
        Cells cells;
        for (int r = firstRow; r <= lastRow; ++r)
            for (int c = firstColumn; c <= lastColumn; ++c)
                cells.emplace_back(r, c);
        return cells;
    }

    // Cells are added one at a time, so a test can also build a selection that is no rectangle; an
    // empty list just clears it. Positions are those of the table: row 0 holds the titles,
    // molecule i is in row i + 1, and column 0 holds the labels.
    static void Select(CSpreadsheetWidget& widget, const Cells& cells)
    {
        QTableView& table = *widget.Table();
        table.selectionModel()->clearSelection();
        for (const auto& [row, column] : cells)
            table.selectionModel()->select(table.model()->index(row, column),
                                           QItemSelectionModel::Select);
    }

    static std::string ClipboardText() { return QApplication::clipboard()->text().toStdString(); }
    static bool ClipboardHasMolecules()
    {
        // The clipboard may have no data object at all, hence the null test before the format is
        // asked for.
        const QMimeData* pData = QApplication::clipboard()->mimeData();
        return pData != nullptr && pData->hasFormat(kMoleculeFormat);
    }

    // Copies the molecules of the document to the clipboard (their label
    // cells), text and all.
    static void CopyMolecules(CQuorDoc& document)
    {
        // The widget is gone when this returns, and the tests paste afterwards, so the clipboard's
        // data must not depend on it. Keep the document to ten molecules: from eleven on, the copy
        // asks a question that nothing here answers.
        CSpreadsheetWidget source(&document);
        Select(source, Rectangle(1, document.MoleculeCount(), 0, 0));
        source.Copy();
        ASSERT_TRUE(ClipboardHasMolecules());
    }

    static void ChooseInPasteDialog(CQueuedAnswers& answers, const char* button)
    {
        // The action runs inside Paste, while the dialog is open, so it must be queued before
        // Paste is called. The button is found by its object name. A wrong title leaves only this
        // action, with nothing clicked, and not the test that queued it.
        answers.QueueAction([button](QDialog& dialog) {
            ASSERT_EQ(dialog.windowTitle().toStdString(), "Sheet Paste");
            dialog.findChild<QPushButton*>(button)->click();
        });
    }
};

} // namespace

TEST_F(CSpreadsheetClipboardTest, ARectangleCopiesAsTabSeparatedLinesEachEndingInANewLine)
{
    CQuorDoc& document = Named({"water", "ethanol", "benzene"});
    CSpreadsheetWidget widget(&document);
    struct CCase
    {
        const char* what;
        Cells cells;
        const char* text;
        bool molecules;
    };
    // Molecules go along when the selection holds a molecule's label cell; value cells alone give
    // text only. With three molecules row 4 is the blank row, which adds an empty line to the text
    // but no molecule.
    const CCase cases[] = {
        {"two molecule rows", Rectangle(1, 2, 0, 2), "water\ta1\tb1\nethanol\ta2\tb2\n", true},
        {"the title row first", Rectangle(0, 1, 1, 2), "A\tB\na1\tb1\n", false},
        {"one cell", {{3, 2}}, "b3\n", false},
        {"a label and the blank row below", Rectangle(3, 4, 0, 0), "benzene\n\n", true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this a copy that did nothing could pass on what the case before had left.
        QApplication::clipboard()->clear();
        Select(widget, c.cells);
        widget.Copy();
        EXPECT_EQ(ClipboardText(), c.text);
        EXPECT_EQ(ClipboardHasMolecules(), c.molecules);
    }
}

TEST_F(CSpreadsheetClipboardTest, ASelectionThatIsNoRectangleCopiesNothing)
{
    CQuorDoc& document = Named({"water", "ethanol"});
    CSpreadsheetWidget widget(&document);
    QApplication::clipboard()->setText("before");
    // Two cells that touch only at a corner, and further down no cell at all, both count as no
    // rectangle. The text set beforehand shows that neither copy touched the clipboard.
    Select(widget, {{1, 1}, {2, 2}});
    EXPECT_FALSE(widget.IsRectangularSelection());
    widget.Copy();
    Select(widget, {});
    EXPECT_FALSE(widget.IsRectangularSelection());
    widget.Copy();
    EXPECT_EQ(ClipboardText(), "before");
}

TEST_F(CSpreadsheetClipboardTest, MoreThanTenMoleculesAreCopiedOnlyWhenTheUserAgrees)
{
    struct CCase
    {
        int rows;
        const char* answer; // null: no question
        bool molecules;
    };
    // Ten is the last count copied without a question and eleven the first that asks, so the two
    // cases sit on either side of the limit.
    const CCase cases[] = {
        {10, nullptr, true}, {11, "Yes", true}, {12, "Yes", true}, {12, "No", false}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + (c.answer != nullptr ? c.answer : ""));
        CQuorDoc& document = Document(std::vector<double>(12, 0.0));
        CSpreadsheetWidget widget(&document);
        document.AddSpreadsheetView(&widget);
        Select(widget, Rectangle(1, c.rows, 0, 0));
        QApplication::clipboard()->clear();
        CQueuedAnswers answers;
        if (c.answer != nullptr)
            answers.Queue(c.answer);
        widget.Copy();
        // The count is checked for the silent case too: ten rows must ask nothing. It also has to
        // stop the test here, since the text of the first question is read next.
        ASSERT_EQ(answers.Asked().size(), c.answer != nullptr ? 1u : 0u);
        if (c.answer != nullptr)
            EXPECT_EQ(answers.Asked()[0].m_text, "Copy molecules to clipboard?\n");
        EXPECT_EQ(ClipboardHasMolecules(), c.molecules);
        // The text goes to the clipboard whatever the answer.
        EXPECT_EQ(QApplication::clipboard()->text().count('\n'), c.rows);
        // The loop makes a new document for each case, so the old one is closed first and the
        // cases do not pile up in the session.
        ASSERT_TRUE(CloseAllDiscarding(m_session));
    }
}

TEST_F(CSpreadsheetClipboardTest, PastedMoleculesGoWhereTheSelectionSaysInClipboardOrder)
{
    struct CCase
    {
        const char* what;
        Cells cells;
        Names order;
    };
    // Only a molecule's label cell gives a place after that molecule: row 3 puts x and y behind
    // m3. The title row means the front, while a value cell or the blank row, here row 5 after
    // four molecules, means the end.
    const CCase cases[] = {
        {"after the third molecule", {{3, 0}}, {"m1", "m2", "m3", "x", "y", "m4"}},
        {"before the first from the title row", {{0, 0}}, {"x", "y", "m1", "m2", "m3", "m4"}},
        {"after the last from a property cell", {{2, 1}}, {"m1", "m2", "m3", "m4", "x", "y"}},
        {"after the last from the blank row", {{5, 0}}, {"m1", "m2", "m3", "m4", "x", "y"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CopyMolecules(Named({"x", "y"}));
        CQuorDoc& target = Named({"m1", "m2", "m3", "m4"});
        CSpreadsheetView view(&target);
        target.AddSpreadsheetView(&view);
        // The spy counts resets of the whole table. Two molecules are pasted and one reset is
        // expected, so the paste must refresh once for the lot and not once per molecule.
        QSignalSpy resets(view.Model(), &QAbstractItemModel::modelReset);
        Select(view, c.cells);
        // Cleared after the set-up, so that the flag read below can only come from the paste.
        target.m_changed = false;
        CQueuedAnswers answers;
        ChooseInPasteDialog(answers, "m_pPasteMolecules");
        view.Paste();
        EXPECT_EQ(MoleculeLabels(target), c.order);
        EXPECT_EQ(resets.count(), 1);
        EXPECT_TRUE(target.m_changed);
        // The pasted molecules keep their values.
        const auto y = std::find(c.order.begin(), c.order.end(), "y") - c.order.begin();
        // The place of y in the expected order serves as its molecule index, 4 in the first case.
        // Its value is b2 because it was the second molecule of the source, wherever it lands.
        EXPECT_EQ(RuleOf(*target.GetMolecule(static_cast<int>(y)), "B"), "='b2'");
        ASSERT_TRUE(CloseAllDiscarding(m_session));
    }
}

TEST_F(CSpreadsheetClipboardTest, PastedMoleculesTakeLabelsNoOtherMoleculeHas)
{
    CQuorDoc& source = Named({"water", "benzene"});
    CopyMolecules(source);
    CSpreadsheetWidget widget(&source);
    Select(widget, {{0, 0}});
    CQueuedAnswers answers;
    ChooseInPasteDialog(answers, "m_pPasteMolecules");
    widget.Paste();
    // The molecules go back into the document they came from, where their labels are taken. The
    // newcomers get the suffix and the molecules already there keep their labels, even though the
    // newcomers are placed in front.
    EXPECT_EQ(MoleculeLabels(source), (Names{"water[1]", "benzene[1]", "water", "benzene"}));
    // The focus ends on the last molecule pasted, not on the first and not on the one that had it
    // before.
    EXPECT_EQ(source.GetFocus()->GetPath(), "benzene[1]");
}

TEST_F(CSpreadsheetClipboardTest, TheUserChoosesTextMoleculesOrNothing)
{
    // Copied once for the three cases, so a paste must leave the clipboard as it found it. Only
    // the label cell was selected, so the text is the label x and a new line.
    CopyMolecules(Named({"x"}));
    struct CCase
    {
        const char* button; // null: Cancel
        Names order;
        std::string ruleA; // of the first molecule
        int resets;
    };
    // As text, x becomes a string value in column A of m1 and the label stays m1, although the
    // label cell was selected. As molecules, x goes in behind m1, so the first molecule still has
    // its own a1. Cancel changes nothing and must not reset the table either.
    const CCase cases[] = {
        {"m_pPasteText", {"m1", "m2"}, "='x'", 1},
        {"m_pPasteMolecules", {"m1", "x", "m2"}, "='a1'", 1},
        {nullptr, {"m1", "m2"}, "='a1'", 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.button != nullptr ? c.button : "Cancel");
        CQuorDoc& target = Named({"m1", "m2"});
        CSpreadsheetView view(&target);
        target.AddSpreadsheetView(&view);
        QSignalSpy resets(view.Model(), &QAbstractItemModel::modelReset);
        // The label cell of the first molecule: text fills from column A.
        Select(view, {{1, 0}});
        CQueuedAnswers answers;
        if (c.button != nullptr)
            ChooseInPasteDialog(answers, c.button);
        else
            answers.Queue("reject");
        view.Paste();
        EXPECT_EQ(MoleculeLabels(target), c.order);
        EXPECT_EQ(RuleOf(*target.GetMolecule(0), "A"), c.ruleA);
        EXPECT_EQ(resets.count(), c.resets);
    }
}

TEST_F(CSpreadsheetClipboardTest, TextAloneIsPastedWithoutAQuestionAndEmptyFieldsKeepTheirColumn)
{
    CQuorDoc& document = Named({"m1", "m2"});
    CSpreadsheetWidget widget(&document);
    // The first line is an empty field and 7, the second 8, an empty field and 9. An empty field
    // still takes up its column and overwrites it, so a1 and b2 give way to a bare equals sign.
    // The new line at the end starts no third row.
    QApplication::clipboard()->setText("\t7\n8\t\t9\n");
    Select(widget, {{1, 1}});
    EXPECT_TRUE(widget.CanPaste());
    widget.Paste();
    EXPECT_EQ(RuleOf(*document.GetMolecule(0), "A"), "=");
    EXPECT_EQ(RuleOf(*document.GetMolecule(0), "B"), "=7");
    EXPECT_EQ(RuleOf(*document.GetMolecule(1), "A"), "=8");
    EXPECT_EQ(RuleOf(*document.GetMolecule(1), "B"), "=");
    EXPECT_EQ(document.MoleculeCount(), 2);
}

TEST_F(CSpreadsheetClipboardTest, TextOutsideLatin1IsNotPastedAndTheUserIsTold)
{
    CQuorDoc& document = Named({"m1", "m2"});
    const std::string before[] = {RuleOf(*document.GetMolecule(0), "A"),
                                  RuleOf(*document.GetMolecule(1), "A")};
    CSpreadsheetWidget widget(&document);
    // Only the second field of the first line is at fault; 1 and 2 could have been stored in
    // column A. Both cells are compared with their old rules because the text is refused as a
    // whole, not field by field.
    QApplication::clipboard()->setText(QString::fromUtf8("1\t\xe6\x95\xb0\xe6\x8d\xae\n2"));
    Select(widget, {{1, 1}});
    CQueuedAnswers answers;
    answers.Queue("OK");
    widget.Paste();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_NE(answers.Asked()[0].m_text.find("nothing was entered"), std::string::npos);
    EXPECT_EQ(RuleOf(*document.GetMolecule(0), "A"), before[0]);
    EXPECT_EQ(RuleOf(*document.GetMolecule(1), "A"), before[1]);
}

TEST_F(CSpreadsheetClipboardTest, DamagedMoleculeDataKeepsWhatWasReadAndSaysSo)
{
    CopyMolecules(Named({"x", "y"}));
    // The bytes are kept in a variable because the next copy replaces the clipboard's data.
    const QByteArray whole = QApplication::clipboard()->mimeData()->data(kMoleculeFormat);
    // The offset of the second molecule: the length of the first alone.
    CopyMolecules(Named({"x"}));
    const int first =
        static_cast<int>(QApplication::clipboard()->mimeData()->data(kMoleculeFormat).size());
    // Asking a byte array for more bytes than it has returns the whole array, so a short second
    // record would turn the cut case into an undamaged one that still looks like a test.
    ASSERT_GT(whole.size(), first + 40);
    struct CCase
    {
        const char* what;
        QByteArray bytes;
        Names order;
        int readerBoxes;     // the molecule reader's own word on a molecule it could not read
        const char* message; // null: none; a box's text ends in a new line
    };
    // Records are read in order and those complete before the damage stay: with the second cut, x
    // is pasted and counted as 1. A cut record brings two boxes from the reader before the closing
    // message; bytes that are no record at all bring only that message.
    const CCase cases[] = {
        {"whole", whole, {"m1", "x", "y"}, 0, nullptr},
        {"the second molecule cut short",
         whole.left(first + 40),
         {"m1", "x"},
         2,
         "The clipboard's molecule data is damaged; 1 molecule(s) pasted.\n"},
        {"the first molecule cut short",
         whole.left(first / 2),
         {"m1"},
         2,
         "The clipboard's molecule data is damaged; 0 molecule(s) pasted.\n"},
        {"no records at all",
         QByteArray("not molecule records"),
         {"m1"},
         0,
         "The clipboard's molecule data is damaged; 0 molecule(s) pasted.\n"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The clipboard takes ownership in setMimeData, so the object must not be deleted here. It
        // holds no text, and so the paste has no choice to offer and no dialog to answer.
        auto* pData = new QMimeData;
        pData->setData(kMoleculeFormat, c.bytes);
        QApplication::clipboard()->setMimeData(pData);
        CQuorDoc& target = Named({"m1"});
        CSpreadsheetWidget widget(&target);
        target.AddSpreadsheetView(&widget);
        EXPECT_TRUE(widget.CanPaste());
        Select(widget, {{1, 0}});
        CQueuedAnswers answers;
        for (int k = 0; k < c.readerBoxes; ++k)
            answers.Queue("OK");
        if (c.message != nullptr)
            answers.Queue("OK");
        widget.Paste();
        EXPECT_EQ(MoleculeLabels(target), c.order);
        if (c.message != nullptr) {
            // The closing message is the last box, after the reader's own, hence back. That call
            // needs a list that is not empty, so the check before it has to stop the test.
            ASSERT_FALSE(answers.Asked().empty());
            EXPECT_EQ(answers.Asked().back().m_text, c.message);
        }
        ASSERT_TRUE(CloseAllDiscarding(m_session));
    }
}
