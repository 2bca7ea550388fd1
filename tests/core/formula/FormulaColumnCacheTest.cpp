// The formula language's column cache: the same results as evaluating every
// cell afresh, and results of the document as it is once the cache is
// cleared; label columns kept through an evaluation, so that a normalised
// column of a usual sheet stays inside the work budget.
#include "core/formula/FormulaEvaluator.h"
#include "core/sheet/ColumnCache.h"

#include "TestSheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Four molecules with energies and solvation energies, a grouping column and
// one entry name given twice (in other case).
CTestSheet FourMolecules()
{
    CTestSheet sheet(4);
    const double energies[] = {-76.0, -76.0005, -75.9990, -76.0002};
    for (size_t i = 0; i < 4; ++i) {
        CMolecule& molecule = *sheet.m_molecules[i];
        molecule.m_geometry.m_energies = {energies[i]};
        const double solvation = -0.5 * static_cast<double>(i);
        molecule.m_properties.SetValues("SOLV_CORRECTION", 1, 1, &solvation);
    }
    sheet.m_sheet.m_titles.SetRule("Group", "=@row>2");
    sheet.m_sheet.m_titles.SetRule("e", "=@energy*2625.5");
    sheet.m_sheet.m_titles.SetRule("rel", "=e-@min(e)");
    sheet.m_sheet.m_titles.SetRule("w", "=@exp(-rel/2.5)");
    sheet.m_sheet.m_titles.SetRule("Col", "=w");
    sheet.m_molecules[3]->SetPath("m0002");
    return sheet;
}

// Rules whose cells read every row: populations, averages, rows by name.
const char* const kColumnRules[] = {
    "=@boltzDist",
    "=@boltzDist(350)",
    "=@boltzDist(350.0000000001)",
    "=@boltzDistAq",
    "=@boltzDistAq(350)",
    "=@boltzAvg(@energy)",
    "=@boltzAvgAq(@row)",
    "=@boltzDist(298.15,Group)",
    "=@energy-@ref(@row(M0003),@energy)",
    "=@ref(M0004,@energy)",
    "=@row(M0002)",
    "=@row(m0004)",
    "=@row(M0009)",
    "=@lastrc(M0003)",
    "=@boltzDist+@boltzDistAq(350)",
    "=w/@sum(w)",
    "=@sum(w)+@avg(rel)+@max(e)+@num(e)+@stdev(w)",
    "=@corr(rel)",
    "=@boltzAvg(rel)",
};

std::vector<std::string> AllCells(const CTestSheet& sheet)
{
    std::vector<std::string> cells;
    for (const char* rule : kColumnRules)
        for (int row = 1; row <= sheet.SheetRowCount(); ++row) {
            const CTestSheet::CResult result = sheet.Evaluate(rule, row);
            cells.push_back(std::string(rule) + " row " + std::to_string(row) + ": " +
                            std::to_string(result.code) + " " + result.text);
        }
    return cells;
}

} // namespace

TEST(CFormulaColumnCache, OnePassThroughACacheGivesEveryCellsOwnResult)
{
    CTestSheet sheet = FourMolecules();
    const std::vector<std::string> afresh = AllCells(sheet);
    CColumnCache cache;
    sheet.m_pCache = &cache;
    EXPECT_EQ(AllCells(sheet), afresh);
    EXPECT_FALSE(cache.IsEmpty());
    // Read again from what the cache kept.
    EXPECT_EQ(AllCells(sheet), afresh);
}

TEST(CFormulaColumnCache, AMoleculeWithoutAnEnergyKeepsTheColumnPending)
{
    CTestSheet sheet = FourMolecules();
    sheet.m_molecules[2]->m_geometry.m_energies.clear();
    CColumnCache cache;
    sheet.m_pCache = &cache;
    for (int row = 1; row <= 4; ++row)
        EXPECT_EQ(sheet.Evaluate("=@boltzDist", row).code, P_PENDING);
    sheet.m_molecules[2]->m_geometry.m_energies = {-76.0};
    EXPECT_EQ(sheet.Evaluate("=@boltzDist", 3).code, P_OK);
}

