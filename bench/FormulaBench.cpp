// The formula language over a spreadsheet of 5,000 molecules by 20 columns
// (100,000 cells) of arithmetic, label references and REF, every cell with
// a fresh evaluator as the spreadsheet makes it, beside the same arithmetic
// on the same numbers in a plain C++ loop and in a Python loop.  Both
// baselines also make each cell's display text ("%#.9g"), as the
// spreadsheet shows a text.  The sheet is evaluated twice: each cell alone,
// without a column cache, and in one pass through a column cache cleared
// before it, as the spreadsheet window evaluates what it shows.  Then a
// calculator row of 20 "=@avg" cells over 1,000 molecules beside numpy's
// mean of the same values.
// Prints the times and the ratios (goals: within 30x of the C++ loop, faster
// than Python, either way).  A plain main; the baselines run in Debian's
// /usr/bin/python3 (with python3-numpy).  A failed run of Python fails the
// benchmark.

#include "BenchTempDir.h"
#include "core/formula/FormulaEvaluator.h"
#include "core/formula/SheetDocument.h"
#include "core/molecule/Molecule.h"
#include "core/sheet/ColumnCache.h"
#include "core/sheet/Sheet.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMolecules = 5000;
constexpr int kCalculatorMolecules = 1000;
constexpr int kRounds = 3;
constexpr int kTurns = 3;
constexpr const char* kPython = "/usr/bin/python3";

// The molecules and the sheet; entry names are found through an index.
class CBenchSheet : public CSheetDocument
{
public:
    CBenchSheet(const std::vector<double>& energies)
    {
        char path[32];
        for (size_t i = 0; i < energies.size(); ++i) {
            std::snprintf(path, sizeof path, "M%04zu", i + 1);
            auto pMolecule = std::make_unique<CMolecule>(path, path);
            pMolecule->m_rules.SetOrRemoveRule("e", "=" + FormatNumber(energies[i]));
            m_rows[ToUpper(path)] = static_cast<int>(i) + 1;
            m_molecules.push_back(std::move(pMolecule));
        }
    }
    int SheetRowCount() const override { return static_cast<int>(m_molecules.size()); }
    CMolecule* SheetRowMolecule(int index) const override
    {
        return index >= 0 && index < SheetRowCount() ? m_molecules[index].get() : nullptr;
    }
    int FindSheetRow(const std::string& entryName) const override
    {
        const auto found = m_rows.find(ToUpper(entryName));
        return found == m_rows.end() ? 0 : found->second;
    }
    const CSheet& GetSheet() const override { return m_sheet; }
    CCharts* GetSheetCharts() const override { return nullptr; }
    CColumnCache* SheetCache() const override { return m_pCache; }

    static std::string FormatNumber(double x)
    {
        char text[40];
        std::snprintf(text, sizeof text, "%.10g", x);
        return text;
    }

    CSheet m_sheet;
    CColumnCache* m_pCache = nullptr; // none: each cell alone

private:
    std::vector<std::unique_ptr<CMolecule>> m_molecules;
    std::unordered_map<std::string, int> m_rows;
};

// One column: its rule, the same arithmetic in C++ (e the row's energy, e1
// row 1's, ep the previous row's) and in Python.
struct CColumn
{
    const char* title;
    const char* rule;
    std::function<double(double e, double e1, double ep)> compute;
    const char* python;
};

const std::vector<CColumn>& Columns()
{
    static const std::vector<CColumn> columns = {
        {"c01", "=e*@hart2kcal", [](double e, double, double) { return e * 627.51; }, "e*627.51"},
        {"c02", "=e*@hart2kj", [](double e, double, double) { return e * 2625.50184; },
         "e*2625.50184"},
        {"c03", "=e*@HART2EV", [](double e, double, double) { return e * 27.2113961; },
         "e*27.2113961"},
        {"c04", "=(e-@ref(1,e))*@hart2kcal",
         [](double e, double e1, double) { return (e - e1) * 627.51; }, "(e-e1)*627.51"},
        {"c05", "=(e-@ref(@row(M0001),e))*@hart2kj",
         [](double e, double e1, double) { return (e - e1) * 2625.50184; }, "(e-e1)*2625.50184"},
        {"c06", "=c01-c02/4.184",
         [](double e, double, double) { return e * 627.51 - e * 2625.50184 / 4.184; },
         "e*627.51-e*2625.50184/4.184"},
        {"c07", "=e^2", [](double e, double, double) { return std::pow(e, 2.0); }, "e**2.0"},
        {"c08", "=-e/2+1", [](double e, double, double) { return -e / 2 + 1; }, "-e/2+1"},
        {"c09", "=c07*0.5-c08",
         [](double e, double, double) { return std::pow(e, 2.0) * 0.5 - (-e / 2 + 1); },
         "e**2.0*0.5-(-e/2+1)"},
        {"c10", "=e*e*e", [](double e, double, double) { return e * e * e; }, "e*e*e"},
        {"c11", "=(e+76)*1000", [](double e, double, double) { return (e + 76) * 1000; },
         "(e+76)*1000"},
        {"c12", "=c11/(1+c11*c11)",
         [](double e, double, double) {
             const double c = (e + 76) * 1000;
             return c / (1 + c * c);
         },
         "(e+76)*1000/(1+((e+76)*1000)**2)"},
        {"c13", "=e<-76.5?1:0", [](double e, double, double) { return e < -76.5 ? 1.0 : 0.0; },
         "(1.0 if e<-76.5 else 0.0)"},
        {"c14", "=c01+c02+c03",
         [](double e, double, double) { return e * 627.51 + e * 2625.50184 + e * 27.2113961; },
         "e*627.51+e*2625.50184+e*27.2113961"},
        {"c15", "=@abs(e)", [](double e, double, double) { return std::fabs(e); }, "abs(e)"},
        {"c16", "=@sqrt(-e)", [](double e, double, double) { return std::sqrt(-e); },
         "math.sqrt(-e)"},
        {"c17", "=@ref(@row>1?@row-1:1,e)-e", [](double e, double, double ep) { return ep - e; },
         "ep-e"},
        {"c18", "=c04/1000+c05/1000",
         [](double e, double e1, double) {
             return (e - e1) * 627.51 / 1000 + (e - e1) * 2625.50184 / 1000;
         },
         "(e-e1)*627.51/1000+(e-e1)*2625.50184/1000"},
        {"c19", "=@ln(-e)", [](double e, double, double) { return std::log(-e); }, "math.log(-e)"},
        {"c20", "=c19*2-c17",
         [](double e, double, double ep) { return std::log(-e) * 2 - (ep - e); },
         "math.log(-e)*2-(ep-e)"},
    };
    return columns;
}

