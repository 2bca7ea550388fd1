/*
 * Checks what an arrow draws by capturing the geometry OpenGL would rasterise, so no pixels are
 * compared. The fixture sets a fixed orthographic view, and each test adds atoms, bonds and an
 * arrow to a fragment, draws through DrawArrow, and turns window positions back into model
 * coordinates with Model. Label calls go through the global current context to a recorder, whose
 * lists grow for the length of one test. The last test checks the projection and mean position
 * helpers directly, with matrices of its own.
 */
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Transition.h"
#include "core/render/OpenGLContext.h"
#include "core/tools/ModeState.h"

#include "GLTestContext.h"

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records the labels instead of drawing text.
class CLabelRecorder : public COpenGLContext
{
public:
    void DrawLabelUpperRight(const std::string& text, const double point[3], double offset) override
    {
        // The three lists grow together, so one index describes one call. The point is copied
        // because only a pointer comes in.
        m_texts.push_back(text);
        m_points.push_back({point[0], point[1], point[2]});
        m_offsets.push_back(offset);
    }
    std::vector<std::string> m_texts;
    std::vector<std::array<double, 3>> m_points;
    std::vector<double> m_offsets;
};

// A view of -10..10 in x and y: 3.2 pixels per angstrom, the origin at 32.
class CTransitionDrawingTest : public CGLTestContext
{
protected:
    static constexpr double kPixels = 3.2;

    void SetUp() override
    {
        // The base set-up comes first because the matrix calls below need a current GL context.
        CGLTestContext::SetUp();
        m_context.Initialize();
        g_pCurrentGLContext = &m_context;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-10.0, 10.0, -10.0, 10.0, -10.0, 10.0);
        glMatrixMode(GL_MODELVIEW);
    }
    void TearDown() override
    {
        // The recorder is a member of the fixture and dies with it, so the global pointer must not
        // outlive the test.
        g_pCurrentGLContext = nullptr;
        CGLTestContext::TearDown();
    }

    struct CDrawn
    {
        std::vector<CFeedbackPrimitive> lines;
        size_t polygons = 0;
    };
    CDrawn DrawArrow(CTransition& arrow)
    {
        CDrawn drawn;
        // Lines are kept in drawing order, which the tests rely on when they pick the first, the
        // last or the 20th; polygons are only counted.
        for (const auto& p : Feedback([&] { arrow.Draw(0, kModelWire); })) {
            if (p.IsLine())
                drawn.lines.push_back(p);
            else if (p.IsPolygon())
                ++drawn.polygons;
        }
        return drawn;
    }
    // Window position back to angstrom (x, y).
    static std::array<double, 2> Model(const CFeedbackVertex& v)
    {
        // For example, window x 41.6 gives (41.6 - 32) / 3.2 = 3 angstrom.
        return {(v.m_x - 32.0) / kPixels, (v.m_y - 32.0) / kPixels};
    }

    // The fragment owns its arrows, as a geometry does.
    static CTransition& AddArrow(CFragment& fragment, CEntity* pTail, CEntity* pHead,
                                 CEntity* pThird)
    {
        // The vector holds pointers, so the returned reference stays valid when more arrows are
        // added. The name is fixed, and the label test expects it.
        fragment.m_transitions.push_back(
            std::make_unique<CTransition>("Trans1", pTail, pHead, pThird, 0));
        return *fragment.m_transitions.back();
    }

    CLabelRecorder m_context;
    CFragment m_fragment;
};

} // namespace

// Along a straight arrow (lone atoms: tangents along the arrow) the Hermite
// curve's first step tells its tangent length s: h(t) = t s + t^2 (3L - 3s) +
// t^3 (2s - 2L) along the arrow, L the curve's length.
TEST_F(CTransitionDrawingTest, TangentLengthIsTheDistanceClamped)
{
    struct CCase
    {
        double distance;
        double s;
    };
    // The cases lie above, inside and below the range 0.5 to 3: 5.0 is cut to 3.0, 2.0 is kept,
    // and 0.4 is raised to 0.5.
    for (const CCase& c : {CCase{5.0, 3.0}, CCase{2.0, 2.0}, CCase{0.4, 0.5}}) {
        SCOPED_TRACE(c.distance);
        CFragment fragment;
        CCenter* pTail = fragment.AddAtom(6, 4, 0, -4.0, 0.0, 0.0);
        CCenter* pHead = fragment.AddAtom(6, 4, 0, -4.0 + c.distance, 0.0, 0.0);
        CTransition& arrow = AddArrow(fragment, pTail, pHead, nullptr);
        const CDrawn drawn = DrawArrow(arrow);
        ASSERT_EQ(drawn.lines.size(), 20u) << "a strip of 21 points";
        EXPECT_GT(drawn.polygons, 0u) << "the cone";
        const double start = Model(drawn.lines.front().m_vertices[0])[0];
        const double end = Model(drawn.lines.back().m_vertices[1])[0];
        const double first = Model(drawn.lines.front().m_vertices[1])[0] - start;
        // The length is measured from the drawn curve rather than taken from the atom distance,
        // since the curve need not stop exactly at the head atom.
        const double length = end - start;
        EXPECT_NEAR(start, -4.0, 1e-3);
        // Twenty equal steps make the first one t = 1/20. There the expected value changes by
        // about 0.043 per unit of s, so the 2e-3 tolerance would show an error in s of about 0.05.
        const double t = 0.05;
        const double expected =
            t * c.s + t * t * (3 * length - 3 * c.s) + t * t * t * (2 * c.s - 2 * length);
        EXPECT_NEAR(first, expected, 2e-3);
    }
}

