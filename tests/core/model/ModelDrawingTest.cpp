/*
 * Draws model entities into a small OpenGL context and checks what comes out, using feedback mode
 * for the window coordinates and colours of primitives and selection mode for the name stacks used
 * in picking. The fixture publishes its own COpenGLContext through the global pointer, and drawing
 * also reads the global preferences, which are saved and restored around each test. Expected
 * positions are worked out by hand from the fixture's scale, so a model distance d from the origin
 * appears as 16 d pixels from (32, 32).
 */
#include "core/model/CFD.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Constraint.h"
#include "core/model/Cycle.h"
#include "core/model/DrawLabels.h"
#include "core/model/DrawModel.h"
#include "core/model/Fragment.h"
#include "core/model/Geometry.h"
#include "core/model/HydrogenBond.h"
#include "core/model/Link.h"
#include "core/model/Plane.h"
#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/Preferences.h"

#include "GLTestContext.h"

#include <cmath>
#include <memory>

namespace {

// Every preference a test changes comes back on the way out.
class CPreferencesGuard
{
public:
    CPreferencesGuard() : m_saved(GetPreferences()) {}
    ~CPreferencesGuard() { GetPreferences() = m_saved; }
    // A second guard made by copying would write the saved preferences back a second time,
    // possibly over later changes.
    CPreferencesGuard(const CPreferencesGuard&) = delete;
    CPreferencesGuard& operator=(const CPreferencesGuard&) = delete;

private:
    CPreferences m_saved;
};

// Keeps either the lines or the polygons; a primitive of another kind is dropped in both cases.
std::vector<CFeedbackPrimitive> Only(const std::vector<CFeedbackPrimitive>& all, bool lines)
{
    std::vector<CFeedbackPrimitive> out;
    for (const auto& p : all)
        if (lines ? p.IsLine() : p.IsPolygon())
            out.push_back(p);
    return out;
}

// The largest window distance of any vertex from a window point.
float Reach(const std::vector<CFeedbackPrimitive>& primitives, float x, float y)
{
    // An empty list gives 0, so a check against a positive radius also fails when nothing was
    // drawn.
    float reach = 0.0f;
    for (const auto& p : primitives)
        for (const auto& v : p.m_vertices)
            reach = std::max(reach, std::hypot(v.m_x - x, v.m_y - y));
    return reach;
}

// 16 window pixels per angstrom; the model origin at window (32, 32).
class CModelDrawingTest : public CGLTestContext
{
protected:
    void SetUp() override
    {
        CGLTestContext::SetUp();
        m_context.Initialize();
        // The global points at a member of this fixture, so TearDown clears it before the object
        // goes away.
        g_pCurrentGLContext = &m_context;
    }
    void TearDown() override
    {
        g_pCurrentGLContext = nullptr;
        CGLTestContext::TearDown();
    }

    // A regular hexagon of radius 1 in the xy plane, bonds around it.
    CCycle* AddHexagon(CFragment& fragment, int bondType)
    {
        std::vector<CCenter*> atoms;
        for (int i = 0; i < 6; ++i) {
            const double a = i * 3.14159265358979323846 / 3.0;
            atoms.push_back(fragment.AddAtom(6, 3, 0, std::cos(a), std::sin(a), 0.0));
        }
        // The ring is attached to its bonds while the local pointer still owns it. The move into
        // m_metas changes the owner but not the address, so those links and the returned raw
        // pointer stay valid as long as the fragment lives.
        auto pRing = std::make_unique<CCycle>("R1", 0);
        for (int i = 0; i < 6; ++i)
            fragment.AddLink(atoms[i], atoms[(i + 1) % 6], bondType)->AddChild(pRing.get());
        CCycle* pView = pRing.get();
        fragment.m_metas.push_back(std::move(pRing));
        return pView;
    }