// Energies in hartree with ten significant digits, as a calculation prints
// them; every side reads the same doubles.
std::vector<double> Energies(int count)
{
    std::vector<double> energies;
    for (int i = 0; i < count; ++i) {
        const double energy = -76.0 - 0.0000017 * ((i * 7919) % 100000);
        energies.push_back(std::strtod(CBenchSheet::FormatNumber(energy).c_str(), nullptr));
    }
    return energies;
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Best(const std::function<double()>& run)
{
    double best = 1e300;
    for (int i = 0; i < kRounds; ++i)
        best = std::min(best, run());
    return best;
}

// Every cell evaluated as the spreadsheet shows it, through the pass cache
// when given one (cleared first, as a new pass begins with an empty one);
// the number of cells that failed goes to `failures`.
double TimeSheet(CBenchSheet& sheet, CColumnCache* pPassCache, int& failures)
{
    const auto start = Clock::now();
    sheet.m_pCache = pPassCache;
    if (pPassCache != nullptr)
        pPassCache->Clear();
    failures = 0;
    const CCellList& titles = sheet.m_sheet.m_titles;
    std::string text;
    for (int row = 1; row <= sheet.SheetRowCount(); ++row) {
        for (int column = 0; column < titles.Count(); ++column) {
            CFormulaEvaluator evaluator;
            if (evaluator.EvaluateText(&sheet, row, column + 1, titles.GetKey(column),
                                       titles.GetRule(column), text) != P_OK)
                ++failures;
        }
    }
    return Seconds(start);
}

double TimeLoop(const std::vector<double>& energies, double& checksum)
{
    const auto start = Clock::now();
    checksum = 0.0;
    char text[64];
    for (size_t i = 0; i < energies.size(); ++i) {
        const double ep = energies[i > 0 ? i - 1 : 0];
        for (const CColumn& column : Columns()) {
            const double value = column.compute(energies[i], energies[0], ep);
            std::snprintf(text, sizeof text, "%#.9g", value);
            checksum += value + text[0];
        }
    }
    return Seconds(start);
}

// Runs the script with the values file; the seconds it prints, or negative.
double RunPython(const std::string& script, const std::string& valuesPath)
{
    const std::string command = std::string(kPython) + " -c '" + script + "' " + valuesPath;
    FILE* pPipe = popen(command.c_str(), "r");
    if (pPipe == nullptr)
        return -1.0;
    double seconds = -1.0;
    if (std::fscanf(pPipe, "%lf", &seconds) != 1)
        seconds = -1.0;
    return pclose(pPipe) == 0 ? seconds : -1.0;
}

std::string PythonLoopScript()
{
    std::string body;
    for (const CColumn& column : Columns())
        body += "  t.append(\"%#.9g\" % (" + std::string(column.python) + "))\n";
    return "import math, sys, time\n"
           "es = [float(x) for x in open(sys.argv[1]).read().split()]\n"
           "best = 1e300\n"
           "for r in range(" +
           std::to_string(kRounds) +
           "):\n"
           " s = time.perf_counter()\n"
           " t = []\n"
           " e1 = es[0]\n"
           " for i, e in enumerate(es):\n"
           "  ep = es[i - 1] if i > 0 else e1\n" +
           body + " best = min(best, time.perf_counter() - s)\n" + "print(best)\n";
}

std::string NumpyMeanScript(int cells)
{
    return "import sys, time\n"
           "import numpy\n"
           "es = numpy.array([float(x) for x in open(sys.argv[1]).read().split()])\n"
           "best = 1e300\n"
           "for r in range(" +
           std::to_string(kRounds) +
           "):\n"
           " s = time.perf_counter()\n"
           " t = [\"%#.9g\" % float(numpy.mean(es * 627.51)) for c in range(" +
           std::to_string(cells) +
           ")]\n"
           " best = min(best, time.perf_counter() - s)\n"
           "print(best)\n";
}

bool WriteValues(const std::string& path, const std::vector<double>& values)
{
    std::ofstream out(path);
    for (const double x : values)
        out << CBenchSheet::FormatNumber(x) << '\n';
    return static_cast<bool>(out);
}

// A calculator row: 20 cells "=@avg" under a column of "=e*@hart2kcal".
double TimeCalculatorRow(const CBenchSheet& sheet, int cells, std::string& shown)
{
    const auto start = Clock::now();
    for (int cell = 0; cell < cells; ++cell) {
        CFormulaEvaluator evaluator;
        (void)evaluator.EvaluateText(&sheet, 1, cell + 1, "c01", "=@avg", shown);
    }
    return Seconds(start);
}

} // namespace

