/*
 * Checks the builder page on which an atom type, group, ring, custom fragment, clipboard molecule
 * or SMILES structure is chosen, and the dialog that reads the SMILES text. A choice goes through
 * the page's EntryTriggered and ends in selector fields of the shared CFragmentLibrary, which the
 * tests read back together with the page's signals and icon. Library, preferences, clipboard and
 * installed hooks are global, so the tests guard or reset them. A modal dialog needs its answerer
 * in place before the action that opens it.
 */
#include "gui/builderpanel/EntryBuild.h"

#include "BuilderState.h"
#include "GuiTestSupport.h"
#include "core/calcfiles/GeometryFormats.h"
#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/storage/Stream.h"
#include "gui/builderpanel/SmilesDialog.h"
#include "gui/builderpanel/SybylToggle.h"
#include "gui/common/ProgramStyle.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QToolButton>

#include <memory>

namespace {

// The clipboard format under which the page finds a molecule list; a change to another format,
// such as text/plain, empties the clipboard entry.
constexpr const char* kMoleculeListFormat = "Quorvat Molecule List R3";

// Installed for its lifetime: presses the first button of every message box
// and counts the boxes (a reader may report one problem in several messages).
class CAcknowledgeAll : public CModalAnswerer
{
public:
    // The earlier answerer is put back on destruction, so these objects must be nested: the last
    // one installed has to go first.
    CAcknowledgeAll() : m_pPrevious(GetModalAnswerer()) { SetModalAnswerer(this); }
    ~CAcknowledgeAll() override { SetModalAnswerer(m_pPrevious); }
    CAcknowledgeAll(const CAcknowledgeAll&) = delete;
    CAcknowledgeAll& operator=(const CAcknowledgeAll&) = delete;

    void Answer(QDialog& dialog) override
    {
        auto* pBox = qobject_cast<QMessageBox*>(&dialog);
        ASSERT_NE(pBox, nullptr);
        ++m_boxes;
        pBox->buttons().front()->click();
    }
    std::optional<QString> AnswerPath(const QString&) override
    {
        ADD_FAILURE() << "unexpected file dialog";
        return std::nullopt;
    }

    int m_boxes = 0;

private:
    CModalAnswerer* m_pPrevious = nullptr;
};

class CEntryBuildTest : public ::testing::Test
{
protected:
    // The saver records the library path held by the preferences at the moment of saving, so
    // m_saved shows both how often a save happened and which path was current.
    CEntryBuildTest()
    {
        QApplication::clipboard()->clear();
        CEntryBuild::SetPreferencesSaver([this] {
            m_saved.push_back(GetPreferences().m_customLibrary);
            return true;
        });
    }
    ~CEntryBuildTest() override
    {
        // The saver captured this test object, so it must be removed before the object is gone.
        CEntryBuild::SetPreferencesSaver(nullptr);
        QApplication::clipboard()->clear();
    }

