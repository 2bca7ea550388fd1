/*
 * Draws atoms, bonds, centroids and point centres one at a time and compares the result with
 * hand-computed window coordinates, pixels, selection names and GL state. The main fixture sets up
 * a render context and one bond lying along x; a test changes elements, bond type, model word or
 * matrix, then draws through Feedback for geometry, Select for the name stack, or straight to the
 * framebuffer for pixels. With the default view the origin lands at window (32, 32) and one
 * angstrom covers 16 pixels, so x = -1 is 16 and x = 1 is 48. State persists between draws, so
 * several tests also check what a draw call leaves behind.
 */
#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/model/PseudoCenter.h"
#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/OpenGLContext.h"

#include "GLTestContext.h"

#include <cmath>

namespace {

// A stand-in ring: a group of class QV_CYCLE whose parents are its bonds.
class CTestRing : public CMeta
{
public:
    // Setting m_class here is what marks this plain CMeta as a cycle; its bonds are attached later
    // by calling AddChild on each bond.
    CTestRing() : CMeta("R1", 0) { m_class = QV_CYCLE; }
    std::unique_ptr<CMeta> Clone() const override { return std::make_unique<CTestRing>(*this); }
    bool Write(CStream&) const override { return false; }
};

// A bond along x from -1 to 1: frame z axis (1, 0, 0), frame x axis (0, 1, 0).
class CEntityDrawingTest : public CGLTestContext
{
protected:
    // The base SetUp comes first and the global context pointer is set only after Initialize;
    // TearDown undoes this in the opposite order.
    void SetUp() override
    {
        CGLTestContext::SetUp();
        m_context.Initialize();
        g_pCurrentGLContext = &m_context;
        // The matrix is stored column by column: x axis (0, 1, 0), y axis (0, 0, 1), z axis (1, 0,
        // 0), origin at zero. Parallel lines are offset along the frame x axis, so they show up as
        // different window y values.
        const double frame[16] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
        m_bond.SetFrame(frame);
        // Must agree with the atom positions below, which are 2 apart.
        m_bond.m_length = 2.0;
    }
    void TearDown() override
    {
        // The global points at a member of this fixture, so it is cleared before the fixture is
        // destroyed.
        g_pCurrentGLContext = nullptr;
        CGLTestContext::TearDown();
    }

    // Keeps the drawing order, so tests may use lines[0] as the line drawn first.
    static std::vector<CFeedbackPrimitive> Lines(const std::vector<CFeedbackPrimitive>& all)
    {
        std::vector<CFeedbackPrimitive> lines;
        for (const auto& p : all)
            if (p.IsLine())
                lines.push_back(p);
        return lines;
    }

    COpenGLContext m_context;
    CCenter m_a{"C1", 6, 4, 0, 0, 1, 0, 0, -1.0, 0.0, 0.0};
    CCenter m_b{"C2", 6, 4, 0, 0, 1, 0, 0, 1.0, 0.0, 0.0};
    // Holds the addresses of m_a and m_b, so it is declared after them: it is then built last and
    // destroyed first.
    CLink m_bond{"", &m_a, &m_b, 1, 0};
};

TEST_F(CEntityDrawingTest, WireLinesFollowTheBondType)
{
    struct CCase
    {
        int m_type;
        std::vector<float> m_rows; // window y of each line; 16 pixels per angstrom
    };
    // Rows come from offsets across the bond: type 2 uses plus and minus 0.05 angstrom (32 + 0.8
    // and 32 - 0.8), type 5 uses 0 and 0.1, type 3 uses 0.1, 0 and -0.1. Type 7 expects no line at
    // all.
    const CCase cases[] = {{1, {32.0f}},
                           {2, {32.8f, 31.2f}},
                           {5, {32.0f, 33.6f}},
                           {3, {33.6f, 32.0f, 30.4f}},
                           {7, {}}};
    for (const CCase& c : cases) {
        m_bond.SetBondType(c.m_type);
        const auto lines = Lines(Feedback([&] { m_bond.DrawBond(0, kModelWire); }));
        // A fatal assertion, because the loop below indexes lines and m_rows together.
        ASSERT_EQ(lines.size(), c.m_rows.size()) << c.m_type;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_NEAR(lines[i].m_vertices[0].m_y, c.m_rows[i], 0.01) << c.m_type;
            EXPECT_NEAR(lines[i].m_vertices[0].m_x, 16.0f, 0.01);
            EXPECT_NEAR(lines[i].m_vertices[1].m_x, 48.0f, 0.01);
        }
        // Both start at 0, a value the checks reject, so a query that wrote nothing could not
        // pass. The expected 0xFFFF and 1 are the GL defaults, which a dashed bond has to restore.
        GLint pattern = 0, repeat = 0;
        glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &pattern);
        glGetIntegerv(GL_LINE_STIPPLE_REPEAT, &repeat);
        EXPECT_EQ(pattern, 0xFFFF);
        EXPECT_EQ(repeat, 1);
        EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    }
}