    // Declared ahead of the context, so it is constructed first and restores the preferences last,
    // after the context has been destroyed.
    CPreferencesGuard m_preferences;
    COpenGLContext m_context;
};

TEST_F(CModelDrawingTest, AngleMarkerRadiusFollowsTheApexAtom)
{
    struct CCase
    {
        double m_bondRadius; // the tube style's atom radius
        float m_diskPixels;  // disk radius + 0.12 arc, 16 pixels per angstrom
    };
    // apex radius 0.1 gives 0.225, 0.5 gives 0.6; the arc lies 0.12 outside
    const CCase cases[] = {{0.1, 16.0f * 0.345f}, {0.5, 16.0f * 0.72f}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_bondRadius);
        GetPreferences().m_bondRadius = c.m_bondRadius;
        CFragment fragment;
        CCenter* pA = fragment.AddAtom(6, 4, 0, 1.5, 0.0, 0.0);
        CCenter* pApex = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
        CCenter* pB = fragment.AddAtom(6, 4, 0, 0.0, 1.5, 0.0);
        CConstraint angle("A1", pA, pApex, pB, nullptr, 90.0, 1.0, 0.0, 0, 0, 0, 0);
        const auto all = Feedback([&] { angle.Draw(0, kModelTube); });
        // The expected value includes the arc offset, so 0.12 is taken off again for the filled
        // disk: for a bond radius of 0.1 that is 16 * 0.225 = 3.6 pixels.
        EXPECT_NEAR(Reach(Only(all, false), 32.0f, 32.0f), c.m_diskPixels - 16.0f * 0.12f, 0.1);
        // the arc is the farthest line vertex short of the arms, which reach r + 0.17
        float arc = 0.0f;
        for (const auto& line : Only(all, true))
            for (const auto& v : line.m_vertices) {
                const float d = std::hypot(v.m_x - 32.0f, v.m_y - 32.0f);
                // Separates the arc from the arms. With a bond radius of 0.1 the arc lies at 5.52
                // pixels, the cut at 5.82 and the arm ends at 16 * 0.395 = 6.32, so the margin
                // must stay below the 0.8 pixels between arc and arm ends.
                if (d < c.m_diskPixels + 0.3f)
                    arc = std::max(arc, d);
            }
        EXPECT_NEAR(arc, c.m_diskPixels, 0.1);
    }
}

TEST_F(CModelDrawingTest, NoeRibbonTurnsWhenLongerThanItsTarget)
{
    CFragment fragment;
    CCenter* pA = fragment.AddAtom(1, 1, 0, -1.0, 0.0, 0.0);
    CCenter* pB = fragment.AddAtom(1, 1, 0, 1.0, 0.0, 0.0);
    struct CCase
    {
        double m_target;
        float m_firstY; // window y of the ribbon's first vertex
    };
    // ribbon radius c = 0.18; unturned (x, y) = (0.4, 0.18); turned by
    // 0.785 rad: y = (-0.4 + 0.18) sin 0.785 ... = -0.1556
    const CCase cases[] = {{3.0, 32.0f + 16.0f * 0.18f}, {1.0, 32.0f - 16.0f * 0.1556f}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_target);
        // The 64-bit class flag is handed over as two 32-bit words, the low one first; the cast
        // drops the upper half and the shift recovers it.
        CConstraint noe("N1", pA, pB, nullptr, nullptr, c.m_target, 0.0, 0.0, 0, 0,
                        static_cast<uint32_t>(QV_NOE), static_cast<uint32_t>(QV_NOE >> 32));
        const auto polygons = Only(Feedback([&] { noe.Draw(0, kModelWire); }), false);
        ASSERT_FALSE(polygons.empty());
        // Relies on the order in which the ribbon is emitted: the first vertex must stay the same
        // corner. It moves from about 34.9 down to about 29.5 when the ribbon turns.
        EXPECT_NEAR(polygons.front().m_vertices.front().m_y, c.m_firstY, 0.05);
    }
}

TEST_F(CModelDrawingTest, KeywordConstraintDrawsNoMarkerUnderEmptyNames)
{
    CFragment fragment;
    CCenter* pA = fragment.AddAtom(6, 4, 0, -1.0, 0.0, 0.0);
    CCenter* pB = fragment.AddAtom(6, 4, 0, 1.0, 0.0, 0.0);
    // Differs from the distance constraint below in the last flag word, 0x20 against 0, and that
    // bit suppresses the marker.
    CConstraint keyword("K1", pA, pB, nullptr, nullptr, 1.0, 0.0, 0.0, 0, 0, 0, 0x20);
    EXPECT_TRUE(Feedback([&] { keyword.Draw(0, kModelWire); }).empty());
    CConstraint distance("D1", pA, pB, nullptr, nullptr, 1.0, 0.0, 0.0, 0, 0, 0, 0);
    const auto records = Select([&] { distance.Draw(0, kModelWire); });
    ASSERT_FALSE(records.empty());
    // The name stack of a drawn entity: its class value cut to 32 bits, then 0, then the handle
    // that leads back to the object.
    const std::vector<GLuint> names = {static_cast<GLuint>(QV_DISTANCE_CONSTRAINT), 0,
                                       distance.SelectionHandle()};
    EXPECT_EQ(records.front().m_names, names);
}

