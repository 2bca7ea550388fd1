// The style page: default colours by class, surface phase, curve number and
// ribbon colouring; the sliders and reset on one and on several picks; the
// model combo; and refreshes that never store.
#include "gui/properties/PropertyEntityLevel.h"

#include "PropertyTestSupport.h"
#include "core/biopolymers/ResidueTemplates.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Fragment.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"
#include "core/render/ColorTable.h"
#include "core/sheet/PlotCurve.h"
#include "core/surfaces/IsoSurface.h"
#include "gui/common/ColorSample.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <functional>

namespace {

// The tests rely on the order of the atoms: 0 and 1 are carbons, 2 is the oxygen and 3 to 8 are
// hydrogens.
inline const char* const kEthanolXyz = "9\nethanol\n"
                                       "C 0 0 0\nC 1.54 0 0\nO 2.05 1.35 0\n"
                                       "H -0.36 1.03 0\nH -0.36 -0.51 0.89\nH -0.36 -0.51 -0.89\n"
                                       "H 1.90 -0.51 0.89\nH 1.90 -0.51 -0.89\nH 2.99 1.30 0\n";

constexpr uint32_t kAllBits = 0xFFFFFFFFu;

std::string Text(const QLabel* pLabel)
{
    return pLabel->text().toLatin1().toStdString();
}

// The stored colour, not the surface's drawing colour with its fallback.
uint32_t OwnColor(const CEntity& entity)
{
    return entity.GetColor();
}

// The name has to be in the table, as the entry found is dereferenced straight away.
uint32_t Entry(const char* name)
{
    return g_colorTable.FindByName(name)->m_color;
}

// A main window whose menu refresh, the first step of every main-window
// refresh, can run an edit of the test's.
class CHookedWindow : public CPanelWindow
{
public:
    void UpdateMenus() override
    {
        // The base refresh runs first, so the window's own work is finished before the hook
        // changes the model.
        CPanelWindow::UpdateMenus();
        if (m_hook)
            m_hook();
    }
    std::function<void()> m_hook;
};

// The fixture puts its own hooked window in place of the base fixture's, shows the panel and loads
// one ethanol molecule. Tests pick through Show, work the page's widgets, and then compare stored
// colour or model words and change marks. The colour table is shared by the whole program, so a
// copy is taken at the start, both to restore it and to prove that it was left alone.
class CPropertyEntityLevelTest : public CPropertyPanelFixture
{
protected:
    CPropertyEntityLevelTest()
    {
        // Window and panel are connected before the document is made, so that the refreshes that
        // follow go to the hooked window.
        CQuorSession::SetMainWindow(&m_hooked);
        m_hooked.m_pPanel = &m_panel;
        m_panel.show();
        Document({kEthanolXyz});
        m_savedColors = g_colorTable.m_entries;
    }
    ~CPropertyEntityLevelTest() override
    {
        g_colorTable.m_entries = m_savedColors;
        // m_hooked is destroyed as soon as this body ends, so the session must be pointed back at
        // the base fixture's window first.
        CQuorSession::SetMainWindow(&m_window);
    }

    CPropertyEntityLevel& Page()
    {
        return *static_cast<CPropertyEntityLevel*>(m_panel.Page(PropertyPage::Style));
    }
    // The index is looked up at the time of the call, so after a deletion the same index names
    // another atom.
    CCenter& Atom(int index) { return *Focus().m_geometry.m_atoms[index]; }
    // Picks the entities and shows the style page.
    CPropertyEntityLevel& Show(const std::vector<CEntity*>& entities)
    {
        Pick(entities);
        // Show is called several times in some tests, and the action is triggered only while the
        // panel is not yet extended.
        if (!m_panel.IsExtended())
            m_panel.ExtendAction()->trigger();
        EXPECT_EQ(CurrentPage(), &Page());
        return Page();
    }
    CEntity* Classed(uint64_t classWord)
    {
        // The vector owns the entity through a unique_ptr, so the pointer returned stays valid
        // when the vector grows.
        m_entities.push_back(std::make_unique<CClassedEntity>(classWord, "thing"));
        return m_entities.back().get();
    }
    std::vector<uint32_t> SliderValues()
    {
        return {static_cast<uint32_t>(Page().Slider(0)->value()),
                static_cast<uint32_t>(Page().Slider(1)->value()),
                static_cast<uint32_t>(Page().Slider(2)->value())};
    }
    static std::vector<uint32_t> Bytes(uint32_t color)
    {
        // A stored colour keeps red in its lowest byte, then green, then blue, in the order of
        // sliders 0 to 2. For example, 0xFF00FF00 gives 0, 255, 0, and the top byte is ignored.
        return {color & 0xFFu, (color >> 8) & 0xFFu, (color >> 16) & 0xFFu};
    }
    void ClearModified() { Focus().ClearModified(kAllBits, kAllBits); }

