// Chart drawing in a headless OpenGL context: vertices through feedback,
// selection names through selection mode, a few tolerant pixel checks.
#include "core/render/ColorTable.h"
#include "core/render/OpenGLContext.h"
#include "core/sheet/Plot.h"
#include "core/sheet/PlotCurve.h"
#include "core/storage/EntityClass.h"

#include "GLTestContext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kView = 10.0; // the view shows -10..10 in x and y

// A rendering context with fixed font metrics that records its texts instead
// of drawing them: every character 0.8 wide, ascent 0.7, descent 0.2, left
// bearing 0.05 (font units).
class CRecordingContext : public COpenGLContext
{
public:
    struct CText
    {
        std::string m_text;
        double m_x, m_y, m_scale;
        std::array<double, 16> m_matrix; // the model-view matrix at the call
    };

    // These are font units, which the callers multiply by the text size: at size 0.1 a
    // two-character text is 1.6 * 0.1 = 0.16 wide. The expected positions in the tests are worked
    // out from these four constants, so changing one shifts them all.
    double TextWidth(const std::string& text, int) override { return 0.8 * text.size(); }
    double TextAscent(const std::string& text, int) override { return text.empty() ? 0.0 : 0.7; }
    double TextDescent(const std::string& text, int) override { return text.empty() ? 0.0 : 0.2; }
    double TextLeftBearing(const std::string& text, int) override
    {
        return text.empty() ? 0.0 : 0.05;
    }
    // Nothing is sent to GL, so feedback buffers hold just the plot's own lines and polygons. The
    // matrix has to be read here, as the caller may change it right after the call.
    void DrawText(const char* text, double x, double y, double, double scale) override
    {
        CText record{text, x, y, scale, {}};
        glGetDoublev(GL_MODELVIEW_MATRIX, record.m_matrix.data());
        m_texts.push_back(record);
    }
    // Returns the first text recorded under that wording. The pointer goes into m_texts and is
    // invalid once another text is recorded or the list is cleared.
    const CText* Find(const std::string& text) const
    {
        for (const CText& t : m_texts)
            if (t.m_text == text)
                return &t;
        return nullptr;
    }

    std::vector<CText> m_texts;
};

struct CSegment
{
    double x0, y0, x1, y1;
};

class CChartDrawingTest : public CGLTestContext
{
protected:
    void SetUp() override
    {
        // The base set-up goes first, because View issues GL calls and these need a current
        // context.
        CGLTestContext::SetUp();
        m_context.Initialize();
        // The drawing methods take no context argument; their text calls reach the recorder
        // through this global pointer.
        g_pCurrentGLContext = &m_context;
        View();
    }

    void TearDown() override
    {
        // Reset before the fixture is destroyed, so the global never points at a dead m_context.
        g_pCurrentGLContext = nullptr;
        CGLTestContext::TearDown();
    }

    // An orthographic view of (x, y) +- half, deep enough for plots at z = -28.
    static void View(double x = 0.0, double y = 0.0, double half = kView)
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(x - half, x + half, y - half, y + half, -100.0, 100.0);
        // Ends in model-view mode, so that a later glLoadIdentity or glScaled in a test moves the
        // model and not the projection.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // Turns window coordinates back into view units: 0 gives -10, kSize / 2 gives 0 and kSize
    // gives 10. This holds for the default view alone, not while View is centred elsewhere or has
    // another half size.
    static double ModelX(float windowX) { return windowX / kSize * 2.0 * kView - kView; }
    static double ModelY(float windowY) { return windowY / kSize * 2.0 * kView - kView; }

    static std::vector<CSegment> Segments(const std::vector<CFeedbackPrimitive>& primitives)
    {
        std::vector<CSegment> segments;
        // A line strip comes back from feedback as separate lines, so a strip of n vertices counts
        // as n - 1 segments.
        for (const auto& p : primitives)
            if (p.IsLine())
                segments.push_back({ModelX(p.m_vertices[0].m_x), ModelY(p.m_vertices[0].m_y),
                                    ModelX(p.m_vertices[1].m_x), ModelY(p.m_vertices[1].m_y)});
        return segments;
    }

    static int Polygons(const std::vector<CFeedbackPrimitive>& primitives)
    {
        return static_cast<int>(std::count_if(primitives.begin(), primitives.end(),
                                              [](const auto& p) { return p.IsPolygon(); }));
    }

    // Selection hits inside a small square around (x, y) of a frame at z = 0.
    static std::vector<CSelectRecord> SelectAround(double x, double y,
                                                   const std::function<void()>& draw)
    {
        // Selection mode reports what touches the view volume. Shrinking the view to 0.008 across
        // therefore acts as a tiny pick box around the point, and the default view is put back
        // before returning.
        View(x, y, 0.004);
        auto records = Select(draw);
        View();
        return records;
    }

    static bool Lit(int x, int y)
    {
        // The three channels are added up, so a faint 20, 20, 20 still counts as dark while white,
        // at 765, is lit.
        const auto p = Pixel(x, y);
        return p[0] + p[1] + p[2] > 60;
    }

    // An axis that maps values to themselves.
    static void Identity(CPlotAxis& axis)
    {
        // With scale 1 and offset 0, drawn vertices equal the data, and expected positions can be
        // written down as plain values.
        axis.m_mapScale = 1.0;
        axis.m_mapOffset = 0.0;
    }

    CRecordingContext m_context;
};

