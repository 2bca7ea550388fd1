/*
 * Checks how a supercenter is drawn: the tile's place and size, the name on its sides, its colour,
 * the larger tile of a picked point and the names it leaves for selection. Shapes are read back
 * through OpenGL's feedback and selection modes, while texts land in CTextRecorder, which SetUp
 * installs as the global current context. Build makes the two-atom fragment that carries the
 * point, Polygons draws the point and keeps the filled shapes, and Extent turns those into a box
 * in model units. Fragment and recorder both keep their content between draws, so a test that
 * loops over cases has to clear what it builds on.
 */
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/SuperCenter.h"
#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/OpenGLContext.h"

#include "GLTestContext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// One text drawn by the tile: what, where its origin lay (model coordinates
// under an identity view), its scale and the font selected at the time.
struct CDrawnText
{
    std::string m_text;
    // The translation of the modelview matrix at the time of the call; m_x and m_y are the further
    // offsets passed to DrawText.
    std::array<double, 3> m_origin;
    double m_x;
    double m_y;
    double m_scale;
    int m_font;
};

// A context with simple text metrics that records its texts instead of
// drawing them: ascent 0.8, descent 0.2, half a unit of width per character.
class CTextRecorder : public COpenGLContext
{
public:
    // Hands back the previous font so the caller can restore it. Anything other than 2 counts as
    // font 1.
    int SelectFont(int font) override
    {
        const int previous = m_currentFont;
        m_currentFont = font == 2 ? 2 : 1;
        return previous;
    }
    // The same for both fonts, so expected scales follow from the length alone: "R1" is 1.0 wide
    // and "Ar1" 1.5.
    double TextWidth(const std::string& text, int) override { return 0.5 * text.size(); }
    double TextAscent(const std::string&, int) override { return 0.8; }
    double TextDescent(const std::string&, int) override { return 0.2; }
    double TextLeftBearing(const std::string&, int) override { return 0.0; }
    void DrawText(const char* text, double x, double y, double, double scale) override
    {
        // OpenGL stores the matrix by columns, so elements 12, 13 and 14 are its translation, the
        // point where the text's local origin lies.
        double m[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        m_texts.push_back({text, {m[12], m[13], m[14]}, x, y, scale, m_currentFont});
    }
    void DrawLabelUpperRight(const std::string& text, const double*, double) override
    {
        m_labels.push_back(text);
    }

    std::vector<CDrawnText> m_texts;
    std::vector<std::string> m_labels;
};

// The model-space extent of everything drawn, from the window coordinates
// of the orthographic test view (16 pixels per Angstrom, origin at 32).
struct CBox
{
    // Starts inside out, with the minimum above the maximum, so the first vertex sets both and a
    // box without vertices can be told by Empty.
    double m_min[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    double m_max[2] = {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    bool Empty() const { return m_min[0] > m_max[0]; }
};

CBox Extent(const std::vector<CFeedbackPrimitive>& primitives)
{
    CBox box;
    for (const auto& primitive : primitives) {
        for (const auto& v : primitive.m_vertices) {
            // Window x 48, for example, becomes (48 - 32) / 16 = 1.0 in the model.
            const double p[2] = {(v.m_x - 32.0) / 16.0, (v.m_y - 32.0) / 16.0};
            for (int k = 0; k < 2; ++k) {
                box.m_min[k] = std::min(box.m_min[k], p[k]);
                box.m_max[k] = std::max(box.m_max[k], p[k]);
            }
        }
    }
    return box;
}

class CSuperCenterDrawingTest : public CGLTestContext
{
protected:
    void SetUp() override
    {
        CGLTestContext::SetUp();
        // Comes after the base class's SetUp, which provides the OpenGL context that the recorder
        // is initialised in.
        m_context.Initialize();
        g_pCurrentGLContext = &m_context;
    }
    void TearDown() override
    {
        // The global points at a member of this fixture and would dangle once the fixture is
        // destroyed.
        g_pCurrentGLContext = nullptr;
        CGLTestContext::TearDown();
    }

    // A point on atom `marked` of a two-atom fragment; the bond runs from
    // atom `first` to the other one.
    CSuperCenter& Build(const double carbon[3], const double hydrogen[3], bool markHydrogen,
                        bool bondFromHydrogen, const std::string& label = "R")
    {
        // The carbon is atom 0 and the hydrogen atom 1 in all cases; the two flags change only
        // which atom is marked and which end the bond starts from.
        m_fragment.AddNamedAtom("C1", 6, 4, 0, carbon[0], carbon[1], carbon[2]);
        m_fragment.AddNamedAtom("H1", 1, 1, 0, hydrogen[0], hydrogen[1], hydrogen[2]);
        CLink* pBond = bondFromHydrogen ? m_fragment.AddLinkByIndex(1, 0, 1)
                                        : m_fragment.AddLinkByIndex(0, 1, 1);
        // Needs both atoms in place, since the bond's frame follows from their positions.
        pBond->UpdateFrame();
        return AddPoint(*m_fragment.m_atoms[markHydrogen ? 1 : 0], label);
    }

    CSuperCenter& AddPoint(CCenter& atom, const std::string& label)
    {
        // The name is the label with "1" after it, so an empty label still gives the name "1". The
        // fragment owns the point, and the reference returned is good until the fragment is
        // cleared.
        auto pPoint = std::make_unique<CSuperCenter>(label + "1", label, 0);
        atom.AddChild(pPoint.get());
        m_fragment.m_metas.push_back(std::move(pPoint));
        return static_cast<CSuperCenter&>(*m_fragment.m_metas.back());
    }

    static std::vector<CFeedbackPrimitive> Polygons(CSuperCenter& point, uint64_t displayWord)
    {
        // Lines and other primitives in the feedback are dropped, so sizes and counts refer to the
        // tile's faces alone.
        std::vector<CFeedbackPrimitive> polygons;
        for (const auto& p : Feedback([&] { point.Draw(0, displayWord); }))
            if (p.IsPolygon())
                polygons.push_back(p);
        return polygons;
    }

    CTextRecorder m_context;
    CFragment m_fragment;
};

} // namespace

TEST_F(CSuperCenterDrawingTest, TheTileStandsBeyondAHydrogenAlongItsBondAndOnAHeavyAtom)
{
    struct CCase
    {
        const char* what;
        double carbon[3];
        double hydrogen[3];
        bool markHydrogen;
        bool bondFromHydrogen;
        double min[2];
        double max[2];
    };
    // 0.7 across and 1.2 along the bond, centred 0.5 beyond the hydrogen;
    // 2 x 0.516 each way on a heavy atom.
    const double h = 0.516227766016838;
    // In the first case the hydrogen is at -0.4, so the tile's centre is at 0.1 and 0.6 each way
    // gives -0.5 to 0.7. Storing the bond the other way round must give the same box, because the
    // tile points away from the carbon and not along the stored direction.
    const CCase cases[] = {
        {"hydrogen to the right", {-1.5, 0, 0}, {-0.4, 0, 0}, true, false, {-0.5, -0.35}, {0.7, 0.35}},
        {"bond stored from the hydrogen", {-1.5, 0, 0}, {-0.4, 0, 0}, true, true, {-0.5, -0.35},
         {0.7, 0.35}},
        {"hydrogen to the left", {1.5, 0, 0}, {0.4, 0, 0}, true, false, {-0.7, -0.35}, {0.5, 0.35}},
        {"hydrogen upward", {0, -1.5, 0}, {0, -0.4, 0}, true, true, {-0.35, -0.5}, {0.35, 0.7}},
        {"hydrogen downward", {0, 1.5, 0}, {0, 0.4, 0}, true, false, {-0.35, -0.7}, {0.35, 0.5}},
        {"carbon", {0, 0, 0}, {1.1, 0, 0}, false, false, {-h, -h}, {h, h}},
        {"carbon, bond stored from the hydrogen", {0.3, 0.2, 0}, {0.3, 1.3, 0}, false, true,
         {0.3 - h, 0.2 - h}, {0.3 + h, 0.2 + h}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the atoms, the bond and the point of the previous case; otherwise indices 0 and 1
        // would still name the old atoms.
        m_fragment.Clear();
        CSuperCenter& point = Build(c.carbon, c.hydrogen, c.markHydrogen, c.bondFromHydrogen);
        // The count checked below adds up as 16 for the sides and 2 + 8 + 4 = 14 for each end, 16
        // + 2 * 14 = 44.
        const auto polygons = Polygons(point, kModelBallAndSpoke);
        // every face of the tile as triangles: 8 sides of two, and at each
        // end a square and four bevels of two and four corners of one
        ASSERT_EQ(polygons.size(), 44u);
        const CBox box = Extent(polygons);
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(box.m_min[k], c.min[k], 0.002) << k;
            EXPECT_NEAR(box.m_max[k], c.max[k], 0.002) << k;
        }
    }
}

TEST_F(CSuperCenterDrawingTest, WithoutABondTheTileKeepsTheWorldAxes)
{
    m_fragment.AddNamedAtom("H1", 1, 1, 0, 0.0, 0.0, 0.0);
    CSuperCenter& point = AddPoint(*m_fragment.m_atoms[0], "R");
    // A quarter turn about y carries the z axis onto x. Seen from the front the long side would
    // point at the viewer and could not be measured.
    glRotated(90.0, 0.0, 1.0, 0.0); // look along the tile's z axis from the side
    const CBox box = Extent(Polygons(point, kModelBallAndSpoke));
    // world z (0.5 beyond the atom, 0.6 each way) now runs along window x
    EXPECT_NEAR(box.m_min[0], -0.1, 0.002);
    EXPECT_NEAR(box.m_max[0], 1.1, 0.002);
    EXPECT_NEAR(box.m_min[1], -0.35, 0.002);
    EXPECT_NEAR(box.m_max[1], 0.35, 0.002);
}

TEST_F(CSuperCenterDrawingTest, HiddenOrAtomlessPointsDrawNothing)
{
    struct CCase
    {
        // The point's own word, where 0 leaves the style to the display word passed to Draw.
        uint64_t own;
        uint64_t display;
        bool drawn;
    };
    const CCase cases[] = {
        {0, kModelBallAndSpoke, true},
        {0, kModelHidden, false},
        {kModelHidden, kModelBallAndSpoke, false},
        {kModelBallAndSpoke, kModelHidden, true}, // the point's own style wins
        {0, kModelHidden | (0x20ull << 32), false},
        {0, kModelBallAndSpoke | (0x20ull << 32), true}, // high flag bits are no style
    };
    const double carbon[3] = {0, 0, 0};
    const double hydrogen[3] = {1.1, 0, 0};
    CSuperCenter& point = Build(carbon, hydrogen, true, false);
    for (const CCase& c : cases) {
        point.SetModelWord(c.own);
        EXPECT_EQ(!Polygons(point, c.display).empty(), c.drawn) << c.own << " " << c.display;
    }

    // Has no parent at all, so there is no atom to place the tile on.
    CSuperCenter loose("R2", "R", 0);
    EXPECT_TRUE(Feedback([&] { loose.Draw(0, kModelBallAndSpoke); }).empty());
    // a point whose parent is a bond marks no atom
    CSuperCenter onBond("R3", "R", 0);
    m_fragment.m_links[0]->AddChild(&onBond);
    EXPECT_TRUE(Feedback([&] { onBond.Draw(0, kModelBallAndSpoke); }).empty());
    // onBond lives on the stack while the bond belongs to the fixture, so it must be detached
    // before it goes out of scope or the bond would keep a pointer to a dead object.
    m_fragment.m_links[0]->RemoveChild(&onBond);
}

TEST_F(CSuperCenterDrawingTest, SelectionNamesTheClassThenThePoint)
{
    const double carbon[3] = {0, 0, 0};
    const double hydrogen[3] = {1.1, 0, 0};
    CSuperCenter& point = Build(carbon, hydrogen, true, false);
    const auto records = Select([&] {
        PushName(7); // whatever the caller pushed before stays below
        point.Draw(0, kModelBallAndSpoke);
        PopName();
    });
    // A single record shows that the whole tile is drawn under one set of names.
    ASSERT_EQ(records.size(), 1u);
    // From the bottom: the caller's 7, the two values for the class, then the point's handle.
    EXPECT_EQ(records[0].m_names, (std::vector<GLuint>{7, 0, 0x800, point.SelectionHandle()}));
    // The handle has to lead back to the same object, as this is how a hit is turned into an
    // entity.
    EXPECT_EQ(CEntity::FromSelectionHandle(point.SelectionHandle()), &point);
}

TEST_F(CSuperCenterDrawingTest, TheNameIsWrittenOnFourSidesOnlyWithALabel)
{
    struct CCase
    {
        const char* label;
        bool markHydrogen;
        size_t texts;
        double scale; // min(1.8 a / height, 1.8 c / width) for a two-letter name
        double halfAcross; // b: the side faces' distance from the axis
    };
    // The recorder's text height is 0.8 + 0.2 = 1. "R1" has width 1, so its scale is min(0.45,
    // 0.9) = 0.45, limited by the height. "Ar1" has width 1.5 and gets min(0.36, 0.24) = 0.24,
    // limited by the width.
    const CCase cases[] = {
        {"R", true, 4, std::min(1.8 * 0.25, 1.8 * 0.5 / 1.0), 0.35},
        {"Ar", false, 4, std::min(1.8 * 0.2, 1.8 * 0.2 / 1.5), 0.516227766016838},
        {"", true, 0, 0.0, 0.0},
    };
    const double carbon[3] = {-1.0, 0, 0};
    const double hydrogen[3] = {0.1, 0, 0};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.label);
        m_fragment.Clear();
        // The recorder collects texts over all draws, so without this the second case would count
        // 8.
        m_context.m_texts.clear();
        CSuperCenter& point = Build(carbon, hydrogen, c.markHydrogen, false, c.label);
        point.Draw(0, kModelBallAndSpoke);
        ASSERT_EQ(m_context.m_texts.size(), c.texts);
        // On the hydrogen 0.1 + 0.5 beyond it gives 0.6; on the carbon the tile is centred on the
        // atom itself.
        const double centre = c.markHydrogen ? 0.6 : -1.0; // x of the tile's centre
        for (const CDrawnText& text : m_context.m_texts) {
            EXPECT_EQ(text.m_text, point.m_name);
            EXPECT_EQ(text.m_font, 2);
            EXPECT_NEAR(text.m_scale, c.scale, 1e-9);
            const double width = 0.5 * text.m_text.size();
            // Starts half the text's width to the left of the centre: -0.45 * 1.0 / 2 = -0.225 for
            // "R1".
            EXPECT_NEAR(text.m_x, c.scale * -width / 2.0, 1e-9);
            // The baseline lies (0.8 - 0.2) / 2 = 0.3 below the centre, so the unscaled text
            // reaches from -0.5 to 0.5.
            EXPECT_NEAR(text.m_y, -c.scale * 0.3, 1e-9);
            // on a side face: beside the bond, the faces' distance plus a hair
            // (the matrix stack holds floats)
            EXPECT_NEAR(text.m_origin[0], centre, 1e-5);
            EXPECT_NEAR(std::hypot(text.m_origin[1], text.m_origin[2]), c.halfAcross + 0.01, 1e-5);
        }
        if (c.texts == 4) {
            // four different sides: the origins pair up opposite each other
            const auto& t = m_context.m_texts;
            EXPECT_NEAR(t[0].m_origin[1] + t[2].m_origin[1], 0.0, 1e-5);
            EXPECT_NEAR(t[0].m_origin[2] + t[2].m_origin[2], 0.0, 1e-5);
            EXPECT_NEAR(t[1].m_origin[1] + t[3].m_origin[1], 0.0, 1e-5);
            EXPECT_NEAR(t[1].m_origin[2] + t[3].m_origin[2], 0.0, 1e-5);
            // Rules out that both pairs share the same two sides. Neighbours a quarter turn apart
            // lie about 1.41 times the faces' distance from each other.
            EXPECT_GT(std::hypot(t[0].m_origin[1] - t[1].m_origin[1],
                                 t[0].m_origin[2] - t[1].m_origin[2]),
                      c.halfAcross);
        }
        // Drawing selects font 2 for the name and has to put font 1 back; with no text it must not
        // have changed it.
        EXPECT_EQ(m_context.m_currentFont, 1);
    }
}