    CHookedWindow m_hooked;
    std::array<CColorEntry, CColorTable::kEntryCount> m_savedColors;
};

TEST_F(CPropertyEntityLevelTest, AnAtomWithoutColourShowsItsElementsColour)
{
    CPropertyEntityLevel& page = Show({&Atom(0)});
    const uint32_t carbon = g_colorTable.ElementColor(6);
    EXPECT_EQ(page.ColorEntry(), g_colorTable.FindElement(6));
    EXPECT_EQ(SliderValues(), Bytes(carbon));
    // Reset is offered although the atom has no colour of its own yet.
    EXPECT_TRUE(page.ColorResetButton()->isEnabled());
    EXPECT_TRUE(page.Slider(0)->isEnabled());
    // The swatch takes red in bits 16 to 23.
    EXPECT_EQ(qRed(page.Sample()->m_color), static_cast<int>(carbon & 0xFFu));
    EXPECT_EQ(qBlue(page.Sample()->m_color), static_cast<int>((carbon >> 16) & 0xFFu));
}

TEST_F(CPropertyEntityLevelTest, MovingASliderGivesTheAtomAnOpaqueColourOfItsOwn)
{
    CPropertyEntityLevel& page = Show({&Atom(0)});
    const uint32_t carbon = g_colorTable.ElementColor(6);
    ClearModified();
    const int updates = m_hooked.m_mainWindowUpdates;
    page.Slider(0)->setValue(128);
    // The stored word is an opaque top byte, green and blue taken from the shown carbon colour,
    // and the new red. Changing one channel therefore fixes the other two on the atom as well.
    EXPECT_EQ(Atom(0).GetColor(), 0xFF000000u | (carbon & 0x00FFFF00u) | 128u);
    // 128 of 255 is 50.2 percent, shown as a whole number.
    EXPECT_EQ(Text(page.PercentLabel(0)), "50%");
    EXPECT_NE(Focus().GetModified() & CHANGE_DISPLAY, 0u);
    // Exactly one refresh: a slider that was set again by its own refresh and stored once more
    // would raise the count further.
    EXPECT_EQ(m_hooked.m_mainWindowUpdates, updates + 1);
    EXPECT_EQ(qRed(page.Sample()->m_color), 128);
    // The element's entry is not touched.
    EXPECT_EQ(g_colorTable.ElementColor(6), carbon);

    page.Slider(2)->setValue(255);
    // The shift leaves the top byte over blue, so 0xFFFF means opaque with blue at 255.
    EXPECT_EQ(Atom(0).GetColor() >> 16, 0xFFFFu);
    EXPECT_EQ(Text(page.PercentLabel(2)), "100%");

    ClearModified();
    page.ColorResetButton()->click();
    // Zero stands for no colour of its own, so the page falls back to the element's colour.
    EXPECT_EQ(Atom(0).GetColor(), 0u);
    EXPECT_EQ(SliderValues(), Bytes(carbon));
    EXPECT_NE(Focus().GetModified() & CHANGE_DISPLAY, 0u);
}

TEST_F(CPropertyEntityLevelTest, SeveralPicksAreColouredAndResetTogether)
{
    Atom(0).SetColor(0xFF0000FFu);
    Atom(2).SetColor(0xFF00FF00u);
    CPropertyEntityLevel& page = Show({&Atom(0), &Atom(2)});
    // The last pick's colour.
    EXPECT_EQ(SliderValues(), Bytes(0xFF00FF00u));
    // The new colour is built from the shown one, the second pick's green, and written to both
    // picks. Atom 0 therefore loses its red and ends at 0xFF000A00 too, instead of having only its
    // green channel changed.
    page.Slider(1)->setValue(10);
    EXPECT_EQ(Atom(0).GetColor(), 0xFF000A00u);
    EXPECT_EQ(Atom(2).GetColor(), 0xFF000A00u);
    EXPECT_EQ(Atom(1).GetColor(), 0u);
    page.ColorResetButton()->click();
    EXPECT_EQ(Atom(0).GetColor(), 0u);
    EXPECT_EQ(Atom(2).GetColor(), 0u);
    // Element 8, because the last pick is the oxygen and its default is the one shown.
    EXPECT_EQ(SliderValues(), Bytes(g_colorTable.ElementColor(8)));
}

TEST_F(CPropertyEntityLevelTest, ASurfaceEditsTheColourOfThePickedPhase)
{
    struct Case
    {
        int m_part;
        const char* m_entry;
        uint32_t CIsoSurface::*m_field; // null: the surface's own colour
    };
    // The picked part decides both the default entry and the field that is edited: 0 and 1 have
    // fields of their own, and part 2 uses the colour that any entity has.
    const Case cases[] = {
        {0, "Positive MO", &CIsoSurface::m_positiveColor},
        {1, "Negative MO", &CIsoSurface::m_negativeColor},
        {2, "General", nullptr},
    };
    auto* pSurface =
        static_cast<CIsoSurface*>(Focus().m_graphics.Add(std::make_unique<CIsoSurface>("MO 5")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_entry);
        // All three colours go back to zero each round, which the sum further down needs.
        pSurface->m_positiveColor = 0;
        pSurface->m_negativeColor = 0;
        pSurface->SetColor(0);
        // Set before the pick, because the page chooses the phase when it is refreshed.
        pSurface->m_pickedPart = c.m_part;
        CPropertyEntityLevel& page = Show({pSurface});
        EXPECT_EQ(page.ColorEntry(), g_colorTable.FindByName(c.m_entry));
        EXPECT_EQ(SliderValues(), Bytes(Entry(c.m_entry)));

        // The graphics keep change bits of their own, apart from the molecule's, and the check
        // after the edit reads those.
        Focus().m_graphics.ClearModified(kAllBits, kAllBits);
        ClearModified();
        page.Slider(0)->setValue(7);
        const uint32_t expected = 0xFF000000u | (Entry(c.m_entry) & 0x00FFFF00u) | 7u;
        const uint32_t edited = c.m_field != nullptr ? pSurface->*c.m_field : OwnColor(*pSurface);
        EXPECT_EQ(edited, expected);
        // With the other two at zero, the sum equals the expected word only if a single field was
        // written; writing two of them would double it.
        EXPECT_EQ(pSurface->m_positiveColor + pSurface->m_negativeColor + OwnColor(*pSurface),
                  expected)
            << "one colour only";
        EXPECT_NE(Focus().m_graphics.GetModified() & CHANGE_DISPLAY, 0u);
        page.ColorResetButton()->click();
        EXPECT_EQ(pSurface->m_positiveColor + pSurface->m_negativeColor + OwnColor(*pSurface), 0u);
    }
    Focus().SetPicks({});
}

TEST_F(CPropertyEntityLevelTest, DefaultEntriesFollowTheClass)
{
    struct Case
    {
        uint64_t m_class;
        const char* m_entry; // null: none
    };
    // The last row carries two class bits and gets no entry, so the class word has to match as a
    // whole. Testing single bits would give that row the bond's "Spoke".
    const Case cases[] = {
        {QV_BOND, "Spoke"},
        {QV_POINT, "Point"},
        {QV_DISTANCE_CONSTRAINT, "Constraint"},
        {QV_DIHEDRAL_CONSTRAINT, "Constraint"},
        {QV_DYNAMIC_ANGLE, "Dynamic Constraint"},
        {QV_NOE, "NOE Constraint"},
        {QV_PLOT, "Plot"},
        {QV_PLANE, "Plane"},
        {QV_TRANSITION, "Transition"},
        {QV_CFDGROUP, "CFD Group"},
        {QV_CFD, "CFD"},
        {QV_CYCLE, "Cycle"},
        {QV_HBOND, "Hydrogen Bond"},
        {QV_SUPERCENTER, "Substituent"},
        {QV_SLICE, nullptr},
        {QV_VOLUME, nullptr},
        {QV_REGRESSION, nullptr},
        {QV_HET, nullptr},
        {QV_RING, nullptr},
        {QV_BOND | QV_ATOM, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.m_class);
        const CColorEntry* pExpected =
            c.m_entry != nullptr ? g_colorTable.FindByName(c.m_entry) : nullptr;
        // Guards the table itself: a misspelled entry name would be looked up as null and would
        // then agree with a missing default.
        ASSERT_TRUE(c.m_entry == nullptr || pExpected != nullptr);
        EXPECT_EQ(DefaultColorEntry(Focus(), *Classed(c.m_class)), pExpected);
    }
    for (int number : {0, 2, 6, 9}) {
        const CPlotCurve curve("c", nullptr, "", number, 0);
        // The seven curve entries are reused in turn and named from 1, so number 6 gives "Curve
        // Set 7" and number 9 gives 9 % 7 + 1, "Curve Set 3".
        const std::string name = "Curve Set " + std::to_string(number % 7 + 1);
        EXPECT_EQ(DefaultColorEntry(Focus(), curve), g_colorTable.FindByName(name)) << number;
    }
}

TEST_F(CPropertyEntityLevelTest, ResiduesFollowTheMoleculesRibbonColouring)
{
    struct Case
    {
        uint32_t m_lo;
        uint32_t m_hi;
        int m_kind;
        int m_structure;
        int m_chain;
        const char* m_peptideEntry;
        const char* m_nucleotideEntry;
    };
    // The rows fix the precedence of the ribbon bits. The low bit 0x80000000 colours by residue
    // kind and wins over high bit 0x1, which colours by secondary structure, and that in turn wins
    // over 0x2, which colours by chain: 0x3 with structure 3 gives "Turn". With none of them the
    // entry is "Ribbon". Kinds 0, 21 and -1 fall back to the generic entries, and chains 27 and -3
    // to "Unknown Chain", while 26 is still "Z Chain".
    const Case cases[] = {
        {0x80000000u, 0, 2, 1, 1, "Alanine", "Guanine"},
        {0x80000000u, 0x1, 5, 0, 0, "Isoleucine", "Uracil"},
        {0x80000000u, 0, 0, 0, 0, "Generic Peptide", "Generic Nucleotide"},
        {0x80000000u, 0, 21, 0, 0, "Generic Peptide", "Generic Nucleotide"},
        {0x80000000u, 0, -1, 0, 0, "Generic Peptide", "Generic Nucleotide"},
        {0, 0x1, 2, 2, 1, "Beta Sheet", "Beta Sheet"},
        {0, 0x3, 2, 3, 1, "Turn", "Turn"},
        {0, 0x1, 2, 4, 1, "Null Structure", "Null Structure"},
        {0, 0x2, 2, 1, 26, "Z Chain", "Z Chain"},
        {0, 0x2, 2, 1, 27, "Unknown Chain", "Unknown Chain"},
        {0, 0x2, 2, 1, -3, "Unknown Chain", "Unknown Chain"},
        {0, 0, 2, 2, 1, "Ribbon", "Ribbon"},
    };
    // The two residues belong to no molecule; the colouring bits come from the focus molecule
    // passed alongside them.
    CPeptide peptide("ALA1", 1, 1, "ALA", 0);
    CNucleotide nucleotide("G1", 1, 1, "G", 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_peptideEntry);
        // AddModelBits only adds, so the bits of the row before must be removed first.
        Focus().ClearModelBits(kAllBits, kAllBits);
        Focus().AddModelBits(c.m_lo, c.m_hi);
        peptide.m_aminoAcid = c.m_kind;
        nucleotide.m_base = c.m_kind;
        for (CResidue* pResidue :
             {static_cast<CResidue*>(&peptide), static_cast<CResidue*>(&nucleotide)}) {
            pResidue->m_secondaryStructure = c.m_structure;
            pResidue->m_chain = static_cast<int8_t>(c.m_chain);
        }
        EXPECT_EQ(DefaultColorEntry(Focus(), peptide), g_colorTable.FindByName(c.m_peptideEntry));
        EXPECT_EQ(DefaultColorEntry(Focus(), nucleotide),
                  g_colorTable.FindByName(c.m_nucleotideEntry));
    }
}

