// The calculations dialog: its rows and lists, the keyword line it builds,
// the change word, the Start From and Maximum rows, the similarity page, the
// preview and storing on the document.
#include "gui/calc/CalculationsDialog.h"

#include "../window/MainWindowFixture.h"
#include "core/calcsettings/CalcLib.h"
#include "core/calcsettings/EngineKeywords.h"
#include "core/model/Constraint.h"
#include "core/storage/DebugLog.h"
#include "core/storage/SettingsStore.h"
#include "gui/calc/CalculationsPreviewDialog.h"
#include "gui/calc/ChargeSpinBox.h"
#include "gui/calc/MultiplicitySpinBox.h"
#include "gui/view/LabelStack.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>

namespace {

// The bits of the word that ChangeFlags() returns, written out here so that a changed value in the
// dialog is noticed. A charge of 1 gives kStructure, another basis set kResults, another library
// kMatches and a print option kCalcOptions; several changes are joined by OR.
constexpr uint64_t kStructure = 0x1;
constexpr uint64_t kResults = 0x20000;
constexpr uint64_t kMatches = 0x40000;
constexpr uint64_t kCalcOptions = 0x100000;

// Opens the dialog on a document of two waters and works its controls by object name. The tests
// then read either the dialog's working copy, through Edited() and Line(), or the settings stored
// on the molecules, which change when the dialog is accepted.
class CCalculationsDialogTest : public CMainWindowFixture
{
protected:
    // The calculation library in the build's support directory: the method
    // families come from it.
    CCalculationsDialogTest() : CMainWindowFixture(QUORVAT_SUPPORT_DIR) {}

    // Two waters; the first, in focus, has a distance constraint and a
    // frozen atom, and the keyword line given.
    CQuorDoc* MakeDocument(const std::string& keywords = "OPT HF 3-21G(*)")
    {
        CQuorDoc* pDocument = WaterDocument(2);
        CGeometry& first = pDocument->GetMolecule(0)->m_geometry;
        CEntity* pOxygen = first.m_atoms[0].get();
        CEntity* pHydrogen = first.m_atoms[1].get();
        first.m_constraints.push_back(std::make_unique<CConstraint>(
            "Con1", pOxygen, pHydrogen, nullptr, nullptr, 0.96, 10.0, 0.0, 0, 0, 0, 0));
        first.m_atoms[2]->m_frozen = 1;
        // Both molecules start with the same line, so a later difference between them comes from
        // the dialog.
        for (int i = 0; i < 2; ++i)
            pDocument->GetMolecule(i)->m_geometry.m_calculations.SetKeywordLine(keywords);
        return pDocument;
    }

    // A dialog loaded from a new document of that keyword line.
    CCalculationsDialog& Open(const std::string& keywords = "OPT HF 3-21G(*)")
    {
        // The document has to be there before Load(), which reads the molecule in focus. The
        // former dialog is destroyed by the assignment below, and references to it or to its
        // widgets end with it; a test that opens again must fetch them anew.
        m_pDocument = MakeDocument(keywords);
        m_pDialog = std::make_unique<CCalculationsDialog>(nullptr);
        m_pDialog->Load();
        return *m_pDialog;
    }

    // Finds a widget by its object name among the dialog's descendants. A widget without a parent
    // is not found this way, which is why the UV/vis and NMR boxes are reached through the
    // dialog's own methods.
    template <class TWidget> TWidget& Find(const char* name)
    {
        auto* pWidget = m_pDialog->findChild<TWidget*>(QString::fromLatin1(name));
        EXPECT_NE(pWidget, nullptr) << name;
        return *pWidget;
    }
    QComboBox& Combo(const char* name) { return Find<QComboBox>(name); }
    QCheckBox& Check(const char* name) { return Find<QCheckBox>(name); }
    QLineEdit& Edit(const char* name) { return Find<QLineEdit>(name); }
    QStackedWidget& Stack(const char* name) { return Find<QStackedWidget>(name); }

    // Chooses the entry of that text as the user would.
    void Choose(const char* comboName, const char* text)
    {
        QComboBox& combo = Combo(comboName);
        const int index = combo.findText(QString::fromLatin1(text));
        // An ASSERT here ends this helper and not the calling test, which goes on with the old
        // choice.
        ASSERT_GE(index, 0) << comboName << ": " << text;
        // Setting the index emits no activated signal, which Qt keeps for a choice made by the
        // user, so the signal is emitted by hand.
        combo.setCurrentIndex(index);
        emit combo.activated(index);
    }
    void Type(const char* editName, const char* text)
    {
        QLineEdit& edit = Edit(editName);
        // Setting the text does not emit editingFinished either, so the next line stands for
        // leaving the field.
        edit.setText(QString::fromLatin1(text));
        emit edit.editingFinished();
    }
    // The line as the working copy would give it now; nothing needs to be stored first. It ends in
    // a blank, which the exact comparisons below include.
    std::string Line() { return m_pDialog->Edited().BuildKeywords(); }
    // The tokens of a line joined by single blanks.
    static std::string Words(const std::string& line)
    {
        // Reading word by word drops the closing blank and any run of blanks, for tests that care
        // about the keywords and not their spacing.
        std::istringstream tokens(line);
        std::string word;
        std::string words;
        while (tokens >> word)
            words += (words.empty() ? "" : " ") + word;
        return words;
    }
    std::vector<std::string> Texts(const char* comboName)
    {
        std::vector<std::string> texts;
        QComboBox& combo = Combo(comboName);
        for (int i = 0; i < combo.count(); ++i)
            texts.push_back(combo.itemText(i).toStdString());
        return texts;
    }
    std::string Current(const char* comboName)
    {
        // The data behind the entry, which can differ from its text: the level shown as "3-21G"
        // carries "3-21G(*)".
        return Combo(comboName).currentData().toString().toStdString();
    }

