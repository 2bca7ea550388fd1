// The tool commands, the builder panel's coupling with the building tools and
// the Model menu's styles, options and switches, in a whole main window.
#include "gui/window/MainWindow.h"

#include "MainWindowFixture.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/molecule/Molecule.h"
#include "core/render/ColorTable.h"
#include "core/storage/Preferences.h"
#include "core/storage/StandInCalls.h"
#include "core/tools/TautomerEnumerator.h"
#include "gui/builderpanel/BuildPanel.h"
#include "gui/builderpanel/BuildPanelFragment3D.h"
#include "gui/databases/DatabasesPanel.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/preferences/ColorPanel.h"

#include <QAction>
#include <QSettings>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <algorithm>

namespace {

// A carbon atom with two of its four hydrogens and no features yet.
const char* const kMethyleneXyz = "3\nmethylene\nC 0 0 0\nH 1.09 0 0\nH -0.36 1.03 0\n";

// The constructor calls Window(), so m_pWindow can be used from the first line of a test, but the
// window is not shown. Tests that depend on a panel being visible, or on mouse presses and
// painting, call ShowWindow first, because in Qt a child widget does not count as visible while
// its parent is hidden.
class CMainWindowToolsTest : public CMainWindowFixture
{
protected:
    CMainWindowToolsTest() { Window(); }

    CQuorDoc* Document(const std::vector<const char*>& texts) { return XyzDocument(texts); }

    // The wait lets the platform really expose the window before a test goes on to click or read
    // pixels. The ASSERT returns from a void function, so it could not stand in the constructor.
    void ShowWindow()
    {
        m_pWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pWindow.get()));
    }
};

using Slot = void (CMainWindow::*)();

// One tool command and the mode it must leave on the focus molecule. The mode is compared as a
// whole, so a leftover bit of another tool fails the row. The type has to hold more than 32 bits,
// since the last row uses 0x100000000.
struct CToolCase
{
    const char* m_name;
    Slot m_slot;
    ToolMode m_bit;
};

// The rows run in this order on one document, so a row also checks that its command cleared the
// bit of the row before. A new tool command needs a row here to be covered.
const CToolCase kToolCases[] = {
    {"View", &CMainWindow::ViewTriggered, 0x1000000},
    {"Add", &CMainWindow::AddTriggered, 0x2000000},
    {"Delete", &CMainWindow::DeleteTriggered, 0x4000000},
    {"Bond", &CMainWindow::BondTriggered, 0x8000000},
    {"Break", &CMainWindow::BreakTriggered, 0x10000000},
    {"Distance", &CMainWindow::DistanceTriggered, 0x80},
    {"Angle", &CMainWindow::AngleTriggered, 0x100},
    {"Dihedral", &CMainWindow::DihedralTriggered, 0x200},
    {"ConstrainDistance", &CMainWindow::ConstrainDistanceTriggered, 0x400},
    {"ConstrainAngle", &CMainWindow::ConstrainAngleTriggered, 0x800},
    {"ConstrainDihedral", &CMainWindow::ConstrainDihedralTriggered, 0x1000},
    {"DefinePoint", &CMainWindow::DefinePointTriggered, 0x2000},
    {"DefinePlane", &CMainWindow::DefinePlaneTriggered, 0x4000},
    {"Freeze", &CMainWindow::FreezeTriggered, 0x20000},
    {"Align", &CMainWindow::AlignTriggered, 0x100000},
    {"Conformer", &CMainWindow::ConformerTriggered, 0x200000},
    {"Similarity", &CMainWindow::SimilarityTriggered, 0x400000},
    {"Reaction", &CMainWindow::ReactionTriggered, 0x800000},
    {"Ligands", &CMainWindow::LigandsTriggered, 0x40000000},
    {"Tautomers", &CMainWindow::TautomersTriggered, 0x80000000},
    {"Databases", &CMainWindow::DatabasesTriggered, 0x10},
    {"DefineCFD", &CMainWindow::DefineCFDTriggered, 0x100000000},
};

TEST_F(CMainWindowToolsTest, EachToolSetsItsOwnBitOnTheFocusMolecule)
{
    CQuorDoc* pDocument = Document({kWaterXyz, kWaterXyz});
    CMolecule* pOther = pDocument->GetMolecule(1);
    // The mode is not reset between rows. After View has set 0x1000000, Add must give 0x2000000
    // alone and not the sum 0x3000000.
    for (const CToolCase& c : kToolCases) {
        SCOPED_TRACE(c.m_name);
        (m_pWindow.get()->*c.m_slot)();
        EXPECT_EQ(pDocument->GetFocus()->GetMode(), c.m_bit);
        // The second molecule never has the focus here, so a command that wrote its mode to the
        // whole document would show up in this check.
        EXPECT_EQ(pOther->GetMode(), MODE_VIEW);
        EXPECT_EQ(pDocument->m_animating, 0);
    }
}