TEST_F(CModelDrawingTest, HiddenEntitiesDrawNothingButAHydrogenBondStillDrawsItsLine)
{
    CFragment fragment;
    CCycle* pRing = AddHexagon(fragment, 1);
    CCenter* pA = fragment.m_atoms[0].get();
    CCenter* pB = fragment.m_atoms[2].get();
    CCenter* pC = fragment.m_atoms[4].get();
    CPlane plane("P1", pA, pB, pC, 0);
    CConstraint distance("D1", pA, pB, nullptr, nullptr, 1.0, 0.0, 0.0, 0, 0, 0, 0);
    CHydrogenBond hbond("H1", pA, pC, 0);
    // Each entity is first shown to draw something, otherwise the empty results after hiding would
    // prove nothing. Hiding is set on the entity's own word, which wins although the style passed
    // to Draw remains wire.
    for (CEntity* pEntity : std::initializer_list<CEntity*>{pRing, &plane, &distance, &hbond}) {
        EXPECT_FALSE(Feedback([&] { pEntity->Draw(0, kModelWire); }).empty());
        pEntity->SetModelWord(kModelHidden);
    }
    EXPECT_TRUE(Feedback([&] { pRing->Draw(0, kModelWire); }).empty());
    EXPECT_TRUE(Feedback([&] { plane.Draw(0, kModelWire); }).empty());
    EXPECT_TRUE(Feedback([&] { distance.Draw(0, kModelWire); }).empty());
    EXPECT_EQ(Only(Feedback([&] { hbond.Draw(0, kModelWire); }), true).size(), 1u);
    // The dashed line must leave the stipple state at the OpenGL defaults, a solid pattern with
    // repeat 1 and stippling off, or lines drawn later would come out dashed.
    GLint pattern = 0, repeat = 0;
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &pattern);
    glGetIntegerv(GL_LINE_STIPPLE_REPEAT, &repeat);
    EXPECT_EQ(pattern, 0xFFFF);
    EXPECT_EQ(repeat, 1);
    EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
}

TEST_F(CModelDrawingTest, PickedRingAndPlaneGetTwoShiftedShrunkCopies)
{
    CFragment fragment;
    CCycle* pRing = AddHexagon(fragment, 1);
    CPlane plane("P1", fragment.m_atoms[0].get(), fragment.m_atoms[2].get(),
                 fragment.m_atoms[4].get(), 0);
    // ortho depth -10..10: a shift of 0.07 along z moves the window depth by
    // 0.0035; the polygons may come back as several triangles each
    struct CLayer
    {
        float m_depth;
        std::vector<CFeedbackPrimitive> m_polygons;
    };
    // Sorts polygons by the depth of their first vertex into far, middle and near. The expected
    // offset is 0.07 / 20 = 0.0035, and the tolerance of 0.0001 is far smaller, so a polygon
    // cannot fall into two layers.
    auto layers = [](const std::vector<CFeedbackPrimitive>& polygons) {
        std::vector<CLayer> out = {{0.5f + 0.0035f, {}}, {0.5f, {}}, {0.5f - 0.0035f, {}}};
        for (const auto& p : polygons)
            for (CLayer& layer : out)
                if (std::fabs(p.m_vertices[0].m_z - layer.m_depth) < 1e-4f)
                    layer.m_polygons.push_back(p);
        return out;
    };
    for (CEntity* pEntity : std::initializer_list<CEntity*>{pRing, &plane}) {
        const bool isRing = pEntity == pRing;
        SCOPED_TRACE(isRing ? "ring" : "plane");
        // The unpicked drawing is the control: it occupies the middle layer alone, so the outer
        // layers seen afterwards come from the pick.
        const auto plain = layers(Only(Feedback([&] { pEntity->Draw(0, kModelWire); }), false));
        EXPECT_TRUE(plain[0].m_polygons.empty());
        EXPECT_FALSE(plain[1].m_polygons.empty());
        EXPECT_TRUE(plain[2].m_polygons.empty());
        pEntity->m_pick = 1;
        const auto all = Only(Feedback([&] { pEntity->Draw(0, kModelWire); }), false);
        const auto picked = layers(all);
        size_t sorted = 0;
        for (const CLayer& layer : picked)
            sorted += layer.m_polygons.size();
        // Equal counts mean that no polygon lies at some other depth, where the layer checks would
        // overlook it.
        EXPECT_EQ(sorted, all.size());
        // The atoms lie at radius 1, so the copies reach 14.4 pixels. They are shrunk relative to
        // the atoms and not to the ring's own polygon, which reaches 11.2.
        EXPECT_NEAR(Reach(picked[0].m_polygons, 32.0f, 32.0f), 16.0f * 0.9f, 0.05);
        EXPECT_NEAR(Reach(picked[2].m_polygons, 32.0f, 32.0f), 16.0f * 0.9f, 0.05);
        // the ring's own polygon lies 0.7 of the way to its atoms
        EXPECT_NEAR(Reach(picked[1].m_polygons, 32.0f, 32.0f), 16.0f * (isRing ? 0.7f : 1.0f),
                    0.05);
    }
}