TEST_F(CChartDrawingTest, AxisLineTicksAndGrid)
{
    const CPlotAxis axis("X");
    const auto line = Segments(Feedback([&] { axis.DrawLineAndTicks(); }));
    // One segment for the axis line, then four ticks.
    ASSERT_EQ(line.size(), 5u);
    EXPECT_NEAR(line[0].x0, -1.0, 1e-5);
    EXPECT_NEAR(line[0].x1, 1.0, 1e-5);
    const double ticks[] = {-0.975, -0.325, 0.325, 0.975};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const CSegment& t = line[1 + i];
        EXPECT_NEAR(t.x0, ticks[i], 1e-5);
        EXPECT_NEAR(t.x1, ticks[i], 1e-5);
        EXPECT_NEAR(t.y0, 0.0, 1e-5);
        EXPECT_NEAR(t.y1, -0.025, 1e-5);
    }

    // A width the grid does not use, so that the 3 read at the end can come from DrawGrid alone.
    glLineWidth(7.0f);
    const auto grid = Segments(Feedback([&] { axis.DrawGrid(2.5); }));
    // The dotted pattern breaks each grid line into dashes; together they span it.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Start with the bounds crossed over, so a tick without any dash fails the checks below
        // instead of passing by accident.
        double low = 1e9, high = -1e9;
        for (const CSegment& s : grid)
            if (std::fabs(s.x0 - ticks[i]) < 1e-5) {
                low = std::min({low, s.y0, s.y1});
                high = std::max({high, s.y0, s.y1});
            }
        // The grid of length 2.5 stops 0.025 short at both ends: it runs from 0.025 to 2.5 - 0.025
        // = 2.475.
        EXPECT_NEAR(low, 0.025, 1e-5);
        EXPECT_NEAR(high, 2.475, 1e-5);
    }
    GLfloat width = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 3.0f);
    EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
}

TEST_F(CChartDrawingTest, TickLabelsArePlacedByTheirOwnMetrics)
{
    // Label size 0.1: a character is 0.08 wide, the ascent 0.07, the bearing 0.005.
    struct Case
    {
        double minimum;
        int orientation;
        const char* first;
        double firstX, middleX, lastX;
    };
    const Case cases[] = {
        // "0" is 0.08 wide: half of it stays inside the start limit -1.025.
        {0.0, 3, "0", -0.975 - 0.04, -0.325 - 0.04 - 0.005, 0.975 - 0.04},
        // "10" is 0.16 wide: its half would reach past the limit, the last is not held.
        {10.0, 3, "10", -1.025, -0.325 - 0.08 - 0.005, 0.975 - 0.08},
        // Flipped: at least the start limit plus the width.
        {10.0, 4, "10", -1.025 + 0.16, -0.325 + 0.08 - 0.005, 0.975 + 0.08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " orientation " + std::to_string(c.orientation));
        CPlotAxis axis("X");
        axis.m_data.m_name = "E";
        // A range of 3 over four evenly spaced ticks gives whole-number labels one apart, such as
        // 10, 11, 12 and 13, and so keeps their widths predictable.
        axis.SetMinimum(c.minimum);
        axis.SetMaximum(c.minimum + 3.0);
        axis.m_labelOrientation = c.orientation;
        m_context.m_texts.clear();
        axis.DrawLabels();
        ASSERT_EQ(m_context.m_texts.size(), 4u);
        const auto& texts = m_context.m_texts;
        EXPECT_EQ(texts[0].m_text, c.first);
        // GL matrices are stored by columns: elements 12 and 13 are the shift in x and y, and
        // element 0 is the x scale, negative when the label is flipped.
        EXPECT_NEAR(texts[0].m_matrix[12], c.firstX, 1e-6);
        EXPECT_NEAR(texts[1].m_matrix[12], c.middleX, 1e-6);
        EXPECT_NEAR(texts[3].m_matrix[12], c.lastX, 1e-6);
        EXPECT_NEAR(texts[0].m_matrix[13], -0.7 * 0.07 - 0.025, 1e-6);
        // The text's baseline a quarter of the label size below the point, turned with it.
        EXPECT_EQ(texts[0].m_y, -0.25);
        EXPECT_NEAR(texts[0].m_matrix[0], c.orientation == 4 ? -0.1 : 0.1, 1e-6);
    }
}

TEST_F(CChartDrawingTest, CategoryAxisShowsItsEndsAndTitles)
{
    CPlotAxis axis("M");
    axis.m_labels = {"a.mol", "b.mol", "c.mol"};
    // With labels set, this records just the first and the last of the three names. Raising the
    // minimum to 2 makes the second call write numbers, again at the two ends, so the titles
    // follow as texts 4 and 5.
    axis.DrawLabels();
    axis.SetMinimum(2.0);
    axis.DrawLabels();
    axis.DrawTitle(" (S=2.00)");
    axis.DrawTitleAtEnd("");
    const auto& texts = m_context.m_texts;
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0].m_text, "a.mol");
    EXPECT_EQ(texts[1].m_text, "c.mol");
    EXPECT_NEAR(texts[0].m_matrix[13], -1.2 * 0.07 - 0.025, 1e-6);
    // Centred on the last tick: five characters of 0.08 are 0.4 wide, half of which is 0.2.
    EXPECT_NEAR(texts[1].m_matrix[12], 0.975 - 0.2, 1e-6);
    EXPECT_EQ(texts[2].m_text, "2");
    EXPECT_EQ(texts[4].m_text, "Molecules (S=2.00)");
    // The title with its suffix has 18 characters, so it is 1.44 wide and starts 0.72 left of the
    // centre.
    EXPECT_NEAR(texts[4].m_matrix[12], -0.5 * 0.08 * 18, 1e-6);
    EXPECT_NEAR(texts[4].m_matrix[13], -(2.3 * 0.07 + 0.025), 1e-6);
    EXPECT_EQ(texts[5].m_text, "Molecules");
    EXPECT_NEAR(texts[5].m_matrix[12], 1.0 + 0.2, 1e-6);
    EXPECT_NEAR(texts[5].m_matrix[13], 0.2 * 0.07 - 0.025, 1e-6);
}

