/*
 * Draws slices and triangle-strip surfaces through OpenGL and checks what arrives at the other
 * end. Feedback mode yields the primitives and their window coordinates, selection mode yields the
 * name stacks used for picking, and pixel reads show how densely a fill covers. The fixture
 * publishes its context through g_pCurrentGLContext before a test body runs. Most tests fill a
 * surface's public fields, set display and style, call Draw and compare the result; the last one
 * goes on to hand the triangle name from a selection pass to PickAtPixel.
 */
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Slice.h"

#include "core/render/ColorTable.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/surfaces/SurfaceDrawing.h"
#include "core/surfaces/Volume.h"

#include "GLTestContext.h"
#include "LinearVolume.h"
#include "PreferencesGuard.h"
#include "SurfaceMeshes.h"

#include <cmath>
#include <limits>

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// 16 window pixels per model unit; the model origin at window (32, 32).
class CSurfaceDrawingTest : public CGLTestContext
{
protected:
    // The base fixture is set up first and the context initialized on top of it; only then does
    // the global pointer expose it to drawing code.
    void SetUp() override
    {
        CGLTestContext::SetUp();
        m_context.Initialize();
        g_pCurrentGLContext = &m_context;
    }
    // The global is cleared first because it points at a member that dies with the fixture.
    void TearDown() override
    {
        g_pCurrentGLContext = nullptr;
        CGLTestContext::TearDown();
    }

    COpenGLContext m_context;
};

// Keeps the order of drawing, so tests may index the result to tell which line came first.
std::vector<CFeedbackPrimitive> Lines(const std::vector<CFeedbackPrimitive>& all)
{
    std::vector<CFeedbackPrimitive> lines;
    for (const auto& p : all)
        if (p.IsLine())
            lines.push_back(p);
    return lines;
}

size_t CountPolygons(const std::vector<CFeedbackPrimitive>& all)
{
    size_t count = 0;
    for (const auto& p : all)
        count += p.IsPolygon() ? 1 : 0;
    return count;
}

// A plane slice of `columns` x 2 points from x = -1 to 1 and y = -1 to 1,
// its values rising from 0 to 1 along x.
void FillRampSlice(CSlice& slice, int columns)
{
    // Expects an empty slice, since the loop below appends. At least two columns are needed, or
    // the division by columns - 1 is by zero.
    slice.m_columns = columns;
    slice.m_rows = 2;
    slice.m_layers = 1;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < columns; ++column) {
            // With 5 columns, column 1 gives x = -0.5 and value 0.25. Columns vary fastest, so
            // points are stored row by row.
            const float x = -1.0f + 2.0f * column / (columns - 1);
            slice.m_vertices.insert(slice.m_vertices.end(), {x, row * 2.0f - 1.0f, 0.0f});
            slice.m_normals.insert(slice.m_normals.end(), {0.0f, 0.0f, 1.0f});
            slice.m_values.push_back(static_cast<float>(column) / (columns - 1));
        }
    // One entry per point, reset to "no value" before ColorMesh runs; the values and their range
    // are also in place by then.
    slice.m_colorIndex.assign(slice.m_values.size(), kRampNoValue);
    slice.m_rangeMin = 0.0f;
    slice.m_rangeMax = 1.0f;
    slice.ColorMesh();
    slice.m_display = true;
    slice.m_showFrame = 0;
}

// Drops all but the name stacks, so a whole pick result can be compared with one literal.
std::vector<std::vector<GLuint>> Names(const std::vector<CSelectRecord>& records)
{
    std::vector<std::vector<GLuint>> names;
    for (const auto& r : records)
        names.push_back(r.m_names);
    return names;
}

} // namespace