TEST_F(CModelDrawingTest, AromaticRingCircleHasRadiusEightTenthsOfTheBondMidpoints)
{
    CFragment fragment;
    CCycle* pRing = AddHexagon(fragment, 5);
    const auto lines = Only(Feedback([&] { pRing->DrawOverlay(0, kModelLine); }), true);
    ASSERT_FALSE(lines.empty());
    // The bond midpoints of a unit hexagon lie at cos 30 = 0.8660254, so the circle has radius 0.8
    // * 0.866 = 0.693, about 11.1 pixels.
    EXPECT_NEAR(Reach(lines, 32.0f, 32.0f), 16.0f * 0.8f * 0.8660254f, 0.05);
    // One bond of another type is enough to remove the circle.
    fragment.m_links[0]->SetBondType(1);
    EXPECT_TRUE(Feedback([&] { pRing->DrawOverlay(0, kModelLine); }).empty());
}

TEST_F(CModelDrawingTest, HydrogenBondEndMovesToTheDonorWhileHydrogensAreHidden)
{
    CFragment fragment;
    CCenter* pN = fragment.AddAtom(7, 4, 0, -1.5, 0.0, 0.0);
    CCenter* pH = fragment.AddAtom(1, 1, 0, -0.5, 0.0, 0.0);
    CCenter* pO = fragment.AddAtom(8, 3, 0, 1.5, 0.0, 0.0);
    // This bond is what ties the hydrogen to its donor, so the line has somewhere to move when the
    // hydrogen is not shown.
    fragment.AddLink(pN, pH, 1);
    CHydrogenBond hbond("H1", pH, pO, 0);
    struct CCase
    {
        uint64_t m_word;
        float m_startX;
    };
    // Bit 0x40 shows hydrogens. Without it the line starts at the nitrogen, x = -1.5 or window 8;
    // with it, at the hydrogen, x = -0.5 or window 24. The oxygen end stays at 56.
    const CCase cases[] = {{kModelWire, 32.0f - 24.0f}, {kModelWire | 0x40, 32.0f - 8.0f}};
    for (const CCase& c : cases) {
        const auto lines = Only(Feedback([&] { hbond.Draw(0, c.m_word); }), true);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NEAR(lines[0].m_vertices[0].m_x, c.m_startX, 0.05);
        EXPECT_NEAR(lines[0].m_vertices[1].m_x, 32.0f + 24.0f, 0.05);
    }
}

TEST_F(CModelDrawingTest, ToolModeDecidesWhetherTheStyleIsForced)
{
    struct CCase
    {
        ToolMode m_mode;
        bool m_classic;
        bool m_forced; // a lone carbon in wire shows its ball only when forced
    };
    // The builder mode forces the style only together with the classic preference, the charge mode
    // with or without it.
    const CCase cases[] = {{MODE_VIEW, true, false},       {MODE_ADD, true, true},
                           {MODE_ADD, false, false},       {MODE_ATOM_CHARGE, false, true},
                           {MODE_ATOM_CHARGE, true, true}, {MODE_TAUTOMERS, false, false}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.m_mode << " classic " << c.m_classic);
        GetPreferences().m_classicBuilder = c.m_classic ? 1 : 0;
        CGeometry model;
        model.m_displayModel = kModelWire;
        model.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
        const auto polygons =
            Only(Feedback([&] { DrawModel(model, false, c.m_mode, "", nullptr); }), false);
        EXPECT_EQ(!polygons.empty(), c.m_forced);
        // A forced style applies to the one drawing and must not be written back into the model.
        EXPECT_EQ(model.m_displayModel, kModelWire);
    }
}

TEST_F(CModelDrawingTest, InvalidStyleDrawsNothingOnceAndBecomesBallAndWire)
{
    CGeometry model;
    // The low word holds a style that cannot be drawn; the bit in the high word is there to show
    // that the repair leaves other options alone.
    model.m_displayModel = 0x3 | (0x8ULL << 32);
    model.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    EXPECT_TRUE(Feedback([&] { DrawModel(model, false, MODE_VIEW, "", nullptr); }).empty());
    EXPECT_EQ(model.m_displayModel, kModelBallAndWire | (0x8ULL << 32));
    // The repair is reported as a display change. The frame that finds the bad style stays blank,
    // and the next one draws.
    EXPECT_TRUE(model.GetModified() & CHANGE_DISPLAY);
    EXPECT_FALSE(Feedback([&] { DrawModel(model, false, MODE_VIEW, "", nullptr); }).empty());
}