    CQuorDoc* m_pDocument = nullptr;
    std::unique_ptr<CCalculationsDialog> m_pDialog;
};

// ---- structure ----

TEST(CChargeSpinBox, ShowsAndReadsTheCommonChargesByName)
{
    // Names exist from -2 to 2; beyond that the plain number is shown.
    const std::pair<int, const char*> shown[] = {{-3, "-3"},     {-2, "Dianion"}, {-1, "Anion"},
                                                 {0, "Neutral"}, {1, "Cation"},   {2, "Dication"},
                                                 {3, "3"}};
    for (const auto& [value, text] : shown)
        EXPECT_EQ(CChargeSpinBox::TextFromCharge(value).toStdString(), text) << value;
    // Blanks around a name are dropped, and text after "Neutral" does no harm. Names are matched
    // with their capitals: "cation" is not one and gives 0, as "x1" does.
    const std::pair<const char*, int> read[] = {
        {" Dication ", 2}, {"Dianion", -2}, {"Neutral and more", 0},
        {"Anion", -1},     {"cation", 0},   {"-7", -7},
        {"12", 12},        {"x1", 0}};
    for (const auto& [text, value] : read)
        EXPECT_EQ(CChargeSpinBox::ChargeFromText(text), value) << text;
}

// Typing into the box: names and their beginnings pass, other letters do not.
TEST(CChargeSpinBox, TakesTypedNamesAndNumbers)
{
    struct CTyped
    {
        const char* keys;
        const char* shownAfter; // the edit's text once typed and finished
        int value;
    };
    // The wide range of the box lets the numbers through, so what is refused is refused for its
    // letters. "Dic" is typed in two steps to show that an unfinished name is neither rejected nor
    // completed early.
    const CTyped cases[] = {{"Cation", "Cation", 1},    {"Dianion", "Dianion", -2},
                            {"Dic", "Dication", 2},      {"-7", "-7", -7},
                            {"abc", "Neutral", 0},       {"Neutral", "Neutral", 0}};
    for (const CTyped& c : cases) {
        CChargeSpinBox box(-999999, 999999, 1, nullptr);
        box.setValue(0);
        QLineEdit* pEdit = box.findChild<QLineEdit*>();
        ASSERT_NE(pEdit, nullptr);
        // Empties the field first, as it shows "Neutral" for the value 0 and the keys would be
        // added to that.
        pEdit->clear();
        QTest::keyClicks(pEdit, c.keys);
        if (std::strcmp(c.keys, "Dic") == 0) {
            EXPECT_EQ(pEdit->text().toStdString(), "Dic"); // a beginning stays typed
            QTest::keyClicks(pEdit, "ation");
        }
        // Turns the typed text into the value, as the end of editing does; the text is then
        // written again from that value.
        box.interpretText();
        EXPECT_EQ(box.value(), c.value) << c.keys;
        EXPECT_EQ(box.text().toStdString(), c.shownAfter) << c.keys;
    }
    // In a range from 0 to 5 the name of -1 must be refused, although it is spelled correctly.
    CChargeSpinBox narrow(0, 5, 1, nullptr);
    QString outOfRange = "Anion";
    int pos = 5;
    // The cast reaches validate() where QAbstractSpinBox declares it public, since QSpinBox makes
    // it protected. The text and position are variables because validate() takes them by
    // reference.
    EXPECT_EQ(static_cast<QAbstractSpinBox&>(narrow).validate(outOfRange, pos), QValidator::Invalid);
}

TEST_F(CCalculationsDialogTest, BuildsTheRowsAndVocabularies)
{
    // Built without Load(), so the lists are as the constructor fills them: all 18 levels are
    // there, while the tasks come with a loaded document.
    m_pDialog = std::make_unique<CCalculationsDialog>(nullptr);
    CCalculationsDialog& dialog = *m_pDialog;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Calculations");
    QComboBox& theory = Combo("theoryCombo");
    ASSERT_EQ(theory.count(), 3);
    const std::pair<const char*, const char*> theories[] = {
        {"Molecular Mechanics", "MECH"}, {"Semi-Empirical", "SEMI"}, {"Hartree-Fock", "HF"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(theory.itemText(i).toStdString(), theories[i].first);
        EXPECT_EQ(theory.itemData(i).toString().toStdString(), theories[i].second);
    }
    EXPECT_EQ(Combo("theoryModifierCombo").count(), 17);
    QComboBox& level = Combo("levelCombo");
    EXPECT_EQ(level.count(), 18);
    EXPECT_EQ(level.itemData(level.findText("3-21G")).toString().toStdString(), "3-21G(*)");
    EXPECT_EQ(level.itemData(level.findText("cc-pVTZ")).toString().toStdString(), "CC-PVTZ");
    EXPECT_EQ(Combo("useCombo").count(), 2);
    EXPECT_EQ(Combo("taskCombo").count(), 0);
    auto& charge = Find<CChargeSpinBox>("chargeSpin");
    auto& multiplicity = Find<CMultiplicitySpinBox>("multiplicitySpin");
    EXPECT_EQ(charge.minimum(), -999999);
    EXPECT_EQ(charge.maximum(), 999999);
    EXPECT_EQ(multiplicity.minimum(), 1);
    EXPECT_EQ(multiplicity.maximum(), 999999);
    // No page or parent holds UV/vis and NMR.
    EXPECT_EQ(dialog.UVvisCheck()->parent(), nullptr);
    EXPECT_EQ(dialog.NMRCheck()->parent(), nullptr);
}

TEST_F(CCalculationsDialogTest, RowFramesStartAtOneColumnWhateverTheTask)
{
    CCalculationsDialog& dialog = Open();
    dialog.show();
    // The left edges of the visible row frames, measured in the dialog's coordinates. A set of
    // size 1 means that they all line up; hidden frames are left out, because their place says
    // nothing about what the user sees.
    const auto frameColumns = [&dialog] {
        std::set<int> columns;
        for (const char* name :
             {"calculateFrame", "startFromFrame", "maximumFrame", "subjectToFrame", "computeFrame",
              "printFrame", "similarityFrame", "optionsFrame"}) {
            auto* pFrame = dialog.findChild<QFrame*>(name);
            EXPECT_NE(pFrame, nullptr) << name;
            if (pFrame != nullptr && pFrame->isVisible())
                columns.insert(pFrame->mapTo(&dialog, QPoint(0, 0)).x());
        }
        return columns;
    };
    EXPECT_EQ(frameColumns().size(), 1u);
    Choose("taskCombo", "Conformer Distribution");
    // The new task shows and hides rows, and Qt lays them out when the posted events are handled;
    // the positions are read after that.
    QCoreApplication::processEvents();
    EXPECT_EQ(frameColumns().size(), 1u);
    EXPECT_TRUE(Find<QFrame>("maximumFrame").isVisible());
    // A box without a parent would open as a window of its own if shown, so a change of task must
    // leave both hidden.
    EXPECT_FALSE(dialog.UVvisCheck()->isVisible());
    EXPECT_FALSE(dialog.NMRCheck()->isVisible());
    dialog.hide();
}

TEST_F(CCalculationsDialogTest, ReturnInALineEditPressesNoButton)
{
    GetPreferences().m_testMode = 1; // the Options and Preview buttons shown too
    CCalculationsDialog& dialog = Open();
    const CQueuedAnswers answers; // any question fails the test
    dialog.show();
    for (const char* name : {"optionsEdit", "conformersExaminedEdit"}) {
        QLineEdit& edit = Edit(name);
        edit.setFocus();
        QTest::keyClick(&edit, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible()) << name;
    }
    // Qt makes the push buttons of a dialog auto-default, and Return in a line edit would then
    // press one. Each button must have this switched off, also those that the keys above did not
    // reach.
    for (QPushButton* pButton : dialog.findChildren<QPushButton*>()) {
        EXPECT_FALSE(pButton->isDefault()) << pButton->text().toStdString();
        EXPECT_FALSE(pButton->autoDefault()) << pButton->text().toStdString();
    }
    dialog.hide();
}

// ---- lists ----

TEST_F(CCalculationsDialogTest, TaskListHoldsTheSixTasksAndNoneForTheOthers)
{
    Open();
    EXPECT_EQ(Texts("taskCombo"),
              (std::vector<std::string>{"Energy", "Equilibrium Geometry",
                                        "Transition State Geometry", "Equilibrium Conformer",
                                        "Conformer Distribution", "Energy Profile"}));
    EXPECT_EQ(Current("taskCombo"), "OPT");
    // Tasks that can be stored but are not in the list. No entry is selected, and the working copy
    // keeps the stored task instead of falling to the first one.
    for (const char* stored : {"ALIGN", "SLCONFANAL"}) {
        SCOPED_TRACE(stored);
        Open(stored);
        EXPECT_EQ(Combo("taskCombo").currentIndex(), -1);
        EXPECT_EQ(m_pDialog->Edited().m_task, stored);
    }
}

TEST_F(CCalculationsDialogTest, MethodFamiliesComeFromTheCalculationLibrary)
{
    ASSERT_EQ(CCalcLib::Instance().LibraryState(), 0) << "the calculation library is missing";
    // A family is a single bit: 1 for mechanics, 2 for semi-empirical, 4 for Hartree-Fock, 8 for
    // B3LYP, and 0 for a name the library does not know. The family's own keyword and its methods
    // give the same answer, as SEMI, AM1 and PM3 do.
    const std::pair<const char*, int> cases[] = {{"HF", 4},    {"MECH", 1},         {"SEMI", 2},
                                                 {"B3LYP", 8}, {"NOSUCHMETHOD", 0}, {"MMFF", 1},
                                                 {"AM1", 2},   {"PM3", 2}};
    for (const auto& [theory, family] : cases)
        EXPECT_EQ(CCalculationsDialog::MethodFamilyOf(theory), family) << theory;
}

TEST_F(CCalculationsDialogTest, TransitionStateLeavesMechanicsForSemiEmpirical)
{
    Open("OPT MMFF");
    EXPECT_EQ(Current("theoryCombo"), "MECH");
    EXPECT_EQ(Stack("startFromStack").currentIndex(), 1); // no Start From with mechanics
    // Mechanics leaves the list with this task, so the choice moves to the first method left,
    // semi-empirical, and the level to AM1. The Start From row stays empty here even though the
    // method now differs.
    Choose("taskCombo", "Transition State Geometry");
    EXPECT_EQ(Texts("theoryCombo"), (std::vector<std::string>{"Semi-Empirical", "Hartree-Fock"}));
    EXPECT_EQ(Current("theoryCombo"), "SEMI");
    EXPECT_EQ(Current("levelCombo"), "AM1");
    EXPECT_EQ(Stack("startFromStack").currentIndex(), 1);
    EXPECT_EQ(Line(), "TSOPT AM1 ");
}

TEST_F(CCalculationsDialogTest, StoredBasisSetOutsideTheListSurvivesOnlyTheLoad)
{
    // The list has seven levels for this task and method. The stored one is not among them, so
    // loading adds it as the eighth, at index 7, and selects it.
    Open("OPT HF 6-311G**");
    QComboBox& level = Combo("levelCombo");
    ASSERT_EQ(level.count(), 8);
    EXPECT_EQ(level.currentIndex(), 7);
    EXPECT_EQ(Current("levelCombo"), "6-311G**");
    // A new task fills the list again without the added entry, and the level falls back to
    // 3-21G(*).
    Choose("taskCombo", "Energy");
    EXPECT_EQ(level.count(), 7);
    EXPECT_EQ(Current("levelCombo"), "3-21G(*)");
}

TEST_F(CCalculationsDialogTest, UnofferedMethodAndKeywordsSurviveAnUneditedOk)
{
    // Neither the method nor these keywords have a control of their own in this state, so a dialog
    // that rebuilt the line from its controls alone would lose them.
    const std::pair<const char*, const char*> cases[] = {
        {"OPT B3LYP 6-31G*", "OPT B3LYP 6-31G* "},
        {"OPT HF 3-21G(*) DUALBASIS IRC STDECP ONLYENERGY", "OPT HF 3-21G(*) "},
    };
    for (const auto& [stored, begins] : cases) {
        SCOPED_TRACE(stored);
        CCalculationsDialog& dialog = Open(stored);
        EXPECT_EQ(dialog.ChangeFlags(), 0u);
        dialog.okClicked();
        EXPECT_EQ(dialog.result(), 1);
        const CCalculations& stored0 = m_pDocument->GetMolecule(0)->m_geometry.m_calculations;
        // A find from the end limited to position 0 matches just the beginning of the line; what
        // follows is left to the keyword check.
        EXPECT_EQ(stored0.KeywordLine().rfind(begins, 0), 0u) << stored0.KeywordLine();
        // Each keyword must be in the stored line exactly when it was in the loaded one, so the
        // first case also shows that none is added.
        for (const char* keyword : {"DUALBASIS", "IRC", "STDECP", "ONLYENERGY"})
            EXPECT_EQ(stored0.KeywordLine().find(keyword) != std::string::npos,
                      std::string(stored).find(keyword) != std::string::npos)
                << keyword;
    }
    // The dialog is still the one of the last case, whose method is Hartree-Fock.
    EXPECT_EQ(Current("theoryCombo"), "HF");
    Open("OPT B3LYP 6-31G*");
    EXPECT_EQ(Current("theoryCombo"), "B3LYP");
    EXPECT_EQ(Current("levelCombo"), "6-31G*");
}

// ---- the keyword line ----

TEST_F(CCalculationsDialogTest, BuildsTheKeywordLineFromTheControls)
{
    struct Case
    {
        const char* name;
        std::function<void()> edit;
        const char* expected;
    };
    // Every case starts from a fresh "OPT HF 3-21G(*)". The lambdas look the controls up when they
    // run, so each works on the dialog opened just before it.
    const Case cases[] = {
        {"geometry from AM1 with IR",
         [&] {
             Choose("taskCombo", "Equilibrium Geometry");
             Choose("theoryCombo", "Hartree-Fock");
             Choose("levelCombo", "3-21G");
             Choose("sourceCombo", "AM1");
             Check("irCheck").click();
         },
         "OPT HF 3-21G(*) PREOPT=AM1 FREQ "},
        {"energy with charges",
         [&] {
             Choose("taskCombo", "Energy");
             Choose("theoryCombo", "Semi-Empirical");
             Choose("levelCombo", "PM3");
             Check("atomicChargesCheck").click();
         },
         "SOPT PM3 POP MULPOP "},
        {"conformer distribution with both counts",
         [&] {
             // Ticking the boxes writes the counts the fields already show, 10000 examined and 100
             // kept.
             Choose("taskCombo", "Conformer Distribution");
             Choose("theoryCombo", "Molecular Mechanics");
             Choose("levelCombo", "MMFF");
             Check("conformersExaminedCheck").click();
             Check("conformersKeptCheck").click();
         },
         "CONFANAL MMFF CONFSEXAMINED=10000 CONFSKEPT=100 "},
        {"best conformer before a larger basis",
         [&] {
             // The conformer start opens a second level list for the optimisation between the
             // search and the final basis, so two keywords result: FINDBEST for the search and
             // PREOPT for that level.
             Choose("levelCombo", "6-31G*");
             Choose("sourceCombo", "MMFF Conformer");
             Choose("preLevelCombo", "3-21G");
         },
         "OPT HF 6-31G* FINDBEST=MMFF PREOPT=3-21G(*) "},
        {"best conformer with semi-empirical keeps MMFF",
         [&] {
             // No optimisation level is chosen with the search, and so no PREOPT is written.
             Choose("theoryCombo", "Semi-Empirical");
             Choose("sourceCombo", "MMFF Conformer");
         },
         "OPT AM1 FINDBEST=MMFF "},
        {"a start level kept by the best-conformer search",
         [&] {
             // The first choice sets AM1 as the start. The second adds the search before it and
             // leaves AM1 in place as the PREOPT level.
             Choose("sourceCombo", "AM1");
             Choose("sourceCombo", "MMFF Conformer");
         },
         "OPT HF 3-21G(*) FINDBEST=MMFF PREOPT=AM1 "},
        {"an option typed by hand is not doubled",
         [&] {
             // The box alone would write CONVERGE. The typed form carries a value, and it alone
             // goes into the line.
             Check("convergeCheck").click();
             Type("optionsEdit", "CONVERGE=2");
         },
         "OPT HF 3-21G(*) CONVERGE=2 "},
        {"a start dropped with mechanics",
         [&] {
             // Mechanics has no Start From row, so the PM3 chosen before must not be left over in
             // the line.
             Choose("sourceCombo", "PM3");
             Choose("theoryCombo", "Molecular Mechanics");
         },
         "OPT MMFF "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        c.edit();
        EXPECT_EQ(Line(), c.expected);
    }
}

TEST_F(CCalculationsDialogTest, KnownKeywordTypedIntoTheOptionsMovesIntoItsControl)
{
    Open();
    // "freq" belongs to the IR box: it ticks the box and leaves the field. "guess=core" has no
    // control, so it stays, in capitals and with a closing blank, and goes to the end of the line.
    Type("optionsEdit", "freq guess=core");
    EXPECT_TRUE(Check("irCheck").isChecked());
    EXPECT_EQ(Edit("optionsEdit").text().toStdString(), "GUESS=CORE ");
    EXPECT_EQ(Line(), "OPT HF 3-21G(*) FREQ GUESS=CORE ");
}

// ---- Start From and Maximum rows ----

TEST_F(CCalculationsDialogTest, StartFromListFollowsTheLevel)
{
    // The list offers what is cheaper than the chosen level. 3-21G has no smaller basis to start
    // from, 6-31G* adds 3-21G, and 6-311G* adds 6-31G* as well.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"3-21G", {"Initial", "MMFF", "AM1", "PM3", "MMFF Conformer", "MMFFaq Conformer"}},
        {"6-31G*",
         {"Initial", "MMFF", "AM1", "PM3", "3-21G", "MMFF Conformer", "MMFFaq Conformer"}},
        {"6-311G*",
         {"Initial", "MMFF", "AM1", "PM3", "3-21G", "6-31G*", "MMFF Conformer",
          "MMFFaq Conformer"}},
    };
    Open();
    for (const auto& [level, sources] : cases) {
        Choose("levelCombo", level);
        EXPECT_EQ(Texts("sourceCombo"), sources) << level;
    }
    Choose("theoryCombo", "Semi-Empirical");
    EXPECT_EQ(Texts("sourceCombo"),
              (std::vector<std::string>{"Initial", "MMFF", "MMFF Conformer", "MMFFaq Conformer"}));
}

TEST_F(CCalculationsDialogTest, StoredStartsAreShownAndANewSearchDropsRestartData)
{
    // The two keywords are shown in two lists, the search in the first and the level in the
    // second, with the word between them visible.
    Open("OPT HF 6-31G* FINDBEST=MMFFAQ PREOPT=3-21G(*)");
    EXPECT_EQ(Combo("sourceCombo").currentText().toStdString(), "MMFFaq Conformer");
    EXPECT_EQ(Current("preLevelCombo"), "3-21G(*)");
    // The dialog is never shown here, so isVisible() would be false for everything; isVisibleTo()
    // tells whether the label would show along with the dialog.
    EXPECT_TRUE(Find<QLabel>("andLabel").isVisibleTo(m_pDialog.get()));

    MakeDocument("OPT HF 3-21G(*)");
    CCalculations& stored = CQuorSession::CurrentDocument()->GetFocus()->m_geometry.m_calculations;
    // The stored Hessian and the header number are restart data from an earlier run. They are put
    // in before Load() so that the working copy takes them over.
    stored.m_options[CCalculations::kHessianOption] = "ARCH";
    stored.m_headerNumber = 2;
    m_pDialog->Load();
    // Starting from AM1 leaves the restart data alone; the conformer search chosen next clears
    // both parts of it.
    Choose("sourceCombo", "AM1");
    EXPECT_EQ(m_pDialog->Edited().m_headerNumber, 2);
    Choose("sourceCombo", "MMFF Conformer");
    EXPECT_EQ(m_pDialog->Edited().m_headerNumber, 0);
    EXPECT_TRUE(m_pDialog->Edited().m_options[CCalculations::kHessianOption].empty());
}

TEST_F(CCalculationsDialogTest, ConformerCountsFollowTheTaskAndTakeDigitsOnly)
{
    Open("CONFANAL MMFF CONFSEXAMINED=500 CONFSKEPT=20");
    EXPECT_EQ(Stack("startFromStack").currentIndex(), 2);
    EXPECT_EQ(Edit("conformersExaminedEdit").text().toStdString(), "500");
    EXPECT_TRUE(Check("conformersKeptCheck").isChecked());
    // The search for one conformer has no use for a kept count: its frame is hidden, and CONFSKEPT
    // leaves the line while CONFSEXAMINED stays.
    Choose("taskCombo", "Equilibrium Conformer");
    EXPECT_FALSE(Find<QFrame>("conformersKeptFrame").isVisibleTo(m_pDialog.get()));
    EXPECT_EQ(Line(), "SCONFANAL MMFF CONFSEXAMINED=500 ");
    Check("conformersExaminedCheck").click();
    EXPECT_EQ(Line(), "SCONFANAL MMFF ");
    Check("conformersExaminedCheck").click();
    QLineEdit& examined = Edit("conformersExaminedEdit");
    examined.clear();
    // Typed key by key, so that the field can refuse the blank and the x as they come; "250" is
    // left.
    QTest::keyClicks(&examined, "2 5x0");
    EXPECT_EQ(examined.text().toStdString(), "250");
    EXPECT_EQ(Line(), "SCONFANAL MMFF CONFSEXAMINED=250 ");
    Choose("taskCombo", "Energy");
    EXPECT_EQ(Line().find("CONFS"), std::string::npos);
    // Equilibrium Conformer keeps no kept count, even a stored one.
    Open("SCONFANAL MMFF CONFSKEPT=20");
    EXPECT_EQ(Line(), "SCONFANAL MMFF ");
}

// ---- option rows ----

TEST_F(CCalculationsDialogTest, SubjectToRowFollowsTheMolecule)
{
    Open();
    EXPECT_TRUE(Check("constraintsCheck").isEnabled());
    EXPECT_TRUE(Check("frozenAtomsCheck").isEnabled());
    EXPECT_TRUE(Check("symmetryCheck").isChecked());
    // The second water has neither a constraint nor a frozen atom. The row follows the focus at
    // the next Load().
    m_pDocument->SetFocusIndex(1);
    m_pDialog->Load();
    EXPECT_FALSE(Check("constraintsCheck").isEnabled());
    EXPECT_FALSE(Check("frozenAtomsCheck").isEnabled());
}

TEST_F(CCalculationsDialogTest, SimilarityTaskEmptiesTheOptionRows)
{
    // The stored line turns symmetry off and asks for frequencies and orbitals, none of which a
    // similarity search has. Loading puts them back to their defaults: symmetry 1, the other two
    // 0.
    CCalculationsDialog& dialog = Open("ALIGN NOSYMTRY FREQ PRINTMO");
    EXPECT_EQ(Stack("similarityStack").currentIndex(), 1);
    EXPECT_EQ(Stack("subjectToStack").currentIndex(), 1);
    EXPECT_EQ(Stack("computeStack").currentIndex(), 1);
    EXPECT_EQ(Stack("printStack").currentIndex(), 1);
    EXPECT_EQ(Stack("chargeStack").currentIndex(), 1);
    EXPECT_EQ(dialog.Edited().m_symmetry, 1);
    // The box on the emptied page is unticked although the setting is 1, so here it does not show
    // the setting.
    EXPECT_FALSE(Check("symmetryCheck").isChecked());
    EXPECT_FALSE(Check("convergeCheck").isVisibleTo(&dialog));
    EXPECT_EQ(dialog.Edited().m_frequencies, 0);
    EXPECT_EQ(dialog.Edited().m_printOrbitals, 0);
    EXPECT_FALSE(Find<QSpinBox>("chargeSpin").isEnabled());
    // An ordinary task brings the rows back, and the symmetry box again shows the setting.
    Choose("taskCombo", "Energy");
    EXPECT_EQ(Stack("subjectToStack").currentIndex(), 0);
    EXPECT_TRUE(Check("symmetryCheck").isChecked());
    EXPECT_TRUE(Check("convergeCheck").isVisibleTo(&dialog));
}

// ---- change word ----

TEST_F(CCalculationsDialogTest, ChangeWordNamesWhatDiffersFromTheLoad)
{
    // NaN is unequal to every number, itself included, so a score of NaN must count as a change
    // from the loaded one.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::function<void(CCalcParser&)> edit;
        uint64_t expected;
    };
    // Each edit goes straight into the working copy, past the controls. The state field is no
    // setting and gives 0. IR counts as a change of results while NMR and IRC count as options,
    // and a conformer search as the start touches structure and results alike.
    const Case cases[] = {
        {"nothing", [](CCalcParser&) {}, 0},
        {"state only", [](CCalcParser& c) { c.m_state = "2"; }, 0},
        {"charge", [](CCalcParser& c) { c.m_charge = 1; }, kStructure},
        {"multiplicity", [](CCalcParser& c) { c.m_multiplicity = 3; }, kStructure},
        {"theory", [](CCalcParser& c) { c.m_theory = "SEMI"; }, kResults},
        {"level", [](CCalcParser& c) { c.m_basis = "STO-3G"; }, kResults},
        {"options", [](CCalcParser& c) { c.m_extraOptions = "GUESS=CORE "; }, kResults},
        {"IR", [](CCalcParser& c) { c.m_frequencies = 1; }, kResults},
        {"symmetry", [](CCalcParser& c) { c.m_symmetry = 0; }, kResults},
        {"generate", [](CCalcParser& c) { c.m_generate = 0; }, kResults},
        {"hessian option", [](CCalcParser& c) { c.m_extraOptions = "HESS=X "; }, kResults},
        {"NMR", [](CCalcParser& c) { c.m_nmr = 1; }, kCalcOptions},
        {"IRC", [](CCalcParser& c) { c.m_irc = 1; }, kCalcOptions},
        {"print", [](CCalcParser& c) { c.m_printOrbitals = 1; }, kCalcOptions},
        {"conformer counts", [](CCalcParser& c) { c.m_confsKept = "50"; }, kCalcOptions},
        {"libraries", [](CCalcParser& c) { c.m_alignEntries.push_back("a.quorvat"); }, kMatches},
        {"max matches", [](CCalcParser& c) { c.m_maxMatches = 0; }, kMatches},
        {"min score", [](CCalcParser& c) { c.m_minScore = 0.5; }, kMatches},
        {"min score NaN", [nan](CCalcParser& c) { c.m_minScore = nan; }, kMatches},
        {"use", [](CCalcParser& c) { c.m_alignStructures = 1; }, kMatches},
        {"search start", [](CCalcParser& c) { c.m_preOpt = "SCONFANAL"; }, kStructure | kResults},
        {"charge and print",
         [](CCalcParser& c) {
             c.m_charge = -1;
             c.m_thermodynamics = 1;
         },
         kStructure | kCalcOptions},
    };
    CCalculationsDialog& dialog = Open();
    const CCalcParser loaded = dialog.Edited();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the loaded settings back first, so that each case differs from the load by its own
        // edit alone.
        dialog.Edited() = loaded;
        c.edit(dialog.Edited());
        EXPECT_EQ(dialog.ChangeFlags(), c.expected);
    }
}

