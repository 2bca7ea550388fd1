/*
 * Checks the spreadsheet's table model directly, without a window: what it reports for cells,
 * headers, flags and colours, and where the text given to it ends up. Edits go in through setData
 * and are then looked up in the document's sheet or molecules, and often read back through the
 * model as well. The fixtures build on one another: a common reader of cell text, then a document
 * with a row of each kind, one for edits, and one for columns that depend on several rows. The
 * models are built before or beside changes to the document, so many checks also show that the
 * model reads the document anew.
 */
#include "gui/preferences/SpreadsheetModel.h"

#include "SpreadsheetFixture.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <cmath>

namespace {

class CSpreadsheetModelTest : public CSpreadsheetFixture
{
protected:
    static std::string Text(const CSpreadsheetModel& model, int row, int column)
    {
        const QVariant value = model.data(model.index(row, column));
        // An invalid value gets a word of its own because an empty string is a real answer: in
        // formula mode it means a molecule's cell without a rule of its own. Latin-1 is used so
        // that the result compares byte for byte with the document's strings.
        return value.isValid() ? value.toString().toLatin1().toStdString() : "(invalid)";
    }
};

TEST_F(CSpreadsheetModelTest, AnEmptyDocumentIsTheTitleRowAndTheBlankRow)
{
    CQuorDoc& document = Document({});
    CSpreadsheetModel model(&document);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(Text(model, 0, 0), "Label");
    EXPECT_EQ(ColourText(model.data(model.index(0, 0), Qt::BackgroundRole)), "170,170,170");
    EXPECT_EQ(ColourText(model.data(model.index(1, 0), Qt::BackgroundRole)), "none");
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "A");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "B");
    // The title row has no number, so from there on the number in the header equals the row's
    // index: row 1 shows 1.
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), "");
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), "1");
    for (int i = 0; i < 30; ++i)
        document.m_sheet.m_titles.SetRule("T" + std::to_string(i), "=");
    // Thirty titles plus the label column and the blank column make 32. The model was not told of
    // the new titles, so it must ask the sheet for the count.
    EXPECT_EQ(model.columnCount(), 32);
    EXPECT_EQ(model.headerData(25, Qt::Horizontal).toString(), "Z");
    // The letters start again after Z instead of going on with two letters: column 26 is A and
    // column 27 is B.
    EXPECT_EQ(model.headerData(26, Qt::Horizontal).toString(), "A");
    EXPECT_EQ(model.headerData(27, Qt::Horizontal, Qt::EditRole).toString(), "B");
    EXPECT_FALSE(model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

TEST_F(CSpreadsheetModelTest, WithoutADocumentTheTableIsEmptyAndRefusesEdits)
{
    CSpreadsheetModel model(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal).isValid());
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
    EXPECT_FALSE(model.setData(QModelIndex(), "1"));
    // A model that loses its document mid-life empties too.
    CQuorDoc& document = Document({-1.0});
    CSpreadsheetModel shown(&document);
    // The index is taken while the document is still there and used after it has gone, as a view
    // may do. It stays a valid index, so its flags are enabled but not editable, whereas an index
    // that was never valid has no flags.
    const QModelIndex cell = shown.index(1, 0);
    shown.SetDocument(nullptr);
    EXPECT_EQ(shown.rowCount(), 0);
    EXPECT_FALSE(shown.data(cell).isValid());
    EXPECT_FALSE(shown.setData(cell, "x"));
    EXPECT_EQ(shown.flags(cell), Qt::ItemIsEnabled);
}

// Three molecules, two columns, two summary rows, one fit: every band.
class CSpreadsheetBandsTest : public CSpreadsheetModelTest
{
protected:
    // The reference is declared before the model and so is bound first, which the model's
    // constructor relies on. The sheet is filled only afterwards, so the model has to pick up
    // columns and rows without a reset.
    CSpreadsheetBandsTest() : m_document(Document({-1.5, -0.5, -2.0})), m_model(&m_document)
    {
        CSheet& sheet = m_document.m_sheet;
        sheet.m_titles.SetRule("E (au)", "=@energy");
        sheet.m_titles.SetRule("Twice", "=@energy*2");
        sheet.m_titles.SetRule("Aq", "=@energyaq");
        // Index 2 is the molecule in row 3. Its own rule takes precedence over the column's, so
        // the cell shows 7 and not twice -2.0.
        m_document.GetMolecule(2)->m_rules.SetOrRemoveRule("Twice", "=7");
        sheet.m_labels.SetRule("Totals", "=@sum");
        sheet.m_labels.SetRule("First", "=@energy");
        // The column comes first and the summary row second. The cell's rule wins over the row's
        // @energy, so this cell shows 5 while its neighbour in the same row shows -1.5.
        sheet.m_calculator.SetCellRule("Twice", "First", "=5");
        // The dependent name differs from the title in case only, and the fit must still find its
        // column.
        AddFit(m_document, "Fit1", "e (AU)", {"Twice"});
    }