int main()
{
    CBenchTempDir temp;
    if (temp.Path().empty())
        return 1;

    const std::vector<double> energies = Energies(kMolecules);
    CBenchSheet sheet(energies);
    for (const CColumn& column : Columns())
        sheet.m_sheet.m_titles.SetRule(column.title, column.rule);
    const std::string valuesPath = temp.File("energies.txt");
    if (!WriteValues(valuesPath, energies))
        return 1;

    // They take turns, so that a busy spell of a shared machine slows them
    // alike; each keeps its best.
    int failures = 0;
    int passFailures = 0;
    double checksum = 0.0;
    double ours = 1e300;
    double pass = 1e300;
    double loop = 1e300;
    double python = 1e300;
    CColumnCache passCache;
    for (int turn = 0; turn < kTurns; ++turn) {
        ours = std::min(ours, Best([&] { return TimeSheet(sheet, nullptr, failures); }));
        pass = std::min(pass, Best([&] { return TimeSheet(sheet, &passCache, passFailures); }));
        loop = std::min(loop, Best([&] { return TimeLoop(energies, checksum); }));
        const double pythonTurn = RunPython(PythonLoopScript(), valuesPath);
        python = pythonTurn < 0.0 || python < 0.0 ? -1.0 : std::min(python, pythonTurn);
    }
    const int cells = kMolecules * static_cast<int>(Columns().size());
    std::printf("sheet of %d cells (%d molecules x %zu columns), best of %d\n", cells, kMolecules,
                Columns().size(), kRounds * kTurns);
    std::printf("  formula evaluator   %8.3f ms  (%.0f ns a cell, %d failed cells)\n", ours * 1e3,
                ours / cells * 1e9, failures);
    std::printf("  ... in one pass     %8.3f ms  (%.0f ns a cell, %d failed cells)\n", pass * 1e3,
                pass / cells * 1e9, passFailures);
    std::printf("  plain C++ loop      %8.3f ms  (checksum %.3g)\n", loop * 1e3, checksum);
    std::printf("  Python loop         %8.3f ms\n", python * 1e3);
    std::printf("  ratio evaluator / C++ loop    %6.2f  (goal: at most 30)\n", ours / loop);
    std::printf("  ratio evaluator / Python loop %6.2f  (goal: below 1)\n", ours / python);
    std::printf("  ratio one pass / Python loop  %6.2f  (goal: below 1)\n", pass / python);

    const std::vector<double> small = Energies(kCalculatorMolecules);
    CBenchSheet calculator(small);
    calculator.m_sheet.m_titles.SetRule("c01", "=e*@hart2kcal");
    const std::string smallPath = temp.File("small.txt");
    if (!WriteValues(smallPath, small))
        return 1;
    const int rowCells = 20;
    std::string shown;
    double average = 1e300;
    double numpy = 1e300;
    for (int turn = 0; turn < kTurns; ++turn) {
        average =
            std::min(average, Best([&] { return TimeCalculatorRow(calculator, rowCells, shown); }));
        const double numpyTurn = RunPython(NumpyMeanScript(rowCells), smallPath);
        numpy = numpyTurn < 0.0 || numpy < 0.0 ? -1.0 : std::min(numpy, numpyTurn);
    }
    std::printf("calculator row of %d \"=@avg\" cells over %d molecules (shows %s)\n", rowCells,
                kCalculatorMolecules, shown.c_str());
    std::printf("  formula evaluator   %8.3f ms\n", average * 1e3);
    std::printf("  numpy mean          %8.3f ms\n", numpy * 1e3);
    std::printf("  ratio evaluator / numpy %6.2f\n", average / numpy);

    if (failures != 0 || passFailures != 0 || python < 0.0 || numpy < 0.0) {
        std::fprintf(stderr, "a run failed: %d cells failed; is python3-numpy installed?\n",
                     failures + passFailures);
        return 1;
    }
    return 0;
}