TEST_F(CSurfaceDrawingTest, SliceContourLevelsAndColours)
{
    CSlice slice("Slice1");
    FillRampSlice(slice, 11);
    // Ten contours over the range 0 to 1 sit at the middle of each tenth: 0.05, 0.15 and so on up
    // to 0.95.
    slice.m_contours = 10;
    slice.m_style = 5;
    const auto all = Feedback([&] { slice.Draw(0, 0); });
    EXPECT_EQ(CountPolygons(all), 0u);
    const auto lines = Lines(all);
    ASSERT_EQ(lines.size(), 10u);
    for (size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE(k);
        // Level 0.05 + 0.1 k lies at x = -0.9 + 0.2 k.
        const float x = (2.0f + -0.9f + 0.2f * k) * 16.0f;
        // Values depend on x alone, so a contour is vertical and both ends share the same x.
        EXPECT_NEAR(lines[k].m_vertices[0].m_x, x, 0.05f);
        EXPECT_NEAR(lines[k].m_vertices[1].m_x, x, 0.05f);
        // The index is 250 times the level, cut to a whole number: 0.05 gives 12 and 0.95 gives
        // 237.
        const CRampEntry& ramp = g_colorTable.m_propertyRamp[12 + 25 * k];
        // Feedback colours are floats, so they are scaled to bytes; 0.6 allows for a little over
        // half a step of rounding.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(lines[k].m_vertices[0].m_rgba[c] * 255.0f, ramp.m_bytes[c], 0.6f);
    }
    EXPECT_EQ(slice.m_fillMode, 0);
    EXPECT_EQ(slice.m_seeThrough, 1);
}

TEST_F(CSurfaceDrawingTest, SliceStylesFillSolidOrStippled)
{
    CSlice slice("Slice1");
    FillRampSlice(slice, 5);
    // Clears before drawing so that pixels of the previous style aren't counted. The style stays
    // set afterwards, which the feedback check below relies on.
    auto coveredPixels = [&](int style) {
        slice.m_style = style;
        Clear();
        slice.Draw(0, 0);
        int covered = 0;
        // The slice covers window 16 to 48 both ways; sampling 20 to 43 stays clear of its edges.
        for (int y = 20; y < 44; ++y)
            for (int x = 20; x < 44; ++x) {
                const auto rgba = Pixel(x, y);
                covered += (rgba[0] + rgba[1] + rgba[2]) > 0 ? 1 : 0;
            }
        return covered;
    };
    EXPECT_EQ(coveredPixels(3), 24 * 24);
    const int stippled = coveredPixels(4);
    // A stipple should cover roughly half of the 576 pixels, so the bounds are 144 and 432.
    EXPECT_GT(stippled, 24 * 24 / 4);
    EXPECT_LT(stippled, 24 * 24 * 3 / 4);
    EXPECT_EQ(slice.m_seeThrough, 1);
    EXPECT_EQ(slice.m_fillMode, 1);
    // Still style 4. Feedback is taken before rasterization, so the stippled fill is reported as
    // ordinary polygons.
    const auto all = Feedback([&] { slice.Draw(0, 0); });
    EXPECT_GT(CountPolygons(all), 0u);
    EXPECT_TRUE(Lines(all).empty());
}

