/*
 * Drives the search and retrieve option sheets by clicking their widgets, then compares the
 * preference words and the settings file with the expected bits. A sheet edits its own copy of the
 * words: OK writes it to the preferences and saves if something changed, while Cancel leaves both
 * alone. The fixture gives each test a private settings directory and an index over two
 * directories, which fill the sheets' directory list. Tests that look for a save must first remove
 * the file an earlier case wrote.
 */
#include "gui/databases/DBOptionsSheet.h"
#include "gui/databases/QMDList.h"
#include "gui/databases/QMDSearchOptionsDialog.h"
#include "gui/databases/QRDList.h"
#include "gui/databases/QRDSearchOptionsDialog.h"

#include "GuiTestSupport.h"
#include "NameIndexFixtures.h"
#include "PreferencesGuard.h"
#include "core/storage/Preferences.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The settings store in a directory of its own.  QSettings takes its user
// directory from the environment once per process, so it is pointed there
// and back to the previous directory afterwards.
class CPrivateSettings
{
public:
    // The previous directory is worked out in the initialiser, before the body redirects QSettings
    // to the temporary one.
    CPrivateSettings() : m_previous(PreviousConfig())
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_dir.Path()));
    }
    // The body runs before the members are destroyed, so QSettings already points elsewhere when
    // the temporary directory goes.
    ~CPrivateSettings()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_previous));
    }
    // A copy would redirect the settings path a second time when it is destroyed, while the
    // original still counts on its own directory.
    CPrivateSettings(const CPrivateSettings&) = delete;
    CPrivateSettings& operator=(const CPrivateSettings&) = delete;

    std::string File() const { return m_dir / "korvell/Quorvat.conf"; }
    // Forgets what earlier saves wrote, so that the next save shows.
    void Forget() const { std::filesystem::remove(File()); }
    bool Saved() const { return std::filesystem::exists(File()); }
    // The word as the last save wrote it into the file.
    bool Holds(const std::string& key, uint32_t value) const
    {
        // The line ends on both sides make the match exact: looking for the value 1 doesn't find a
        // line that ends in 17, nor a key that merely ends in this one. The first line of the file
        // can't match, but there the section header stands.
        return FileBytes(File()).find("\n" + key + "=" + std::to_string(value) + "\n") !=
               std::string::npos;
    }

private:
    // Static because it runs while the object is still being initialised. The configuration
    // variable wins; without it the path is ".config" under the home directory.
    static std::string PreviousConfig()
    {
        if (const char* config = std::getenv("XDG_CONFIG_HOME"))
            return config;
        const char* home = std::getenv("HOME");
        return std::string(home != nullptr ? home : "") + "/.config";
    }

    std::string m_previous;
    CTempDir m_dir;
};

void ClickOk(QDialog& dialog)
{
    // click() runs the connected slots before it returns, so a test may read the result, the
    // preferences and the file straight afterwards.
    dialog.findChild<QDialogButtonBox*>("m_pButtonBox")->button(QDialogButtonBox::Ok)->click();
}

void ClickCancel(QDialog& dialog)
{
    dialog.findChild<QDialogButtonBox*>("m_pButtonBox")->button(QDialogButtonBox::Cancel)->click();
}

void Click(QDialog& dialog, const char* objectName)
{
    auto* pButton = dialog.findChild<QAbstractButton*>(objectName);
    // A fatal assertion leaves just this helper, not the test that called it, but it does keep the
    // null pointer from being used.
    ASSERT_NE(pButton, nullptr) << objectName;
    pButton->click();
}

// The texts of the dialog's check boxes that are shown, in form order.
std::vector<std::string> ShownBoxes(QDialog& dialog)
{
    std::vector<std::string> texts;
    // The dialogs here are not shown, so isVisible() would be false for each box; isVisibleTo()
    // tells whether the box would appear if the dialog did.
    for (QCheckBox* pBox : dialog.findChildren<QCheckBox*>())
        if (pBox->isVisibleTo(&dialog))
            texts.push_back(pBox->text().toStdString());
    return texts;
}

