/*
 * Checks in-memory editing of the two containers behind a sheet. CCellList holds cells of key,
 * optional second key and rule; cells whose keys match without regard to case share one rule, so
 * an edit of one cell reaches the others. CDataMatrix holds doubles in a single row-by-row array
 * and answers reads outside it with m_missing. The tests make a series of edits on one object, so
 * later expectations depend on the steps before them.
 */
#include "core/sheet/CellList.h"
#include "core/sheet/DataMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Builds a list from key and rule pairs in the given order, so the tests can address the cells by
// index.
CCellList ListOf(const std::vector<std::pair<std::string, std::string>>& cells)
{
    CCellList list;
    list.SetStreamName("Titles");
    for (const auto& [key, rule] : cells)
        list.SetOrRemoveRule(key, rule);
    return list;
}

TEST(CCellList, SetRuleAppendsACellAndDefinesEveryCellOfTheKey)
{
    CCellList list;
    // A new key with an empty rule has nothing to inherit and gets the bare "=".
    EXPECT_EQ(list.SetRule("mass", ""), 1);
    EXPECT_STREQ(list.GetRule(0), "=");
    // The key matches "mass" despite its case, so the call appends a second cell and rewrites the
    // first cell's rule too. Each cell keeps its own spelling of the key.
    EXPECT_EQ(list.SetRule("MASS", "=2"), 2);
    EXPECT_STREQ(list.GetKey(0), "mass");
    EXPECT_STREQ(list.GetKey(1), "MASS");
    EXPECT_STREQ(list.GetRule(0), "=2");
    EXPECT_STREQ(list.GetRule(1), "=2");
    // An empty rule takes the key's existing one.
    EXPECT_EQ(list.SetRule("Mass", ""), 3);
    EXPECT_STREQ(list.GetRule(2), "=2");
}

TEST(CCellList, IndexEditsActOnEveryCellOfTheKey)
{
    CCellList list = ListOf({{"a", "=1"}, {"b", "=2"}, {"c", "=3"}});
    ASSERT_EQ(list.Count(), 3);
    // Renaming to a key others carry gives them the renamed cell's rule.
    EXPECT_TRUE(list.RenameAt(0, "C"));
    EXPECT_STREQ(list.GetRule(2), "=1");
    // Cell 1 becomes the third one with this key, so "=9" now reaches all three indexes.
    EXPECT_TRUE(list.SetKeyAndRuleAt(1, "c", "=9"));
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(list.GetRule(i), "=9") << i;
    EXPECT_TRUE(list.SetRuleAt(2, "=4"));
    EXPECT_STREQ(list.GetRule(0), "=4");
    EXPECT_EQ(list.IndexOf("C"), 0);
    // Removal differs from the rule edits: three cells share the key, yet RemoveAt and RemoveKey
    // together leave one, so each takes a single cell.
    EXPECT_TRUE(list.RemoveAt(0));
    EXPECT_TRUE(list.RemoveKey("c"));
    EXPECT_EQ(list.Count(), 1);
    // With one cell left, 1 is the first index past the end and -1 the one before the start. The
    // edits must refuse both.
    for (int bad : {-1, 1}) {
        EXPECT_FALSE(list.RemoveAt(bad));
        EXPECT_FALSE(list.RenameAt(bad, "x"));
        EXPECT_FALSE(list.SetRuleAt(bad, "=1"));
        EXPECT_FALSE(list.SetKeyAndRuleAt(bad, "x", "=1"));
    }
    EXPECT_FALSE(list.RemoveKey("zz"));
    EXPECT_EQ(list.IndexOf("zz"), -1);
}

TEST(CCellList, CellsKeyedByTwoTextsAreCopiedOnlyToFreeTargets)
{
    CCellList calculator;
    // The arguments are column, label and rule, and a cell is identified by both texts together.
    // The same column can therefore hold different rules for different labels.
    EXPECT_TRUE(calculator.SetCellRule("Col", "Row", "=1"));
    EXPECT_TRUE(calculator.SetCellRule("Col", "Other", "=2"));
    EXPECT_STREQ(calculator.FindCellRule("col", "ROW"), "=1");
    EXPECT_STREQ(calculator.GetKey2(1), "Other");
    // New column name, same label.
    EXPECT_TRUE(calculator.CopyCellRuleKey1("Row", "Col", "New"));
    EXPECT_STREQ(calculator.FindCellRule("New", "Row"), "=1");
    EXPECT_FALSE(calculator.CopyCellRuleKey1("Row", "Col", "New"));
    EXPECT_FALSE(calculator.CopyCellRuleKey1("Missing", "Col", "New"));
    // New label, same column.
    EXPECT_TRUE(calculator.CopyCellRuleKey2("Other", "Third", "Col"));
    EXPECT_STREQ(calculator.FindCellRule("Col", "Third"), "=2");
    EXPECT_FALSE(calculator.CopyCellRuleKey2("Other", "Row", "Col"));
    // An empty rule removes the cell. The repeated call returns false because nothing is left to
    // remove.
    EXPECT_TRUE(calculator.SetCellRule("Col", "Row", ""));
    EXPECT_EQ(calculator.FindCellRule("Col", "Row"), nullptr);
    EXPECT_FALSE(calculator.SetCellRule("Col", "Row", ""));

    CCellList rules;
    rules.SetOrRemoveRule("old", "=5");
    EXPECT_TRUE(rules.CopyRule("old", "new"));
    EXPECT_STREQ(rules.FindRule("new"), "=5");
    EXPECT_FALSE(rules.CopyRule("old", "new"));
    EXPECT_FALSE(rules.CopyRule("none", "other"));
}

