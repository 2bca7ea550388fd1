// The mode bar inside the main window: the parts that need the window (the
// animation timer, the generated lists and the ligand extraction).
#include "gui/window/AnimateBar.h"

#include "MainWindowFixture.h"
#include "core/model/Center.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/window/MainWindow.h"
#include "gui/window/StatusBar.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>

namespace {

// The constructor creates the window, so m_pWindow is already set when a test body calls Bar(),
// which dereferences it without a check.
class CAnimateBarWindowTest : public CMainWindowFixture
{
protected:
    CAnimateBarWindowTest() { Window(); }

    // Makes a document of count waters and passes its state on to the window, so the bar is up to
    // date before a test presses its buttons.
    CQuorDoc* Waters(int count)
    {
        CQuorDoc* pDocument = WaterDocument(count);
        pDocument->UpdateMainWindow();
        return pDocument;
    }

    CAnimateBar& Bar() { return *m_pWindow->AnimateBar(); }
};

TEST_F(CAnimateBarWindowTest, TheBarSitsInTheBottomToolBarOnTheInfoPage)
{
    ASSERT_NE(m_pWindow->AnimateBar(), nullptr);
    // Either place will do: nested at some depth in the tool bar, or held directly by the main
    // window.
    EXPECT_TRUE(m_pWindow->AnimateToolBar()->isAncestorOf(m_pWindow->AnimateBar()) ||
                m_pWindow->AnimateBar()->parentWidget() == m_pWindow.get());
    EXPECT_EQ(Bar().Pages()->currentIndex(), CAnimateBar::kInfoPage);
    EXPECT_EQ(Bar().Pages()->count(), CAnimateBar::kPageCount);
}

TEST_F(CAnimateBarWindowTest, PlayRestartsTheAnimationTimer)
{
    CQuorDoc* pDocument = Waters(3);
    // The timer is stopped first, so finding it active afterwards can only be the work of
    // PlayClicked.
    m_pWindow->StopAnimationTimer();
    Bar().PlayClicked();
    EXPECT_EQ(pDocument->m_animating, 1);
    EXPECT_TRUE(m_pWindow->AnimateTimer()->isActive());
}

TEST_F(CAnimateBarWindowTest, CancellingGenerateAListMakesNothing)
{
    Waters(1);
    CQueuedAnswers answers;
    // Type 8 belongs to the fold button and type 14 to the tautomer button. Each round queues one
    // Cancel, so two questions are on record when the loop ends.
    for (int type : {8, 14}) {
        SCOPED_TRACE(type);
        answers.Queue("Cancel");
        Bar().Status().m_type = type;
        if (type == 8)
            Bar().FoldGenerateClicked();
        else
            Bar().TautomerGenerateClicked();
        EXPECT_EQ(m_session.Count(), 1);
        ASSERT_FALSE(answers.Asked().empty());
        EXPECT_EQ(answers.Asked().back().m_text, "Generate a List?\n");
    }
    // Another page's type asks nothing.
    Bar().Status().m_type = 2;
    // With type 2 set, both handlers must return before asking. No answer is queued for them, and
    // the count stays at the two questions from the loop.
    Bar().FoldGenerateClicked();
    Bar().TautomerGenerateClicked();
    EXPECT_EQ(answers.Asked().size(), 2u);
}

TEST_F(CAnimateBarWindowTest, ConfirmedGenerateAListMakesANewDocument)
{
    Waters(1);
    CQueuedAnswers answers;
    answers.Queue("OK");
    Bar().Status().m_type = 8;
    Bar().FoldGenerateClicked();
    ASSERT_EQ(m_session.Count(), 2);
    EXPECT_EQ(m_session.CurrentDocument()->MoleculeCount(), 1); // no folds: the copy alone
}

// Eight amide groups: 255 tautomers besides the molecule itself, more than
// a generated list holds.
TEST_F(CAnimateBarWindowTest, AListOfManyTautomersStopsAtTwoHundredWithAMessage)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pMolecule = pDocument->NewMolecule(-1, "octaamide", true);
    // Each of the eight amides has two forms, which gives 2^8 = 256 combinations. One of them is
    // the molecule as written here, leaving 255.
    ASSERT_EQ(pMolecule->ReadSmiles("CC(=O)NCC(=O)NCC(=O)NCC(=O)NCC(=O)NCC(=O)NCC(=O)NCC(=O)NC", ""),
              "");
    ASSERT_LE(pMolecule->NumberOfAtoms(), 100);
    pDocument->UpdateMainWindow();
    m_pWindow->UpdateStatus();
    EXPECT_EQ(m_pWindow->StatusBar()->TautomerText(), "Tautomer");

    m_pWindow->TautomersTriggered();
    pDocument->UpdateMainWindow();
    ASSERT_EQ(Bar().Status().m_type, 14);
    CQueuedAnswers answers;
    // The first OK confirms the generation and the second closes the message about the limit. The
    // questions are checked in that order below.
    answers.Queue("OK");
    answers.Queue("OK");
    Bar().TautomerGenerateClicked();
    ASSERT_EQ(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[1].m_text, "Number of molecules limited to 200.\n");
    ASSERT_NE(CQuorSession::CurrentDocument(), pDocument);
    EXPECT_EQ(CQuorSession::CurrentDocument()->MoleculeCount(), 200);
}

TEST_F(CAnimateBarWindowTest, ExtractWithoutSelectedLigandsSaysSoAndOpensNoDialog)
{
    Waters(1);
    CQueuedAnswers answers;
    answers.Queue("OK");
    Bar().PharmaExtractClicked();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "No Ligands Selected.\n");
}

TEST_F(CAnimateBarWindowTest, CancellingTheExtractionOptionsChangesNothing)
{
    Waters(1);
    CMolecule* pFocus = m_session.CurrentDocument()->GetFocus();
    // One picked atom gets the command past the "No Ligands Selected." message of the test before,
    // so the options dialog really opens.
    ASSERT_EQ(pFocus->SetPicks(std::vector<CEntity*>{pFocus->GetAtom(0)}), 1);
    // A value set beforehand shows whether the rejected dialog wrote its own choice over the
    // preference.
    GetPreferences().m_pharmaOptions = 0x10;
    CQueuedAnswers answers;
    answers.QueueAction([](QDialog& dialog) { dialog.reject(); });
    Bar().PharmaExtractClicked();
    EXPECT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(GetPreferences().m_pharmaOptions, 0x10u);
    EXPECT_EQ(m_session.Count(), 1);
    // The preference in memory and the stored setting are separate, so the cancel is checked in
    // both. The key must not even be created.
    EXPECT_FALSE(QSettings("korvell", "Quorvat").contains("PharmaOptions"));
}

} // namespace
