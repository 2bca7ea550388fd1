/*
 * Checks spline, curve-fit, axis-text and curve-marker math against fixed numbers. The fit solvers
 * take a count, parallel arrays and an optional sigma array, and give a result that tests false
 * when no fit exists, so each successful fit is asserted before its coefficients are read. Axis
 * and curve tests set the object's fields first and then ask for the derived label, title, marker
 * values or range.
 */
#include "core/sheet/CurveFitMath.h"
#include "core/sheet/PlotAxis.h"
#include "core/sheet/PlotCurve.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

// NaN is unequal even to itself, so results that stay NaN are checked with std::isnan instead of
// EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Spline, PassesThroughEveryKnotAndIsStraightThroughALine)
{
    const double values[] = {0.0, 1.0, 0.0, 3.5, -2.0};
    double second[5];
    ASSERT_EQ(SplineSecondDerivatives(5, values, second), 0);
    // The second derivative is zero at both ends, the natural spline condition. Exact equality
    // holds because these entries are set, not approximated.
    EXPECT_EQ(second[0], 0.0);
    EXPECT_EQ(second[4], 0.0);
    // The spline parameter is the knot index, so a whole number k must return values[k] with no
    // rounding error.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(SplineValue(values, second, k), values[k]) << k;

    const double line[] = {1.0, 3.0, 5.0, 7.0};
    double flat[4];
    ASSERT_EQ(SplineSecondDerivatives(4, line, flat), 0);
    // A straight line has no curvature, so values between knots follow 1 + 2t: t = 1.5 gives 4,
    // halfway between 3 and 5.
    for (double t : {0.25, 1.5, 2.9})
        EXPECT_NEAR(SplineValue(line, flat, t), 1.0 + 2.0 * t, 1e-12) << t;
    // One point is too few for a spline, and the nonzero return reports it.
    EXPECT_EQ(SplineSecondDerivatives(1, line, flat), 1);
}

