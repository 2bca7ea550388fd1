// The constraint page, shown by the panel for one picked constraint of a small
// molecule: typed values to stored ones, the static and dynamic forms, the NOE
// form, the lock and the post button.
#include "gui/properties/PropertyConstraintLevel.h"

#include "PropertyTestSupport.h"
#include "core/model/ChangeBits.h"
#include "core/model/Constraint.h"
#include "core/storage/EntityClass.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// Four atoms in a zig-zag, enough for a dihedral.
inline const char* const kChainXyz = "4\nchain\nC 0 0 0\nC 1.5 0 0\nC 2 1.4 0\nC 3.5 1.4 0.5\n";

// Fixture for the constraint page on a four-atom chain. Make appends a constraint, picks it and
// checks that the panel turned to the page; a test then types into the fields or toggles the
// switch and compares the stored constraint, the change bits and the text shown. Constraints
// accumulate in the molecule during a test, and the last one made is the picked one until a test
// picks something else.
class CPropertyConstraintLevelTest : public CPropertyPanelFixture
{
protected:
    CPropertyConstraintLevelTest()
    {
        m_panel.show();
        Document({kChainXyz});
    }

    CPropertyConstraintLevel& Page()
    {
        return *static_cast<CPropertyConstraintLevel*>(m_panel.Page(PropertyPage::Constraint));
    }
    // The index follows the order of the XYZ text, from 0 to 3, and is not checked.
    CEntity* Atom(int index) { return Focus().m_geometry.m_atoms[index].get(); }
    // A constraint on the first atoms of the molecule (two to four), picked
    // and shown.  NOE takes the high class word.
    CConstraint& Make(int atoms, double value, int steps = 0, double endValue = 0.0,
                      bool noe = false, const std::string& name = "Con1")
    {
        auto& list = Focus().m_geometry.m_constraints;
        // The atom count and the steps decide the class: two, three or four atoms give a distance,
        // an angle or a dihedral, and a step count above zero makes it dynamic. Unused atoms are
        // null.
        list.push_back(std::make_unique<CConstraint>(
            name, Atom(0), Atom(1), atoms > 2 ? Atom(2) : nullptr, atoms > 3 ? Atom(3) : nullptr,
            value, 0.0, endValue, steps, 0, 0, noe ? 0x10u : 0u));
        CConstraint& constraint = *list.back();
        Pick({&constraint});
        EXPECT_EQ(CurrentPage(), &Page());
        return constraint;
    }
    // Setting the text alone does not emit editingFinished, which the page waits for before it
    // stores a value.
    static void Type(QLineEdit* pEdit, const QString& text)
    {
        pEdit->setText(text);
        emit pEdit->editingFinished();
    }
    void ClearModified() { Focus().ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu); }
    bool Modified() { return (Focus().GetModified() & 0xFFFFFFFFu) != 0; }
    // One title for each sheet column, so the count shows whether the post button added one.
    const CCellList& Titles() { return CQuorSession::CurrentDocument()->m_sheet.m_titles; }
};

// Gives one byte for the degree or angstrom sign, to match the \xB0 and \xC5 in the expected
// strings. toStdString alone would give UTF-8, with two bytes for each.
std::string Latin1(const QString& text)
{
    return text.toLatin1().toStdString();
}