TEST_F(CPropertyEntityLevelTest, APickWithoutDefaultShowsItsOwnColourOrNone)
{
    CEntity* pSlice = Classed(QV_SLICE);
    CPropertyEntityLevel& page = Show({pSlice});
    // This class has no default entry and the entity has no colour, which the page shows as dashes
    // and not as 0%, since black is a real colour. The sliders stay enabled so that a first colour
    // can be given.
    EXPECT_EQ(page.ColorEntry(), nullptr);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ(Text(page.PercentLabel(channel)), "---");
    EXPECT_TRUE(page.Slider(0)->isEnabled());
    EXPECT_TRUE(page.ColorResetButton()->isEnabled());

    page.Slider(1)->setValue(255);
    // The channels without a colour count as zero, so moving green alone to 255 gives an opaque
    // pure green.
    EXPECT_EQ(pSlice->GetColor(), 0xFF00FF00u);
    EXPECT_EQ(Text(page.PercentLabel(0)), "0%");
    EXPECT_EQ(Text(page.PercentLabel(1)), "100%");
    page.ColorResetButton()->click();
    EXPECT_EQ(pSlice->GetColor(), 0u);
    EXPECT_EQ(Text(page.PercentLabel(1)), "---");
}

TEST_F(CPropertyEntityLevelTest, TheModelComboShowsOneStyleOrAmbient)
{
    struct Case
    {
        uint64_t m_model;
        const char* m_item;
    };
    // Two style bits at once match no single item and are shown as "<ambient>". Bits outside the
    // style mask, such as 0x80000000 or those of the high word, must not disturb the match.
    const Case cases[] = {
        {0, "<ambient>"},
        {kModelWire, "Wire"},
        {kModelBallAndWire, "Ball and Wire"},
        {kModelTube, "Tube"},
        {kModelBallAndSpoke, "Ball and Spoke"},
        {kModelSpaceFilling, "Space Filling"},
        {kModelLine, "Schematic"},
        {kModelHidden, "Hide"},
        {kModelTube | kModelHidden, "<ambient>"},
        {kModelBallAndSpoke | 0x80000000u, "Ball and Spoke"},
        {kModelTube | (0x4ULL << 32), "Tube"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_item);
        Atom(1).SetModelWord(c.m_model);
        CPropertyEntityLevel& page = Show({&Atom(1)});
        EXPECT_EQ(page.ModelCombo()->currentText().toStdString(), c.m_item);
        EXPECT_TRUE(page.ModelGroup()->isEnabled());
        // Maps the shown item back to its bit, so that the order of the items and the bits they
        // store cannot drift apart. The row with two styles expects 0, the value of "<ambient>".
        EXPECT_EQ(ModelBitsOfItem(page.ModelCombo()->currentIndex()),
                  c.m_model == (kModelTube | kModelHidden) ? 0u : (c.m_model & 0x0F40003Fu));
    }
}