TEST_F(CCalculationsDialogTest, MovedChargeOrMultiplicityDropsTheRestartDataAtOnce)
{
    for (const char* spinName : {"chargeSpin", "multiplicitySpin"}) {
        SCOPED_TRACE(spinName);
        MakeDocument();
        CCalculations& stored =
            CQuorSession::CurrentDocument()->GetFocus()->m_geometry.m_calculations;
        stored.m_options[CCalculations::kWaveOption] = "SAVED";
        stored.m_headerNumber = 4;
        m_pDialog = std::make_unique<CCalculationsDialog>(nullptr);
        m_pDialog->Load();
        auto& spin = Find<QSpinBox>(spinName);
        const int loaded = spin.value();
        EXPECT_EQ(m_pDialog->Edited().m_headerNumber, 4);
        // One step in the box is enough to clear the header number, before any OK.
        spin.setValue(loaded + 1);
        EXPECT_EQ(m_pDialog->Edited().m_headerNumber, 0);
        // Going back to the loaded value does not bring the restart data back: the wave option is
        // still empty after it.
        spin.setValue(loaded);
        EXPECT_TRUE(m_pDialog->Edited().m_options[CCalculations::kWaveOption].empty());
    }
}

// ---- storing ----

TEST_F(CCalculationsDialogTest, OkStoresOnEveryMoleculeUnderGlobalCalculations)
{
    for (const bool global : {true, false}) {
        SCOPED_TRACE(global);
        // The molecule in focus is the first, which takes the settings in both rounds. The second
        // takes them when the box is ticked, and otherwise keeps charge 0 and its old line.
        CCalculationsDialog& dialog = Open();
        Check("globalCalculationsCheck").setChecked(global);
        Find<QSpinBox>("chargeSpin").setValue(-1);
        Check("thermodynamicsCheck").click();
        dialog.OkButton()->click();
        EXPECT_EQ(dialog.result(), 1);
        EXPECT_EQ(m_pDocument->m_globalCalc, global ? 1 : 0);
        const CCalculations& first = m_pDocument->GetMolecule(0)->m_geometry.m_calculations;
        const CCalculations& second = m_pDocument->GetMolecule(1)->m_geometry.m_calculations;
        // The charge is stored beside the keyword line and not in it, so the two are checked
        // separately.
        EXPECT_EQ(first.KeywordLine(), "OPT HF 3-21G(*) THERMO ");
        EXPECT_EQ(first.m_charge, -1);
        EXPECT_EQ(second.m_charge, global ? -1 : 0);
        EXPECT_EQ(second.KeywordLine() == first.KeywordLine(), global);
    }
}

