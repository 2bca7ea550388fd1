/*
 * Drives a document's spreadsheet and plot tables through typed cells, pasted text, header edits
 * and molecule reordering, then checks the rules and numbers that result. The fixture owns a
 * session published through g_pSession, and a helper builds a document in it with a given number
 * of molecules and named columns. Edits are stored as formula rules on molecules, column titles,
 * labels or calculator cells. The data tests set such rules and read them back through
 * GetDataValues and its magnitude, weight and plot relatives. Indices passed to cells and headers
 * start at 0, while paste positions start at 1.
 */
#include "gui/document/QuorDoc.h"

#include "DocumentFixtures.h"
#include "GuiTestSupport.h"
#include "core/formula/FormulaEvaluator.h"
#include "core/molecule/Molecule.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Stream.h"
#include "gui/document/DocumentRows.h"
#include "gui/document/QuorSession.h"
#include "gui/preferences/SpreadsheetWidget.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Exposes the exact encoding of a double. A NaN compares unequal even to itself, so a test that
// expects one particular NaN has to compare bit patterns instead of values.
uint64_t Bits(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Copies the matrix into a vector so that size and contents are checked in one comparison. It
// suits data without NaN: a single NaN element would make two otherwise equal vectors differ.
std::vector<double> Values(const CDataMatrix& data)
{
    std::vector<double> values;
    for (int i = 0; i < data.Size(); ++i)
        values.push_back(data.GetValue(i));
    return values;
}

// The "(none)" result keeps a molecule without a rule for the column apart from one whose rule is
// the bare "=", which is what an empty pasted field leaves behind.
std::string RuleOf(const CMolecule& molecule, const std::string& column)
{
    const char* pRule = molecule.m_rules.FindRule(column);
    return pRule != nullptr ? pRule : "(none)";
}

// The members are destroyed after the destructor body has run and in reverse order, so g_pSession
// is already null when m_session goes, and m_session goes before the configuration guard that was
// set up ahead of it.
class CQuorDocTablesTest : public ::testing::Test
{
protected:
    CQuorDocTablesTest() { g_pSession = &m_session; }
    ~CQuorDocTablesTest() override { g_pSession = nullptr; }

    // A document of n molecules (the first in focus) with the given columns.
    CQuorDoc& Document(int molecules, const std::vector<std::string>& columns = {"Mass"})
    {
        // The document is created through the session and reached here by reference; the tests do
        // not delete it. Calling this helper again in a loop gives a fresh document, so no rules
        // carry over from the previous case.
        CQuorDoc& document = *m_session.NewEmptyDocument();
        // Just the first molecule takes the focus. With a count of 0 the document starts with no
        // molecule and so no focus.
        for (int i = 0; i < molecules; ++i)
            document.NewMolecule(-1, "", i == 0);
        // A bare "=" gives the column a title but no formula of its own, so values come from the
        // molecules' rules until a test sets a column rule.
        for (const std::string& column : columns)
            document.m_sheet.m_titles.SetRule(column, "=");
        return document;
    }

    // Row 1 is the first molecule and column 1 the first sheet column, because table column 0
    // holds the molecule labels. The assertions sit in a void helper: a failure leaves this
    // function, not the calling test, which goes on to its own checks.
    static void Paste(CQuorDoc& document, const std::string& text, int row, int column)
    {
        CStream stream;
        ASSERT_TRUE(stream.OpenMemory());
        ASSERT_TRUE(stream.WriteText(text));
        // Writing leaves the stream at its end, so without this step the paste would start reading
        // after the text.
        stream.Rewind();
        document.PasteText(stream, row, column);
    }

    CConfigHomeGuard m_config;
    CQuorSession m_session;
};

// The text decides the kind of rule: a number gets "=" in front, text that already starts with "="
// is kept, and other text is trimmed, quoted and has its quotes escaped, so it's becomes ='it\'s'.
// Empty text removes the rule that the case before it left.
TEST_F(CQuorDocTablesTest, TypedCellsBecomeNumberTextOrFormulaRules)
{
    CQuorDoc& document = Document(1);
    CMolecule& molecule = *document.GetMolecule(0);
    struct
    {
        const char* typed;
        const char* rule;
    } cases[] = {{"1.5", "=1.5"},       {" abc ", "='abc'"}, {"=MW()", "=MW()"},
                 {"it's", "='it\\'s'"}, {"1e3", "=1e3"},     {"", "(none)"}};
    for (const auto& c : cases) {
        // Reset for each case, so that every edit has to set the flag itself, the removal by empty
        // text included.
        document.m_changed = false;
        document.SetMoleculeCell(0, 0, c.typed);
        EXPECT_EQ(RuleOf(molecule, "Mass"), c.rule) << c.typed;
        EXPECT_TRUE(document.m_changed) << c.typed;
    }
    EXPECT_EQ(document.m_sheet.m_titles.Count(), 1);
    // Rows and columns outside the table change nothing.
    document.m_changed = false;
    // With one molecule, row 1 is the first row outside the table; column -1 lies before the first
    // column.
    document.SetMoleculeCell(1, 0, "2");
    document.SetMoleculeCell(0, -1, "2");
    EXPECT_FALSE(document.m_changed);
}

TEST_F(CQuorDocTablesTest, ACellPastTheLastColumnAddsTheFirstFreeColumnWithWidth120)
{
    // "Column 0" is taken on purpose: the generated title must skip it and use the lowest free
    // number, giving "Column 1" even though the new column sits at index 2.
    CQuorDoc& document = Document(2, {"Column 0", "Mass"});
    CSpreadsheetWidget first(&document);
    auto pSecond = std::make_unique<CSpreadsheetWidget>(&document);
    document.AddSpreadsheetView(&first);
    document.AddSpreadsheetView(pSecond.get());
    // Blank text past the last column must not create a column.
    document.SetMoleculeCell(1, 2, "   ");
    EXPECT_EQ(document.m_sheet.m_titles.Count(), 2);
    // Index 5 is well past the end, yet the new column is appended directly after the existing
    // two, at index 2, with no gap columns in between.
    document.SetMoleculeCell(1, 5, "abc");
    ASSERT_EQ(document.m_sheet.m_titles.Count(), 3);
    EXPECT_STREQ(document.m_sheet.m_titles.GetKey(2), "Column 1");
    EXPECT_STREQ(document.m_sheet.m_titles.GetRule(2), "=");
    // The text that creates a column is expected with just "=" in front, not in the quotes that
    // text typed into an existing column gets.
    EXPECT_EQ(RuleOf(*document.GetMolecule(1), "Column 1"), "=abc");
    // Table column 3 is sheet column 2: the molecule labels come first.
    EXPECT_EQ(first.ColumnWidth(3), 120);
    EXPECT_EQ(pSecond->ColumnWidth(3), 120);
    // A destroyed view leaves the list; a view outliving the document forgets it.
    pSecond.reset();
    EXPECT_EQ(document.Views().SpreadsheetViews().size(), 1u);
    // The table now has columns 0 to 3, so a width for column 4 is not kept and reads back as -1.
    document.SetColumnWidth(4, 50);
    document.SetColumnWidth(1, -1);
    EXPECT_EQ(first.ColumnWidth(4), -1);
    EXPECT_EQ(first.ColumnWidth(1), -1);
    // Closing here, while the first view is still in scope, exercises the order in which the
    // document goes before its view. The view must then hold a null document instead of a dangling
    // pointer.
    ASSERT_TRUE(CloseAllDiscarding(m_session));
    EXPECT_EQ(first.GetDocument(), nullptr);
}

// A calculator cell is addressed by a label and a column, and its rule is found again by their two
// names. Setting a cell twice replaces its rule, and empty text removes the entry, so the count
// returns to 0.
TEST_F(CQuorDocTablesTest, CalculatorCellsNeedAnExistingLabelAndColumn)
{
    CQuorDoc& document = Document(1);
    document.m_sheet.m_labels.SetRule("Mean", "=");
    document.SetCalculatorCell(0, 0, "abc");
    EXPECT_STREQ(document.m_sheet.m_calculator.FindCellRule("Mass", "Mean"), "=abc");
    document.SetCalculatorCell(0, 0, "=2*3");
    EXPECT_STREQ(document.m_sheet.m_calculator.FindCellRule("Mass", "Mean"), "=2*3");
    document.SetCalculatorCell(0, 0, "");
    EXPECT_EQ(document.m_sheet.m_calculator.Count(), 0);
    document.m_changed = false;
    // There is one label and one column, so index 1 is out of range in either position. Unlike
    // molecule cells, calculator cells do not add a column when addressed past the end.
    document.SetCalculatorCell(1, 0, "1");
    document.SetCalculatorCell(0, 1, "1");
    EXPECT_EQ(document.m_sheet.m_calculator.Count(), 0);
    EXPECT_FALSE(document.m_changed);
}

TEST_F(CQuorDocTablesTest, PastedLinesFillMoleculesThenCalculatorRows)
{
    CQuorDoc& document = Document(2, {"A", "B", "C"});
    document.m_sheet.m_labels.SetRule("Sum", "=");
    // The first line holds four fields: it's, 1.5, a single backslash and extra. The fourth has no
    // column and is dropped. The lines go to molecule 1, molecule 2 and the Sum row in turn, and
    // "beyond" finds no row left.
    Paste(document, "it's\t1.5\t\\\textra\n2\t\t3\t\nx\ty\nbeyond\n", 1, 1);
    EXPECT_EQ(RuleOf(*document.GetMolecule(0), "A"), "='it\\'s'");
    EXPECT_EQ(RuleOf(*document.GetMolecule(0), "B"), "=1.5");
    EXPECT_EQ(RuleOf(*document.GetMolecule(1), "A"), "=2");
    EXPECT_EQ(RuleOf(*document.GetMolecule(0), "C"), "='\\\\'");
    // Two tabs in a row enclose an empty field, which is stored as "=" and keeps the 3 in column
    // C.
    EXPECT_EQ(RuleOf(*document.GetMolecule(1), "B"), "=");
    EXPECT_EQ(RuleOf(*document.GetMolecule(1), "C"), "=3");
    EXPECT_STREQ(document.m_sheet.m_calculator.FindCellRule("A", "Sum"), "='x'");
    EXPECT_STREQ(document.m_sheet.m_calculator.FindCellRule("B", "Sum"), "='y'");
    // The third line has two fields, so column C gets no calculator cell; the dropped fourth line
    // adds none either.
    EXPECT_EQ(document.m_sheet.m_calculator.Count(), 2);
    EXPECT_EQ(document.m_modified & 0x800u, 0x800u);
    // Calculator cells alone still mark the document changed.
    document.m_changed = false;
    // With two molecules, row 3 is the first calculator row. The paste touches no molecule, so the
    // changed flag can come from the calculator cell alone.
    Paste(document, "z", 3, 1);
    EXPECT_STREQ(document.m_sheet.m_calculator.FindCellRule("A", "Sum"), "='z'");
    EXPECT_TRUE(document.m_changed);
    // From the second column on, starting at the second row.
    Paste(document, "7\t8", 2, 2);
    // Column A keeps its earlier "=2", since the paste starts at column B; the 8 goes to column C.
    EXPECT_EQ(RuleOf(*document.GetMolecule(1), "B"), "=7");
    EXPECT_EQ(RuleOf(*document.GetMolecule(1), "A"), "=2");
}

TEST_F(CQuorDocTablesTest, EveryTabSeparatesAFieldSoEmptyFieldsKeepTheirColumn)
{
    struct CCase
    {
        const char* text;
        std::vector<std::string> rules; // of A, B and C
    };
    // An empty field gives "=", while a column the line does not reach stays without a rule. In
    // "\t5\n" A is empty, B gets 5 and C is not reached. In "4\t\t\t\t9" the 9 is the fifth field
    // and falls past C. A trailing tab opens one more empty field, and the carriage return before
    // a newline belongs to no field.
    const CCase cases[] = {
        {"\t5\n", {"=", "=5", "(none)"}},
        {"\t\t5", {"=", "=", "=5"}},
        {"1\t\t3\r\n", {"=1", "=", "=3"}},
        {"  x \t y\t", {"='x'", "='y'", "="}},
        {"4\t\t\t\t9", {"=4", "=", "="}},
        // Numbers as the formulas read them; what they would take for a
        // name or a hexadecimal number stays text.
        {"NaN\t0x1A\t-2.5e3", {"='NaN'", "='0x1A'", "=-2.5e3"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.text);
        CQuorDoc& document = Document(1, {"A", "B", "C"});
        Paste(document, c.text, 1, 1);
        const CMolecule& molecule = *document.GetMolecule(0);
        EXPECT_EQ((std::vector<std::string>{RuleOf(molecule, "A"), RuleOf(molecule, "B"),
                                            RuleOf(molecule, "C")}),
                  c.rules);
    }
}

TEST_F(CQuorDocTablesTest, APasteStartsAtItsOwnRowAndColumn)
{
    struct CCase
    {
        int row;
        int column;
        std::vector<std::string> rules; // A, B, C of the first molecule, then of the second
    };
    // The two pasted lines go down from the starting cell. Starting at row 2, column 1, the 7
    // lands in A of the second molecule and the 8 is dropped, because there is no third molecule
    // and no label row.
    const CCase cases[] = {
        {1, 3, {"(none)", "(none)", "=7", "(none)", "(none)", "=8"}},
        {2, 1, {"(none)", "(none)", "(none)", "=7", "(none)", "(none)"}},
        {1, 2, {"(none)", "=7", "(none)", "(none)", "=8", "(none)"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
        CQuorDoc& document = Document(2, {"A", "B", "C"});
        Paste(document, "7\n8\n", c.row, c.column);
        std::vector<std::string> rules;
        for (int m = 0; m < 2; ++m)
            for (const char* column : {"A", "B", "C"})
                rules.push_back(RuleOf(*document.GetMolecule(m), column));
        EXPECT_EQ(rules, c.rules);
    }
}

TEST_F(CQuorDocTablesTest, ALineOfAnyLengthPastesIntoOneRow)
{
    CQuorDoc& document = Document(2, {"A", "B"});
    // Longer than any line buffer, and its field ends in the middle of one.
    const std::string longText(5000, 'x');
    // Each line must be read whole. If the first were split at some buffer size, its remainder
    // would count as a further line and the 2 and 3 would miss the second molecule.
    Paste(document, longText + "\t" + longText + "\r\n2\t3", 1, 1);
    EXPECT_EQ(RuleOf(*document.GetMolecule(0), "A"), "='" + longText + "'");
    EXPECT_EQ(RuleOf(*document.GetMolecule(0), "B"), "='" + longText + "'");
    EXPECT_EQ(RuleOf(*document.GetMolecule(1), "A"), "=2");
    EXPECT_EQ(RuleOf(*document.GetMolecule(1), "B"), "=3");
}

TEST_F(CQuorDocTablesTest, SetMoleculeAtSwapsPlacesWithinTheDocumentOnly)
{
    CQuorDoc& document = Document(3);
    CMolecule* pFirst = document.GetMolecule(0);
    CMolecule* pThird = document.GetMolecule(2);
    // The molecule that held place 0 moves to where the new one came from, so nothing is lost or
    // listed twice and the count stays at 3.
    document.SetMoleculeAt(0, pThird);
    EXPECT_EQ(document.GetMolecule(0), pThird);
    EXPECT_EQ(document.GetMolecule(2), pFirst);
    // This molecule lives on the test's stack and is not in the document. Placing it must be
    // refused, or the document would list an object that ends with the test. The indices -1 and 3
    // lie just outside the valid range 0 to 2.
    CMolecule stranger("X", "X");
    for (int index : {-1, 3})
        document.SetMoleculeAt(index, pFirst);
    document.SetMoleculeAt(1, &stranger);
    EXPECT_EQ(document.GetMolecule(0), pThird);
    EXPECT_EQ(document.GetMolecule(2), pFirst);
    EXPECT_EQ(document.MoleculeCount(), 3);
}

TEST_F(CQuorDocTablesTest, ReorderMoleculesAppliesOnlyAWholePermutation)
{
    struct CCase
    {
        std::vector<int> order;
        std::vector<int> result; // old indices in their new places
    };
    // Entry i of an order names the old index that moves to place i. With {2, 0, 3, 1} place 0
    // gets old molecule 2, and the molecule in focus, old index 1, ends up at place 3. The refused
    // orders are too short, too long, repeat an index, or hold one above or below the range.
    const CCase cases[] = {
        {{2, 0, 3, 1}, {2, 0, 3, 1}},
        {{0, 1, 2, 3}, {0, 1, 2, 3}},
        {{3, 2, 1, 0}, {3, 2, 1, 0}},
        // anything but a permutation of every index moves nothing
        {{0, 1, 2}, {0, 1, 2, 3}},
        {{0, 1, 2, 3, 0}, {0, 1, 2, 3}},
        {{0, 0, 2, 3}, {0, 1, 2, 3}},
        {{0, 1, 2, 4}, {0, 1, 2, 3}},
        {{-1, 1, 2, 3}, {0, 1, 2, 3}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.order));
        CQuorDoc& document = Document(4);
        std::vector<CMolecule*> before;
        for (int i = 0; i < 4; ++i)
            before.push_back(document.GetMolecule(i));
        CMolecule* pFocus = document.GetMolecule(1);
        document.SetFocusMolecule(pFocus, false);
        // An accepted order has itself as its result, so comparing the two vectors yields the
        // expected return value. The identity order counts as accepted although nothing moves.
        EXPECT_EQ(document.ReorderMolecules(c.order), c.order == c.result);
        ASSERT_EQ(document.MoleculeCount(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(document.GetMolecule(i), before[static_cast<size_t>(c.result[i])]) << i;
        // the focus stays on its molecule wherever it went
        EXPECT_EQ(document.GetFocus(), pFocus);
        EXPECT_EQ(document.GetMolecule(document.FocusIndex()), pFocus);
    }
}

TEST_F(CQuorDocTablesTest, ColumnHeadersRenameRedefineAppendAndDelete)
{
    CQuorDoc& document = Document(2, {"Mass"});
    CSpreadsheetWidget view(&document);
    document.AddSpreadsheetView(&view);
    document.m_sheet.m_labels.SetRule("Mean", "=");
    document.m_sheet.m_calculator.SetCellRule("Mass", "Mean", "=1");
    document.GetMolecule(0)->m_rules.SetOrRemoveRule("Mass", "=5");
    document.GetMolecule(1)->m_rules.SetOrRemoveRule("Mass", "=6");
    // The second molecule already has a rule under the future name. The rename must leave that
    // "=9" in place instead of overwriting it with the "=6" from Mass.
    document.GetMolecule(1)->m_rules.SetOrRemoveRule("Weight", "=9");

    // Renaming copies rules to the new name and leaves the old ones, so the first molecule has
    // "=5" under both names. The calculator cell follows to the new name as well.
    document.SetColumnHeader(0, "Weight");
    CCellList& titles = document.m_sheet.m_titles;
    EXPECT_STREQ(titles.GetKey(0), "Weight");
    EXPECT_EQ(RuleOf(*document.GetMolecule(0), "Weight"), "=5");
    EXPECT_EQ(RuleOf(*document.GetMolecule(0), "Mass"), "=5");
    EXPECT_EQ(RuleOf(*document.GetMolecule(1), "Weight"), "=9");
    EXPECT_STREQ(document.m_sheet.m_calculator.FindCellRule("Weight", "Mean"), "=1");

    // Text with a name before the equals sign sets title and formula together, here "W" and
    // "=2*x". Text that begins with "=" changes the formula and leaves the title.
    document.SetColumnHeader(0, "W = 2*x");
    EXPECT_STREQ(titles.GetKey(0), "W");
    EXPECT_STREQ(titles.GetRule(0), "=2*x");
    document.SetColumnHeader(0, "=3");
    EXPECT_STREQ(titles.GetRule(0), "=3");

    // Index 1 equals the number of columns, so this appends one. Its width shows at view column 2
    // because the label column comes first.
    document.SetColumnHeader(1, "Energy = 1");
    ASSERT_EQ(titles.Count(), 2);
    EXPECT_STREQ(titles.GetRule(1), "=1");
    EXPECT_EQ(view.ColumnWidth(2), 120);

    document.m_changed = false;
    // Empty text deletes a column, but index 5 names none, so the document must stay unchanged.
    // Deleting index 0 afterwards moves "Energy" to the front.
    document.SetColumnHeader(5, "");
    EXPECT_FALSE(document.m_changed);
    document.SetColumnHeader(0, "");
    EXPECT_TRUE(document.m_changed);
    ASSERT_EQ(titles.Count(), 1);
    EXPECT_STREQ(titles.GetKey(0), "Energy");
}

TEST_F(CQuorDocTablesTest, LabelHeadersCopyCalculatorCellsOfEveryColumn)
{
    CQuorDoc& document = Document(1, {"A", "B"});
    CCellList& labels = document.m_sheet.m_labels;
    CCellList& calculator = document.m_sheet.m_calculator;
    // The label list is empty, so index 0 is one past its end and the header is appended with the
    // bare rule "=".
    document.SetLabelHeader(0, "Mean");
    ASSERT_EQ(labels.Count(), 1);
    EXPECT_STREQ(labels.GetRule(0), "=");
    calculator.SetCellRule("A", "Mean", "=1");
    calculator.SetCellRule("B", "Mean", "=2");
    // The rename carries the cells of both columns to "Average" and leaves the "Mean" cells in
    // place.
    document.SetLabelHeader(0, "Average");
    EXPECT_STREQ(labels.GetKey(0), "Average");
    EXPECT_STREQ(calculator.FindCellRule("A", "Average"), "=1");
    EXPECT_STREQ(calculator.FindCellRule("B", "Average"), "=2");
    EXPECT_STREQ(calculator.FindCellRule("B", "Mean"), "=2");
    // The molecules keep their own rules: labels are not columns.
    EXPECT_EQ(document.GetMolecule(0)->m_rules.Count(), 0);
    document.SetLabelHeader(0, "=7");
    EXPECT_STREQ(labels.GetRule(0), "=7");
    document.SetLabelHeader(0, "");
    EXPECT_EQ(labels.Count(), 0);
}

TEST_F(CQuorDocTablesTest, DataValuesComeFromColumnsWordsAndProperties)
{
    CQuorDoc& document = Document(3, {"Mass"});
    // The column computes 2*x for each molecule. The first has x = 1.5 and gives 3, the second's x
    // yields no number and gives a missing value, and the third has its own rule, 7, which takes
    // precedence over the column formula.
    document.m_sheet.m_titles.SetRuleAt(0, "=2*x");
    for (int i = 0; i < 3; ++i)
        document.GetMolecule(i)->m_rules.SetOrRemoveRule("x", i == 1 ? "=MW()" : "=1.5");
    document.GetMolecule(2)->m_rules.SetOrRemoveRule("mass", "=7");
    const double stored[] = {4, 5, 6};
    document.GetFocus()->m_properties.SetValues("molecule", 1, 3, stored);

    CDataMatrix data;
    // The capitals check that case is ignored for the column title "Mass" as well as for the third
    // molecule's own rule "mass".
    data.m_name = "MASS";
    document.GetDataValues(data, 0);
    ASSERT_EQ(data.Size(), 3);
    EXPECT_EQ(data.GetValue(0), 3.0);
    EXPECT_EQ(Bits(data.GetValue(1)), 0x7FFF000000000000ULL);
    EXPECT_EQ(data.GetValue(2), 7.0);
    EXPECT_EQ(data.m_missing, 1.0);

    struct
    {
        const char* name;
        int count;
        std::vector<double> values;
        bool missingIsNaN;
    } cases[] = {
        {"Molecule", 9, {1, 2, 3}, false},
        {"", 9, {1, 2, 3}, false},
        {"molecule", 9, {4, 5, 6}, true},
        {"Ordinal", 2, {1, 2}, true},
        {"Atom", 9, {}, true},
        {"NOSUCH", 9, {}, false},
    };
    for (const auto& c : cases) {
        data.m_name = c.name;
        document.GetDataValues(data, c.count);
        EXPECT_EQ(Values(data), c.values) << c.name;
        EXPECT_EQ(std::isnan(data.m_missing), c.missingIsNaN) << c.name;
    }
    // Without a focus molecule only columns and the molecule numbers remain.
    document.SetFocusMolecule(nullptr, false);
    data.m_name = "Ordinal";
    document.GetDataValues(data, 4);
    EXPECT_EQ(data.Size(), 0);
}

// Plot data reads a whole column in one pass that keeps the
// column-wide results (a label's column, its statistics); every row must
// still get what it gets alone, its own rule included.
TEST_F(CQuorDocTablesTest, WholeColumnPassesGiveEachRowItsOwnValue)
{
    CQuorDoc& document = Document(4, {"Share"});
    // The weights sum to 10 and their maximum is 4, so the first row gives 1/10 + 4 = 4.1. The
    // third row's own rule replaces the formula and gives 10 * 2 = 20.
    document.m_sheet.m_titles.SetRuleAt(0, "=w/@sum(w)+@max(w)");
    const char* weights[] = {"=1", "=3", "=2", "=4"};
    for (int i = 0; i < 4; ++i)
        document.GetMolecule(i)->m_rules.SetOrRemoveRule("w", weights[i]);
    document.GetMolecule(2)->m_rules.SetOrRemoveRule("Share", "=@sum(w)*2");

    std::vector<double> alone;
    {
        const CDocumentRows rows(document);
        for (int i = 0; i < 4; ++i) {
            const char* pOwn = document.GetMolecule(i)->m_rules.FindRule("Share");
            // A new evaluator for each row keeps no column-wide result from the row before, which
            // makes these values an independent reference for the single pass.
            CFormulaEvaluator evaluator;
            std::string text;
            ASSERT_EQ(evaluator.EvaluateText(&rows, i + 1, 0, "Share",
                                             pOwn != nullptr ? pOwn : "=w/@sum(w)+@max(w)", text),
                      P_OK)
                << i;
            alone.push_back(std::atof(text.c_str()));
        }
    }
    EXPECT_NEAR(alone[0], 1.0 / 10 + 4, 1e-6);
    EXPECT_NEAR(alone[2], 20.0, 1e-6);

    CDataMatrix data;
    data.m_name = "Share";
    document.GetDataValues(data, 0);
    // The comparison is exact, so the pass must deliver the same doubles that parsing the
    // evaluated text gives, not merely close ones.
    EXPECT_EQ(Values(data), alone);
}

TEST_F(CQuorDocTablesTest, MagnitudesAndWeightsReplaceMissingValues)
{
    CQuorDoc& document = Document(4, {"Size"});
    // A negative number, a zero, a rule that yields no number and a plain positive number cover
    // the cases that magnitudes and weights treat differently.
    const char* rules[] = {"=-2", "=0", "=bad", "=4"};
    for (int i = 0; i < 4; ++i)
        document.GetMolecule(i)->m_rules.SetOrRemoveRule("Size", rules[i]);
    CDataMatrix data;
    data.m_name = "Size";
    document.GetMagnitudeValues(data);
    // Magnitudes drop the sign, and zero or missing entries take the smallest nonzero magnitude,
    // here 2. Weights keep sign and zero and replace just the missing entry, with 1.
    EXPECT_EQ(Values(data), (std::vector<double>{2, 2, 2, 4}));
    EXPECT_EQ(data.m_missing, 2.0);

    document.GetWeightValues(data);
    EXPECT_EQ(Values(data), (std::vector<double>{-2, 0, 1, 4}));

    // The higher index goes first; after removing index 0 there would be no index 3. What remains
    // is the zero and the unreadable rule, so no magnitude is left to borrow and both become 1.
    document.DeleteMolecule(3, false);
    document.DeleteMolecule(0, false);
    document.GetMagnitudeValues(data);
    EXPECT_EQ(Values(data), (std::vector<double>{1, 1}));

    data.m_name.clear();
    document.GetMagnitudeValues(data);
    EXPECT_EQ(data.Size(), 0);
    document.GetWeightValues(data);
    EXPECT_EQ(data.Size(), 0);
}

TEST_F(CQuorDocTablesTest, PlotDataFillsCurvesAxesLabelsAndTheHighlight)
{
    CQuorDoc& document = Document(3, {"Size"});
    // This reference stays on the first molecule, which has the focus now, even when the focus
    // moves to the second one below.
    CMolecule& focus = *document.GetFocus();
    focus.m_properties.SetStringList("FREQ_LAB", {});
    const std::vector<std::string> labels = {"A1", "B2"};
    ASSERT_NE(focus.m_properties.SetStrings("FREQ_LAB", 2, 1, &labels), nullptr);
    const double frequencies[] = {100, 200};
    focus.m_properties.SetValues("FREQ_VAL", 1, 2, frequencies);
    focus.m_properties.SetValues("IR_INTENS", 1, 2, frequencies);

    CPlot* pPlot = document.m_charts.AddPlot("Plot1");
    CPlotCurve* pCurve = document.m_charts.AddCurve(pPlot, "Curve1", "Size", 0);
    pCurve->m_errorData.m_name = "Size";
    for (int i = 0; i < 3; ++i)
        document.GetMolecule(i)->m_rules.SetOrRemoveRule("Size", i == 1 ? "=-3" : "=1");
    pPlot->m_filter.m_name = "Size";

    document.SetFocusIndex(1);
    document.UpdatePlotData(*pPlot);
    EXPECT_EQ(Values(pCurve->m_data), (std::vector<double>{1, -3, 1}));
    // Error values are read as magnitudes, so the -3 that the curve and the filter keep becomes 3
    // here.
    EXPECT_EQ(Values(pCurve->m_errorData), (std::vector<double>{1, 3, 1}));
    EXPECT_EQ(Values(pPlot->m_filter), (std::vector<double>{1, -3, 1}));
    // The X axis names no data, so it falls back to the molecule numbers and takes the molecule
    // names as labels. The highlight is the focus index, and the unnamed Y axis stays empty.
    EXPECT_EQ(Values(pPlot->m_xAxis.m_data), (std::vector<double>{1, 2, 3}));
    const std::vector<std::string> names = {"M0001", "M0002", "M0003"};
    EXPECT_EQ(pPlot->m_xAxis.m_labels, names);
    EXPECT_EQ(pPlot->m_highlightRow, 1);
    EXPECT_EQ(pPlot->m_yAxis.m_data.Size(), 0);

    // A spectrum: frequencies along X, the vibration labels on the curve.
    document.SetFocusIndex(0);
    pPlot->m_xAxis.m_data.m_name = "FREQ_VAL";
    pCurve->m_data.m_name = "IR_INTENS";
    // An old label is planted to show that an update replaces the curve's labels instead of adding
    // to them.
    pCurve->m_labels = {"stale"};
    focus.m_geometry.m_vibrationMode = 2;
    pPlot->m_plotStyle = 1;
    pPlot->m_yAxis.m_data.m_name = "Ordinal";
    document.UpdatePlotData(*pPlot);
    EXPECT_EQ(pCurve->m_labels, labels);
    EXPECT_EQ(Values(pPlot->m_xAxis.m_data), (std::vector<double>{100, 200}));
    EXPECT_EQ(Values(pPlot->m_yAxis.m_data), (std::vector<double>{1, 2}));
    // In a spectrum the highlight follows the vibration mode, which counts from 1: mode 2 is row
    // 1, and mode 0 means no highlighted row, -1.
    EXPECT_EQ(pPlot->m_highlightRow, 1);
    focus.m_geometry.m_vibrationMode = 0;
    document.UpdatePlotData(*pPlot);
    EXPECT_EQ(pPlot->m_highlightRow, -1);
    document.SetFocusMolecule(nullptr, false);
    document.UpdatePlotData(*pPlot);
    EXPECT_EQ(pPlot->m_highlightRow, -1);
    EXPECT_TRUE(pCurve->m_labels.empty());
}

TEST_F(CQuorDocTablesTest, DuplicateSmilesGoFromTheFirstIndexOnButEmptyTextsNeverMatch)
{
    CQuorDoc& document = Document(0, {});
    // With first index 2, a text is still compared with those before it. Indices 2 and 6 repeat
    // the "O" at 0, index 5 repeats the "C" at 1, and the two empty texts stay, leaving molecules
    // 1, 2, 4 and 5.
    const char* smiles[] = {"O", "C", "O", "", "", "C", "O"};
    for (const char* text : smiles) {
        CMolecule* pMolecule = document.NewMolecule(-1, "", false);
        pMolecule->m_geometry.m_smiles = text;
        if (*text == '\0') {
            // More atoms than SMILES are written for: the text stays empty.
            std::string xyz = "501\nbig\n";
            for (int i = 0; i < 501; ++i)
                xyz += "He " + std::to_string(i * 5) + " 0 0\n";
            ReadXyz(*pMolecule, xyz);
        }
    }
    document.SetFocusIndex(4);
    document.RemoveDuplicateMolecules(2);
    std::vector<std::string> names;
    for (int i = 0; i < document.MoleculeCount(); ++i)
        names.push_back(document.GetMolecule(i)->GetPath());
    EXPECT_EQ(names, (std::vector<std::string>{"M0001", "M0002", "M0004", "M0005"}));
    // The focus was on the fifth molecule, which survives, yet after the removal the first
    // molecule is in focus.
    EXPECT_EQ(document.FocusIndex(), 0);

    // A repeat before the first index stays.
    document.GetMolecule(1)->m_geometry.m_smiles = "O";
    document.RemoveDuplicateMolecules(2);
    EXPECT_EQ(document.MoleculeCount(), 4);
    document.RemoveDuplicateMolecules(0);
    EXPECT_EQ(document.MoleculeCount(), 3);
}

TEST_F(CQuorDocTablesTest, ManyLongDistinctSmilesAllStayAndEachRepeatGoes)
{
    // Texts too long to sit inside the string, and enough of them that the
    // duplicate check's table holds several per slot.
    CQuorDoc& document = Document(0, {});
    // The texts share their first 24 characters and differ in the number at the end, so a check
    // that compared just a leading part would remove distinct molecules.
    const auto text = [](int i) { return "CCCCCCCCCCCCCCCCCCCC(O)N" + std::to_string(i); };
    constexpr int kDistinct = 300;
    // The second round repeats the 300 texts of the first, making 600 molecules. The earlier copy
    // of each pair must stay, and in its original order, which the loop over the indices checks.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kDistinct; ++i)
            document.NewMolecule(-1, "", false)->m_geometry.m_smiles = text(i);
    document.RemoveDuplicateMolecules(0);
    ASSERT_EQ(document.MoleculeCount(), kDistinct);
    for (int i = 0; i < kDistinct; ++i)
        EXPECT_EQ(document.GetMolecule(i)->m_geometry.m_smiles, text(i));
}

} // namespace