TEST_F(CSurfaceDrawingTest, ContourCellCases)
{
    // Corners run row by row, not around the cell: 0 and 3 are diagonal opposites, as are 1 and 2.
    const float p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0}, p2[3] = {0, 1, 0}, p3[3] = {1, 1, 0};
    const float* const corners[4] = {p0, p1, p2, p3};
    struct CCase
    {
        std::array<float, 4> m_values;
        size_t m_segments;
    };
    // One corner apart from the other three, or two neighbours above, takes one segment. Opposite
    // corners take two, a cell wholly on one side none, and a NaN corner suppresses the cell.
    const CCase cases[] = {
        {{0, 1, 1, 0}, 2}, // saddle: corners 1 and 2 above
        {{1, 0, 0, 1}, 2}, // saddle: corners 0 and 3 above
        {{1, 0, 0, 0}, 1}, {{1, 1, 0, 0}, 1}, {{0, 1, 1, 1}, 1},
        {{1, 1, 1, 1}, 0}, {{0, 0, 0, 0}, 0}, {{1, kNaN, 0, 0}, 0},
    };
    ResetView();
    for (const CCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.m_values));
        const auto lines =
            Lines(Feedback([&] { DrawContourCell(0.5f, corners, c.m_values.data()); }));
        EXPECT_EQ(lines.size(), c.m_segments);
    }
    // Case 6 cuts off corner 2, then corner 1: crossings at the edge middles.
    const float saddle[4] = {0, 1, 1, 0};
    // Case numbers add 2 to the power k for each corner k above the level, so corners 1 and 2 make
    // 2 + 4 = 6.
    const auto lines = Lines(Feedback([&] { DrawContourCell(0.5f, corners, saddle); }));
    ASSERT_EQ(lines.size(), 2u);
    auto window = [](float m) { return (m + 2.0f) * 16.0f; };
    // The first segment runs from the middle of the left edge, window (32, 40), to the middle of
    // the top edge, (40, 48), cutting off corner 2. The second starts at the middle of the bottom
    // edge, (40, 32).
    EXPECT_NEAR(lines[0].m_vertices[0].m_x, window(0.0f), 0.01f);
    EXPECT_NEAR(lines[0].m_vertices[0].m_y, window(0.5f), 0.01f);
    EXPECT_NEAR(lines[0].m_vertices[1].m_x, window(0.5f), 0.01f);
    EXPECT_NEAR(lines[0].m_vertices[1].m_y, window(1.0f), 0.01f);
    EXPECT_NEAR(lines[1].m_vertices[0].m_x, window(0.5f), 0.01f);
    EXPECT_NEAR(lines[1].m_vertices[0].m_y, window(0.0f), 0.01f);
}

TEST_F(CSurfaceDrawingTest, SlicePickNamesEachGridTriangle)
{
    CSlice slice("Slice1");
    FillRampSlice(slice, 3);
    const auto hits = Select([&] { slice.Draw(0x2, 0); });
    const GLuint h = slice.SelectionHandle();
    // Three columns by two rows make two cells, hence four triangles, numbered 0 to 3 in the last
    // name.
    ASSERT_EQ(hits.size(), 4u);
    // Two triangles per cell; the slot is loaded, not pushed.
    for (size_t i = 0; i < hits.size(); ++i)
        EXPECT_EQ(hits[i].m_names, (std::vector<GLuint>{0x10, 0, h, 2, static_cast<GLuint>(i)}));
    // Mapping a property changes the fourth name from 2 to 3.
    slice.m_property = 1;
    const auto colored = Select([&] { slice.Draw(0x2, 0); });
    ASSERT_FALSE(colored.empty());
    EXPECT_EQ(colored[0].m_names[3], 3u);
}

