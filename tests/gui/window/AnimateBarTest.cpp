/*
 * Drives the animation bar as a widget of its own and checks both what it shows and what it does
 * to the current document. The bar works from a status record: its type selects the page, and its
 * other fields fill the label, value and buttons. Tests either write a record and refresh, or set
 * the record's mode and type by hand and call a click or edit handler directly, then look at the
 * widgets or the focus molecule. Handlers find the molecule through the global session, so a test
 * makes its document before it calls them. Preferences and settings are kept apart for each test.
 */
#include "gui/window/AnimateBar.h"

#include "../document/DocumentFixtures.h"
#include "GuiTestSupport.h"
#include "PreferencesGuard.h"
#include "core/builder/FragmentLibrary.h"
#include "core/calcsettings/Calculations.h"
#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/Link.h"
#include "core/model/ToolModes.h"
#include "core/molecule/Molecule.h"
#include "core/storage/EntityClass.h"
#include "core/surfaces/Surface.h"
#include "core/tools/TautomerEnumerator.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/preferences/SpreadsheetWidget.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>

#include <cmath>
#include <cstdlib>

namespace {

// The bar is a plain widget: it runs on the offscreen platform, chosen before
// the test program makes its application.
const bool kOffscreen = setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0;

// A word of two tool bits names no tool, so the focus molecule has no status
// operation for it and the bar keeps the record a test wrote.
constexpr ToolMode kNoPromptMode = MODE_DISTANCE | MODE_ANGLE;
// Every bit of a modification word, used to clear all marks before a step whose own marks are to
// be seen.
constexpr uint32_t kAll = 0xFFFFFFFFu;

// Icons cannot be compared with each other, so both are rendered at one size and compared pixel by
// pixel.
QImage IconImage(const QIcon& icon)
{
    return icon.pixmap(28, 28).toImage();
}

// What a test writes into the bar's record before a refresh.
struct CRecord
{
    // The tests fill this struct by position, as in {11, label, value, true}, so the fields must
    // keep their order; those left out take the defaults here.
    int m_type = 2;
    std::string m_label;
    std::string m_value;
    bool m_readOnly = false;
    bool m_locked = false;
    bool m_disabled = false;
    std::string m_formula;
    // The entity class of the constraint that the lock makes, such as QV_DISTANCE_CONSTRAINT; 0
    // when the record is not about one.
    uint64_t m_target = 0;
    int m_index = 0;
};

class CAnimateBarTest : public ::testing::Test
{
protected:
    CAnimateBarTest()
    {
        EXPECT_TRUE(kOffscreen);
        QCoreApplication::setOrganizationName("Korvellation");
        QCoreApplication::setApplicationName("QuorvatTest");
        // Sends settings in the native format to the guard's own folder, so that the tests neither
        // read nor change those of the user.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_config.Path()));
        // The members, the bar among them, are already built when this runs, so the bar's
        // constructor cannot rely on the session set here.
        g_pSession = &m_session;
    }
    ~CAnimateBarTest() override
    {
        CloseAllDiscarding(m_session);
        g_pSession = nullptr;
        // The fragment library is one object shared by the whole program; an insert flag left on
        // would carry over into the next test.
        CFragmentLibrary::Instance().m_insert = false;
    }

    // A document of waters (O, H1, H2 with their two bonds), the first in focus.
    CQuorDoc* Waters(int count)
    {
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        for (int i = 0; i < count; ++i) {
            CMolecule* pMolecule = pDocument->NewMolecule(-1, "", i == 0);
            ReadXyz(*pMolecule, kWaterXyz);
            // Bonds are worked out from the distances only if reading the text left none, so that
            // each water ends up with its two bonds once.
            if (pMolecule->m_geometry.m_links.empty())
                (void)pMolecule->ConnectByDistance();
        }
        return pDocument;
    }

    CMolecule* Focus() const { return CQuorSession::CurrentDocument()->GetFocus(); }

    // The record the bar shows after a refresh in a mode without a prompt.
    void Show(const CRecord& record)
    {
        // The mode is set on the focus molecule, so a document with one must exist before this is
        // called.
        Focus()->m_mode = kNoPromptMode;
        CStatusMessage& status = m_bar.Status();
        status.m_type = record.m_type;
        status.m_info = record.m_label;
        status.m_value = record.m_value;
        status.m_readOnly = record.m_readOnly ? 1 : 0;
        status.m_locked = record.m_locked ? 1 : 0;
        status.m_lockDisabled = record.m_disabled ? 1 : 0;
        status.m_formula = record.m_formula;
        status.m_constraintClass = record.m_target;
        status.m_index = record.m_index;
        m_bar.UpdateBar();
    }

    // Atoms count from 0, so in a water 0 is the oxygen and 1 and 2 are the hydrogens. A failed
    // assertion here ends this helper only, not the test that called it.
    void PickAtoms(std::initializer_list<int> atoms)
    {
        std::vector<CEntity*> picks;
        for (int atom : atoms)
            picks.push_back(Focus()->GetAtom(atom));
        ASSERT_EQ(Focus()->SetPicks(picks), static_cast<int>(picks.size()));
    }