TEST_F(CTransitionDrawingTest, ThreeParentArrowEndsAtTheHeadMidpoint)
{
    CCenter* pC1 = m_fragment.AddAtom(6, 4, 0, 0.0, -3.0, 0.0);
    CCenter* pC2 = m_fragment.AddAtom(6, 4, 0, -3.0, 3.0, 0.0);
    CCenter* pC3 = m_fragment.AddAtom(6, 4, 0, 3.0, 3.0, 0.0);
    CLink* pBond = m_fragment.AddLink(pC1, pC2, CLink::kSingle);
    CTransition& arrow = AddArrow(m_fragment, pBond, pC2, pC3);
    CLink* pHeadBond = nullptr;
    EXPECT_FALSE(arrow.GetHeadBond(pHeadBond)) << "the head atoms are not bonded yet";
    double middle[3];
    arrow.HeadPosition(middle);
    EXPECT_NEAR(middle[0], 0.0, 1e-12);
    EXPECT_NEAR(middle[1], 3.0, 1e-12);

    const CDrawn drawn = DrawArrow(arrow);
    ASSERT_EQ(drawn.lines.size(), 21u) << "the curve and the line between the head atoms";
    GLint pattern = 0, repeat = 0;
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &pattern);
    glGetIntegerv(GL_LINE_STIPPLE_REPEAT, &repeat);
    EXPECT_EQ(pattern, 0xCCCC);
    EXPECT_EQ(repeat, 2);
    const auto dotted = drawn.lines.back();
    EXPECT_NEAR(Model(dotted.m_vertices[0])[0], -3.0, 1e-3);
    EXPECT_NEAR(Model(dotted.m_vertices[1])[0], 3.0, 1e-3);
    // The curve ends 0.3 beyond the midpoint, where the cone's base is.
    const auto end = Model(drawn.lines[19].m_vertices[1]);
    EXPECT_NEAR(std::hypot(end[0] - middle[0], end[1] - middle[1]), 0.3, 1e-3);

    // The bond is found although the arrow was built before it existed.
    CLink* pNew = m_fragment.AddLink(pC2, pC3, CLink::kSingle);
    EXPECT_TRUE(arrow.GetHeadBond(pHeadBond));
    EXPECT_EQ(pHeadBond, pNew);
}

TEST_F(CTransitionDrawingTest, AHiddenArrowDrawsNeitherCurveNorLabel)
{
    CCenter* pC1 = m_fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pC2 = m_fragment.AddAtom(6, 4, 0, 2.0, 0.0, 0.0);
    CTransition& arrow = AddArrow(m_fragment, pC1, pC2, nullptr);
    arrow.DrawLabel(0, kModelWire);
    // Stops the test here if nothing was recorded, since index 0 is read below. The visible label
    // also proves that the recorder works, so the unchanged count at the end means something.
    ASSERT_EQ(m_context.m_texts, std::vector<std::string>{"Trans1"});
    EXPECT_EQ(m_context.m_offsets[0], 0.05);
    double position[3];
    arrow.LabelPosition(0, kModelWire, position);
    EXPECT_EQ(m_context.m_points[0][0], position[0]);

    // DrawArrow still passes plain wire mode, so it is the arrow's own model word that hides it.
    arrow.SetModelWord(kModelWire | kModelHidden);
    EXPECT_TRUE(DrawArrow(arrow).lines.empty());
    EXPECT_EQ(DrawArrow(arrow).polygons, 0u);
    arrow.DrawLabel(0, kModelWire);
    EXPECT_EQ(m_context.m_texts.size(), 1u);
}

TEST_F(CTransitionDrawingTest, DeviceCoordinatesAndMeanParentPosition)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const double centre[3] = {0.0, 0.0, 0.0};
    // Starts at 1 so that the zero depth checked below must have been written by the call.
    double out[3] = {1.0, 1.0, 1.0};
    ProjectToDeviceCoordinates(centre, out);
    EXPECT_EQ(out[2], 0.0);
    // The matrix mode is still modelview, so this goes there while the projection stays identity.
    // Depth becomes -z / 10, hence -0.5 for z = 5.
    glOrtho(-10.0, 10.0, -10.0, 10.0, -10.0, 10.0);
    const double near[3] = {0.0, 0.0, 5.0};
    ProjectToDeviceCoordinates(near, out);
    EXPECT_NEAR(out[2], -0.5, 1e-6) << "nearer the viewer: smaller depth";
    glLoadIdentity();

    CCenter* pC1 = m_fragment.AddAtom(6, 4, 0, 1.0, 2.0, 3.0);
    CCenter* pC2 = m_fragment.AddAtom(6, 4, 0, 3.0, -2.0, 5.0);
    CTransition& arrow = AddArrow(m_fragment, pC1, pC2, nullptr);
    double mean[3];
    EXPECT_EQ(MeanParentPosition(arrow, mean), mean);
    EXPECT_EQ(mean[0], 2.0);
    EXPECT_EQ(mean[1], 0.0);
    EXPECT_EQ(mean[2], 4.0);
    // An atom without parents gives the origin; the buffer still held (2, 0, 4), so the zeros are
    // really written.
    MeanParentPosition(*pC1, mean);
    EXPECT_EQ(mean[0], 0.0);
    EXPECT_EQ(mean[1], 0.0);
    EXPECT_EQ(mean[2], 0.0);
}
