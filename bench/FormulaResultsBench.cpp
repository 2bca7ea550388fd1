// The formula functions that read calculation results.
//
// 1. Columns of "=@boltzdist" and "=@boltzavg(@energy)" over 100, 200 and
//    400 molecules, every cell with a fresh evaluator as the spreadsheet
//    makes it, beside numpy computing the same column in one run: for every
//    cell the populations of all molecules from their energies, and the
//    cell's population or the weighted average, with its display text.
//    Prints the times and their growth per doubling (goals: a whole average
//    column at 400 within 50x of numpy, growing at most 4.5x a doubling).
// 2. A sheet of 1,000 molecules by twenty result columns (energies,
//    orbitals, dipole, solvation, thermochemistry, log P, archive entries)
//    beside the same read-outs in a plain C++ loop over the archives, both
//    making each cell's display text (goal: within 20x).
// A plain main; numpy runs in Debian's /usr/bin/python3 (python3-numpy).  A
// failed run of Python, or a cell that fails, fails the benchmark.

#include "BenchTempDir.h"
#include "core/formula/FormulaEvaluator.h"
#include "core/formula/SheetDocument.h"
#include "core/molecule/Molecule.h"
#include "core/sheet/Sheet.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Repeats inside one measurement: Best calls its run this often, and the numpy script loops as
// often before it prints its minimum. With the kTurns turns around it, 3 * 3 = 9 timings stand
// behind each printed time.
constexpr int kRounds = 3;
constexpr int kTurns = 3;
constexpr int kSheetMolecules = 1000;
constexpr const char* kPython = "/usr/bin/python3";

// Molecules with energies, orbitals and the other results a job leaves.
class CBenchSheet : public CSheetDocument
{
public:
    // Every result is derived from the index i, so two sheets of different sizes agree on the
    // molecules they share. Index 0 becomes "M0001", in step with the rows, which the evaluator
    // counts from 1.
    explicit CBenchSheet(int molecules)
    {
        char path[32];
        for (int i = 0; i < molecules; ++i) {
            std::snprintf(path, sizeof path, "M%04d", i + 1);
            auto pMolecule = std::make_unique<CMolecule>(path, path);
            FillResults(*pMolecule, i);
            m_molecules.push_back(std::move(pMolecule));
        }
    }
    int SheetRowCount() const override { return static_cast<int>(m_molecules.size()); }
    CMolecule* SheetRowMolecule(int index) const override
    {
        // The index counts from 0 here, while the rows given to EvaluateText start at 1. An index
        // outside the sheet gives null; the molecule stays owned by the sheet.
        return index >= 0 && index < SheetRowCount() ? m_molecules[index].get() : nullptr;
    }
    const CSheet& GetSheet() const override { return m_sheet; }
    CCharts* GetSheetCharts() const override { return nullptr; }

    // Has no range check: the index must be below SheetRowCount(). Element 0 exists because
    // FillResults gives each molecule exactly one energy.
    double Energy(int index) const { return m_molecules[index]->m_geometry.m_energies[0]; }

