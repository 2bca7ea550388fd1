// The spreadsheet engine's numeric paths beside plain loops doing the same
// work, in one run (a plain main printing seconds and ratios):
// - a regression of 10,000 rows on 10 variables beside a bare loop forming
//   and solving the same normal equations (goal within 2x); scripts/bench
//   adds numpy's lstsq on the same size from the "regression_seconds" line;
// - an axis's ComputeRange and MapValues over 1,000,000 values beside a plain
//   min/max-and-scale loop (goal within 2x);
// - saving and loading 50 plots, 300 curves of 1,000 points and 20
//   regressions in a document storage beside the curves' doubles written and
//   read as one block in the same storage (goal within 3x).
#include "BenchTempDir.h"
#include "core/sheet/Charts.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Times three pieces of the sheet code, each against a simple loop or block transfer on equivalent
// data, and prints the ratios. The data comes from a generator with a fixed seed, so runs work on
// the same numbers. Filling the inputs stays outside the timed callbacks, which add a result to a
// shared sum or check success flags. The three measurements are independent of one another, and
// main reads the shared sum at the end.
constexpr int kRows = 10000;
constexpr int kVariables = 10;
constexpr int kValues = 1000000;
constexpr int kPlots = 50;
constexpr int kCurves = 300;
constexpr int kPoints = 1000;
constexpr int kRegressions = 20;

double g_sink = 0.0; // keeps results alive

// A linear congruential generator whose state wraps modulo 2^64, as unsigned arithmetic does. A
// new object starts from the same seed and so repeats the same sequence.
class CRandom
{
public:
    double Next()
    {
        m_seed = m_seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits fill a double's precision exactly; the largest value is 2^53 - 1, so the
        // result lies in [0, 1) and never reaches 1.
        return static_cast<double>(m_seed >> 11) / static_cast<double>(1ULL << 53);
    }

private:
    uint64_t m_seed = 2026;
};

