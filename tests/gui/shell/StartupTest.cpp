/*
 * Checks the process-wide default surface format and that a queued answer closes a modal message
 * box.
 */
#include "gui/shell/Startup.h"

#include "GuiTestSupport.h"
#include "gui/shell/MainWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QSurfaceFormat>

TEST(Startup, DefaultFormatIsCompatibilityProfileWithDepthAndStencil)
{
    // Qt's own default names no profile and no depth or stencil size, so these values must have
    // been set before the test runs.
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
    // Returns only because an answer is queued.
    RunModal(box);
    ASSERT_NE(box.clickedButton(), nullptr);
    EXPECT_EQ(box.clickedButton(), box.button(QMessageBox::No));
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "Go on?");
}