TEST(CDataMatrix, SizesClearsAndReadsMissingOutside)
{
    CDataMatrix matrix;
    EXPECT_EQ(matrix.Size(), 0);
    // A matrix without values answers with m_missing, which starts as 1.0.
    EXPECT_EQ(matrix.GetValue(0), 1.0);
    double* pValues = matrix.SetSize(5);
    for (int i = 0; i < 5; ++i)
        pValues[i] = i;
    // A single size makes one row, so five values give five columns.
    EXPECT_EQ(matrix.Rows(), 1);
    EXPECT_EQ(matrix.Columns(), 5);
    matrix.m_missing = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(matrix.GetValue(5)));
    EXPECT_TRUE(std::isnan(matrix.GetValue(-1)));
    EXPECT_EQ(matrix.GetValue(4), 4.0);
    matrix.m_name = "kept";
    // Clear drops the values and puts m_missing back to 1.0, but leaves the name alone.
    matrix.Clear();
    EXPECT_EQ(matrix.Size(), 0);
    EXPECT_EQ(matrix.m_missing, 1.0);
    EXPECT_EQ(matrix.m_name, "kept");
    pValues = matrix.SetSize(2, 3);
    EXPECT_EQ(matrix.Size(), 6);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double row[] = {nan, 3, -1, nan, nan, nan};
    for (int i = 0; i < 6; ++i)
        pValues[i] = row[i];
    double lo = 0, hi = 0;
    // NaN values are passed over, so row 0 with NaN, 3 and -1 spans -1 to 3. Row 1 holds nothing
    // but NaN and falls back to the range 0 to 1.
    matrix.GetRowRange(0, lo, hi);
    EXPECT_EQ(lo, -1.0);
    EXPECT_EQ(hi, 3.0);
    matrix.GetRowRange(1, lo, hi);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 1.0);
}

TEST(CDataMatrix, CopiesOwnTheirValuesAndAnEmptySourceClears)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CDataMatrix source;
    source.m_name = "Energy";
    source.m_missing = nan;
    double* pValues = source.SetSize(2, 3);
    for (int i = 0; i < 6; ++i)
        pValues[i] = i + 0.5;

    CDataMatrix assigned;
    // Gives the target a different size first, so the assignment has to replace existing values.
    assigned.SetSize(4);
    assigned = source;
    CDataMatrix constructed(source);
    for (CDataMatrix* pCopy : {&assigned, &constructed}) {
        EXPECT_EQ(pCopy->m_name, "Energy");
        EXPECT_TRUE(std::isnan(pCopy->m_missing));
        EXPECT_EQ(pCopy->Rows(), 2);
        EXPECT_EQ(pCopy->Columns(), 3);
        EXPECT_EQ(pCopy->GetValue(5), 5.5);
        // Separate arrays mean the 99 written through each copy must leave the source's 0.5 as it
        // was.
        EXPECT_NE(pCopy->Data(0), source.Data(0));
        *pCopy->Data(0) = 99;
    }
    EXPECT_EQ(source.GetValue(0), 0.5);

    CDataMatrix empty;
    empty.m_name = "Nothing";
    empty.m_missing = nan;
    // An empty source passes on its name but not its m_missing: the target ends with 1.0, not the
    // NaN set above.
    assigned = empty;
    EXPECT_EQ(assigned.Size(), 0);
    EXPECT_EQ(assigned.m_missing, 1.0);
    EXPECT_EQ(assigned.m_name, "Nothing");
    EXPECT_EQ(CDataMatrix(empty).m_missing, 1.0);
    // Assigning an object to itself must not clear the name before it is copied.
    assigned = assigned;
    EXPECT_EQ(assigned.m_name, "Nothing");
}

} // namespace
