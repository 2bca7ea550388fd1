#pragma once

#include "core/formula/FormulaEvaluator.h"
#include "core/formula/SheetDocument.h"
#include "core/molecule/Molecule.h"
#include "core/sheet/Sheet.h"

#include <memory>
#include <string>
#include <vector>

// A small document for the formula tests: molecules with entry names
// M0001, M0002, ... (M10000 on past 9999) and names mol1, mol2, ..., a sheet
// of column rules and charts.
class CTestSheet : public CSheetDocument
{
public:
    explicit CTestSheet(int molecules)
    {
        for (int i = 1; i <= molecules; ++i) {
            const std::string number = std::to_string(i);
            const std::string path =
                "M" + std::string(number.size() < 4 ? 4 - number.size() : 0, '0') + number;
            m_molecules.push_back(std::make_unique<CMolecule>(path, "mol" + number));
        }
    }
    int SheetRowCount() const override { return static_cast<int>(m_molecules.size()); }
    CMolecule* SheetRowMolecule(int index) const override
    {
        return index >= 0 && index < SheetRowCount() ? m_molecules[index].get() : nullptr;
    }
    const CSheet& GetSheet() const override { return m_sheet; }
    CCharts* GetSheetCharts() const override { return m_pCharts; }
    CColumnCache* SheetCache() const override { return m_pCache; }

    // The molecule of row `row` (1-based) gets its own rule for the label.
    void SetOwnRule(int row, const std::string& label, const std::string& rule)
    {
        m_molecules[static_cast<size_t>(row - 1)]->m_rules.SetOrRemoveRule(label, rule);
    }

    struct CResult
    {
        int code;
        std::string text;
        CValue value;
    };
    // The rule evaluated with a fresh evaluator as the spreadsheet does.
    CResult Evaluate(const std::string& rule, int row = 1, const std::string& column = "Col",
                     int columnNumber = 1) const
    {
        CResult result{0, "stale", CValue()};
        CFormulaEvaluator evaluator;
        result.code =
            evaluator.Evaluate(this, row, columnNumber, column, rule, result.text, result.value);
        return result;
    }

    std::vector<std::unique_ptr<CMolecule>> m_molecules;
    CSheet m_sheet;
    CCharts* m_pCharts = nullptr;
    CColumnCache* m_pCache = nullptr; // none unless a test lends one
};
