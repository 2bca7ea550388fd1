// The small dialogs and spin boxes of the calculation set-up.
#include "gui/calc/CalculationsOptionsDialog.h"
#include "gui/calc/CalculationsPreviewDialog.h"
#include "gui/calc/MultiplicitySpinBox.h"
#include "gui/calc/StateSpinBox.h"

#include "GuiTestSupport.h"
#include "gui/common/CalcParser.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace {

// Makes the protected conversions reachable.
template <class TSpinBox> class CExposed : public TSpinBox
{
public:
    // The range begins at 0 so that one template serves both boxes: 0 is the ground state in the
    // state box and a value without a word in the multiplicity box.
    CExposed() : TSpinBox(0, 999999, 1, nullptr) {}
    using TSpinBox::textFromValue;
    using TSpinBox::validate;
    using TSpinBox::valueFromText;
};

TEST(CSpinBoxes, ShowAndReadWordsForSomeValues)
{
    CExposed<CMultiplicitySpinBox> multiplicity;
    CExposed<CStateSpinBox> state;
    // Each row holds two separate checks. The row with 5 and "  TRIPLET" expects 5 to be shown as
    // "5", and the typed word to be read as 3.
    struct Case
    {
        bool multiplicityBox;
        int shownValue;
        const char* shown;
        const char* typed;
        int read;
    };
    // Reading ignores case, leading blanks and whatever follows a known word, so "quartet (4
    // unpaired)" gives 4. Plain digits are read as the number. Text that is neither, including the
    // unfinished word "Doub", falls back to 1 for the multiplicity and to 0 for the state.
    const Case cases[] = {
        {true, 1, "Singlet", "singlet", 1},
        {true, 4, "Quartet", "quartet (4 unpaired)", 4},
        {true, 5, "5", "  TRIPLET", 3},
        {true, 2, "Doublet", "12", 12},
        {true, 12, "12", "abc", 1},
        {true, 0, "0", "Doub", 1},
        {false, 0, "Ground", "ground state", 0},
        {false, 1, "First Excited", "first excited", 1},
        {false, 2, "2", " 7 ", 7},
        {false, 3, "3", "xyz", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString shown = c.multiplicityBox ? multiplicity.textFromValue(c.shownValue)
                                                : state.textFromValue(c.shownValue);
        const int read = c.multiplicityBox ? multiplicity.valueFromText(c.typed)
                                           : state.valueFromText(c.typed);
        EXPECT_EQ(shown.toStdString(), c.shown);
        EXPECT_EQ(read, c.read);
    }
}

TEST(CSpinBoxes, WordsCanBeTyped)
{
    CMultiplicitySpinBox multiplicity(1, 999999, 1, nullptr);
    multiplicity.setValue(1);
    QLineEdit* pEdit = multiplicity.findChild<QLineEdit*>();
    ASSERT_NE(pEdit, nullptr);
    // The box already shows the word for 1, so it is selected for the typed keys to replace it.
    // The keys pass through the box's validation one by one, so every beginning of the word, such
    // as "Tr", has to be let through.
    pEdit->selectAll();
    QTest::keyClicks(pEdit, "Triplet");
    // Settles the typed text into the value. The box then shows the word for 3, so the two checks
    // below cover both directions of the conversion.
    multiplicity.interpretText();
    EXPECT_EQ(multiplicity.value(), 3);
    EXPECT_EQ(multiplicity.text(), "Triplet");

    CStateSpinBox state(0, 10, 1, nullptr);
    pEdit = state.findChild<QLineEdit*>();
    pEdit->selectAll();
    // The blank inside the words is typed as well, so validation must also let "First " through on
    // the way.
    QTest::keyClicks(pEdit, "First Excited");
    state.interpretText();
    EXPECT_EQ(state.value(), 1);
}

TEST(CSpinBoxes, RangeStepAndTheWiderStateBox)
{
    CMultiplicitySpinBox multiplicity(1, 999999, 1, nullptr);
    EXPECT_EQ(multiplicity.minimum(), 1);
    EXPECT_EQ(multiplicity.maximum(), 999999);
    EXPECT_EQ(multiplicity.singleStep(), 1);
    EXPECT_EQ(multiplicity.buttonSymbols(), QAbstractSpinBox::UpDownArrows);

    // A range whose ends both boxes print as digits: the same content.
    CStateSpinBox state(2, 50, 2, nullptr);
    QSpinBox plain;
    plain.setRange(2, 50);
    plain.setSingleStep(2);
    EXPECT_EQ(state.singleStep(), 2);
    // QSpinBox measures the texts of its minimum and maximum for its size hint. A range from 0
    // would measure "Ground" here and "0" in the plain box, and the difference would no longer be
    // exactly 30.
    EXPECT_EQ(state.sizeHint().width(), plain.sizeHint().width() + 30);
    EXPECT_EQ(state.sizeHint().height(), plain.sizeHint().height());
}

TEST(CCalculationsOptionsDialog, AcceptingMovesKnownKeywordsIntoTheirFields)
{
    CCalculationsOptionsDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Options Preview");
    EXPECT_EQ(dialog.Editor()->font().family(), "Courier");
    EXPECT_EQ(dialog.Editor()->font().pointSize(), 11);
    EXPECT_FALSE(dialog.Editor()->isReadOnly());
    dialog.SetText("A=1\nB");
    EXPECT_EQ(dialog.Text(), "A=1\nB");

    CCalcParser parser;
    parser.m_keywords = "OPT HF 3-21G(*) GUESS=CORE";
    // Parsing moves the keywords it knows into fields of their own and leaves the others in
    // m_extraOptions, each followed by a blank. Only GUESS=CORE is left over here, and the dialog
    // steps below start from that.
    parser.ParseKeywords();
    ASSERT_EQ(parser.m_extraOptions, "GUESS=CORE ");
    CQueuedAnswers answers;
    // Queued before the call, because EditFreeOptions returns only once its dialog has been
    // closed. The action plays the user: it edits the text and presses a button. The cast to a
    // reference throws if some other dialog comes up.
    answers.QueueAction([](QDialog& shown) {
        auto& options = dynamic_cast<CCalculationsOptionsDialog&>(shown);
        EXPECT_EQ(options.Text(), "GUESS=CORE ");
        options.SetText("FREQ GUESS=CORE");
        options.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_FALSE(EditFreeOptions(parser, nullptr));
    // After Cancel the typed FREQ has reached neither the extra options nor the frequency field,
    // and the keyword line is as it was.
    EXPECT_EQ(parser.m_extraOptions, "GUESS=CORE ");
    EXPECT_EQ(parser.m_frequencies, 0);
    EXPECT_EQ(parser.KeywordLine(), "OPT HF 3-21G(*) GUESS=CORE");

    answers.QueueAction([](QDialog& shown) {
        auto& options = dynamic_cast<CCalculationsOptionsDialog&>(shown);
        options.SetText("FREQ GUESS=CORE");
        options.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(EditFreeOptions(parser, nullptr));
    // After Ok the text is parsed again: FREQ is a known keyword and sets its field to 1, so only
    // GUESS=CORE stays among the extras. BuildKeywords then puts the line together from the
    // fields, with the extras and their closing blank at the end.
    EXPECT_EQ(parser.m_frequencies, 1);
    EXPECT_EQ(parser.m_extraOptions, "GUESS=CORE ");
    EXPECT_EQ(parser.BuildKeywords(), "OPT HF 3-21G(*) FREQ GUESS=CORE ");
}

TEST(CCalculationsPreviewDialog, ShowsTwoReadOnlyUnwrappedPanes)
{
    CCalculationsPreviewDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Options Preview");
    const QList<QGroupBox*> groups = dialog.findChildren<QGroupBox*>();
    // Stops the test here if a group is missing, since the titles are read by index.
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0]->title(), "Model State:");
    EXPECT_EQ(groups[1]->title(), "Command List:");
    for (QTextEdit* pEditor : {dialog.ModelStateEditor(), dialog.CommandListEditor()}) {
        EXPECT_TRUE(pEditor->isReadOnly());
        EXPECT_EQ(pEditor->lineWrapMode(), QTextEdit::NoWrap);
        EXPECT_EQ(pEditor->font().pointSize(), 11);
    }
    // A line of 300 characters has to come back without added breaks, and the line end that closes
    // the command list has to be kept.
    const std::string longLine(300, 'x');
    dialog.SetModelState("Charge: 0\n" + longLine);
    dialog.SetCommandList("PROGRAM=NWCHEM\n");
    EXPECT_EQ(dialog.ModelState(), "Charge: 0\n" + longLine);
    EXPECT_EQ(dialog.CommandList(), "PROGRAM=NWCHEM\n");
    QDialogButtonBox* pButtons = dialog.findChild<QDialogButtonBox*>();
    EXPECT_TRUE(pButtons->centerButtons());
    EXPECT_EQ(pButtons->buttons().size(), 1);
    // The dialog is never shown or run; clicking its only button is enough to set the result.
    pButtons->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