TEST_F(CModelDrawingTest, EmptyModelShowsTheFourSectorDiskOutsideTheBuilder)
{
    CGeometry model;
    model.m_displayModel = kModelBallAndWire;
    const auto view =
        Only(Feedback([&] { DrawModel(model, false, MODE_VIEW, "x", nullptr); }), false);
    ASSERT_FALSE(view.empty());
    // Counts polygons by the red value of their first vertex. Equal counts alone would also hold
    // for 0 and 0, so one colour is required to be present as well.
    int dark = 0, light = 0;
    for (const auto& p : view) {
        const float red = p.m_vertices[0].m_rgba[0];
        dark += std::fabs(red - 15.0f / 255.0f) < 0.01f;
        light += std::fabs(red - 240.0f / 255.0f) < 0.01f;
    }
    EXPECT_GT(dark, 0);
    EXPECT_EQ(dark, light);
    EXPECT_NEAR(Reach(view, 32.0f, 32.0f), 16.0f * 0.4f, 0.05);
    // In the builder an empty model stays blank, even with the same text argument.
    EXPECT_TRUE(Feedback([&] { DrawModel(model, false, MODE_ADD, "x", nullptr); }).empty());
}

TEST_F(CModelDrawingTest, NullStructureLabelsItsAtomsAndBondsAsTheOtherStylesDo)
{
    // A context that keeps the labels it is asked to draw.
    class CLabelContext : public COpenGLContext
    {
    public:
        void DrawLabelUpperRight(const std::string& text, const double*, double) override
        {
            m_labels.push_back(text);
        }
        std::vector<std::string> m_labels;
    };
    CLabelContext context;
    context.Initialize();
    // The drawing code finds its context through the global, so swapping the pointer is enough to
    // route labels into the recorder.
    g_pCurrentGLContext = &context;
    CGeometry model;
    model.AddNamedAtom("O1", 8, 4, 0, 0.0, 0.0, 0.0);
    model.AddNamedAtom("H1", 1, 1, 0, 0.96, 0.0, 0.0);
    model.AddNamedLinkByIndex("O1H1", 0, 1, 1);
    model.SetOptions(kLabelAtomName | kLabelBonds, 0);
    const auto labelsIn = [&](uint64_t style) {
        // SetOptions adds bits to those already there, so the style of the previous call has to be
        // cleared first or the two would combine. The mask spares the label options set above.
        model.ClearOptions(0x0F40003F, 0);
        model.SetOptions(static_cast<uint32_t>(style) | 0x40 | 0x80, 0); // hydrogens, labels
        context.m_labels.clear();
        DrawModel(model, false, MODE_VIEW, "", nullptr);
        return context.m_labels;
    };
    const std::vector<std::string> ballAndWire = labelsIn(kModelBallAndWire);
    // The list is compared with literal names before it serves as the reference, so the next check
    // cannot pass on two empty lists. Atoms are labelled before bonds.
    EXPECT_EQ(ballAndWire, (std::vector<std::string>{"O1", "H1", "O1H1"}));
    EXPECT_EQ(labelsIn(0x400000), ballAndWire); // the null structure
    // Labels switched off draw none in either.
    model.ClearOptions(kLabelAtomName | kLabelBonds, 0);
    EXPECT_TRUE(labelsIn(0x400000).empty());
    // The recorder is a local object, so the global must stop pointing at it before the scope
    // ends. An ASSERT that returned early would skip this line.
    g_pCurrentGLContext = &m_context;
}

TEST_F(CModelDrawingTest, HiddenHydrogensSkipAtomsAndBondsBuilderKeepsFreeValences)
{
    CGeometry model;
    model.m_displayModel = kModelBallAndWire;
    CFragment& fragment = model;
    CCenter* pC = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pH = fragment.AddAtom(1, 1, 1, 1.0, 0.0, 0.0);
    CLink* pBond = fragment.AddLink(pC, pH, 1);
    // Looks for the handle at index 2, after the class value and the 0. This holds because nothing
    // is pushed before DrawModel here; outer names would shift it.
    auto named = [](const std::vector<CSelectRecord>& records, GLuint handle) {
        for (const auto& r : records)
            if (r.m_names.size() > 2 && r.m_names[2] == handle)
                return true;
        return false;
    };
    // With bit 0x40 unset, the hydrogen disappears and so does its bond, which would otherwise end
    // in empty space.
    const auto view = Select([&] { DrawModel(model, false, MODE_VIEW, "", nullptr); });
    EXPECT_TRUE(named(view, pC->SelectionHandle()));
    EXPECT_FALSE(named(view, pH->SelectionHandle()));
    EXPECT_FALSE(named(view, pBond->SelectionHandle()));
    const auto add = Select([&] { DrawModel(model, false, MODE_ADD, "", nullptr); });
    // The same display word in the builder mode still yields the bond, so the mode and not the
    // option makes the difference.
    EXPECT_TRUE(named(add, pBond->SelectionHandle()));
    model.m_displayModel |= 0x40;
    const auto shown = Select([&] { DrawModel(model, false, MODE_VIEW, "", nullptr); });
    EXPECT_TRUE(named(shown, pH->SelectionHandle()));
}