TEST_F(CPropertyConstraintLevelTest, ClassesDecideTheShownControls)
{
    struct Case
    {
        int m_atoms;
        int m_steps;
        bool m_noe;
        uint64_t m_class;
        const char* m_value;
        bool m_dynamicShown;
        bool m_dynamicChecked;
        const char* m_end; // null: the empty pages
        int m_frameStyle;
    };
    // Distances carry the angstrom sign and angles the degree sign. The frame style 0x10 is plain
    // without a frame, and 0x16 is a plain styled panel, which only the dynamic classes get. The
    // NOE case hides the dynamic switch.
    const Case cases[] = {
        {2, 0, false, QV_DISTANCE_CONSTRAINT, "1.50 \xC5", true, false, nullptr, 0x10},
        {3, 0, false, QV_ANGLE_CONSTRAINT, "1.50\xB0", true, false, nullptr, 0x10},
        {4, 0, false, QV_DIHEDRAL_CONSTRAINT, "1.50\xB0", true, false, nullptr, 0x10},
        {2, 5, false, QV_DYNAMIC_DISTANCE, "1.50 \xC5", true, true, "2.25 \xC5", 0x16},
        {3, 5, false, QV_DYNAMIC_ANGLE, "1.50\xB0", true, true, "2.25\xB0", 0x16},
        {4, 5, false, QV_DYNAMIC_DIHEDRAL, "1.50\xB0", true, true, "2.25\xB0", 0x16},
        {2, 0, true, QV_NOE, "1.50 \xC5", false, false, nullptr, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.m_class);
        // The end value 2.25 is passed to static constraints too, so their empty pages follow from
        // the class and not from a zero value.
        const CConstraint& constraint = Make(c.m_atoms, 1.5, c.m_steps, 2.25, c.m_noe);
        ASSERT_EQ(constraint.GetClass(), c.m_class);
        CPropertyConstraintLevel& page = Page();
        EXPECT_EQ(Latin1(page.ValueEdit()->text()), c.m_value);
        // Asks whether the box is hidden within the page, whatever the state of the windows around
        // it.
        EXPECT_EQ(page.DynamicCheck()->isVisibleTo(&page), c.m_dynamicShown);
        if (c.m_dynamicShown)
            EXPECT_EQ(page.DynamicCheck()->isChecked(), c.m_dynamicChecked);
        EXPECT_EQ(page.ValueFrame()->frameStyle(), c.m_frameStyle);
        const bool dynamic = c.m_end != nullptr;
        // Index 0 holds the edit and index 1 the empty page.
        EXPECT_EQ(page.ToStack()->currentIndex(), dynamic ? 0 : 1);
        EXPECT_EQ(page.StepsStack()->currentIndex(), dynamic ? 0 : 1);
        if (dynamic) {
            EXPECT_EQ(Latin1(page.ToEdit()->text()), c.m_end);
            EXPECT_EQ(page.StepsEdit()->text().toStdString(), "5");
        }
        for (int i = 0; i < 4; ++i) {
            // Labels beyond the atom count must be blank. The two-atom case after a four-atom one
            // would show any name left behind.
            const std::string expected = i < c.m_atoms ? Atom(i)->GetName() : "";
            EXPECT_EQ(page.EntityLabel(i)->text().toStdString(), expected) << i;
        }
    }
}