TEST_F(CCalculationsDialogTest, CancelLeavesEveryMoleculeUnchanged)
{
    CCalculationsDialog& dialog = Open();
    std::vector<std::string> lines;
    // The modified marks are kept as well as the lines, because a Cancel that stored equal
    // settings would still mark a molecule as changed.
    std::vector<uint64_t> modified;
    for (int i = 0; i < 2; ++i) {
        CMolecule& molecule = *m_pDocument->GetMolecule(i);
        lines.push_back(molecule.m_geometry.m_calculations.KeywordLine());
        modified.push_back(molecule.GetModified());
    }
    // One change through a list, one through a spin box and one through a text field, so that each
    // way of editing is shown to stay in the working copy.
    Choose("taskCombo", "Energy");
    Find<QSpinBox>("chargeSpin").setValue(2);
    Type("optionsEdit", "GUESS=CORE");
    Find<QPushButton>("cancelButton").click();
    EXPECT_EQ(dialog.result(), 0);
    for (int i = 0; i < 2; ++i) {
        CMolecule& molecule = *m_pDocument->GetMolecule(i);
        EXPECT_EQ(molecule.m_geometry.m_calculations.KeywordLine(), lines[i]);
        EXPECT_EQ(molecule.GetModified(), modified[i]);
    }
}