TEST_F(CSuperCenterDrawingTest, ItsNameIsNotDrawnBesideIt)
{
    const double carbon[3] = {0, 0, 0};
    const double hydrogen[3] = {1.1, 0, 0};
    CSuperCenter& point = Build(carbon, hydrogen, true, false);
    point.DrawLabel(0, kModelBallAndSpoke);
    // The name already stands on the tile, so a call for the ordinary label must leave the
    // recorder's list empty.
    EXPECT_TRUE(m_context.m_labels.empty());
}

TEST_F(CSuperCenterDrawingTest, ColourIsThePointsOwnElseTheSubstituentEntry)
{
    const double carbon[3] = {0, 0, 0};
    const double hydrogen[3] = {1.1, 0, 0};
    CSuperCenter& point = Build(carbon, hydrogen, true, false, "");
    // With lighting on, the feedback would give shaded colours instead of the one that was set.
    glDisable(GL_LIGHTING);
    const uint32_t table = g_colorTable.m_entries[CColorTable::kSubstituent].m_color;
    for (const uint32_t own : {0u, PackColor(10, 200, 30)}) {
        point.SetColor(own);
        // An own colour of 0 means that none is set, so the table entry applies.
        const uint32_t expected = own != 0 ? own : table;
        const auto polygons = Polygons(point, kModelBallAndSpoke);
        ASSERT_FALSE(polygons.empty());
        const float* rgba = polygons.front().m_vertices.front().m_rgba;
        // Red is in the lowest byte, then green, then blue: PackColor(10, 200, 30) is expected
        // back as 10 / 255, 200 / 255 and 30 / 255.
        EXPECT_NEAR(rgba[0], (expected & 0xFF) / 255.0f, 0.01) << own;
        EXPECT_NEAR(rgba[1], ((expected >> 8) & 0xFF) / 255.0f, 0.01) << own;
        EXPECT_NEAR(rgba[2], ((expected >> 16) & 0xFF) / 255.0f, 0.01) << own;
    }
}

