/*
 * Draws features and groups in OpenGL feedback mode and checks the primitives that come back: how
 * many there are, and for circles also where they lie. Type names take another path, through a
 * recording context that the fixture installs as the global current one, so their text, size and
 * offsets can be compared as numbers. SetUp fixes an orthographic view and Model inverts it, so
 * the two have to change together.
 */
#include "core/model/CFDGroup.h"

#include "core/model/CFDList.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/render/OpenGLContext.h"

#include "GLTestContext.h"

#include <cmath>
#include <set>

namespace {

// The display flags sit in the upper half of a 64-bit mask: 0x1000000 is bit 24 and becomes bit
// 56. The ULL suffix is needed, as shifting a 32-bit value by 32 is undefined.
constexpr uint64_t kShowExcluded = 0x1000000ULL << 32;
constexpr uint64_t kHideUnmarked = 0x4000000ULL << 32;
constexpr uint64_t kShowTypes = 0x800000ULL << 32;
constexpr uint64_t kShowDirections = 0x8000000ULL << 32;

// A context that records the type-text lines instead of drawing them.
class CRecordingContext : public COpenGLContext
{
public:
    double TextWidth(const std::string& text, int) override
    {
        // Half a unit for each character, whatever the font, so expected sizes can be worked out
        // by hand: the nine characters of "HB_CENTER" are 4.5 wide.
        return 0.5 * static_cast<double>(text.size());
    }
    double TextAscent(const std::string&, int) override { return 1.0; }
    void DrawTextOffset(const char* text, const double point[3], double size, double yOffset,
                        double zOffset) override
    {
        // Of the point only x is kept, which is enough for the tests here.
        m_lines.push_back({text, point[0], size, yOffset, zOffset});
    }

    struct CLine
    {
        std::string text;
        double x, size, yOffset, zOffset;
    };
    std::vector<CLine> m_lines;
};

class CFeatureDrawingTest : public CGLTestContext
{
protected:
    void SetUp() override
    {
        // The base class goes first because the GL calls below need a current GL context.
        CGLTestContext::SetUp();
        m_context.Initialize();
        g_pCurrentGLContext = &m_context;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Eight units across the view and a depth range of 20 give the factors in Model. A point
        // at z = 5 has depth 0.25, and (0.5 - 0.25) * 20 leads back to 5.
        glOrtho(-4.0, 4.0, -4.0, 4.0, -10.0, 10.0);
        glMatrixMode(GL_MODELVIEW);
    }
    void TearDown() override
    {
        // The global pointer is cleared before the fixture goes away, as it points to a member of
        // the fixture.
        g_pCurrentGLContext = nullptr;
        CGLTestContext::TearDown();
    }

    // Model coordinates of a feedback vertex: 8 pixels per angstrom about the
    // view centre, depth 0.5 - z / 20.
    static std::array<double, 3> Model(const CFeedbackVertex& v)
    {
        return {(v.m_x - 32.0) / 8.0, (v.m_y - 32.0) / 8.0, (0.5 - v.m_z) * 20.0};
    }

    // Counts the lines or, with lines false, the polygons. Other primitives add nothing to either
    // count.
    static size_t Count(const std::vector<CFeedbackPrimitive>& all, bool lines)
    {
        size_t n = 0;
        for (const auto& p : all)
            n += lines ? p.IsLine() : p.IsPolygon();
        return n;
    }

    CRecordingContext m_context;
};

} // namespace

