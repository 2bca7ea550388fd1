// The spreadsheet's sort of a document's molecules by one column: the order
// of values of each kind in both directions, stability, the label column,
// and which selections name the column.
#include "gui/preferences/SpreadsheetWidget.h"

#include "SpreadsheetFixture.h"
#include "core/sheet/Value.h"
#include "gui/preferences/SpreadsheetSort.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>
#include <utility>

namespace {

using Cells = std::vector<std::pair<int, int>>;
using Names = std::vector<std::string>;
// The bit of m_modified looked for after a sort. It is expected even when the sorted order equals
// the old one, as in the case of the whole column 2 below.
constexpr uint32_t kChangeMoleculeOrder = 0x4000000;

class CSpreadsheetSortTest : public CSpreadsheetFixture
{
protected:
    // Molecules M0001 ... with their own rules in column "V" ("" for none);
    // the column's own rule is "=".
    CQuorDoc& Document(const std::vector<std::string>& rules)
    {
        // The energies are all 0.0 because only the number of molecules matters here, one for each
        // rule.
        CQuorDoc& document = CSpreadsheetFixture::Document(std::vector<double>(rules.size(), 0.0));
        document.m_sheet.m_titles.SetRule("V", "=");
        // An empty rule is skipped, not set, so that molecule falls back on the column's "=",
        // which yields no value and sorts with the empty ones.
        for (size_t i = 0; i < rules.size(); ++i)
            if (!rules[i].empty())
                document.GetMolecule(static_cast<int>(i))->m_rules.SetOrRemoveRule("V", rules[i]);
        return document;
    }

    // Replaces the selection by exactly these cells, given as (row, column) of the table, where
    // row 0 holds the titles and column 0 the labels. An empty list leaves nothing selected.
    static void Select(CSpreadsheetWidget& widget, const Cells& cells)
    {
        QTableView& table = *widget.Table();
        table.selectionModel()->clearSelection();
        for (const auto& [row, column] : cells)
            table.selectionModel()->select(table.model()->index(row, column),
                                           QItemSelectionModel::Select);
    }
};

CValue Number(double x)
{
    CValue value;
    value.SetNumber(x);
    return value;
}

CValue Text(const std::string& text)
{
    CValue value;
    value.SetString(text);
    return value;
}

CValue Empty()
{
    CValue value;
    value.Clear();
    return value;
}

} // namespace

// Empty and binary values come before strings and strings before numbers, whichever the direction;
// descending reverses the order within a kind only. Two equal values must give false both ways,
// since the standard sorts need a strict order and stability rests on ties being seen as ties.
TEST(SpreadsheetSortOrderTest, KindsComeFirstInBothDirections)
{
    // This value gets a kind but no content, so its place before a string has to follow from the
    // kind alone.
    CValue binary;
    binary.SetKindForTest(CValue::kBinary);
    struct CCase
    {
        const char* what;
        CValue a, b;
        bool ascending, descending; // a before b
    };
    // The name cases differ from plain character order: that would put "ethyl10" before "ethyl9"
    // and "1-propanol" before "2-butanol". Here the trailing numbers compare as 9 < 10, and the
    // roots butanol and propanol decide before the leading digits do.
    const CCase cases[] = {
        {"empty before a string", Empty(), Text("x"), true, true},
        {"empty before a number", Empty(), Number(-5), true, true},
        {"binary before a string", binary, Text("x"), true, true},
        {"a string before a number", Text("zz"), Number(1), true, true},
        {"a number after a string", Number(1), Text("zz"), false, false},
        {"smaller number", Number(1), Number(3), true, false},
        {"larger number", Number(3), Number(1), false, true},
        {"equal numbers", Number(2), Number(2), false, false},
        {"empty and empty", Empty(), Empty(), false, false},
        {"names by their numbers", Text("ethyl9"), Text("ethyl10"), true, false},
        {"names by their root", Text("2-butanol"), Text("1-propanol"), true, false},
        {"equal names", Text("ethyl3"), Text("ethyl3"), false, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SortValueAscending(c.a, c.b), c.ascending);
        EXPECT_EQ(SortValueDescending(c.a, c.b), c.descending);
    }
}

