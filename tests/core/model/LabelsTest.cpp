/*
 * Checks how label texts are formatted and how labels are drawn for a model. The AtomLabelText
 * tests set one value on a bare atom and compare the string, with no graphics context. The others
 * fill a geometry, call DrawLabels and read back what reached a recording context that was
 * installed as the current one. The recorder keeps labels in call order, so a test can check the
 * order of the passes along with text, anchor, offset and colour. It is not emptied between draws,
 * so a test that draws twice either clears it or counts the labels of both draws.
 */
#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/DrawLabels.h"
#include "core/model/DrawModel.h"
#include "core/model/Fragment.h"
#include "core/model/Geometry.h"
#include "core/model/HydrogenBond.h"
#include "core/model/Link.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/render/ColorTable.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Preferences.h"

#include "GLTestContext.h"
#include "PreferencesGuard.h"

#include <cmath>
#include <limits>
#include <memory>

namespace {

// One label as the text layer would receive it.
struct CLabel
{
    std::string m_text;
    double m_point[3];
    double m_offset;
    // Red, green and blue from 0 to 1; alpha is dropped.
    float m_color[3];
};

// A rendering context that records its labels instead of drawing text, and
// marks each anchor with a point in selection mode, which then reports its
// names.
class CRecordingContext : public COpenGLContext
{
public:
    // The label is stored before the render mode is looked at, so a draw in selection mode records
    // its labels too.
    void DrawLabelUpperRight(const std::string& text, const double point[3], double offset) override
    {
        CLabel label{text, {point[0], point[1], point[2]}, offset, {}};
        // GL writes four floats for the current colour, so the buffer needs room for alpha
        // although three are kept.
        float rgba[4];
        // The colour is not an argument of the call. It has to be read from the GL state now,
        // since the next label may change it.
        glGetFloatv(GL_CURRENT_COLOR, rgba);
        std::copy(rgba, rgba + 3, label.m_color);
        m_labels.push_back(label);
        // Only while selecting: OSMesa fails on destruction after drawing a
        // point in render mode.
        GLint mode = GL_RENDER;
        glGetIntegerv(GL_RENDER_MODE, &mode);
        if (mode != GL_SELECT)
            return;
        // GL reports a hit only for a primitive inside the view volume, with the names on the
        // stack at that time. This point is what gives a label a hit.
        glBegin(GL_POINTS);
        glVertex3dv(point);
        glEnd();
    }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const CLabel& label : m_labels)
            texts.push_back(label.m_text);
        return texts;
    }

    std::vector<CLabel> m_labels;
};

// Added to the ball-and-wire mask, this bit lets hydrogens and their bonds take labels.
constexpr ModelMask kHydrogensShown = 0x40;

// Puts a flag into the upper half of the mask: 0x20 becomes 0x2000000000. The cast must come
// before the shift, because shifting a 32-bit value by 32 is undefined.
ModelMask High(uint32_t bits)
{
    return static_cast<ModelMask>(bits) << 32;
}

class CLabelsTest : public CGLTestContext
{
protected:
    void SetUp() override
    {
        CGLTestContext::SetUp();
        m_context.Initialize();
        g_pCurrentGLContext = &m_context;
    }
    void TearDown() override
    {
        // The global points at a member of this fixture, so it is cleared before that member is
        // destroyed.
        g_pCurrentGLContext = nullptr;
        CGLTestContext::TearDown();
    }

    CPreferencesGuard m_preferences;
    CRecordingContext m_context;
    CGeometry m_geometry;
};

std::string Text(const CCenter& atom, AtomLabelKind kind)
{
    // A call that returns true without writing leaves this word behind. An empty start could not
    // show that, since an empty string is the expected text for an uncharged atom.
    std::string text = "unchanged";
    EXPECT_TRUE(AtomLabelText(atom, kind, text));
    return text;
}

} // namespace