    CQuorDoc& m_document;
    CSpreadsheetModel m_model;
};

TEST_F(CSpreadsheetBandsTest, CellsShowValuesOrFormulasByBand)
{
    // Rows: 0 titles, 1-3 molecules, 4-5 summaries, 6 the fit, 7 blank.
    // Columns: 0 labels, 1 "E (au)", 2 "Twice", 3 "Aq", 4 blank.
    ASSERT_EQ(m_model.rowCount(), 8);
    ASSERT_EQ(m_model.columnCount(), 5);
    struct Case
    {
        int row;
        int column;
        const char* value;
        const char* formula;
    };
    // A null value marks a coefficient that is left to the loop at the end. In formula mode a
    // molecule's cell shows only a rule of its own, so the cell with 7 shows =7 and those that
    // follow the column are empty. Totals adds -1.5, -0.5 and -2.0 to -4. A title with a space is
    // quoted before its rule, a plain one is not.
    const Case cases[] = {
        {0, 0, "Label", "Label"},
        {0, 1, "E (au)", "\"E (au)\"=@energy"},
        {0, 2, "Twice", "Twice=@energy*2"},
        {0, 4, "(invalid)", "(invalid)"},
        {1, 0, "M0001", "M0001"},
        {1, 1, "-1.50000000", ""},
        {1, 2, "-3.00000000", ""},
        {2, 1, "-0.500000000", ""},
        {3, 2, "7.00000000", "=7"},
        {1, 3, "Pending", ""},
        {1, 4, "(invalid)", "(invalid)"},
        {4, 0, "Totals", "Totals=@sum"},
        {4, 1, "-4.00000000", ""},
        // Summary rows are evaluated as the first molecule.
        {5, 1, "-1.50000000", ""},
        {5, 2, "5.00000000", "=5"},
        {5, 4, "(invalid)", "(invalid)"},
        {6, 0, "Fit1", "Fit1"},
        {6, 1, nullptr, "dependent"},
        {6, 2, nullptr, "independent"},
        {6, 3, nullptr, " "},
        {7, 0, "(invalid)", "(invalid)"},
        {7, 1, "(invalid)", "(invalid)"},
    };
    for (bool formulas : {false, true}) {
        m_model.SetShowFormulas(formulas);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.row << "," << c.column << " formulas " << formulas);
            const char* pExpected = formulas ? c.formula : c.value;
            if (pExpected != nullptr)
                EXPECT_EQ(Text(m_model, c.row, c.column), pExpected);
            // The text an editor starts from must be the text on display, in both modes, for cells
            // without a value too.
            EXPECT_EQ(m_model.data(m_model.index(c.row, c.column), Qt::EditRole),
                      m_model.data(m_model.index(c.row, c.column), Qt::DisplayRole));
        }
    }
    // The fit's coefficients in value mode come from the fit, not the roles.
    m_model.SetShowFormulas(false);
    // The numbers themselves are not fixed here. The test only excludes the two role words, which
    // belong to formula mode, and the texts of a failed formula.
    for (int column = 1; column <= 3; ++column) {
        const std::string text = Text(m_model, 6, column);
        EXPECT_NE(text, "dependent");
        EXPECT_NE(text, "independent");
        EXPECT_NE(text, "Bad formula");
        EXPECT_NE(text, "Function?");
    }
}

