/*
 * Exercises the nucleotide page of the builder panel through its buttons, lists and number fields,
 * and checks the base, strand type, helix, rise, twist and sequence text that it writes into the
 * shared fragment library. The sequence box decides what a base button does: with it on, a press
 * appends a letter to the sequence and the button springs back; with it off, the button stays
 * pressed and the base is named beside it. The library is shared by all tests, so the fixture
 * restores its values after the page is destroyed.
 */
#include "gui/builderpanel/NucleotideBuild.h"

#include "BuilderState.h"
#include "GuiTestSupport.h"
#include "gui/builderpanel/NucleotideToggle.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>

#include <array>
#include <memory>

namespace {

class CNucleotideBuildTest : public ::testing::Test
{
protected:
    CNucleotideBuildTest()
    {
        CFragmentLibrary& l = Library();
        // Copied before the page exists, because a new page sets base, strand type, helix, rise
        // and twist to its own defaults.
        m_saved = {l.m_base, l.m_helix, l.m_strandType};
        m_rise = l.m_rise;
        m_twist = l.m_twist;
        m_pPage = std::make_unique<CNucleotideBuild>();
    }
    ~CNucleotideBuildTest() override
    {
        m_pPage.reset();
        CFragmentLibrary& l = Library();
        l.m_base = m_saved[0];
        l.m_helix = m_saved[1];
        l.m_strandType = m_saved[2];
        l.m_rise = m_rise;
        l.m_twist = m_twist;
    }

    static CFragmentLibrary& Library() { return CFragmentLibrary::Instance(); }
    CNucleotideBuild& Page() { return *m_pPage; }