TEST_F(CEntityDrawingTest, WireOfTwoColoursSplitsAtTheMiddle)
{
    // With carbon at one end and oxygen at the other, the bond is drawn as two lines that meet at
    // x = 0, which is window x 32.
    m_b.m_element = 8;
    const auto lines = Lines(Feedback([&] { m_bond.DrawBond(0, kModelWire); }));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0].m_vertices[1].m_x, 32.0f, 0.01);
    EXPECT_NEAR(lines[1].m_vertices[0].m_x, 32.0f, 0.01);
    // The colour is packed with red in the lowest byte and green in the next, hence the mask and
    // the shift by 8.
    const uint32_t oxygen = g_colorTable.ElementColor(8);
    EXPECT_NEAR(lines[1].m_vertices[0].m_rgba[0], (oxygen & 0xFF) / 255.0f, 0.01);
    EXPECT_NEAR(lines[1].m_vertices[0].m_rgba[1], ((oxygen >> 8) & 0xFF) / 255.0f, 0.01);
}

TEST_F(CEntityDrawingTest, HiddenAtomsAndBondsDrawNothing)
{
    m_a.SetModelWord(kModelHidden);
    m_bond.SetModelWord(kModelHidden);
    EXPECT_TRUE(Feedback([&] { m_a.DrawAtom(kDrawShowAtoms, kModelBallAndSpoke); }).empty());
    EXPECT_TRUE(Feedback([&] { m_bond.DrawBond(0, kModelBallAndSpoke); }).empty());
    // m_a is still hidden here: a bond is drawn according to its own model word, not that of its
    // atoms.
    m_bond.SetModelWord(0);
    EXPECT_FALSE(Feedback([&] { m_bond.DrawBond(0, kModelBallAndSpoke); }).empty());
    // m_b has no model word of its own yet, so the hidden bit comes from the style passed in.
    EXPECT_TRUE(Feedback([&] { m_b.DrawAtom(0, kModelHidden); }).empty());
    // the hidden bit among an atom's own style bits hides it whatever else is set
    m_b.SetModelWord(kModelHidden | kModelBallAndSpoke);
    EXPECT_TRUE(Feedback([&] { m_b.DrawAtom(0, kModelBallAndSpoke); }).empty());
}

TEST_F(CEntityDrawingTest, PickedAtomGetsAShellOfRadiusPlusATenth)
{
    glScaled(0.5, 0.5, 0.5); // 8 pixels per angstrom, atom at window x 40
    // Largest distance of a drawn vertex from the atom's window centre at (40, 32). It stays 0
    // when nothing is drawn, which is how the unpicked case is checked.
    auto reach = [&] {
        float r = 0.0f;
        for (const auto& p : Feedback([&] { m_b.DrawAtom(0, kModelWire); }))
            for (const auto& v : p.m_vertices)
                r = std::max(r, std::hypot(v.m_x - 40.0f, v.m_y - 32.0f));
        return r;
    };
    EXPECT_EQ(reach(), 0.0f); // an unpicked wire atom draws nothing
    m_b.m_pick = 1;
    // wire radius 0.125, shell 0.225 angstrom
    EXPECT_NEAR(reach(), 0.225f * 8.0f, 0.01);
    // Drawing the shell must not leave polygon stippling on for whatever is drawn next.
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_STIPPLE));
}

