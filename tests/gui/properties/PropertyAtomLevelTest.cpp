// The atom page, shown by the panel for one picked atom of ethanol: element,
// isotopes, frozen flag, chirality, charges, the test-mode row, the post
// buttons and the lock.
#include "gui/properties/PropertyAtomLevel.h"

#include "PropertyTestSupport.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/sheet/CellList.h"
#include "core/storage/Preferences.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>

#include <functional>
#include <limits>

namespace {

// The tests address atoms by their order here: 0 and 1 are the carbons, 2 is the oxygen and 3 to 8
// are the hydrogens. Atom 0 carries three hydrogens, so it is no stereocentre. Reordering the
// lines would break the tests.
inline const char* const kEthanolXyz = "9\nethanol\n"
                                       "C 0 0 0\nC 1.54 0 0\nO 2.05 1.35 0\n"
                                       "H -0.36 1.03 0\nH -0.36 -0.51 0.89\nH -0.36 -0.51 -0.89\n"
                                       "H 1.90 -0.51 0.89\nH 1.90 -0.51 -0.89\nH 2.99 1.30 0\n";

// Bromochlorofluoromethane with its four substituents along the corners of a
// tetrahedron; the mirror image swaps x.
std::string HalomethaneXyz(double mirror)
{
    // Carbon comes first, so the stereocentre is atom 0. Carbon and hydrogen have x = 0 and are
    // the same in both images, so they need no mirror factor.
    std::string text = "5\nCHFClBr\nC 0 0 0\nH 0 0 1.09\n";
    // With mirror 1 the fluorine is at x = 1.273, with -1 at x = -1.273. Flipping the sign of one
    // coordinate for all atoms reverses the handedness and keeps every distance.
    AppendFormat(text, "F %.3f 0 -0.45\nCl %.3f 1.445 -0.59\nBr %.3f -1.584 -0.646\n",
                 1.273 * mirror, -0.834 * mirror, -0.914 * mirror);
    return text;
}

std::vector<std::string> Items(const QComboBox* pCombo)
{
    // Reads the texts in list order, so a comparison also checks the order of the items. An empty
    // combo gives an empty vector.
    std::vector<std::string> items;
    for (int i = 0; i < pCombo->count(); ++i)
        items.push_back(pCombo->itemText(i).toLatin1().toStdString());
    return items;
}

std::string Text(const QLabel* pLabel)
{
    return pLabel->text().toLatin1().toStdString();
}

// The panel is shown before the ethanol document is loaded, and a test then brings up the atom
// page with Show(). The document's data can be changed directly, but the page follows only at its
// next refresh, through Show() or Update().
class CPropertyAtomLevelTest : public CPropertyPanelFixture
{
protected:
    CPropertyAtomLevelTest()
    {
        m_panel.show();
        Document({kEthanolXyz});
        GetPreferences().m_testMode = 0;
    }
    // The preferences outlive the fixture, so test mode is switched off again for whatever test
    // runs next, even if this one failed halfway.
    ~CPropertyAtomLevelTest() override { GetPreferences().m_testMode = 0; }

    CPropertyAtomLevel& Page()
    {
        // The cast is unchecked and relies on the panel keeping a CPropertyAtomLevel under
        // PropertyPage::Atom.
        return *static_cast<CPropertyAtomLevel*>(m_panel.Page(PropertyPage::Atom));
    }
    CCenter& Atom(int index) { return *Focus().m_geometry.m_atoms[index]; }
    // Picks the atom alone and shows its page.
    CPropertyAtomLevel& Show(int index)
    {
        // Picking is also how the tests refresh the page, including when the same atom is picked
        // again after its data changed. The check confirms that the panel really switched to the
        // atom page.
        Pick({&Atom(index)});
        EXPECT_EQ(CurrentPage(), &Page());
        return Page();
    }
    // What the user's choice of an item does: the combo shows it, then
    // reports the activation.
    static void Choose(QComboBox* pCombo, int index)
    {
        // Qt emits activated only for a choice by the user, not for setCurrentIndex, so the signal
        // is sent by hand afterwards. The index is set first, so a slot that reads the combo sees
        // the new item.
        pCombo->setCurrentIndex(index);
        emit pCombo->activated(index);
    }
    // Building the molecule and storing properties can leave change bits behind. Tests clear them
    // all just before an edit, so that a later zero or a set bit speaks of that edit alone.
    void ClearModified() { Focus().ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu); }
    void Post(const QString& name)
    {
        // Finds the button by the text of its default action. Each tool button on the page needs a
        // default action, since the pointer is used without a check. If no text matches, the test
        // fails with the name instead of passing silently.
        for (QToolButton* pButton : Page().findChildren<QToolButton*>()) {
            if (pButton->defaultAction()->text() == name) {
                pButton->click();
                return;
            }
        }
        ADD_FAILURE() << "no post button " << name.toStdString();
    }
    // Looks up the current document at each call, so it stays right after a test loads another
    // one.
    const CCellList& Titles() { return CQuorSession::CurrentDocument()->m_sheet.m_titles; }
};