TEST_F(CCalculationsDialogTest, ReadOnlyDocumentCanOnlyBeCancelled)
{
    CCalculationsDialog& dialog = Open();
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    m_pDocument->m_readOnly = 1;
    // The flag is read while loading, so the dialog has to load again to follow it. Submit is
    // barred along with OK, since it stores the settings too.
    dialog.Load();
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_FALSE(dialog.SubmitButton()->isEnabled());
}

TEST_F(CCalculationsDialogTest, SubmitLogsAndEndsWithTwo)
{
    CTempDir directory;
    const std::string logPath = directory.Path() + "/debug.log";
    // The log path comes from a settings value, here held in memory, and the log must be open
    // before Submit is clicked.
    CMemorySettingsStore store;
    store.SetValue("VEZevurerDebug", logPath);
    OpenDebugLog(store);
    CCalculationsDialog& dialog = Open();
    Check("irCheck").click();
    dialog.SubmitButton()->click();
    EXPECT_EQ(dialog.result(), CCalculationsDialog::kSubmitResult);
    EXPECT_EQ(m_pDocument->GetFocus()->m_geometry.m_calculations.KeywordLine(),
              "OPT HF 3-21G(*) FREQ ");
    // The log is still open when it is read here, so the line has to be written out at once and
    // not at the end of the program.
    std::ifstream log(logPath);
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("CCalculationsDialog::submitClicked - Submit was clicked\n"),
              std::string::npos);
}

TEST_F(CCalculationsDialogTest, SubmitSendsOnlyWhatTheEnginesRunAndSaysWhyNot)
{
    struct Case
    {
        const char* name;
        const char* loaded; // the stored keyword line the dialog opens with
        std::function<void()> edit;
        const char* reason; // "" when the calculation is submitted
        const char* submitted;
    };
    // An empty reason means that the calculation is submitted. Multiplicity 7 would suit the even
    // electron count of water, so that refusal comes from the method's limit and not from the
    // electrons.
    const Case cases[] = {
        {"orbitals printed", "OPT HF 3-21G(*)", [&] { Check("orbitalsEnergiesCheck").click(); }, "",
         "OPT HF 3-21G(*) PRINTMO"},
        {"semi-empirical energy with charges and thermodynamics", "SOPT AM1",
         [&] {
             Check("atomicChargesCheck").click();
             Check("thermodynamicsCheck").click();
         },
         "", "SOPT AM1 THERMO POP MULPOP"},
        {"a similarity search runs as one", "ALIGN MAXMATCHES=3", [] {}, "", "ALIGN MAXMATCHES=3"},
        {"constraints", "OPT HF 3-21G(*)", [&] { Check("constraintsCheck").click(); },
         "Option CONSTRAIN (constraints) is not available", ""},
        {"frozen atoms", "OPT AM1", [&] { Check("frozenAtomsCheck").click(); },
         "Option PARTIAL (frozen atoms) is not available", ""},
        {"a conformer search first", "OPT HF 3-21G(*)",
         [&] { Choose("sourceCombo", "MMFF Conformer"); },
         "Option FINDBEST (a conformer search before the optimisation) is not available", ""},
        {"the conformer tasks run", "OPT HF 3-21G(*)",
         [&] { Choose("taskCombo", "Conformer Distribution"); }, "", "CONFANAL HF 3-21G(*)"},
        {"a task no engine here does", "OPT HF 3-21G(*)",
         [&] { Choose("taskCombo", "Energy Profile"); }, "Method DYNCON is not available", ""},
        {"a method no engine here has", "OPT EDF1 6-31G*", [] {}, "Method EDF1 is not available",
         ""},
        {"a semi-empirical multiplicity beyond sextets", "SOPT AM1",
         [&] { Find<QSpinBox>("multiplicitySpin").setValue(7); },
         "Method AM1 for this multiplicity is not available", ""},
        {"an option typed by hand", "OPT HF 3-21G(*)", [&] { Type("optionsEdit", "wobble=2"); },
         "Unknown option WOBBLE=2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCalculationsDialog& dialog = Open(c.loaded);
        // Read before the edits, to show that a refusal leaves the document as it was.
        const std::string stored = m_pDocument->GetFocus()->m_geometry.m_calculations.KeywordLine();
        c.edit();
        CQueuedAnswers answers; // a refusal's message is the only question
        const bool refused = *c.reason != '\0';
        // An answer is queued just for an expected refusal; a message in any other case finds no
        // answer and is noticed.
        if (refused)
            answers.Queue("OK");
        dialog.SubmitButton()->click();
        if (!refused) {
            EXPECT_TRUE(answers.Asked().empty());
            EXPECT_EQ(dialog.result(), CCalculationsDialog::kSubmitResult);
            // Compared word by word, as the spacing of the stored line does not matter here.
            EXPECT_EQ(Words(m_pDocument->GetFocus()->m_geometry.m_calculations.KeywordLine()),
                      Words(c.submitted));
            continue;
        }
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(answers.Asked()[0].m_text,
                  "This calculation cannot be submitted: " + std::string(c.reason) + ".\n");
        EXPECT_NE(dialog.result(), CCalculationsDialog::kSubmitResult);
        EXPECT_EQ(m_pDocument->GetFocus()->m_geometry.m_calculations.KeywordLine(), stored);
    }
}

// The method list offers Hartree-Fock as NWChem's only method; its other
// methods are reached by their keyword typed into the options.
TEST_F(CCalculationsDialogTest, NWChemMethodsBeyondTheListAreTypedIntoTheOptions)
{
    for (const char* method : {"B3LYP", "BLYP", "BP", "SVWN", "PBE", "MP2", "CCSD", "CCSD(T)"}) {
        SCOPED_TRACE(method);
        CCalculationsDialog& dialog = Open("OPT HF 3-21G(*)");
        // The typed keyword takes the place of Hartree-Fock as the method, while the basis stays.
        // It is put in by hand because the list does not offer it.
        Type("optionsEdit", method);
        dialog.SubmitButton()->click();
        EXPECT_EQ(dialog.result(), CCalculationsDialog::kSubmitResult);
        CEngineJob job;
        std::string reason;
        // Translates the settings that Submit stored; 0 means that an engine can run them. The
        // basis then has the engine's own spelling, "3-21g*" for 3-21G(*).
        EXPECT_EQ(
            TranslateCalculation(m_pDocument->GetFocus()->m_geometry.m_calculations, job, reason),
            0u)
            << reason;
        EXPECT_EQ(job.m_engine, EEngine::Nwchem);
        EXPECT_EQ(job.m_method, method);
        EXPECT_EQ(job.m_basis, "3-21g*");
    }
}

// Water has ten electrons: a spin state they cannot have is refused at
// Submit, naming the molecule; a charge that makes the count odd admits it.
TEST_F(CCalculationsDialogTest, SubmitRefusesAMultiplicityTheElectronsCannotHave)
{
    struct Case
    {
        const char* loaded;
        int charge;
        int multiplicity;
        int electrons; // 0: submitted
    };
    // A multiplicity m means m - 1 unpaired electrons, which must not exceed the count and must be
    // odd or even as it is. Ten electrons cannot have one unpaired, so 2 is refused. At charge 9 a
    // single electron is left, and 3 would need two. At charge 10 none is left, which fits 1.
    const Case cases[] = {
        {"OPT HF 3-21G(*)", 0, 2, 10},  {"SOPT AM1", 0, 4, 10},     {"OPT HF 3-21G(*)", 0, 1, 0},
        {"OPT HF 3-21G(*)", 0, 3, 0},   {"SOPT AM1", 1, 2, 0},      {"SOPT AM1", -1, 1, 11},
        {"OPT HF 3-21G(*)", 10, 1, 0},  {"OPT HF 3-21G(*)", 9, 3, 1},
        {"OPT MMFF", 0, 2, 0}, // the force field knows no spin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.loaded) + " charge " + std::to_string(c.charge) +
                     " multiplicity " + std::to_string(c.multiplicity));
        CCalculationsDialog& dialog = Open(c.loaded);
        Find<QSpinBox>("chargeSpin").setValue(c.charge);
        Find<QSpinBox>("multiplicitySpin").setValue(c.multiplicity);
        CQueuedAnswers answers;
        if (c.electrons != 0)
            answers.Queue("OK");
        dialog.SubmitButton()->click();
        if (c.electrons == 0) {
            EXPECT_TRUE(answers.Asked().empty());
            EXPECT_EQ(dialog.result(), CCalculationsDialog::kSubmitResult);
            continue;
        }
        ASSERT_EQ(answers.Asked().size(), 1u);
        // The count in the message is that of all electrons also for AM1: ten for neutral water,
        // eleven at charge -1.
        EXPECT_EQ(answers.Asked()[0].m_text,
                  "This calculation cannot be submitted: Multiplicity " +
                      std::to_string(c.multiplicity) + " does not fit the " +
                      std::to_string(c.electrons) + " electrons of molecule \"" +
                      m_pDocument->GetFocus()->GetPath() + "\" at charge " +
                      std::to_string(c.charge) + ".\n");
        EXPECT_NE(dialog.result(), CCalculationsDialog::kSubmitResult);
    }
}