TEST_F(CSpreadsheetBandsTest, RowColoursFollowTheBandAndTheFocus)
{
    // One colour per row, across all its columns, the blank column included. Row 1 differs from
    // the other molecules because the fixture puts the first molecule in focus.
    const char* const byRow[] = {"170,170,170", "102,187,136", "136,221,170", "136,221,170",
                                 "238,153,153", "238,153,153", "153,153,238", "none"};
    for (int row = 0; row < m_model.rowCount(); ++row)
        for (int column = 0; column < m_model.columnCount(); ++column) {
            SCOPED_TRACE(testing::Message() << row << "," << column);
            EXPECT_EQ(ColourText(m_model.data(m_model.index(row, column), Qt::BackgroundRole)),
                      byRow[row]);
        }
    // The focus index counts molecules from 0, so 2 is row 3. The model gets no notice and must
    // look the focus up when it is asked for a colour.
    m_document.SetFocusIndex(2);
    EXPECT_EQ(ColourText(m_model.data(m_model.index(1, 0), Qt::BackgroundRole)), "136,221,170");
    EXPECT_EQ(ColourText(m_model.data(m_model.index(3, 4), Qt::BackgroundRole)), "102,187,136");
    m_document.SetFocusMolecule(nullptr, false);
    for (int row = 1; row <= 3; ++row)
        EXPECT_EQ(ColourText(m_model.data(m_model.index(row, 1), Qt::BackgroundRole)),
                  "136,221,170");
}

