// The paste question: each way out of the dialog and its result.
#include "gui/preferences/SpreadsheetPasteDialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

// The cases answer an open dialog and compare its result code. The two pastes have codes of their
// own, 2 and 3, apart from QDialog's Rejected (0), which Cancel and Escape share.
TEST(SpreadsheetPasteDialogTest, EachWayOutEndsTheDialogAtOnceWithItsResult)
{
    struct CCase
    {
        const char* what;
        std::function<void(CSpreadsheetPasteDialog&)> answer;
        int result;
    };
    const CCase cases[] = {
        {"Paste Text", [](CSpreadsheetPasteDialog& d) { d.PasteTextButton()->click(); }, 2},
        {"Paste Molecules", [](CSpreadsheetPasteDialog& d) { d.PasteMoleculesButton()->click(); },
         3},
        {"Cancel",
         [](CSpreadsheetPasteDialog& d) {
             // The button is reached by the object name of its box, so renaming the box makes
             // findChild return null and the call crash.
             d.findChild<QDialogButtonBox*>("m_pButtonBox")
                 ->button(QDialogButtonBox::Cancel)
                 ->click();
         },
         0},
        {"Escape", [](CSpreadsheetPasteDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CSpreadsheetPasteDialog dialog(nullptr);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Sheet Paste");
        dialog.setResult(-1);
        // open() shows the dialog and returns at once, where exec() would block in its own event
        // loop before the answer could be given.
        dialog.open();
        ASSERT_TRUE(dialog.isVisible());
        c.answer(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.result);
    }
}
