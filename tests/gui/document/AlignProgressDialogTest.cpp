// Aligning a document to its focus molecule: the progress dialog with its
// worker, on small documents whose matches the test makes.
#include "gui/document/AlignProgressDialog.h"

#include "DocumentFixtures.h"
#include "GuiTestSupport.h"
#include "MatcherGuard.h"
#include "core/molecule/Alignment.h"
#include "core/molecule/Molecule.h"
#include "core/records/MatchList.h"
#include "core/storage/Preferences.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "util/MatrixMath.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <atomic>
#include <thread>

namespace {

// One match of the score that moves by (1, 2, 3).
bool OneMatch(double score, CMatchList& matches)
{
    CMatch match;
    match.m_score = score;
    identityMatrix4d(match.m_transform);
    match.m_transform[12] = 1.0;
    match.m_transform[13] = 2.0;
    match.m_transform[14] = 3.0;
    matches.Add(match);
    return true;
}

void WaitUntilFinished(QDialog& dialog)
{
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

const char* Rule(const CMolecule& molecule)
{
    return molecule.m_rules.FindRule("Align Scores");
}

class CAlignProgressDialogTest : public ::testing::Test
{
protected:
    CAlignProgressDialogTest() { g_pSession = &m_session; }
    ~CAlignProgressDialogTest() override
    {
        CloseAllDiscarding(m_session);
        g_pSession = nullptr;
    }

    // Water molecules with an old score each; the first is in focus.
    CQuorDoc* Document(int count)
    {
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        for (int i = 0; i < count; ++i) {
            CMolecule* pMolecule = pDocument->NewMolecule(-1, "", i == 0);
            ReadXyz(*pMolecule, kWaterXyz);
            pMolecule->m_rules.SetOrRemoveRule("Align Scores", "=0.50");
        }
        return pDocument;
    }

    CConfigHomeGuard m_config;
    CQuorSession m_session;
};

TEST_F(CAlignProgressDialogTest, WithoutTheLibraryAlignTellsWhatIsMissing)
{
    CQuorDoc* pDocument = Document(2);
    pDocument->m_coupled = 0;
    CQueuedAnswers answers;
    answers.Queue("OK");
    pDocument->AlignMolecules();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "File: KVSym.dll is missing.\n");
    EXPECT_EQ(pDocument->m_coupled, 0);
}

TEST_F(CAlignProgressDialogTest, TheFocusMoleculeAloneAlignsNothing)
{
    CMatcherGuard matcher([](const CMolecule&, const CMolecule&, uint32_t, CMatchList& m) {
        return OneMatch(1.0, m);
    });
    CQuorDoc* pDocument = Document(1);
    pDocument->m_coupled = 0;
    CQueuedAnswers answers;
    answers.QueueAction([](QDialog& dialog) { WaitUntilFinished(dialog); });
    answers.Queue("OK");
    pDocument->AlignMolecules();
    ASSERT_EQ(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[1].m_text,
              "No molecules aligned to " + pDocument->GetFocus()->GetPath() + "\n");
    EXPECT_EQ(Rule(*pDocument->GetFocus()), nullptr);
    EXPECT_EQ(pDocument->m_coupled, 1);
    EXPECT_FALSE(pDocument->IsLocked());
}

TEST_F(CAlignProgressDialogTest, BestScoreAndTransformPlaceEachMolecule)
{
    // The matcher answers the best score second, so the best must be sought.
    CMatcherGuard matcher([](const CMolecule&, const CMolecule& molecule, uint32_t, CMatchList& m) {
        if (molecule.GetPath() == "Molecule3") // fails: loses its old score
            return false;
        OneMatch(0.5, m);
        return OneMatch(0.8666, m);
    });
    CQuorDoc* pDocument = Document(3);
    pDocument->GetMolecule(1)->SetPath("Molecule2");
    pDocument->GetMolecule(2)->SetPath("Molecule3");
    CMolecule* pFocus = pDocument->GetFocus();
    pFocus->m_translation = {0.5, 0.0, -10.0};
    double expected[16];
    pFocus->GetViewMatrix(expected);
    double move[16];
    identityMatrix4d(move);
    move[12] = 1.0;
    move[13] = 2.0;
    move[14] = 3.0;
    multiplyMatrix4d(expected, move);
    double before[16];
    pDocument->GetMolecule(2)->GetViewMatrix(before);

    CQueuedAnswers answers;
    answers.QueueAction([](QDialog& dialog) { WaitUntilFinished(dialog); });
    answers.Queue("OK");
    pDocument->AlignMolecules();
    ASSERT_EQ(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[1].m_text, "1 molecules aligned to " + pFocus->GetPath() + "\n");

    ASSERT_NE(Rule(*pDocument->GetMolecule(1)), nullptr);
    EXPECT_STREQ(Rule(*pDocument->GetMolecule(1)), "=0.87");
    EXPECT_EQ(Rule(*pFocus), nullptr);
    EXPECT_EQ(Rule(*pDocument->GetMolecule(2)), nullptr);
    double view[16];
    pDocument->GetMolecule(1)->GetViewMatrix(view);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(view[i], expected[i], 1e-9) << i;
    pDocument->GetMolecule(2)->GetViewMatrix(view);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(view[i], before[i], 1e-9) << i;
}

// A matcher that holds its first molecule until the dialog is cancelled; the
// later ones answer at once.
class CHeldMatcher
{
public:
    CAlignment::Matcher Matcher()
    {
        return [this](const CMolecule&, const CMolecule&, uint32_t, CMatchList& m) {
            if (m_calls.fetch_add(1) == 0) {
                m_entered.store(true);
                while (m_pDialog.load() == nullptr || !m_pDialog.load()->IsCancelled())
                    std::this_thread::yield();
            }
            return OneMatch(0.9, m);
        };
    }
    void WaitUntilEntered() const
    {
        while (!m_entered.load())
            std::this_thread::yield();
    }