TEST_F(CFeatureDrawingTest, AWireSphereIsSixGreatCirclesAndFiveLatitudes)
{
    const double centre[3] = {0.0, 0.0, 0.0};
    const auto all = Feedback([&] { CCFD::DrawWireSphere(centre, 2.0); });
    std::set<long> planes;     // azimuth of each great circle's plane, in 0.01 rad
    std::set<long> latitudes;  // height of each latitude, in 0.001 A
    for (const auto& p : all) {
        if (!p.IsLine())
            continue;
        const auto a = Model(p.m_vertices[0]);
        const auto b = Model(p.m_vertices[1]);
        for (const auto& q : {a, b})
            EXPECT_NEAR(std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]), 2.0, 0.01);
        // The cross product of the two end points is normal to the plane through them and the
        // sphere's centre. A great circle through the poles has a normal with no z part. On a
        // latitude the z share is the cosine of its angle, still 0.5 at 60 degrees, so the limit
        // of 0.01 separates the two kinds clearly.
        const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                             a[0] * b[1] - a[1] * b[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (std::fabs(n[2]) < 0.01 * length) {
            // A normal and its opposite describe the same plane, so the azimuth is folded into
            // half a turn: -1.57 becomes 1.57. The margin of 0.001 makes values just below 0 and
            // just below pi both land near 0 instead of counting as two planes.
            double azimuth = std::atan2(n[1], n[0]);
            if (azimuth < -0.001)
                azimuth += M_PI;
            if (azimuth > M_PI - 0.001)
                azimuth -= M_PI;
            planes.insert(std::lround(azimuth * 100.0));
        } else {
            EXPECT_NEAR(a[2], b[2], 0.01);
            // Heights are rounded to hundredths, so the segments of one circle share an entry, and
            // the check below divides by 100 again.
            latitudes.insert(std::lround(a[2] * 100.0));
        }
    }
    EXPECT_EQ(planes.size(), 6u);
    ASSERT_EQ(latitudes.size(), 5u);
    auto it = latitudes.begin();
    // The set is sorted, so the heights come from the lowest up. Steps of 30 degrees on radius 2
    // give about -1.73, -1, 0, 1 and 1.73.
    for (int i = -2; i <= 2; ++i, ++it)
        EXPECT_NEAR(*it / 100.0, 2.0 * std::sin(i * 0.5236), 0.02) << i;
}

TEST_F(CFeatureDrawingTest, HiddenFeaturesDrawNothing)
{
    const double origin[3] = {0.0, 0.0, 0.0};
    struct Case
    {
        uint32_t kind;
        int32_t similarity;
        uint64_t display;
        bool drawn;
    };
    // An excluded volume appears only once its flag is set. For the other kind kHideUnmarked
    // removes a feature whose similarity state is 5 (unselected) and keeps one with state 1;
    // without the flag state 5 is drawn too. The align state is 5 in all rows, so it plays no
    // part.
    const Case cases[] = {
        {0xC0000000, 1, 0, false},
        {0xC0000000, 1, kShowExcluded, true},
        {0x80000001, 5, kHideUnmarked, false},
        {0x80000001, 1, kHideUnmarked, true},
        {0x80000001, 5, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.display >> 32));
        CCFD feature("cfd1", c.kind, origin, 1, 1.0, 0.0, 5, c.similarity);
        const auto all = Feedback([&] { feature.Draw(0, c.display); });
        EXPECT_EQ(Count(all, false) > 0, c.drawn);
    }
}

TEST_F(CFeatureDrawingTest, AnExcludedVolumeKeepsItsMarks)
{
    CCFD volume("cfd1", 0xC0000000, nullptr, 1, 1.0, 0.0, 5, 5);
    // On an ordinary kind these toggles would give 4 and 1; an excluded volume must stay at 5 for
    // both.
    volume.ToggleAlignState();
    volume.ToggleSimilarityState();
    EXPECT_EQ(volume.m_alignState, 5);
    EXPECT_EQ(volume.m_similarityState, 5);
}