TEST_F(CPropertyConstraintLevelTest, TypedValuesToStoredValues)
{
    struct Case
    {
        const char* m_typed;
        double m_stored;
        bool m_refreshed;
        const char* m_shownAfter; // a refresh shows the stored value again
    };
    // A number may be followed by the unit and have blanks around it, but other text refuses the
    // whole input, so "2,1" does not become 2. Infinity and NaN are refused as well. "1.5" equals
    // the stored value, so nothing is refreshed and the text stays as typed, without unit or
    // second decimal.
    const Case cases[] = {
        {"2.1 \xC5", 2.1, true, "2.10 \xC5"},   {"2.1", 2.1, true, "2.10 \xC5"},
        {"  3\xC5 ", 3.0, true, "3.00 \xC5"},   {"2,1", 1.5, false, "1.50 \xC5"},
        {"abc", 1.5, false, "1.50 \xC5"},       {"inf", 1.5, false, "1.50 \xC5"},
        {"nan \xC5", 1.5, false, "1.50 \xC5"},  {"1.5", 1.5, false, "1.5"},
        {"1.50 \xC5", 1.5, false, "1.50 \xC5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_typed);
        CConstraint& constraint = Make(2, 1.5);
        ClearModified();
        const int updates = m_window.m_mainWindowUpdates;
        Type(Page().ValueEdit(), QString::fromLatin1(c.m_typed));
        // Exact comparison works because the typed text and the expected literal are the same
        // decimal number.
        EXPECT_EQ(constraint.m_value, c.m_stored);
        EXPECT_EQ(m_window.m_mainWindowUpdates > updates, c.m_refreshed);
        EXPECT_EQ(Modified(), c.m_refreshed);
        EXPECT_EQ(Latin1(Page().ValueEdit()->text()), c.m_shownAfter);
    }
}

TEST_F(CPropertyConstraintLevelTest, EndValueAndStepsOfADynamicConstraint)
{
    struct Case
    {
        // The getter is kept instead of the field, so one table can address both edits of the
        // page.
        QLineEdit* (CPropertyConstraintLevel::*m_edit)() const;
        const char* m_typed;
        double m_end;
        int m_steps;
    };
    // Step counts below 1 are raised to 1, so typing 0 cannot turn the constraint static. "2.5"
    // and "0x10" are not decimal whole numbers and leave the 5.
    const Case cases[] = {
        {&CPropertyConstraintLevel::ToEdit, "120\xB0", 120.0, 5},
        {&CPropertyConstraintLevel::ToEdit, "x", 90.0, 5},
        {&CPropertyConstraintLevel::StepsEdit, "12", 90.0, 12},
        {&CPropertyConstraintLevel::StepsEdit, "0", 90.0, 1},
        {&CPropertyConstraintLevel::StepsEdit, "-3", 90.0, 1},
        {&CPropertyConstraintLevel::StepsEdit, "2.5", 90.0, 5},
        {&CPropertyConstraintLevel::StepsEdit, "0x10", 90.0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_typed);
        CConstraint& constraint = Make(3, 60.0, 5, 90.0);
        ClearModified();
        Type((Page().*c.m_edit)(), QString::fromLatin1(c.m_typed));
        EXPECT_EQ(constraint.m_endValue, c.m_end);
        EXPECT_EQ(constraint.m_stepCount, c.m_steps);
        // Editing the end or the steps must not touch the start value.
        EXPECT_EQ(constraint.m_value, 60.0);
        EXPECT_EQ(Modified(), c.m_end != 90.0 || c.m_steps != 5);
    }
}

TEST_F(CPropertyConstraintLevelTest, TheDynamicSwitchMakesAScanAndTakesItBack)
{
    CConstraint& constraint = Make(2, 1.5);
    ClearModified();
    Focus().m_geometry.m_energies = {-1.5};
    const int updates = m_window.m_mainWindowUpdates;
    // setChecked emits toggled when the state changes, so no separate signal is needed here. The
    // new scan gets 10 steps and ends at its own start value, 1.5, until the user types another
    // end.
    Page().DynamicCheck()->setChecked(true);
    EXPECT_EQ(constraint.GetClass(), QV_DYNAMIC_DISTANCE);
    EXPECT_EQ(constraint.m_stepCount, 10);
    EXPECT_EQ(constraint.m_endValue, 1.5);
    EXPECT_EQ(Page().ToStack()->currentIndex(), 0);
    EXPECT_EQ(Latin1(Page().ToEdit()->text()), "1.50 \xC5");
    EXPECT_EQ(Page().StepsEdit()->text().toStdString(), "10");
    EXPECT_TRUE(Modified());

    Page().DynamicCheck()->setChecked(false);
    EXPECT_EQ(constraint.GetClass(), QV_DISTANCE_CONSTRAINT);
    // Switching back zeroes the steps and the end value, so an end typed earlier would not return
    // with the next switch.
    EXPECT_EQ(constraint.m_stepCount, 0);
    EXPECT_EQ(constraint.m_endValue, 0.0);
    EXPECT_EQ(Page().ToStack()->currentIndex(), 1);
    // Covers both toggles: neither asks the main window for an update.
    EXPECT_EQ(m_window.m_mainWindowUpdates, updates);
    // The switch keeps the results.
    EXPECT_FALSE(Focus().m_geometry.m_energies.empty());
}

TEST_F(CPropertyConstraintLevelTest, RefreshingWritesNothing)
{
    // A page showing a static constraint, then a dynamic one, then the static
    // one again: neither is changed by being shown.
    CConstraint& first = Make(2, 1.5);
    CConstraint& second = Make(3, 100.0, 4, 120.0);
    // Moving between the two flips the dynamic box in each direction. If the page took that for a
    // user's click, it would strip the steps of one constraint or give steps to the other.
    Pick({&first});
    EXPECT_EQ(second.m_stepCount, 4);
    EXPECT_EQ(second.m_endValue, 120.0);
    EXPECT_EQ(first.m_stepCount, 0);
    EXPECT_EQ(first.GetClass(), QV_DISTANCE_CONSTRAINT);
}

TEST_F(CPropertyConstraintLevelTest, ALockedDocumentDisablesTheEditsButNotThePost)
{
    // With 3 steps the constraint is dynamic, so the end and step edits are in use and it is the
    // lock that disables them.
    Make(2, 1.5, 3, 2.0);
    CQuorSession::CurrentDocument()->m_readOnly = 1;
    // The lock was set after the pick, so the panel has to be told to refresh.
    m_panel.UpdatePropertyPanel();
    CPropertyConstraintLevel& page = Page();
    EXPECT_FALSE(page.ValueEdit()->isEnabled());
    EXPECT_FALSE(page.ToEdit()->isEnabled());
    EXPECT_FALSE(page.StepsEdit()->isEnabled());
    EXPECT_FALSE(page.DynamicCheck()->isEnabled());
    const int columns = Titles().Count();
    page.PostButton()->click();
    EXPECT_EQ(Titles().Count(), columns + 1);
    // Unlocked again before the fixture is torn down.
    CQuorSession::CurrentDocument()->m_readOnly = 0;
}

TEST_F(CPropertyConstraintLevelTest, ThePostButtonAddsAConstraintColumn)
{
    struct Case
    {
        bool m_noe;
        const char* m_name;
        const char* m_title;
        const char* m_formula;
    };
    // A name with a blank is quoted in the formula but not in the title. NOE changes the word in
    // the title, while the formula keeps the same function.
    const Case cases[] = {
        {false, "Con1", "Constraint(Con1)", "=@constraint(Con1)"},
        {false, "ring bond", "Constraint(ring bond)", "=@constraint(\"ring bond\")"},
        {true, "Noe2", "NOE(Noe2)", "=@constraint(Noe2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        Make(2, 1.5, 0, 0.0, c.m_noe, c.m_name);
        Page().PostButton()->click();
        // The cases share one document, so the sheet gains a column with each, and the new one is
        // the last.
        const int last = Titles().Count() - 1;
        // Stops the test before an index of -1 is used if no column was added.
        ASSERT_GE(last, 0);
        EXPECT_EQ(std::string(Titles().GetKey(last)), c.m_title);
        EXPECT_EQ(std::string(Titles().GetRule(last)), c.m_formula);
    }
}

TEST_F(CPropertyConstraintLevelTest, AnotherPickLeavesThePageAlone)
{
    CConstraint& constraint = Make(2, 1.5);
    // The page still shows the constraint, but an atom is now picked, so the typed value, the
    // switch and the post button must all have no effect.
    Focus().SetPicks({Atom(0)});
    Type(Page().ValueEdit(), QStringLiteral("4.0"));
    Page().DynamicCheck()->setChecked(true);
    Page().PostButton()->click();
    EXPECT_EQ(constraint.m_value, 1.5);
    EXPECT_EQ(constraint.m_stepCount, 0);
    EXPECT_EQ(Titles().Count(), 0);
}

} // namespace