TEST(AtomLabelText, FormatsEveryKind)
{
    // Infinity stands for a value not computed yet and must read as "Pending", not as a number.
    const double unset = std::numeric_limits<double>::infinity();
    struct CCase
    {
        AtomLabelKind m_kind;
        // Some of the lambdas capture unset, which a plain function pointer could not hold.
        std::function<void(CCenter&)> m_set;
        std::string m_text;
    };
    // Charges take three decimals and shifts two, so 0.1234 gives 0.123 and 128.456 gives 128.46.
    // No formal charge gives an empty text, while a stereo value of 0 or 3 gives a single blank.
    const CCase cases[] = {
        {AtomLabelKind::Mulliken,
         [&](CCenter& a) { a.SetExtra(&CCenterExtras::m_mullikenCharge, unset); }, "Pending"},
        {AtomLabelKind::Mulliken,
         [](CCenter& a) { a.SetExtra(&CCenterExtras::m_mullikenCharge, -0.25); }, "-0.250"},
        {AtomLabelKind::Mulliken,
         [](CCenter& a) { a.SetExtra(&CCenterExtras::m_mullikenCharge, 0.5); }, "0.500"},
        {AtomLabelKind::Electrostatic,
         [](CCenter& a) { a.SetExtra(&CCenterExtras::m_espCharge, 0.1234); }, "0.123"},
        {AtomLabelKind::Natural,
         [&](CCenter& a) { a.SetExtra(&CCenterExtras::m_naturalCharge, unset); }, "Pending"},
        {AtomLabelKind::Shift, [&](CCenter& a) { a.SetExtra(&CCenterExtras::m_nmrShift, unset); },
         "Pending"},
        {AtomLabelKind::Shift, [](CCenter& a) { a.SetExtra(&CCenterExtras::m_nmrShift, 128.456); },
         "128.46"},
        {AtomLabelKind::FormalCharge, [](CCenter&) {}, ""},
        {AtomLabelKind::FormalCharge, [](CCenter& a) { a.m_formalCharge = CFraction(-1, 1); },
         "-1"},
        {AtomLabelKind::FormalCharge, [](CCenter& a) { a.m_formalCharge = CFraction(1, 2); },
         "1/2"},
        {AtomLabelKind::Chirality, [](CCenter& a) { a.m_stereoCenter = 1; }, "R"},
        {AtomLabelKind::Chirality, [](CCenter& a) { a.m_stereoCenter = 2; }, "S"},
        {AtomLabelKind::Chirality, [](CCenter& a) { a.m_stereoCenter = 0; }, " "},
        {AtomLabelKind::Chirality, [](CCenter& a) { a.m_stereoCenter = 3; }, " "},
        {AtomLabelKind::Area, [](CCenter& a) { a.SetExtra(&CCenterExtras::m_cpkValue, 1.5); },
         " 1.50 \xC5\xB2"},
        {AtomLabelKind::AreaProduct,
         [](CCenter& a) {
             // 2.0 times 0.5 is 1.00. The numbers are padded to five characters, hence the blanks
             // before them.
             a.SetExtra(&CCenterExtras::m_cpkValue, 2.0);
             a.SetExtra(&CCenterExtras::m_featureWeight, 0.5);
         },
         " 2.00* 0.50= 1.00"},
        {AtomLabelKind::Invariants, [](CCenter& a) { a.m_rank = 0; }, "0"},
        {AtomLabelKind::Invariants,
         [](CCenter& a) {
             // Eccentricity fills two digits, the rank sixteen hex digits and the total follows in
             // hex, so 3, 0xAB and 0x1F give the text below. The case above, with rank 0 and
             // nothing else set, shrinks to a single 0.
             a.EditExtras().m_eccentricity = 3;
             a.m_rank = 0xAB;
             a.EditExtras().m_total = 0x1F;
         },
         "03-00000000000000ab-1f"},
        {AtomLabelKind::Element, [](CCenter&) {}, "N"},
        {AtomLabelKind::MassNumber, [](CCenter& a) { a.m_massNumber = 15; }, "15"},
        {AtomLabelKind::Hybrid, [](CCenter& a) { a.m_hybrid = 3; }, "3"},
        {AtomLabelKind::Name, [](CCenter&) {}, "N7"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_text);
        // A fresh nitrogen for each case keeps one case's value out of the next. Its element and
        // name also supply the N and N7 expected where the Element and Name cases set nothing.
        CCenter atom("N7", 7, 4, 14, 0, 0, 0, 0, 0.0, 0.0, 0.0);
        c.m_set(atom);
        EXPECT_EQ(Text(atom, c.m_kind), c.m_text);
    }
}