    CSheet m_sheet;

private:
    static void FillResults(CMolecule& molecule, int i)
    {
        // Conformers within a few kJ/mol of each other, printed to ten digits.
        char text[40];
        // 7919 shares no factor with 1000, so the remainders scatter the energies without a repeat
        // among the first 1,000 molecules. For i = 1 the remainder is 919 and the energy
        // -76.0015623; the largest remainder, 999, lies about 4.5 kJ/mol below -76. For i = 999
        // the product is still under 8 million, well inside an int.
        std::snprintf(text, sizeof text, "%.10g", -76.0 - 0.0000017 * ((i * 7919) % 1000));
        // Reading the printed text back gives the double nearest to the ten-digit decimal, without
        // the rounding left by the arithmetic above.
        molecule.m_geometry.m_energies = {std::strtod(text, nullptr)};
        CPropertyArchive& archive = molecule.m_properties;
        std::vector<double> orbitals;
        // Orbital n, counted from 1, lands in column n of a single row; for molecule 0, orbital 12
        // is -0.8. The vector must hold as many values as the column count passed to SetValues
        // below.
        for (int n = 1; n <= 40; ++n)
            orbitals.push_back(-2.0 + 0.1 * n + 0.001 * i);
        archive.SetValues("MO_ENERGY", 1, 40, orbitals.data());
        archive.SetValues("MO_ENERGY_BETA", 1, 40, orbitals.data());
        // Only gives SetValues something to fill a 1 by 1 entry with; the lambda then writes the
        // real value through what SetValues returns.
        const double one[] = {0.0};
        const auto set = [&](const char* key, double value) {
            archive.SetValues(key, 1, 1, one)->at(0) = value;
        };
        set("HOMO_N", 12);
        set("HOMO_N_BETA", 11);
        set("LUMO_N_BETA", 12);
        set("E_HOMO", -0.4 + 0.001 * i);
        set("E_LUMO", 0.1 + 0.001 * i);
        set("E_HOMO_BETA", -0.41);
        set("E_LUMO_BETA", 0.11);
        set("SOLV_AM1_AQ", -5.0 - 0.01 * i);
        set("SOLV_AM1_HD", -4.0);
        set("SOLV_AM1_OCT", -3.0);
        set("SOLV_SM2", -2.0);
        set("S_TRAN", 34.6);
        set("S_ROT", 10.5 + 0.01 * i);
        set("S_VIB", 0.3);
        set("G_THERMO", -76.0);
        set("G_THERMO_0", -12.0);
        set("ZEROPOINT", 13.2);
        set("LOGP_GC", 1.5);
        // Only x varies with the molecule: i = 10 gives (1, 1, -0.5), whose length is sqrt(2.25) =
        // 1.5.
        const double dipole[] = {0.1 * i, 1.0, -0.5};
        archive.SetValues("DIPOLE_VEC", 1, 3, dipole);
    }

    std::vector<std::unique_ptr<CMolecule>> m_molecules;
};

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Keeps the minimum, since other load on the machine can only add time. Whatever else the run
// changes happens on each call, so a counter it adds to grows kRounds times.
double Best(const std::function<double()>& run)
{
    double best = 1e300;
    for (int i = 0; i < kRounds; ++i)
        best = std::min(best, run());
    return best;
}

// A column of the rule, a cell a row, each with a fresh evaluator; the
// failed cells go to `failures`.
double TimeColumn(const CBenchSheet& sheet, const char* rule, int& failures)
{
    // The rule goes straight to the evaluator, and the sheet's own title list stays empty. The
    // failure count is added to and not reset, so one bad cell is counted again in each round and
    // turn; main only tests it against zero.
    const auto start = Clock::now();
    std::string text;
    for (int row = 1; row <= sheet.SheetRowCount(); ++row) {
        CFormulaEvaluator evaluator;
        if (evaluator.EvaluateText(&sheet, row, 1, "c", rule, text) != P_OK)
            ++failures;
    }
    return Seconds(start);
}

// Runs the script with the file; the seconds it prints, or negative.
double RunPython(const std::string& script, const std::string& path)
{
    // The shell sees the script between single quotes, so the script itself must contain none; its
    // Python strings use double quotes. The path is not quoted and must be a single shell word.
    const std::string command = std::string(kPython) + " -c '" + script + "' " + path;
    FILE* pPipe = popen(command.c_str(), "r");
    if (pPipe == nullptr)
        return -1.0;
    double seconds = -1.0;
    if (std::fscanf(pPipe, "%lf", &seconds) != 1)
        seconds = -1.0;
    // pclose runs whether or not a number was read, which ends the pipe and collects the child. A
    // number counts only if Python also exited with status 0.
    return pclose(pPipe) == 0 ? seconds : -1.0;
}

