// The R/S labels across main-window refreshes, on bromochlorofluoromethane:
// the style page's colour and style edits leave them as they were (nothing
// structural changed, so they are not perceived again), while every
// structural or geometric edit and its undo perceives them afresh.  A
// label set wrong on purpose before each step shows whether it was
// perceived.
#include "gui/properties/PropertyEntityLevel.h"

#include "PropertyTestSupport.h"
#include "core/model/Center.h"

#include <QComboBox>
#include <QPushButton>
#include <QSlider>

#include <functional>

namespace {

constexpr int kCarbon = 0;
constexpr int kFluorine = 2;
constexpr int kChlorine = 3;
constexpr int kBromine = 4;
constexpr int kRLabel = 1;
constexpr int kSLabel = 2;

// The carbon at the origin with its four substituents along the corners of
// a tetrahedron: one configuration of the stereocentre.
std::string HalomethaneXyz()
{
    return "5\nCHFClBr\nC 0 0 0\nH 0 0 1.09\nF 1.273 0 -0.45\nCl -0.834 1.445 -0.59\n"
           "Br -0.914 -1.584 -0.646\n";
}

class CPropertyStereoRefreshTest : public CPropertyPanelFixture
{
protected:
    CPropertyStereoRefreshTest()
    {
        m_panel.show();
        Document({HalomethaneXyz()}).UpdateMainWindow();
        m_label = Label();
    }

    CQuorDoc& Doc() { return *CQuorSession::CurrentDocument(); }
    CCenter& Atom(int index) { return *Focus().m_geometry.m_atoms[index]; }
    int Label() { return Atom(kCarbon).m_stereoCenter; }
    void SetLabel(int label) { Atom(kCarbon).m_stereoCenter = label; }
    static int Mirror(int label) { return label == kRLabel ? kSLabel : kRLabel; }

    CPropertyEntityLevel& ShowStyle(const std::vector<CEntity*>& entities)
    {
        Pick(entities);
        if (!m_panel.IsExtended())
            m_panel.ExtendAction()->trigger();
        EXPECT_EQ(CurrentPage(), m_panel.Page(PropertyPage::Style));
        return *static_cast<CPropertyEntityLevel*>(m_panel.Page(PropertyPage::Style));
    }

    int m_label = 0; // the carbon's label as first perceived
};

TEST_F(CPropertyStereoRefreshTest, ColourAndStyleEditsLeaveTheLabelsAsTheyWere)
{
    ASSERT_TRUE(m_label == kRLabel || m_label == kSLabel) << m_label;
    CPropertyEntityLevel& page = ShowStyle({&Atom(kCarbon), &Atom(kFluorine)});
    const int stale = Mirror(m_label);
    SetLabel(stale);

    page.Slider(0)->setValue(40);
    EXPECT_EQ(Atom(kCarbon).GetColor() & 0xFF0000FFu, 0xFF000028u);
    EXPECT_EQ(Label(), stale);
    page.ColorResetButton()->click();
    EXPECT_EQ(Atom(kCarbon).GetColor(), 0u);
    EXPECT_EQ(Label(), stale);
    page.ModelCombo()->setCurrentIndex(1);
    emit page.ModelCombo()->activated(1);
    EXPECT_NE(Atom(kCarbon).GetModel() & SET_MODELMASK, 0u);
    EXPECT_EQ(Label(), stale);
    page.ModelResetButton()->click();
    EXPECT_EQ(Atom(kCarbon).GetModel() & SET_MODELMASK, 0u);
    EXPECT_EQ(Label(), stale);

    // The wrong label was a stale one, not one the perception would keep.
    Doc().UpdateMainWindow();
    EXPECT_EQ(Label(), m_label);
}

TEST_F(CPropertyStereoRefreshTest, StructuralEditsAndTheirUndoPerceiveTheLabelsAgain)
{
    ASSERT_TRUE(m_label == kRLabel || m_label == kSLabel) << m_label;
    enum class Expect
    {
        Same,
        Mirrored,
        None
    };
    struct Case
    {
        const char* m_name;
        std::function<void()> m_edit;
        Expect m_expect;
    };
    const Case cases[] = {
        {"mirror image",
         [this] {
             Focus().Reflect();
             Doc().UpdateMainWindow();
         },
         Expect::Mirrored},
        {"fluorine and chlorine swap places",
         [this] {
             std::vector<double> xyz;
             for (const auto& pAtom : Focus().m_geometry.m_atoms) {
                 double p[3];
                 pAtom->GetPosition(p);
                 xyz.insert(xyz.end(), p, p + 3);
             }
             for (int axis = 0; axis < 3; ++axis)
                 std::swap(xyz[3 * kFluorine + axis], xyz[3 * kChlorine + axis]);
             Focus().SetCoordinates(xyz);
             Doc().UpdateMainWindow();
         },
         Expect::Mirrored},
        {"fluorine becomes hydrogen",
         [this] {
             Focus().SetAtomElement(Atom(kFluorine), 1, true);
             Doc().UpdateMainWindow();
         },
         Expect::None},
        {"bromine deleted",
         [this] {
             Focus().SetPicks({&Atom(kBromine)});
             Focus().DeletePicked();
             Doc().UpdateMainWindow();
         },
         Expect::None},
        // The saved copy holds the stale label: only a perception after the
        // undo brings the right one back.
        {"mirror image undone",
         [this] {
             Focus().SaveGeometry();
             Focus().Reflect();
             Doc().UpdateMainWindow();
             Doc().Undo();
         },
         Expect::Same},
        {"element change undone",
         [this] {
             Focus().SaveGeometry();
             Focus().SetAtomElement(Atom(kFluorine), 1, true);
             Doc().UpdateMainWindow();
             Doc().Undo();
         },
         Expect::Same},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        Document({HalomethaneXyz()}).UpdateMainWindow();
        ASSERT_EQ(Label(), m_label);
        const int expected = c.m_expect == Expect::Same       ? m_label
                             : c.m_expect == Expect::Mirrored ? Mirror(m_label)
                                                              : 0;
        // A label no perception would give here.
        SetLabel(expected == 0 ? m_label : 0);
        c.m_edit();
        EXPECT_EQ(Label(), expected);
    }
}

} // namespace