TEST(AtomLabelText, AreaProductSkipsHydrogenAndDummyAtoms)
{
    std::string text;
    CCenter hydrogen("H1", 1, 1, 1, 0, 0, 0, 0, 0.0, 0.0, 0.0);
    EXPECT_FALSE(AtomLabelText(hydrogen, AtomLabelKind::AreaProduct, text));
    // Helium is the next element after hydrogen, so the pair pins the limit: element 1 is refused,
    // element 2 gets a text.
    CCenter helium("He1", 2, 1, 4, 0, 0, 0, 0, 0.0, 0.0, 0.0);
    EXPECT_TRUE(AtomLabelText(helium, AtomLabelKind::AreaProduct, text));
}

TEST_F(CLabelsTest, SeveralKindsDrawInTableOrderAtTheAtom)
{
    CCenter* pC = m_geometry.AddAtom(6, 4, 0, 1.0, 2.0, 3.0);
    m_geometry.AddAtom(8, 1, 0, 0.0, 0.0, 0.0);
    pC->SetExtra(&CCenterExtras::m_mullikenCharge, 0.5);
    // The flags are bits of one word, so the order they are written in here has no effect on the
    // drawing order.
    m_geometry.m_displayModel = kLabelMulliken | kLabelElement | kLabelAtomName;
    DrawLabels(m_geometry, 0, kModelBallAndWire);
    // The kind is the outer loop and the atom the inner one: both names, both elements, then both
    // charges. The oxygen was never given a charge and so reads "Pending".
    const std::vector<std::string> expected = {"C0", "O1", "C", "O", "0.500", "Pending"};
    EXPECT_EQ(m_context.Texts(), expected);
    const CLabel& first = m_context.m_labels.front();
    EXPECT_EQ(first.m_point[0], 1.0);
    EXPECT_EQ(first.m_point[2], 3.0);
    EXPECT_NEAR(first.m_offset, pC->DisplayRadius(0, kModelBallAndWire), 1e-12);
}