// The methyl radical, nine electrons, beside water's ten.
const char* const kMethylXyz = "4\nmethyl\nC 0 0 0\nH 1.079 0 0\nH -0.5395 0.9344 0\n"
                               "H -0.5395 -0.9344 0\n";

// The whole text of a refusal, shared by the tests of the dialog and of the menu command. It ends
// in a full stop and a line feed, two characters that a later test counts on when it puts a clause
// before them.
std::string SpinRefusal(int multiplicity, int electrons, const CMolecule& molecule, int charge)
{
    return "This calculation cannot be submitted: Multiplicity " + std::to_string(multiplicity) +
           " does not fit the " + std::to_string(electrons) + " electrons of molecule \"" +
           molecule.GetPath() + "\" at charge " + std::to_string(charge) + ".\n";
}

// Water and methyl: with "all molecules" the dialog's settings go to both,
// and Submit refuses a spin state either one cannot have, whichever is in
// focus; without, only the molecule in focus takes them.
TEST_F(CCalculationsDialogTest, SubmitChecksTheSpinOfEveryMoleculeTheSettingsGoTo)
{
    struct Case
    {
        bool all;
        int focus;
        int multiplicity;
        int refused; // the molecule named, -1 when submitted
        int electrons;
    };
    // Water has ten electrons and needs an odd multiplicity, methyl has nine and needs an even
    // one, so no value suits both. With all molecules 1 is refused for methyl and 2 for water,
    // whichever is in focus; with the focus alone each gets the value that fits it.
    const Case cases[] = {
        {true, 0, 1, 1, 9},   {true, 1, 2, 0, 10},  {true, 1, 1, 1, 9},
        {false, 0, 1, -1, 0}, {false, 1, 2, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.all ? "all" : "focus") + " focus " + std::to_string(c.focus) +
                     " multiplicity " + std::to_string(c.multiplicity));
        m_pDocument = XyzDocument({kWaterXyz, kMethylXyz});
        // Both the flag and the focus have to be set before Load(), which takes them from the
        // document.
        m_pDocument->m_globalCalc = c.all ? 1 : 0;
        m_pDocument->SetFocusIndex(c.focus);
        m_pDialog = std::make_unique<CCalculationsDialog>(nullptr);
        m_pDialog->Load();
        Find<QSpinBox>("multiplicitySpin").setValue(c.multiplicity);
        CQueuedAnswers answers;
        if (c.refused >= 0)
            answers.Queue("OK");
        m_pDialog->SubmitButton()->click();
        if (c.refused < 0) {
            EXPECT_TRUE(answers.Asked().empty());
            EXPECT_EQ(m_pDialog->result(), CCalculationsDialog::kSubmitResult);
            continue;
        }
        ASSERT_EQ(answers.Asked().size(), 1u);
        // The message must name the molecule that does not fit, which in the first two cases is
        // not the one in focus.
        EXPECT_EQ(answers.Asked()[0].m_text, SpinRefusal(c.multiplicity, c.electrons,
                                                         *m_pDocument->GetMolecule(c.refused), 0));
        EXPECT_NE(m_pDialog->result(), CCalculationsDialog::kSubmitResult);
    }
}

// Setup > Submit, which also ends every submission from the dialog: the job
// runs each molecule with its own settings, so a spin state that any one of
// them cannot have is refused, naming it, before anything is saved.
TEST_F(CCalculationsDialogTest, SubmitFromTheMenuRefusesASpinStateAnyMoleculeCannotHave)
{
    struct Case
    {
        const char* keywords;
        int waterMultiplicity;
        int methylCharge;
        int methylMultiplicity;
        int refused; // the molecule named, -1 when the save panel comes
        int electrons;
    };
    // The settings are written to the molecules directly, each with its own multiplicity. In the
    // third case water, in focus, is in order and methyl is not. In the fourth, charge 1 takes
    // methyl from nine electrons to eight, which a singlet fits.
    const Case cases[] = {
        {"OPT HF 3-21G(*)", 1, 0, 2, -1, 0}, {"OPT HF 3-21G(*)", 2, 0, 2, 0, 10},
        {"SOPT AM1", 1, 0, 1, 1, 9},  // the molecule out of focus
        {"SOPT AM1", 3, 1, 1, -1, 0}, // the cation has eight
        {"OPT MMFF", 2, 0, 1, -1, 0}, // the force field knows no spin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keywords) + " water " + std::to_string(c.waterMultiplicity) +
                     " methyl " + std::to_string(c.methylMultiplicity));
        CQuorDoc* pDocument = XyzDocument({kWaterXyz, kMethylXyz});
        const int multiplicities[] = {c.waterMultiplicity, c.methylMultiplicity};
        for (int i = 0; i < 2; ++i) {
            CCalculations& settings = pDocument->GetMolecule(i)->m_geometry.m_calculations;
            settings.SetKeywordLine(c.keywords);
            settings.m_multiplicity = multiplicities[i];
            settings.m_charge = i == 1 ? c.methylCharge : 0;
        }
        CQueuedAnswers answers;
        // One question comes either way: the refusal, which is closed with OK, or the save panel,
        // which is rejected so that nothing is written.
        answers.Queue(c.refused >= 0 ? "OK" : "reject");
        Window().SubmitTriggered();
        ASSERT_EQ(answers.Asked().size(), 1u);
        if (c.refused < 0) {
            // The save panel, which shows the program's title.
            EXPECT_EQ(answers.Asked()[0].m_title, GetPreferences().m_productTitle);
            continue;
        }
        const int charge = c.refused == 1 ? c.methylCharge : 0;
        EXPECT_EQ(answers.Asked()[0].m_text,
                  SpinRefusal(multiplicities[c.refused], c.electrons,
                              *pDocument->GetMolecule(c.refused), charge));
        // An empty path stem shows that the check came before the save.
        EXPECT_TRUE(pDocument->m_pathStem.empty()) << "nothing saved";
    }
}