TEST_F(CModelDrawingTest, SelectionRecordsNameDocumentMoleculeClassAndEntity)
{
    CGeometry model;
    model.m_displayModel = kModelBallAndWire;
    CCenter* pA = model.AddAtom(6, 4, 0, -0.7, 0.0, 0.0);
    CCenter* pB = model.AddAtom(6, 4, 0, 0.7, 0.0, 0.0);
    CLink* pBond = model.AddLink(pA, pB, 1);
    const auto records = Select([&] {
        // The caller's names stay on the stack beneath those DrawModel pushes, so a hit reads from
        // the outermost level inwards.
        PushName(0);
        PushName(7); // document
        PushName(9); // molecule
        DrawModel(model, false, MODE_VIEW, "", nullptr);
    });
    // An atom's record carries one name more than a bond's, a trailing 0 after the handle. Whole
    // lists are compared, so depth and order both count.
    const std::vector<GLuint> atom = {0, 7, 9, 4, 0, pA->SelectionHandle(), 0};
    const std::vector<GLuint> bond = {0, 7, 9, 1, 0, pBond->SelectionHandle()};
    bool atomFound = false, bondFound = false;
    for (const auto& r : records) {
        atomFound |= r.m_names == atom;
        bondFound |= r.m_names == bond;
    }
    EXPECT_TRUE(atomFound);
    EXPECT_TRUE(bondFound);
    EXPECT_EQ(CEntity::FromSelectionHandle(pA->SelectionHandle()), pA);
}

TEST_F(CModelDrawingTest, PickRegionHitsAtomsAndBondsReachingIntoItFromOutside)
{
    // Turned and shifted views; the 5 x 5 pick region sits at the model
    // origin's window point.
    GetPreferences().m_ballScale = 3.0;
    CGeometry model;
    model.m_displayModel = kModelBallAndSpoke;
    // a large ball whose centre lies 3 away, a bond whose middle lies 3.5 away
    CCenter* pBall = model.AddAtom(6, 4, 0, 0.0, 3.0, 0.0);
    CCenter* pA = model.AddAtom(6, 4, 0, -9.0, 0.0, 0.0);
    CCenter* pB = model.AddAtom(6, 4, 0, 2.0, 0.0, 0.0);
    // The end atoms are set to wire so that they add no balls of their own, which at this ball
    // scale could reach the pick region too.
    pA->SetModelWord(kModelWire);
    pB->SetModelWord(kModelWire);
    CLink* pBond = model.AddLink(pA, pB, 1);
    pBond->SetModelWord(kModelWire);
    // A precondition of the scene: the centre is 3 from the origin, so with a radius above 3.5 the
    // ball covers the picked point although its centre lies outside the region.
    ASSERT_GT(pBall->DisplayRadius(kDrawShowAtoms, kModelBallAndSpoke), 3.5);
    struct CCase
    {
        double m_half;  // the ortho box's half width
        double m_shift; // x and y, two thirds of it in y
    };
    // 16 pixels per angstrom, the region about 0.16 wide; 1.6 pixels per
    // angstrom with the origin far from the view's centre
    const CCase cases[] = {{2.0, 0.3}, {20.0, 15.0}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_half);
        const auto records = Select([&] {
            GLint viewport[4];
            glGetIntegerv(GL_VIEWPORT, viewport);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            const double scale = kSize / (2.0 * c.m_half);
            // The pick matrix has to be multiplied in before the projection. Its centre follows
            // the shifted origin: in the second case the scale is 1.6, so x is 32 + 1.6 * 15 = 56
            // and y is 48.
            gluPickMatrix(32.0 + scale * c.m_shift, 32.0 + scale * c.m_shift * 2.0 / 3.0, 5.0, 5.0,
                          viewport);
            glOrtho(-c.m_half, c.m_half, -c.m_half, c.m_half, -10.0, 10.0);
            glMatrixMode(GL_MODELVIEW);
            glTranslated(c.m_shift, c.m_shift * 2.0 / 3.0, 0.0);
            // Issued after the translation, so the model turns about its own origin and the origin
            // stays at the picked point.
            glRotated(90.0, 0.0, 0.0, 1.0);
            DrawModel(model, false, MODE_VIEW, "", nullptr);
        });
        // The lambda replaced the fixture's projection and moved the model view; without the reset
        // the next case would start from that state.
        ResetView();
        std::vector<GLuint> hits;
        for (const auto& r : records)
            if (r.m_names.size() > 2)
                hits.push_back(r.m_names[2]);
        const std::vector<GLuint> expected = {pBall->SelectionHandle(), pBond->SelectionHandle()};
        // The exact list also rules out repeated hits and hits on the end atoms, and fixes the
        // order of atoms before bonds.
        EXPECT_EQ(hits, expected);
    }
}