TEST_F(CMainWindowToolsTest, AnyToolChangeDropsThePicksAndTheUndoCopy)
{
    CQuorDoc* pDocument = Document({kWaterXyz});
    CMolecule* pFocus = pDocument->GetFocus();
    m_pWindow->DistanceTriggered();
    // Distance is already the current tool when the first round starts, so both rounds choose the
    // tool that is set. A shortcut that returned early when the mode does not change would leave
    // the picks and the undo copy in place and fail here.
    for (int round = 0; round < 2; ++round) { // the same tool again
        SCOPED_TRACE(round);
        pFocus->SaveGeometry();
        pFocus->SetPicks({pFocus->GetAtom(0)});
        // This and the next check prove that there is something to drop. Without them the
        // expectations after the command could pass on a molecule that had neither picks nor a
        // saved geometry.
        ASSERT_EQ(pFocus->NumberOfPicks(), 1);
        ASSERT_TRUE(pDocument->CanUndo());
        m_pWindow->DistanceTriggered();
        EXPECT_FALSE(pDocument->CanUndo());
        EXPECT_FALSE(m_pWindow->Action(CMainWindow::kUndo)->isEnabled());
        EXPECT_EQ(pFocus->NumberOfPicks(), 0);
    }
}

TEST_F(CMainWindowToolsTest, ToolsWhoseNeedIsUnmetDoNothingAtAll)
{
    // Without a document every tool that needs one, or a focus molecule,
    // returns before the menus are refreshed, which would disable Undo.
    const Slot needy[] = {&CMainWindow::AddTriggered,       &CMainWindow::AlignTriggered,
                          &CMainWindow::ConformerTriggered, &CMainWindow::SimilarityTriggered,
                          &CMainWindow::LigandsTriggered,   &CMainWindow::TautomersTriggered};
    // The Undo action serves as a marker for a menu refresh: it is enabled by hand, and a refresh
    // without a document turns it off again.
    QAction* pUndo = m_pWindow->Action(CMainWindow::kUndo);
    for (const Slot slot : needy) {
        // Enabled anew for each slot, so that one slot which does refresh the menus cannot spoil
        // the result of those after it.
        pUndo->setEnabled(true);
        (m_pWindow.get()->*slot)();
        EXPECT_TRUE(pUndo->isEnabled());
    }
    EXPECT_FALSE(m_pWindow->IsBuildPanelVisible());
    // The counter-check: this command does reach the refresh, which shows that the marker would
    // have noticed one above.
    m_pWindow->DistanceTriggered(); // needs nothing: refreshes the menus
    EXPECT_FALSE(pUndo->isEnabled());
}

TEST_F(CMainWindowToolsTest, AddRefreshesTheBuilderPageOnlyWhenTheBuilderWasHidden)
{
    ShowWindow();
    CQuorDoc* pDocument = Document({kWaterXyz});
    CBuildPanel* pPanel = m_pWindow->BuildPanel();
    auto* pStack = pPanel->findChild<QStackedWidget*>();
    ASSERT_NE(pStack, nullptr);
    // An extra page stands in for whatever the user had open. If the stack leaves it, the builder
    // page was refreshed; if it stays, no refresh took place.
    auto* pOtherPage = new QWidget(pStack);
    pStack->addWidget(pOtherPage);
    pStack->setCurrentWidget(pOtherPage);

    m_pWindow->AddTriggered();
    EXPECT_TRUE(m_pWindow->IsBuildPanelVisible());
    EXPECT_EQ(pStack->currentWidget(), pPanel->Preview());
    EXPECT_EQ(pDocument->GetMode(), MODE_ADD);

    // The builder is still visible from the first Add, so the second one must leave the chosen
    // page alone.
    pStack->setCurrentWidget(pOtherPage);
    m_pWindow->AddTriggered();
    EXPECT_EQ(pStack->currentWidget(), pOtherPage);
}

