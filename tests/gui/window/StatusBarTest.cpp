/*
 * Tests the status bar's names popup and its texts. The popup's position comes from a function of
 * plain geometry and is checked with made-up screens, while the rest uses a real bar inside a main
 * window. Status text and Qt's temporary message share the same space: setting a status clears the
 * temporary message, and showing a message hides the label beneath. Since visibility is part of
 * the result, those tests show the window first.
 */
#include "gui/window/StatusBar.h"

#include "GuiTestSupport.h"
#include "gui/databases/StandardNamesDialog.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QToolButton>

namespace {

TEST(NamesPopupPosition, SitsAboveTheButtonAndEndsAtTheScreenEdge)
{
    struct CCase
    {
        QPoint m_button;
        QSize m_popup;
        QRect m_screen;
        QPoint m_expected;
    };
    // The popup's y is the button's y less the popup's height, 500 - 160 = 340. Its x is the
    // button's x unless it would pass the screen's right edge: 1200 + 240 exceeds 1280, so x
    // becomes 1280 - 240 = 1040. A button at 1040 just fits, and one at 1041 is moved back by one
    // pixel.
    const CCase cases[] = {
        {{100, 500}, {240, 160}, {0, 0, 1280, 1024}, {100, 340}},
        {{1200, 500}, {240, 160}, {0, 0, 1280, 1024}, {1040, 340}},
        {{1040, 500}, {240, 160}, {0, 0, 1280, 1024}, {1040, 340}},
        {{1041, 500}, {240, 160}, {0, 0, 1280, 1024}, {1040, 340}},
        // A second screen to the right: its own right edge counts.
        {{2500, 100}, {240, 160}, {1280, 0, 1280, 1024}, {2320, -60}},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(NamesPopupPosition(c.m_button, c.m_popup, c.m_screen), c.m_expected)
            << c.m_button.x();
}

// QIcon has no comparison for equal content, so icons are compared by their pixels at one fixed
// size.
QImage IconImage(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage();
}

TEST(StatusBar, ButtonTogglesThePopupAndItsArrow)
{
    QMainWindow window;
    auto* pBar = new CStatusBar(&window);
    window.setStatusBar(pBar);
    window.move(50, 50);
    window.resize(600, 400);
    window.show();
    QApplication::processEvents();
    const QImage up = IconImage(QIcon(":/images/up_small_16.png"));
    const QImage down = IconImage(QIcon(":/images/down_small_16.png"));
    ASSERT_FALSE(up.isNull());
    // If the two arrows looked alike, the icon checks below could not tell an open popup from a
    // closed one.
    ASSERT_NE(up, down);
    EXPECT_EQ(IconImage(pBar->NamesAction()->icon()), up);

    pBar->NamesButton()->click();
    ASSERT_TRUE(pBar->NamesPopup()->isVisible());
    EXPECT_EQ(IconImage(pBar->NamesAction()->icon()), down);
    const QPoint button = pBar->NamesButton()->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(pBar->NamesPopup()->pos().y(), button.y() - pBar->NamesPopup()->sizeHint().height());

    pBar->NamesButton()->click();
    EXPECT_FALSE(pBar->NamesPopup()->isVisible());
    EXPECT_EQ(IconImage(pBar->NamesAction()->icon()), up);
}

TEST(StatusBar, TextsAreUtf8AndClearTheTemporaryMessage)
{
    QMainWindow window;
    auto* pBar = new CStatusBar(&window);
    window.setStatusBar(pBar);
    pBar->showMessage("Initial Message");
    pBar->SetMessage("Ready.");
    EXPECT_EQ(pBar->currentMessage(), "");
    EXPECT_EQ(pBar->MessageText(), "Ready.");
    // The two escaped bytes are the UTF-8 form of the Greek letter alpha; read as Latin-1 they
    // would become two characters.
    pBar->SetName("\xce\xb1-pinene");
    EXPECT_EQ(pBar->NameText(), QString::fromUtf8("\xce\xb1-pinene"));
    pBar->SetTautomer("Tautomer");
    pBar->SetSymmetry("C2v");
    EXPECT_EQ(pBar->TautomerText(), "Tautomer");
    EXPECT_EQ(pBar->SymmetryText(), "C2v");
}

// The message label under the temporary message, when it is shown.
bool MessageLabelShown(const CStatusBar& bar)
{
    // The label is found by its text, so the status text must differ from that of the other
    // labels. isVisible() is also false while the window is not shown, so a true result needs a
    // window on screen.
    for (const QLabel* pLabel : bar.findChildren<QLabel*>())
        if (pLabel->text() == bar.MessageText() && pLabel->isVisible())
            return true;
    return false;
}

// A message shown before the window first appears is the only text shown:
// the status text under it comes back with the next status.
TEST(StatusBar, AMessageShownBeforeTheWindowAppearsIsTheOnlyText)
{
    QMainWindow window;
    auto* pBar = new CStatusBar(&window);
    window.setStatusBar(pBar);
    pBar->SetMessage("Ready.");
    pBar->showMessage("Initial Message");
    window.show();
    // Only after the window is exposed does a hidden label say something about the bar and not
    // about the window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(pBar->currentMessage(), "Initial Message");
    EXPECT_FALSE(MessageLabelShown(*pBar));
    pBar->SetMessage("Select an atom.");
    EXPECT_EQ(pBar->currentMessage(), "");
    EXPECT_TRUE(MessageLabelShown(*pBar));
    // Once on screen the bar hides the label for a message by itself.
    pBar->showMessage("Later");
    EXPECT_FALSE(MessageLabelShown(*pBar));
}

} // namespace