TEST_F(CModelDrawingTest, AlignmentCirclesFollowTheToolAndItsPreferenceBit)
{
    // The classic builder can force another style onto the model, so it is switched off to keep
    // the atom in wire.
    GetPreferences().m_classicBuilder = 0;
    struct CCase
    {
        ToolMode m_mode;
        uint32_t m_options; // of "Align" and "Similarity" alike
        int32_t m_set0, m_set1;
        int m_red, m_blue; // expected colour bytes; -1: no circle
    };
    // A circle needs the matching tool, bit 0x4 in that tool's options and the value 1 in the set
    // the tool looks at: set 0 when aligning, set 1 for similarity. The value 2 gives none.
    const CCase cases[] = {{MODE_ALIGN, 0x4, 1, 0, 200, 0},        {MODE_ALIGN, 0x0, 1, 0, -1, -1},
                           {MODE_ALIGN, 0x4, 2, 0, -1, -1},        {MODE_ALIGN, 0x4, 0, 1, -1, -1},
                           {MODE_SIMILARITY, 0x4, 0, 1, 170, 200}, {MODE_VIEW, 0x4, 1, 1, -1, -1}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.m_mode << " options " << c.m_options
                                          << " sets " << c.m_set0 << c.m_set1);
        GetPreferences().m_alignOptions = c.m_options;
        GetPreferences().m_similarityOptions = c.m_options;
        CGeometry model;
        model.m_displayModel = kModelWire; // a lone unpicked wire atom draws nothing itself
        CCenter* pAtom = model.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
        pAtom->m_alignSelection[0] = c.m_set0;
        pAtom->m_alignSelection[1] = c.m_set1;
        const auto lines =
            Only(Feedback([&] { DrawModel(model, false, c.m_mode, "", nullptr); }), true);
        // A negative red marks a case without a circle; the colour checks below would index into
        // an empty list.
        if (c.m_red < 0) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_FALSE(lines.empty());
        // the shown wire atom's radius 0.125, plus 0.2
        EXPECT_NEAR(Reach(lines, 32.0f, 32.0f), 16.0f * 0.325f, 0.05);
        const float* rgba = lines[0].m_vertices[0].m_rgba;
        EXPECT_NEAR(rgba[0], c.m_red / 255.0f, 0.01);
        EXPECT_NEAR(rgba[2], c.m_blue / 255.0f, 0.01);
    }
}

TEST_F(CModelDrawingTest, ZeroDipoleDrawsOnlyThePlusSign)
{
    const double zero[3] = {0.0, 0.0, 0.0};
    const auto plus = Feedback([&] { DrawDipole(zero); });
    // With no direction to draw, the arrow is left out: 3 lines and no polygons, against 4 lines
    // plus polygons for a real dipole.
    EXPECT_EQ(Only(plus, true).size(), 3u);
    EXPECT_TRUE(Only(plus, false).empty());
    // along -x: the plus sign sits at the tail, one unit along the dipole
    const double dipole[3] = {-2.0, 0.0, 0.0};
    const auto arrow = Feedback([&] { DrawDipole(dipole); });
    const auto lines = Only(arrow, true);
    ASSERT_EQ(lines.size(), 4u);
    // The sum of the two ends is twice the midpoint, so the check does not depend on which end is
    // emitted first. The midpoint is at window x 16, which is -1 in the model.
    EXPECT_NEAR(lines[0].m_vertices[0].m_x + lines[0].m_vertices[1].m_x, 2.0f * (32.0f - 16.0f),
                0.05);
    EXPECT_FALSE(Only(arrow, false).empty());
}

