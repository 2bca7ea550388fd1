// The formula language's column cache: the same results as evaluating every
// cell afresh, and results of the document as it is once the cache is cleared.
#include "core/formula/FormulaEvaluator.h"
#include "core/sheet/ColumnCache.h"

#include "TestSheet.h"

#include <gtest/gtest.h>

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
    std::swap(sheet.m_molecules[0], sheet.m_molecules[2]);
    sheet.m_molecules[1]->SetPath("Y");
    sheet.m_molecules.push_back(std::make_unique<CMolecule>("M0005", "mol5"));
    sheet.m_molecules.back()->m_geometry.m_energies = {-76.0};
    EXPECT_EQ(sheet.Evaluate("=@row(M0003)").text, "1.00000000");
    EXPECT_EQ(sheet.Evaluate("=@row(y)").text, "2.00000000");
    EXPECT_EQ(sheet.Evaluate("=@row(M0001)").text, "3.00000000");
    const std::string fifth = sheet.Evaluate("=@boltzDist", 5).text;
    sheet.m_pCache = nullptr;
    EXPECT_EQ(fifth, sheet.Evaluate("=@boltzDist", 5).text);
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
}