// Returns the smallest time, since interruptions can only lengthen a run. The work is repeated in
// full, so its side effects happen once per run.
double BestSeconds(int runs, const std::function<void()>& work)
{
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

void FillRegression(CRegression& fit)
{
    CRandom random;
    fit.m_dependent.m_name = "Y";
    for (int j = 0; j < kVariables; ++j)
        fit.AddVariable("X" + std::to_string(j));
    // The loops below write by index and add no elements, so the row count is set first, after the
    // variables exist.
    fit.SetRowCount(kRows);
    for (int i = 0; i < kRows; ++i) {
        double y = 1.0;
        for (int j = 0; j < kVariables; ++j) {
            const double x = random.Next() * 10.0;
            fit.m_variables[static_cast<size_t>(j)].m_values[static_cast<size_t>(i)] = x;
            // The true model is y = 1 + 1*X0 + 2*X1 + ... + 10*X9, with noise in [-0.5, 0.5) added
            // below. If all ten values were 1, y would be 56 before the noise, and a fit should
            // find a coefficient near 1 for X0.
            y += (j + 1) * x;
        }
        fit.m_dependent.m_values[static_cast<size_t>(i)] = y + random.Next() - 0.5;
    }
}

// The normal equations of the same columns formed and solved by plain
// Gaussian elimination with partial pivoting.
double BareNormalEquations(const CRegression& fit)
{
    // One extra column of ones carries the intercept, so the system is 11 x 11 and variable j sits
    // at index j + 1.
    constexpr int p = kVariables + 1;
    double a[p][p] = {};
    double b[p] = {};
    double x[p];
    for (int i = 0; i < kRows; ++i) {
        x[0] = 1.0;
        for (int j = 0; j < kVariables; ++j)
            x[j + 1] = fit.m_variables[static_cast<size_t>(j)].m_values[static_cast<size_t>(i)];
        const double y = fit.m_dependent.m_values[static_cast<size_t>(i)];
        for (int j = 0; j < p; ++j) {
            // The matrix is symmetric, so summing the upper triangle takes 66 products per row of
            // data instead of 121.
            for (int k = j; k < p; ++k)
                a[j][k] += x[j] * x[k];
            b[j] += x[j] * y;
        }
    }
    // Elimination swaps rows and reads below the diagonal, so the lower triangle must be filled in
    // before it starts.
    for (int j = 0; j < p; ++j)
        for (int k = 0; k < j; ++k)
            a[j][k] = a[k][j];
    for (int c = 0; c < p; ++c) {
        int pivot = c;
        for (int r = c + 1; r < p; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        // Swapping the arrays exchanges whole rows; the right-hand side has to move with them to
        // keep each equation intact.
        std::swap(a[c], a[pivot]);
        std::swap(b[c], b[pivot]);
        for (int r = c + 1; r < p; ++r) {
            // The factor is taken before the inner loop, which changes a[r][c] on its first step.
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < p; ++k)
                a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    // Back substitution runs from the last row up and overwrites b with the solution, so b[k] for
    // k > r already holds solved values.
    for (int r = p - 1; r >= 0; --r) {
        double sum = b[r];
        for (int k = r + 1; k < p; ++k)
            sum -= a[r][k] * b[k];
        b[r] = sum / a[r][r];
    }
    // Index 1 is the coefficient of X0, the same one the timed regression asks for by name.
    return b[1];
}

void RegressionRatio()
{
    CRegression fit("Fit1", 0);
    FillRegression(fit);
    int result = 0;
    const double ours = BestSeconds(7, [&] {
        result = fit.Compute();
        double coefficient = 0.0;
        fit.Coefficient("X0", coefficient);
        g_sink += coefficient;
    });
    const double bare = BestSeconds(7, [&] { g_sink += BareNormalEquations(fit); });
    if (result != P_OK)
        std::printf("(the regression failed: %d)\n", result);
    std::printf("regression %d rows x %d variables: %.5f s, bare normal equations %.5f s\n", kRows,
                kVariables, ours, bare);
    std::printf("ratio regression/bare: %.2f (goal within 2x)\n", ours / bare);
    std::printf("regression_seconds=%.6f\n", ours);
}

void AxisRatio()
{
    CPlotAxis axis("");
    CRandom random;
    // pValues points into the axis's own data, so filling it sets what ComputeRange works on, and
    // MapValues then takes the same array as input.
    double* pValues = axis.m_data.SetSize(kValues);
    for (int i = 0; i < kValues; ++i)
        pValues[i] = random.Next() * 1000.0 - 100.0;
    std::vector<double> out(kValues);
    const double ours = BestSeconds(7, [&] {
        axis.ComputeRange(0, nullptr, nullptr);
        axis.MapValues(kValues, pValues, out.data());
        g_sink += out[kValues / 2];
    });
    const double plain = BestSeconds(7, [&] {
        double lo = pValues[0];
        double hi = pValues[0];
        for (int i = 0; i < kValues; ++i) {
            lo = std::min(lo, pValues[i]);
            hi = std::max(hi, pValues[i]);
        }
        // The range maps onto -0.975 to 0.975, a total width of 1.95. With lo = -100 and hi = 900
        // the scale is 0.00195 and the offset -0.78, so -100 becomes -0.975 and 900 becomes 0.975.
        const double scale = 1.95 / (hi - lo);
        const double offset = -scale * (lo + hi) / 2.0;
        for (int i = 0; i < kValues; ++i)
            out[static_cast<size_t>(i)] = pValues[i] * scale + offset;
        g_sink += out[kValues / 2];
    });
    std::printf("axis range and map of %d values: %.5f s, plain loop %.5f s\n", kValues, ours,
                plain);
    std::printf("ratio axis/plain: %.2f (goal within 2x)\n", ours / plain);
}

void FillCharts(CCharts& charts)
{
    CRandom random;
    // Plots come first because the curves below look them up by index. The 300 curves go round the
    // 50 plots, six to a plot: Curve1 and Curve51 both land on Plot1.
    for (int p = 0; p < kPlots; ++p)
        charts.AddPlot("Plot" + std::to_string(p + 1))->m_plotStyle = p % 2;
    for (int c = 0; c < kCurves; ++c) {
        CPlotCurve* pCurve =
            charts.NewCurve(charts.m_plots[static_cast<size_t>(c % kPlots)].get(),
                            "Curve" + std::to_string(c + 1), "Column" + std::to_string(c));
        double* pValues = pCurve->m_data.SetSize(kPoints);
        for (int i = 0; i < kPoints; ++i)
            pValues[i] = random.Next();
    }
    for (int r = 0; r < kRegressions; ++r) {
        // These fits get names and three variables but no rows, and Compute is not called on them.
        auto pFit = std::make_unique<CRegression>("Fit" + std::to_string(r + 1), 0);
        pFit->m_dependent.m_name = "Energy";
        for (int j = 0; j < 3; ++j)
            pFit->AddVariable("X" + std::to_string(j));
        charts.m_regressions.push_back(std::move(pFit));
    }
}

void StorageRatio()
{
    CBenchTempDir dir;
    CFileHandle document;
    if (dir.Path().empty() || document.Open(dir.File("bench.qvt"), "w", true) != OPEN_OK) {
        std::printf("(no document storage)\n");
        return;
    }
    CCharts charts;
    FillCharts(charts);
    bool ok = true;
    const double ours = BestSeconds(7, [&] {
        // The call stands before "&& ok" so that it still runs after an earlier failure, while ok,
        // once false, stays false.
        ok = charts.Save(&document) && ok;
        // Loading into a fresh object each run keeps curves from an earlier run out of the count
        // check.
        CCharts read;
        CMsgStack messages;
        ok = read.Load(&document, messages) && read.m_curves.size() == kCurves && ok;
    });
    std::vector<double> block;
    // Joins the curves end to end: 300 x 1,000 doubles, or 2,400,000 bytes.
    for (const auto& pCurve : charts.m_curves)
        block.insert(block.end(), pCurve->m_data.Data(0), pCurve->m_data.Data(0) + kPoints);
    const double plain = BestSeconds(7, [&] {
        CStream memory;
        // The block goes through a memory stream into the document and is read back the same way
        // below, where the byte count must match in full.
        ok = memory.OpenMemory() &&
             memory.Write(block.data(), static_cast<uint32_t>(block.size() * sizeof(double))) &&
             WriteStreamFromMemory("Block", document, memory) && ok;
        CStream in;
        std::vector<double> back(block.size());
        ok = ReadStreamToMemory("Block", document, in) &&
             in.Read(back.data(), static_cast<uint32_t>(back.size() * sizeof(double))) ==
                 back.size() * sizeof(double) &&
             ok;
        g_sink += back[1];
    });
    // Both timed parts use the open document, so it is closed only after the second one.
    document.Close();
    if (!ok)
        std::printf("(a save or load failed)\n");
    std::printf("charts save and load (%d plots, %d curves, %d regressions): %.5f s, "
                "%d x %d doubles as one block %.5f s\n",
                kPlots, kCurves, kRegressions, ours, kCurves, kPoints, plain);
    std::printf("ratio charts/block: %.2f (goal within 3x)\n", ours / plain);
}

} // namespace

int main()
{
    RegressionRatio();
    AxisRatio();
    StorageRatio();
    // Letting the exit status depend on g_sink makes its value observable, so the compiler cannot
    // discard the sums that feed it.
    return g_sink == 12345.678 ? 1 : 0;
}