TEST_F(CPropertyAtomLevelTest, TheMassListHoldsTheElementsIsotopesDefaultFirst)
{
    struct Case
    {
        int m_element;
        std::vector<std::string> m_items;
        int m_selected; // of the element's default mass number
    };
    // The order is that of the isotope table with the default first, not by mass: oxygen lists 18
    // before 17. Elements 104 and 111 expect an empty list and index -1, which is what a combo
    // without items reports.
    const Case cases[] = {
        {1, {"1", "2 Deuterium", "3 Tritium"}, 0},
        {6, {"12", "13", "14"}, 0},
        {8, {"16", "18", "17"}, 0},
        {103, {"262"}, 0},
        // No isotope row: nothing to choose, and nothing read past the table.
        {104, {}, -1},
        {111, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_element);
        // Atom 0 is reused for every case, so the page must rebuild its list although the picked
        // atom is the same object.
        Atom(0).SetAtomicNumber(c.m_element, true);
        CPropertyAtomLevel& page = Show(0);
        EXPECT_EQ(Items(page.MassCombo()), c.m_items);
        EXPECT_EQ(page.MassCombo()->currentIndex(), c.m_selected);
        EXPECT_EQ(page.MassCombo()->isEnabled(), !c.m_items.empty());
        // The symbol combo starts at hydrogen, so its index is the atomic number minus one: 6
        // gives 5 and 111 gives 110. It stays usable even where the mass list is empty.
        EXPECT_EQ(page.SymbolCombo()->currentIndex(), c.m_element - 1);
        EXPECT_TRUE(page.SymbolCombo()->isEnabled());
    }
}

TEST_F(CPropertyAtomLevelTest, ChoosingAnIsotopeSetsTheMassNumberAndDropsTheFrequencies)
{
    CCenter& hydrogen = Atom(3);
    ASSERT_EQ(hydrogen.AtomicNumber(), 1);
    const double frequency = 3000.0;
    // A stored frequency gives the mass change something to invalidate: vibrational frequencies
    // depend on the masses. The name is looked up again below and must be gone.
    Focus().m_properties.SetValues("FREQ_VAL", 1, 1, &frequency);
    CPropertyAtomLevel& page = Show(3);
    ASSERT_EQ(page.MassCombo()->currentIndex(), 0);
    ClearModified();
    // Window updates are counted from here, because loading and picking may have caused some
    // already.
    const int updates = m_window.m_mainWindowUpdates;

    // The item already selected changes nothing.
    Choose(page.MassCombo(), 0);
    EXPECT_EQ(hydrogen.m_massNumber, 1);
    EXPECT_EQ(Focus().GetModified(), 0u);
    EXPECT_EQ(m_window.m_mainWindowUpdates, updates);

    // Item 1 is deuterium, so the mass number becomes 2 while the atomic number stays 1.
    Choose(page.MassCombo(), 1);
    EXPECT_EQ(hydrogen.m_massNumber, 2);
    EXPECT_NE(Focus().GetModified() & CHANGE_MASS, 0u);
    int32_t rows = 0;
    int32_t cols = 0;
    EXPECT_EQ(Focus().m_properties.GetValues("FREQ_VAL", rows, cols), nullptr);
    // Exactly one update: the edit must refresh the window, but not once per value it touches.
    EXPECT_EQ(m_window.m_mainWindowUpdates, updates + 1);
    // The refresh shows deuterium selected.
    EXPECT_EQ(page.MassCombo()->currentIndex(), 1);
}