TEST_F(CSpreadsheetBandsTest, OnlyMoleculeLabelsCarryACheckBox)
{
    // Molecule index 1 belongs to table row 2, which is where the box below is.
    CMolecule& second = *m_document.GetMolecule(1);
    const QModelIndex box = m_model.index(2, 0);
    EXPECT_TRUE(m_model.flags(box) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(m_model.flags(box) & Qt::ItemIsEditable);
    EXPECT_EQ(m_model.data(box, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    QSignalSpy changed(&m_model, &QAbstractItemModel::dataChanged);
    // Whatever the value, the bit turns over; twice restores it.
    EXPECT_TRUE(m_model.setData(box, Qt::Unchecked, Qt::CheckStateRole));
    // The value passed in was Unchecked and the box was unchecked already, yet the molecule is now
    // selected: the call toggles and does not set.
    EXPECT_NE(second.TestModelBits(MODEL_SELECTED, 0), 0u);
    EXPECT_EQ(m_model.data(box, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(m_model.setData(box, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(second.TestModelBits(MODEL_SELECTED, 0), 0u);
    // The row keeps its colour: colour follows the focus alone.
    EXPECT_EQ(ColourText(m_model.data(box, Qt::BackgroundRole)), "136,221,170");
    changed.clear();
    // A value cell, the title row, a summary, the fit and the blank row are editable but have no
    // box. A check sent to them must be refused without a change signal, hence the count of 0
    // after the loop.
    for (const QModelIndex& other : {m_model.index(2, 1), m_model.index(0, 0), m_model.index(4, 0),
                                     m_model.index(6, 0), m_model.index(7, 0)}) {
        EXPECT_FALSE(m_model.flags(other) & Qt::ItemIsUserCheckable);
        EXPECT_TRUE(m_model.flags(other) & Qt::ItemIsEditable);
        EXPECT_FALSE(m_model.data(other, Qt::CheckStateRole).isValid());
        EXPECT_FALSE(m_model.setData(other, Qt::Checked, Qt::CheckStateRole));
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(m_model.setData(box, "x", Qt::ToolTipRole));
}

class CSpreadsheetEditTest : public CSpreadsheetModelTest
{
protected:
    // The sheet gets its column and summaries after the model exists, so these tests too depend on
    // a model that reads the current sheet.
    CSpreadsheetEditTest() : m_document(Document({-1.0, -2.0})), m_model(&m_document)
    {
        m_document.m_sheet.m_titles.SetRule("Mass", "=");
        m_document.m_sheet.m_labels.SetRule("S1", "=");
        m_document.m_sheet.m_labels.SetRule("S2", "=");
        AddFit(m_document, "Fit1", "Mass", {});
    }

    bool Edit(int row, int column, const char* text)
    {
        // Reading the text as Latin-1 makes each byte one character, so a test can type an
        // accented letter as a single escape. No role is given, which means the edit role.
        return m_model.setData(m_model.index(row, column), QString::fromLatin1(text));
    }

    CQuorDoc& m_document;
    CSpreadsheetModel m_model;
};

TEST_F(CSpreadsheetEditTest, MoleculeCellsStoreTheMoleculesOwnRules)
{
    // Rows: 0 titles, 1-2 molecules, 3-4 summaries, 5 the fit, 6 blank; column 2 is blank.
    struct Case
    {
        const char* typed;
        const char* rule;
    };
    // A number gets an equals sign, other text is quoted as well, and a formula is kept as typed.
    // The cases run on the same cell, so the empty text finds the rule of the case before and
    // removes it, leaving none instead of an empty one.
    const Case cases[] = {
        {"3.5", "=3.5"}, {"abc", "='abc'"}, {"=@energy*2", "=@energy*2"}, {"", "(none)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_TRUE(Edit(1, 1, c.typed));
        EXPECT_EQ(RuleOf(*m_document.GetMolecule(0), "Mass"), c.rule);
    }
    // Committing a value unchanged stores the number shown.
    EXPECT_TRUE(Edit(2, 1, "=@energy"));
    EXPECT_EQ(Text(m_model, 2, 1), "-2.00000000");
    // This is what an editor does when it is opened and closed without typing. The formula is
    // replaced by the constant on display, so the cell no longer follows the energy.
    EXPECT_TRUE(m_model.setData(m_model.index(2, 1), m_model.data(m_model.index(2, 1))));
    EXPECT_EQ(RuleOf(*m_document.GetMolecule(1), "Mass"), "=-2.00000000");
    // Typing into the blank column makes a column of its own.
    EXPECT_TRUE(Edit(2, 2, "4"));
    EXPECT_EQ(Titles(m_document), (std::vector<std::string>{"Mass", "Column 0"}));
    EXPECT_STREQ(m_document.m_sheet.m_titles.FindRule("Column 0"), "=");
    EXPECT_EQ(RuleOf(*m_document.GetMolecule(1), "Column 0"), "=4");
    EXPECT_EQ(m_model.columnCount(), 4);
}

TEST_F(CSpreadsheetEditTest, TextOutsideLatin1IsRefusedWithAWordNotStoredAsQuestionMarks)
{
    // An accented letter that Latin-1 has is accepted. It also leaves a known rule in the cell,
    // against which the refused texts below are compared.
    EXPECT_TRUE(Edit(1, 1, "caf\xe9"));
    EXPECT_EQ(RuleOf(*m_document.GetMolecule(0), "Mass"), "='caf\xe9'");
    for (const QString& typed : {QString::fromUtf8("\xe6\x95\xb0\xe6\x8d\xae"),
                                 QString::fromUtf8("\xe2\x82\xac 5")}) {
        SCOPED_TRACE(typed.toStdString());
        CQueuedAnswers answers;
        answers.Queue("OK");
        // One character outside Latin-1 refuses the whole entry, also when plain characters follow
        // it. The call returns false, the user gets one box, and the earlier rule stays.
        EXPECT_FALSE(m_model.setData(m_model.index(1, 1), typed));
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_NE(answers.Asked()[0].m_text.find("nothing was entered"), std::string::npos);
        EXPECT_EQ(RuleOf(*m_document.GetMolecule(0), "Mass"), "='caf\xe9'");
    }
}

TEST_F(CSpreadsheetEditTest, TitlesLabelsAndSummaryCellsEditTheSheet)
{
    // Cleared first, so that the bit tested below must come from the edit of the corner title.
    m_document.m_modified = 0;
    EXPECT_TRUE(Edit(0, 0, "Compound"));
    EXPECT_EQ(m_document.m_sheet.m_origin.m_key1, "Compound");
    EXPECT_EQ(m_document.m_modified & 0x800u, 0x800u);
    EXPECT_EQ(Text(m_model, 0, 0), "Compound");

    // The first and the last summary row, label and cell.
    EXPECT_TRUE(Edit(3, 0, "Top"));
    EXPECT_TRUE(Edit(4, 0, "Bottom"));
    EXPECT_EQ(Labels(m_document), (std::vector<std::string>{"Top", "Bottom"}));
    EXPECT_TRUE(Edit(3, 1, "2"));
    EXPECT_TRUE(Edit(4, 1, "=1+2"));
    // A summary cell's rule is stored under the column's title and the row's label. The rows were
    // renamed just before, so the rules are looked up by the new labels Top and Bottom.
    EXPECT_STREQ(m_document.m_sheet.m_calculator.FindCellRule("Mass", "Top"), "=2");
    EXPECT_STREQ(m_document.m_sheet.m_calculator.FindCellRule("Mass", "Bottom"), "=1+2");
    EXPECT_EQ(Text(m_model, 4, 1), "3.00000000");

    // Fit rows, the blank row and a summary row's blank column take nothing.
    const int calculatorCells = m_document.m_sheet.m_calculator.Count();
    // The result is true although nothing is stored, so a true from setData does not prove a
    // change. That is why the cell count, the titles, the labels and the fit's name are compared
    // afterwards.
    for (const auto& [row, column] : {std::pair{5, 0}, {5, 1}, {6, 0}, {6, 1}, {3, 2}})
        EXPECT_TRUE(Edit(row, column, "9"));
    EXPECT_EQ(m_document.m_sheet.m_calculator.Count(), calculatorCells);
    EXPECT_EQ(Titles(m_document), (std::vector<std::string>{"Mass"}));
    EXPECT_EQ(Labels(m_document), (std::vector<std::string>{"Top", "Bottom"}));
    EXPECT_EQ(m_document.m_charts.m_regressions.front()->GetName(), "Fit1");

    // A title typed into the blank column appends a column; a cleared title removes one.
    EXPECT_TRUE(Edit(0, 2, "Weight = 1"));
    EXPECT_EQ(Titles(m_document), (std::vector<std::string>{"Mass", "Weight"}));
    // The columns after a removed one move up, so Weight is now column 1. Clearing the label in
    // row 3 likewise removes Top and leaves Bottom as the first summary row.
    EXPECT_TRUE(Edit(0, 1, ""));
    EXPECT_EQ(Titles(m_document), (std::vector<std::string>{"Weight"}));
    EXPECT_TRUE(Edit(3, 0, ""));
    EXPECT_EQ(Labels(m_document), (std::vector<std::string>{"Bottom"}));
}

TEST_F(CSpreadsheetEditTest, ARenameToAnExistingLabelIsRefusedAndTheCellKeepsItsText)
{
    CQueuedAnswers answers;
    answers.Queue("OK");
    // The spaces around the text are dropped and case is ignored, so this collides with M0001; the
    // message quotes the trimmed text. The call still returns true, so the refusal shows only in
    // the box and in the unchanged label.
    EXPECT_TRUE(Edit(2, 0, " m0001 "));
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "A molecule \"m0001\" already exists in this document.\n");
    EXPECT_EQ(Text(m_model, 2, 0), "M0002");
    EXPECT_TRUE(Edit(2, 0, "Water"));
    EXPECT_EQ(MoleculeLabels(m_document), (std::vector<std::string>{"M0001", "Water"}));
}

// Columns whose cells read every row (a Boltzmann population, an energy
// relative to one molecule's, weights divided by their column's sum) are
// read in one pass, then something changes:
// the cells read next show the changed document, as a new model does.
class CSpreadsheetPassTest : public CSpreadsheetModelTest
{
protected:
    static std::vector<std::string> MoleculeCells(const CSpreadsheetModel& model)
    {
        // The list runs row by row and starts with the label, so with five titles entry 1 is the
        // first molecule's Boltz cell and entry 2 its Rel cell. The blank column is left out.
        std::vector<std::string> cells;
        const CQuorDoc& document = *model.GetDocument();
        for (int row = 1; row <= document.MoleculeCount(); ++row)
            for (int column = 0; column <= document.m_sheet.m_titles.Count(); ++column)
                cells.push_back(Text(model, row, column));
        return cells;
    }
};

TEST_F(CSpreadsheetPassTest, CellsReadAfterAChangeShowTheChangedDocument)
{
    using Change = void (*)(CQuorDoc&, CSpreadsheetModel&);
    struct Case
    {
        const char* change;
        Change apply;
    };
    // The cases differ in how much the model is told, from a full reset to nothing at all, and in
    // what changes: an energy, the set of molecules, a label or a rule. In each one the values
    // read before the change must not survive it.
    const Case cases[] = {
        {"an energy, then a refresh",
         [](CQuorDoc& document, CSpreadsheetModel& model) {
             document.GetMolecule(0)->m_geometry.m_energies = {-1.2};
             model.RefreshAll();
         }},
        {"an energy, then the event loop",
         [](CQuorDoc& document, CSpreadsheetModel&) {
             document.GetMolecule(2)->m_geometry.m_energies = {-0.9};
             // The model is not told of the new energy. Delivering the events already posted must
             // be enough for the next reading to be right.
             QCoreApplication::sendPostedEvents();
         }},
        {"an energy, then another cell typed",
         [](CQuorDoc& document, CSpreadsheetModel& model) {
             document.GetMolecule(1)->m_geometry.m_energies = {-1.1};
             // The edit is in row 1 but the energy changed in row 2, so a single typed cell must
             // also renew the columns that read other rows.
             EXPECT_TRUE(model.setData(model.index(1, 2), "=1"));
         }},
        {"a molecule added, then a reset",
         [](CQuorDoc& document, CSpreadsheetModel& model) {
             document.NewMolecule(-1, "", false)->m_geometry.m_energies = {-1.0002};
             model.Reset();
         }},
        {"a molecule added, nothing told",
         [](CQuorDoc& document, CSpreadsheetModel&) {
             // No call to the model follows, so it has to notice by itself that the document now
             // has a fourth molecule.
             document.NewMolecule(-1, "", false)->m_geometry.m_energies = {-1.0002};
         }},
        {"a molecule deleted, then a reset",
         [](CQuorDoc& document, CSpreadsheetModel& model) {
             document.DeleteMolecule(1, false);
             model.Reset();
         }},
        {"the reference molecule renamed in its label cell",
         [](CQuorDoc&, CSpreadsheetModel& model) {
             // The Rel column refers to this molecule by its label M0003, so the rename affects
             // the cells of other rows as well as the label itself.
             EXPECT_TRUE(model.setData(model.index(3, 0), "Other"));
         }},
        {"the population column's rule edited in its title cell",
         [](CQuorDoc&, CSpreadsheetModel& model) {
             EXPECT_TRUE(model.setData(model.index(0, 1), "Boltz=@boltzDist(1000)"));
         }},
        {"a molecule's own rule typed in a population cell",
         [](CQuorDoc&, CSpreadsheetModel& model) {
             EXPECT_TRUE(model.setData(model.index(2, 1), "=@boltzDist(500)"));
         }},
        {"a molecule's own rule typed in a cell that the weights' sum reads",
         [](CQuorDoc&, CSpreadsheetModel& model) {
             // The effect passes through two columns: E of row 2 goes from about -2626.55 to
             // -2626, which is still the smallest. The first molecule's distance from it shrinks
             // from about 1.05 to 0.5, so its weight W changes, then the sum of W, and with it Pop
             // in every row.
             EXPECT_TRUE(model.setData(model.index(2, 3), "=-2626"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        CQuorDoc& document = Document({-1.0, -1.0004, -0.9995});
        // The order of these calls fixes the column numbers used in the cases: Boltz is 1, Rel 2,
        // E 3, W 4 and Pop 5.
        document.m_sheet.m_titles.SetRule("Boltz", "=@boltzDist");
        document.m_sheet.m_titles.SetRule("Rel", "=@energy-@ref(@row(M0003),@energy)");
        document.m_sheet.m_titles.SetRule("E", "=@energy*2625.5");
        document.m_sheet.m_titles.SetRule("W", "=@exp(-(E-@min(E))/2.5)");
        document.m_sheet.m_titles.SetRule("Pop", "=W/@sum(W)");
        CSpreadsheetModel model(&document);
        const std::vector<std::string> before = MoleculeCells(model);
        // These two values show that the first reading really worked: Rel is -1.0 minus -0.9995,
        // which is -0.0005. Two lists of error texts could otherwise pass the comparisons below.
        ASSERT_EQ(before[1], "0.320886869");
        ASSERT_EQ(before[2], "-0.000500000000");
        c.apply(document, model);
        const std::vector<std::string> after = MoleculeCells(model);
        // The change must show in at least one cell; without this check a case that alters nothing
        // would agree with the new model and prove nothing.
        EXPECT_NE(after, before);
        // The new model has read nothing before, so it cannot hold an old value and serves as the
        // measure for the one under test.
        EXPECT_EQ(after, MoleculeCells(CSpreadsheetModel(&document)));
    }
}

} // namespace
