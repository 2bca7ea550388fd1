// The substituent page: family buttons, the content list, the custom
// libraries written under HOME, and the attachment cycling of the preview.
#include "gui/builderpanel/SuperBuild.h"

#include "BuilderState.h"
#include "EnvironmentGuard.h"
#include "GuiTestSupport.h"
#include "TempDir.h"
#include "core/model/Fragment.h"
#include "core/model/SuperCenter.h"
#include "core/molecule/Molecule.h"
#include "core/storage/FileHandle.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"
#include "gui/builderpanel/ContentList.h"
#include "gui/builderpanel/SuperToggle.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the substituent page through its family buttons, pasting and deleting, and checks the
// shared library state, the signals and the library files on disk. The fixture points HOME at a
// temporary directory and clears the stored custom paths before the first Page() call builds the
// page. Methyls are written to a byte stream and put on the clipboard under this format for
// Paste() to take up, and LibraryEntries() then reads the written file back without using the
// page. The last two tests call the directory helper and the family lookup directly.
constexpr const char* kMoleculeListFormat = "Quorvat Molecule List R3";

// Molecule-list bytes of methyls named as given, each with one free valence.
QByteArray MethylListBytes(const std::vector<std::string>& names)
{
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    for (const std::string& name : names) {
        CMolecule molecule(name, name);
        BuildMethyl(molecule.m_geometry, 1, false);
        EXPECT_EQ(molecule.WriteToStream(stream), 0);
    }
    const auto size = static_cast<uint32_t>(stream.GetSize());
    QByteArray bytes(static_cast<int>(size), '\0');
    // Writing leaves the stream position at the end, so without the rewind the read would find no
    // bytes.
    stream.Rewind();
    EXPECT_EQ(stream.Read(bytes.data(), size), size);
    return bytes;
}

void SetClipboardMethyls(const std::vector<std::string>& names)
{
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    auto* pData = new QMimeData;
    pData->setData(kMoleculeListFormat, MethylListBytes(names));
    QApplication::clipboard()->setMimeData(pData);
}

// The entry names and molecule names of a library document, in entry order.
std::vector<std::pair<std::string, std::string>> LibraryEntries(const std::string& path)
{
    // Filled in two passes: the fragments give the molecule names in order, then the molecule list
    // adds the entry names by position. A file that cannot be opened gives an empty result, just
    // as an empty library does.
    std::vector<std::pair<std::string, std::string>> entries;
    CFileHandle document;
    if (document.Open(path, "r", false) != OPEN_OK)
        return entries;
    CFragmentLibrary::FragmentList fragments;
    if (CFragmentLibrary::ReadFragmentEntries(document, fragments))
        for (const auto& pFragment : fragments)
            entries.emplace_back(std::string(), pFragment->m_name);
    CFileHandle listHandle;
    std::vector<std::string> names;
    if (document.OpenExistingMoleculeList(listHandle, names) != nullptr)
        for (size_t i = 0; i < names.size() && i < entries.size(); ++i)
            entries[i].first = names[i];
    listHandle.Detach();
    document.Close();
    return entries;
}

class CSuperBuildTest : public ::testing::Test
{
protected:
    // Only whether pHome is null counts, not its text: non-null sets HOME to the temporary
    // directory, null hands the guard a null value instead. m_home reads m_dir, so m_dir has to
    // stay declared before it.
    explicit CSuperBuildTest(const char* pHome = "")
        : m_home("HOME", pHome == nullptr ? nullptr : m_dir.Path().c_str())
    {
        // The preferences are shared between tests, and the page fills in only custom paths that
        // are empty, so a leftover would keep pointing at an earlier test's directory.
        CPreferences& preferences = GetPreferences();
        preferences.m_customSubstituent1.clear();
        preferences.m_customSubstituent2.clear();
        preferences.m_customSubstituent3.clear();
    }
    ~CSuperBuildTest() override { m_pPage.reset(); }

    static CFragmentLibrary& Library() { return CFragmentLibrary::Instance(); }