TEST(CFormulaColumnCache, ChangesShowOnceTheOwnerClearsTheCache)
{
    struct Case
    {
        const char* change;
        void (*apply)(CTestSheet& sheet);
    };
    const Case cases[] = {
        {"an energy",
         [](CTestSheet& sheet) { sheet.m_molecules[0]->m_geometry.m_energies = {-76.01}; }},
        {"a solvation energy",
         [](CTestSheet& sheet) {
             const double solvation = -3.0;
             sheet.m_molecules[1]->m_properties.SetValues("SOLV_CORRECTION", 1, 1, &solvation);
         }},
        {"a molecule added",
         [](CTestSheet& sheet) {
             sheet.m_molecules.push_back(std::make_unique<CMolecule>("M0005", "mol5"));
             sheet.m_molecules.back()->m_geometry.m_energies = {-76.002};
             const double solvation = 0.0;
             sheet.m_molecules.back()->m_properties.SetValues("SOLV_CORRECTION", 1, 1, &solvation);
         }},
        {"a molecule removed",
         [](CTestSheet& sheet) { sheet.m_molecules.erase(sheet.m_molecules.begin()); }},
        {"molecules swapped",
         [](CTestSheet& sheet) { std::swap(sheet.m_molecules[1], sheet.m_molecules[2]); }},
        {"a molecule renamed", [](CTestSheet& sheet) { sheet.m_molecules[1]->SetPath("X"); }},
        {"a grouping rule",
         [](CTestSheet& sheet) { sheet.m_sheet.m_titles.SetRule("Group", "=@row>1"); }},
        {"a molecule's own rule of a label that a column reads",
         [](CTestSheet& sheet) { sheet.SetOwnRule(2, "e", "=-199560"); }},
        {"a column rule that a column reads",
         [](CTestSheet& sheet) { sheet.m_sheet.m_titles.SetRule("w", "=@exp(-rel/3)"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        CTestSheet sheet = FourMolecules();
        CColumnCache cache;
        sheet.m_pCache = &cache;
        const std::vector<std::string> before = AllCells(sheet);
        c.apply(sheet);
        cache.Clear();
        const std::vector<std::string> after = AllCells(sheet);
        sheet.m_pCache = nullptr;
        EXPECT_EQ(after, AllCells(sheet));
        EXPECT_NE(after, before);
    }
}

TEST(CFormulaColumnCache, RowsOfNamesAndPopulationsFollowTheRowsBeforeAnyClear)
{
    // What a cache cannot have missed: a row that no longer holds its name,
    // a name it never saw, populations for another number of rows.
    CTestSheet sheet = FourMolecules();
    CColumnCache cache;
    sheet.m_pCache = &cache;
    EXPECT_EQ(sheet.Evaluate("=@row(M0003)").text, "3.00000000");
    EXPECT_EQ(sheet.Evaluate("=@boltzDist", 4).code, P_OK);
    EXPECT_EQ(sheet.Evaluate("=w/@sum(w)", 4).code, P_OK);
    std::swap(sheet.m_molecules[0], sheet.m_molecules[2]);
    sheet.m_molecules[1]->SetPath("Y");
    sheet.m_molecules.push_back(std::make_unique<CMolecule>("M0005", "mol5"));
    sheet.m_molecules.back()->m_geometry.m_energies = {-76.0};
    EXPECT_EQ(sheet.Evaluate("=@row(M0003)").text, "1.00000000");
    EXPECT_EQ(sheet.Evaluate("=@row(y)").text, "2.00000000");
    EXPECT_EQ(sheet.Evaluate("=@row(M0001)").text, "3.00000000");
    const std::string fifth = sheet.Evaluate("=@boltzDist", 5).text;
    const std::string normalised = sheet.Evaluate("=w/@sum(w)", 5).text;
    sheet.m_pCache = nullptr;
    EXPECT_EQ(fifth, sheet.Evaluate("=@boltzDist", 5).text);
    EXPECT_EQ(normalised, sheet.Evaluate("=w/@sum(w)", 5).text);
}

TEST(CFormulaColumnCache, AKeptColumnAnswersOnlyWhereItWasWorkedOut)
{
    // One cache through every step in turn: each step's result is the one
    // of an evaluation afresh, whatever the steps before it kept.
    CTestSheet sheet(3);
    CCellList& titles = sheet.m_sheet.m_titles;
    // q reads p of row 2; p of row 1 sums q, so q seen from inside p is
    // recursive and seen from outside is not.
    titles.SetRule("p", "=@row");
    titles.SetRule("q", "=@ref(2,p)");
    sheet.SetOwnRule(1, "p", "=@sum(q)");
    titles.SetRule("cc", "=@col");
    titles.SetRule("A", "=@row");
    titles.SetRule("B", "=@row*10");
    titles.SetRule("s", "=@sum");
    // A chain of labels that nests just inside the limit from a cell's top level.
    const int chain = 250;
    for (int i = 0; i < chain; ++i)
        titles.SetRule("L" + std::to_string(i), "=L" + std::to_string(i + 1));
    titles.SetRule("L" + std::to_string(chain), "=@row");
    const std::string open(10, '(');
    const std::string close(10, ')');
    struct Step
    {
        const char* what;
        std::string rule;
        const char* column;
        int columnNumber;
        int code;
        const char* text;
    };
    const Step steps[] = {
        // The sums nest as deeply as the one inside p.
        {"outside p", "=(@sum(q))", "A", 1, P_OK, "6.00000000"},
        {"inside p", "=p", "A", 1, P_RECURSIVE, "Recursive!"},
        {"outside p again", "=(@sum(q))+0", "A", 1, P_OK, "6.00000000"},
        {"column 1", "=@sum(cc)", "A", 1, P_OK, "3.00000000"},
        {"column 2", "=@sum(cc)", "A", 2, P_OK, "6.00000000"},
        {"column A", "=@sum(s)", "A", 1, P_OK, "18.0000000"},
        {"column B", "=@sum(s)", "B", 1, P_OK, "180.000000"},
        {"column B itself", "=@sum", "B", 1, P_OK, "60.0000000"},
        {"a shallow chain", "=@sum(L0)", "A", 1, P_OK, "6.00000000"},
        {"the chain nested deeper", "=" + open + "@sum(L0)" + close, "A", 1, P_SYNTAX,
         "Bad formula"},
    };
    CColumnCache cache;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (CColumnCache* pCache : {&cache, static_cast<CColumnCache*>(nullptr)}) {
            sheet.m_pCache = pCache;
            const CTestSheet::CResult result =
                sheet.Evaluate(step.rule, 1, step.column, step.columnNumber);
            EXPECT_EQ(result.code, step.code);
            EXPECT_EQ(result.text, step.text);
        }
    }
    EXPECT_FALSE(cache.IsEmpty());
}

// A conformer sheet: energies a tenth apart, the energies relative to the
// lowest, their weights and the weights normalised by their sum, and the
// energies normalised by theirs, summed.
CTestSheet NormalisedColumns(int rows)
{
    CTestSheet sheet(rows);
    CCellList& titles = sheet.m_sheet.m_titles;
    titles.SetRule("e", "=@row*0.1");
    titles.SetRule("rel", "=e-@min(e)");
    titles.SetRule("w", "=@exp(-rel/0.6)");
    titles.SetRule("pop", "=w/@sum(w)");
    titles.SetRule("frac", "=e/@sum(e)");
    titles.SetRule("total", "=@sum(frac)");
    return sheet;
}

// pop of the row as the rules above compute it, in the same order.
double Population(int rows, int row)
{
    const auto weight = [](int r) { return std::exp(-(r * 0.1 - 0.1) / 0.6); };
    double sum = 0.0;
    for (int r = 1; r <= rows; ++r)
        sum += weight(r);
    return weight(row) / sum;
}

TEST(CFormulaColumnCache, NormalisedColumnsOfLargeSheetsStayInsideTheBudget)
{
    // A label's column read inside another label's rule is worked out once
    // per evaluation, not once per row that reads it: no "Breaker!".
    for (const int rows : {100, 1000, 2000, 20000}) {
        CTestSheet sheet = NormalisedColumns(rows);
        CColumnCache cache;
        for (CColumnCache* pCache : {static_cast<CColumnCache*>(nullptr), &cache}) {
            SCOPED_TRACE(std::to_string(rows) + (pCache != nullptr ? " rows, a cache" : " rows"));
            sheet.m_pCache = pCache;
            for (const int row : {1, rows}) {
                const CTestSheet::CResult pop = sheet.Evaluate("=pop", row);
                ASSERT_EQ(pop.code, P_OK) << pop.text;
                EXPECT_DOUBLE_EQ(pop.value.GetNumber(), Population(rows, row));
            }
            const CTestSheet::CResult total = sheet.Evaluate("=total", rows / 2);
            ASSERT_EQ(total.code, P_OK) << total.text;
            EXPECT_NEAR(total.value.GetNumber(), 1.0, 1e-12);
        }
    }
    EXPECT_NEAR(Population(1000, 1), 0.1535, 5e-5);
}

TEST(CFormulaColumnCache, AWholeNormalisedColumnInOnePass)
{
    const int rows = 1000;
    CTestSheet sheet = NormalisedColumns(rows);
    CColumnCache cache;
    sheet.m_pCache = &cache;
    double sum = 0.0;
    for (int row = 1; row <= rows; ++row) {
        const CTestSheet::CResult cell = sheet.Evaluate("=w/@sum(w)", row, "pop");
        ASSERT_EQ(cell.code, P_OK) << "row " << row << ": " << cell.text;
        EXPECT_DOUBLE_EQ(cell.value.GetNumber(), Population(rows, row));
        sum += cell.value.GetNumber();
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
}

TEST(CFormulaColumnCache, AnEditedCellShowsInTheColumnsThatReadItOnceCleared)
{
    // A cell of the energy column given its own rule, as the spreadsheet
    // stores an edit, then the pass cache cleared as its owner does.
    const int rows = 50;
    CTestSheet sheet = NormalisedColumns(rows);
    CColumnCache cache;
    sheet.m_pCache = &cache;
    const std::string before = sheet.Evaluate("=pop", 7).text;
    ASSERT_EQ(before, sheet.Evaluate("=pop", 7).text);
    sheet.SetOwnRule(1, "e", "=2");
    cache.Clear();
    const CTestSheet::CResult after = sheet.Evaluate("=pop", 7);
    EXPECT_NE(after.text, before);
    sheet.m_pCache = nullptr;
    EXPECT_EQ(after.text, sheet.Evaluate("=pop", 7).text);
    // The lowest energy is now row 2's: row 1 holds 2, rows 2.. hold 0.2 ...
    EXPECT_DOUBLE_EQ(sheet.Evaluate("=rel", 1).value.GetNumber(), 2 - 0.2);
}

TEST(CFormulaColumnCache, AnEvaluatorUsedAgainReadsTheDocumentAgain)
{
    // Without a document cache an evaluation keeps its columns for itself
    // alone: the next one, by the same evaluator, sees the edit.
    CTestSheet sheet = NormalisedColumns(5);
    CFormulaEvaluator evaluator;
    std::string before;
    ASSERT_EQ(evaluator.EvaluateText(&sheet, 1, 1, "Col", "=@sum(e)", before), P_OK);
    EXPECT_EQ(before, "1.50000000");
    sheet.SetOwnRule(2, "e", "=10");
    std::string after;
    ASSERT_EQ(evaluator.EvaluateText(&sheet, 1, 1, "Col", "=@sum(e)", after), P_OK);
    EXPECT_EQ(after, "11.3000000");
}

TEST(CFormulaColumnCache, AnEvaluatorUsedAgainKeysItsColumnsByTheNewCell)
{
    // One evaluator through one cache for cells of other columns, column
    // labels and row counts: a column kept for one cell is never another's.
    CTestSheet three(3);
    CTestSheet five(5);
    for (CTestSheet* pSheet : {&three, &five}) {
        pSheet->m_sheet.m_titles.SetRule("cc", "=@col");
        pSheet->m_sheet.m_titles.SetRule("A", "=@row");
        pSheet->m_sheet.m_titles.SetRule("B", "=@row*10");
    }
    struct Cell
    {
        const CTestSheet* pSheet;
        int column;
        const char* label;
        const char* rule;
        const char* text;
    };
    const Cell cells[] = {
        {&three, 1, "A", "=@sum(cc)", "3.00000000"},
        {&three, 2, "A", "=@sum(cc)", "6.00000000"},
        {&three, 1, "A", "=@sum", "6.00000000"},
        {&three, 1, "B", "=@sum", "60.0000000"},
        {&three, 1, "B", "=@sum(B)+@sum", "120.000000"},
        {&five, 1, "B", "=@sum", "150.000000"},
        {&five, 2, "A", "=@sum(cc)", "10.0000000"},
    };
    CColumnCache cache;
    three.m_pCache = &cache;
    five.m_pCache = &cache;
    CFormulaEvaluator evaluator;
    for (const Cell& cell : cells) {
        SCOPED_TRACE(std::string(cell.label) + " " + cell.rule);
        std::string text;
        EXPECT_EQ(evaluator.EvaluateText(cell.pSheet, 1, cell.column, cell.label, cell.rule, text),
                  P_OK);
        EXPECT_EQ(text, cell.text);
    }
}

TEST(CFormulaColumnCache, KeepsWhatItWasGivenUntilCleared)
{
    CColumnCache cache;
    EXPECT_TRUE(cache.IsEmpty());
    EXPECT_EQ(cache.FindNumbers("a"), nullptr);
    cache.KeepNumbers("a", {1.0, 2.0});
    cache.KeepNumbers("b", {3.0});
    cache.KeepNumbers("a", {4.0});
    ASSERT_NE(cache.FindNumbers("a"), nullptr);
    EXPECT_EQ(*cache.FindNumbers("a"), std::vector<double>{4.0});
    EXPECT_FALSE(cache.HasRowIndex());
    cache.KeepRowIndex({{"M0001", 1}, {"M0002", 2}});
    EXPECT_TRUE(cache.HasRowIndex());
    EXPECT_EQ(cache.FindRow("M0002"), 2);
    EXPECT_EQ(cache.FindRow("M0003"), 0);
    cache.Clear();
    EXPECT_TRUE(cache.IsEmpty());
    EXPECT_FALSE(cache.HasRowIndex());
    EXPECT_EQ(cache.FindNumbers("b"), nullptr);
    EXPECT_EQ(cache.FindRow("M0002"), 0);
    // A column once kept stays in place: a reader may hold it.
    CKeptColumn first{P_OK, {1.0, 2.0}, 3};
    const CKeptColumn* pKept = cache.KeepColumn("c", std::move(first));
    ASSERT_NE(pKept, nullptr);
    EXPECT_FALSE(cache.IsEmpty());
    CKeptColumn second{P_DOMAIN, {}, 1};
    EXPECT_EQ(cache.KeepColumn("c", std::move(second)), pKept);
    EXPECT_EQ(cache.FindColumn("c"), pKept);
    EXPECT_EQ(pKept->numbers, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(pKept->read, 3u);
    EXPECT_EQ(cache.FindColumn("d"), nullptr);
    cache.Clear();
    EXPECT_TRUE(cache.IsEmpty());
    EXPECT_EQ(cache.FindColumn("c"), nullptr);
}

// Counts the rows an evaluation visits, to tell work done from an answer
// given at once.
class CCountingSheet : public CTestSheet
{
public:
    using CTestSheet::CTestSheet;
    CMolecule* SheetRowMolecule(int index) const override
    {
        ++m_visits;
        return CTestSheet::SheetRowMolecule(index);
    }
    mutable long m_visits = 0;
};

TEST(CFormulaColumnCache, ACellThatSpentTheBudgetAnswersAtOnceForItsColumnUntilCleared)
{
    CCountingSheet sheet(1000);
    CColumnCache cache;
    sheet.m_pCache = &cache;
    const std::string runaway = "=@sum(@sum(@sum(@row)))";
    const auto evaluate = [&](const std::string& rule, int row, int column) {
        sheet.m_visits = 0;
        return sheet.Evaluate(rule, row, "Col" + std::to_string(column), column);
    };
    // The first cell pays for the whole budget.
    EXPECT_EQ(evaluate(runaway, 1, 1).text, "Breaker!");
    EXPECT_GT(sheet.m_visits, 1000);
    // The rest of its column answers at once.
    for (const int row : {2, 3, 1000}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(evaluate(runaway, row, 1).text, "Breaker!");
        EXPECT_LE(sheet.m_visits, 1);
    }
    // Another rule of the same column, and the same rule in another column,
    // are worked out as ever.
    const CTestSheet::CResult other = evaluate("=@sum(@row)", 2, 1);
    EXPECT_EQ(other.code, P_OK) << other.text;
    EXPECT_EQ(evaluate(runaway, 2, 2).text, "Breaker!");
    EXPECT_GT(sheet.m_visits, 1000);
    // A new pass works the column out afresh: with ten rows it fits.
    cache.Clear();
    sheet.m_molecules.resize(10);
    const CTestSheet::CResult small = evaluate(runaway, 2, 1);
    EXPECT_EQ(small.code, P_OK) << small.text;
    EXPECT_EQ(small.value.GetNumber(), 55.0 * 10 * 10);
}

namespace {

// Three rows with numbers of their own, a column of each kind of operand.
CTestSheet ReadingsSheet()
{
    CTestSheet sheet(3);
    sheet.SetOwnRule(1, "x", "=1.5");
    sheet.SetOwnRule(2, "x", "=-4");
    sheet.SetOwnRule(3, "x", "=2.25e1");
    sheet.m_sheet.m_titles.SetRule("a", "=2");
    sheet.m_sheet.m_titles.SetRule("y", "=x*3-a");
    sheet.m_sheet.m_titles.SetRule("n", "=@ABS(x)+@\"hart2kcal\"");
    sheet.m_sheet.m_titles.SetRule("t", "='text'");
    return sheet;
}

// Each row's code and text of the rule, evaluated by fresh evaluators as the
// spreadsheet makes them.
std::vector<std::string> RowResults(const CTestSheet& sheet, const std::string& rule)
{
    std::vector<std::string> results;
    for (int row = 1; row <= sheet.SheetRowCount(); ++row) {
        const CTestSheet::CResult result = sheet.Evaluate(rule, row);
        results.push_back(std::to_string(result.code) + " " + result.text);
    }
    return results;
}

} // namespace

// What a pass keeps of its rule texts (numbers, functions, whether a rule is
// one number) answers as reading the text again does: for every kind of
// operand, for texts that fail part way, and read again from what was kept.
TEST(CFormulaColumnCache, RulesReadThroughAPassAnswerAsTheyDoAlone)
{
    const std::string deep = "=" + std::string(300, '(') + "1" + std::string(300, ')');
    const std::vector<std::string> rules = {
        "=2.5",
        "=-2.5",
        "=.5e-2*x",
        "=1e3+x",
        "=+3",
        "=0x10",
        "=12345678901234567890*x",
        "=1e400",
        "=1.5.5",
        "=1e",
        "=1e+",
        "=--x",
        "=x^2^0.5",
        "=x<2?x:a",
        "=x==1.5||a>1",
        "=@abs(x)",
        "=@ABS(x)+@Abs(-x)",
        "=@\"abs\"(x)",
        "=@\"abs",
        "=@hart2kj*y",
        "=@nosuch(x)",
        "=@abs",
        "=@",
        "=@1",
        "=n*2",
        "=y+n",
        "='a'+t",
        "=t+1",
        "=x+",
        "=(x",
        "=x)",
        "=@row",
        "=@ref(2,x)+@ref(M0003,y)",
        "=@sum(x)+@avg(y)",
        "=@sqrt(x)",
        "=@ln(-x)",
        "=x/0",
        "=@" + std::string(40, 'a') + "(x)",
        deep,
        "=",
        "",
        "x",
    };
    const CTestSheet sheet = ReadingsSheet();
    std::vector<std::vector<std::string>> alone;
    for (const std::string& rule : rules)
        alone.push_back(RowResults(sheet, rule));
    CTestSheet passSheet = ReadingsSheet();
    CColumnCache cache;
    passSheet.m_pCache = &cache;
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < rules.size(); ++i) {
            SCOPED_TRACE(rules[i].substr(0, 40) + " round " + std::to_string(round));
            EXPECT_EQ(RowResults(passSheet, rules[i]), alone[i]);
        }
    }
}

// A caller hands its rule in one string written over cell after cell, and a
// rule of a list may be written over in place: the same place then holds
// another text, also one of the same length whose middle and last bytes are
// the same, and what was read in the old text does not answer for the new.
TEST(CFormulaColumnCache, AnotherTextInThePlaceOfARuleIsReadAsItIs)
{
    const std::pair<const char*, const char*> pairs[] = {
        {"=2.5*x", "=7.5*x"},     // numbers
        {"=@abs(x)", "=@lbs(x)"}, // a function and no function
        {"=@abs(x)", "=@exp(x)"}, // two functions
        {"=12.5", "=x2+5"},       // one number and a sum
        {"=1+x*2", "=3-x*2"},
    };
    CTestSheet sheet = ReadingsSheet();
    CColumnCache cache;
    sheet.m_pCache = &cache;
    CTestSheet alone = ReadingsSheet();
    alone.SetOwnRule(1, "x2", "=0.5");
    sheet.SetOwnRule(1, "x2", "=0.5");
    std::string rule;
    rule.reserve(64);
    const char* pPlace = rule.data();
    for (const auto& [first, second] : pairs) {
        for (const char* text : {first, second, first}) {
            SCOPED_TRACE(text);
            rule.assign(text);
            ASSERT_EQ(rule.data(), pPlace);
            CFormulaEvaluator evaluator;
            std::string shown;
            CValue value;
            const int code = evaluator.Evaluate(&sheet, 1, 1, "Col", rule, shown, value);
            const CTestSheet::CResult expected = alone.Evaluate(text);
            EXPECT_EQ(code, expected.code);
            EXPECT_EQ(shown, expected.text);
        }
        // The same texts as a label's rule written over in the list.
        for (const char* text : {first, second, first}) {
            SCOPED_TRACE(std::string("label ") + text);
            sheet.m_sheet.m_titles.SetRule("z", text);
            alone.m_sheet.m_titles.SetRule("z", text);
            EXPECT_EQ(RowResults(sheet, "=z"), RowResults(alone, "=z"));
        }
    }
}

// One text in the rules of several cells, of a column and given as a cell's
// own rule, each read for its own row through one pass.
TEST(CFormulaColumnCache, EqualRulesInDifferentCellsReadTheirOwnRows)
{
    CTestSheet sheet = ReadingsSheet();
    sheet.SetOwnRule(1, "z", "=x*10+@abs(a)");
    sheet.SetOwnRule(3, "z", "=x*10+@abs(a)");
    sheet.m_sheet.m_titles.SetRule("z", "=x*10+@abs(a)");
    sheet.m_sheet.m_titles.SetRule("w", "=x*10+@abs(a)");
    CColumnCache cache;
    sheet.m_pCache = &cache;
    const std::vector<std::string> expected = {"0 17.0000000", "0 -38.0000000", "0 227.000000"};
    for (const char* rule : {"=z", "=w", "=x*10+@abs(a)", "=z"}) {
        SCOPED_TRACE(rule);
        EXPECT_EQ(RowResults(sheet, rule), expected);
    }
    EXPECT_EQ(sheet.Evaluate("=z+w-x*20", 2).text, "4.00000000");
}