    static CFragmentLibrary& Library() { return CFragmentLibrary::Instance(); }
    // The page is built on first use, so a test can first set preferences and library contents
    // that the page reads during construction. Later calls return the same page.
    CEntryBuild& Page()
    {
        if (!m_pPage)
            m_pPage = std::make_unique<CEntryBuild>();
        return *m_pPage;
    }
    CSybylToggle* Toggle(const QString& label)
    {
        for (CSybylToggle* pToggle : Page().Toggles())
            if (pToggle->Action()->text() == label)
                return pToggle;
        return nullptr;
    }
    // Moves the box to the entry, then triggers the action, which takes its choice from the box.
    // The text has to be exact: findText gives -1 for an unknown one, and that would clear the
    // box.
    void ChooseBoxEntry(QComboBox* pBox, QAction* pAction, const QString& text)
    {
        pBox->setCurrentIndex(pBox->findText(text));
        Page().EntryTriggered(pAction);
    }
    // The order is atom type, group, ring, custom index and SMILES flag. One value is non-zero in
    // each vector the tests expect, so {0, 0, 0, 3, 0} means a custom entry and nothing else.
    static std::vector<int> Selectors()
    {
        const CFragmentLibrary& library = Library();
        return {library.m_atomType, library.m_entryGroup, library.m_entryRing,
                library.m_customIndex, library.m_useSmiles};
    }
    // Molecule-list bytes of one methyl whose free valence is its last bond.
    static QByteArray MethylListBytes()
    {
        CMolecule molecule("methyl", "methyl");
        BuildMethyl(molecule.m_geometry, 1, false);
        CStream stream;
        EXPECT_TRUE(stream.OpenMemory());
        EXPECT_EQ(molecule.WriteToStream(stream), 0);
        // Writing leaves the stream at its end, so it has to be rewound before the same bytes can
        // be read back.
        const auto size = static_cast<uint32_t>(stream.GetSize());
        QByteArray bytes(static_cast<int>(size), '\0');
        stream.Rewind();
        EXPECT_EQ(stream.Read(bytes.data(), size), size);
        return bytes;
    }
    static void SetClipboard(const char* format, const QByteArray& bytes)
    {
        // The clipboard takes ownership of the QMimeData, so it is not deleted here.
        auto* pData = new QMimeData;
        pData->setData(format, bytes);
        QApplication::clipboard()->setMimeData(pData);
    }
    // Slot 1 of the custom fragments belongs to the clipboard and slot 0 stays empty; entries of a
    // custom library follow from slot 2. A custom index of 0 therefore means that no custom entry
    // is chosen.
    const CFragment& ClipboardEntry() const { return *Library().m_customFragments.at(1); }

    // Declared first and so destroyed last: the page is torn down while the guard still exists.
    CBuilderStateGuard m_state;
    CTempDir m_dir;
    std::vector<std::string> m_saved;
    std::unique_ptr<CEntryBuild> m_pPage;
};

} // namespace

TEST_F(CEntryBuildTest, AFreshPageChoosesCsp3WithAlkeneAndBenzeneInTheBoxes)
{
    CEntryBuild& page = Page();
    // Atom type 1 is Csp3. The boxes already show Alkene and Benzene, but their selectors stay 0
    // until their action is triggered.
    EXPECT_EQ(Selectors(), (std::vector<int>{1, 0, 0, 0, 0}));
    int checked = 0;
    for (CSybylToggle* pToggle : page.Toggles())
        checked += pToggle->Action()->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(Toggle("Csp3")->Action()->isChecked());
    EXPECT_EQ(page.m_pIcon, Toggle("Csp3")->Icon());
    EXPECT_FALSE(page.m_pIcon->isNull());
    for (QAction* pAction : {page.GroupsAction(), page.RingsAction(), page.CustomAction(),
                             page.ClipboardAction(), page.SmilesAction()})
        EXPECT_FALSE(pAction->isChecked()) << pAction->text().toStdString();
    EXPECT_EQ(page.GroupsBox()->currentText(), "Alkene");
    EXPECT_EQ(page.RingsBox()->currentText(), "Benzene");
    EXPECT_EQ(page.CustomBox()->currentIndex(), -1);
    EXPECT_EQ(Library().m_customFragments.size(), 2u);
}

TEST_F(CEntryBuildTest, TheListsOpenBelowTheirBoxWithAtMostTheirCountOfEntries)
{
    ApplyProgramStyle();
    CEntryBuild& page = Page();
    page.move(0, 0);
    page.show();
    const struct
    {
        QComboBox* m_pBox;
        int m_visible;
    } boxes[] = {{page.GroupsBox(), 12}, {page.RingsBox(), 8}};
    for (const auto& box : boxes) {
        QComboBox& combo = *box.m_pBox;
        SCOPED_TRACE(combo.currentText().toStdString());
        // With fewer entries than the limit, the height check further down would pass without
        // testing the limit.
        ASSERT_GE(combo.count(), box.m_visible);
        combo.showPopup();
        QWidget* pPopup = combo.view()->window();
        ASSERT_TRUE(pPopup->isVisible());
        // Below the box, not over it with the current entry under the pointer.
        EXPECT_GE(pPopup->geometry().top(), combo.mapToGlobal(combo.rect().bottomLeft()).y());
        const int row = combo.view()->sizeHintForRow(0);
        EXPECT_LE(combo.view()->viewport()->height(), box.m_visible * row + 1);
        // A 768-pixel screen holds it under a box near the top.
        EXPECT_LT(pPopup->geometry().bottom(), 768)
            << "row " << row << ", popup " << pPopup->geometry().top() << ".."
            << pPopup->geometry().bottom() << ", box bottom "
            << combo.mapToGlobal(combo.rect().bottomLeft()).y();
        combo.hidePopup();
    }
}