TEST_F(CChartDrawingTest, CurveLinesThroughThePoints)
{
    CPlotAxis xAxis("X");
    CPlotCurve curve("c", nullptr, "", 0, 0);
    Identity(xAxis);
    Identity(curve);
    const double x2[] = {0, 1}, y2[] = {0, 1};
    const auto straight = Segments(Feedback([&] { curve.DrawSpline2D(2, x2, y2, xAxis); }));
    // Each interval between points is drawn in 20 steps, so two points give 20 segments and three
    // give 40.
    ASSERT_EQ(straight.size(), 20u); // 21 vertices
    for (const CSegment& s : straight)
        EXPECT_NEAR(s.x1, s.y1, 1e-5);

    const double x3[] = {0, 1, 2}, y3[] = {0, 1, 0};
    const auto smooth = Segments(Feedback([&] { curve.DrawSpline2D(3, x3, y3, xAxis); }));
    ASSERT_EQ(smooth.size(), 40u); // 41 vertices
    EXPECT_NEAR(smooth[19].x1, 0.99998, 1e-5); // vertex 20 just short of the middle point
    EXPECT_LT(smooth[19].x1, 1.0);
    EXPECT_NEAR(smooth[19].y1, 1.0, 1e-3);
    // The steps are a hair short, and the shortfall adds up: the curve ends at 2 * 0.99998 =
    // 1.99996 instead of 2.
    EXPECT_NEAR(smooth[39].x1, 2 * 0.99998, 1e-5);

    // A step changes height halfway between two points: from (0, 1) it runs flat to x = 1, rises
    // to 3, and runs flat to (2, 3).
    const double xs[] = {0, 2}, ys[] = {1, 3};
    const auto steps = Segments(Feedback([&] { curve.DrawSteps2D(2, xs, ys, xAxis); }));
    const double expected[][2] = {{0, 1}, {1, 1}, {1, 3}, {2, 3}};
    ASSERT_EQ(steps.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(steps[i].x0, expected[i][0], 1e-5);
        EXPECT_NEAR(steps[i].y0, expected[i][1], 1e-5);
        EXPECT_NEAR(steps[i].x1, expected[i + 1][0], 1e-5);
        EXPECT_NEAR(steps[i].y1, expected[i + 1][1], 1e-5);
    }

    // One point spans no interval, so none of the three styles may draw anything.
    const auto single = Feedback([&] {
        curve.DrawSpline2D(1, x2, y2, xAxis);
        curve.DrawPolyline2D(1, x2, y2, xAxis);
        curve.DrawSteps2D(1, x2, y2, xAxis);
    });
    EXPECT_TRUE(single.empty());
}

TEST_F(CChartDrawingTest, CurveColourFollowsPickOwnColourAndCurveSet)
{
    // The third rule wins over the second and the second over the first: the table colour picked
    // by the number 2, then the curve's own colour, then the pick colour while the curve is
    // picked.
    CPlotCurve curve("c", nullptr, "", 2, 0);
    EXPECT_EQ(curve.GetColor(), g_colorTable.m_curveColors[2].m_color);
    EXPECT_EQ(g_colorTable.m_curveColors[2].m_symbol, "Curve2");
    ASSERT_TRUE(curve.SetColor(PackColor(1, 2, 3)));
    EXPECT_EQ(curve.GetColor(), PackColor(1, 2, 3));
    curve.m_pick = 1;
    EXPECT_EQ(curve.GetColor(), g_colorTable.m_entries[CColorTable::kPickColor].m_color);
}

TEST_F(CChartDrawingTest, PieMarkersFillTheirQuarters)
{
    CPlotCurve curve("c", nullptr, "", 0, 0);
    curve.m_markerSize = 1.0;
    curve.m_markerMode = 1;
    const double values[] = {2.4, 2.9, 3.4, 3.9, 4.0};
    // The values are converted together in one call. As they rise from 2.4 to 4.0 the quarters
    // vanish one after another, the upper left first and the upper right last.
    const std::vector<double> angles = curve.ComputeMarkerValues(values, 5);
    // Quarters: upper right, lower right, lower left, upper left.
    const bool filled[5][4] = {{true, true, true, true},
                               {true, true, true, false},
                               {true, true, false, false},
                               {true, false, false, false},
                               {false, false, false, false}};
    const int c = kSize / 2;
    // A tenth of the window is two of the 20 units shown, so the probes at (2, 2) and its mirror
    // images sit in the middle of each quarter of the square.
    const int d = static_cast<int>(kSize / kView); // two units
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(values[i]);
        Clear();
        glColor3d(1.0, 1.0, 1.0);
        glLoadIdentity();
        glScaled(8.0, 8.0, 8.0); // the square spans -4..4
        curve.DrawPieMarker(angles[i]);
        EXPECT_EQ(Lit(c + d, c + d), filled[i][0]);
        EXPECT_EQ(Lit(c + d, c - d), filled[i][1]);
        EXPECT_EQ(Lit(c - d, c - d), filled[i][2]);
        EXPECT_EQ(Lit(c - d, c + d), filled[i][3]);
        // A clip plane left on would cut whatever is drawn next.
        EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE4));
        EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE5));
    }
}

