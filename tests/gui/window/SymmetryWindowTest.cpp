// The point group in the status bar and the Align command, end to end with
// our symmetry library in the support directory: the alignment runs on the
// dialog's worker thread and the test waits for the dialog to finish.
#include "gui/window/MainWindow.h"

#include "MainWindowFixture.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "gui/document/QuorDoc.h"
#include "gui/window/StatusBar.h"
#include "util/MatrixMath.h"

#include <QDialog>
#include <QEventLoop>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// XYZ text: the number of atoms, a title line, then one line per atom with its element and
// coordinates.
const char* const kWater = "3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n";
const char* const kAmmonia = "4\nammonia\nN 0 0 0.1\nH 0.94 0 -0.27\nH -0.47 0.8141 -0.27\n"
                             "H -0.47 -0.8141 -0.27\n";
const char* const kMethane = "5\nmethane\nC 0 0 0\nH 0.629 0.629 0.629\nH 0.629 -0.629 -0.629\n"
                             "H -0.629 0.629 -0.629\nH -0.629 -0.629 0.629\n";
// The water above, turned by 0.9 rad about z and shifted.
const char* const kMovedWater = "3\nmoved water\n"
                                "O 1.0 -2.0 3.1173\n"
                                "H 0.406865 -1.529317 2.5308\n"
                                "H 1.593135 -2.470683 2.5308\n";

// Blocks in a nested event loop, so that the dialog and its worker can go on, until the dialog
// emits finished. The dialog must not have finished before the call, or nothing would end the
// loop.
void WaitUntilFinished(QDialog& dialog)
{
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

class CSymmetryWindowTest : public CMainWindowFixture
{
protected:
    CSymmetryWindowTest() : CMainWindowFixture(QUORVAT_SUPPORT_DIR) {}
};

} // namespace

TEST_F(CSymmetryWindowTest, TheStatusBarShowsTheFocusMoleculesPointGroup)
{
    struct Case
    {
        const char* m_xyz;
        const char* m_group;
    };
    const Case cases[] = {{kWater, "C2v"}, {kAmmonia, "C3v"}, {kMethane, "Td"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_group);
        XyzDocument({c.m_xyz});
        Window().UpdateStatus();
        EXPECT_EQ(Window().StatusBar()->SymmetryText(), c.m_group);
        // Closes the document without keeping its changes, so the next case starts with an empty
        // session and its own molecule in focus.
        CloseAllDiscarding(m_session);
    }
}

TEST_F(CSymmetryWindowTest, AlignPlacesTheMatchingMoleculeAndClearsTheOthersScore)
{
    GetPreferences().m_alignOptions = 0x4; // by atoms
    // The second molecule is the first one turned and shifted: the hydrogen at y 0.7572 goes to x
    // = 1 - 0.7572 * sin(0.9) = 0.406865. Methane has other atoms and must not match.
    CQuorDoc* pDocument = XyzDocument({kWater, kMovedWater, kMethane});
    CMolecule* pFocus = pDocument->GetFocus();
    // A view away from the default, so the comparison on screen cannot pass just because both
    // molecules kept their initial views.
    pFocus->m_translation = {0.5, 0.0, -10.0};
    CMolecule* pMoved = pDocument->GetMolecule(1);
    CMolecule* pMethane = pDocument->GetMolecule(2);
    // A score left from before: methane does not match this time, so the run has to remove it.
    pMethane->m_rules.SetOrRemoveRule("Align Scores", "=0.50");
    double methaneView[16];
    pMethane->GetViewMatrix(methaneView);

    CQueuedAnswers answers;
    // The first answer serves the alignment dialog and only waits for it to finish; the second
    // closes the message with the result. Their order must follow the order in which the two
    // appear.
    answers.QueueAction([](QDialog& dialog) { WaitUntilFinished(dialog); });
    answers.Queue("OK");
    pDocument->AlignMolecules();
    ASSERT_EQ(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[1].m_text, "1 molecules aligned to " + pFocus->GetPath() + "\n");

    ASSERT_NE(pMoved->m_rules.FindRule("Align Scores"), nullptr);
    // The full score, since the two waters have the same shape up to rounding.
    EXPECT_STREQ(pMoved->m_rules.FindRule("Align Scores"), "=1.00");
    EXPECT_EQ(pMethane->m_rules.FindRule("Align Scores"), nullptr);
    double view[16];
    pMethane->GetViewMatrix(view);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(view[i], methaneView[i]) << i;

    // The moved water now shows where the focus molecule shows.
    double focusView[16];
    pFocus->GetViewMatrix(focusView);
    pMoved->GetViewMatrix(view);
    // Each atom goes through its own molecule's view matrix, so what is compared is the place on
    // screen and not the stored coordinates. The tolerance leaves room for the rounded coordinates
    // in the texts above.
    for (int atom = 0; atom < 3; ++atom) {
        double p[3];
        double q[3];
        pMoved->GetAtomPosition(atom, p);
        pFocus->GetAtomPosition(atom, q);
        double onScreen[3];
        double focusOnScreen[3];
        transformPoint4d(p, view, onScreen);
        transformPoint4d(q, focusView, focusOnScreen);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(onScreen[k], focusOnScreen[k], 1e-5) << atom << " " << k;
    }
    EXPECT_FALSE(pDocument->IsLocked());
}

// With no align mode chosen the dialog still runs and the closing message still comes, but a
// molecule that would match is left alone and loses its old score.
TEST_F(CSymmetryWindowTest, WithNeitherAlignModeEveryScoreGoesAndNothingMoves)
{
    GetPreferences().m_alignOptions = 0;
    CQuorDoc* pDocument = XyzDocument({kWater, kMovedWater});
    CMolecule* pMoved = pDocument->GetMolecule(1);
    pMoved->m_rules.SetOrRemoveRule("Align Scores", "=0.50");
    double before[16];
    pMoved->GetViewMatrix(before);

    CQueuedAnswers answers;
    answers.QueueAction([](QDialog& dialog) { WaitUntilFinished(dialog); });
    answers.Queue("OK");
    pDocument->AlignMolecules();
    ASSERT_EQ(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[1].m_text,
              "No molecules aligned to " + pDocument->GetFocus()->GetPath() + "\n");
    EXPECT_EQ(pMoved->m_rules.FindRule("Align Scores"), nullptr);
    double view[16];
    pMoved->GetViewMatrix(view);
    // Exact equality is right here: an untouched matrix has the same values, with no rounding to
    // allow for.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(view[i], before[i]) << i;
}