    double Distance(int a, int b) const
    {
        double p[3];
        double q[3];
        Focus()->GetAtomPosition(a, p);
        Focus()->GetAtomPosition(b, q);
        return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
    }

    int CurrentPage() const { return m_bar.Pages()->currentIndex(); }

    // Members are destroyed in reverse order: the bar goes first, then the session, and the
    // settings folder last, after everything that may still use it.
    CConfigHomeGuard m_config;
    CPreferencesGuard m_preferences;
    CQuorSession m_session;
    CAnimateBar m_bar{nullptr};
};

// ---- animation controls ----

TEST_F(CAnimateBarTest, WithoutADocumentTheControlsRestAndTheInfoPageShowsTheBanner)
{
    m_bar.UpdateBar();
    const auto& controls = m_bar.AnimateControls();
    EXPECT_EQ(IconImage(controls.m_pPlay->icon()),
              IconImage(QIcon(":/images/animate_play_32.png")));
    EXPECT_FALSE(controls.m_pPlay->isEnabled());
    EXPECT_FALSE(controls.m_pSlider->isEnabled());
    EXPECT_FALSE(controls.m_pStepBackward->isEnabled());
    EXPECT_FALSE(controls.m_pStepForward->isEnabled());
    EXPECT_EQ(controls.m_pSlider->value(), 0);
    EXPECT_EQ(CurrentPage(), CAnimateBar::kInfoPage);
    EXPECT_EQ(m_bar.InfoLabel()->text(), CAnimateBar::BannerLine());
    EXPECT_TRUE(CAnimateBar::BannerLine().startsWith("Quorvat"));
}

TEST_F(CAnimateBarTest, OneMoleculeDisablesTheControlsButThePlayIconFollowsTheAnimation)
{
    CQuorDoc* pDocument = Waters(1);
    // A single molecule leaves nothing to step to, so the controls stay disabled even while the
    // document counts as animating; only the icon shows that state.
    pDocument->m_animating = 1;
    m_bar.UpdateBar();
    const auto& controls = m_bar.AnimateControls();
    EXPECT_EQ(IconImage(controls.m_pPlay->icon()),
              IconImage(QIcon(":/images/animate_pause_32.png")));
    EXPECT_FALSE(controls.m_pPlay->isEnabled());
    EXPECT_FALSE(controls.m_pSlider->isEnabled());
    EXPECT_FALSE(controls.m_pStepForward->isEnabled());
}

TEST_F(CAnimateBarTest, FiveMoleculesRunTheSliderAndTheKeyboardFocusLeavesADisabledStep)
{
    CQuorDoc* pDocument = Waters(5);
    const auto& controls = m_bar.AnimateControls();
    m_bar.show();
    m_bar.activateWindow();
    // Keyboard focus can only be given to a widget in a shown, active window, so the events that
    // make it so are handled first.
    QApplication::processEvents();
    m_bar.UpdateBar();
    // At the first molecule the refresh has disabled this button, and a disabled widget cannot
    // take the focus. It is enabled by hand so that the next refresh disables it while it holds
    // the focus.
    controls.m_pStepBackward->setEnabled(true);
    controls.m_pStepBackward->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(controls.m_pStepBackward->hasFocus());
    m_bar.UpdateBar();
    EXPECT_EQ(controls.m_pSlider->minimum(), 0);
    // Slider positions are molecule indices, so five molecules give 0 to 4.
    EXPECT_EQ(controls.m_pSlider->maximum(), 4);
    EXPECT_EQ(controls.m_pSlider->value(), 0);
    EXPECT_TRUE(controls.m_pPlay->isEnabled());
    EXPECT_FALSE(controls.m_pStepBackward->isEnabled());
    EXPECT_TRUE(controls.m_pStepForward->isEnabled());
    EXPECT_TRUE(controls.m_pStepForward->hasFocus());

    // The mirror case: at the last molecule the forward button, which now has the focus, is
    // disabled and must hand it back to the other step.
    pDocument->SetFocusIndex(4);
    m_bar.UpdateBar();
    EXPECT_TRUE(controls.m_pStepBackward->hasFocus());
    EXPECT_FALSE(controls.m_pStepForward->isEnabled());
    m_bar.StepForwardClicked(); // no wrap-around at the end
    EXPECT_EQ(pDocument->FocusIndex(), 4);
    pDocument->m_animating = 1;
    // A step moves the focus by one, from 4 to 3, and also stops a running animation.
    m_bar.StepBackwardClicked();
    EXPECT_EQ(pDocument->FocusIndex(), 3);
    EXPECT_EQ(pDocument->m_animating, 0);
}

TEST_F(CAnimateBarTest, PressingTheSliderStopsAndMovingItFocusesThatMolecule)
{
    CQuorDoc* pDocument = Waters(5);
    m_bar.UpdateBar();
    pDocument->m_animating = 1;
    // Pressing alone stops the animation but must not move the focus; only a new slider value does
    // that.
    m_bar.SliderPressed();
    EXPECT_EQ(pDocument->m_animating, 0);
    EXPECT_EQ(pDocument->FocusIndex(), 0);
    pDocument->m_animating = 1;
    m_bar.AnimateControls().m_pSlider->setValue(3);
    EXPECT_EQ(pDocument->FocusIndex(), 3);
    EXPECT_EQ(pDocument->m_animating, 0);
}

TEST_F(CAnimateBarTest, ARefreshOverAShrunkDocumentLeavesTheFocusWhereItIs)
{
    CQuorDoc* pDocument = Waters(5);
    pDocument->SetFocusIndex(4);
    m_bar.UpdateBar();
    pDocument->SetFocusIndex(0);
    // Deleting from the end, indices 4, 3 and 2, keeps the remaining indices valid and leaves the
    // focus at 0.
    for (int i = 0; i < 3; ++i)
        pDocument->DeleteMolecule(4 - i, false);
    ASSERT_EQ(pDocument->MoleculeCount(), 2);
    ASSERT_EQ(pDocument->FocusIndex(), 0);
    pDocument->m_animating = 1;
    // The slider still stands at 4 while the document now allows 1 at most. Lowering a slider's
    // maximum below its value makes Qt move the value and report a change; taken for a user's
    // move, that would shift the focus and stop the animation.
    m_bar.UpdateBar();
    EXPECT_EQ(pDocument->FocusIndex(), 0);
    EXPECT_EQ(pDocument->m_animating, 1); // no user moved the slider
    EXPECT_EQ(m_bar.AnimateControls().m_pSlider->value(), 0);
}

TEST_F(CAnimateBarTest, PlayTogglesTheDocumentsAnimation)
{
    CQuorDoc* pDocument = Waters(3);
    // The handler flips the flag on the document, so a second click undoes the first.
    m_bar.PlayClicked();
    EXPECT_EQ(pDocument->m_animating, 1);
    m_bar.UpdateBar();
    EXPECT_EQ(IconImage(m_bar.AnimateControls().m_pPlay->icon()),
              IconImage(QIcon(":/images/animate_pause_32.png")));
    m_bar.PlayClicked();
    EXPECT_EQ(pDocument->m_animating, 0);
}

// ---- pages and the two rules ----

TEST_F(CAnimateBarTest, EveryTypeShowsItsPageAndTypesWithoutAPageKeepTheShownOne)
{
    Waters(1);
    struct Case
    {
        int m_type;
        int m_page;
    };
    const Case cases[] = {{1, CAnimateBar::kValuePage},       {2, CAnimateBar::kInfoPage},
                          {3, CAnimateBar::kConstraintPage},  {4, CAnimateBar::kMinimizePage},
                          {5, CAnimateBar::kGraphicsPage},    {6, CAnimateBar::kGraphicsPage},
                          {7, CAnimateBar::kReactionPage},    {8, CAnimateBar::kFoldPage},
                          {9, CAnimateBar::kAddFragmentPage}, {10, CAnimateBar::kAlignPage},
                          {11, CAnimateBar::kPostPage},       {12, CAnimateBar::kFreezePage},
                          {13, CAnimateBar::kPharmaPage},     {14, CAnimateBar::kTautomerPage},
                          {15, CAnimateBar::kSimilarityPage}};
    for (const Case& c : cases) {
        if (c.m_type == 4)
            continue; // the minimiser's page shows itself
        SCOPED_TRACE(c.m_type);
        Show({c.m_type, "Label"});
        EXPECT_EQ(CurrentPage(), c.m_page);
        // Types 0 and 16 lie just outside the range that has pages. The bar must then keep the
        // page it shows rather than fall back to the information page.
        Show({0, "Label"});
        EXPECT_EQ(CurrentPage(), c.m_page);
        Show({16, "Label"});
        EXPECT_EQ(CurrentPage(), c.m_page);
    }
}

TEST_F(CAnimateBarTest, ARefreshOfAnUnchangedStateSetsNoTextAndNoPage)
{
    Waters(2);
    for (int type : {1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15}) {
        SCOPED_TRACE(type);
        Show({type, "Distance(O1,H2)", "0.960", false, true});
        // The counter goes up with each text or page the bar sets. Setting a line edit's text
        // moves its cursor and drops its selection, so a refresh that repeated the same text would
        // disturb somebody who is typing.
        const long sets = m_bar.TextAndPageSets();
        m_bar.UpdateBar();
        m_bar.UpdateBar();
        EXPECT_EQ(m_bar.TextAndPageSets(), sets);
    }
}

TEST_F(CAnimateBarTest, ValuePageShowsTheLabelWithItsEqualsSign)
{
    Waters(1);
    // The record's label comes without an equals sign; the page adds it together with the spaces.
    Show({1, "Charge(O1)", "-0.80 Electrons", true});
    EXPECT_EQ(m_bar.ValuePage().m_pLabel->text(), "Charge(O1) = ");
    EXPECT_EQ(m_bar.ValuePage().m_pEdit->text(), "-0.80 Electrons");
    EXPECT_TRUE(m_bar.ValuePage().m_pEdit->isReadOnly());
}

TEST_F(CAnimateBarTest, AReadOnlyDocumentMakesEveryValueReadOnlyAndEveryLockUnavailable)
{
    CQuorDoc* pDocument = Waters(1);
    // The document's flag outweighs the record: both records below say the value may be edited,
    // yet the fields must be read-only and the post and lock buttons disabled.
    pDocument->m_readOnly = 1;
    Show({11, "Distance(O1,H2)", "0.960", false});
    EXPECT_TRUE(m_bar.PostPage().m_pEdit->isReadOnly());
    EXPECT_FALSE(m_bar.PostPage().m_pPost->isEnabled());
    Show({3, "Constraint(O1,H2) = ", "0.960", false, true, false});
    EXPECT_TRUE(m_bar.ConstraintPage().m_pEdit->isReadOnly());
    EXPECT_FALSE(m_bar.ConstraintPage().m_pLock->isEnabled());
    EXPECT_FALSE(m_bar.ConstraintPage().m_pPost->isEnabled());
}

// ---- Post page ----

TEST_F(CAnimateBarTest, PostPageShowsTheMeasurementAndItsPostButton)
{
    Waters(1);
    Show({11, "Distance(O1,H2)", "0.960", false, false, false, "=@distance(O1,H2)"});
    const auto& page = m_bar.PostPage();
    EXPECT_EQ(page.m_pLabel->text(), "Distance(O1,H2) = ");
    EXPECT_EQ(page.m_pPost->toolTip(), "Post Distance(O1,H2) to Spreadsheet");
    EXPECT_EQ(page.m_pEdit->text(), "0.960");
    EXPECT_FALSE(page.m_pEdit->isReadOnly());
    EXPECT_TRUE(page.m_pPost->isEnabled());
    // A measurement whose places are still open has no value and no formula, so the field is
    // disabled as well as read-only and there is nothing to post. The page reference stays valid,
    // as the same widgets are reused.
    Show({11, "Distance( , )", "", true});
    EXPECT_TRUE(page.m_pEdit->isReadOnly());
    EXPECT_FALSE(page.m_pEdit->isEnabled());
    EXPECT_FALSE(page.m_pPost->isEnabled());
}

TEST_F(CAnimateBarTest, PostEntriesAreTrimmedAndTheShownValueAppliesNothing)
{
    Waters(1);
    PickAtoms({0, 1});
    const double start = Distance(0, 1);
    // The record is written without a refresh, so the handler works from exactly these fields: the
    // mode says what the entry changes, and the type says which page it came from.
    CStatusMessage& status = m_bar.Status();
    status.m_mode = MODE_DISTANCE;
    status.m_type = 11;
    status.m_readOnly = 0;
    status.m_value = "1.25";
    QLineEdit* pEdit = m_bar.PostPage().m_pEdit;

    pEdit->setText("1.25"); // the shown value again
    // Leaving the field without a change must not move atoms: the record says 1.25 while the real
    // distance differs, and that distance has to stay.
    m_bar.PostEditFinished();
    EXPECT_NEAR(Distance(0, 1), start, 1e-9);

    // The blanks are cut off before the entry is compared, stored and applied, so the record holds
    // 1.5 without them.
    pEdit->setText("  1.5 ");
    m_bar.PostEditFinished();
    EXPECT_EQ(status.m_value, "1.5");
    EXPECT_NEAR(Distance(0, 1), 1.5, 1e-6);

    status.m_readOnly = 1;
    // With the record read-only the entry is ignored, and the distance stays at the 1.5 set
    // before.
    pEdit->setText("2.0");
    m_bar.PostEditFinished();
    EXPECT_NEAR(Distance(0, 1), 1.5, 1e-6);
}

TEST_F(CAnimateBarTest, AnEditedValueWithItsUnitReachesTheDistance)
{
    Waters(1);
    PickAtoms({0, 1});
    CStatusMessage& status = m_bar.Status();
    status.m_mode = MODE_DISTANCE;
    status.m_type = 11;
    status.m_readOnly = false;
    // The record keeps text as Latin-1, where the unit is the single byte C5, while the line edit
    // holds Unicode. The entry has to be converted back on its way to the record, and the number
    // in front of the unit becomes the distance.
    status.m_value = "0.960 \xC5";
    QLineEdit* pEdit = m_bar.PostPage().m_pEdit;
    pEdit->setText(QString::fromUtf8("1.5 \u00C5"));
    m_bar.PostEditFinished();
    EXPECT_EQ(status.m_value, "1.5 \xC5");
    EXPECT_NEAR(Distance(0, 1), 1.5, 1e-9);
}

TEST_F(CAnimateBarTest, PostingAddsAColumnNamedByTheLabelToEverySpreadsheetView)
{
    CQuorDoc* pDocument = Waters(2);
    CSpreadsheetWidget first(pDocument);
    CSpreadsheetWidget second(pDocument);
    pDocument->AddSpreadsheetView(&first);
    pDocument->AddSpreadsheetView(&second);
    // A reference to the live list, so its count grows as columns are posted.
    const CCellList& titles = pDocument->m_sheet.m_titles;
    CStatusMessage& status = m_bar.Status();
    struct Case
    {
        int m_type;
        std::string m_label;
        std::string m_formula;
        std::string m_column;
    };
    // The column is named by the label without its trailing equals sign: "Constraint( , ) = "
    // becomes "Constraint( , )". The formula becomes the rule of that column.
    const Case cases[] = {{11, "Distance(O1,H2)", "=@distance(O1,H2)", "Distance(O1,H2)"},
                          {3, "Constraint( , ) = ", "=@constraint(c1)", "Constraint( , )"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_label);
        status.m_type = c.m_type;
        status.m_info = c.m_label;
        status.m_formula = c.m_formula;
        const int before = titles.Count();
        // Each post button acts only on its own page.
        if (c.m_type == 11)
            m_bar.ConstraintPostClicked();
        else
            m_bar.PostPostClicked();
        EXPECT_EQ(titles.Count(), before);
        if (c.m_type == 11)
            m_bar.PostPostClicked();
        else
            m_bar.ConstraintPostClicked();
        ASSERT_EQ(titles.Count(), before + 1);
        // Titles count from 0, so the old count is the index of the new one, while the width is
        // asked for at the new count. If there were 2 titles before, the new one is title 2 and
        // its width is that of column 3.
        EXPECT_STREQ(titles.GetKey(before), c.m_column.c_str());
        EXPECT_STREQ(titles.FindRule(c.m_column), c.m_formula.c_str());
        EXPECT_EQ(first.ColumnWidth(titles.Count()), 120);
        EXPECT_EQ(second.ColumnWidth(titles.Count()), 120);
    }
    // The document holds plain pointers to these local widgets and lives longer than they do, so
    // they are taken off its list before they go out of scope.
    pDocument->RemoveSpreadsheetView(&first);
    pDocument->RemoveSpreadsheetView(&second);
}

// ---- Constraint page ----

class CConstraintLockTest : public CAnimateBarTest
{
protected:
    void SetUp() override
    {
        Waters(1);
        PickAtoms({0, 1});
        m_bar.show();
        m_bar.activateWindow();
        QApplication::processEvents();
        Show({3, "Constraint(O1,H2) = ", "1.1 x", false, false, false, "=@constraint(c1)",
              QV_DISTANCE_CONSTRAINT});
        // The record's mode is set only after the refresh in Show. The focus molecule stays in the
        // mode without a prompt, while the lock handler reads the mode from the record.
        m_bar.Status().m_mode = MODE_CONSTRAIN_DISTANCE;
    }
    bool HasConstraint() const
    {
        // Any distance constraint of the focus molecule counts, whichever atoms it joins.
        for (const auto& pConstraint : Focus()->m_geometry.m_constraints) {
            if (pConstraint->IsClass(QV_DISTANCE_CONSTRAINT))
                return true;
        }
        return false;
    }
};

TEST_F(CConstraintLockTest, TheLockMakesTheConstraintAndASecondClickRemovesIt)
{
    const auto& page = m_bar.ConstraintPage();
    EXPECT_EQ(page.m_pLabel->text(), "Constraint(O1,H2) = ");
    // The tooltip takes the label as it stands, with its equals sign and final blank, hence the
    // two blanks before "to".
    EXPECT_EQ(page.m_pPost->toolTip(), "Post Constraint(O1,H2) =  to Spreadsheet");
    EXPECT_EQ(page.m_pEdit->text(), ""); // the value shows only while locked
    EXPECT_FALSE(page.m_pEdit->isEnabled());
    EXPECT_TRUE(page.m_pLock->isEnabled());

    m_bar.ConstraintLockClicked();
    ASSERT_TRUE(HasConstraint());
    EXPECT_EQ(IconImage(page.m_pLock->icon()), IconImage(QIcon(":/images/lock_on_32.png")));
    // The shown value was "1.1 x"; the number is read from its start and the rest is ignored.
    EXPECT_NEAR(Focus()->m_geometry.m_constraints.back()->m_value, 1.1, 1e-12);
    // No prompt refills the record in this mode, so the test writes the locked state itself before
    // it refreshes the page.
    m_bar.Status().m_locked = 1;
    m_bar.Status().m_value = "1.1 x";
    m_bar.Status().m_mode = kNoPromptMode;
    m_bar.UpdateBar();
    EXPECT_EQ(page.m_pEdit->text(), "1.1 x");
    EXPECT_TRUE(page.m_pEdit->isEnabled());

    // With the record marked as locked, the same button now takes the constraint away.
    m_bar.ConstraintLockClicked();
    EXPECT_FALSE(HasConstraint());
}

TEST_F(CConstraintLockTest, TheLockPutsTheCursorIntoTheSelectedValue)
{
    m_bar.ConstraintLockClicked();
    m_bar.Status().m_mode = kNoPromptMode;
    m_bar.UpdateBar();
    m_bar.ConstraintLockClicked(); // unlocked again, nothing selected
    // The record is put back to unlocked by hand, so that the next click locks again and has to
    // select the value anew.
    m_bar.Status().m_locked = 0;
    m_bar.ConstraintLockClicked();
    const QLineEdit* pEdit = m_bar.ConstraintPage().m_pEdit;
    // Locking moves the keyboard focus into the value and selects all of it, so that typing
    // replaces it. This needs the active window that SetUp prepared.
    EXPECT_TRUE(pEdit->hasFocus());
    EXPECT_EQ(pEdit->selectedText(), pEdit->text());
}

TEST_F(CConstraintLockTest, ADisabledLockIgnoresTheButtonAndAnEmptyEntry)
{
    // A disabled lock has to hold for both ways of toggling it: the button, and an entry that is
    // empty once its blanks are cut off.
    m_bar.Status().m_lockDisabled = 1;
    m_bar.ConstraintLockClicked();
    EXPECT_FALSE(HasConstraint());
    m_bar.ConstraintPage().m_pEdit->setText("   ");
    m_bar.ConstraintEditFinished();
    EXPECT_FALSE(HasConstraint());
}

TEST_F(CConstraintLockTest, AnEmptyEntryTogglesTheLock)
{
    // An entry of blanks alone is trimmed to nothing and then acts like a click on the lock, so
    // here it makes the constraint.
    m_bar.ConstraintPage().m_pEdit->setText("  ");
    m_bar.ConstraintEditFinished();
    EXPECT_TRUE(HasConstraint());
}

TEST_F(CConstraintLockTest, TheLockActsOnlyOnTheConstraintPage)
{
    // Everything else in the record still describes a distance constraint, so the type alone must
    // stop the lock.
    m_bar.Status().m_type = 11;
    m_bar.ConstraintLockClicked();
    EXPECT_FALSE(HasConstraint());
}

// ---- Fold page ----

TEST_F(CAnimateBarTest, FoldLabelCountsTheConformersOfTheBondsFolds)
{
    Waters(1);
    auto& links = Focus()->m_geometry.m_links;
    ASSERT_EQ(links.size(), 2u);
    // The number of conformers is the product of the folds over the bonds: 3 * 4 = 12. The value
    // field shows only the fold in the record.
    links[0]->m_fold = 3;
    links[1]->m_fold = 4;
    Show({8, "Fold(O1-H2) = ", "3", false});
    EXPECT_EQ(m_bar.FoldPage().m_pLabel->text(), "Conformers = 12, Fold(O1-H2) = ");
    EXPECT_EQ(m_bar.FoldPage().m_pEdit->text(), "3");
    EXPECT_EQ(CurrentPage(), CAnimateBar::kFoldPage);
}

TEST_F(CAnimateBarTest, FoldEntriesReachThePickedBond)
{
    Waters(1);
    CLink* pBond = Focus()->m_geometry.m_links[0].get();
    ASSERT_EQ(Focus()->SetPicks({pBond}), 1);
    CStatusMessage& status = m_bar.Status();
    status.m_mode = MODE_CONFORMER;
    status.m_type = 8;
    status.m_readOnly = 0;
    status.m_constraintClass = 0;
    m_bar.FoldPage().m_pEdit->setText(" 3 ");
    m_bar.FoldEditFinished();
    // The entry is trimmed and goes to the picked bond; the later entry of 5 meets a read-only
    // record and leaves the fold at 3.
    EXPECT_EQ(pBond->Fold(), 3);
    status.m_readOnly = 1;
    m_bar.FoldPage().m_pEdit->setText("5");
    m_bar.FoldEditFinished();
    EXPECT_EQ(pBond->Fold(), 3);
}

// ---- Graphics page ----

TEST_F(CAnimateBarTest, PickedSurfaceAndSliceShowTheirStyleAndTakeTheChosenOne)
{
    Waters(1);
    CMolecule* pFocus = Focus();
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CSurface* pSurface = pFocus->m_graphics.AddRequest("DENSITY", "density1", identity);
    CSurface* pSlice =
        pFocus->m_graphics.AddRequest("SLICE=plane PROPERTY=density dependent", "slice1", identity);
    ASSERT_TRUE(pSurface != nullptr && pSlice != nullptr);
    ASSERT_TRUE(pSlice->IsClass(QV_SLICE));
    pSurface->m_style = 4;
    pSlice->m_style = 5;
    // In this mode the refresh fills in the record itself from the picked object: type 5 for a
    // surface and type 6 for a slice.
    pFocus->m_mode = MODE_VIEW;
    const QComboBox* pCombo = m_bar.GraphicsPage().m_pCombo;

    ASSERT_EQ(pFocus->SetPicks({pSurface}), 1);
    m_bar.UpdateBar();
    ASSERT_EQ(m_bar.Status().m_type, 5);
    EXPECT_EQ(CurrentPage(), CAnimateBar::kGraphicsPage);
    EXPECT_EQ(pCombo->currentText(), "Transparent");
    // The list differs with the class of the picked object, so the same index means different
    // styles: entry 0 gives style 1 on a surface but style 3 on a slice.
    m_bar.GraphicsComboActivated(0); // Dots
    EXPECT_EQ(pSurface->m_style, 1);

    ASSERT_EQ(pFocus->SetPicks({pSlice}), 1);
    m_bar.UpdateBar();
    ASSERT_EQ(m_bar.Status().m_type, 6);
    EXPECT_EQ(pCombo->currentText(), "Contours");
    m_bar.GraphicsComboActivated(0); // Solid
    EXPECT_EQ(pSlice->m_style, 3);

    // Another mode, or a picked object of the other class, changes nothing.
    m_bar.Status().m_mode = MODE_VIEW | MODE_ADD;
    m_bar.GraphicsComboActivated(1);
    EXPECT_EQ(pSlice->m_style, 3);
    m_bar.Status().m_mode = MODE_VIEW;
    // The record now speaks of a surface while a slice is picked, so the chosen entry must not
    // reach the slice.
    m_bar.Status().m_type = 5;
    m_bar.GraphicsComboActivated(1);
    EXPECT_EQ(pSlice->m_style, 3);
}

// ---- Freeze, Insert, Tautomer, Similarity, Reaction, Pharma pages ----

TEST_F(CAnimateBarTest, FreezeButtonsFreezeAllTheHeavyAtomsOrNone)
{
    Waters(1);
    // Reads the flags afresh at each call, in atom order: oxygen first, then the two hydrogens.
    auto frozen = [this] {
        std::vector<int> flags;
        for (int i = 0; i < Focus()->NumberOfAtoms(); ++i)
            flags.push_back(Focus()->GetAtom(i)->m_frozen != 0 ? 1 : 0);
        return flags;
    };
    m_bar.FreezeAllClicked();
    EXPECT_EQ(frozen(), (std::vector<int>{1, 1, 1}));
    m_bar.FreezeNoneClicked();
    EXPECT_EQ(frozen(), (std::vector<int>{0, 0, 0}));
    // This comes after all atoms have been released, so the single flag on the oxygen cannot be
    // left over from freezing them all.
    m_bar.FreezeHeavyClicked();
    EXPECT_EQ(frozen(), (std::vector<int>{1, 0, 0}));
}

TEST_F(CAnimateBarTest, InsertSwitchesTheBuilderOnlyOnTheAddPage)
{
    Waters(1);
    QAction* pInsert = m_bar.AddFragmentPage().m_pInsert;
    m_bar.Status().m_type = 2;
    // The click switches the button's own check state on any page, but the builder's flag must not
    // follow while another page is showing.
    m_bar.AddFragmentPage().m_pInsertButton->click();
    ASSERT_TRUE(pInsert->isChecked());
    EXPECT_FALSE(CFragmentLibrary::Instance().m_insert);

    Focus()->m_mode = MODE_ADD;
    m_bar.UpdateBar();
    ASSERT_EQ(m_bar.Status().m_type, 9);
    EXPECT_FALSE(pInsert->isChecked()); // the page shows the builder's flag
    m_bar.AddFragmentPage().m_pInsertButton->click();
    EXPECT_TRUE(CFragmentLibrary::Instance().m_insert);
    m_bar.UpdateBar();
    // With inserting switched on, the prompt in the record asks for a location.
    EXPECT_EQ(m_bar.Status().m_text, "Select location.");
}

TEST_F(CAnimateBarTest, ATautomerStepThatKeepsThePositionMarksNothing)
{
    Waters(1);
    TautomerEnumerator().Start(Focus()->m_geometry);
    // Earlier changes have marked the molecule, so all marks are cleared; bit 1 found later can
    // only come from the steps.
    Focus()->ClearModified(kAll, kAll);
    Focus()->m_mode = MODE_TAUTOMERS;
    m_bar.UpdateBar();
    ASSERT_EQ(CurrentPage(), CAnimateBar::kTautomerPage);
    EXPECT_EQ(m_bar.TautomerPage().m_pLabel->text(), "Tautomers ");
    // Neither step leads to another position, so the geometry is not rebuilt and must not count as
    // changed.
    m_bar.TautomerStepForwardClicked();
    m_bar.TautomerStepBackwardClicked();
    EXPECT_EQ(Focus()->GetModified() & 1, 0u);
    EXPECT_EQ(Focus()->NumberOfAtoms(), 3);
}

// The enumerator started on one molecule; the focus moves to another: a step
// builds the new molecule's tautomer, not the old one's.
TEST_F(CAnimateBarTest, AfterTheFocusChangesAStepBuildsTheNewMoleculesTautomer)
{
    CQuorDoc* pDocument = Waters(1);
    // The enumerator is shared, not kept for each molecule, so after this it still holds the water
    // when the urea takes the focus.
    TautomerEnumerator().Start(Focus()->m_geometry);
    CMolecule* pUrea = pDocument->NewMolecule(-1, "urea", true);
    ASSERT_EQ(pUrea->ReadSmiles("NC(N)=O", ""), "");
    ASSERT_EQ(Focus(), pUrea);
    const int atoms = pUrea->NumberOfAtoms();
    Focus()->ClearModified(kAll, kAll);
    Focus()->m_mode = MODE_TAUTOMERS;
    m_bar.UpdateBar();
    m_bar.TautomerStepForwardClicked();
    // A tautomer moves hydrogens but keeps the number of atoms. Had the water's structure been
    // built instead, the count would have dropped to 3.
    EXPECT_EQ(Focus()->NumberOfAtoms(), atoms);
    EXPECT_NE(Focus()->GetModified() & 1, 0u);
    // A position other than 0 shows that the step moved on from the start of the new molecule's
    // tautomers.
    EXPECT_NE(TautomerEnumerator().Position(), 0u);
}

TEST_F(CAnimateBarTest, ChoosingFeaturesPerceivesThemAndSavesOnlyTheAlignWord)
{
    Waters(1);
    QSettings settings("korvell", "Quorvat");
    // Both keys are removed first, so a key found later was written by this test. Each sync brings
    // the file and this object into step before the object is asked.
    settings.remove("Align");
    settings.remove("Similarity");
    settings.sync();
    CPreferences& preferences = GetPreferences();

    Focus()->m_mode = MODE_SIMILARITY;
    m_bar.UpdateBar();
    m_bar.SimilarityComboActivated(1);
    // The choice is kept in the two bits under mask 0xC; entry 1 stores 8 there, and the other
    // bits of the word are left out of the comparison.
    EXPECT_EQ(preferences.m_similarityOptions & 0xC, 8u);
    EXPECT_TRUE(Focus()->m_geometry.m_hasFeatures);
    settings.sync();
    EXPECT_FALSE(settings.contains("Similarity"));

    Focus()->m_mode = MODE_ALIGN;
    m_bar.UpdateBar();
    m_bar.AlignComboActivated(1);
    EXPECT_EQ(preferences.m_alignOptions & 0xC, 8u);
    settings.sync();
    EXPECT_TRUE(settings.contains("Align"));

    // The wrong tool changes nothing.
    m_bar.SimilarityComboActivated(0);
    EXPECT_EQ(preferences.m_similarityOptions & 0xC, 8u);
}

TEST_F(CAnimateBarTest, AlignActsOnlyOnTheAlignPage)
{
    Waters(2);
    // Records the messages the program raises and answers them from a queue, so no dialog waits
    // for a user.
    CQueuedAnswers answers;
    m_bar.Status().m_type = 2;
    m_bar.AlignByClicked();
    EXPECT_TRUE(answers.Asked().empty());
    // Without the symmetry library the alignment says so.
    answers.Queue("OK");
    m_bar.Status().m_type = 10;
    m_bar.AlignByClicked();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_NE(answers.Asked()[0].m_text.find("KVSym"), std::string::npos);
}

TEST_F(CAnimateBarTest, ReactionSearchLeavesATransitionStateOptimisation)
{
    Waters(1);
    CCalculations settings;
    settings.SetKeywordLine("OPT B3LYP 6-31G* FREQ");
    Focus()->SetCalculations(settings, 0, 0);
    // Without the conformer library of a support directory the guess says so.
    CQueuedAnswers answers;
    answers.Queue("OK");
    m_bar.ReactionSearchClicked();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_NE(answers.Asked()[0].m_text.find("KVaux"), std::string::npos);
    CCalculations after;
    Focus()->GetCalculations(after);
    // The blanks around each keyword matter: " OPT " does not match inside " TSOPT ", so the
    // checks can tell the new keyword from the old one. The method must survive the exchange.
    EXPECT_NE(after.KeywordLine().find(" TSOPT "), std::string::npos) << after.KeywordLine();
    EXPECT_NE(after.KeywordLine().find(" B3LYP "), std::string::npos);
    EXPECT_EQ(after.KeywordLine().find(" OPT "), std::string::npos);
}

TEST_F(CAnimateBarTest, SelectAllLigandsWithoutLigandsLeavesNoPicks)
{
    Waters(1);
    // One atom is picked beforehand, so the count of 0 shows that the old pick was cleared even
    // though there was no ligand to replace it.
    PickAtoms({0});
    m_bar.PharmaSelectAllClicked();
    EXPECT_EQ(Focus()->NumberOfPicks(), 0);
}

} // namespace