// Two directories of reaction or molecule index files, loaded.
class COptionsSheetTest : public ::testing::Test
{
protected:
    // Both directories get an index file of one molecule, and the load takes them as one list
    // joined by a bar. Their order gives the bits of the directory masks: m_dir is bit 0 and
    // "second" is bit 1.
    void SetUp() override
    {
        m_second = m_dir / "second";
        std::filesystem::create_directory(m_second);
        for (const std::string& directory : {m_dir.Path(), m_second}) {
            CNameIndexFiles files(directory, "entries");
            ASSERT_TRUE(files.Add(*MoleculeOf("CCO", "Ethanol")) && files.Close());
        }
        ASSERT_TRUE(LoadIndex(m_index, m_dir.Path() + "|" + m_second));
    }

    // Members are destroyed in reverse order, so the index goes before its directories and the
    // settings path is put back last of all.
    CPrivateSettings m_settings;
    CPreferencesGuard m_preferences;
    CTempDir m_dir;
    std::string m_second;
    CNameDatabase m_index;
};

// OK masks each word with the bits of the boxes on show. In the first case the methods 0xF3F
// shrink to 0x113, that is 0x1, 0x2, 0x10 and 0x100, and the kind bit 0x01000000 stays. Where
// neither word changes, as in the last two cases, no file is written.
TEST_F(COptionsSheetTest, TheMolecularSheetKeepsOnlyTheBitsOfItsShownBoxes)
{
    struct Case
    {
        const char* what;
        uint32_t filters;
        uint32_t mask;
        const char* checkedKind; // null: no kind button checked
        uint32_t filtersAfter;
        uint32_t maskAfter;
        bool saved;
    };
    const Case cases[] = {
        {"hidden methods go", 0x01000F3F, 0x101, "m_pStructure", 0x01000113, 0x101, true},
        {"hidden spectra go", 0x02000001, 0xB0B, "m_pName", 0x02000001, 0x101, true},
        {"no kind: none checked, word kept", 0x00000103, 0, nullptr, 0x00000103, 0, false},
        {"isomers", 0x10000010, 0x100, "m_pIsomer", 0x10000010, 0x100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file left by the case before would make Saved() true, so it is removed before the
        // dialog is made.
        m_settings.Forget();
        CPreferences& preferences = GetPreferences();
        preferences.m_qcdFilters = c.filters;
        preferences.m_qcdMask = c.mask;
        CQMDSearchOptionsDialog dialog(nullptr, m_index);
        // Checks every kind button, not just the expected one, so a second checked button or a
        // wrong default also fails.
        for (QRadioButton* pKind : dialog.findChildren<QRadioButton*>())
            EXPECT_EQ(pKind->isChecked(),
                      c.checkedKind != nullptr && pKind->objectName() == c.checkedKind)
                << pKind->objectName().toStdString();
        ClickOk(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(preferences.m_qcdFilters, c.filtersAfter);
        EXPECT_EQ(preferences.m_qcdMask, c.maskAfter);
        ASSERT_EQ(m_settings.Saved(), c.saved);
        if (c.saved)
            EXPECT_TRUE(m_settings.Holds("QCDFilters2", c.filtersAfter) &&
                        m_settings.Holds("QCDMask", c.maskAfter))
                << FileBytes(m_settings.File());
    }
}

TEST_F(COptionsSheetTest, TheMolecularSheetShowsItsFormAndClicksSetTheirBits)
{
    // Clicking 3-21G clears its bit 0x1, while the three other methods add 0x2, 0x100 and 0x10.
    // The weight button then replaces both kind bits, which gives 0x08000112.
    GetPreferences().m_qcdFilters = 0x03000001; // two kinds: a click leaves one
    GetPreferences().m_qcdMask = 0;
    CQMDSearchOptionsDialog dialog(nullptr, m_index);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Quorvat Molecular DB Search Options");
    EXPECT_EQ(dialog.objectName().toStdString(), "QMDSearchOptionsDialog");
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::Sheet));
    EXPECT_EQ(ShownBoxes(dialog),
              (std::vector<std::string>{"3-21G", "6-31G*", "6-311+G**", "Other",
                                        "Calculated IR Spectra", "Experimental IR Spectra"}));
    for (const char* name : {"m_p631GStar", "m_p6311PlusGStarStar", "m_pOther", "m_pCalculatedIR",
                             "m_pExperimentalIR", "m_p321G", "m_pWeight"})
        Click(dialog, name);
    EXPECT_EQ(dialog.Filters(), 0x08000112u);
    EXPECT_EQ(dialog.DataMask(), 0x101u);
    Click(dialog, "m_pFormula");
    EXPECT_EQ(dialog.Filters(), 0x04000112u);
    // A hidden box still edits its own bit (and OK drops it again).
    dialog.findChild<QCheckBox*>("m_pCalculatedNMR")->setChecked(true);
    // The hidden box adds 0x800 to the 0x101 that the two infrared boxes set before.
    EXPECT_EQ(dialog.DataMask(), 0x901u);
}