TEST_F(CSuperCenterDrawingTest, APickedPointGetsALargerStippledTile)
{
    const double carbon[3] = {-1.5, 0, 0};
    const double hydrogen[3] = {-0.4, 0, 0};
    CSuperCenter& point = Build(carbon, hydrogen, true, false, "");
    glDisable(GL_LIGHTING);
    // Taken before the pick flag is set, as the measure for the doubled count below.
    const size_t plain = Polygons(point, kModelBallAndSpoke).size();
    point.m_pick = 1;
    const auto polygons = Polygons(point, kModelBallAndSpoke);
    EXPECT_EQ(polygons.size(), 2 * plain);
    const CBox box = Extent(polygons);
    // The outer tile is 0.05 larger on each side: -0.5 - 0.05 = -0.55 and 0.7 + 0.05 = 0.75 along
    // the bond, 0.35 + 0.05 = 0.4 across.
    EXPECT_NEAR(box.m_min[0], -0.55, 0.002);
    EXPECT_NEAR(box.m_max[0], 0.75, 0.002);
    EXPECT_NEAR(box.m_min[1], -0.4, 0.002);
    EXPECT_NEAR(box.m_max[1], 0.4, 0.002);
    // the second tile in the pick colour
    const uint32_t pick = g_colorTable.m_entries[CColorTable::kPickColor].m_color;
    // The last polygon belongs to the larger tile, so this also relies on that tile being drawn
    // after the plain one.
    const float* rgba = polygons.back().m_vertices.front().m_rgba;
    EXPECT_NEAR(rgba[0], (pick & 0xFF) / 255.0f, 0.01);
    EXPECT_NEAR(rgba[1], ((pick >> 8) & 0xFF) / 255.0f, 0.01);
    // The stipple is OpenGL state that outlasts the call; left on, it would show in whatever is
    // drawn next.
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_STIPPLE));
}
