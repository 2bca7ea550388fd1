/*
 * Checks the evaluation of formula rules into a display text and a result code. A rule starts with
 * "=", and a name in it is resolved through the row molecule's own rules and the sheet's column
 * rules, which may refer to further names. Rows come from a small document of two molecules, or
 * from one molecule standing alone.
 */
#include "core/molecule/FormulaEvaluator.h"

#include "core/molecule/Molecule.h"
#include "core/molecule/SheetDocument.h"
#include "core/sheet/Sheet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Two molecules as rows, with a sheet of column rules.
class CTwoRows : public CSheetDocument
{
public:
    CTwoRows()
    {
        for (const char* name : {"M0001", "M0002"})
            m_molecules.push_back(std::make_unique<CMolecule>(name, name));
    }
    int SheetRowCount() const override { return static_cast<int>(m_molecules.size()); }
    // Indexes count from 0 here, while the evaluator is given rows from 1. A row outside the list
    // has no molecule.
    CMolecule* SheetRowMolecule(int index) const override
    {
        return index >= 0 && index < SheetRowCount() ? m_molecules[index].get() : nullptr;
    }
    const CSheet& GetSheet() const override { return m_sheet; }

    std::vector<std::unique_ptr<CMolecule>> m_molecules;
    CSheet m_sheet;
};

TEST(CFormulaEvaluator, EvaluatesRulesIntoTextsAndCodes)
{
    CTwoRows rows;
    // The column rule takes x from the row's molecule: 2 * 1.5 = 3 in row 1 and 2 * -4 = -8 in row
    // 2.
    rows.m_sheet.m_titles.SetRule("Mass", "=2*x");
    rows.m_molecules[0]->m_rules.SetOrRemoveRule("x", "=1.5");
    rows.m_molecules[1]->m_rules.SetOrRemoveRule("x", "=-4");
    rows.m_molecules[1]->m_rules.SetOrRemoveRule("loop", "=loop+1");
    // The sign binds tighter than the power, so -2^2 is 4, and powers group from the left, so
    // 2^3^2 is 8^2 = 64. Numbers carry nine significant digits, also when joined to a text. A
    // blank between operands is a syntax error, while input that ends too early gives P_TRUNC. Row
    // 3 does not exist and yields an empty text with code 0.
    struct
    {
        int row;
        const char* rule;
        int code;
        const char* text;
    } cases[] = {
        {1, "=1.5", 0, "1.50000000"},
        {1, "='it\\'s'", 0, "it's"},
        {1, "='a'+'b'", 0, "ab"},
        {1, "=3+'x'", 0, "3.00000000x"},
        {1, "=-2^2", 0, "4.00000000"},
        {1, "=2^3^2", 0, "64.0000000"},
        {1, "=(1+2)*3-4/2", 0, "7.00000000"},
        {1, "=mass", 0, "3.00000000"},
        {2, "=Mass", 0, "-8.00000000"},
        {1, "=1/0", 9, "Huge!"},
        {1, "=0/0", 10, "Bad Number!"},
        {1, "=", P_NULL, " "},
        {1, "", P_NULL, " "},
        {1, "1", P_SYNTAX, "Bad formula"},
        {1, "=1 +2", P_SYNTAX, "Bad formula"},
        {1, "=2x", P_SYNTAX, "Bad formula"},
        {1, "=1+", P_TRUNC, "Bad formula"},
        {1, "=(1", P_TRUNC, "Bad formula"},
        {1, "='abc", P_TRUNC, "Bad formula"},
        {1, "=MW()", P_ID, "Label?"},
        {1, "=@MW()", P_FUNC, "Function?"},
        {2, "=loop", P_RECURSIVE, "Recursive!"},
        {1, "='a'-1", 21, "Operand Type?"},
        {3, "=1", 0, ""},
    };
    for (const auto& c : cases) {
        CFormulaEvaluator evaluator;
        // The old content shows that the text is replaced in each case, on errors and for the
        // absent row too.
        std::string text = "stale";
        EXPECT_EQ(evaluator.EvaluateText(&rows, c.row, 1, "Col", c.rule, text), c.code) << c.rule;
        EXPECT_EQ(text, c.text) << c.rule;
    }
}

TEST(CFormulaEvaluator, ASingleMoleculeIsTheOnlyRow)
{
    CMolecule molecule("M0001", "m");
    molecule.m_rules.SetOrRemoveRule("x", "=7");
    CFormulaEvaluator evaluator;
    std::string text;
    EXPECT_EQ(evaluator.EvaluateForMolecule(molecule, 1, "Template", "=x*2", text), 0);
    EXPECT_EQ(text, "14.0000000");
}

} // namespace