TEST_F(CEntityDrawingTest, SelectRecordsNameAtomsAndBondsByHandle)
{
    const uint32_t document = 11, molecule = 12;
    const uint32_t atomHandle = m_a.SelectionHandle();
    const uint32_t bondHandle = m_bond.SelectionHandle();
    // Atoms and bonds share one range of handles, so a handle alone has to identify the entity.
    EXPECT_NE(atomHandle, bondHandle);
    const auto records = Select([&] {
        PushName(0);
        PushName(document);
        PushName(molecule);
        // PushClassNames adds two names, 4 and 0 for an atom and 1 and 0 for a bond. LoadName then
        // overwrites the 0 pushed after them with the handle, so the handle ends up at index 5 in
        // both records.
        m_a.PushClassNames();
        PushName(0);
        LoadName(atomHandle);
        PushName(0);
        m_a.DrawAtom(0, kModelBallAndSpoke);
        PopName();
        PopName();
        // Each push since the molecule name has to be undone by now; otherwise leftover atom names
        // would appear in the bond's record.
        m_a.PopClassNames();
        m_bond.PushClassNames();
        PushName(0);
        LoadName(bondHandle);
        m_bond.DrawBond(0, kModelBallAndSpoke);
        PopName();
        m_bond.PopClassNames();
    });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].m_names,
              (std::vector<GLuint>{0, document, molecule, 4, 0, atomHandle, 0}));
    EXPECT_EQ(records[1].m_names, (std::vector<GLuint>{0, document, molecule, 1, 0, bondHandle}));
    EXPECT_EQ(CEntity::FromSelectionHandle(records[0].m_names[5]), &m_a);
    EXPECT_EQ(CEntity::FromSelectionHandle(records[1].m_names[5]), &m_bond);
}

TEST_F(CEntityDrawingTest, LineStyleTrimsHeteroEndsOnly)
{
    struct CCase
    {
        int m_elementA, m_elementB;
        double m_turn; // degrees about y, tilting the bond toward the viewer
        float m_from, m_to;
    };
    // t = min(L/2, 0.5/h): 0.5 face-on; 0.577 at 30 degrees, seen shortened by cos 30
    const CCase cases[] = {{7, 8, 0.0, 24.0f, 40.0f},
                           {6, 8, 0.0, 16.0f, 40.0f},
                           {6, 6, 0.0, 16.0f, 48.0f},
                           {7, 8, 30.0, 26.14f, 37.86f}};
    for (const CCase& c : cases) {
        m_a.m_element = c.m_elementA;
        m_b.m_element = c.m_elementB;
        // glRotated multiplies the current matrix, so without a reset the turns would add up from
        // case to case.
        ResetView();
        glRotated(c.m_turn, 0.0, 1.0, 0.0);
        const auto lines = Lines(Feedback([&] { m_bond.DrawBond(0, kModelLine); }));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NEAR(lines[0].m_vertices[0].m_x, c.m_from, 0.02);
        EXPECT_NEAR(lines[0].m_vertices[1].m_x, c.m_to, 0.02);
    }
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
}

TEST_F(CEntityDrawingTest, LineStyleMultipleBondsWithoutRing)
{
    struct CCase
    {
        int m_element, m_type;
        std::vector<float> m_rows; // window y, 16 pixels per angstrom along the frame x axis
    };
    // In angstroms, a carbon double bond keeps one line on the axis and puts the second 0.3 to the
    // side (36.8). The nitrogen double bond and the type 5 bond straddle the axis at plus and
    // minus 0.15. The triple bond adds lines at plus and minus 0.22 (35.52 and 28.48).
    const CCase cases[] = {{6, 2, {32.0f, 36.8f}},
                           {7, 2, {34.4f, 29.6f}},
                           {6, 3, {32.0f, 35.52f, 28.48f}},
                           {6, 5, {34.4f, 29.6f}}};
    for (const CCase& c : cases) {
        m_a.m_element = m_b.m_element = c.m_element;
        m_bond.SetBondType(c.m_type);
        const auto lines = Lines(Feedback([&] { m_bond.DrawBond(0, kModelLine); }));
        ASSERT_EQ(lines.size(), c.m_rows.size()) << c.m_type;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_NEAR(lines[i].m_vertices[0].m_y, c.m_rows[i], 0.02) << c.m_type;
    }
    GLint pattern = 0;
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &pattern);
    EXPECT_EQ(pattern, 0xFFFF);
}