TEST_F(CEntryBuildTest, TogglesCarryTheirAtomTypesInFiveRowsOfFourColumns)
{
    const struct
    {
        const char* m_label;
        int m_code;
    } toggles[] = {{"Csp3", 1},  {"Csp2", 2}, {"Csp", 4},  {"Car", 3},   {"Si", 27},
                   {"Nsp3", 5},  {"Nsp2", 6}, {"Nsp", 7},  {"Nar", 11},  {"Npl", 19},
                   {"Psp3", 12}, {"Osp3", 8}, {"Osp2", 9}, {"Ssp3", 10}, {"Ssp2", 18},
                   {"H", 13},    {"F", 16},   {"Cl", 15},  {"Br", 14},   {"I", 17}};
    const std::vector<CSybylToggle*>& list = Page().Toggles();
    ASSERT_EQ(list.size(), std::size(toggles));
    // The page may hold several grid layouts; the one wanted is the one that directly contains the
    // first toggle.
    QGridLayout* pGrid = nullptr;
    for (QGridLayout* pLayout : Page().findChildren<QGridLayout*>())
        if (pLayout->indexOf(list.front()) >= 0)
            pGrid = pLayout;
    ASSERT_NE(pGrid, nullptr);
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i]->Action()->text(), toggles[i].m_label) << i;
        EXPECT_EQ(list[i]->TypeCode(), toggles[i].m_code) << i;
        int row = -1, column = -1, rows = 0, columns = 0;
        pGrid->getItemPosition(pGrid->indexOf(list[i]), &row, &column, &rows, &columns);
        // Toggles fill the grid column by column: Nsp has index 7 in the list, so it stands in row
        // 7 % 5 = 2 and column 7 / 5 = 1.
        EXPECT_EQ(row, static_cast<int>(i % 5)) << toggles[i].m_label;
        EXPECT_EQ(column, static_cast<int>(i / 5)) << toggles[i].m_label;
        EXPECT_EQ(list[i]->iconSize(), QSize(44, 44));
    }
}