TEST_F(CMainWindowToolsTest, ClosingTheBuilderLeavesOnlyTheBuildingTools)
{
    ShowWindow();
    CQuorDoc* pDocument = Document({kWaterXyz});
    m_pWindow->AddTriggered();
    // Bond is chosen while the builder is open and has to keep it open, as the next check shows.
    // Closing the panel then returns Bond, a building tool, to View.
    m_pWindow->BondTriggered();
    ASSERT_TRUE(m_pWindow->IsBuildPanelVisible());
    m_pWindow->BuildPanel()->close();
    EXPECT_EQ(pDocument->GetMode(), MODE_VIEW);

    m_pWindow->AddTriggered();
    // The mode is set on the document directly, without the window's Distance command. That gives
    // an open builder together with a tool that is not a building tool, and closing the panel must
    // then keep the tool.
    pDocument->SetMode(MODE_DISTANCE);
    ASSERT_TRUE(m_pWindow->IsBuildPanelVisible());
    m_pWindow->BuildPanel()->close();
    EXPECT_EQ(pDocument->GetMode(), MODE_DISTANCE);
}

TEST_F(CMainWindowToolsTest, ViewHidesTheBuilderAndClickingTheBuilderChoosesAdd)
{
    ShowWindow();
    CQuorDoc* pDocument = Document({kWaterXyz});
    m_pWindow->AddTriggered();
    m_pWindow->ViewTriggered();
    EXPECT_FALSE(m_pWindow->IsBuildPanelVisible());
    EXPECT_EQ(pDocument->GetMode(), MODE_VIEW);

    m_pWindow->BuildPanel()->show(); // shown by the user: Add
    EXPECT_EQ(pDocument->GetMode(), MODE_ADD);
    // Moves away from Add first, so that the Add seen after the click can only come from the
    // click.
    pDocument->SetMode(MODE_DELETE);
    m_pWindow->BuildPanelClicked();
    EXPECT_EQ(pDocument->GetMode(), MODE_ADD);
}

TEST_F(CMainWindowToolsTest, PressingTheBuilderPreviewPointsTheOpenColourEditorAtIt)
{
    ShowWindow();
    m_pWindow->AddTriggered();
    CBuildPanelFragment3D* pPreview = m_pWindow->BuildPanel()->Fragment3D();
    // This press comes before the colour editor is opened and must have no later effect: the
    // editor still starts with target 0. The same press repeated with the editor open changes the
    // target.
    QTest::mousePress(pPreview, Qt::LeftButton);
    QTest::mouseRelease(pPreview, Qt::LeftButton);
    m_pWindow->ColorsTriggered();
    auto* pColors = m_pWindow->findChild<CColorPanel*>();
    ASSERT_NE(pColors, nullptr);
    ASSERT_TRUE(pColors->isVisible());
    EXPECT_EQ(pColors->ColorTarget(), 0u);
    QTest::mousePress(pPreview, Qt::LeftButton);
    QTest::mouseRelease(pPreview, Qt::LeftButton);
    EXPECT_EQ(pColors->ColorTarget(), 0x20000000u);
    EXPECT_EQ(pColors->TargetColorName(), "Custom Builder");
    // Hidden again here: a colour panel still shown reports its hiding to a
    // main window that is already being destroyed.
    m_pWindow->ColorsTriggered();
}

TEST_F(CMainWindowToolsTest, MovingAColourSliderRepaintsTheBuilderPreview)
{
    ShowWindow();
    m_pWindow->ShowBuildPanel();
    // the substituent tab shows the 3-D preview, empty without a row: all
    // background
    m_pWindow->BuildPanel()->TabBar()->setCurrentIndex(4);
    CBuildPanelFragment3D* pPreview = m_pWindow->BuildPanel()->Fragment3D();
    ASSERT_TRUE(pPreview->isVisible());
    m_pWindow->ColorsTriggered();
    auto* pColors = m_pWindow->findChild<CColorPanel*>();
    ASSERT_NE(pColors, nullptr);
    QTest::mousePress(pPreview, Qt::LeftButton);
    QTest::mouseRelease(pPreview, Qt::LeftButton);
    // The sliders act on the current target, so without this the test might move the colour of
    // another entry and wait in vain for the preview.
    ASSERT_EQ(pColors->ColorTarget(), 0x20000000u);
    CColorEntry* pEntry = g_colorTable.FindByName("Custom Builder");
    // The colour table is global to the process. The old value is kept here and written back at
    // the end, so that later tests find the colour as it was.
    const uint32_t before = pEntry->m_color;
    // The green of the preview's last picture, read without drawing it again:
    // the buffer it was drawn in, which the software rasteriser's swap leaves
    // as it was.
    auto shownGreen = [pPreview] {
        // Pixels can only be read while the preview's own context is current.
        pPreview->makeCurrent();
        QOpenGLExtraFunctions* pGL = QOpenGLContext::currentContext()->extraFunctions();
        pGL->glReadBuffer(GL_BACK);
        GLubyte rgba[4] = {0, 0, 0, 0};
        // One pixel close to the lower left corner, where OpenGL has its origin. The preview is
        // empty, so this pixel shows the background colour.
        pGL->glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        pPreview->doneCurrent();
        return static_cast<int>(rgba[1]);
    };
    // Runs the event loop for a while so that pending paints are done, and the next line then
    // confirms that the picture shows the old colour.
    QTest::qWait(200);
    ASSERT_EQ(shownGreen(), static_cast<int>((before >> 8) & 0xFF));
    // Green sits in bits 8 to 15 of the colour. Flipping its top bit gives a value that stays
    // within 0 to 255 and differs from the old one by 128: 0x00 becomes 0x80 and 0xFF becomes
    // 0x7F. The repaint therefore cannot be mistaken for the old picture.
    const int green = static_cast<int>(((before >> 8) & 0xFF) ^ 0x80);
    pColors->Slider(1)->setValue(green);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownGreen() == green; }, 3000));
    pEntry->m_color = before;
    m_pWindow->ColorsTriggered();
}

