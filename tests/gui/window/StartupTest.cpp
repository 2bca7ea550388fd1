/*
 * Checks single parts of start-up without running the whole program: the default surface format,
 * the exported job paths, the animation interval and the application's event handler, along with
 * the helper that answers modal questions. The handler finds its session through the global
 * g_pSession, so a test that needs one points it at a local session and sets it back to null
 * before that session is destroyed. File-open events go straight to the filter, with no event loop
 * running.
 */
#include "gui/window/Startup.h"

#include "../document/DocumentFixtures.h"
#include "GuiTestSupport.h"
#include "gui/document/QuorSession.h"
#include "gui/window/AppEventHandler.h"
#include "gui/window/MainWindow.h"
#include "platform/BundlePath.h"

#include <QApplication>
#include <QFileOpenEvent>
#include <QMessageBox>
#include <QSurfaceFormat>

TEST(Startup, DefaultFormatIsCompatibilityProfileWithDepthAndStencil)
{
    // Nothing in the test sets this process-wide format, so it has to be in place before the test
    // starts.
    const QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    EXPECT_EQ(format.profile(), QSurfaceFormat::CompatibilityProfile);
    EXPECT_EQ(format.depthBufferSize(), 24);
    EXPECT_EQ(format.stencilBufferSize(), 8);
    EXPECT_EQ(format.swapInterval(), 1);
}

TEST(ModalAnswerer, QueuedAnswerPressesTheNamedButton)
{
    CQueuedAnswers answers;
    answers.Queue("No");
    QMessageBox box(QMessageBox::Question, "t", "Go on?", QMessageBox::Yes | QMessageBox::No);
    RunModal(box);
    ASSERT_NE(box.clickedButton(), nullptr);
    EXPECT_EQ(box.clickedButton(), box.button(QMessageBox::No));
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "Go on?");
}

TEST(Startup, JobProgramPathsReplaceInheritedValues)
{
    // One variable starts with a foreign value and the other unset, so both replacing and creating
    // are covered.
    const CEnvironmentGuard exec("QUOR_EXEC", "/elsewhere");
    const CEnvironmentGuard submit("QUOR_SUBMIT", nullptr);
    ExportJobProgramPaths();
    const std::string expected = GetBundlePath() + "/Contents/SharedSupport/";
    EXPECT_EQ(std::string(std::getenv("QUOR_EXEC")), expected);
    EXPECT_EQ(std::string(std::getenv("QUOR_SUBMIT")), expected);
}

TEST(Startup, AnimationIntervalIsWholeMillisecondsOfAtLeastOneFrame)
{
    // The interval is 1000 / rate with the fraction dropped, so 30 gives 33. A rate below 1 counts
    // as 1, which gives 1000 and avoids dividing by zero.
    const std::pair<int, int> cases[] = {{30, 33}, {1, 1000}, {0, 1000}, {-5, 1000}, {1000, 1}};
    for (const auto& [rate, interval] : cases) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(AnimationIntervalMs(rate), interval);
    }
}

TEST(CAppEventHandler, ActivationBeforeTheWindowIsConsumed)
{
    CQuorSession session;
    g_pSession = &session;
    CAppEventHandler handler;
    QObject target;
    target.installEventFilter(&handler);
    QEvent activate(QEvent::ApplicationActivate);
    EXPECT_TRUE(handler.eventFilter(&target, &activate));
    QEvent other(QEvent::User);
    EXPECT_FALSE(handler.eventFilter(&target, &other));
    g_pSession = nullptr;
}

TEST(CAppEventHandler, FileOpenEventOpensItsDocument)
{
    CConfigHomeGuard config;
    CTempDir dir;
    const std::string path = dir / "opened.quordir";
    WriteDocument(path, DocumentForm::Directory, {{"M0001"}});
    CQuorSession session;
    g_pSession = &session;
    CAppEventHandler handler;
    QFileOpenEvent open(QString::fromStdString(path));
    EXPECT_TRUE(handler.eventFilter(&handler, &open));
    EXPECT_EQ(session.Count(), 1);
    EXPECT_EQ(session.CurrentIndex(), 0);
    session.CloseAll();
    g_pSession = nullptr;
}