TEST_F(CChartDrawingTest, DialHandsPointByTheirAngle)
{
    CPlotCurve curve("c", nullptr, "", 0, 0);
    curve.m_markerSize = 4.0; // the dial's radius 2
    struct Case
    {
        double angle;
        std::vector<std::array<double, 2>> ends; // spokes from the centre
    };
    // Hands turn clockwise from straight up with length 2: at 90 degrees one ends at (2, 0). The
    // 720 case has three hands 120 degrees apart, and 2 * sin(120) = 1.732 with 2 * cos(120) = -1
    // gives the lower two.
    const Case cases[] = {{720.0, {{0, 2}, {1.732, -1}, {-1.732, -1}}}, {90.0, {{0, 2}, {2, 0}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const auto segments = Segments(Feedback([&] { curve.DrawDialMarker(c.angle); }));
        std::vector<std::array<double, 2>> spokes;
        for (const CSegment& s : segments) {
            // A hand has one end in the centre, whichever way round it was drawn. Segments of the
            // outline have neither end there and are passed over.
            if (std::hypot(s.x0, s.y0) < 1e-4)
                spokes.push_back({s.x1, s.y1});
            else if (std::hypot(s.x1, s.y1) < 1e-4)
                spokes.push_back({s.x0, s.y0});
        }
        ASSERT_EQ(spokes.size(), c.ends.size());
        // The hands may be drawn in any order, so each expected end is searched for among all of
        // them.
        for (const auto& end : c.ends)
            EXPECT_TRUE(std::any_of(spokes.begin(), spokes.end(), [&](const auto& s) {
                return std::hypot(s[0] - end[0], s[1] - end[1]) < 0.01;
            })) << end[0] << ", " << end[1];
    }
}

TEST_F(CChartDrawingTest, SpectraMergeSticksAndPeakOnTheBaseline)
{
    CPlotAxis xAxis("X");
    xAxis.SetMinimum(0.0);
    xAxis.SetMaximum(3999.0);
    Identity(xAxis);
    // Has to follow Identity, which would set the scale back to 1. The range 0 to 3999 then
    // shrinks to 0 to 3.999, inside the view of 10.
    xAxis.m_mapScale = 0.001; // the band inside the view
    CPlotCurve curve("c", nullptr, "", 0, 0);
    curve.SetMinimum(1.0);
    curve.m_fwhh = 0.0;
    const double heights[] = {2.0, 3.0};
    struct Case
    {
        double second;
        size_t sticks;
        double highest;
    };
    // Sticks at 1.00 and 1.01 are close enough to merge, and their heights add up to 2 + 3 = 5. At
    // 1.03 they stay apart and the higher one, 3, is returned. The baseline 1 is not part of these
    // results.
    for (const Case& c : {Case{1.01, 1, 5.0}, Case{1.03, 2, 3.0}}) {
        SCOPED_TRACE(c.second);
        const double x[] = {1.0, c.second};
        double highest = 0.0;
        const auto sticks =
            Segments(Feedback([&] { highest = curve.DrawLorentzianSpectrum(2, x, heights, xAxis); }));
        EXPECT_EQ(sticks.size(), c.sticks);
        EXPECT_EQ(highest, c.highest);
    }

    // A band through one point of height 5 on the baseline 1 peaks at 6 there.
    curve.m_fwhh = 4.0;
    const double x[] = {2000.0}, y[] = {5.0};
    double peak = 0.0;
    const auto band = Feedback([&] { peak = curve.DrawLorentzianSpectrum(1, x, y, xAxis); });
    // 3999 segments are 4000 vertices, one for each whole number from 0 to 3999. The maximum at
    // 2000 is thus hit exactly, and the peak is 5 + 1 = 6 with no sampling loss.
    EXPECT_EQ(Segments(band).size(), 3999u);
    EXPECT_DOUBLE_EQ(peak, 6.0);
    // The peak can also be asked for without drawing, and both ways have to agree.
    EXPECT_DOUBLE_EQ(curve.LorentzianPeak(1, x, y, xAxis), 6.0);
    EXPECT_TRUE(Feedback([&] { curve.LorentzianPeak(1, x, y, xAxis); }).empty());
}

TEST_F(CChartDrawingTest, SurfacesDrawOnePatchPerGridCell)
{
    CPlotCurve curve("c", nullptr, "", 0, 0);
    // Builds the points column by column with the row running fastest, draws them as one of the
    // two surface kinds, and returns the number of polygons fed back.
    const auto lattice = [&](int columns, int rows, bool coarse) {
        std::vector<double> x, y, z;
        for (int i = 0; i < columns; ++i)
            for (int j = 0; j < rows; ++j) {
                x.push_back(i);
                y.push_back(j);
                z.push_back(0.1 * i * j);
            }
        const int n = static_cast<int>(x.size());
        return Polygons(Feedback([&] {
            if (coarse)
                curve.DrawCoarseSurface(n, x.data(), y.data(), z.data());
            else
                curve.DrawGridSurface(n, x.data(), y.data(), z.data());
        }));
    };
    // How many polygons make up a patch is left open: the single cell of a 2 x 2 lattice is the
    // unit. A 3 x 4 lattice has 2 * 3 = 6 cells, and one with a single row has none.
    const int one = lattice(2, 2, false);
    ASSERT_GT(one, 0);
    EXPECT_EQ(lattice(3, 4, false), 6 * one);
    EXPECT_EQ(lattice(3, 4, true), 9 * one);
    EXPECT_EQ(lattice(4, 1, false), 0);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(CChartDrawingTest, SurfacesLeaveOutPointsWithoutFiniteValuesAndSaySo)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        int fitType; // 9 grid, 10 coarse
        int bad;     // which coordinate of the extra point is not finite
        double value;
    };
    // Covers infinity of both signs and NaN, in x, y and z, because a non-finite position must be
    // caught just as a non-finite height is.
    const Case cases[] = {{9, 2, inf},  {9, 2, kNaN},  {9, 0, -inf},  {9, 1, inf},
                          {10, 2, inf}, {10, 0, kNaN}, {10, 0, inf},  {10, 1, -inf}};
    CPlotAxis xAxis("X"), yAxis("Y");
    Identity(xAxis);
    Identity(yAxis);
    CPlotCurve curve("c", nullptr, "", 0, 0);
    Identity(curve);
    std::vector<double> x, y, z;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            x.push_back(i);
            y.push_back(j);
            z.push_back(0.1 * i * j);
        }
    const int n = static_cast<int>(x.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.fitType << ", coordinate " << c.bad);
        // The extra point lies inside the lattice, at a height of 7 far above it, and one
        // coordinate is then replaced. If it were kept, the surface would change.
        std::vector<double> point = {1.5, 1.5, 7.0};
        point[static_cast<size_t>(c.bad)] = c.value;
        std::vector<double> px = x, py = y, pz = z;
        px.insert(px.begin() + 5, point[0]); // not last, so no end is special
        py.insert(py.begin() + 5, point[1]);
        pz.insert(pz.begin() + 5, point[2]);
        curve.m_fitType = c.fitType;
        // Old text is planted before both calls to show that the drawing writes its own message,
        // or an empty one when no point was left out.
        curve.m_fitText = "stale";
        const int withBad = Polygons(Feedback(
            [&] { curve.DrawFit3D(n + 1, px.data(), py.data(), pz.data(), nullptr, xAxis, yAxis); }));
        EXPECT_EQ(curve.m_fitText, "1 point without a finite value left out of the surface");
        curve.m_fitText = "stale";
        const int without = Polygons(Feedback(
            [&] { curve.DrawFit3D(n, x.data(), y.data(), z.data(), nullptr, xAxis, yAxis); }));
        EXPECT_EQ(curve.m_fitText, "");
        EXPECT_GT(without, 0);
        // Leaving the point out must give the same surface as never having had it: 13 points with
        // a bad one draw as many polygons as the 12 good ones.
        EXPECT_EQ(withBad, without);
        int leftOut = -1;
        Feedback([&] {
            // Called directly, since the two surface methods return the number of points left out
            // and DrawFit3D turns it into text.
            leftOut = c.fitType == 9 ? curve.DrawGridSurface(n + 1, px.data(), py.data(), pz.data())
                                     : curve.DrawCoarseSurface(n + 1, px.data(), py.data(), pz.data());
        });
        EXPECT_EQ(leftOut, 1);
    }
    // Two left out are counted in the plural; none finite draws nothing.
    std::vector<double> px = x, py = y, pz = z;
    // The bad values sit in two different points, 0 and 3, so two are counted.
    pz[0] = kNaN;
    px[3] = inf;
    curve.m_fitType = 10;
    curve.DrawFit3D(n, px.data(), py.data(), pz.data(), nullptr, xAxis, yAxis);
    EXPECT_EQ(curve.m_fitText, "2 points without a finite value left out of the surface");
    std::vector<double> none(static_cast<size_t>(n), kNaN);
    EXPECT_EQ(Polygons(Feedback([&] {
                  // Without any finite x, all 12 points are counted as left out and no polygon may
                  // appear.
                  EXPECT_EQ(curve.DrawCoarseSurface(n, none.data(), y.data(), z.data()), n);
              })),
              0);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(CChartDrawingTest, FitsWriteTheirFormulaAndDrawTheirLine)
{
    struct Case
    {
        int fitType;
        std::string title;
        std::vector<double> x, y;
        std::string text;
        size_t segments; // 0: nothing drawn
        std::array<double, 4> ends; // first and last vertex when drawn
    };
    std::vector<double> degrees, cosine;
    for (int d = 0; d < 360; d += 30) {
        degrees.push_back(d);
        // Twelve samples of 3 cos(x), 30 degrees apart over a full turn, kept for the periodic fit
        // after the loop.
        cosine.push_back(3.0 * std::cos(d * 0.017453293));
    }
    // Polynomial fits are drawn in 100 segments from the lowest to the highest x. Equal x values
    // allow no slope, so the text names x instead, and the line runs from the highest y to the
    // lowest; identical points draw nothing. Two distinct x values are too few for the quadratic.
    // The cubic row follows x^3 - 2x^2 + 0.5x + 1: x = 2 gives 8 - 8 + 1 + 1 = 2. An empty title
    // is replaced by Molecule.
    const Case cases[] = {
        {4, "Energy", {1, 2, 3}, {2, 4, 6}, "Energy = +2x +0", 100, {1, 2, 3, 6}},
        {4, "", {0, 1, 2}, {-2, -1, 0}, "Molecule = +1x -2", 100, {0, -2, 2, 0}},
        {4, "", {0, 1, 2}, {1.5, 1.5, 1.5}, "Molecule = +1.5", 100, {0, 1.5, 2, 1.5}},
        {4, "", {5, 5, 5}, {1, 3, 2}, "x = +5", 1, {5, 3, 5, 1}},
        {4, "", {5, 5}, {2, 2}, "", 0, {}},
        {5, "E", {0, 1, 2}, {1, 2, 5}, "E = +1x\xB2 +0x +1", 100, {0, 1, 2, 5}},
        {5, "E", {1, 1, 2, 2}, {1, 2, 3, 4}, "", 0, {}},
        {6, "E", {0, 1, 2, 2.5}, {1, 0.5, 2, 5.375}, "E = +1x\xB3 -2x\xB2 +0.5x +1", 100,
         {0, 1, 2.5, 5.375}},
        {6, "E", {2, 2}, {1, 3}, "x = +2", 0, {}},
        {8, "E", {3, 4, 5}, {1, 1, 1}, "", 0, {}},
        {1, "E", {0, 1}, {0, 1}, "", 20, {0, 0, 0.99998, 0.99998}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fitType) + " " + c.text);
        // Fresh objects for each row, so no range, title or text carries over from the fit before.
        CPlotAxis xAxis("X");
        Identity(xAxis);
        CPlotCurve curve("c", nullptr, "", 0, 0);
        Identity(curve);
        curve.m_title = c.title;
        curve.m_fitType = c.fitType;
        curve.m_fitText = "stale";
        const int n = static_cast<int>(c.x.size());
        const auto segments =
            Segments(Feedback([&] { curve.DrawFit(n, c.x.data(), c.y.data(), nullptr, xAxis); }));
        EXPECT_EQ(curve.m_fitText, c.text);
        ASSERT_EQ(segments.size(), c.segments);
        // front and back must not be called on an empty vector.
        if (c.segments == 0)
            continue;
        EXPECT_NEAR(segments.front().x0, c.ends[0], 1e-4);
        EXPECT_NEAR(segments.front().y0, c.ends[1], 1e-4);
        EXPECT_NEAR(segments.back().x1, c.ends[2], 1e-4);
        EXPECT_NEAR(segments.back().y1, c.ends[3], 1e-4);
    }

    // A cosine in degrees: constant +3 and a first (1-cos) term of -3, on two lines.
    CPlotAxis xAxis("X");
    Identity(xAxis);
    CPlotCurve curve("c", nullptr, "", 0, 0);
    Identity(curve);
    curve.m_fitType = 7;
    Feedback([&] { curve.DrawFit(12, degrees.data(), cosine.data(), nullptr, xAxis); });
    // Searching backwards from position 0 tests for a prefix. The numbers follow from 3 cos(x) = 3
    // - 3(1 - cos(x)); the further terms are not checked, as rounding may leave small values
    // there.
    EXPECT_EQ(curve.m_fitText.rfind("Molecule = +3 -3(1-cos(x)) ", 0), 0u) << curve.m_fitText;
    EXPECT_EQ(std::count(curve.m_fitText.begin(), curve.m_fitText.end(), '\n'), 2);

    // The 6-12 text names the X axis.
    xAxis.m_title = "R";
    curve.m_fitType = 8;
    const double r[] = {3.0, 3.5, 4.0, 5.0}, e[] = {2.0, -0.5, -0.3, -0.1};
    Feedback([&] { curve.DrawFit(4, r, e, nullptr, xAxis); });
    EXPECT_NE(curve.m_fitText.find("/R^6"), std::string::npos) << curve.m_fitText;
    EXPECT_NE(curve.m_fitText.find("/R^12"), std::string::npos) << curve.m_fitText;
}