TEST_F(CMainWindowToolsTest, ViewClosesADocumentOfOneEmptyMoleculeUnlessTheSaveIsCancelled)
{
    struct Case
    {
        // Used only to name the failing case in the trace.
        const char* m_name;
        bool m_empty;
        bool m_changed;
        const char* m_answer; // to the save question; null when none is asked
        bool m_closed;
    };
    const Case cases[] = {{"unchanged", true, false, nullptr, true},
                          {"discarded", true, true, "Discard", true},
                          {"cancelled", true, true, "Cancel", false},
                          {"not empty", false, true, nullptr, false}};
    ShowWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        CQuorDoc* pDocument = c.m_empty ? m_session.NewDocument() : Document({kWaterXyz});
        m_pWindow->AddTriggered();
        ASSERT_TRUE(m_pWindow->IsBuildPanelVisible());
        // Clears the modified flags of the document and its molecule, which the steps above may
        // have set, so that m_changed alone decides whether the save question is due.
        pDocument->m_modified = 0;
        pDocument->GetFocus()->ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
        ASSERT_EQ(pDocument->GetModified(), 0u);
        pDocument->m_changed = c.m_changed;
        CQueuedAnswers answers;
        if (c.m_answer != nullptr)
            answers.Queue(c.m_answer);

        m_pWindow->ViewTriggered();
        // The last case is changed as well but expects no question, because a document with atoms
        // is not closed by View at all.
        EXPECT_EQ(answers.Asked().size(), c.m_answer != nullptr ? 1u : 0u);
        EXPECT_FALSE(m_pWindow->IsBuildPanelVisible());
        if (c.m_closed) {
            EXPECT_EQ(CQuorSession::DocumentCount(), 0);
            EXPECT_EQ(CQuorSession::CurrentDocument(), nullptr);
        } else {
            ASSERT_EQ(CQuorSession::CurrentDocument(), pDocument);
            EXPECT_EQ(pDocument->GetMode(), MODE_VIEW);
        }
        // A cancelled or non-empty case leaves its document open. It has to go before the next
        // case, which may expect a document count of 0.
        CloseAllDiscarding(m_session);
    }
}

TEST_F(CMainWindowToolsTest, ShowingTheBuilderWithoutADocumentMakesANewOneInAdd)
{
    ShowWindow();
    ASSERT_EQ(CQuorSession::CurrentDocument(), nullptr);
    // The panel is shown directly, without the Add command, so the new document must come from the
    // window's reaction to the panel appearing.
    m_pWindow->BuildPanel()->show();
    ASSERT_EQ(CQuorSession::DocumentCount(), 1);
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    ASSERT_NE(pDocument, nullptr);
    EXPECT_EQ(pDocument->MoleculeCount(), 1);
    EXPECT_EQ(pDocument->GetMode(), MODE_ADD);
    EXPECT_TRUE(m_pWindow->IsBuildPanelVisible());
}