TEST_F(CEntryBuildTest, EachChoiceSetsExactlyOneSelectorAndChecksItsButton)
{
    GetPreferences().m_testMode = 1;
    Library().m_customFragments.clear();
    CEntryBuild& page = Page();
    // A custom library entry and a SMILES structure to choose.
    Library().m_customFragments.push_back(MethylFragment(1, "custom"));
    // The fragment went straight into the library, so the box needs its item by hand. Box entry 0
    // stands for slot 0 + 2 = 2, the custom index expected below.
    page.CustomBox()->addItem("custom");
    page.CustomBox()->setCurrentIndex(0);
    // With a structure already present, choosing SMILES does not open the dialog, for which no
    // answer is queued here.
    BuildMethyl(*Library().m_pSmilesFragment, 1, true);
    // The cases run on one page in this order, so each also checks that the selector set by the
    // one before it is back to 0. The values 15 and 7 belong to Alkene and Benzene, the entries
    // the boxes start with.
    const struct
    {
        const char* m_what;
        QAction* m_pAction;
        std::vector<int> m_selectors;
    } cases[] = {
        {"Nsp2", Toggle("Nsp2")->Action(), {6, 0, 0, 0, 0}},
        {"Groups", page.GroupsAction(), {0, 15, 0, 0, 0}},
        {"Rings", page.RingsAction(), {0, 0, 7, 0, 0}},
        {"Custom", page.CustomAction(), {0, 0, 0, 2, 0}},
        {"Clipboard", page.ClipboardAction(), {0, 0, 0, 1, 0}},
        {"Smiles", page.SmilesAction(), {0, 0, 0, 0, 1}},
        {"I", Toggle("I")->Action(), {17, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        QSignalSpy icons(&page, &CEntryBuild::iconChanged);
        QSignalSpy fragments(&page, &CEntryBuild::fragmentChanged);
        QSignalSpy clicks(&page, &CEntryBuild::clicked);
        page.EntryTriggered(c.m_pAction);
        EXPECT_EQ(Selectors(), c.m_selectors) << c.m_what;
        EXPECT_TRUE(c.m_pAction->isChecked()) << c.m_what;
        EXPECT_EQ(fragments.count(), 1) << c.m_what;
        EXPECT_EQ(icons.count(), 1) << c.m_what;
        EXPECT_EQ(clicks.count(), 1) << c.m_what;
    }
    EXPECT_FALSE(page.SmilesAction()->isChecked());
    EXPECT_FALSE(page.GroupsAction()->isChecked());
}

TEST_F(CEntryBuildTest, ChoicesAreKnownByTheirActionNotByTheirText)
{
    CEntryBuild& page = Page();
    // If the page compared texts, the renamed action would no longer be recognised as the groups
    // action.
    page.GroupsAction()->setText("Gruppen");
    page.EntryTriggered(page.GroupsAction());
    EXPECT_EQ(Selectors(), (std::vector<int>{0, 15, 0, 0, 0}));
    EXPECT_EQ(page.m_pIcon, page.GroupIcon(15));

    // An action of nobody's, even one that reads like a toggle, changes nothing.
    QAction stranger("Csp2");
    QSignalSpy icons(&page, &CEntryBuild::iconChanged);
    QSignalSpy fragments(&page, &CEntryBuild::fragmentChanged);
    QSignalSpy clicks(&page, &CEntryBuild::clicked);
    // The page still announces an icon and a click, with the icon of the unchanged group 15, but
    // reports no new fragment.
    page.EntryTriggered(&stranger);
    EXPECT_EQ(Selectors(), (std::vector<int>{0, 15, 0, 0, 0}));
    EXPECT_EQ(fragments.count(), 0);
    EXPECT_EQ(icons.count(), 1);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(icons[0][0].value<QIcon*>(), page.GroupIcon(15));
}

TEST_F(CEntryBuildTest, CyclingStepsThroughTheVariantsOfTheGroupOrRing)
{
    CEntryBuild& page = Page();
    ChooseBoxEntry(page.GroupsBox(), page.GroupsAction(), "Amide");
    QSignalSpy icons(&page, &CEntryBuild::iconChanged);
    QSignalSpy clicks(&page, &CEntryBuild::clicked);
    // Amide has the variants 3, 4 and 5 and is chosen at 3, so three steps go through 4 and 5 and
    // wrap round to 3. A step announces a new icon but no click.
    for (int expected : {4, 5, 3}) {
        page.cycleAttachment();
        EXPECT_EQ(Library().m_entryGroup, expected);
        EXPECT_EQ(page.m_pIcon, page.GroupIcon(expected));
    }
    EXPECT_EQ(icons.count(), 3);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_TRUE(page.GroupsAction()->isChecked());

    ChooseBoxEntry(page.GroupsBox(), page.GroupsAction(), "Nitro");
    icons.clear();
    // Nitro has the single variant 10, so a step stays there and announces nothing.
    page.cycleAttachment();
    EXPECT_EQ(Library().m_entryGroup, 10);
    EXPECT_EQ(icons.count(), 0);

    // The box remembers the variant reached.
    ChooseBoxEntry(page.RingsBox(), page.RingsAction(), "Naphthalene");
    page.cycleAttachment();
    EXPECT_EQ(Library().m_entryRing, 9);
    EXPECT_EQ(page.m_pIcon, page.RingIcon(9));
    ChooseBoxEntry(page.RingsBox(), page.RingsAction(), "Anthracene");
    for (int expected : {11, 12, 10}) {
        page.cycleAttachment();
        EXPECT_EQ(Library().m_entryRing, expected);
    }
    // No step is taken here: 9 is the variant reached before the box went to Anthracene and back.
    ChooseBoxEntry(page.RingsBox(), page.RingsAction(), "Naphthalene");
    EXPECT_EQ(Library().m_entryRing, 9);

    page.EntryTriggered(Toggle("Car")->Action());
    icons.clear();
    // An atom type has no variants to step through, so the call must leave selection and icon
    // alone.
    page.cycleAttachment();
    EXPECT_EQ(Selectors(), (std::vector<int>{3, 0, 0, 0, 0}));
    EXPECT_EQ(icons.count(), 0);
}

TEST_F(CEntryBuildTest, CustomWithAnEmptyBoxAsksForALibraryAndTakesOnlyDocuments)
{
    CEntryBuild& page = Page();
    // The mixed case of the extension checks that it is compared without regard to case.
    const std::string library = m_dir / "mine.QuorVat";
    WriteCustomDocument(library, {{"A", "first", 0}, {"B", "second", 1}, {"C", "third", 2}});
    // The accepted document comes last, because once the box has entries, the custom action
    // chooses one instead of asking for a library. The name ending in .bak checks that the
    // extension must stand at the very end.
    const struct
    {
        std::string m_answer;
        bool m_taken;
    } cases[] = {{"", false},
                 {m_dir / "notes.txt", false},
                 {m_dir / "mine.quorvat.bak", false},
                 {library, true}};
    for (const auto& c : cases) {
        CQueuedAnswers answers;
        answers.Queue(c.m_answer);
        page.EntryTriggered(page.CustomAction());
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(answers.Asked()[0].m_title, "Select Custom Library");
        if (!c.m_taken) {
            EXPECT_TRUE(GetPreferences().m_customLibrary.empty()) << c.m_answer;
            EXPECT_TRUE(m_saved.empty()) << c.m_answer;
            EXPECT_EQ(page.CustomBox()->count(), 0) << c.m_answer;
            EXPECT_EQ(Library().m_atomType, 1) << c.m_answer;
        }
    }
    EXPECT_EQ(GetPreferences().m_customLibrary, library);
    // There is one save, made after the preference was set, since the saver records the
    // preference's value when it is called.
    EXPECT_EQ(m_saved, (std::vector<std::string>{library}));
    ASSERT_EQ(page.CustomBox()->count(), 3);
    EXPECT_EQ(page.CustomBox()->itemText(1), "second");
    EXPECT_EQ(page.CustomBox()->currentIndex(), 0);
    // Browsing itself chooses nothing; choosing the second entry does.
    EXPECT_EQ(Library().m_atomType, 1);
    // Box entry 1 stands for slot 1 + 2 = 3, the custom index expected below.
    page.CustomBox()->setCurrentIndex(1);
    page.CustomComboIndexChanged(1);
    EXPECT_EQ(Selectors(), (std::vector<int>{0, 0, 0, 3, 0}));
    EXPECT_TRUE(page.CustomAction()->isChecked());
}

TEST_F(CEntryBuildTest, ADirectoryLibraryNamedInThePreferencesLoadsAtStart)
{
    const std::string library = m_dir / "mine.quordir";
    WriteCustomDocument(library, {{"A", "only", 0}});
    // The page reads this preference while it is built, so it has to be set before the first call
    // of Page.
    GetPreferences().m_customLibrary = library;
    EXPECT_EQ(Page().CustomBox()->count(), 1);
    EXPECT_EQ(Page().CustomBox()->currentText(), "only");
}

TEST_F(CEntryBuildTest, AChoicePastARebuiltListIsDropped)
{
    const std::string big = m_dir / "big.quorvat";
    const std::string small = m_dir / "small.quorvat";
    WriteCustomDocument(big, {{"A", "a", 0}, {"B", "b", 1}, {"C", "c", 2}});
    WriteCustomDocument(small, {{"A", "a", 0}});
    GetPreferences().m_customLibrary = big;
    CEntryBuild& page = Page();
    page.CustomBox()->setCurrentIndex(2);
    page.EntryTriggered(page.CustomAction());
    // Entry 2 of the big library is slot 4. The small library leaves only slots 0 to 2, so slot 4
    // no longer exists and the choice must go back to 0.
    ASSERT_EQ(Library().m_customIndex, 4);
    CQueuedAnswers answers;
    answers.Queue(small);
    page.CustomBrowseClicked();
    EXPECT_EQ(Library().m_customIndex, 0);
    EXPECT_EQ(Library().m_customFragments.size(), 3u);
}

TEST_F(CEntryBuildTest, TheClipboardEntryFollowsTheClipboard)
{
    CEntryBuild& page = Page();
    SetClipboard(kMoleculeListFormat, MethylListBytes());
    ASSERT_EQ(ClipboardEntry().m_atoms.size(), 5u);
    std::string attachment;
    EXPECT_TRUE(ClipboardEntry().GetAttachmentName(attachment));
    // The bytes were written with the free valence as the last bond; in the entry that bond must
    // come first and end at the fifth atom.
    EXPECT_EQ(ClipboardEntry().m_links.front()->AtomB(), ClipboardEntry().m_atoms[4].get());

    page.EntryTriggered(page.ClipboardAction());
    EXPECT_EQ(Selectors(), (std::vector<int>{0, 0, 0, 1, 0}));

    // Plain text is not taken as a molecule, even if it reads as SMILES. The entry is emptied but
    // its slot stays, so the slots of library entries keep their numbers.
    SetClipboard("text/plain", "CCO");
    EXPECT_TRUE(ClipboardEntry().m_atoms.empty());
    EXPECT_EQ(Library().m_customFragments.size(), 2u);
}

TEST_F(CEntryBuildTest, DamagedClipboardDataShowTheReadersMessagesAndSpareTheOtherEntries)
{
    const std::string library = m_dir / "mine.quorvat";
    WriteCustomDocument(library, {{"A", "kept", 0}});
    GetPreferences().m_customLibrary = library;
    Page();
    const QByteArray whole = MethylListBytes();
    // Two lists cut short, at half their length and after 12 bytes, and 40 equal bytes that are no
    // list at all.
    const QByteArray damaged[] = {whole.left(whole.size() / 2), whole.left(12),
                                  QByteArray(40, '\xBD')};
    for (const QByteArray& bytes : damaged) {
        // Installed before the clipboard is set, because the message boxes open while SetClipboard
        // runs and need an answer there.
        CAcknowledgeAll answers;
        SetClipboard(kMoleculeListFormat, bytes);
        EXPECT_GE(answers.m_boxes, 1) << bytes.size();
        // Only slot 1 may suffer from the failed reading: the library entry must still be in slot
        // 2 with its 5 atoms, and slot 0 still empty.
        ASSERT_EQ(Library().m_customFragments.size(), 3u);
        EXPECT_EQ(Library().m_customFragments[2]->m_name, "kept");
        EXPECT_EQ(Library().m_customFragments[2]->m_atoms.size(), 5u);
        EXPECT_TRUE(Library().m_customFragments[0]->m_atoms.empty());
    }
}

TEST_F(CEntryBuildTest, AHiddenPageUpdatesTheClipboardEntryWithoutChoosingAgain)
{
    CEntryBuild& page = Page();
    page.EntryTriggered(page.ClipboardAction());
    QSignalSpy clicks(&page, &CEntryBuild::clicked);
    SetClipboard(kMoleculeListFormat, MethylListBytes());
    EXPECT_EQ(ClipboardEntry().m_atoms.size(), 5u);
    EXPECT_EQ(clicks.count(), 0);

    // Once the page is visible, a clipboard change renews the current choice, which shows as one
    // click. Setting the same bytes again is enough to cause it.
    page.show();
    SetClipboard(kMoleculeListFormat, MethylListBytes());
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(CEntryBuildTest, TheSmilesEntryIsOfferedInEveryModeAndKeepsItsChoice)
{
    // Both passes use the same page, because Page builds it once; the second pass switches the
    // mode of an existing page.
    for (const int testMode : {0, 1}) {
        SCOPED_TRACE(testMode);
        GetPreferences().m_testMode = testMode;
        // The first pass leaves a structure behind, and with one present the button would choose
        // it without opening the dialog.
        Library().m_pSmilesFragment->m_atoms.clear();
        CEntryBuild& page = Page();
        page.EntryTriggered(page.GroupsAction());
        // The page is not shown, so isVisible would be false for its buttons in any case; isHidden
        // tells whether they were hidden themselves.
        EXPECT_FALSE(page.SmilesButton()->isHidden());
        EXPECT_FALSE(page.SmilesBrowseButton()->isHidden());
        // Reached by its button: the dialog asks for the structure.
        {
            CQueuedAnswers answers;
            answers.QueueAction([](QDialog& dialog) {
                auto* pInput = dialog.findChild<QLineEdit*>("m_pSmilesInput");
                ASSERT_NE(pInput, nullptr);
                pInput->setText("CO");
                dialog.accept();
            });
            page.SmilesButton()->click();
            EXPECT_EQ(answers.Asked().size(), 1u);
        }
        EXPECT_EQ(Selectors(), (std::vector<int>{0, 0, 0, 0, 1}));
        // A fresh look at the builder state keeps the SMILES choice.
        page.EntryTriggered();
        EXPECT_EQ(Selectors(), (std::vector<int>{0, 0, 0, 0, 1}));
        EXPECT_TRUE(page.SmilesAction()->isChecked());
        EXPECT_FALSE(page.GroupsAction()->isChecked());
    }
}

TEST_F(CEntryBuildTest, SmilesWithoutAStructureOpensTheDialogAndTakesOnlyAReadStructure)
{
    GetPreferences().m_testMode = 1;
    CEntryBuild& page = Page();
    {
        CQueuedAnswers answers;
        answers.Queue("reject");
        page.EntryTriggered(page.SmilesAction());
        EXPECT_EQ(answers.Asked().size(), 1u);
    }
    // A rejected dialog leaves no structure, so the earlier choice of Csp3 stands and the next
    // trigger asks again.
    EXPECT_EQ(Selectors(), (std::vector<int>{1, 0, 0, 0, 0}));
    {
        CQueuedAnswers answers;
        answers.QueueAction([](QDialog& dialog) {
            auto* pInput = dialog.findChild<QLineEdit*>("m_pSmilesInput");
            ASSERT_NE(pInput, nullptr);
            pInput->setText("CO");
            dialog.accept();
        });
        page.EntryTriggered(page.SmilesAction());
    }
    EXPECT_EQ(Selectors(), (std::vector<int>{0, 0, 0, 0, 1}));
    EXPECT_TRUE(page.SmilesAction()->isChecked());
}

namespace {

int HeavyAtoms(const CFragment& fragment)
{
    int heavy = 0;
    for (const auto& pAtom : fragment.m_atoms)
        heavy += pAtom->m_element > 1 ? 1 : 0;
    return heavy;
}

} // namespace

TEST(CSmilesDialogTest, TheFormHoldsItsWidgetsUnderTheirNames)
{
    const CBuilderStateGuard state;
    CSmilesDialog dialog(nullptr);
    EXPECT_EQ(dialog.objectName(), "SmilesDialogClass");
    EXPECT_EQ(dialog.size(), QSize(441, 279));
    EXPECT_EQ(dialog.windowTitle(), "Dialog");
    EXPECT_EQ(dialog.label->text(), "Enter SMILES descriptor:");
    EXPECT_EQ(dialog.groupBox->title(), "Errors");
    EXPECT_TRUE(dialog.m_pErrorText->isReadOnly());
    EXPECT_TRUE(dialog.m_pSmilesInput->text().isEmpty());
    EXPECT_EQ(dialog.m_pButtonBox->standardButtons(),
              QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    for (const char* pName :
         {"vboxLayout", "vboxLayout1", "vboxLayout2", "hboxLayout", "gridLayout"})
        EXPECT_NE(dialog.findChild<QLayout*>(pName), nullptr) << pName;
}

TEST(CSmilesDialogTest, OkClosesOnlyWhenTheReaderHadNothingToSay)
{
    const CBuilderStateGuard state;
    CSmilesDialog dialog(nullptr);
    dialog.m_pSmilesInput->setText("C1CC(");
    // Clicking the button covers its link to accept; the later attempts call accept directly. The
    // dialog is not executed, so its outcome is read from result, which starts out as Rejected.
    dialog.m_pButtonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_pSmilesInput->text(), "C1CC(") << "kept for correction";
    const QString first = dialog.m_pErrorText->toPlainText();
    EXPECT_FALSE(first.isEmpty());

    // A second failure replaces the message.
    dialog.m_pSmilesInput->setText("CC)");
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.m_pErrorText->toPlainText().isEmpty());
    // The new message must not contain the first one, which it would if messages were appended.
    EXPECT_FALSE(dialog.m_pErrorText->toPlainText().contains(first));

    dialog.m_pSmilesInput->setText("CCO");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(HeavyAtoms(*CFragmentLibrary::Instance().m_pSmilesFragment), 3);
}

// Texts the entry cannot build as written stay open with the reader's word:
// a bond written twice, trans marks in a small ring.  An open chain of
// centres and an anilide are built.
TEST(CSmilesDialogTest, TextsThatCannotBeBuiltAsWrittenSayWhy)
{
    const CBuilderStateGuard state;
    struct Case
    {
        QString text;
        QString said; // empty when the text is built
    };
    // Each of the 16 rounds adds two marked carbons, so the chain has 1 + 32 = 33 carbons and 32
    // branch atoms.
    QString chain = "C";
    for (int i = 0; i < 16; ++i)
        chain += "[C@H](O)[C@@H](F)";
    // In C12CCCC12 the ring numbers 1 and 2 both open at the first atom and close at the fifth,
    // which would bond the same pair twice. In C1CC/C=C/C1 the marks ask for a trans double bond
    // inside a six-membered ring; C4=C5 counts the atoms from 1 in the order written.
    const Case cases[] = {
        {"C12CCCC12", "Ring closure joins two atoms already bonded."},
        {"C1CC/C=C/C1", "The marks of the double bond C4=C5 cannot be kept"},
        {chain, ""},
        {"CC(=O)Nc1ccccc1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        CSmilesDialog dialog(nullptr);
        dialog.m_pSmilesInput->setText(c.text);
        dialog.accept();
        // The comparison works both ways: a text with an expected message must not be accepted,
        // and one without must be.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.said.isEmpty());
        if (!c.said.isEmpty())
            EXPECT_TRUE(dialog.m_pErrorText->toPlainText().contains(c.said))
                << dialog.m_pErrorText->toPlainText().toStdString();
    }
}

TEST(CSmilesDialogTest, AnEmptyStringIsAcceptedAndKeepsThePreviousStructure)
{
    const CBuilderStateGuard state;
    {
        // This dialog is gone before the second one is created, so the kept structure has to live
        // in the library and not in a dialog.
        CSmilesDialog dialog(nullptr);
        dialog.m_pSmilesInput->setText("CCN");
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    CSmilesDialog dialog(nullptr);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.m_pErrorText->toPlainText().isEmpty());
    EXPECT_EQ(HeavyAtoms(*CFragmentLibrary::Instance().m_pSmilesFragment), 3);
}

TEST(CSmilesDialogTest, BlanksAroundTheStringReachTheReader)
{
    const CBuilderStateGuard state;
    // Static, because the registered lambda has no captures and could not reach an ordinary local
    // string. The value outlives the test, so it is cleared for repeated runs.
    static std::string s_seen;
    s_seen.clear();
    // Registers the regular formats again when the test ends, even after an early return, so the
    // replacement reader does not stay in place for later tests.
    struct CReaderGuard
    {
        ~CReaderGuard() { RegisterGeometryFormats(); }
    } restore;
    CFragmentLibrary::RegisterSmilesReader(
        [](CFragment&, const std::string& smiles, const std::string&) {
            s_seen = smiles;
            return std::string();
        });
    CSmilesDialog dialog(nullptr);
    dialog.m_pSmilesInput->setText(" CCO  ");
    dialog.accept();
    EXPECT_EQ(s_seen, " CCO  ");
}