TEST_F(CFeatureDrawingTest, EachTypeNameIsOneTextLine)
{
    const double point[3] = {1.0, 0.0, 0.0};
    // The kind joins 0x80000011 and 0x80080000, which yields the two names expected below.
    CCFD feature("cfd1", 0x80080011, point, 1, 1.5, 0.0, 5, 5);
    feature.Draw(0, kShowTypes);
    ASSERT_EQ(m_context.m_lines.size(), 2u);
    EXPECT_EQ(m_context.m_lines[0].text, "HB_CENTER");
    EXPECT_EQ(m_context.m_lines[1].text, "NEG");
    // Widest line 4.5: size min(1, 2.25 / 4.5); stacked 1.5 ascents apart.
    for (const auto& line : m_context.m_lines) {
        EXPECT_DOUBLE_EQ(line.size, 0.5);
        EXPECT_DOUBLE_EQ(line.x, 1.0);
        // The offset is divided by the text size, so smaller text gets a larger one: 1.52 / 0.5 =
        // 3.04.
        EXPECT_DOUBLE_EQ(line.zOffset, 1.52 / 0.5);
    }
    EXPECT_DOUBLE_EQ(m_context.m_lines[0].yOffset, 0.75);
    EXPECT_DOUBLE_EQ(m_context.m_lines[1].yOffset, -0.75);

    // Emptied first, so that the check sees only what the draw without kShowTypes adds.
    m_context.m_lines.clear();
    feature.Draw(0, 0);
    EXPECT_TRUE(m_context.m_lines.empty());
}

TEST_F(CFeatureDrawingTest, APickedOneMemberGroupShowsADashedCircle)
{
    CGeometry geometry;
    CCenter* pAtom = geometry.AddAtom(8, 4, 0, 1.0, 1.0, 0.0);
    CCFDGroup group("cfd1", 0x80000011, "", 1);
    pAtom->AddChild(&group);
    group.m_pick = 1;
    const auto all = Feedback([&] { group.Draw(0, 0); });
    size_t circleVertices = 0;
    for (const auto& p : all) {
        if (!p.IsLine())
            continue;
        for (const auto& v : p.m_vertices) {
            const auto q = Model(v);
            // The lines must all lie on a circle of radius 0.5 about the atom at (1, 1). The
            // polygons counted below show that the sphere is still drawn beside it.
            EXPECT_NEAR(std::hypot(q[0] - 1.0, q[1] - 1.0), 0.5, 0.02);
            ++circleVertices;
        }
    }
    EXPECT_GT(circleVertices, 0u);
    EXPECT_GT(Count(all, false), 0u);

    group.m_pick = 0;
    EXPECT_EQ(Count(Feedback([&] { group.Draw(0, 0); }), true), 0u);
    // The group is a local object and is destroyed before the geometry, so the atom has to let go
    // of it while both exist.
    pAtom->RemoveChild(&group);
}

TEST_F(CFeatureDrawingTest, ASuppressedGroupIsOneSphere)
{
    CGeometry geometry;
    CCenter* pNitrogen = geometry.AddAtom(7, 4, 0, 0.0, 0.0, 0.0);
    const double arms[3][2] = {{1.5, 0.0}, {-0.75, 1.3}, {-0.75, -1.3}};
    // Three carbons about 1.5 A away and 120 degrees apart give the nitrogen the surroundings from
    // which a direction can be derived.
    for (const auto& arm : arms)
        geometry.AddLink(pNitrogen, geometry.AddAtom(6, 4, 0, arm[0], arm[1], 0.0), 1);
    const double origin[3] = {0.0, 0.0, 0.0};
    CCFD single("cfd0", 0x80040001, origin, 1, 1.0, 0.0, 5, 5);
    // The polygon count of one plain feature of the same kind serves as the unit: a group showing
    // its direction needs two spheres, a suppressed one only its own.
    const size_t sphere = Count(Feedback([&] { single.Draw(0, 0); }), false);
    ASSERT_GT(sphere, 0u);

    CCFDGroup group("cfd1", 0x80040001, "Tertiary Aliphatic Amine", 1);
    pNitrogen->AddChild(&group);
    EXPECT_EQ(Count(Feedback([&] { group.Draw(0, kShowDirections); }), false), 2 * sphere);
    group.SetSuppressed(true);
    EXPECT_EQ(Count(Feedback([&] { group.Draw(0, kShowDirections); }), false), sphere);
    pNitrogen->RemoveChild(&group);
}
