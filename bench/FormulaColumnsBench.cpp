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
// 100,000 molecules (each cell reads the kept columns, not every row).
// Then a page of 40 cells that each end "Breaker!" (=@sum(@sum(@sum(@sum(e))))
// over 1,000 molecules), through one pass cache: the first cell spends the
// work budget, the other 39 (goal: all of them in under 1 s) answer at once;
// and a cell whose labels double a text forty times over, with the memory
// the process took for it.  A plain main; a cell that fails, or populations
// that do not add up to 1, or a refused cell that does not say "Breaker!",
// fail the benchmark.

#include "core/formula/FormulaEvaluator.h"
#include "core/formula/SheetDocument.h"
#include "core/molecule/Molecule.h"
#include "core/sheet/ColumnCache.h"
#include "core/sheet/Sheet.h"

#include <sys/resource.h>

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

// The peak resident memory of the process so far, in MiB.
double PeakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One cell of the rule in the given column of a sheet with no other columns;
// false unless it says "Breaker!".
bool EvaluatesToBreaker(const CConformerSheet& sheet, int row, const std::string& label,
                        const std::string& rule)
{
    CFormulaEvaluator evaluator;
    std::string text;
    (void)evaluator.EvaluateText(&sheet, row, 1, label, rule, text);
    return text == "Breaker!";
}

// A page of refused cells through one pass cache; false when one of them
// does not say "Breaker!".
bool TimeRefusedPage()
{
    constexpr int kPageRows = 40;
    CConformerSheet sheet(1000);
    CColumnCache cache;
    sheet.m_pCache = &cache;
    const std::string rule = "=@sum(@sum(@sum(@sum(e))))";
    const Clock::time_point start = Clock::now();
    bool refused = EvaluatesToBreaker(sheet, 1, "deep", rule);
    const double first = Seconds(start);
    for (int row = 2; row <= kPageRows; ++row)
        refused = EvaluatesToBreaker(sheet, row, "deep", rule) && refused;
    const double rest = Seconds(start) - first;
    std::printf("page of %d cells of %s over 1,000 molecules: first cell %.3f s, the other "
                "%d %.4f s  (goal: below 1 s)\n",
                kPageRows, rule.c_str(), first, kPageRows - 1, rest);

    // Forty labels, each its predecessor twice over.
    for (int level = 1; level <= 40; ++level) {
        const std::string before = "t" + std::to_string(level - 1);
        sheet.m_sheet.m_titles.SetRule("t" + std::to_string(level), "=" + before + "+" + before);
    }
    sheet.m_sheet.m_titles.SetRule("t0", "='" + std::string(1000, 'x') + "'");
    const double peakBefore = PeakMiB();
    const Clock::time_point textStart = Clock::now();
    refused = EvaluatesToBreaker(sheet, 1, "text", "=t40") && refused;
    std::printf("a text doubled by forty labels: %.3f s, peak memory grew %.1f MiB\n",
                Seconds(textStart), PeakMiB() - peakBefore);
    return refused;
}

} // namespace

int main()
{
    // First, while the process's peak memory is still its own.
    bool broken = !TimeRefusedPage();
    if (broken)
        std::fprintf(stderr, "a refused cell did not say \"Breaker!\"\n");
    std::printf("normalised columns (rel, w, pop) of a conformer sheet, every cell through "
                "one pass cache\n");
    std::printf("%9s %14s %14s %18s\n", "molecules", "per cell", "first cell",
                "per cell, no cache");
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