TEST_F(CPropertyEntityLevelTest, ChoosingAStyleSetsOnlyItsBitOnEveryPick)
{
    // The extra bit 0x80000000 is no style and has to survive the choice made below.
    Atom(0).SetModelWord(kModelTube | 0x80000000u);
    Atom(1).SetModelWord(kModelSpaceFilling);
    CPropertyEntityLevel& page = Show({&Atom(0), &Atom(1)});
    ClearModified();
    page.ModelCombo()->setCurrentIndex(7);
    // QComboBox sends activated for a user's choice and not for setCurrentIndex, so the signal is
    // sent by hand.
    emit page.ModelCombo()->activated(7);
    EXPECT_EQ(Atom(0).GetModel() & SET_MODELMASK, kModelHidden);
    EXPECT_EQ(Atom(0).GetModel() & 0x80000000u, 0x80000000u);
    EXPECT_EQ(Atom(1).GetModel() & SET_MODELMASK, kModelHidden);
    EXPECT_NE(Focus().GetModified() & CHANGE_DISPLAY, 0u);
    EXPECT_EQ(page.ModelCombo()->currentText().toStdString(), "Hide");

    // Reset clears the style bits of both picks, not just those of the one shown.
    page.ModelResetButton()->click();
    EXPECT_EQ(Atom(0).GetModel() & SET_MODELMASK, 0u);
    EXPECT_EQ(Atom(1).GetModel() & SET_MODELMASK, 0u);
    EXPECT_EQ(page.ModelCombo()->currentIndex(), 0);
}