    std::atomic<CAlignProgressDialog*> m_pDialog{nullptr};
    std::atomic<int> m_calls{0};
    std::atomic<bool> m_entered{false};
};

TEST_F(CAlignProgressDialogTest, CancelFinishesTheCurrentMoleculeAndClosesOnlyWhenTheWorkerEnds)
{
    const char* const ways[] = {"Cancel button", "Escape", "close"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        CHeldMatcher held;
        CMatcherGuard matcher(held.Matcher());
        CQuorDoc* pDocument = Document(4);
        CAlignProgressDialog dialog(*pDocument, nullptr);
        dialog.show();
        EXPECT_EQ(dialog.LoadLabel()->text(), "Aligning molecule 1 of 4...");
        EXPECT_EQ(dialog.ProgressBar()->maximum(), 4);
        held.WaitUntilEntered();
        EXPECT_TRUE(pDocument->Workers().IsBusy());
        EXPECT_TRUE(pDocument->IsLocked());

        if (way == ways[0]) {
            dialog.ButtonBox()->button(QDialogButtonBox::Cancel)->click();
        } else if (way == ways[1]) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&dialog, &escape);
        } else {
            dialog.close();
        }
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), 0);
        held.m_pDialog.store(&dialog);
        WaitUntilFinished(dialog);

        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.AlignedCount(), 1);
        EXPECT_EQ(held.m_calls.load(), 1);
        EXPECT_STREQ(Rule(*pDocument->GetMolecule(1)), "=0.90");
        for (int i = 2; i < 4; ++i)
            EXPECT_STREQ(Rule(*pDocument->GetMolecule(i)), "=0.50");
        EXPECT_FALSE(pDocument->Workers().IsBusy());
        CloseAllDiscarding(m_session);
    }
}

TEST_F(CAlignProgressDialogTest, ProgressShowsTheMoleculeAfterTheLastOneHandled)
{
    CMatcherGuard matcher([](const CMolecule&, const CMolecule&, uint32_t, CMatchList& m) {
        return OneMatch(0.9, m);
    });
    CQuorDoc* pDocument = Document(3);
    CAlignProgressDialog dialog(*pDocument, nullptr);
    WaitUntilFinished(dialog);
    EXPECT_EQ(dialog.AlignedCount(), 2);
    // Once the worker is done the display keeps its last state.
    const QString label = dialog.LoadLabel()->text();
    dialog.updateProgress();
    EXPECT_EQ(dialog.LoadLabel()->text(), label);
    EXPECT_TRUE(label == "Aligning molecule 1 of 3..." || label == "Aligning molecule 2 of 3..." ||
                label == "Aligning molecule 3 of 3...")
        << label.toStdString();
}

// Counts the progress steps that reach the dialog.
class CStepCounter : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() == kAlignStepEventType)
            ++m_steps;
        return false;
    }
    int m_steps = 0;
};

TEST_F(CAlignProgressDialogTest, AFastRunUpdatesTheDisplayAFewTimesNotForEveryMolecule)
{
    // Two hundred quick alignments end long before the display could show
    // twenty of them; a step per molecule would wake the GUI thread for each.
    CMatcherGuard matcher([](const CMolecule&, const CMolecule&, uint32_t, CMatchList& m) {
        return OneMatch(0.9, m);
    });
    CQuorDoc* pDocument = Document(200);
    CStepCounter counter;
    CAlignProgressDialog dialog(*pDocument, nullptr);
    dialog.installEventFilter(&counter);
    WaitUntilFinished(dialog);
    EXPECT_EQ(dialog.AlignedCount(), 199);
    EXPECT_LT(counter.m_steps, 20);
}

TEST_F(CAlignProgressDialogTest, ADialogDestroyedWhileItsWorkerRunsCancelsAndJoinsIt)
{
    CHeldMatcher held;
    CMatcherGuard matcher(held.Matcher());
    CQuorDoc* pDocument = Document(4);
    {
        CAlignProgressDialog dialog(*pDocument, nullptr);
        held.WaitUntilEntered();
        held.m_pDialog.store(&dialog);
        // The destructor cancels; the held molecule is finished, then the
        // worker stops and is joined.
    }
    EXPECT_FALSE(pDocument->Workers().IsBusy());
    EXPECT_EQ(held.m_calls.load(), 1);
    EXPECT_STREQ(Rule(*pDocument->GetMolecule(1)), "=0.90");
    EXPECT_STREQ(Rule(*pDocument->GetMolecule(3)), "=0.50");
    QCoreApplication::processEvents(); // its posted events went with it
}

} // namespace