TEST_F(CLabelsTest, HiddenHydrogensAndBuilderFreeValencesGetNoText)
{
    CCenter* pC = m_geometry.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pH = m_geometry.AddAtom(1, 1, 0, 1.0, 0.0, 0.0);
    // The third argument is what sets this hydrogen apart as a free valence; pH passes 0 there.
    CCenter* pValence = m_geometry.AddAtom(1, 1, 1, -1.0, 0.0, 0.0);
    m_geometry.AddLink(pC, pH, 1);
    m_geometry.AddLink(pC, pValence, 1);
    m_geometry.m_displayModel = kLabelAtomName | kLabelBonds;
    pC->m_name = "C";
    pH->m_name = "H";
    pValence->m_name = "V";
    // Links keep the order of the AddLink calls, so B1 is the bond to H and B2 the bond to V.
    m_geometry.m_links[0]->m_name = "B1";
    m_geometry.m_links[1]->m_name = "B2";

    struct CCase
    {
        uint32_t m_flags;
        ModelMask m_mask;
        std::vector<std::string> m_texts;
    };
    // A bond loses its label along with a hidden end. With hydrogens hidden, the plain view drops
    // both bonds, while the builder keeps the valence and therefore B2. With hydrogens shown, the
    // builder still leaves out the text V but labels both bonds.
    const CCase cases[] = {
        {0, kModelBallAndWire, {"C"}},                     // view: every H hidden
        {kDisplayBuilder, kModelBallAndWire, {"C", "B2"}}, // add: the valence kept, no text
        {0, kModelBallAndWire | kHydrogensShown, {"C", "H", "V", "B1", "B2"}},
        {kDisplayBuilder, kModelBallAndWire | kHydrogensShown, {"C", "H", "B1", "B2"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_flags + c.m_mask);
        m_context.m_labels.clear();
        DrawLabels(m_geometry, c.m_flags, c.m_mask);
        EXPECT_EQ(m_context.Texts(), c.m_texts);
    }
}

TEST_F(CLabelsTest, PickedEntitiesTakeThePickColourUnderTheLabelClassNames)
{
    CCenter* pA = m_geometry.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pB = m_geometry.AddAtom(6, 4, 0, 0.5, 0.5, 0.0);
    pB->m_pick = 1;
    m_geometry.m_displayModel = kLabelElement;
    const auto hits = Select([&] { DrawLabels(m_geometry, 0, kModelBallAndWire); });
    ASSERT_EQ(hits.size(), 2u);
    // The two outer names are the same for both labels; the innermost is the atom's own handle,
    // which ties a hit to its atom.
    const std::vector<GLuint> first = {0x1000000, 0, pA->SelectionHandle()};
    const std::vector<GLuint> second = {0x1000000, 0, pB->SelectionHandle()};
    EXPECT_EQ(hits[0].m_names, first);
    EXPECT_EQ(hits[1].m_names, second);

    // The selection pass has recorded two labels as well; they must go before the colours are read
    // by index.
    m_context.m_labels.clear();
    DrawLabels(m_geometry, 0, kModelBallAndWire);
    ASSERT_EQ(m_context.m_labels.size(), 2u);
    const uint32_t label = g_colorTable.m_entries[CColorTable::kLabel].m_color;
    const uint32_t pick = g_colorTable.m_entries[CColorTable::kPickColor].m_color;
    // With equal colours the checks below would pass even if the pick were ignored.
    ASSERT_NE(label, pick);
    // Red is the lowest byte of the packed colour and green the next, while GL holds 0 to 1. A
    // byte of 128 is stored as about 0.502, and times 255 it is 128 again, within half a step.
    EXPECT_NEAR(m_context.m_labels[0].m_color[0] * 255.0f, label & 0xFF, 0.5f);
    EXPECT_NEAR(m_context.m_labels[1].m_color[0] * 255.0f, pick & 0xFF, 0.5f);
    EXPECT_NEAR(m_context.m_labels[1].m_color[1] * 255.0f, (pick >> 8) & 0xFF, 0.5f);
}

TEST_F(CLabelsTest, AreaKindsComputeTheAreasFirst)
{
    CCenter* pAtom = m_geometry.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    pAtom->SetExtra(&CCenterExtras::m_cpkValue, 5.0); // stale
    // An element label needs no area, so the stale 5.0 must survive this first draw.
    m_geometry.m_displayModel = kLabelElement;
    DrawLabels(m_geometry, 0, kModelBallAndWire);
    EXPECT_EQ(pAtom->Extras().m_cpkValue, 5.0);
    m_geometry.m_displayModel = High(kLabelAreaHigh);
    DrawLabels(m_geometry, 0, kModelBallAndWire);
    // Recomputed (0 without the computation library) before the text.
    EXPECT_NE(pAtom->Extras().m_cpkValue, 5.0);
    // The recorder still holds the element label of the first draw, so the area text is at index
    // 1.
    ASSERT_EQ(m_context.m_labels.size(), 2u);
    EXPECT_NE(m_context.m_labels[1].m_text, " 5.00 \xC5\xB2");
}

TEST_F(CLabelsTest, EntityPassesNeedTheirListShownAndHonourHiding)
{
    CFragment& fragment = m_geometry;
    CCenter* pA = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pB = fragment.AddAtom(6, 4, 0, 2.0, 0.0, 0.0);
    CCenter* pC = fragment.AddAtom(6, 4, 0, 2.0, 2.0, 0.0);
    // The number of atoms that are not null tells the two constraints apart: two here, three in
    // the next, where pB is the middle one.
    fragment.m_constraints.push_back(
        std::make_unique<CConstraint>("D1", pA, pB, nullptr, nullptr, 2.0, 1.0, 0.0, 0, 0, 0, 0));
    fragment.m_constraints.push_back(
        std::make_unique<CConstraint>("A1", pA, pB, pC, nullptr, 90.0, 1.0, 0.0, 0, 0, 0, 0));
    fragment.m_planes.push_back(std::make_unique<CPlane>("P1", pA, pB, pC, 0));
    fragment.m_metas.push_back(std::make_unique<CHydrogenBond>("HB1", pA, pC, 0));
    m_geometry.m_displayModel = kLabelConstraints | kLabelPlanes | kLabelBonds;
    GetPreferences().m_labelOffset = 0.25;

    // Lists not shown: no labels.
    DrawLabels(m_geometry, 0, kModelBallAndWire);
    EXPECT_TRUE(m_context.Texts().empty());

    // The label flags alone drew nothing above. These high bits show the lists of constraints,
    // planes and hydrogen bonds, and both settings are needed for a label.
    const ModelMask shown = kModelBallAndWire | High(0x8 | 0x40 | 0x20000);
    DrawLabels(m_geometry, 0, shown);
    // The plane comes first although it was added after the constraints, so the order is that of
    // the passes, not of creation.
    const std::vector<std::string> expected = {"P1", "D1", "A1"};
    std::vector<std::string> texts = m_context.Texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "HB1"); // with the bond pass, before the other passes
    texts.erase(texts.begin());
    EXPECT_EQ(texts, expected);
    // The hydrogen bond and a two-atom constraint sit the label offset away,
    // a three-atom one the middle atom's radius, a plane at its centre.
    EXPECT_EQ(m_context.m_labels[0].m_offset, 0.25);
    // The anchor is halfway between pA at (0, 0, 0) and pC at (2, 2, 0).
    EXPECT_EQ(m_context.m_labels[0].m_point[0], 1.0);
    EXPECT_EQ(m_context.m_labels[0].m_point[1], 1.0);
    // Only the copy in texts lost its first entry. In m_labels the plane is still at 1, D1 at 2
    // and A1 at 3.
    EXPECT_EQ(m_context.m_labels[1].m_offset, 0.0);
    EXPECT_EQ(m_context.m_labels[2].m_offset, 0.25);
    EXPECT_EQ(m_context.m_labels[2].m_point[0], 1.0);
    EXPECT_NEAR(m_context.m_labels[3].m_offset, pB->DisplayRadius(0, shown), 1e-12);

    // Hidden ones keep their names but draw no label.
    m_context.m_labels.clear();
    for (auto& pConstraint : fragment.m_constraints)
        pConstraint->SetModelWord(kModelHidden);
    fragment.m_planes.front()->SetModelWord(kModelHidden);
    fragment.m_metas.front()->SetModelWord(kModelHidden);
    // The same mask gave four labels before, so an empty result can only come from the hidden
    // state.
    DrawLabels(m_geometry, 0, shown);
    EXPECT_TRUE(m_context.Texts().empty());
}