    // Built on first use and not in the constructor, so a test can set preferences beforehand.
    // After m_pPage.reset() the next call makes a new page, which stands in for a restart.
    CSuperBuild& Page()
    {
        if (!m_pPage)
            m_pPage = std::make_unique<CSuperBuild>();
        return *m_pPage;
    }
    CSuperToggle* Toggle(const QString& text)
    {
        for (CSuperToggle* pToggle : Page().m_toggles)
            if (pToggle->m_pAction->text() == text)
                return pToggle;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    QString Checked()
    {
        QString texts;
        for (const CSuperToggle* pToggle : Page().m_toggles)
            if (pToggle->m_pAction->isChecked())
                texts += pToggle->m_pAction->text();
        return texts;
    }
    std::string CustomAPath() const
    {
        return m_dir.Path() + "/.quorvatrc/Substituent/CustomA.quorvat";
    }

    CBuilderStateGuard m_state;
    CTempDir m_dir;
    CEnvironmentGuard m_home;
    std::unique_ptr<CSuperBuild> m_pPage;
};

// The base receives null here, so HOME is not pointed at the temporary directory and the page has
// nothing to derive its default paths from.
class CSuperBuildWithoutHomeTest : public CSuperBuildTest
{
protected:
    CSuperBuildWithoutHomeTest() : CSuperBuildTest(nullptr) {}
};

} // namespace

TEST_F(CSuperBuildTest, ThePageStartsOnTheReadOnlyRFamily)
{
    QSignalSpy clicks(&Page(), &CSuperBuild::clicked);
    EXPECT_EQ(Checked(), "R");
    EXPECT_EQ(Page().m_pFamilyLabel->text(), "R");
    EXPECT_EQ(Library().m_substituentFamily, 1);
    EXPECT_TRUE(Page().m_pContentList->m_readOnly);
    EXPECT_EQ(Page().m_pContentList->m_pSuperCenter, CurrentFamilyCenter());
    ASSERT_NE(CurrentFamilyCenter(), nullptr);
    EXPECT_EQ(CurrentFamilyCenter()->m_label, "R");
    EXPECT_EQ(Page().m_pGenerateButton->text(), "Generate List");
    // Building the page is enough to fill in the default path; the file itself is not written
    // until a custom family is edited.
    EXPECT_EQ(GetPreferences().m_customSubstituent1, CustomAPath());
    EXPECT_EQ(GetPreferences().m_customSubstituent3,
              m_dir.Path() + "/.quorvatrc/Substituent/CustomC.quorvat");
}

TEST_F(CSuperBuildTest, TheTwelveFamiliesSitInTheirGridCells)
{
    // Family numbers do not follow the button order: EDG comes before EWG but is family 5 against
    // 4. Row 3 of the grid holds none of these buttons, so the last three sit in row 4.
    const struct
    {
        const char* m_text;
        const char* m_name;
        int m_family;
        int m_row;
        int m_column;
    } cases[] = {{"R", "R", 1, 0, 0},
                 {"Ar", "Ar", 2, 0, 1},
                 {"OR", "OR", 3, 0, 2},
                 {"EDG", "EDG", 5, 1, 0},
                 {"EWG", "EWG", 4, 1, 1},
                 {"LG", "LG", 6, 1, 2},
                 {"Cust.A", "CustomA", 7, 2, 0},
                 {"Cust.B", "CustomB", 8, 2, 1},
                 {"Cust.C", "CustomC", 9, 2, 2},
                 {"Sp\u00b2", "Sp\u00b2", 10, 4, 0},
                 {"Sp\u00b3", "Sp\u00b3", 11, 4, 1},
                 {"Arom", "Arom", 12, 4, 2}};
    ASSERT_EQ(Page().m_toggles.size(), std::size(cases));
    QGridLayout* pGrid = nullptr;
    for (QGridLayout* pLayout : Page().findChildren<QGridLayout*>())
        if (pLayout->indexOf(Page().m_toggles.front()) >= 0)
            pGrid = pLayout;
    ASSERT_NE(pGrid, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const CSuperToggle& toggle = *Page().m_toggles[i];
        EXPECT_EQ(toggle.m_pAction->text(), QString::fromUtf8(c.m_text));
        EXPECT_EQ(toggle.m_name, c.m_name);
        EXPECT_EQ(toggle.m_family, c.m_family) << c.m_name;
        int row = -1, column = -1, rows = 0, columns = 0;
        pGrid->getItemPosition(pGrid->indexOf(Page().m_toggles[i]), &row, &column, &rows, &columns);
        EXPECT_EQ(row, c.m_row) << c.m_name;
        EXPECT_EQ(column, c.m_column) << c.m_name;
    }
}