    // Presses the base button of the shown family with that letter.
    void Press(const QString& letter)
    {
        // Strand types 0 to 2 show the DNA buttons and those from 3 on the RNA buttons. Asking for
        // T while RNA is shown therefore ends in the failure below.
        const auto& toggles =
            Library().m_strandType <= 2 ? Page().m_dnaToggles : Page().m_rnaToggles;
        for (CNucleotideToggle* pToggle : toggles) {
            if (pToggle->m_pAction->text() == letter) {
                pToggle->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << letter.toStdString();
    }

    void ChooseStrandType(int index)
    {
        // Setting the index does not emit activated, so the page's slot is called by hand with the
        // same index, as after a choice by the user.
        Page().m_pStrandCombo->setCurrentIndex(index);
        Page().strandTypeActivated(index);
    }

    // The letters of the pressed buttons of a family.
    static QString Pressed(const std::vector<CNucleotideToggle*>& toggles)
    {
        // Joins the letters in button order, so a result of just "A" also proves that no second
        // button is pressed.
        QString letters;
        for (const CNucleotideToggle* pToggle : toggles)
            if (pToggle->m_pAction->isChecked())
                letters += pToggle->m_pAction->text();
        return letters;
    }

    static void TypeInto(QLineEdit* pEdit, const QString& text)
    {
        // setText neither emits editingFinished nor applies a validator, so the text reaches the
        // page's own number check unfiltered.
        pEdit->setText(text);
        emit pEdit->editingFinished();
    }

    // Stands first among the members, so it is built before the page and destroyed after it.
    CBuilderStateGuard m_state;
    // Holds base, helix and strand type in this order; the destructor reads them back by position.
    std::array<int32_t, 3> m_saved{};
    double m_rise = 0.0;
    double m_twist = 0.0;
    std::unique_ptr<CNucleotideBuild> m_pPage;
};

TEST_F(CNucleotideBuildTest, ANewPageStartsWithAdenineInSequenceModeAndTheAHelix)
{
    const CFragmentLibrary& library = Library();
    EXPECT_EQ(library.m_base, 1);
    EXPECT_EQ(library.m_strandType, 0);
    EXPECT_EQ(Page().m_pStrandCombo->currentText(), "DNA");
    EXPECT_EQ(Page().m_pStrandCombo->count(), 6);
    EXPECT_EQ(Page().m_pStrandCombo->itemText(5), "RNA - DNA");
    EXPECT_EQ(library.m_nucleotideSequenceMode, 1);
    EXPECT_TRUE(Page().m_pSequenceBox->isChecked());
    EXPECT_EQ(Page().m_pNameStack->currentWidget(), Page().m_pClearRow);
    EXPECT_TRUE(library.m_nucleotideSequence.empty());
    EXPECT_EQ(Page().m_pToggleStack->currentWidget(), Page().m_pDnaPage);
    // Base 1 is chosen, yet no button shows it, because the page starts in sequence mode.
    EXPECT_TRUE(Pressed(Page().m_dnaToggles).isEmpty());
    EXPECT_EQ(library.m_helix, 1);
    EXPECT_TRUE(Page().m_pHelixA->isChecked());
    EXPECT_DOUBLE_EQ(library.m_rise, 2.548);
    EXPECT_DOUBLE_EQ(library.m_twist, 32.7);
    EXPECT_EQ(Page().m_pRiseLabel->text(), "2.548");
    EXPECT_EQ(Page().m_pTwistLabel->text(), "32.70");
    EXPECT_EQ(Page().m_pRiseStack->currentWidget(), Page().m_pRiseLabel);
    EXPECT_EQ(Page().m_pTwistStack->currentWidget(), Page().m_pTwistLabel);
    // The icons are indexed by base code, so entry 1 belongs to adenine.
    EXPECT_EQ(Page().m_pIcon, Page().m_icons[1].get());
}

TEST_F(CNucleotideBuildTest, PressingBasesInSequenceModeAppendsTheirLetters)
{
    QSignalSpy clicked(&Page(), &CNucleotideBuild::clicked);
    QSignalSpy fragment(&Page(), &CNucleotideBuild::fragmentChanged);
    QSignalSpy icon(&Page(), &CNucleotideBuild::iconChanged);
    Press("A");
    Press("G");
    Press("T");
    EXPECT_EQ(Library().m_nucleotideSequence, "A-G-T-");
    // Each press also chooses its base, so the last one, T with code 3, remains.
    EXPECT_EQ(Library().m_base, 3);
    EXPECT_TRUE(Pressed(Page().m_dnaToggles).isEmpty()) << "no button stays pressed";
    EXPECT_EQ(clicked.count(), 3);
    EXPECT_EQ(fragment.count(), 3);
    ASSERT_EQ(icon.count(), 3);
    EXPECT_EQ(icon.last().at(0).value<QIcon*>(), Page().m_icons[3].get());

    // A typed text without the closing hyphen gets one first.
    Library().m_nucleotideSequence = "AT";
    Press("C");
    // The missing hyphen is added before the letter: "AT" becomes "AT-" and then "AT-C-".
    EXPECT_EQ(Library().m_nucleotideSequence, "AT-C-");

    Page().m_pClearButton->click();
    EXPECT_TRUE(Library().m_nucleotideSequence.empty());
    Press("G");
    // An empty sequence gets no leading hyphen, so the result is "G-" and not "-G-".
    EXPECT_EQ(Library().m_nucleotideSequence, "G-");
}

TEST_F(CNucleotideBuildTest, TheStrandFamilySwapsThymineAndUracil)
{
    // Outside sequence mode the chosen base stays visible as a pressed button, which the checks
    // below rely on.
    Page().m_pSequenceBox->setChecked(false);
    Press("T");
    QSignalSpy fragment(&Page(), &CNucleotideBuild::fragmentChanged);
    ChooseStrandType(3);
    // Going from DNA to RNA turns thymine, code 3, into uracil, code 5. Going back reverses it, so
    // the chosen base is always one the shown family has.
    EXPECT_EQ(Library().m_base, 5);
    EXPECT_EQ(Page().m_pToggleStack->currentWidget(), Page().m_pRnaPage);
    EXPECT_EQ(Pressed(Page().m_rnaToggles), "U");
    EXPECT_EQ(Page().m_pNameLabel->text(), "Uracil (U)");
    EXPECT_EQ(fragment.count(), 1);
    ChooseStrandType(1);
    EXPECT_EQ(Library().m_base, 3);
    EXPECT_EQ(Page().m_pToggleStack->currentWidget(), Page().m_pDnaPage);
    EXPECT_EQ(Pressed(Page().m_dnaToggles), "T");
    EXPECT_EQ(Library().m_strandType, 1);

    // Other bases stay, without a signal.
    Press("G");
    // Drops the signals counted so far, including the one from pressing G.
    fragment.clear();
    QSignalSpy clicked(&Page(), &CNucleotideBuild::clicked);
    ChooseStrandType(4);
    // Guanine exists in both families, so code 2 stays although the buttons are swapped.
    EXPECT_EQ(Library().m_base, 2);
    EXPECT_EQ(fragment.count(), 0);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(Page().m_pToggleStack->currentWidget(), Page().m_pRnaPage);
    // The sequence text is not rewritten.
    EXPECT_TRUE(Library().m_nucleotideSequence.empty());
}

TEST_F(CNucleotideBuildTest, TheSequenceBoxSwitchesBetweenNameAndClearButton)
{
    Press("C");
    // The press has just appended "C-". Emptying the text lets the check further down prove that a
    // press in single mode adds nothing.
    Library().m_nucleotideSequence.clear();
    QSignalSpy fragment(&Page(), &CNucleotideBuild::fragmentChanged);
    Page().m_pSequenceBox->setChecked(false);
    EXPECT_EQ(Library().m_nucleotideSequenceMode, 0);
    EXPECT_EQ(Page().m_pNameStack->currentWidget(), Page().m_pNameLabel);
    EXPECT_EQ(Page().m_pNameLabel->text(), "Cytosine (C)");
    // The base chosen in sequence mode was kept, and its button becomes visible again as soon as
    // the box is off.
    EXPECT_EQ(Pressed(Page().m_dnaToggles), "C");
    EXPECT_EQ(fragment.count(), 1);
    // In single mode a press chooses the base and appends nothing.
    Press("A");
    EXPECT_EQ(Pressed(Page().m_dnaToggles), "A");
    EXPECT_EQ(Page().m_pNameLabel->text(), "Adenine (A)");
    EXPECT_TRUE(Library().m_nucleotideSequence.empty());

    Page().m_pSequenceBox->setChecked(true);
    EXPECT_EQ(Library().m_nucleotideSequenceMode, 1);
    EXPECT_EQ(Page().m_pNameStack->currentWidget(), Page().m_pClearRow);
    EXPECT_TRUE(Pressed(Page().m_dnaToggles).isEmpty());
}

TEST_F(CNucleotideBuildTest, HelixFormsPresetRiseAndTwist)
{
    Page().m_pHelixB->click();
    EXPECT_EQ(Library().m_helix, 2);
    EXPECT_DOUBLE_EQ(Library().m_rise, 3.375);
    EXPECT_DOUBLE_EQ(Library().m_twist, 36.0);
    EXPECT_EQ(Page().m_pRiseLabel->text(), "3.375");
    EXPECT_EQ(Page().m_pTwistLabel->text(), "36.00");
    EXPECT_EQ(Page().m_pRiseStack->currentWidget(), Page().m_pRiseLabel);

    Page().m_pHelixOther->click();
    EXPECT_EQ(Library().m_helix, 3);
    // The other form does not keep the 3.375 of the B form; it starts from 2.548, the rise of the
    // A form, and opens the fields for typing.
    EXPECT_DOUBLE_EQ(Library().m_rise, 2.548);
    EXPECT_EQ(Page().m_pRiseStack->currentWidget(), Page().m_pRiseEdit);
    EXPECT_EQ(Page().m_pTwistStack->currentWidget(), Page().m_pTwistEdit);
    // The blanks around the number are accepted, and the field is then rewritten with three
    // decimals.
    TypeInto(Page().m_pRiseEdit, " 3.4 ");
    EXPECT_DOUBLE_EQ(Library().m_rise, 3.4);
    EXPECT_EQ(Page().m_pRiseEdit->text(), "3.400");
    EXPECT_EQ(Page().m_pRiseLabel->text(), "3.400");
    TypeInto(Page().m_pTwistEdit, "-30.125");
    EXPECT_DOUBLE_EQ(Library().m_twist, -30.125);
    // Only the display is rounded to two decimals; the library keeps the full -30.125.
    EXPECT_EQ(Page().m_pTwistEdit->text(), "-30.13");

    // The A form overwrites typed values.
    Page().m_pHelixA->click();
    EXPECT_DOUBLE_EQ(Library().m_rise, 2.548);
    EXPECT_DOUBLE_EQ(Library().m_twist, 32.7);
    EXPECT_EQ(Page().m_pRiseEdit->text(), "2.548");
}

// Refused text leaves the library as it was, and the field goes back to the last accepted value.
TEST_F(CNucleotideBuildTest, OnlyFiniteNumbersAreTaken)
{
    Page().m_pHelixOther->click();
    TypeInto(Page().m_pRiseEdit, "3.1");
    TypeInto(Page().m_pTwistEdit, "40");
    // Covers text that is no number, words that parse as numbers but are not finite, a value too
    // large for a double, an empty field, a second point and a decimal comma.
    for (const char* text : {"abc", "nan", "inf", "-inf", "1e999", "", "3.1.2", "3,5"}) {
        SCOPED_TRACE(text);
        TypeInto(Page().m_pRiseEdit, text);
        TypeInto(Page().m_pTwistEdit, text);
        EXPECT_DOUBLE_EQ(Library().m_rise, 3.1);
        EXPECT_DOUBLE_EQ(Library().m_twist, 40.0);
        // The field shows the formatted old value and not the typed text, so display and library
        // agree after each refusal.
        EXPECT_EQ(Page().m_pRiseEdit->text(), "3.100");
        EXPECT_EQ(Page().m_pTwistEdit->text(), "40.00");
    }
}

} // namespace