// The whole column in numpy: per cell the populations of every molecule,
// then the cell's own population (average false) or the average energy.
std::string NumpyColumnScript(bool average)
{
    const std::string cell = average ? "float((p * es).sum())" : "float(p[r])";
    // The weights are worked out anew inside the loop over r, to match evaluators that keep
    // nothing between cells. Subtracting from the minimum keeps each exponent at or below 0: the
    // lowest energy gets weight 1, and one 1 kJ/mol higher about 0.67. The raw energies, near
    // -200,000 kJ/mol, would overflow the exponential. The sum is at least 1, so the division is
    // sound for a sheet with molecules.
    return "import sys, time\n"
           "import numpy\n"
           "es = numpy.array([float(x) for x in open(sys.argv[1]).read().split()])\n"
           "f = 1000.0 / (8.31504041816 * 298.15)\n"
           "best = 1e300\n"
           "for k in range(" +
           std::to_string(kRounds) +
           "):\n"
           " s = time.perf_counter()\n"
           " t = []\n"
           " for r in range(len(es)):\n"
           "  e = es * 2625.50184\n"
           "  w = numpy.exp((e.min() - e) * f)\n"
           "  p = w / w.sum()\n"
           "  t.append(\"%#.9g\" % " +
           cell +
           ")\n"
           " best = min(best, time.perf_counter() - s)\n"
           "print(best)\n";
}

bool WriteEnergies(const std::string& path, const CBenchSheet& sheet)
{
    std::ofstream out(path);
    char text[40];
    for (int i = 0; i < sheet.SheetRowCount(); ++i) {
        // Seventeen significant digits bring back exactly the same double when Python parses the
        // text, so both sides work on equal energies.
        std::snprintf(text, sizeof text, "%.17g", sheet.Energy(i));
        out << text << '\n';
    }
    return static_cast<bool>(out);
}

// Times in seconds for one whole column. They start at 1e300 so that the first measurement
// replaces them through std::min.
struct CBoltzmannTimes
{
    int molecules = 0;
    double dist = 1e300;
    double average = 1e300;
    double numpyDist = 1e300;
    double numpyAverage = 1e300;
};

// Returns false if the energy file cannot be written or either script fails; times may then be
// partly filled, and main drops it. The evaluator's failed cells do not stop the run but add to
// failures.
bool TimeBoltzmann(const CBenchTempDir& temp, int molecules, CBoltzmannTimes& times, int& failures)
{
    const CBenchSheet sheet(molecules);
    // The size is part of the name, so each sheet has its own file, such as energies200.txt.
    const std::string path = temp.File(("energies" + std::to_string(molecules) + ".txt").c_str());
    if (!WriteEnergies(path, sheet))
        return false;
    times.molecules = molecules;
    for (int turn = 0; turn < kTurns; ++turn) {
        times.dist =
            std::min(times.dist, Best([&] { return TimeColumn(sheet, "=@boltzdist", failures); }));
        times.average =
            std::min(times.average,
                     Best([&] { return TimeColumn(sheet, "=@boltzavg(@energy)", failures); }));
        const double dist = RunPython(NumpyColumnScript(false), path);
        const double average = RunPython(NumpyColumnScript(true), path);
        if (dist < 0.0 || average < 0.0)
            return false;
        times.numpyDist = std::min(times.numpyDist, dist);
        times.numpyAverage = std::min(times.numpyAverage, average);
    }
    return true;
}

// The twenty result columns and the same read-outs over the archive.
struct CResultColumn
{
    // The rule and the function must describe the same quantity. Only their times are compared,
    // not their values, so change both together.
    const char* rule;
    std::function<double(const CMolecule& molecule)> read;
};

// Columns count from 1. A result the archive does not hold reads as 0.0, so a mistyped key would
// not stop the loop.
double Value(const CMolecule& molecule, const char* key, int col = 1)
{
    const double* pValue = molecule.m_properties.GetValue(key, 1, col);
    return pValue != nullptr ? *pValue : 0.0;
}