TEST_F(CMainWindowToolsTest, AStyleReplacesThePreviousOneHideIncluded)
{
    CQuorDoc* pDocument = Document({kWaterXyz});
    CMolecule* pFocus = pDocument->GetFocus();
    m_pWindow->HideTriggered();
    EXPECT_NE(pFocus->TestModelBits(0x20, 0), 0u);
    m_pWindow->TubeTriggered();
    // The mask covers several style bits, among them the 0x20 that Hide set. Equality with 0x4
    // proves both that Tube is on and that the others in the mask are off.
    EXPECT_EQ(pFocus->TestModelBits(0x0F40003F, 0), 0x4u);
    m_pWindow->SchematicTriggered();
    EXPECT_EQ(pFocus->TestModelBits(0x0F40003F, 0), 0x1000000u);
}

TEST_F(CMainWindowToolsTest, OptionsUnderGlobalModelFollowTheFocusMolecule)
{
    // Hydrogens shown before and after on the focus molecule A and on B.
    struct Case
    {
        int m_global;
        bool m_aBefore, m_bBefore, m_aAfter, m_bAfter;
    };
    // In the first row A is on and B is off. A toggles to off, and B takes A's new value and stays
    // off; had B toggled by itself, it would have come on. With the global switch at 0, as in the
    // fourth row, only A changes and B stays on.
    const Case cases[] = {{1, true, false, false, false},
                          {1, true, true, false, false},
                          {1, false, false, true, true},
                          {0, true, true, false, true},
                          {0, true, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.m_global << c.m_aBefore << c.m_bBefore);
        CQuorDoc* pDocument = Document({kWaterXyz, kWaterXyz});
        pDocument->m_globalModel = c.m_global;
        CMolecule* pA = pDocument->GetMolecule(0);
        CMolecule* pB = pDocument->GetMolecule(1);
        // Both molecules get the bit set or cleared explicitly, so the result does not depend on
        // the options a new molecule starts with.
        for (auto [pMolecule, on] : {std::pair{pA, c.m_aBefore}, std::pair{pB, c.m_bBefore}}) {
            if (on)
                pMolecule->AddModelBits(0x40, 0);
            else
                pMolecule->ClearModelBits(0x40, 0);
        }
        m_pWindow->HydrogensTriggered();
        EXPECT_EQ(pA->TestModelBits(0x40, 0) != 0, c.m_aAfter);
        EXPECT_EQ(pB->TestModelBits(0x40, 0) != 0, c.m_bAfter);
        CloseAllDiscarding(m_session);
    }
}

TEST_F(CMainWindowToolsTest, HighWordOptionsToggleTheirOwnBit)
{
    CQuorDoc* pDocument = Document({kWaterXyz});
    CMolecule* pFocus = pDocument->GetFocus();
    const std::pair<Slot, uint64_t> options[] = {
        {&CMainWindow::LabelsTriggered, 0x80},
        {&CMainWindow::RibbonsTriggered, 0x400000000},
        {&CMainWindow::HydrogenBondsTriggered, 0x2000000000000},
        {&CMainWindow::CFDTriggered, 0x40000000000000}};
    for (const auto& [slot, bit] : options) {
        SCOPED_TRACE(bit);
        // Full masks for both words read the whole 64-bit value. Comparing with before ^ bit
        // checks that the option's bit changed and that no other did, whichever state it started
        // in. The ribbon bit 0x400000000, for example, is bit 34 and so lies in the high word.
        const uint64_t before = pFocus->TestModelBits(0xFFFFFFFFu, 0xFFFFFFFFu);
        (m_pWindow.get()->*slot)();
        EXPECT_EQ(pFocus->TestModelBits(0xFFFFFFFFu, 0xFFFFFFFFu), before ^ bit);
    }
}

TEST_F(CMainWindowToolsTest, SwitchesInvertAndMarkTheDocumentWithoutTouchingMolecules)
{
    CQuorDoc* pDocument = Document({kWaterXyz, kWaterXyz});
    // Taken from the molecule without the focus, the one to which a global model would carry
    // options.
    const uint64_t before = pDocument->GetMolecule(1)->TestModelBits(0xFFFFFFFFu, 0xFFFFFFFFu);
    m_pWindow->GlobalModelsTriggered();
    EXPECT_EQ(pDocument->m_globalModel, 0);
    EXPECT_NE(pDocument->m_modified & 0x20, 0u);
    EXPECT_FALSE(m_pWindow->Action(CMainWindow::kGlobalModel)->isChecked());
    // Cleared so that the next check shows the Coupled switch marking the document by itself, not
    // the mark left by the switch before.
    pDocument->m_modified = 0;
    m_pWindow->CoupledTriggered();
    EXPECT_EQ(pDocument->m_coupled, 0);
    EXPECT_NE(pDocument->m_modified & 0x20, 0u);
    m_pWindow->GlobalModelsTriggered();
    EXPECT_EQ(pDocument->m_globalModel, 1);
    // Switching the global model back on must not by itself copy the focus molecule's options to
    // the others.
    EXPECT_EQ(pDocument->GetMolecule(1)->TestModelBits(0xFFFFFFFFu, 0xFFFFFFFFu), before);
}