TEST_F(CSurfaceDrawingTest, IsoSurfacePartAndTriangleNames)
{
    CIsoSurface surface("Surface1");
    SetFirstMesh(surface, PlaneMesh(2, 3, 0.5f)); // two strips of four
    surface.m_display = true;
    const GLuint h = surface.SelectionHandle();
    const auto plain = Names(Select([&] { surface.Draw(0x2, 0); }));
    // The last name is the position of the triangle's first vertex in the strips' vertex run. The
    // first strip uses up four vertices, so the second one's triangles are 4 and 5, and 2 and 3
    // never occur.
    const std::vector<std::vector<GLuint>> plainNames = {
        {8, 0, h, 2, 0}, {8, 0, h, 2, 1}, {8, 0, h, 2, 4}, {8, 0, h, 2, 5}};
    EXPECT_EQ(plain, plainNames);

    surface.m_property = 1;
    const auto colored = Names(Select([&] { surface.Draw(0x2, 0); }));
    ASSERT_EQ(colored.size(), 4u);
    EXPECT_EQ(colored[3], (std::vector<GLuint>{8, 0, h, 3, 5}));

    CStripMesh second = PlaneMesh(2, 2, 0.5f);
    // Filling the second mesh turns the surface into two lobes. The fourth name is then 0 or 1 for
    // the lobe, even with a property mapped, and triangle numbers restart at 0 in the second.
    surface.m_negIndex = second.m_strips;
    surface.m_negMesh = second.m_vertices;
    const auto lobes = Names(Select([&] { surface.Draw(0x2, 0); }));
    const std::vector<std::vector<GLuint>> lobeNames = {{8, 0, h, 0, 0}, {8, 0, h, 0, 1},
                                                        {8, 0, h, 0, 4}, {8, 0, h, 0, 5},
                                                        {8, 0, h, 1, 0}, {8, 0, h, 1, 1}};
    EXPECT_EQ(lobes, lobeNames);

    // Drawn normally, the lobes and the single mesh name their parts too.
    const auto drawnLobes = Names(Select([&] { surface.Draw(0, 0); }));
    // Without the selection flag there is no triangle name, so all triangles of a lobe fall into
    // one record.
    ASSERT_EQ(drawnLobes.size(), 2u);
    EXPECT_EQ(drawnLobes[0], (std::vector<GLuint>{8, 0, h, 0}));
    EXPECT_EQ(drawnLobes[1], (std::vector<GLuint>{8, 0, h, 1}));
}

TEST_F(CSurfaceDrawingTest, HiddenSurfaceDrawsAndNamesNothing)
{
    CIsoSurface surface("Surface1");
    SetFirstMesh(surface, PlaneMesh(3, 3, 0.5f));
    surface.m_display = false;
    for (uint32_t flags : {0u, 2u}) {
        SCOPED_TRACE(flags);
        EXPECT_TRUE(Select([&] {
                        surface.Draw(flags, 0);
                        // A name pushed without geometry leaves no hit record, so the stack depth
                        // is checked as well. Starting at -1 keeps a query that writes nothing
                        // from passing.
                        GLint depth = -1;
                        glGetIntegerv(GL_NAME_STACK_DEPTH, &depth);
                        EXPECT_EQ(depth, 0);
                    }).empty());
        EXPECT_TRUE(Feedback([&] { surface.Draw(flags, 0); }).empty());
    }
}

TEST_F(CSurfaceDrawingTest, MeshStyleDrawsOnlyGridPlaneEdges)
{
    // The plane z = x + 2y: cell edges keep x or y, diagonals change all three.
    CIsoSurface surface("Surface1");
    CStripMesh mesh = PlaneMesh(2, 2, 1.0f);
    // Six floats per vertex, position then normal. The factor 2 matters: with z = x + y, a
    // diagonal from (1, 0) to (0, 1) would keep z and count as a grid-plane edge; here z goes from
    // 1 to 2.
    for (size_t i = 0; i < mesh.m_vertices.size(); i += 6)
        mesh.m_vertices[i + 2] = mesh.m_vertices[i] + 2.0f * mesh.m_vertices[i + 1];
    SetFirstMesh(surface, mesh);
    surface.m_display = true;
    surface.m_style = 2;
    const auto lines = Lines(Feedback([&] { surface.Draw(0, 0); }));
    // Two triangles, two grid edges each (the shared diagonal left out).
    ASSERT_EQ(lines.size(), 4u);
    for (const auto& line : lines) {
        const auto& a = line.m_vertices[0];
        const auto& b = line.m_vertices[1];
        EXPECT_TRUE(std::fabs(a.m_x - b.m_x) < 0.01f || std::fabs(a.m_y - b.m_y) < 0.01f);
    }

    // The same through the orbital lobes.
    surface.m_negIndex = mesh.m_strips;
    surface.m_negMesh = mesh.m_vertices;
    EXPECT_EQ(Lines(Feedback([&] { surface.Draw(0, 0); })).size(), 8u);
}

