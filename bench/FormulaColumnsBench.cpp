// Normalised columns of a conformer sheet, the way the spreadsheet window
// evaluates them: every molecule's energy (its own rule), the energy
// relative to the lowest (e-@min(e)), a weight (@exp(-rel/0.6)) and the
// weight divided by the column's sum (w/@sum(w)), at 1,000, 10,000 and
// 100,000 molecules.  Each cell is evaluated by a fresh evaluator, as the
// window does, through one column cache for the pass.  Prints the time per
// cell of the whole pass, the time of its first cell (which works out the
// columns the others read) and, beside them, the time per cell of a few
// cells evaluated without the cache, each working its columns out alone.
// Goal: the time per cell of a pass grows less than threefold from 1,000 to
// 100,000 molecules (each cell reads the kept columns, not every row).  A
// plain main; a cell that fails, or populations that do not add up to 1,
// fail the benchmark.

#include "core/formula/FormulaEvaluator.h"
#include "core/formula/SheetDocument.h"
#include "core/molecule/Molecule.h"
#include "core/sheet/ColumnCache.h"
#include "core/sheet/Sheet.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Cells evaluated without the cache at each size: each reads every row.
constexpr int kUncachedCells = 5;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Molecules whose energies (kJ/mol, one own rule each) spread over 40 kJ/mol.
class CConformerSheet : public CSheetDocument
{
public:
    explicit CConformerSheet(int molecules)
    {
        char path[32];
        char rule[48];
        for (int i = 0; i < molecules; ++i) {
            std::snprintf(path, sizeof path, "M%06d", i + 1);
            auto pMolecule = std::make_unique<CMolecule>(path, path);
            std::snprintf(rule, sizeof rule, "=%.6f", -200000.0 + std::fmod(i * 7.31, 40.0));
            pMolecule->m_rules.SetOrRemoveRule("e", rule);
            m_molecules.push_back(std::move(pMolecule));
        }
        m_sheet.m_titles.SetRule("rel", "=e-@min(e)");
        m_sheet.m_titles.SetRule("w", "=@exp(-rel/0.6)");
        m_sheet.m_titles.SetRule("pop", "=w/@sum(w)");
    }
    int SheetRowCount() const override { return static_cast<int>(m_molecules.size()); }
    CMolecule* SheetRowMolecule(int index) const override
    {
        return index >= 0 && index < SheetRowCount() ? m_molecules[index].get() : nullptr;
    }
    const CSheet& GetSheet() const override { return m_sheet; }
    CCharts* GetSheetCharts() const override { return nullptr; }
    CColumnCache* SheetCache() const override { return m_pCache; }

    CSheet m_sheet;
    CColumnCache* m_pCache = nullptr;

private:
    std::vector<std::unique_ptr<CMolecule>> m_molecules;
};

struct CPassTimes
{
    double perCell = 0.0;   // seconds
    double firstCell = 0.0; // seconds
    int failed = 0;
    double populationSum = 0.0;
};

// Evaluates the cell of the column's rule at the row; counts a failure.
double EvaluateCell(const CConformerSheet& sheet, int row, int title, int& failed)
{
    const CCellList& titles = sheet.m_sheet.m_titles;
    CFormulaEvaluator evaluator;
    CValue value;
    std::string text;
    const int code = evaluator.Evaluate(&sheet, row, title + 1, titles.GetKey(title),
                                        titles.GetRule(title), text, value);
    if (code != P_OK)
        ++failed;
    return value.GetNumber();
}

// Every cell of the three columns, column by column as a view repaints.
CPassTimes TimePass(CConformerSheet& sheet)
{
    CColumnCache cache;
    sheet.m_pCache = &cache;
    CPassTimes times;
    const int rows = sheet.SheetRowCount();
    const int titles = sheet.m_sheet.m_titles.Count();
    const Clock::time_point start = Clock::now();
    for (int title = 0; title < titles; ++title)
        for (int row = 1; row <= rows; ++row) {
            const double number = EvaluateCell(sheet, row, title, times.failed);
            if (title == 0 && row == 1)
                times.firstCell = Seconds(start);
            if (title == titles - 1)
                times.populationSum += number;
        }
    times.perCell = Seconds(start) / (static_cast<double>(rows) * titles);
    sheet.m_pCache = nullptr;
    return times;
}

// A few cells of the population column, each without a cache.
double TimeUncachedCells(const CConformerSheet& sheet, int& failed)
{
    const int title = sheet.m_sheet.m_titles.Count() - 1;
    const Clock::time_point start = Clock::now();
    for (int cell = 0; cell < kUncachedCells; ++cell)
        (void)EvaluateCell(sheet, 1 + cell * (sheet.SheetRowCount() / kUncachedCells), title,
                           failed);
    return Seconds(start) / kUncachedCells;
}

} // namespace

int main()
{
    std::printf("normalised columns (rel, w, pop) of a conformer sheet, every cell through "
                "one pass cache\n");
    std::printf("%9s %14s %14s %18s\n", "molecules", "per cell", "first cell",
                "per cell, no cache");
    bool broken = false;
    std::vector<double> perCell;
    for (const int molecules : {1000, 10000, 100000}) {
        CConformerSheet sheet(molecules);
        const CPassTimes pass = TimePass(sheet);
        int failed = pass.failed;
        const double uncached = TimeUncachedCells(sheet, failed);
        std::printf("%9d %11.2f us %11.2f ms %15.2f ms\n", molecules, pass.perCell * 1e6,
                    pass.firstCell * 1e3, uncached * 1e3);
        std::fflush(stdout);
        perCell.push_back(pass.perCell);
        if (failed > 0 || std::fabs(pass.populationSum - 1.0) > 1e-9) {
            std::fprintf(stderr, "%d molecules: %d cells failed, populations add up to %.12g\n",
                         molecules, failed, pass.populationSum);
            broken = true;
        }
    }
    std::printf("per cell at 100,000 / at 1,000: %.2f  (goal: below 3)\n",
                perCell.back() / perCell.front());
    return broken ? 1 : 0;
}