TEST_F(CMainWindowToolsTest, SetTorsionsAsksForDefaultFoldsOfUnsetFolds)
{
    CQuorDoc* pDocument = Document({kWaterXyz});
    pDocument->NewMolecule(-1, "", true); // empty: its folds are unset
    CQueuedAnswers answers; // the builder library's complaint is not shown
    m_pWindow->ConformerTriggered();
    // Without a builder library the folds stay unset, the tool is set anyway.
    EXPECT_EQ(pDocument->GetFocus()->GetFoldStatus(), 1);
    EXPECT_EQ(pDocument->GetMode(), MODE_CONFORMER);
}

TEST_F(CMainWindowToolsTest, AlignAndSimilarityPrepareFeaturesUnlessComparingStructures)
{
    struct Case
    {
        Slot m_slot;
        // A pointer to member lets one loop set either the align or the similarity option.
        uint32_t CPreferences::*m_option;
        uint32_t m_value;
        bool m_grows;
    };
    const Case cases[] = {
        {&CMainWindow::AlignTriggered, &CPreferences::m_alignOptions, 0x8, true},
        {&CMainWindow::AlignTriggered, &CPreferences::m_alignOptions, 0x4, false},
        {&CMainWindow::SimilarityTriggered, &CPreferences::m_similarityOptions, 0x8, true},
        {&CMainWindow::SimilarityTriggered, &CPreferences::m_similarityOptions, 0x4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_value);
        // Has to be set before the command, which reads the option when it runs.
        GetPreferences().*c.m_option = c.m_value;
        CQuorDoc* pDocument = Document({kMethyleneXyz});
        (m_pWindow.get()->*c.m_slot)();
        // The methylene starts with three atoms and its carbon lacks two hydrogens, so preparing
        // it must leave more than three. With the option at 0x4 the count stays at three.
        EXPECT_EQ(pDocument->GetFocus()->NumberOfAtoms() > 3, c.m_grows);
        CloseAllDiscarding(m_session);
    }
}

TEST_F(CMainWindowToolsTest, TautomersRestartTheEnumeratorFromTheFocusMolecule)
{
    // Water has three atoms and hydroxyl two, so a start fragment of two atoms proves that the
    // focus molecule was used and not the first one.
    CQuorDoc* pDocument = Document({kWaterXyz, "2\nhydroxyl\nO 0 0 0\nH 0.96 0 0\n"});
    pDocument->SetFocusIndex(1);
    m_pWindow->TautomersTriggered();
    ASSERT_NE(g_tautomerEnumerator.StartFragment(), nullptr);
    EXPECT_EQ(g_tautomerEnumerator.StartFragment()->m_atoms.size(), 2u);
    EXPECT_EQ(g_tautomerEnumerator.Position(), 0u);
}

TEST_F(CMainWindowToolsTest, DatabasesShowsItsPanelAndItsClosingReturnsToView)
{
    ShowWindow();
    CQuorDoc* pDocument = Document({kWaterXyz});
    m_pWindow->DatabasesTriggered();
    CDatabasesPanel* pPanel = m_pWindow->DatabasesPanel(false);
    ASSERT_NE(pPanel, nullptr);
    EXPECT_TRUE(pPanel->isVisible());
    EXPECT_EQ(pDocument->GetMode(), MODE_DATABASES);
    // Only the signal is sent and the panel itself is not closed, so this tests the window's
    // connection to it.
    emit pPanel->closed();
    EXPECT_EQ(pDocument->GetMode(), MODE_VIEW);
}

TEST_F(CMainWindowToolsTest, ConfigureRunsTheDialogFilledFromTheDocument)
{
    Document({kWaterXyz});
    CQueuedAnswers answers;
    // An answer is queued before the command whose dialog will use it. The count of 2 at the end
    // shows that the dialog ran both times, after a rejection too.
    answers.Queue("reject");
    m_pWindow->ConfigureTriggered();
    answers.Queue("accept");
    m_pWindow->ConfigureTriggered();
    EXPECT_EQ(answers.Asked().size(), 2u);
}

} // namespace