TEST_F(CLabelsTest, BondsAndPointsLabelWithTheirOffsets)
{
    CFragment& fragment = m_geometry;
    CCenter* pA = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pB = fragment.AddAtom(6, 4, 0, 2.0, 0.0, 0.0);
    fragment.AddLink(pA, pB, 1)->m_name = "B7";
    auto pPoint = std::make_unique<CPseudoCenter>("X1", 0);
    // The temporary array lives until the end of this statement, long enough for the call to read
    // through the pointer.
    pPoint->SetPosition(std::array<double, 3>{0.0, 3.0, 0.0}.data());
    // The move empties pPoint, so the position has to be set before it.
    fragment.m_points.push_back(std::move(pPoint));
    GetPreferences().m_bondRadius = 0.15;
    m_geometry.m_displayModel = kLabelBonds | kLabelPoints;
    // The points need their list shown by the high bit; the bond is labelled without one.
    DrawLabels(m_geometry, 0, kModelBallAndWire | High(0x20));
    ASSERT_EQ(m_context.Texts(), (std::vector<std::string>{"B7", "X1"}));
    // The bond label sits at the middle of the bond, (0 + 2) / 2 = 1, and stands off by the bond
    // radius set above.
    EXPECT_EQ(m_context.m_labels[0].m_point[0], 1.0);
    EXPECT_EQ(m_context.m_labels[0].m_offset, 0.15);
    EXPECT_EQ(m_context.m_labels[1].m_point[1], 3.0);
    // A point stands off by a fixed 0.05, which follows neither its position nor the bond radius
    // set here.
    EXPECT_EQ(m_context.m_labels[1].m_offset, 0.05);
}