// A molfile's radicals give the spin state the calculations dialog starts
// from: a doublet centre one unpaired electron, a triplet one two, a singlet
// one none; a molecule without radicals read after one starts as a singlet.
TEST_F(CCalculationsDialogTest, OpensOnTheMultiplicityTheMolfileRadicalsGive)
{
    // A record of one carbon atom, with the radical line put in before the end of the block or
    // left out when the text is empty.
    const auto record = [](const char* name, const char* radical) {
        return std::string(name) +
               "\n  Quorvat 01012600003D\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
               "    0.0000    0.0000    0.1000 C   0  0  0  0  0  0\n" +
               radical + "M  END\n$$$$\n";
    };
    CTempDir directory;
    const std::string path = directory.Path() + "/radicals.sdf";
    // The stream is a temporary, so the file is closed at the end of this statement and complete
    // before it is opened below.
    std::ofstream(path) << record("methyl", "M  RAD  1   1   2\n")
                        << record("methylene", "M  RAD  1   1   3\n")
                        << record("singlet", "M  RAD  1   1   1\n") << record("methane", "");
    CQueuedAnswers answers;
    ASSERT_TRUE(m_session.OpenFile(path));
    EXPECT_TRUE(answers.Asked().empty());
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    ASSERT_EQ(pDocument->MoleculeCount(), 4);
    // The last record has no radical line and follows one that has, so a spin state carried over
    // from the record before would show. The box gives these values by name.
    const std::pair<int, const char*> expected[] = {
        {2, "Doublet"}, {3, "Triplet"}, {1, "Singlet"}, {1, "Singlet"}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(pDocument->GetMolecule(i)->GetPath());
        pDocument->SetFocusIndex(i);
        m_pDialog = std::make_unique<CCalculationsDialog>(nullptr);
        m_pDialog->Load();
        QSpinBox& spin = Find<QSpinBox>("multiplicitySpin");
        EXPECT_EQ(spin.value(), expected[i].first);
        EXPECT_EQ(spin.text().toStdString(), expected[i].second);
    }
}

// Acetate as a molfile with its charge on one oxygen ("M  CHG").
std::string AcetateMolfile()
{
    // The charge line puts -1 on atom 4, the oxygen with the single bond. Two carbons, two oxygens
    // and three hydrogens have 12 + 16 + 3 = 31 electrons, and the charge makes 32.
    return "acetate\n  Quorvat 01012600003D\n\n  7  6  0  0  0  0  0  0  0  0999 V2000\n"
           "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0\n"
           "    1.5200    0.0000    0.0000 C   0  0  0  0  0  0\n"
           "    2.1500    1.0800    0.0000 O   0  0  0  0  0  0\n"
           "    2.1500   -1.0800    0.0000 O   0  0  0  0  0  0\n"
           "   -0.3800    1.0200    0.0000 H   0  0  0  0  0  0\n"
           "   -0.3800   -0.5100    0.8830 H   0  0  0  0  0  0\n"
           "   -0.3800   -0.5100   -0.8830 H   0  0  0  0  0  0\n"
           "  1  2  1  0\n  2  3  2  0\n  2  4  1  0\n  1  5  1  0\n  1  6  1  0\n  1  7  1  0\n"
           "M  CHG  1   4  -1\nM  END\n$$$$\n";
}

// An ion read from a molfile opens the dialog at the charge its formal
// charges give, and its closed shell is submitted as it stands; set back to
// neutral, the refusal names the formal charges.
TEST_F(CCalculationsDialogTest, OpensOnTheChargeTheMolfileFormalChargesGive)
{
    CTempDir directory;
    const std::string path = directory.Path() + "/acetate.sdf";
    std::ofstream(path) << AcetateMolfile();
    CQueuedAnswers answers;
    ASSERT_TRUE(m_session.OpenFile(path));
    EXPECT_TRUE(answers.Asked().empty());
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    ASSERT_EQ(pDocument->MoleculeCount(), 1);
    // A new keyword line leaves the charge read from the file alone: the dialog still opens at -1.
    pDocument->GetFocus()->m_geometry.m_calculations.SetKeywordLine("SOPT AM1");
    m_pDialog = std::make_unique<CCalculationsDialog>(nullptr);
    m_pDialog->Load();
    EXPECT_EQ(Find<QSpinBox>("chargeSpin").value(), -1);
    EXPECT_EQ(Find<QSpinBox>("multiplicitySpin").value(), 1);
    // With 32 electrons a singlet fits, so nothing is asked.
    m_pDialog->SubmitButton()->click();
    EXPECT_TRUE(answers.Asked().empty());
    EXPECT_EQ(m_pDialog->result(), CCalculationsDialog::kSubmitResult);

    m_pDialog = std::make_unique<CCalculationsDialog>(nullptr);
    m_pDialog->Load();
    // Neutral, the 31 electrons cannot all be paired and multiplicity 1 is refused. Because the
    // atoms carry charges of their own, the message adds their sum, which points to the cause.
    Find<QSpinBox>("chargeSpin").setValue(0);
    answers.Queue("OK");
    m_pDialog->SubmitButton()->click();
    // One question in all: the first submission above used the same set of answers and asked
    // nothing.
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text,
              "This calculation cannot be submitted: Multiplicity 1 does not fit the 31 "
              "electrons of molecule \"" +
                  pDocument->GetFocus()->GetPath() +
                  "\" at charge 0 (its atoms carry formal charges: their sum is -1).\n");
    EXPECT_NE(m_pDialog->result(), CCalculationsDialog::kSubmitResult);
}

// Setup > Submit on the acetate document: the charge it opened at is
// submitted; a neutral one is refused, naming the formal charges.
TEST_F(CCalculationsDialogTest, SubmitFromTheMenuTakesTheChargeAMolfileIonOpensAt)
{
    CTempDir directory;
    const std::string path = directory.Path() + "/acetate.sdf";
    std::ofstream(path) << AcetateMolfile();
    // The file is opened anew in each round, so the second one also starts at -1 before it is set
    // to neutral.
    for (const bool neutral : {false, true}) {
        SCOPED_TRACE(neutral ? "set neutral" : "as opened");
        ASSERT_TRUE(m_session.OpenFile(path));
        CQuorDoc* pDocument = CQuorSession::CurrentDocument();
        ASSERT_EQ(pDocument->MoleculeCount(), 1);
        CCalculations& settings = pDocument->GetFocus()->m_geometry.m_calculations;
        EXPECT_EQ(settings.m_charge, -1);
        settings.SetKeywordLine("SOPT AM1");
        if (neutral)
            settings.m_charge = 0;
        CQueuedAnswers answers;
        answers.Queue(neutral ? "OK" : "reject");
        Window().SubmitTriggered();
        ASSERT_EQ(answers.Asked().size(), 1u);
        if (!neutral) {
            // The save panel, which shows the program's title.
            EXPECT_EQ(answers.Asked()[0].m_title, GetPreferences().m_productTitle);
            continue;
        }
        std::string expected = SpinRefusal(1, 31, *pDocument->GetFocus(), 0);
        // The shared text ends in a full stop and a line feed; the clause goes in before these
        // two, right after "charge 0".
        expected.insert(expected.size() - 2, " (its atoms carry formal charges: their sum is -1)");
        EXPECT_EQ(answers.Asked()[0].m_text, expected);
    }
}

TEST_F(CCalculationsDialogTest, ARefusedSubmitLeavesTheDialogOpenAndSubmitsNothing)
{
    CQuorDoc* pDocument = MakeDocument("OPT HF 3-21G(*)");
    const std::string stored = pDocument->GetFocus()->m_geometry.m_calculations.KeywordLine();
    CQueuedAnswers answers; // a save panel of a submission would find no answer
    std::string question;
    // Runs while the command has the dialog open. The message of the refused Submit opens inside
    // this action and takes the next answer in the queue, the OK below; Cancel then closes the
    // dialog, which the refusal left open.
    answers.QueueAction([&](QDialog& shown) {
        auto& dialog = dynamic_cast<CCalculationsDialog&>(shown);
        dialog.findChild<QCheckBox*>("constraintsCheck")->click();
        dialog.SubmitButton()->click();
        EXPECT_NE(dialog.result(), CCalculationsDialog::kSubmitResult);
        dialog.findChild<QPushButton*>("cancelButton")->click();
    });
    answers.Queue("OK");
    Window().CalculationsTriggered();
    // Lets anything posted by the command run now, so that a submission started late would still
    // be noticed.
    QApplication::processEvents();
    ASSERT_EQ(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[1].m_text,
              "This calculation cannot be submitted: Option CONSTRAIN (constraints) is not "
              "available.\n");
    EXPECT_EQ(pDocument->GetFocus()->m_geometry.m_calculations.KeywordLine(), stored);
}