TEST_F(CSuperBuildTest, EverySelectionRepeatsIncludedEmitsClicked)
{
    // The second EWG row clicks a button that is already checked, which must still be reported and
    // must leave it checked.
    const struct
    {
        const char* m_text;
        const char* m_heading;
        int m_family;
        bool m_readOnly;
    } cases[] = {{"EWG", "EWG", 4, true},         {"EWG", "EWG", 4, true},
                 {"Cust.B", "CustomB", 8, false}, {"Sp\u00b3", "Sp\u00b3", 11, true},
                 {"Cust.C", "CustomC", 9, false}, {"R", "R", 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_text);
        // New spies per row start from zero. The checks ask for at least one signal, so a click
        // that raises several also passes.
        QSignalSpy clicks(&Page(), &CSuperBuild::clicked);
        QSignalSpy fragments(&Page(), &CSuperBuild::fragmentChanged);
        Toggle(QString::fromUtf8(c.m_text))->click();
        EXPECT_GE(clicks.count(), 1);
        EXPECT_GE(fragments.count(), 1);
        EXPECT_EQ(Library().m_substituentFamily, c.m_family);
        EXPECT_EQ(Checked(), QString::fromUtf8(c.m_text));
        EXPECT_EQ(Page().m_pFamilyLabel->text(), QString::fromUtf8(c.m_heading));
        EXPECT_EQ(Page().m_pContentList->m_readOnly, c.m_readOnly);
    }
    // Without an action the page only follows the state, and still reports.
    QSignalSpy clicks(&Page(), &CSuperBuild::clicked);
    // The state is changed without the page knowing, so the button and heading still show R from
    // the last row until SuperTriggered() brings them to family 3.
    Library().m_substituentFamily = 3;
    Page().SuperTriggered();
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(Checked(), "OR");
    EXPECT_EQ(Page().m_pFamilyLabel->text(), "OR");
}

TEST_F(CSuperBuildTest, PastingIntoACustomFamilyWritesItsLibraryUnderHome)
{
    Toggle("Cust.A")->click();
    EXPECT_EQ(Page().m_pFamilyLabel->text(), "CustomA");
    EXPECT_FALSE(Page().m_pContentList->m_readOnly);
    ASSERT_FALSE(std::filesystem::exists(m_dir.Path() + "/.quorvatrc"));

    SetClipboardMethyls({"first", "second"});
    Page().m_pContentList->Paste();
    const auto entries = LibraryEntries(CustomAPath());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], std::make_pair(std::string("M0001"), std::string("first")));
    EXPECT_EQ(entries[1], std::make_pair(std::string("M0002"), std::string("second")));

    // A deletion rewrites the whole library: no stale entry survives, and
    // no staging file is left beside it.
    Page().m_pContentList->setCurrentRow(0);
    Page().m_pContentList->item(0)->setSelected(true);
    Page().m_pContentList->DeleteSelected();
    const auto after = LibraryEntries(CustomAPath());
    ASSERT_EQ(after.size(), 1u);
    // Entries are numbered afresh by the rewrite: "second" was M0002 and, as the sole survivor,
    // becomes M0001.
    EXPECT_EQ(after[0], std::make_pair(std::string("M0001"), std::string("second")));
    int files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(m_dir.Path() + "/.quorvatrc/Substituent"))
        files += entry.is_regular_file() || entry.is_directory() ? 1 : 0;
    EXPECT_EQ(files, 1);

    // The next start reads the family back.
    m_pPage.reset();
    Toggle("Cust.A")->click();
    ASSERT_EQ(Page().m_pContentList->count(), 1);
    EXPECT_EQ(Page().m_pContentList->item(0)->text(), "second");
}