TEST_F(COptionsSheetTest, CancelChangesNothingAndSavesNothing)
{
    // Both words hold bits that OK would drop, so the test shows that Cancel skips that masking as
    // well as the clicks.
    GetPreferences().m_qcdFilters = 0x01000F3F;
    GetPreferences().m_qcdMask = 0x200;
    CQMDSearchOptionsDialog dialog(nullptr, m_index);
    Click(dialog, "m_pName");
    Click(dialog, "m_p321G");
    ClickCancel(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(GetPreferences().m_qcdFilters, 0x01000F3Fu);
    EXPECT_EQ(GetPreferences().m_qcdMask, 0x200u);
    EXPECT_FALSE(m_settings.Saved());
}

// Bits that belong to no listed directory must survive: with two directories, unchecking the
// second turns 0xFFFFFFFF into 0xFFFFFFFD, and checking it turns 0x10000001 into 0x10000003.
TEST_F(COptionsSheetTest, DirectoryItemsClearOnlyTheirOwnBit)
{
    struct Case
    {
        const char* what;
        bool reactions;
        uint32_t before;
        int uncheck; // -1: check item 1 instead
        uint32_t after;
    };
    const Case cases[] = {
        {"molecular, second unchecked", false, 0xFFFFFFFF, 1, 0xFFFFFFFD},
        {"molecular, first unchecked", false, 0x80000003, 0, 0x80000002},
        {"reaction, second checked", true, 0x10000001, -1, 0x10000003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CSearchOptionsDialog> pDialog;
        // A pointer to member picks the word of the database under test, so one loop body serves
        // both sheets.
        uint32_t CPreferences::*word =
            c.reactions ? &CPreferences::m_rdbDirectoryMask : &CPreferences::m_qcdDirectoryMask;
        GetPreferences().*word = c.before;
        if (c.reactions)
            pDialog = std::make_unique<CQRDSearchOptionsDialog>(nullptr, m_index);
        else
            pDialog = std::make_unique<CQMDSearchOptionsDialog>(nullptr, m_index);
        auto* pList = pDialog->findChild<QListWidget*>("m_pUsingDirectoriesList");
        ASSERT_NE(pList, nullptr);
        ASSERT_EQ(pList->count(), 2);
        EXPECT_EQ(pList->item(1)->text().toStdString(), "second");
        // A row of -1 stands for checking the second item, which starts unchecked in that case.
        const int row = c.uncheck >= 0 ? c.uncheck : 1;
        pList->item(row)->setCheckState(c.uncheck >= 0 ? Qt::Unchecked : Qt::Checked);
        EXPECT_EQ(pDialog->Directories(), c.after);
        ClickOk(*pDialog);
        EXPECT_EQ(GetPreferences().*word, c.after);
        EXPECT_TRUE(
            m_settings.Holds(c.reactions ? "RDBDirectoryMask" : "QCDDirectoryMask", c.after))
            << FileBytes(m_settings.File());
    }
}

// The mask 0x00010002 has bits 1 and 16, so just those two items start checked. A path that ends
// in a slash has no base name and is shown whole.
TEST(CDirectoryList, ItemsAreNamedByBaseNameAndNumberedInListOrder)
{
    std::vector<std::string> directories = {"/data/qcd", "/data/reactions/"};
    for (int i = 2; i < 34; ++i)
        directories.push_back("/d/extra" + std::to_string(i));
    QListWidget list;
    FillDirectoryList(list, directories, 0x00010002);
    ASSERT_EQ(list.count(), 34); // beyond the 16th and the 32nd as well
    EXPECT_EQ(list.item(0)->text().toStdString(), "qcd");
    EXPECT_EQ(list.item(1)->text().toStdString(), "/data/reactions/");
    EXPECT_EQ(list.item(20)->text().toStdString(), "extra20");
    for (int i = 0; i < list.count(); ++i) {
        EXPECT_EQ(list.item(i)->data(Qt::UserRole).toInt(), i);
        EXPECT_TRUE(list.item(i)->flags().testFlag(Qt::ItemIsUserCheckable));
        EXPECT_EQ(list.item(i)->checkState(), i == 1 || i == 16 ? Qt::Checked : Qt::Unchecked) << i;
    }
    uint32_t mask = 0x00010002;
    // The word has 32 bits, so items 32 and 33 have none. Item 31 is the last that can change it,
    // turning 0x00010002 into 0x80010002.
    list.item(33)->setCheckState(Qt::Checked); // no bit of its own: nothing changes
    ApplyDirectoryItem(*list.item(33), mask);
    // Carries no number under Qt::UserRole, so applying it must leave the mask alone and not fall
    // back to bit 0.
    QListWidgetItem noNumber("x");
    noNumber.setCheckState(Qt::Checked);
    ApplyDirectoryItem(noNumber, mask);
    EXPECT_EQ(mask, 0x00010002u);
    list.item(31)->setCheckState(Qt::Checked);
    ApplyDirectoryItem(*list.item(31), mask);
    EXPECT_EQ(mask, 0x80010002u);
}

// The kind bit 0x01000000 and the mask 0x0905 have no widget on this sheet and must come through
// OK unchanged. A click toggles its bit, hence the exclusive or: 3-21G starts set and goes off,
// the four others go on.
TEST_F(COptionsSheetTest, TheReactionSheetEditsMethodsAndDirectoriesOnly)
{
    struct Case
    {
        const char* box;
        uint32_t bit;
    };
    const Case cases[] = {{"m_pAM1", 0x40},
                          {"m_pPM3", 0x80},
                          {"m_p321G", 0x1},
                          {"m_p631GStar", 0x2},
                          {"m_pOther", 0x10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        GetPreferences().m_rdbFilters = 0x01000001;
        GetPreferences().m_rdbMask = 0x0905;
        CQRDSearchOptionsDialog dialog(nullptr, m_index);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Reaction DB Search Options");
        EXPECT_EQ(ShownBoxes(dialog),
                  (std::vector<std::string>{"AM1", "PM3", "3-21G", "6-31G*", "Other"}));
        EXPECT_TRUE(dialog.findChildren<QRadioButton*>().empty());
        Click(dialog, c.box);
        ClickOk(dialog);
        EXPECT_EQ(GetPreferences().m_rdbFilters, 0x01000001u ^ c.bit);
        EXPECT_TRUE(m_settings.Holds("RDBFilters", 0x01000001u ^ c.bit));
        EXPECT_TRUE(m_settings.Holds("RDBMask", 0x0905u)) << FileBytes(m_settings.File());
        EXPECT_EQ(GetPreferences().m_rdbMask, 0x0905u);
    }
}

// Bit 0 means a new document and the other bits pass through, as 0x5 becomes 0x4. Choosing the
// button that is already checked changes nothing, so that case expects no file.
TEST_F(COptionsSheetTest, RetrieveSheetsSetBitZeroAndSaveOnlyAChange)
{
    struct Case
    {
        const char* what;
        bool reactions;
        uint32_t before;
        const char* click; // null: none
        bool accept;
        uint32_t after;
        bool saved;
    };
    const Case cases[] = {
        {"molecular to current", false, 0x3, "m_pCurrentDocument", true, 0x2, true},
        {"molecular to new", false, 0x2, "m_pNewDocument", true, 0x3, true},
        {"molecular unchanged", false, 0x3, nullptr, true, 0x3, false},
        {"reaction to current", true, 0x5, "m_pCurrentDocument", true, 0x4, true},
        {"reaction cancelled", true, 0x5, "m_pCurrentDocument", false, 0x5, false},
        {"reaction new again", true, 0x3, "m_pNewDocument", true, 0x3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t CPreferences::*word =
            c.reactions ? &CPreferences::m_rdbPostFilters : &CPreferences::m_qcdPostFilters;
        // Saved() must answer for this case alone, so the file goes before the sheet opens.
        m_settings.Forget();
        GetPreferences().*word = c.before;
        std::unique_ptr<QDialog> pDialog;
        if (c.reactions)
            pDialog = std::make_unique<CQRDRetrieveOptionsDialog>(nullptr);
        else
            pDialog = std::make_unique<CQMDRetrieveOptionsDialog>(nullptr);
        EXPECT_EQ(pDialog->windowTitle().toStdString(), "Retrieve Options");
        EXPECT_EQ(pDialog->objectName().toStdString(),
                  c.reactions ? "QRDRetrieveOptionsDialog" : "QMDRetrieveOptionsDialog");
        EXPECT_EQ(pDialog->findChild<QRadioButton*>("m_pNewDocument")->isChecked(),
                  (c.before & 1u) != 0);
        if (c.click != nullptr)
            Click(*pDialog, c.click);
        if (c.accept)
            ClickOk(*pDialog);
        else
            ClickCancel(*pDialog);
        EXPECT_EQ(GetPreferences().*word, c.after);
        ASSERT_EQ(m_settings.Saved(), c.saved);
        if (c.saved)
            EXPECT_TRUE(
                m_settings.Holds(c.reactions ? "RDBPostFilters" : "QCDPostFilters", c.after))
                << FileBytes(m_settings.File());
    }
}

TEST_F(COptionsSheetTest, TheSearchersOpenTheirOwnSheets)
{
    // Each call below opens its sheet and waits for it, so the four actions are queued first; each
    // one notes the sheet's name and rejects it, which lets the call return.
    CQueuedAnswers answers;
    std::vector<std::string> opened;
    const auto record = [&opened](QDialog& dialog) {
        opened.push_back(dialog.objectName().toStdString());
        dialog.reject();
    };
    for (int i = 0; i < 4; ++i)
        answers.QueueAction(record);
    CQMDList molecules(nullptr, m_index);
    CQRDList reactions(nullptr, m_index);
    molecules.SearchOptions();
    molecules.RetrieveOptions();
    reactions.SearchOptions();
    reactions.RetrieveOptions();
    EXPECT_EQ(opened,
              (std::vector<std::string>{"QMDSearchOptionsDialog", "QMDRetrieveOptionsDialog",
                                        "QRDSearchOptionsDialog", "QRDRetrieveOptionsDialog"}));
    // Set after both lists were made, so the answers show that bit 0 is read at the time of the
    // call. The two words differ, which would expose a list that reads the other one.
    GetPreferences().m_rdbPostFilters = 0;
    GetPreferences().m_qcdPostFilters = 1;
    EXPECT_FALSE(reactions.RetrieveToNewDocument());
    EXPECT_TRUE(molecules.RetrieveToNewDocument());
}

} // namespace