TEST_F(CCalculationsDialogTest, CalculationsCommandLoadsTheDialogBeforeEachRun)
{
    Window().CalculationsTriggered(); // no document: no dialog, no question
    CQuorDoc* pDocument = MakeDocument("SOPT PM3");
    pDocument->m_globalCalc = 0;
    CQueuedAnswers answers;
    std::string task;
    // Starts as the opposite of what is expected, so that the check at the end shows the box was
    // really read.
    bool global = true;
    answers.QueueAction([&](QDialog& shown) {
        task = shown.findChild<QComboBox*>("taskCombo")->currentText().toStdString();
        global = shown.findChild<QCheckBox*>("globalCalculationsCheck")->isChecked();
        shown.findChild<QPushButton*>("okButton")->click();
    });
    Window().CalculationsTriggered();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_title, "Calculations");
    EXPECT_EQ(task, "Energy");
    EXPECT_FALSE(global);
    EXPECT_EQ(pDocument->GetFocus()->m_geometry.m_calculations.KeywordLine(), "SOPT PM3 ");
}

// ---- similarity page ----

TEST_F(CCalculationsDialogTest, MaxMatchesAndMinScoreReadWhatWasTyped)
{
    struct Case
    {
        const char* edit;
        const char* typed;
        const char* shown;
        const char* token; // in the line, "" for none
    };
    // For the matches, 0 stands for all: "all" in any capitals, 0, a negative number and
    // unreadable text lead there, and 1 is the default that is not written. A score is held
    // between 0 and 1 and shown with two decimals, so 2 becomes 1.00; unreadable text gives the
    // default 0.70, which is not written either.
    const Case cases[] = {
        {"maxMatchesEdit", "all", "All", "MAXMATCHES=0 "},
        {"maxMatchesEdit", "aLL", "All", "MAXMATCHES=0 "},
        {"maxMatchesEdit", "5", "5", "MAXMATCHES=5 "},
        {"maxMatchesEdit", " 7 ", "7", "MAXMATCHES=7 "},
        {"maxMatchesEdit", "1", "1", ""},
        {"maxMatchesEdit", "2", "2", "MAXMATCHES=2 "},
        {"maxMatchesEdit", "-3", "All", "MAXMATCHES=0 "},
        {"maxMatchesEdit", "0", "All", "MAXMATCHES=0 "},
        {"maxMatchesEdit", "some", "All", "MAXMATCHES=0 "},
        {"minScoreEdit", "0.75", "0.75", "MINSCORE=0.75 "},
        {"minScoreEdit", "0.7", "0.70", ""},
        {"minScoreEdit", "2", "1.00", "MINSCORE=1.00 "},
        {"minScoreEdit", "-1", "0.00", "MINSCORE=0.00 "},
        {"minScoreEdit", "abc", "0.70", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " " + c.typed);
        Open("ALIGN");
        Type(c.edit, c.typed);
        EXPECT_EQ(Edit(c.edit).text().toStdString(), c.shown);
        // The similarity tokens close the line (before the free options).
        const std::string line = Line();
        // The first and last place are equal when the word occurs once, or when it is missing and
        // both searches fail.
        EXPECT_EQ(line.find("MAX"), line.rfind("MAX"));
        // Compares the end of the line with the token. The smaller of the two lengths keeps the
        // start from falling below zero when the line is shorter than the token.
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), std::strlen(c.token))), c.token);
        EXPECT_EQ(line.find("MINSCORE") != std::string::npos ||
                      line.find("MAXMATCHES") != std::string::npos,
                  c.token[0] != '\0');
    }
}

TEST_F(CCalculationsDialogTest, UseAndGenConformersGiveTheirKeywords)
{
    Open("ALIGN");
    Choose("useCombo", "structure");
    EXPECT_EQ(Words(Line()), "ALIGN ALIGNSTRUCT");
    // CFD is the default and writes nothing, so ALIGNSTRUCT goes. The conformer box is ticked at
    // first, and it is the unticked state that has a keyword.
    Choose("useCombo", "CFD");
    Check("genConformersCheck").click();
    EXPECT_EQ(Words(Line()), "ALIGN NOGENERATE");
    // Outside a similarity search none of them is written; the search has
    // no theory, so the list starts from semi-empirical.
    Choose("useCombo", "structure");
    Choose("taskCombo", "Energy");
    EXPECT_EQ(Line(), "SOPT AM1 ");
}

TEST_F(CCalculationsDialogTest, LibrariesAreAddedAndRemovedInStep)
{
    CCalculationsDialog& dialog = Open("ALIGN");
    CQueuedAnswers answers;
    // The answer to the file dialog, one path to a line. Endings are matched without regard to
    // capitals, blanks around a path are cut off, the empty line and the text file are left out,
    // and a path given twice stays twice.
    answers.Queue("a.quorvat\nnotes.txt\n\nB.QUORDIR\n c.quorvat\na.quorvat");
    Find<QPushButton>("addLibraryButton").click();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_title, "Open");
    EXPECT_EQ(dialog.Edited().m_alignEntries,
              (std::vector<std::string>{"a.quorvat", "B.QUORDIR", "c.quorvat", "a.quorvat"}));
    QListWidget& list = Find<QListWidget>("librariesList");
    ASSERT_EQ(list.count(), 4);
    QPushButton& remove = Find<QPushButton>("removeSelectedButton");
    EXPECT_FALSE(remove.isEnabled());
    // Two rows that are not neighbours: taking out row 1 moves row 3 up to row 2, so a removal
    // that kept using the old numbers would hit the wrong entry. The list and the stored entries
    // must agree afterwards.
    list.item(1)->setSelected(true);
    list.item(3)->setSelected(true);
    EXPECT_TRUE(remove.isEnabled());
    remove.click();
    EXPECT_EQ(dialog.Edited().m_alignEntries, (std::vector<std::string>{"a.quorvat", "c.quorvat"}));
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(1)->text().toStdString(), "c.quorvat");
    EXPECT_EQ(dialog.ChangeFlags(), kMatches);
    answers.Queue(""); // cancelled
    Find<QPushButton>("addLibraryButton").click();
    EXPECT_EQ(dialog.Edited().m_alignEntries.size(), 2u);
}

// ---- test mode ----

TEST_F(CCalculationsDialogTest, TestModeShowsTheSummaryAndThePreview)
{
    CCalculationsDialog& dialog = Open();
    EXPECT_FALSE(Find<QLabel>("testLabel").isVisibleTo(&dialog));
    // The preference is looked at while loading, so the label appears with the next Load().
    GetPreferences().m_testMode = 1;
    dialog.Load();
    EXPECT_TRUE(Find<QLabel>("testLabel").isVisibleTo(&dialog));
    EXPECT_EQ(Find<QLabel>("testLabel").text().toStdString(),
              "(Task=OPT,Theory=HF,Level=3-21G(*)),Pre(Task=,Theory=,Level=)");

    CQueuedAnswers answers;
    std::string modelState;
    answers.QueueAction([&modelState](QDialog& shown) {
        auto* pPreview = qobject_cast<CCalculationsPreviewDialog*>(&shown);
        ASSERT_NE(pPreview, nullptr);
        // Read while the preview is open; the action then closes it, and the click below returns
        // with the text filled in.
        modelState = pPreview->ModelState();
        shown.reject();
    });
    Find<QPushButton>("previewButton").click();
    // Each search starts where the last section was found, so the sections have to be there and
    // also in this order.
    size_t position = 0;
    for (const char* section :
         {"<propin>:", "<keywords>:OPT HF 3-21G(*) \n", "BEGINPROPIN\n", "ENDPROPIN\n",
          "BEGINGRAPHIN\n", "ENDGRAPHIN\n", "CONFOPT\n", "ENDCONFOPT\n"}) {
        const size_t found = modelState.find(section, position);
        ASSERT_NE(found, std::string::npos) << section << " in\n" << modelState;
        position = found;
    }
    // The preview stores nothing.
    EXPECT_EQ(dialog.ChangeFlags(), 0u);
}

} // namespace