TEST_F(CEntityDrawingTest, RingDoubleBondInnerLineLiesTowardTheRingCentre)
{
    // A second bond from (-1, 2) to (1, 2) puts the ring centre (the mean of
    // the bond midpoints) at (0, 1).
    CCenter c3("C3", 6, 4, 0, 0, 1, 0, 0, -1.0, 2.0, 0.0);
    CCenter c4("C4", 6, 4, 0, 0, 1, 0, 0, 1.0, 2.0, 0.0);
    CLink far("", &c3, &c4, 1, 0);
    CTestRing ring;
    m_bond.AddChild(&ring);
    // The ring needs this second bond: with m_bond alone the mean of midpoints would fall on the
    // bond itself and give no side for the inner line.
    far.AddChild(&ring);
    m_bond.SetBondType(CLink::kDouble);
    struct CCase
    {
        int m_elementA;
        float m_innerStartX; // window x; the inner line runs at y 36.8 (0.3 off the bond)
    };
    // A carbon end moves toward the centre until 0.3 off the bond: (-0.7, 0.3);
    // a nitrogen end, trimmed to -0.5, is offset by 0.3 across: (-0.5, 0.3).
    for (const CCase& c : {CCase{6, 20.8f}, CCase{7, 24.0f}}) {
        m_a.m_element = c.m_elementA;
        const auto lines = Lines(Feedback([&] { m_bond.DrawBond(0, kModelLine); }));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NEAR(lines[0].m_vertices[0].m_y, 32.0f, 0.02);
        const auto& inner = lines[1].m_vertices;
        EXPECT_NEAR(inner[0].m_x, c.m_innerStartX, 0.02);
        EXPECT_NEAR(inner[0].m_y, 36.8f, 0.02);
        EXPECT_NEAR(inner[1].m_x, 43.2f, 0.02);
        EXPECT_NEAR(inner[1].m_y, 36.8f, 0.02);
    }
    // m_bond belongs to the fixture and outlives the local ring, so the two are separated before
    // the ring goes out of scope.
    m_bond.RemoveChild(&ring);
    far.RemoveChild(&ring);
}

TEST_F(CEntityDrawingTest, AromaticWireHasOneDashedLine)
{
    m_bond.SetBondType(CLink::kAromatic);
    // This test reads pixels instead of feedback, because feedback reports a line's end points and
    // not its dash gaps.
    Clear();
    m_bond.DrawBond(0, kModelWire);
    // The solid line covers row 32 from x 16 to 47; the dashed one at +0.1
    // angstrom (row 33) leaves gaps.
    int solidGaps = 0, dashedGaps = 0;
    for (int x = 17; x < 47; ++x) {
        // A column counts as a gap only if two neighbouring rows are both dark, since y = 32.0
        // lies on the border between rows 31 and 32 and may be rasterised into either.
        solidGaps += Pixel(x, 32)[0] == 0 && Pixel(x, 31)[0] == 0 ? 1 : 0;
        dashedGaps += Pixel(x, 33)[0] == 0 && Pixel(x, 34)[0] == 0 ? 1 : 0;
    }
    EXPECT_EQ(solidGaps, 0);
    // More than four of the 30 columns must be dark, which proves dashing without fixing the exact
    // pattern.
    EXPECT_GT(dashedGaps, 4);
}

TEST_F(CEntityDrawingTest, UpWedgeWidensFromStartToEnd)
{
    m_bond.m_stereo = CLink::kStereoUp;
    float nearStart = 0.0f, nearEnd = 0.0f;
    // Looks at the vertices of every primitive and keeps the largest distance from the axis at
    // each end. Vertices between the ends are ignored, and an end without vertices leaves 0, which
    // fails the checks below.
    for (const auto& p : Feedback([&] { m_bond.DrawBond(0, kModelLine); }))
        for (const auto& v : p.m_vertices) {
            const float dy = std::fabs(v.m_y - 32.0f);
            if (std::fabs(v.m_x - 16.0f) < 0.01f)
                nearStart = std::max(nearStart, dy);
            if (std::fabs(v.m_x - 48.0f) < 0.01f)
                nearEnd = std::max(nearEnd, dy);
        }
    // half-widths 0.005 and 0.1 angstrom
    EXPECT_NEAR(nearStart, 0.08f, 0.01);
    // At 16 pixels per angstrom the half-widths become 0.005 x 16 = 0.08 and 0.1 x 16 = 1.6
    // pixels.
    EXPECT_NEAR(nearEnd, 1.6f, 0.01);
}