TEST_F(CSurfaceDrawingTest, PickAtPixelNeedsAMappedProperty)
{
    CIsoSurface surface("Surface1");
    CStripMesh mesh = PlaneMesh(2, 2, 2.0f); // (0,0) to (2,2), one strip
    SetFirstMesh(surface, mesh);
    surface.m_potential = {0.0f, 0.0f, 4.0f, 4.0f}; // rises with x
    // Infinity marks the value as untouched, so the check after the refused pick shows that
    // nothing was written.
    surface.m_pickedValue = std::numeric_limits<double>::infinity();
    EXPECT_EQ(surface.PickAtPixel(48, 40, 64, 64, 0), 0);
    EXPECT_TRUE(std::isinf(surface.m_pickedValue));

    surface.m_property = 1;
    // The pixel row counts from the top, and the last argument is the triangle number as selection
    // names it. Column 48 gives x = 48/16 - 2 = 1.
    EXPECT_EQ(surface.PickAtPixel(48, 23, 64, 64, 0), 1);
    // Row 23 from the top is row 40 from the bottom: y = 40/16 - 2 = 0.5.
    EXPECT_NEAR(surface.m_pickedPoint[0], 1.0, 0.05);
    EXPECT_NEAR(surface.m_pickedPoint[1], 0.5, 0.05);
    EXPECT_NEAR(surface.m_pickedPoint[2], 0.0, 1e-5);
    // The tip is the picked point plus the unit normal, so z is 0 + 1.
    EXPECT_NEAR(surface.m_pickedNormalTip[2], 1.0, 1e-5);
    // The potential is 2x across the plane, hence 2 at x = 1, with twice the tolerance allowed for
    // x.
    EXPECT_NEAR(surface.m_pickedValue, 2.0, 0.1);
}

TEST_F(CSurfaceDrawingTest, DotsStylesDrawOnePointPerVertex)
{
    CIsoSurface surface("Surface1");
    SetFirstMesh(surface, PlaneMesh(3, 2, 0.5f));
    surface.m_display = true;
    surface.m_style = 1;
    auto points = [&] {
        size_t count = 0;
        for (const auto& p : Feedback([&] { surface.Draw(0, 0); }))
            count += p.m_token == GL_POINT_TOKEN ? 1 : 0;
        return count;
    };
    EXPECT_EQ(points(), 6u);
    // Colouring by property must not change the number of points.
    surface.m_property = 1;
    surface.m_potential.assign(6, 0.5f);
    surface.m_rangeMax = 1.0f;
    surface.ColorMesh();
    EXPECT_EQ(points(), 6u);
    CStripMesh second = PlaneMesh(2, 2, 0.5f);
    surface.m_negIndex = second.m_strips;
    surface.m_negMesh = second.m_vertices;
    // Six vertices of the first mesh plus four of the second.
    EXPECT_EQ(points(), 10u);
}