// Built on the first call, which falls inside the first timed round of TimeResultSheet; taking the
// minimum over the rounds keeps that cost out of the figure.
const std::vector<CResultColumn>& ResultColumns()
{
    static const std::vector<CResultColumn> columns = {
        {"=@energy*@hart2kj",
         [](const CMolecule& m) { return m.m_geometry.m_energies[0] * 2625.50184; }},
        {"=@energy(1)", [](const CMolecule& m) { return m.m_geometry.m_energies[0]; }},
        {"=@energyaq", [](const CMolecule& m) { return Value(m, "SOLV_AM1_AQ") / 627.51; }},
        {"=(@energyaq+@energy)*@hart2kj",
         [](const CMolecule& m) {
             // The division brings the solvation energy to hartree before the sum. For molecule 0:
             // -5 / 627.51 = -0.007968, plus -76 gives -76.007968, times 2625.50184 is about
             // -199,559.06.
             return (Value(m, "SOLV_AM1_AQ") / 627.51 + m.m_geometry.m_energies[0]) * 2625.50184;
         }},
        {"=@homo*@hart2ev", [](const CMolecule& m) { return Value(m, "E_HOMO") * 27.2113961; }},
        {"=@lumo", [](const CMolecule& m) { return Value(m, "E_LUMO"); }},
        {"=@homo(-1)",
         [](const CMolecule& m) {
             // HOMO_N is 12, so this reads column 11, which is -0.9 for molecule 0.
             return Value(m, "MO_ENERGY", static_cast<int>(Value(m, "HOMO_N")) - 1);
         }},
        {"=@lumo(1)",
         [](const CMolecule& m) {
             // The LUMO follows the HOMO at 12 + 1, and one further up is column 14, which is -0.6
             // for molecule 0.
             return Value(m, "MO_ENERGY", static_cast<int>(Value(m, "HOMO_N")) + 2);
         }},
        {"=@homobeta", [](const CMolecule& m) { return Value(m, "E_HOMO_BETA"); }},
        {"=@lumobeta(0)",
         [](const CMolecule& m) {
             return Value(m, "MO_ENERGY_BETA", static_cast<int>(Value(m, "LUMO_N_BETA")) + 1);
         }},
        {"=@dipole",
         [](const CMolecule& m) {
             const double x = Value(m, "DIPOLE_VEC", 1);
             const double y = Value(m, "DIPOLE_VEC", 2);
             const double z = Value(m, "DIPOLE_VEC", 3);
             return std::sqrt(x * x + y * y + z * z);
         }},
        {"=@am1hd", [](const CMolecule& m) { return Value(m, "SOLV_AM1_HD"); }},
        {"=@am1oct", [](const CMolecule& m) { return Value(m, "SOLV_AM1_OCT"); }},
        {"=@am1sm2", [](const CMolecule& m) { return Value(m, "SOLV_SM2"); }},
        {"=@entropy",
         [](const CMolecule& m) {
             return Value(m, "S_TRAN") + Value(m, "S_ROT") + Value(m, "S_VIB");
         }},
        {"=@freeenergy", [](const CMolecule& m) { return Value(m, "G_THERMO"); }},
        {"=@zeropoint*@hart2kcal",
         [](const CMolecule& m) { return Value(m, "ZEROPOINT") * 627.51; }},
        {"=@logpc", [](const CMolecule& m) { return Value(m, "LOGP_GC"); }},
        {"=@prop(G_THERMO_0)*@kcal2hart+@energy",
         [](const CMolecule& m) {
             return Value(m, "G_THERMO_0") / 627.51 + m.m_geometry.m_energies[0];
         }},
        {"=@propcols(MO_ENERGY)",
         [](const CMolecule& m) {
             // The lookup's return code is ignored and cols alone is used; FillResults stored one
             // row of 40, so the cell's value is 40.
             int32_t rows = 0;
             int32_t cols = 0;
             (void)m.m_properties.GetDimensions("MO_ENERGY", rows, cols);
             return static_cast<double>(cols);
         }},
    };
    return columns;
}

double TimeResultSheet(const CBenchSheet& sheet, int& failures)
{
    const auto start = Clock::now();
    std::string text;
    const std::vector<CResultColumn>& columns = ResultColumns();
    for (int row = 1; row <= sheet.SheetRowCount(); ++row) {
        for (size_t column = 0; column < columns.size(); ++column) {
            CFormulaEvaluator evaluator;
            if (evaluator.EvaluateText(&sheet, row, static_cast<int>(column) + 1, "c",
                                       columns[column].rule, text) != P_OK)
                ++failures;
        }
    }
    return Seconds(start);
}