TEST_F(CEntityDrawingTest, PointNamesItselfByClassAndHandle)
{
    CPseudoCenter point("P1", 0);
    m_a.AddChild(&point);
    m_b.AddChild(&point);
    // No names are pushed here, unlike for atoms and bonds: Draw supplies class, 0 and handle by
    // itself.
    const auto records = Select([&] { point.Draw(0, kModelBallAndSpoke); });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].m_names, (std::vector<GLuint>{0x20, 0, point.SelectionHandle()}));
    point.m_pick = 1; // picked: lines to both parents
    EXPECT_EQ(Lines(Feedback([&] { point.Draw(0, kModelBallAndSpoke); })).size(), 2u);
    // The point is still picked, so this also shows that hiding wins over picking.
    point.SetModelWord(kModelHidden);
    EXPECT_TRUE(Select([&] { point.Draw(0, kModelBallAndSpoke); }).empty());
    m_a.RemoveChild(&point);
    m_b.RemoveChild(&point);
}

TEST_F(CEntityDrawingTest, CentroidLinesAreDashedHalvesToEachParent)
{
    CCenter centroid("X1", 0, CCenter::kCentroidHybrid, 0, 0, 1, 0, -1, 0.0, 0.0, 0.0);
    m_a.AddChild(&centroid);
    m_b.AddChild(&centroid);
    const auto lines = Lines(Feedback([&] { centroid.DrawAtom(0, kModelTube); }));
    // Two lines for each of the two parents. The first runs from the centroid at x = 0 halfway to
    // m_a, ending at -0.5, which is window x 24.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NEAR(lines[0].m_vertices[1].m_x, 24.0f, 0.01); // midpoint toward the first parent
    GLint pattern = 0;
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &pattern);
    EXPECT_EQ(pattern, 0xFFFF);
    EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
    // The wire bond test expects lighting off after drawing; a centroid drawn in tube style has to
    // end with it on.
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    m_a.RemoveChild(&centroid);
    m_b.RemoveChild(&centroid);
}

TEST_F(CEntityDrawingTest, LineStyleAtomIsPickableWithAnEmptyFont)
{
    // The base context's fonts are empty: the symbol is skipped, not scaled by 1/0.
    m_a.m_element = 8;
    const auto records = Select([&] { m_a.DrawAtom(0, kModelLine); });
    // Selection gets one hit although feedback reports no primitives, so the atom can be picked
    // even when no symbol is visible.
    EXPECT_EQ(records.size(), 1u);
    EXPECT_TRUE(Feedback([&] { m_a.DrawAtom(0, kModelLine); }).empty());
    EXPECT_EQ(m_context.m_currentFont, 1);
}