TEST_F(CChartDrawingTest, PlaneFitsOfThreeDimensionalCurves)
{
    CPlotAxis xAxis("X"), yAxis("Y");
    Identity(xAxis);
    Identity(yAxis);
    CPlotCurve curve("c", nullptr, "", 0, 0);
    Identity(curve);
    curve.m_fitType = 4;
    // The four corners lie on z = 2x - 3y + 1 exactly: (1, 1) gives 2 - 3 + 1 = 0.
    const double x[] = {0, 1, 0, 1}, y[] = {0, 0, 1, 1}, z[] = {1, 3, -2, 0};
    xAxis.m_title = "R";
    yAxis.m_title = "R";
    EXPECT_GT(Polygons(Feedback([&] { curve.DrawFit3D(4, x, y, z, nullptr, xAxis, yAxis); })), 0);
    // Both axes carry the title R, and then the text says x = y in place of the formula. Once the
    // titles differ, the same data give the plane.
    EXPECT_EQ(curve.m_fitText, "x = y");
    yAxis.m_title = "S";
    curve.m_title = "Z";
    curve.DrawFit3D(4, x, y, z, nullptr, xAxis, yAxis);
    EXPECT_EQ(curve.m_fitText, "Z = +2x -3y +1");
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(CChartDrawingTest, FitTextDrawsLineUnderLineAndIsConsumed)
{
    CPlotCurve curve("c", nullptr, "", 0, 0);
    // The line break at the end must not produce an empty third text.
    curve.m_fitText = "AB\nC\n";
    double y = -0.5;
    curve.DrawFitText(y);
    ASSERT_EQ(m_context.m_texts.size(), 2u);
    EXPECT_EQ(m_context.m_texts[0].m_text, "AB");
    EXPECT_EQ(m_context.m_texts[1].m_text, "C");
    const double lineStep = 1.2 * (0.07 + 0.02);
    EXPECT_NEAR(m_context.m_texts[0].m_y, -0.5 - lineStep, 1e-6);
    EXPECT_NEAR(m_context.m_texts[0].m_x, -0.5 * 0.16 - 0.005, 1e-6);
    // The height is passed by reference and moved on, so the next text can go underneath. A line
    // takes 1.2 * 0.09 = 0.108, which takes y from -0.5 to -0.716 after two lines.
    EXPECT_NEAR(y, -0.5 - 2 * lineStep, 1e-6);
    EXPECT_TRUE(curve.m_fitText.empty());
}

// A two-dimensional plot at the view origin, unscaled, with one curve of
// three spreadsheet rows.
class CPlotDrawingTest : public CChartDrawingTest
{
protected:
    void SetUp() override
    {
        CChartDrawingTest::SetUp();
        // The identity matrix, so that positions in the plot's frame are also positions in the
        // view.
        m_plot.m_transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        Fill(m_plot.m_xAxis.m_data, {1, 2, 3});
        m_plot.m_xAxis.m_data.m_name = "X";
        // The curve is given its plot's address, and drawing the plot then draws the curve.
        m_curves.push_back(std::make_unique<CPlotCurve>("Curve1", &m_plot, "Y", 0, 0));
        Fill(Curve().m_data, {10, 20, 30});
        Curve().m_title = "Y";
    }

    static void Fill(CDataMatrix& matrix, const std::vector<double>& values)
    {
        // SetSize hands back the storage to write into, with room for as many values as were asked
        // for.
        double* p = matrix.SetSize(static_cast<int>(values.size()));
        std::copy(values.begin(), values.end(), p);
    }

    CPlotCurve& Curve(size_t i = 0) { return *m_curves[i]; }
    CPlotCurve& AddCurve()
    {
        m_curves.push_back(
            std::make_unique<CPlotCurve>("Curve" + std::to_string(m_curves.size() + 1), &m_plot,
                                         "Y2", static_cast<int>(m_curves.size()), 0));
        Fill(m_curves.back()->m_data, {5, 6, 4});
        return *m_curves.back();
    }

    // The point names of the marker hits.
    std::vector<GLuint> PointNames()
    {
        std::vector<GLuint> names;
        // Drawing with -1 highlights no row. Markers are told from the rest of the curve by a
        // fourth name that is not 0. A marker can be hit several times, and unique drops just
        // neighbouring repeats, so the names are sorted first.
        for (const auto& record : Select([&] { m_plot.Draw(-1); }))
            if (record.m_names.size() == 4 && record.m_names[3] != 0)
                names.push_back(record.m_names[3]);
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    }

    CPlot m_plot{"Plot1"};
    // Declared after m_plot and therefore destroyed before it, so the curves never outlive the
    // plot they point to.
    std::vector<std::unique_ptr<CPlotCurve>> m_curves;
};

TEST_F(CPlotDrawingTest, FilterHidesOnlyRowsOfExactlyZero)
{
    struct Case
    {
        std::vector<double> filter;
        std::vector<GLuint> points;
    };
    // Hiding row 2 leaves points named 1 and 2, not 1 and 3: the names count the rows that are
    // drawn. A NaN in the filter is not zero and hides nothing.
    const Case cases[] = {{{1, 0, 1}, {1, 2}}, {{}, {1, 2, 3}}, {{1, kNaN, 1}, {1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.size());
        // Needed for the empty case, which would otherwise keep the filter of the row before.
        m_plot.m_filter.Clear();
        if (!c.filter.empty())
            Fill(m_plot.m_filter, c.filter);
        EXPECT_EQ(PointNames(), c.points);
    }
    // A NaN curve value hides its row too.
    m_plot.m_filter.Clear();
    Curve().m_data.Data(0)[1] = kNaN;
    EXPECT_EQ(PointNames(), (std::vector<GLuint>{1, 2}));
}

TEST_F(CPlotDrawingTest, CurveTitlesCarryScaleAndOffset)
{
    struct Case
    {
        double scale, offset;
        std::string title;
    };
    // A scale of 1 and an offset of 0 are left out of the title. When both are given, the offset T
    // comes before the scale S.
    const Case cases[] = {{1, 0, "Y"},
                          {2, 0, "Y (S=2.00)"},
                          {1, -3.5, "Y (T=-3.50)"},
                          {0.5, 10, "Y (T=10.00,S=0.50)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Curve().m_xScale = c.scale;
        Curve().m_xOffset = c.offset;
        m_context.m_texts.clear();
        m_plot.Draw(-1);
        EXPECT_NE(m_context.Find(c.title), nullptr);
    }
    // The X axis has no title of its own: its data name stands in.
    EXPECT_NE(m_context.Find("X"), nullptr);
}

TEST_F(CPlotDrawingTest, HighlightMarksTheRawXOfTheRow)
{
    // Markers and fit are turned off so that the highlight is the one thing left that draws
    // polygons.
    Curve().m_markerStyle = 0;
    Curve().m_fitType = 0;
    Curve().m_hidden = 1;
    Curve().m_xScale = 2.0;
    const auto primitives = Feedback([&] { m_plot.Draw(1); });
    // The mean of all polygon vertices gives the centre of the highlight without relying on its
    // shape or size.
    double sx = 0.0, sy = 0.0;
    int count = 0;
    for (const auto& p : primitives)
        if (p.IsPolygon())
            for (const auto& v : p.m_vertices) {
                sx += ModelX(v.m_x);
                sy += ModelY(v.m_y);
                ++count;
            }
    ASSERT_GT(count, 0);
    // Row index 1 holds x = 2 and the value 20. The mark belongs at that x although the curve's x
    // scale is 2. The maps are read after drawing, because drawing sets them.
    EXPECT_NEAR(sx / count, m_plot.m_xAxis.MapValue(2.0), 0.01);
    EXPECT_NEAR(sy / count, Curve().MapValue(20.0), 0.01);
    // A hidden row has no marker.
    Fill(m_plot.m_filter, {1, 0, 1});
    EXPECT_EQ(Polygons(Feedback([&] { m_plot.Draw(1); })), 0);
}

TEST_F(CPlotDrawingTest, CurveAxesStandOutsideTheBox)
{
    AddCurve();
    const auto segments = Segments(Feedback([&] { m_plot.Draw(-1); }));
    // Looks for an upright segment exactly 2 long, the height of the box, which rules out ticks
    // and fitted curves.
    const auto hasAxisAt = [&](double x) {
        return std::any_of(segments.begin(), segments.end(), [x](const CSegment& s) {
            return std::fabs(s.x0 - x) < 1e-4 && std::fabs(s.x1 - x) < 1e-4 &&
                   std::fabs(std::fabs(s.y1 - s.y0) - 2.0) < 1e-4;
        });
    };
    // Half width 1.25; the second axis further out by twice the ascent 0.07.
    EXPECT_TRUE(hasAxisAt(-1.28));
    // The first axis stands at 1.28, and 1.28 + 2 * 0.07 = 1.42.
    EXPECT_TRUE(hasAxisAt(-1.42));
    m_plot.m_axisSide = 1;
    const auto right = Segments(Feedback([&] { m_plot.Draw(-1); }));
    EXPECT_TRUE(std::any_of(right.begin(), right.end(), [](const CSegment& s) {
        return std::fabs(s.x0 - 1.28) < 1e-4 && std::fabs(s.x1 - 1.28) < 1e-4;
    }));
}

namespace {

// Where a recorded text's glyph point (gx, gy) lands in the plot's frame.
std::array<double, 2> Placed(const CRecordingContext::CText& text, double gx, double gy)
{
    // Multiplies by a matrix stored in columns. The z terms are left out, as glyph points have z =
    // 0.
    const auto& m = text.m_matrix;
    return {m[0] * gx + m[4] * gy + m[12], m[1] * gx + m[5] * gy + m[13]};
}

// The middle of a recorded text in the plot's frame (0.8 font units a character).
std::array<double, 2> Middle(const CRecordingContext::CText& text)
{
    // Half of 0.8 per character is 0.4. The point lies on the baseline, halfway along the text.
    return Placed(text, text.m_x + 0.4 * static_cast<double>(text.m_text.size()), text.m_y);
}

} // namespace

TEST_F(CPlotDrawingTest, ValueAxesReadUpwardsWithEachLabelBesideItsValue)
{
    // Each row: a value axis of the plot, which side it stands on, and whether
    // its labels lie left (-1) or right (+1) of the box.
    struct Case
    {
        const char* name;
        int plotStyle;
        int axisSide;
        double outside;
    };
    const Case cases[] = {{"2-D, curve axis on the left", 0, 0, -1.0},
                          {"2-D, curve axis on the right", 0, 1, 1.0},
                          {"3-D, Y axis", 1, 0, -1.0}};
    Fill(m_plot.m_yAxis.m_data, {-4.4, 0.2, 1.5});
    m_plot.m_yAxis.m_data.m_name = "rel. E";
    Curve().m_hidden = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_plot.m_plotStyle = c.plotStyle;
        m_plot.m_axisSide = c.axisSide;
        m_context.m_texts.clear();
        m_plot.Draw(-1);
        // A curve is itself the value axis of a 2-D plot. Both branches are existing objects, so
        // the reference binds to the plot's own axis and copies nothing.
        const CPlotAxis& axis = c.plotStyle == 1 ? m_plot.m_yAxis : Curve();
        // The side factor of -1 or 1 is multiplied in here and again in the comparisons, so one
        // check covers labels on either side.
        const double edge = c.outside * m_plot.GetHalfWidth();
        double below = -1e9;
        for (int i = 0; i < axis.GetTics(); ++i) {
            const std::string label = axis.TickLabel(i);
            SCOPED_TRACE(label);
            const CRecordingContext::CText* pText = m_context.Find(label);
            ASSERT_NE(pText, nullptr);
            const auto middle = Middle(*pText);
            // Beside its own tick: the label spans the height the axis gives
            // the value (an end label may be drawn in from the axis end).
            const double halfWidth = 0.4 * static_cast<double>(label.size()) * axis.GetLabelSize();
            EXPECT_NEAR(middle[1], axis.MapValue(std::stod(label)), halfWidth + 1e-6);
            EXPECT_GT(middle[1], below) << "smallest value at the bottom";
            below = middle[1];
            EXPECT_GT(c.outside * (middle[0] - edge), 0.0) << "outside the box";
        }
        // The title reads from the bottom up, not mirrored, outside the box.
        const CRecordingContext::CText* pTitle = m_context.Find(axis.TitleText(""));
        ASSERT_NE(pTitle, nullptr);
        const auto& m = pTitle->m_matrix;
        // The text runs along the first matrix column, so a positive m[1] with m[0] near 0 means
        // it reads upwards. The determinant is negative for mirrored text; a plain quarter turn of
        // size s gives 0 * 0 - s * (-s) = s * s.
        EXPECT_GT(m[1], 0.0);
        EXPECT_NEAR(m[0], 0.0, 1e-6);
        EXPECT_GT(m[0] * m[5] - m[1] * m[4], 0.0);
        EXPECT_GT(c.outside * (Middle(*pTitle)[0] - edge), 0.0);
    }
}

TEST_F(CPlotDrawingTest, DrawingLeavesTheStateAsItFoundIt)
{
    // Clipping is switched on so that the plot has clip planes to turn off again.
    Curve().m_clip = 1;
    m_plot.m_plotStyle = 1;
    Fill(m_plot.m_yAxis.m_data, {1, 3, 2});
    for (int style : {0, 1}) {
        SCOPED_TRACE(style);
        m_plot.m_plotStyle = style;
        // The starting values of -1 cannot pass as results, so the checks fail if the drawing
        // callback never runs.
        GLint before = 0, after = -1, names = -1;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &before);
        Select([&] {
            m_plot.Draw(0);
            // Has to be read inside the callback, because GL keeps a name stack in selection mode
            // only.
            glGetIntegerv(GL_NAME_STACK_DEPTH, &names);
        });
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
        EXPECT_EQ(names, 0);
        EXPECT_EQ(after, before);
        for (int plane = 0; plane < 6; ++plane)
            EXPECT_FALSE(glIsEnabled(static_cast<GLenum>(GL_CLIP_PLANE0 + plane))) << plane;
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // Any other style draws nothing.
    m_plot.m_plotStyle = 2;
    EXPECT_TRUE(Feedback([&] { m_plot.Draw(0); }).empty());
}

TEST_F(CPlotDrawingTest, ClickOnAMarkerNamesCurveAndPointAndOnTheFrameThePlot)
{
    // MapValue depends on ranges that drawing works out, so one pass has to come before the
    // marker's position is asked for.
    m_plot.Draw(-1); // the ranges and maps of this data
    const double px = m_plot.m_xAxis.MapValue(3.0);
    const double py = Curve().MapValue(30.0);
    const auto marker = SelectAround(px, py, [&] { m_plot.Draw(-1); });
    // A marker hit names the kind, 0, the curve's handle and the point counted from 1; the row
    // with x = 3 and value 30 is point 3.
    const std::vector<GLuint> point = {static_cast<GLuint>(QV_CURVE), 0,
                                       Curve().SelectionHandle(), 3};
    EXPECT_TRUE(std::any_of(marker.begin(), marker.end(),
                            [&](const CSelectRecord& r) { return r.m_names == point; }));

    // A spot on the lower edge of the box, away from the data. Hits there carry three names, with
    // the plot's handle last.
    const auto frame = SelectAround(0.6, -1.0, [&] { m_plot.Draw(-1); });
    const std::vector<GLuint> plot = {static_cast<GLuint>(QV_PLOT), 0, m_plot.SelectionHandle()};
    // The loop below would pass on an empty list, so at least one hit is demanded first.
    ASSERT_FALSE(frame.empty());
    for (const CSelectRecord& r : frame)
        EXPECT_EQ(r.m_names, plot);
}

TEST_F(CPlotDrawingTest, TwoCurvesAndASurfaceShowInTheirColours)
{
    AddCurve();
    Curve(0).m_fitType = 3;
    Curve(1).m_fitType = 3;
    Clear();
    m_plot.Draw(-1);
    // Counts the window's pixels whose channels are each less than 8 away from the packed colour,
    // with red in the lowest byte. The tolerance absorbs rounding, and one matching pixel is
    // enough.
    const auto count = [](uint32_t packed) {
        int found = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const auto p = Pixel(x, y);
                found += std::abs(p[0] - static_cast<int>(packed & 0xFF)) < 8 &&
                         std::abs(p[1] - static_cast<int>((packed >> 8) & 0xFF)) < 8 &&
                         std::abs(p[2] - static_cast<int>((packed >> 16) & 0xFF)) < 8;
            }
        return found;
    };
    EXPECT_GT(count(g_colorTable.m_curveColors[0].m_color), 0);
    EXPECT_GT(count(g_colorTable.m_curveColors[1].m_color), 0);

    // A surface over a 3 by 3 lattice fills the middle of a turned 3-D box.
    CPlot box("Plot2");
    box.m_plotStyle = 1;
    box.m_transform = m_plot.m_transform;
    CPlotCurve surface("Curve9", &box, "Z", 0, 0);
    // Nine points with x running fastest. The height is 2 in the middle, 1 beside it and 0 at the
    // corners.
    Fill(box.m_xAxis.m_data, {0, 1, 2, 0, 1, 2, 0, 1, 2});
    Fill(box.m_yAxis.m_data, {0, 0, 0, 1, 1, 1, 2, 2, 2});
    Fill(surface.m_data, {0, 1, 0, 1, 2, 1, 0, 1, 0});
    surface.m_fitType = 9;
    // A quarter turn about the x axis.
    const double turn[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    box.Rotate(turn);
    Clear();
    box.Draw(-1);
    EXPECT_TRUE(Lit(kSize / 2, kSize / 2));
}

} // namespace
