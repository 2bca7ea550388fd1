// The bond page, shown by the panel for one picked bond of ethane: length,
// type and stereo transitions with the controls they enable and the change
// bits they leave, reversal and the lock.
#include "gui/properties/PropertyBondLevel.h"

#include "PropertyTestSupport.h"
#include "core/model/ChangeBits.h"
#include "core/model/Link.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

// Drives the bond page for the carbon-carbon bond of an ethane molecule and compares what its
// controls show with what the bond stores. A test picks the bond so that the panel shows the page,
// then acts on the combo boxes or the button and reads back the bond, the change bits, the stored
// energies and the window's update counter. Tests that look at change bits clear them once the
// page is up, so that what remains comes from the action and not from the showing.
inline const char* const kEthaneXyz = "8\nethane\nC 0 0 0\nC 1.54 0 0\n"
                                      "H -0.36 1.03 0\nH -0.36 -0.51 0.89\nH -0.36 -0.51 -0.89\n"
                                      "H 1.90 1.03 0\nH 1.90 -0.51 0.89\nH 1.90 -0.51 -0.89\n";

// Types and markers double as combo box rows: choosing row 2 of the type list must store 2. Both
// sets start at 1, so the compiler will not notice a marker passed as a type.
constexpr int kSingle = 1;
constexpr int kDouble = 2;
constexpr int kUp = 1;
constexpr int kDown = 2;
constexpr int kBar = 3;

class CPropertyBondLevelTest : public CPropertyPanelFixture
{
protected:
    CPropertyBondLevelTest()
    {
        m_panel.show();
        Document({kEthaneXyz});
        // The direction matters here: a link stored from the second carbon to the first would not
        // match and would leave the pointer null.
        for (const auto& pLink : Focus().m_geometry.m_links)
            if (pLink->FirstParent() == Focus().m_geometry.m_atoms[0].get() &&
                pLink->SecondParent() == Focus().m_geometry.m_atoms[1].get())
                m_pBond = pLink.get();
    }

    CPropertyBondLevel& Page()
    {
        return *static_cast<CPropertyBondLevel*>(m_panel.Page(PropertyPage::Bond));
    }
    CPropertyBondLevel& Show()
    {
        // Picking again rereads the bond even if it was already picked, so a test may change its
        // fields and call this to refresh the page.
        Pick({m_pBond});
        EXPECT_EQ(CurrentPage(), &Page());
        return Page();
    }
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is sent
    // by hand.
    static void Choose(QComboBox* pCombo, int index)
    {
        pCombo->setCurrentIndex(index);
        emit pCombo->activated(index);
    }
    void ClearModified() { Focus().ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu); }
    // A result that any discarding change drops.
    void GiveResults() { Focus().m_geometry.m_energies = {-1.5}; }
    // One energy stands for all results; an empty list means that a change discarded them.
    bool HasResults() { return !Focus().m_geometry.m_energies.empty(); }

    // Not owned: the link belongs to the molecule. The tests assert it first, because it stays
    // null when no link matches.
    CLink* m_pBond = nullptr;
};

TEST_F(CPropertyBondLevelTest, TheLengthIsTheDistanceOfTheTwoAtoms)
{
    ASSERT_NE(m_pBond, nullptr);
    CPropertyBondLevel& page = Show();
    // The atoms lie at x = 0 and x = 1.54, shown with three decimals. The text is compared as
    // Latin-1, where the angstrom sign is the single byte C5.
    EXPECT_EQ(page.LengthLabel()->text().toLatin1().toStdString(), "Length: 1.540 \xC5");
}

TEST_F(CPropertyBondLevelTest, TypeAndMarkerDecideTheStereoControls)
{
    ASSERT_NE(m_pBond, nullptr);
    struct Case
    {
        int m_type;
        int m_stereo;
        bool m_stereoEnabled;
        bool m_reverseEnabled;
    };
    // Only type 1 enables the stereo list, and reversal also needs an up or down marker. The case
    // 0/kUp shows that a marker on another type is still displayed, with both controls off.
    const Case cases[] = {
        {kSingle, 0, true, false},    {kSingle, kUp, true, true}, {kSingle, kDown, true, true},
        {kSingle, kBar, true, false}, {kDouble, 0, false, false}, {0, kUp, false, false},
        {5, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m_type << "/" << c.m_stereo);
        m_pBond->m_bondType = c.m_type;
        m_pBond->m_stereo = c.m_stereo;
        CPropertyBondLevel& page = Show();
        EXPECT_EQ(page.TypeCombo()->currentIndex(), c.m_type);
        EXPECT_EQ(page.StereoCombo()->currentIndex(), c.m_stereo);
        EXPECT_EQ(page.StereoCombo()->isEnabled(), c.m_stereoEnabled);
        EXPECT_EQ(page.StereoCaption()->isEnabled(), c.m_stereoEnabled);
        EXPECT_EQ(page.ReverseButton()->isEnabled(), c.m_reverseEnabled);
        EXPECT_TRUE(page.TypeCombo()->isEnabled());
    }
}