TEST_F(CPropertyEntityLevelTest, RefreshingStoresNothing)
{
    Atom(2).SetColor(0xFF102030u);
    Atom(1).SetModelWord(kModelTube);
    ClearModified();
    // The order makes the widgets move at every step, from a default colour to an own colour and
    // back, and from "<ambient>" to "Tube" and back. Sliders signal when set from code, so a
    // refresh that did not hold back its own signals would store a colour here.
    for (CEntity* pEntity : std::vector<CEntity*>{&Atom(0), &Atom(2), &Atom(1), &Atom(0)}) {
        Show({pEntity});
        Page().Update();
    }
    EXPECT_EQ(Atom(0).GetColor(), 0u);
    EXPECT_EQ(Atom(2).GetColor(), 0xFF102030u);
    EXPECT_EQ(Atom(1).GetModel(), kModelTube);
    EXPECT_EQ(Atom(0).GetModel(), 0u);
    EXPECT_EQ(Focus().GetModified(), 0u);
    EXPECT_EQ(m_savedColors, g_colorTable.m_entries);
}

TEST_F(CPropertyEntityLevelTest, ARefreshThatDeletesThePickIsSurvived)
{
    CPropertyEntityLevel& page = Show({&Atom(3)});
    m_hooked.m_hook = [this] {
        m_hooked.m_hook = nullptr;
        Focus().DeletePicked();
    };
    // Counted before the edit, because the three parts of the test delete one atom each.
    const size_t atoms = Focus().m_geometry.m_atoms.size();
    // The edit stores the colour and starts a main-window refresh, during which the hook deletes
    // the picked atom while the slider's slot is still running. After that refresh the page must
    // not use the pick it held before it.
    page.Slider(0)->setValue(99);
    EXPECT_EQ(Focus().m_geometry.m_atoms.size(), atoms - 1);
    EXPECT_EQ(Focus().NumberOfPicks(), 0);

    // Index 3 is now the atom that followed the deleted one. The same round is repeated for the
    // other two buttons because each has its own path through the refresh.
    Show({&Atom(3)});
    m_hooked.m_hook = [this] {
        m_hooked.m_hook = nullptr;
        Focus().DeletePicked();
    };
    page.ModelResetButton()->click();
    EXPECT_EQ(Focus().m_geometry.m_atoms.size(), atoms - 2);
    // With the pick gone, the page has to end in its state for no pick, not in that of the deleted
    // atom.
    EXPECT_FALSE(page.ModelGroup()->isEnabled());

    Show({&Atom(3)});
    m_hooked.m_hook = [this] {
        m_hooked.m_hook = nullptr;
        Focus().DeletePicked();
    };
    page.ColorResetButton()->click();
    EXPECT_EQ(Focus().m_geometry.m_atoms.size(), atoms - 3);
}

} // namespace
