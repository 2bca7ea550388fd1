// The formula evaluator fed arbitrary rules over a small fixed document of
// three molecules with column rules, own rules, a self-referring column and
// two regressions.
// Any code is fine; a crash, leak, hang or a result that breaks the
// evaluator's promises is not, nor a cell that answers otherwise through a
// pass's column cache than alone.  Column functions evaluate their argument for
// every row, so nesting many of them multiplies the work; inputs with more
// than eight "@" are left out to keep each run short.

#include "core/formula/FormulaEvaluator.h"
#include "core/formula/SheetDocument.h"
#include "core/molecule/Molecule.h"
#include "core/sheet/Charts.h"
#include "core/sheet/ColumnCache.h"
#include "core/sheet/Regression.h"
#include "core/sheet/Sheet.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class CFuzzSheet : public CSheetDocument
{
public:
    CFuzzSheet()
    {
        const char* const paths[] = {"M0001", "M0002", "M0003"};
        for (const char* path : paths)
            m_molecules.push_back(std::make_unique<CMolecule>(path, std::string("n") + path));
        m_sheet.m_titles.SetRule("x", "=@row*1.5");
        m_sheet.m_titles.SetRule("s", "='text'");
        m_sheet.m_titles.SetRule("blank", "=");
        m_sheet.m_titles.SetRule("loop", "=loop+1");
        m_sheet.m_titles.SetRule("y", "=x*2-@ref(1,x)");
        m_molecules[1]->m_rules.SetOrRemoveRule("x", "='own'");
        m_molecules[2]->m_rules.SetOrRemoveRule("z", "=1/0");
        // R1 fits y on x; R2 has too few rows for its two variables.
        for (const char* name : {"R1", "R2"}) {
            auto pRegression = std::make_unique<CRegression>(name, 0);
            pRegression->m_dependent.m_name = "y";
            pRegression->AddVariable("x");
            m_charts.m_regressions.push_back(std::move(pRegression));
        }
        m_charts.m_regressions.back()->AddVariable("s");
        m_charts.AddPlot("P1");
    }
    int SheetRowCount() const override { return static_cast<int>(m_molecules.size()); }
    CMolecule* SheetRowMolecule(int index) const override
    {
        return index >= 0 && index < SheetRowCount() ? m_molecules[index].get() : nullptr;
    }
    const CSheet& GetSheet() const override { return m_sheet; }
    CCharts* GetSheetCharts() const override { return &m_charts; }
    CColumnCache* SheetCache() const override { return m_pCache; }

    CColumnCache* m_pCache = nullptr; // the pass of the cells being read, if any

private:
    std::vector<std::unique_ptr<CMolecule>> m_molecules;
    CSheet m_sheet;
    mutable CCharts m_charts; // read-outs refit the regressions
};

// A failure shows its code's text and leaves the value empty.
void CheckResult(int code, const std::string& text, const CValue& value)
{
    const bool shown = code == P_OK || code == P_HUGE || code == P_NAN || code == P_UNDEFINED;
    if (!shown && (text != CFormulaEvaluator::CodeText(code) || value.GetType() != CValue::kEmpty))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > 4096)
        return 0;
    const std::string rule(reinterpret_cast<const char*>(pData), size);
    if (std::count(rule.begin(), rule.end(), '@') > 8)
        return 0;
    static CFuzzSheet sheet;
    // Each cell alone, then the same cells twice in one pass through a
    // column cache, which answers as reading alone does.
    std::vector<std::string> alone;
    CColumnCache cache;
    for (CColumnCache* pCache : {static_cast<CColumnCache*>(nullptr), &cache, &cache}) {
        sheet.m_pCache = pCache;
        size_t cell = 0;
        for (const char* column : {"x", "blank", "none"}) {
            for (int row = 0; row <= 4; ++row) {
                CFormulaEvaluator evaluator;
                std::string text;
                CValue value;
                const int code = evaluator.Evaluate(&sheet, row, 1, column, rule, text, value);
                CheckResult(code, text, value);
                const std::string shown = std::to_string(code) + " " + text;
                if (pCache == nullptr)
                    alone.push_back(shown);
                else if (alone[cell] != shown)
                    std::abort();
                ++cell;
            }
        }
    }
    sheet.m_pCache = nullptr;
    return 0;
}