TEST_F(CSpreadsheetSortTest, ValuesOrderByKindThenValueAndEqualOnesKeepTheirOrder)
{
    struct CCase
    {
        std::vector<std::string> rules;
        bool descending;
        Names order;
    };
    // In the first case M0003 is empty, M0002 is text, and the numbers 1 (M0004) and 3 (M0001)
    // follow; descending swaps just those two numbers. With 2, 1, 2, 1 descending gives M0001,
    // M0003, M0002, M0004: the ties stay in document order, so the result is not the ascending one
    // read backwards.
    const CCase cases[] = {
        {{"=3", "='abc'", "", "=1"}, false, {"M0003", "M0002", "M0004", "M0001"}},
        {{"=3", "='abc'", "", "=1"}, true, {"M0003", "M0002", "M0001", "M0004"}},
        {{"=2", "=1", "=2", "=1"}, false, {"M0002", "M0004", "M0001", "M0003"}},
        {{"=2", "=1", "=2", "=1"}, true, {"M0001", "M0003", "M0002", "M0004"}},
        {{"='b'", "", "='a'", ""}, false, {"M0002", "M0004", "M0003", "M0001"}},
        {{"='b'", "", "='a'", ""}, true, {"M0002", "M0004", "M0001", "M0003"}},
        // text in the natural order of names
        {{"='ethyl10'", "=2", "='ethyl9'", ""}, false, {"M0004", "M0003", "M0001", "M0002"}},
        {{"='ethyl10'", "=2", "='ethyl9'", ""}, true, {"M0004", "M0001", "M0003", "M0002"}},
        // an error evaluates to no value
        {{"=1/", "=5", "=NOSUCHFUNCTION(1)", "=4"}, false, {"M0001", "M0003", "M0004", "M0002"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.order.front() + (c.descending ? " descending" : " ascending"));
        CQuorDoc& document = Document(c.rules);
        CSpreadsheetWidget widget(&document);
        // Cleared after the setup, so that a bit found below was set by the sort.
        document.m_modified = 0;
        widget.SortByColumn(1, c.descending);
        EXPECT_EQ(MoleculeLabels(document), c.order);
        EXPECT_EQ(document.m_modified & kChangeMoleculeOrder, kChangeMoleculeOrder);
    }
}

TEST_F(CSpreadsheetSortTest, ManyMoleculesMoveAsWholesAndTheTableFollows)
{
    // Energies with ties in a scrambled order, so that most molecules move and
    // equal ones must keep their order.
    constexpr int kMolecules = 300;
    // 37 and 71 share no factor, so the remainders run through all 71 values before they repeat,
    // and molecules i and i + 71 tie. The first energies are -1.00, -1.37 and -1.03. As 300 is 4 *
    // 71 + 16, each value occurs four or five times.
    std::vector<double> energies;
    for (int i = 0; i < kMolecules; ++i)
        energies.push_back(-1.0 - 0.01 * ((i * 37) % 71));
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "descending" : "ascending");
        CQuorDoc& document = CSpreadsheetFixture::Document(energies);
        document.m_sheet.m_titles.SetRule("E", "=@energy");
        // Pointers are kept rather than names, so the check below proves that the same molecule
        // objects were moved and not refilled with each other's data.
        std::vector<CMolecule*> expected;
        for (int i = 0; i < kMolecules; ++i)
            expected.push_back(document.GetMolecule(i));
        // The reference order. Descending turns the comparison round instead of reversing the
        // sorted list, because a reversal would also reverse the ties.
        std::stable_sort(expected.begin(), expected.end(),
                         [descending](CMolecule* a, CMolecule* b) {
                             const double x = a->m_geometry.m_energies.front();
                             const double y = b->m_geometry.m_energies.front();
                             return descending ? x > y : x < y;
                         });
        CMolecule* pFocus = document.GetMolecule(kMolecules / 2);
        document.SetFocusMolecule(pFocus, false);
        // Gives the focus molecule a saved geometry before the sort, which is what CanUndo must
        // still find at the end.
        pFocus->SaveGeometry();
        CSpreadsheetWidget widget(&document);
        // The view is registered with the document, so the model read below has to show the new
        // order without a refresh by the test.
        document.AddSpreadsheetView(&widget);

        widget.SortByColumn(1, descending);

        ASSERT_EQ(document.MoleculeCount(), kMolecules);
        const QAbstractItemModel& model = *widget.Table()->model();
        for (int i = 0; i < kMolecules; ++i) {
            // A mismatch stops the test here, since one misplaced molecule would usually bring a
            // long run of further failures. The table row is i + 1 because row 0 holds the titles.
            ASSERT_EQ(document.GetMolecule(i), expected[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(model.index(i + 1, 0).data().toString().toStdString(),
                      expected[static_cast<size_t>(i)]->GetPath())
                << i;
        }
        // the focus molecule keeps its place in focus and its undo copy
        EXPECT_EQ(document.GetFocus(), pFocus);
        // The pointer in focus stays the same while its position may change, so the index has to
        // be that of the new place.
        EXPECT_EQ(document.GetMolecule(document.FocusIndex()), pFocus);
        EXPECT_TRUE(document.CanUndo());
    }
}

TEST_F(CSpreadsheetSortTest, TheLabelColumnSortsByTheNaturalOrderOfNames)
{
    CQuorDoc& document = Document({"", "", "", ""});
    // Character order would put "ethyl10" before "ethyl2"; the natural order gives 2, 9, 10. No
    // two names are equal, so the second sort does not depend on the order the first one left.
    const Names names = {"ethyl10", "ethyl2", "ethyl9", "benzene"};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(document.RenameMolecule(i, names[static_cast<size_t>(i)]));
    CSpreadsheetWidget widget(&document);
    widget.SortByColumn(0, false);
    EXPECT_EQ(MoleculeLabels(document), (Names{"benzene", "ethyl2", "ethyl9", "ethyl10"}));
    widget.SortByColumn(0, true);
    EXPECT_EQ(MoleculeLabels(document), (Names{"ethyl10", "ethyl9", "ethyl2", "benzene"}));
}

TEST_F(CSpreadsheetSortTest, TheSelectionNamesOneColumnOrTheUserIsTold)
{
    struct CCase
    {
        const char* what;
        Cells cells;
        bool wholeColumn2;   // column 2 selected through its header
        // For the whole column the text is a mere marker that is not compared with anything;
        // `told` below leaves that case out.
        const char* message; // null: sorted
    };
    // Rows 1 to 3 are the molecules and row 4 is the summary row. Just the column of a selected
    // cell counts, so a summary cell names column 1 as well as a molecule cell does. A column
    // selected as a whole wins over single cells elsewhere, where two columns named by cells alone
    // are refused.
    const CCase cases[] = {
        {"a molecule cell", {{2, 1}}, false, nullptr},
        {"a summary cell alone", {{4, 1}}, false, nullptr},
        {"cells of one column", {{1, 1}, {3, 1}}, false, nullptr},
        {"the whole column 2 and a cell of column 1", {{1, 1}}, true, "column 2"},
        {"nothing", {}, false, "Select a column to sort."},
        {"two columns",
         {{1, 1}, {1, 2}},
         false,
         "Multiple columns are selected.\n\nSort can only be applied to a single column."},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Column 1 ("V") reverses the document order; column 2 ("U") keeps it.
        CQuorDoc& document = Document({"=3", "=2", "=1"});
        // ROW() grows down the table, so sorting by this column leaves the order as it was, and
        // the change bit is what shows that a sort took place.
        document.m_sheet.m_titles.SetRule("U", "=ROW()");
        document.m_sheet.m_labels.SetRule("Sum", "=");
        CSpreadsheetWidget widget(&document);
        Select(widget, c.cells);
        if (c.wholeColumn2)
            widget.Table()->selectionModel()->select(widget.Table()->model()->index(0, 2),
                                                     QItemSelectionModel::Select |
                                                         QItemSelectionModel::Columns);
        CQueuedAnswers answers;
        const bool told = c.message != nullptr && !c.wholeColumn2;
        // The answer has to be queued before sortClicked, which asks its question during the call.
        if (told)
            answers.Queue("OK");
        document.m_modified = 0;
        widget.sortClicked();
        if (told) {
            ASSERT_EQ(answers.Asked().size(), 1u);
            // rfind with position 0 matches at the start only, so this checks that the message
            // begins with the expected text and lets more follow.
            EXPECT_EQ(answers.Asked()[0].m_text.rfind(c.message, 0), 0u)
                << answers.Asked()[0].m_text;
            EXPECT_EQ(document.m_modified & kChangeMoleculeOrder, 0u);
            EXPECT_EQ(MoleculeLabels(document), (Names{"M0001", "M0002", "M0003"}));
        } else if (c.wholeColumn2) {
            EXPECT_EQ(MoleculeLabels(document), (Names{"M0001", "M0002", "M0003"}));
            EXPECT_EQ(document.m_modified & kChangeMoleculeOrder, kChangeMoleculeOrder);
        } else {
            // The values are 3, 2, 1 down the document, so an ascending sort by column 1 turns the
            // molecules round.
            EXPECT_EQ(MoleculeLabels(document), (Names{"M0003", "M0002", "M0001"}));
        }
    }
}