TEST(CompareDoubles, IsAThreeWayOrderWithNaNLast)
{
    struct Case
    {
        double a, b;
        int expected;
    };
    const Case cases[] = {{1.0, 2.0, -1}, {2.0, 1.0, 1}, {3.0, 3.0, 0},
                          {kNaN, 1.0, 1}, {1.0, kNaN, -1}, {kNaN, kNaN, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        EXPECT_EQ(CompareDoubles(&c.a, &c.b), c.expected);
    }
    // qsort needs a consistent order. With bare < and > tests NaN would look equal to every number
    // while those numbers differ among themselves, so the sorted result could be wrong.
    std::vector<double> values = {3.0, kNaN, -1.0, 3.0, 0.5};
    std::qsort(values.data(), values.size(), sizeof(double), CompareDoubles);
    EXPECT_EQ(values[0], -1.0);
    EXPECT_EQ(values[1], 0.5);
    EXPECT_EQ(values[2], 3.0);
    EXPECT_EQ(values[3], 3.0);
    EXPECT_TRUE(std::isnan(values[4]));
}

// Coefficients, lowest power first, as numpy's polyfit and lstsq give them.
TEST(CurveFitMath, CoefficientsMatchNumpy)
{
    {
        // By hand for the unweighted fit: the means are 2.5 and 5.0, the slope is 9.7 / 5 = 1.94
        // and the constant is 5.0 - 1.94 * 2.5 = 0.15.
        const double x[] = {1, 2, 3, 4}, y[] = {2.1, 3.9, 6.2, 7.8}, sigma[] = {1, 2, 1, 1};
        const auto plain = SolveLinearFit(4, x, y, nullptr);
        ASSERT_TRUE(plain);
        EXPECT_NEAR((*plain)[0], 0.15000000000000305, 1e-12);
        EXPECT_NEAR((*plain)[1], 1.9400000000000004, 1e-12);
        // numpy weighs residuals by w = 1/sigma: a sigma of 2 counts a quarter.
        const auto weighted = SolveLinearFit(4, x, y, sigma);
        ASSERT_TRUE(weighted);
        EXPECT_NEAR((*weighted)[0], 0.21290322580644852, 1e-12);
        EXPECT_NEAR((*weighted)[1], 1.9274193548387104, 1e-12);
    }
    {
        const double x[] = {0, 1, 2, 3, 4}, y[] = {1, 2.5, 5.2, 10.1, 16.8};
        const auto c = SolveQuadraticFit(5, x, y, nullptr);
        ASSERT_TRUE(c);
        const double numpy[] = {1.0800000000000027, 0.31999999999999795, 0.9000000000000004};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR((*c)[i], numpy[i], 1e-10) << i;
    }
    {
        const double x[] = {-2, -1, 0, 1, 2, 3}, y[] = {-7.9, 0.2, 1.1, 2.05, 9.1, 28.3};
        const auto c = SolveCubicFit(6, x, y, nullptr);
        ASSERT_TRUE(c);
        const double numpy[] = {1.2333333333333314, -0.0436507936507954, -0.16547619047619058,
                                1.0638888888888889};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR((*c)[i], numpy[i], 1e-10) << i;
    }
    {
        // Angles are in degrees, twelve even steps over a full turn.
        std::vector<double> x;
        for (int d = 0; d < 360; d += 30)
            x.push_back(d);
        const double y[] = {2.51,
                            2.622050809381087,
                            2.5298076005113623,
                            1.799999913589791,
                            0.5198074628274412,
                            -0.8520509606469302,
                            -1.500000025923047,
                            -1.1220506456429828,
                            -0.01980733908363257,
                            1.2200002592306063,
                            1.9901925251895922,
                            2.3420508699513416};
        const auto c = SolveFourierFit(12, x.data(), y, nullptr);
        ASSERT_TRUE(c);
        // Order is the constant, the cosines of one, two and three times the angle, then the three
        // sines. The constant is the mean of the readings, 12.04 / 12 = 1.00333.
        const double numpy[] = {1.0033333332452534e+00,  2.0047767092274547e+00,
                                -5.0416666700895574e-01, -1.6666662643215480e-03,
                                2.9827350308182676e-01,  1.4433751617051183e-03,
                                -5.0000004882108096e-03};
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR((*c)[i], numpy[i], 1e-9) << i;
        // Seven coefficients smooth twelve readings, so the curve passes near y[2], about 0.011
        // away, and not through it.
        EXPECT_NEAR(FourierValue(*c, 60.0), y[2], 0.02);
    }
    {
        const double x[] = {3.0, 3.5, 4.0, 5.0, 6.0}, y[] = {2.0, -0.5, -0.3, -0.1, -0.04};
        const auto c = SolvePotential612Fit(5, x, y, nullptr);
        ASSERT_TRUE(c);
        // The first coefficient multiplies x^-6 and the second x^-12. At x = 3 they give -3.13 +
        // 5.12 = 1.99, close to the 2.0 supplied. The tolerances scale with the size of each
        // coefficient.
        EXPECT_NEAR((*c)[0], -2.280621998193950e+03, 1e-6 * 2280.0);
        EXPECT_NEAR((*c)[1], 2.721674710531437e+06, 1e-6 * 2.7e6);
    }
    {
        const double x[] = {0, 1, 0, 1, 2}, y[] = {0, 0, 1, 1, 3}, z[] = {1.0, 3.1, -2.0, 0.2, -3.1};
        const auto c = SolvePlaneFit(5, x, y, z, nullptr);
        ASSERT_TRUE(c);
        // Here the constant comes last, after the x slope and the y slope: at (1, 0) the plane
        // gives 2.223 + 0.890 = 3.113, near 3.1.
        const double numpy[] = {2.2230769230769214, -2.828205128205126, 0.8897435897435904};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR((*c)[i], numpy[i], 1e-10) << i;
    }
}

TEST(CurveFitMath, UnusableSigmasAndPointsAreLeftOut)
{
    // A sigma of 0 or NaN drops its point: the fit equals the one without it.
    const double x[] = {1, 2, 3, 4, 5}, y[] = {2.1, 50.0, 6.2, -40.0, 7.8};
    const double sigma[] = {1, 0, 1, kNaN, 1};
    const double keptX[] = {1, 3, 5}, keptY[] = {2.1, 6.2, 7.8};
    const auto withSigma = SolveLinearFit(5, x, y, sigma);
    const auto kept = SolveLinearFit(3, keptX, keptY, nullptr);
    ASSERT_TRUE(withSigma && kept);
    EXPECT_NEAR((*withSigma)[0], (*kept)[0], 1e-12);
    EXPECT_NEAR((*withSigma)[1], (*kept)[1], 1e-12);
    EXPECT_EQ(FitWeight(sigma, 0), 1.0);
    // Without a sigma array every index weighs 1.
    EXPECT_EQ(FitWeight(nullptr, 3), 1.0);

    // x = 0 has no 6-12 basis value.
    const double ljX[] = {0.0, 3.0, 4.0, 5.0}, ljY[] = {99.0, 1.0, -0.2, -0.1};
    const auto lj = SolvePotential612Fit(4, ljX, ljY, nullptr);
    const auto ljKept = SolvePotential612Fit(3, ljX + 1, ljY + 1, nullptr);
    ASSERT_TRUE(lj && ljKept);
    // Exact equality is intended: a skipped point must add nothing at all to the sums.
    EXPECT_EQ(*lj, *ljKept);
}

TEST(CurveFitMath, SingularSystemsGiveNoFit)
{
    const double two[] = {1, 1, 2, 2}, y[] = {1, 2, 3, 4};
    EXPECT_FALSE(SolveQuadraticFit(4, two, y, nullptr)); // two distinct x for three coefficients
    EXPECT_FALSE(SolveCubicFit(4, two, y, nullptr));
    const double same[] = {5, 5, 5};
    EXPECT_FALSE(SolveLinearFit(3, same, y, nullptr));
    // With x equal to y at each point, only the sum of the two slopes is determined, not each one.
    const double lx[] = {0, 1, 2}, ly[] = {0, 1, 2}, lz[] = {1, 2, 3}; // collinear plane points
    EXPECT_FALSE(SolvePlaneFit(3, lx, ly, lz, nullptr));
    const double inf[] = {1, 2, std::numeric_limits<double>::infinity()};
    EXPECT_FALSE(SolveLinearFit(3, inf, y, nullptr));
}

CPlotAxis AxisFrom(double minimum, double maximum, int tics, int precision)
{
    CPlotAxis axis("axis");
    axis.m_data.m_name = "E";
    axis.SetTics(tics);
    axis.SetPrecision(precision);
    axis.SetMinimum(minimum);
    axis.SetMaximum(maximum);
    return axis;
}

TEST(CPlotAxisText, TickLabelsFollowThePrecision)
{
    struct Case
    {
        double value;
        int precision;
        const char* label;
    };
    // Precision counts significant digits, as in %g: 12346 has exponent 4, which reaches precision
    // 4, so it switches to exponent form, while 1000 does not. Precision 0 acts as 1, and 40 is
    // held to 17 digits.
    const Case cases[] = {{1.0 / 3.0, 4, "0.3333"}, {1000.0, 4, "1000"},  {12346.0, 4, "1.235e+04"},
                          {1234.0, 2, "1.2e+03"},    {1234.0, 0, "1e+03"}, {0.1, 40, "0.10000000000000001"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Tick 0 sits at the minimum, so its label shows the value under test; the maximum only
        // keeps the range from being empty.
        const CPlotAxis axis = AxisFrom(c.value, c.value + 1.0, 2, c.precision);
        EXPECT_EQ(axis.TickLabel(0), c.label);
    }
}

TEST(CPlotAxisText, TicksStandInsideTheEndMargins)
{
    const CPlotAxis axis("axis");
    // A new axis has four ticks, evenly spaced by 1.95 / 3 = 0.65.
    const double expected[] = {-0.975, -0.325, 0.325, 0.975};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(axis.TickPosition(i), expected[i], 1e-12) << i;
}

TEST(CPlotAxisText, TitleFallsBackToDataNameThenMolecules)
{
    CPlotAxis axis("axis");
    // The suffix is appended whichever name is chosen. An explicit title wins over the data name,
    // as the later steps show.
    EXPECT_EQ(axis.TitleText(" (S=2.00)"), "Molecules (S=2.00)");
    axis.m_data.m_name = "ENERGY";
    EXPECT_EQ(axis.TitleText(""), "ENERGY");
    axis.m_title = "Energy / kcal";
    EXPECT_EQ(axis.TitleText(" (T=1.00)"), "Energy / kcal (T=1.00)");
}

TEST(CPlotCurveMarkers, MarkerValuesByMode)
{
    CPlotCurve curve("c", nullptr, "", 0, 0);
    // Mode 1 gives angles in steps of 90, not in proportion: 2.4 to 2.9 and 3.9 to 4.0 both drop
    // by one step. NaN gives 0, the same as 4.0.
    const double quarters[] = {2.4, 2.9, 3.4, 3.9, 4.0, kNaN};
    curve.m_markerMode = 1;
    EXPECT_EQ(curve.ComputeMarkerValues(quarters, 6),
              (std::vector<double>{360, 270, 180, 90, 0, 0}));

    curve.m_markerMode = 2;
    EXPECT_EQ(curve.ComputeMarkerValues(quarters, 2), (std::vector<double>{2.4, 2.9}));

    curve.m_markerMode = 0;
    // Mode 0 scales to 0..255, so 10 becomes 0 and 20 becomes 255. NaN passes through and must not
    // disturb the range. Since pRow points at the curve's own marker data, later writes through it
    // change that data too.
    double* pRow = curve.m_markerData.SetSize(3);
    pRow[0] = 10.0;
    pRow[1] = 20.0;
    pRow[2] = kNaN;
    const std::vector<double> ramp = curve.ComputeMarkerValues(pRow, 3);
    EXPECT_EQ(ramp[0], 0.0);
    EXPECT_EQ(ramp[1], 255.0);
    EXPECT_TRUE(std::isnan(ramp[2]));
    // Equal numbers all take one entry instead of dividing by zero.
    pRow[1] = 10.0;
    const std::vector<double> flat = curve.ComputeMarkerValues(pRow, 2);
    EXPECT_EQ(flat[0], flat[1]);
    EXPECT_TRUE(flat[0] >= 0.0 && flat[0] <= 255.0);

    curve.m_markerMode = 3;
    // An unhandled mode yields an empty vector, not zeros.
    EXPECT_TRUE(curve.ComputeMarkerValues(pRow, 2).empty());
}

} // namespace

namespace {

TEST(CPlotCurveRange, LorentzianBandWidensTheValueRangeToItsPeak)
{
    CPlotAxis xAxis("X");
    xAxis.SetMinimum(0.0);
    xAxis.SetMaximum(10.0);
    const double x[] = {5.0, 5.5}, y[] = {1.0, 2.0};
    // Type 11 must widen the range and type 1 must not. Each pass builds a new curve, so a widened
    // maximum cannot carry over.
    for (int fitType : {1, 11}) {
        SCOPED_TRACE(fitType);
        CPlotCurve curve("c", nullptr, "", 0, 0);
        double* pValues = curve.m_data.SetSize(2);
        pValues[0] = 1.0;
        pValues[1] = 2.0;
        curve.m_fitType = fitType;
        // Data and fit type have to be in place before this call, which derives the range from
        // them.
        curve.PrepareRange(0, 2, x, y, nullptr, xAxis);
        // Overlapping peaks: the band rises to about 2.94 near x = 5.5.
        const double peak = curve.LorentzianPeak(2, x, y, xAxis);
        // The tallest value is 2, and two overlapping peaks of 1 and 2 can reach at most 3, so a
        // result above 2.9 shows that the bands were summed.
        EXPECT_GT(peak, 2.9);
        if (fitType == 11)
            EXPECT_GE(curve.GetMaximum(), peak);
        else
            EXPECT_LT(curve.GetMaximum(), peak);
    }
}

} // namespace