TEST_F(CSurfaceDrawingTest, OccludedVerticesGetMarkers)
{
    // Two planes one unit apart facing each other: a probe of radius 1 meets
    // the other plane from every vertex, one of radius 0.4 from none.
    CIsoSurface surface("Surface1");
    CStripMesh lower = PlaneMesh(2, 2, 1.0f);
    CStripMesh upper = lower;
    // Lifts the copy to z = 1 and turns its normals down, towards the lower plane.
    for (size_t i = 0; i < upper.m_vertices.size(); i += 6) {
        upper.m_vertices[i + 2] = 1.0f;
        upper.m_vertices[i + 5] = -1.0f;
    }
    // Strip lengths and vertices are appended in the same order, since strips take their vertices
    // consecutively.
    lower.m_strips.push_back(upper.m_strips.front());
    lower.m_vertices.insert(lower.m_vertices.end(), upper.m_vertices.begin(),
                            upper.m_vertices.end());
    SetFirstMesh(surface, lower);
    surface.m_display = true;
    surface.m_style = 2;
    surface.m_showAccessible = true;
    // Must exist before the first write to m_exposedRadius, which lives in the shared preferences.
    const CPreferencesGuard guard;
    auto polygons = [&](double radius) {
        GetPreferences().m_exposedRadius = radius;
        return CountPolygons(Feedback([&] { surface.Draw(0, 0); }));
    };
    // Style 2 draws the mesh itself as lines, so any polygon counted here belongs to a marker.
    EXPECT_EQ(polygons(0.4), 0u);
    // Two triangles one unit apart facing each other: all six vertices
    // occluded, six markers.
    CIsoSurface pair("Pair");
    pair.m_display = true;
    pair.m_style = 2;
    pair.m_showAccessible = true;
    SetFirstMesh(pair, {{3, 3}, {0, 0, 0, 0, 0, 1,  1.5, 0, 0, 0, 0, 1,  0, 1.5, 0, 0, 0, 1,
                                 0, 0, 1, 0, 0, -1, 1.5, 0, 1, 0, 0, -1, 0, 1.5, 1, 0, 0, -1}});
    GetPreferences().m_exposedRadius = 1.0;
    const size_t sixMarkers = CountPolygons(Feedback([&] { pair.Draw(0, 0); }));
    // With zero markers the comparison below could hold as 0 = 0.
    ASSERT_GT(sixMarkers, 0u);
    // The planes: eight distinct positions, every one occluded.
    EXPECT_EQ(6u * polygons(1.0), 8u * sixMarkers);
}

TEST_F(CSurfaceDrawingTest, ASlicePickedInTheViewReadsTheVolumeThere)
{
    CVolume volume = LinearVolume();
    // Column by column: a scale of 1.5, then a shift by (0.5, 0.25, 0.3).
    const double placement[16] = {1.5, 0, 0, 0, 0, 1.5, 0, 0, 0, 0, 1.5, 0, 0.5, 0.25, 0.3, 1};
    CSlice slice("Slice1", "SLICE=Slice PROPERTY=density", "", nullptr, nullptr, &volume,
                 placement);
    CMsgStack messages;
    ASSERT_TRUE(slice.Load(messages));
    slice.m_display = true;
    // The view's projection as the view keeps it; the GL's carries the pick region.
    glGetDoublev(GL_PROJECTION_MATRIX, m_context.m_projection);

    // Model (1, 0.75) lies at window (48, 44), row 19 from the top.
    GLint viewport[4] = {0, 0, kSize, kSize};
    const auto hits = Select([&] {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // The centre of pixel (48, 44), one pixel wide. The pick matrix has to come before glOrtho
        // so that it narrows the finished projection.
        gluPickMatrix(48.5, 44.5, 1.0, 1.0, viewport);
        glOrtho(-2.0, 2.0, -2.0, 2.0, -10.0, 10.0);
        glMatrixMode(GL_MODELVIEW);
        slice.Draw(kSelectionFlag, 0);
    });
    ASSERT_FALSE(hits.empty());
    // The innermost name of the last hit is the triangle, which PickAtPixel needs to know where to
    // look.
    const int triangle = static_cast<int>(hits.back().m_names.back());
    ASSERT_EQ(slice.PickAtPixel(48, 19, kSize, kSize, triangle), 1);
    ResetView();

    // The picked point is in the slice's own coordinates, so the placement is applied by hand:
    // local x = 1/3 gives 0.5 + 1.5/3 = 1.
    const double* local = slice.m_pickedPoint;
    const double model[3] = {0.5 + 1.5 * local[0], 0.25 + 1.5 * local[1], 0.3 + 1.5 * local[2]};
    EXPECT_NEAR(model[0], 1.0, 0.08);
    EXPECT_NEAR(model[1], 0.75, 0.08);
    EXPECT_NEAR(model[2], 0.3, 1e-5);
    EXPECT_NEAR(slice.m_pickedValue, LinearField(model[0], model[1], model[2]), 0.15);
    // The normal tip is local too, one unit from the point and not stretched by the 1.5 scale.
    EXPECT_NEAR(slice.m_pickedNormalTip[2], local[2] + 1.0, 1e-5);
}