TEST_F(CSuperBuildTest, AStoredCustomPathIsKept)
{
    const std::string stored = m_dir.Path() + "/mine/B.quorvat";
    // Has to come before the first Page() call, since building the page is what fills in the empty
    // paths.
    GetPreferences().m_customSubstituent2 = stored;
    Page();
    EXPECT_EQ(GetPreferences().m_customSubstituent2, stored);
    EXPECT_EQ(GetPreferences().m_customSubstituent1, CustomAPath());
    Toggle("Cust.B")->click();
    SetClipboardMethyls({"only"});
    // The directory "mine" does not exist before the paste, so the write has to create it on the
    // way.
    Page().m_pContentList->Paste();
    EXPECT_EQ(LibraryEntries(stored).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(CustomAPath()));
}

TEST_F(CSuperBuildWithoutHomeTest, WithoutHomeTheCustomPathsStayEmptyAndEditsAreNotWritten)
{
    EXPECT_TRUE(GetPreferences().m_customSubstituent1.empty());
    EXPECT_TRUE(GetPreferences().m_customSubstituent2.empty());
    EXPECT_TRUE(GetPreferences().m_customSubstituent3.empty());
    Toggle("Cust.A")->click();
    CQueuedAnswers answers; // any message box would fail the test
    SetClipboardMethyls({"kept"});
    // With no path to write to, the paste changes the list and stops there, without raising a
    // message box.
    Page().m_pContentList->Paste();
    EXPECT_EQ(Page().m_pContentList->count(), 1) << "the list itself takes the paste";
    EXPECT_TRUE(answers.Asked().empty());
}

TEST_F(CSuperBuildTest, OnlyEditableFamiliesCycleTheirAttachment)
{
    Toggle("EDG")->click();
    QSignalSpy cycled(&Page(), &CSuperBuild::attachmentCycled);
    QSignalSpy clicks(&Page(), &CSuperBuild::clicked);
    Page().cycleAttachment("");
    Page().cycleAttachment("H2");
    EXPECT_EQ(cycled.count(), 0);
    EXPECT_EQ(clicks.count(), 0);

    Toggle("Cust.C")->click();
    SetClipboardMethyls({"methyl"});
    Page().m_pContentList->Paste();
    ASSERT_NE(Page().CurrentFragment(), nullptr);
    // Choosing Cust.C has already sent clicked, so the effect of the cycle is measured as a
    // difference: exactly one more.
    const int clicksBefore = clicks.count();
    Page().cycleAttachment("");
    ASSERT_EQ(cycled.count(), 1);
    EXPECT_EQ(cycled.last().at(0).value<std::string>(), "");
    // The page refreshes after the cycle, as after any choice.
    EXPECT_EQ(clicks.count(), clicksBefore + 1);
}

TEST(CSuperBuildDirectories, CreateParentDirectoriesMakesEveryMissingLevel)
{
    CTempDir dir;
    // A path with no directory part has no parent to create and is answered with -1.
    EXPECT_EQ(SuperBuild::CreateParentDirectories("plain.quorvat"), -1);
    EXPECT_EQ(SuperBuild::CreateParentDirectories(dir.Path() + "/a/b/c/file.quorvat"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "/a/b/c"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/a/b/c/file.quorvat"));
    // Running again over existing levels still succeeds, as does top.quorvat, whose parent is the
    // temporary directory itself.
    EXPECT_EQ(SuperBuild::CreateParentDirectories(dir.Path() + "/a/b/c/file.quorvat"), 0);
    EXPECT_EQ(SuperBuild::CreateParentDirectories(dir.Path() + "/top.quorvat"), 0);
}

TEST(CSuperBuildFamilies, NoFamilyCenterOutsideTheList)
{
    const CBuilderStateGuard state;
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    // The families are loaded first, so a null result comes from the family number and not from an
    // empty list.
    library.LoadSubstituentLibrary();
    const int saved = library.m_substituentFamily;
    // Valid numbers run from 1 to 12, matching the twelve buttons; 0 and 13 lie just outside
    // either end, -1 and 100 further out.
    for (int family : {0, 13, -1, 100}) {
        library.m_substituentFamily = family;
        EXPECT_EQ(CurrentFamilyCenter(), nullptr) << family;
    }
    library.m_substituentFamily = 12;
    ASSERT_NE(CurrentFamilyCenter(), nullptr);
    EXPECT_EQ(CurrentFamilyCenter()->m_label, "Arom");
    library.m_substituentFamily = saved;
}