TEST_F(CEntityDrawingTest, MarkersAndCollarsLeaveLightingOn)
{
    m_a.m_marker = 1;
    m_a.m_frozen = 1;
    m_bond.m_wildcard = 2;
    m_bond.m_selected = 1;
    m_bond.SetFold(3);
    // The extra flags belong in the upper half of the 64-bit style word. The constant is widened
    // before the shift, as shifting a 32-bit value by 32 is undefined.
    const uint64_t showAll = kModelBallAndSpoke | (uint64_t{0x8010} << 32);
    for (int wildcard : {1, 2}) {
        m_a.m_wildcard = wildcard;
        Clear();
        m_a.DrawAtom(0, showAll);
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    m_bond.DrawBond(0, showAll);
    m_bond.DrawFoldMarker(showAll);
    // Starts at 1 so that the check for 0 depends on the query really writing a value.
    GLint twoSided = 1;
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
    EXPECT_EQ(twoSided, 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// A centroid atom over three parents at unit distance from the origin.
class CCentroidLineStyleTest : public CEntityDrawingTest
{
protected:
    // Smallest and largest distance of line vertices from a window point.
    std::pair<float, float> Reach(float cx, float cy)
    {
        // With no lines the result is 1e9 and 0, which fails both checks. Equal values mean that
        // all line vertices lie on one circle around the given point.
        float lo = 1e9f, hi = 0.0f;
        for (const auto& p : Lines(Feedback([&] { m_centroid.DrawAtom(0, kModelLine); })))
            for (const auto& v : p.m_vertices) {
                const float r = std::hypot(v.m_x - cx, v.m_y - cy);
                lo = std::min(lo, r);
                hi = std::max(hi, r);
            }
        return {lo, hi};
    }
    void Attach()
    {
        // The order matters: m_p1 and m_p2 become the first two parents, whose midpoint sets the
        // radius of the closed ring's circle.
        for (CCenter* pAtom : {&m_p1, &m_p2, &m_p3})
            pAtom->AddChild(&m_centroid);
    }
    void TearDown() override
    {
        // Runs after the test body, when its local bonds are already gone, and detaches the
        // centroid before the members are destroyed.
        for (CCenter* pAtom : {&m_p1, &m_p2, &m_p3})
            pAtom->RemoveChild(&m_centroid);
        CEntityDrawingTest::TearDown();
    }

    CCenter m_centroid{"X1", 0, CCenter::kCentroidHybrid, 0, 0, 1, 0, -1, 0.0, 0.0, 0.0};
    CCenter m_p1{"C3", 6, 4, 0, 0, 1, 0, 0, 1.0, 0.0, 0.0};
    CCenter m_p2{"C4", 6, 4, 0, 0, 1, 0, 0, 0.0, 1.0, 0.0};
    CCenter m_p3{"C5", 6, 4, 0, 0, 1, 0, 0, -1.0, 0.0, 0.0};
};

TEST_F(CCentroidLineStyleTest, ClosedRingGetsACircleOfFourFifthsToTheFirstEdge)
{
    // The third bond, b31, closes the ring; the next test leaves it out to get an open chain.
    CLink b12("", &m_p1, &m_p2, 1, 0), b23("", &m_p2, &m_p3, 1, 0), b31("", &m_p3, &m_p1, 1, 0);
    Attach();
    // the centroid sits at (0, 1/3); the midpoint of the first two parents
    // at (0.5, 0.5) lies 0.527 from it; radius 0.8 x 0.527 = 0.4216 (6.75 px)
    const auto [lo, hi] = Reach(32.0f, 32.0f + 16.0f / 3.0f);
    EXPECT_NEAR(lo, 6.746f, 0.01);
    EXPECT_NEAR(hi, 6.746f, 0.01);
}

TEST_F(CCentroidLineStyleTest, OpenChainGetsAnArcInsideIt)
{
    CLink b12("", &m_p1, &m_p2, 1, 0), b23("", &m_p2, &m_p3, 1, 0);
    Attach();
    // circle centre at the origin; midpoint of the first two chain atoms at
    // 0.707 from it: radius 0.407 (6.51 px), half a turn
    const auto [lo, hi] = Reach(32.0f, 32.0f);
    EXPECT_NEAR(lo, 6.514f, 0.01);
    EXPECT_NEAR(hi, 6.514f, 0.01);
}

// Uses no fixture, so handles have to work without a GL context. A handle is nonzero, stays the
// same on repeated calls and stops resolving once its entity is destroyed; 0 maps to no entity.
TEST(CHandleTable, HandlesOfDestroyedEntitiesMapToNothing)
{
    uint32_t handle = 0;
    {
        CCenter atom("C", 6, 4, 0, 0, 1, 0, 0, 0.0, 0.0, 0.0);
        handle = atom.SelectionHandle();
        EXPECT_NE(handle, 0u);
        EXPECT_EQ(atom.SelectionHandle(), handle);
        EXPECT_EQ(CEntity::FromSelectionHandle(handle), &atom);
    }
    EXPECT_EQ(CEntity::FromSelectionHandle(handle), nullptr);
    EXPECT_EQ(CEntity::FromSelectionHandle(0), nullptr);
}

} // namespace