TEST_F(CModelDrawingTest, FeaturesArePerceivedOnceAndKeptUnperceivedInLargeModels)
{
    const double origin[3] = {0.0, 0.0, 0.0};
    auto countFeatures = [](const CGeometry& geometry) {
        size_t count = 0;
        for (const auto& pMeta : geometry.m_metas)
            count += pMeta->IsClass(QV_CFD);
        return count;
    };
    struct CCase
    {
        int m_atoms;
        bool m_perceived; // else the features stay as they are, the flag stays clear
    };
    // The two counts sit on either side of the limit: 199 atoms are still perceived, 200 are not.
    const CCase cases[] = {{199, true}, {200, false}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_atoms);
        CGeometry model;
        model.m_displayModel = kModelBallAndWire | (0x400000ULL << 32);
        for (int i = 0; i < c.m_atoms; ++i)
            model.AddAtom(6, 4, 0, 0.01 * i, 0.0, 0.0);
        // One feature is put in by hand, so the large model has something that must survive the
        // drawing.
        model.m_metas.push_back(std::make_unique<CCFD>("cfd1", 0x4, origin, -1, 1.0, 0, 0, 0));
        DrawModel(model, false, MODE_VIEW, "", nullptr);
        EXPECT_EQ(model.m_hasFeatures, c.m_perceived);
        EXPECT_EQ(countFeatures(model), 1u);
        // perception restarts the feature names; a perceived model is not
        // perceived again
        model.m_classCounters[CGeometry::kCfdCounter] = 5;
        DrawModel(model, false, MODE_VIEW, "", nullptr);
        EXPECT_EQ(model.m_classCounters[CGeometry::kCfdCounter], 5);
    }
}

TEST_F(CModelDrawingTest, ConformerMarkersCircleAtomsAndCollarBondsWithAFold)
{
    CFragment fragment;
    CCenter* pA = fragment.AddAtom(6, 4, 0, -1.0, 0.0, 0.0);
    CCenter* pB = fragment.AddAtom(6, 4, 0, 1.0, 0.0, 0.0);
    CLink* pBond = fragment.AddLink(pA, pB, 1);
    // new atoms and bonds have fold -1: no fold
    EXPECT_TRUE(Feedback([&] { DrawConformerMarkers(fragment, 0, kModelWire); }).empty());
    // Fold 0 counts as unmarked just like the initial -1.
    pB->m_fold = 0;
    EXPECT_TRUE(Feedback([&] { DrawConformerMarkers(fragment, 0, kModelWire); }).empty());
    pA->m_fold = 3;
    const auto circle =
        Only(Feedback([&] { DrawConformerMarkers(fragment, 0, kModelWire); }), true);
    // wire radius 0.125 + 0.12 about the atom at window x 16
    EXPECT_NEAR(Reach(circle, 16.0f, 32.0f), 16.0f * 0.245f, 0.05);
    pBond->SetFold(2);
    // The circle around pA is still drawn but consists of lines, so polygons can come only from
    // the collar on the bond.
    EXPECT_FALSE(
        Only(Feedback([&] { DrawConformerMarkers(fragment, 0, kModelWire); }), false).empty());
}

} // namespace

// A model of many atoms draws its spheres one step coarser: the ordinary
// spheres where a small model draws fine ones (a still frame), fewer
// polygons still where it draws the ordinary ones (a moving frame).  One
// atom is in view; the others lie far outside it.
TEST_F(CModelDrawingTest, AModelOfManyAtomsDrawsCoarserSpheres)
{
    auto visibleSphere = [this](int atoms, bool still) {
        // The extra atoms start at x = 1000, far beyond the view, so clipping keeps them out of
        // the feedback and the polygon count belongs to the one sphere at the origin.
        CGeometry model;
        model.m_displayModel = kModelBallAndSpoke;
        model.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
        for (int i = 1; i < atoms; ++i)
            model.AddAtom(6, 4, 0, 1000.0 + 2.0 * (i % 50), 2.0 * (i / 50), 0.0);
        // The limit is exclusive: a model of exactly kManyAtoms does not count as large yet.
        EXPECT_EQ(IsManyAtomModel(model), atoms > kManyAtoms);
        return Only(Feedback([&] { DrawModel(model, still, MODE_VIEW, "", nullptr); }), false)
            .size();
    };
    const size_t fine = visibleSphere(1, true);
    const size_t ordinary = visibleSphere(1, false);
    // The comparisons below mean something only if the two ordinary levels differ, so the test
    // stops here if they do not.
    ASSERT_GT(fine, ordinary);
    EXPECT_EQ(visibleSphere(kManyAtoms, true), fine);
    EXPECT_EQ(visibleSphere(kManyAtoms + 1, true), ordinary);
    const size_t coarse = visibleSphere(kManyAtoms + 1, false);
    // Without this, a sphere that vanished altogether would pass as a coarser one.
    EXPECT_GT(coarse, 0u);
    EXPECT_LT(coarse, ordinary);
}