TEST_F(CPropertyBondLevelTest, ATypeChangeClearsTheMarkerAndDiscardsResults)
{
    ASSERT_NE(m_pBond, nullptr);
    m_pBond->m_stereo = kUp;
    CPropertyBondLevel& page = Show();
    ClearModified();
    GiveResults();
    const int updates = m_window.m_mainWindowUpdates;

    Choose(page.TypeCombo(), kDouble);
    EXPECT_EQ(m_pBond->m_bondType, kDouble);
    EXPECT_EQ(m_pBond->m_stereo, 0);
    // Tested as a mask, since a type change may leave other bits beside this one.
    EXPECT_NE(Focus().GetModified() & CHANGE_STRUCTURE, 0u);
    EXPECT_FALSE(HasResults());
    EXPECT_EQ(m_window.m_mainWindowUpdates, updates + 1);
    EXPECT_FALSE(page.StereoCombo()->isEnabled());
    EXPECT_FALSE(page.ReverseButton()->isEnabled());

    // Going back to a single bond does not bring the old marker back: the list is enabled again
    // but stands at its first row, so there is nothing to reverse.
    Choose(page.TypeCombo(), kSingle);
    EXPECT_EQ(m_pBond->m_bondType, kSingle);
    EXPECT_TRUE(page.StereoCombo()->isEnabled());
    EXPECT_EQ(page.StereoCombo()->currentText().toStdString(), "Unspecified");
    EXPECT_FALSE(page.ReverseButton()->isEnabled());
}

TEST_F(CPropertyBondLevelTest, AMarkerChangeMarksTheMoleculeAndKeepsResults)
{
    ASSERT_NE(m_pBond, nullptr);
    struct Case
    {
        int m_marker;
        bool m_reverseEnabled;
    };
    // The order makes each step a real change, from 0 to 1, 3, 2 and back to 0. A repeated marker
    // would leave no change bit and fail the check below.
    const Case cases[] = {{kUp, true}, {kBar, false}, {kDown, true}, {0, false}};
    CPropertyBondLevel& page = Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_marker);
        ClearModified();
        GiveResults();
        Choose(page.StereoCombo(), c.m_marker);
        EXPECT_EQ(m_pBond->m_stereo, c.m_marker);
        // Compared for equality, unlike the type change: a structure bit here would be an error.
        EXPECT_EQ(Focus().GetModified(), CHANGE_STEREO);
        EXPECT_TRUE(HasResults());
        EXPECT_EQ(page.ReverseButton()->isEnabled(), c.m_reverseEnabled);
    }
}

TEST_F(CPropertyBondLevelTest, ChoosingWhatIsShownChangesAndMarksNothing)
{
    ASSERT_NE(m_pBond, nullptr);
    m_pBond->m_stereo = kUp;
    CPropertyBondLevel& page = Show();
    ClearModified();
    GiveResults();
    const int updates = m_window.m_mainWindowUpdates;
    // Both choices repeat the stored values, yet activated is still emitted, so the page itself
    // has to compare before it writes.
    Choose(page.TypeCombo(), kSingle);
    Choose(page.StereoCombo(), kUp);
    EXPECT_EQ(m_pBond->m_bondType, kSingle);
    EXPECT_EQ(m_pBond->m_stereo, kUp);
    EXPECT_EQ(Focus().GetModified(), 0u);
    EXPECT_TRUE(HasResults());
    EXPECT_EQ(m_window.m_mainWindowUpdates, updates);
}

TEST_F(CPropertyBondLevelTest, ReversingSwapsTheAtomsAndKeepsResults)
{
    ASSERT_NE(m_pBond, nullptr);
    m_pBond->m_stereo = kDown;
    CEntity* pFirst = m_pBond->FirstParent();
    CEntity* pSecond = m_pBond->SecondParent();
    CPropertyBondLevel& page = Show();
    ClearModified();
    GiveResults();
    page.ReverseButton()->click();
    EXPECT_EQ(m_pBond->FirstParent(), pSecond);
    EXPECT_EQ(m_pBond->SecondParent(), pFirst);
    // The marker stays as it was; only the order of the two atoms changes.
    EXPECT_EQ(m_pBond->m_stereo, kDown);
    EXPECT_EQ(Focus().GetModified(), CHANGE_STEREO);
    EXPECT_TRUE(HasResults());
}

TEST_F(CPropertyBondLevelTest, ALockedDocumentDisablesOnlyTheType)
{
    ASSERT_NE(m_pBond, nullptr);
    m_pBond->m_stereo = kUp;
    // Set before the page is shown, because the enabled states are worked out on showing.
    CQuorSession::CurrentDocument()->m_readOnly = 1;
    CPropertyBondLevel& page = Show();
    EXPECT_FALSE(page.TypeCombo()->isEnabled());
    EXPECT_TRUE(page.StereoCombo()->isEnabled());
    EXPECT_TRUE(page.ReverseButton()->isEnabled());
}

TEST_F(CPropertyBondLevelTest, WithoutOnePickedBondNothingChanges)
{
    ASSERT_NE(m_pBond, nullptr);
    CPropertyBondLevel& page = Show();
    // The page was filled for one bond, but now two links are picked, so its handlers have to
    // check the picks when they run.
    Focus().SetPicks({m_pBond, Focus().m_geometry.m_links.back().get()});
    ClearModified();
    Choose(page.TypeCombo(), kDouble);
    Choose(page.StereoCombo(), kUp);
    // Called directly because the bond has no marker: the button is disabled, and click() on a
    // disabled button does nothing.
    page.reverseClicked();
    EXPECT_EQ(m_pBond->m_bondType, kSingle);
    EXPECT_EQ(m_pBond->m_stereo, 0);
    EXPECT_EQ(Focus().GetModified(), 0u);
}

} // namespace
