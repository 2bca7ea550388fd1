#include "gui/dialogs/MsgBox.h"

#include "GuiTestSupport.h"
#include "gui/document/QuorSession.h"
#include "gui/window/MainWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <thread>

namespace {

// The session and main window a worker's messages are posted to.
class CMsgBoxWindowTest : public ::testing::Test
{
protected:
    CMsgBoxWindowTest() { g_pSession = &m_session; }
    ~CMsgBoxWindowTest() override { g_pSession = nullptr; }

    CConfigHomeGuard m_config;
    CQuorSession m_session;
};

} // namespace

TEST(CMsgBox, EmptyListShowsNothingAndAnswersCancel)
{
    CQueuedAnswers answers;
    CMsgBox box;
    EXPECT_EQ(box.Display(), kMsgBoxCancel);
    EXPECT_TRUE(answers.Asked().empty());
}

TEST(CMsgBox, QueuedMessagesShowInOrderAndTheLastAnswerCounts)
{
    CQueuedAnswers answers;
    answers.Queue("OK");
    answers.Queue("Cancel");
    CMsgBox box;
    box.Add(kMsgFailure, "first", __FILE__, __LINE__);
    box.Add(kMsgOkCancel, "second", __FILE__, __LINE__);
    EXPECT_EQ(box.Display(), kMsgBoxCancel);
    ASSERT_EQ(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[0].m_text, "first\n");
    EXPECT_EQ(answers.Asked()[1].m_text, "second\n");
    EXPECT_EQ(box.Count(), 0u);
}

TEST(CMsgBox, ButtonsAndCodesByType)
{
    struct Case
    {
        int32_t type;
        std::string press;
        int code;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        {kMsgFailure, "OK", kMsgBoxOk, {"OK"}},
        {kMsgYesNo, "Yes", kMsgBoxYes, {"Yes", "No"}},
        {kMsgYesNo, "No", kMsgBoxNo, {"Yes", "No"}},
        {kMsgOkCancel, "OK", kMsgBoxOk, {"OK", "Cancel"}},
        {kMsgSaveDiscard, "Save", kMsgBoxSave, {"Save", "Discard", "Cancel"}},
        {kMsgSaveDiscard, "Discard", kMsgBoxDiscard, {"Save", "Discard", "Cancel"}},
        {kMsgOpenReadOnly, "Open Read-Only", kMsgBoxYes, {"Open Read-Only", "Cancel"}},
        {kMsgOpenReadOnly, "Cancel", kMsgBoxCancel, {"Open Read-Only", "Cancel"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SCOPED_TRACE(c.press);
        CQueuedAnswers answers;
        answers.Queue(c.press);
        CMsgBox box;
        EXPECT_EQ(box.ShowMessage(c.type, "question", __FILE__, __LINE__), c.code);
        ASSERT_EQ(answers.Asked().size(), 1u);
        std::vector<std::string> buttons = answers.Asked()[0].m_buttons;
        std::sort(buttons.begin(), buttons.end());
        std::vector<std::string> expected = c.buttons;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(buttons, expected);
        EXPECT_EQ(answers.Asked()[0].m_title, "Quorvat Verdant");
    }
}

TEST(CMsgBox, SuccessShowsItsLabelBeforeTheText)
{
    QMessageBox box;
    BuildMessageBox(box, {kMsgSuccess, "done", "x.cpp", 1});
    EXPECT_EQ(box.text().toStdString(), "*SUCCESS*  done\n");
    EXPECT_EQ(box.icon(), QMessageBox::Information);
    QMessageBox failure;
    BuildMessageBox(failure, {kMsgFailure, "broken", "x.cpp", 1});
    EXPECT_EQ(failure.text().toStdString(), "broken\n");
    EXPECT_EQ(failure.icon(), QMessageBox::Critical);
}

TEST(CMsgBox, EscapeAnswersTheEscapeButton)
{
    QMessageBox box;
    BuildMessageBox(box, {kMsgSaveDiscard, "save?", "x.cpp", 1});
    box.show();
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_EQ(MessageBoxResult(box), kMsgBoxCancel);
}

TEST(CMsgBox, LockRemovalIsOfferedOnlyWithAlt)
{
    {
        QMessageBox box;
        BuildMessageBox(box, {kMsgOpenReadOnlyInUse, "busy", "x.cpp", 1});
        EXPECT_EQ(box.buttons().size(), 2);
    }
    // The box reads the modifiers the last input event carried.
    QWidget target;
    target.show();
    QTest::keyPress(&target, Qt::Key_Alt, Qt::AltModifier);
    CQueuedAnswers answers;
    answers.Queue("Remove \"inuse\" lock");
    CMsgBox box;
    const int result = box.ShowMessage(kMsgOpenReadOnlyInUse, "busy", __FILE__, __LINE__);
    QTest::keyRelease(&target, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(result, kMsgBoxDiscard);
}

TEST_F(CMsgBoxWindowTest, WorkerGetsCancelAtOnceAndTheBoxComesLater)
{
    CMainWindow window;
    int workerResult = 0;
    std::thread worker([&workerResult] {
        CMsgBox box;
        box.Add(kMsgWarning, "from the worker", __FILE__, __LINE__);
        workerResult = box.Display();
    });
    worker.join();
    EXPECT_EQ(workerResult, kMsgBoxCancel);
    CQueuedAnswers answers;
    answers.Queue("OK");
    QCoreApplication::sendPostedEvents(&window, kMsgEventType);
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "from the worker\n");
}