TEST_F(CPropertyAtomLevelTest, DummyAtomsAndLigandPointsHaveNoSymbolToChoose)
{
    struct Case
    {
        int m_element;
        int m_hybrid;
        const char* m_name;
        int m_symbol;
        bool m_symbolEnabled;
    };
    // For element 0 the hybrid value decides between a dummy atom and a ligand point. Atomic
    // number minus one gives -1 there, which is no selection in the combo, and the combo is
    // disabled because there is no symbol to change.
    const Case cases[] = {
        {6, 4, "Carbon", 5, true},
        {8, 3, "Oxygen", 7, true},
        {0, 4, "Dummy Atom", -1, false},
        {0, CCenter::kCentroidHybrid, "Ligand Point", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        // The fields are written directly to get exactly this pair of element and hybrid.
        Atom(0).m_element = c.m_element;
        Atom(0).m_hybrid = c.m_hybrid;
        CPropertyAtomLevel& page = Show(0);
        EXPECT_EQ(Text(page.ElementName()), c.m_name);
        EXPECT_EQ(page.SymbolCombo()->currentIndex(), c.m_symbol);
        EXPECT_EQ(page.SymbolCombo()->isEnabled(), c.m_symbolEnabled);
    }
}

TEST_F(CPropertyAtomLevelTest, ChoosingAnotherElementRenamesTheAtomAfterIt)
{
    CPropertyAtomLevel& page = Show(2);
    const std::string oxygenName = Atom(2).m_name;
    ClearModified();
    const int updates = m_window.m_mainWindowUpdates;

    // Index 7 is atomic number 8. Choosing the element the atom already has must return early: a
    // renamed atom or a change bit here would mean that the edit ran anyway.
    Choose(page.SymbolCombo(), 7); // oxygen, as it is
    EXPECT_EQ(Atom(2).AtomicNumber(), 8);
    EXPECT_EQ(Atom(2).m_name, oxygenName);
    EXPECT_EQ(Focus().GetModified(), 0u);
    EXPECT_EQ(m_window.m_mainWindowUpdates, updates);

    Choose(page.SymbolCombo(), 15); // sulfur
    EXPECT_EQ(Atom(2).AtomicNumber(), 16);
    // rfind with start position 0 can match only at the front, so this tests that the name begins
    // with S. The rest of the name is left open and printed on failure.
    EXPECT_EQ(Atom(2).m_name.rfind('S', 0), 0u) << Atom(2).m_name;
    // The mass number follows the new element to sulfur's default, 32. Keeping oxygen's 16 would
    // leave an isotope that does not belong to the element.
    EXPECT_EQ(Atom(2).m_massNumber, 32);
    EXPECT_NE(Focus().GetModified() & CHANGE_STRUCTURE, 0u);
    EXPECT_EQ(m_window.m_mainWindowUpdates, updates + 1);
    EXPECT_EQ(Text(page.ElementName()), "Sulfur");
}

TEST_F(CPropertyAtomLevelTest, TheFrozenBoxTogglesTheAtomOnlyWhenItDisagrees)
{
    // The flag is set before the page is shown, so the refresh itself has to check the box. That
    // emits the box's state signal, and a slot that toggled blindly would thaw the atom.
    Atom(0).m_frozen = 1;
    CPropertyAtomLevel& page = Show(0);
    // The refresh checked the box without thawing the atom.
    EXPECT_TRUE(page.FrozenBox()->isChecked());
    EXPECT_EQ(Atom(0).m_frozen, 1);

    // click() goes through the widget, so the box changes first and the slot then brings the atom
    // into line with it.
    page.FrozenBox()->click();
    EXPECT_EQ(Atom(0).m_frozen, 0);
    EXPECT_NE(Focus().GetModified() & CHANGE_FROZEN, 0u);
    EXPECT_FALSE(page.FrozenBox()->isChecked());
    page.FrozenBox()->click();
    EXPECT_NE(Atom(0).m_frozen, 0);

    // A state that agrees with the atom changes nothing.
    ClearModified();
    // Calls the slot directly with the state the atom already has. It must compare the two and do
    // nothing, since a toggle would thaw the atom.
    page.frozenStateChanged(Qt::Checked);
    EXPECT_NE(Atom(0).m_frozen, 0);
    EXPECT_EQ(Focus().GetModified(), 0u);
}

TEST_F(CPropertyAtomLevelTest, AnIsotopeOrFrozenChangeKeepsTheResultsOfAnUnsavedStructure)
{
    // Each row: one change on the page; the molecule still holds the
    // structure change of its building, not yet saved, and results.
    const struct
    {
        const char* name;
        std::function<void(CPropertyAtomLevel&)> change;
        uint64_t bit;
    } cases[] = {
        {"isotope", [](CPropertyAtomLevel& page) { Choose(page.MassCombo(), 1); }, CHANGE_MASS},
        {"frozen", [](CPropertyAtomLevel& page) { page.FrozenBox()->click(); }, CHANGE_FROZEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPropertyAtomLevel& page = Show(3);
        // Puts the structure bit back before each edit. The edit must judge by the bit it adds
        // itself: with the whole flag word as the measure, the older structure change would throw
        // the results away.
        Focus().AddFlags(static_cast<uint32_t>(CHANGE_STRUCTURE));
        // Energy and heat are stored anew for each row, one in the geometry and one in the
        // properties, so both places are checked after both kinds of edit.
        Focus().m_geometry.m_energies = {-0.25};
        const double heat = -56.1;
        Focus().m_properties.SetValues("HEAT", 1, 1, &heat);
        c.change(page);
        EXPECT_NE(Focus().GetModified() & c.bit, 0u);
        EXPECT_EQ(Focus().m_geometry.m_energies, std::vector<double>{-0.25});
        int32_t rows = 0;
        int32_t cols = 0;
        // Only the presence of the array matters here; rows and cols are needed for the call and
        // not read.
        EXPECT_NE(Focus().m_properties.GetValues("HEAT", rows, cols), nullptr);
    }
}

TEST_F(CPropertyAtomLevelTest, ChargesShowWithThreeDecimalsOrPending)
{
    CPropertyAtomLevel& page = Show(2);
    EXPECT_EQ(Text(page.ElectrostaticLabel()), "Electrostatic: Pending");
    EXPECT_EQ(Text(page.MullikenLabel()), "Mulliken: Pending");
    EXPECT_EQ(Text(page.NaturalLabel()), "Natural: Pending");

    Atom(2).EditExtras().m_mullikenCharge = -0.4123;
    Atom(2).EditExtras().m_espCharge = 0.5;
    Atom(2).EditExtras().m_naturalCharge = -1.23456;
    // Writing the charges directly tells the page nothing, so it is refreshed by hand. The texts
    // are rounded, not cut: -1.23456 becomes -1.235.
    Page().Update();
    EXPECT_EQ(Text(page.ElectrostaticLabel()), "Electrostatic: 0.500");
    EXPECT_EQ(Text(page.MullikenLabel()), "Mulliken: -0.412");
    EXPECT_EQ(Text(page.NaturalLabel()), "Natural: -1.235");
}

// The page keeps what it showed where a refresh would show the same; each
// step here changes the atom or a value, and the page must follow.
TEST_F(CPropertyAtomLevelTest, EveryRefreshShowsThePickedAtomsCurrentValues)
{
    // Infinity marks a charge that has not been computed; the page shows it as Pending.
    constexpr double kPending = std::numeric_limits<double>::infinity();
    struct Step
    {
        const char* m_what;
        int m_atom;
        int m_massNumber;
        double m_charges[3]; // electrostatic, Mulliken, natural
        std::vector<std::string> m_massItems;
        int m_massSelected;
        std::vector<std::string> m_texts;
    };
    // The order matters, because each step is compared with what the previous one left on the
    // page. The second changes the mass and one charge of the same atom, the third changes the
    // atom but no charge. The two oxygen steps differ only in the signs of zero: 0.0 == -0.0 is
    // true, yet the texts differ, so comparing the values with == would keep the old text.
    const Step steps[] = {
        {"hydrogen",
         3,
         1,
         {0.1, 0.2, 0.3},
         {"1", "2 Deuterium", "3 Tritium"},
         0,
         {"Electrostatic: 0.100", "Mulliken: 0.200", "Natural: 0.300"}},
        {"the same atom as deuterium, one charge changed",
         3,
         2,
         {0.1, -0.2, 0.3},
         {"1", "2 Deuterium", "3 Tritium"},
         1,
         {"Electrostatic: 0.100", "Mulliken: -0.200", "Natural: 0.300"}},
        {"another hydrogen, the same charges",
         4,
         1,
         {0.1, -0.2, 0.3},
         {"1", "2 Deuterium", "3 Tritium"},
         0,
         {"Electrostatic: 0.100", "Mulliken: -0.200", "Natural: 0.300"}},
        {"oxygen",
         2,
         16,
         {0.0, -0.0, kPending},
         {"16", "18", "17"},
         0,
         {"Electrostatic: 0.000", "Mulliken: -0.000", "Natural: Pending"}},
        {"the same oxygen, signs of zero swapped",
         2,
         16,
         {-0.0, 0.0, kPending},
         {"16", "18", "17"},
         0,
         {"Electrostatic: -0.000", "Mulliken: 0.000", "Natural: Pending"}},
        {"back to the first hydrogen, charges dropped",
         3,
         1,
         {kPending, kPending, kPending},
         {"1", "2 Deuterium", "3 Tritium"},
         0,
         {"Electrostatic: Pending", "Mulliken: Pending", "Natural: Pending"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.m_what);
        CCenter& atom = Atom(step.m_atom);
        // Set directly and for each step, since the first hydrogen returns as deuterium in the
        // second step and as plain hydrogen in the last.
        atom.m_massNumber = step.m_massNumber;
        atom.SetExtra(&CCenterExtras::m_espCharge, step.m_charges[0]);
        atom.SetExtra(&CCenterExtras::m_mullikenCharge, step.m_charges[1]);
        atom.SetExtra(&CCenterExtras::m_naturalCharge, step.m_charges[2]);
        CPropertyAtomLevel& page = Show(step.m_atom);
        EXPECT_EQ(Items(page.MassCombo()), step.m_massItems);
        EXPECT_EQ(page.MassCombo()->currentIndex(), step.m_massSelected);
        EXPECT_EQ((std::vector<std::string>{Text(page.ElectrostaticLabel()),
                                            Text(page.MullikenLabel()), Text(page.NaturalLabel())}),
                  step.m_texts);
    }
}

TEST_F(CPropertyAtomLevelTest, ChiralityFollowsTheMoleculesRSLabels)
{
    CPropertyAtomLevel& page = Show(0);
    // Atom 0 of ethanol has three equal hydrogens, so it has no handedness and the label says
    // none.
    EXPECT_EQ(Text(page.Chirality()), "Chirality: <none>");

    std::vector<std::string> labels;
    for (double mirror : {1.0, -1.0}) {
        // Loads a new document for each image; Focus() and Atom() then refer to its molecule, and
        // atom 0 is checked to be the carbon.
        Document({HalomethaneXyz(mirror)});
        ASSERT_EQ(Focus().m_geometry.m_atoms[0]->AtomicNumber(), 6);
        Show(0);
        labels.push_back(Text(Page().Chirality()));
    }
    // The test does not fix which image is R. Different labels that are each either R or S mean
    // one of both, which is what mirror images must give.
    EXPECT_NE(labels[0], labels[1]);
    for (const std::string& label : labels)
        EXPECT_TRUE(label == "Chirality: R" || label == "Chirality: S") << label;
}

TEST_F(CPropertyAtomLevelTest, TheFormalChargeRowShowsInTestModeAndEditsNothing)
{
    CPropertyAtomLevel& page = Show(0);
    // isHidden tells whether the widget itself was hidden, whatever the state of its parents, so
    // the check does not depend on the page being on screen.
    EXPECT_TRUE(page.FormalChargeCaption()->isHidden());
    EXPECT_TRUE(page.FormalChargeCombo()->isHidden());

    GetPreferences().m_testMode = 1;
    // The page reads the test mode when it refreshes, so changing the preference needs an Update()
    // to show the row.
    Page().Update();
    EXPECT_FALSE(page.FormalChargeCaption()->isHidden());
    EXPECT_FALSE(page.FormalChargeCombo()->isHidden());
    ClearModified();
    const CFraction charge = Atom(0).m_formalCharge;
    const int updates = m_window.m_mainWindowUpdates;
    // The choice must have no effect at all: the charge is compared with the copy taken before,
    // and neither a change bit nor a window update may appear.
    Choose(page.FormalChargeCombo(), 12);
    EXPECT_TRUE(Atom(0).m_formalCharge == charge);
    EXPECT_EQ(Focus().GetModified(), 0u);
    EXPECT_EQ(m_window.m_mainWindowUpdates, updates);
}

TEST_F(CPropertyAtomLevelTest, PostButtonsAddAChargeColumnForTheOneAtom)
{
    struct Case
    {
        const char* m_button;
        const char* m_atomName;
        const char* m_title;
        const char* m_formula;
    };
    // The title holds the atom's name as it is, while the formula puts a name with a space in
    // quotes: ring O becomes @natural("ring O"). Without the quotes the name would not read as one
    // argument.
    const Case cases[] = {
        {"Electrostatic", "O2", "Electrostatic(O2)", "=@electrostatic(O2)"},
        {"Mulliken", "C3", "Mulliken(C3)", "=@mulliken(C3)"},
        {"Natural", "ring O", "Natural(ring O)", "=@natural(\"ring O\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_button);
        Atom(2).m_name = c.m_atomName;
        Show(2);
        Post(c.m_button);
        // Each post appends a column, so the newest is the last one and the columns of earlier
        // cases stay in front of it.
        const int last = Titles().Count() - 1;
        ASSERT_GE(last, 0);
        EXPECT_EQ(std::string(Titles().GetKey(last)), c.m_title);
        EXPECT_EQ(std::string(Titles().GetRule(last)), c.m_formula);
    }
    const int columns = Titles().Count();
    auto unknown = std::make_unique<QAction>(QStringLiteral("Charge"));
    // The slot tells the buttons apart by the action's text. A text that is none of the three must
    // be ignored and not fall through to some default charge.
    Page().triggeredPostButton(unknown.get());
    EXPECT_EQ(Titles().Count(), columns);

    // Two atoms picked: the page's buttons post nothing.
    Pick({&Atom(1), &Atom(2)});
    Post("Mulliken");
    EXPECT_EQ(Titles().Count(), columns);
}

TEST_F(CPropertyAtomLevelTest, ALockedDocumentDisablesTheEditsButNotThePosts)
{
    // The lock is set before the page is shown, because the page enables its widgets during a
    // refresh. Unlocking below needs an Update() for the same reason.
    CQuorSession::CurrentDocument()->m_readOnly = 1;
    CPropertyAtomLevel& page = Show(3);
    EXPECT_FALSE(page.SymbolCombo()->isEnabled());
    EXPECT_FALSE(page.FrozenBox()->isEnabled());
    EXPECT_FALSE(page.MassCombo()->isEnabled());
    // The list is still filled while disabled, so a reader of a locked document sees hydrogen's
    // isotopes.
    EXPECT_EQ(page.MassCombo()->count(), 3);
    EXPECT_TRUE(page.ElectrostaticButton()->isEnabled());
    EXPECT_TRUE(page.MullikenButton()->isEnabled());
    EXPECT_TRUE(page.NaturalButton()->isEnabled());
    Post("Natural");
    // The sheet started without columns, so a count of 1 shows that posting works in a locked
    // document.
    EXPECT_EQ(Titles().Count(), 1);

    CQuorSession::CurrentDocument()->m_readOnly = 0;
    Page().Update();
    EXPECT_TRUE(page.SymbolCombo()->isEnabled());
    EXPECT_TRUE(page.FrozenBox()->isEnabled());
    EXPECT_TRUE(page.MassCombo()->isEnabled());
}

TEST_F(CPropertyAtomLevelTest, WithoutOnePickedAtomThePageKeepsWhatItShowed)
{
    Atom(2).EditExtras().m_mullikenCharge = -0.4123;
    CPropertyAtomLevel& page = Show(2);
    ASSERT_EQ(Text(page.ElementName()), "Oxygen");
    // A value different from the oxygen's, so the page would show 0.250 if it took the first
    // picked atom.
    Atom(0).EditExtras().m_mullikenCharge = 0.25;
    // Sets the picks on the molecule itself instead of going through Pick(), and the page is then
    // refreshed directly. With two atoms picked it has no single atom to show or to edit.
    Focus().SetPicks({&Atom(0), &Atom(2)});
    page.Update();
    // Index 0 is hydrogen. Neither picked atom may become one, so both atomic numbers are checked
    // below.
    Choose(page.SymbolCombo(), 0);
    EXPECT_EQ(Text(page.ElementName()), "Oxygen");
    EXPECT_EQ(Text(page.MullikenLabel()), "Mulliken: -0.412");
    EXPECT_EQ(Atom(2).AtomicNumber(), 8);
    EXPECT_EQ(Atom(0).AtomicNumber(), 6);
}

} // namespace