double TimeResultLoop(const CBenchSheet& sheet, double& checksum)
{
    const auto start = Clock::now();
    // Reset on each run, unlike the failure count, so the printed checksum belongs to a single
    // pass over the sheet.
    checksum = 0.0;
    char text[64];
    for (int i = 0; i < sheet.SheetRowCount(); ++i) {
        const CMolecule& molecule = *sheet.SheetRowMolecule(i);
        for (const CResultColumn& column : ResultColumns()) {
            const double value = column.read(molecule);
            std::snprintf(text, sizeof text, "%#.9g", value);
            // Adding the value and the text's first character makes the result depend on both, so
            // the compiler cannot drop the arithmetic or the formatting being timed.
            checksum += value + text[0];
        }
    }
    return Seconds(start);
}

} // namespace

int main()
{
    CBenchTempDir temp;
    if (temp.Path().empty())
        return 1;

    // Shared by the Boltzmann columns and the result sheet, and tested only at the end, so the
    // figures are printed even when cells failed.
    int failures = 0;
    std::vector<CBoltzmannTimes> boltzmann;
    // Each size must double the one before, and there must be three: the growth line below indexes
    // entries 0 to 2 and calls the ratios growth per doubling.
    for (const int molecules : {100, 200, 400}) {
        CBoltzmannTimes times;
        if (!TimeBoltzmann(temp, molecules, times, failures)) {
            std::fprintf(stderr, "numpy failed; is python3-numpy installed?\n");
            return 1;
        }
        boltzmann.push_back(times);
    }
    std::printf("Boltzmann columns, a fresh evaluator a cell, best of %d\n", kRounds * kTurns);
    std::printf("  molecules   @boltzdist  growth     numpy | @boltzavg(@energy)  growth     numpy"
                "  ratio\n");
    for (size_t i = 0; i < boltzmann.size(); ++i) {
        const CBoltzmannTimes& t = boltzmann[i];
        // The first size has no predecessor, so its growth prints as 0.00x.
        const double distGrowth = i > 0 ? t.dist / boltzmann[i - 1].dist : 0.0;
        const double averageGrowth = i > 0 ? t.average / boltzmann[i - 1].average : 0.0;
        std::printf("  %9d %9.3f ms %6.2fx %7.3f ms | %15.3f ms %6.2fx %7.3f ms %6.2f\n",
                    t.molecules, t.dist * 1e3, distGrowth, t.numpyDist * 1e3, t.average * 1e3,
                    averageGrowth, t.numpyAverage * 1e3, t.average / t.numpyAverage);
    }
    const CBoltzmannTimes& largest = boltzmann.back();
    std::printf("  average column at %d / numpy %6.2f  (goal: at most 50)\n", largest.molecules,
                largest.average / largest.numpyAverage);
    // A column of n cells that each read n molecules costs n * n steps, so a doubling should take
    // about four times as long; 4.5 leaves a little room.
    std::printf("  average column growth per doubling %4.2fx, %4.2fx  (goal: at most 4.5)\n",
                boltzmann[1].average / boltzmann[0].average,
                boltzmann[2].average / boltzmann[1].average);

    const CBenchSheet sheet(kSheetMolecules);
    double ours = 1e300;
    double loop = 1e300;
    double checksum = 0.0;
    for (int turn = 0; turn < kTurns; ++turn) {
        ours = std::min(ours, Best([&] { return TimeResultSheet(sheet, failures); }));
        loop = std::min(loop, Best([&] { return TimeResultLoop(sheet, checksum); }));
    }
    const int cells = kSheetMolecules * static_cast<int>(ResultColumns().size());
    std::printf("result sheet of %d cells (%d molecules x %zu columns), best of %d\n", cells,
                kSheetMolecules, ResultColumns().size(), kRounds * kTurns);
    // Seconds over 20,000 cells, scaled to nanoseconds: a pass of 0.02 s would print as 20.000 ms
    // and 1000 ns a cell.
    std::printf("  formula evaluator   %8.3f ms  (%.0f ns a cell)\n", ours * 1e3,
                ours / cells * 1e9);
    std::printf("  plain C++ loop      %8.3f ms  (checksum %.3g)\n", loop * 1e3, checksum);
    std::printf("  ratio evaluator / C++ loop %6.2f  (goal: at most 20)\n", ours / loop);

    if (failures != 0) {
        std::fprintf(stderr, "%d cells failed\n", failures);
        return 1;
    }
    return 0;
}
