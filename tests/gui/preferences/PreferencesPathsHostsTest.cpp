// The preferences dialog's Paths and Hosts pages, offscreen: directories
// chosen through the test's answers, hosts entered through the host editor.
#include "PreferencesDialogTestSupport.h"

#include "FileContents.h"
#include "gui/preferences/NewEditHostDialog.h"

#include <QItemSelectionModel>

namespace {

using namespace prefstest;

class CPathsPageTest : public CPreferencesDialogTest
{
protected:
    // A directory list is one text with its entries separated by a bar, as in "/a|/b". It has to
    // be in the preferences before Open, because Initialize fills the pages from there.
    std::unique_ptr<CPreferencesDialog> OpenWith(const std::string& molecular,
                                                 const std::string& reaction)
    {
        GetPreferences().m_databasePaths = molecular;
        GetPreferences().m_reactionPaths = reaction;
        return Open();
    }
    static QStringList Items(const QListWidget* pList)
    {
        QStringList items;
        for (int i = 0; i < pList->count(); ++i)
            items << pList->item(i)->text();
        return items;
    }
    static void Select(QListWidget* pList, const std::vector<int>& rows)
    {
        // The given rows replace the former selection, so an empty vector leaves nothing selected.
        pList->clearSelection();
        for (const int row : rows)
            pList->item(row)->setSelected(true);
    }
};

TEST_F(CPathsPageTest, AddPutsTheChosenDirectoryAfterASingleSelectionOrAtTheEnd)
{
    // A directory below this one is listed relative to it, beginning with "./". The case with
    // bundlex starts with the same letters but lies beside the directory, so it must keep its full
    // path.
    CEnvironmentGuard bundle("QUORVAT_SUPPORT_DIR", (m_dir / "bundle/").c_str());
    struct Case
    {
        std::vector<int> selected;
        std::string chosen;
        QStringList items;
    };
    // With row 1 alone selected, /x lands at row 2; with no row or with two rows selected it goes
    // to the end. A directory already in the list may be added again, a trailing slash is dropped,
    // and an empty answer leaves the list as it was.
    const Case cases[] = {
        {{1}, "/x", {"/a", "/b", "/x", "/c"}},
        {{}, "/x", {"/a", "/b", "/c", "/x"}},
        {{0, 2}, "/x", {"/a", "/b", "/c", "/x"}},
        {{0}, "/a", {"/a", "/a", "/b", "/c"}},
        {{},
         m_dir / "bundle/Contents/Resources/Databases",
         {"/a", "/b", "/c", "./Contents/Resources/Databases"}},
        {{}, "/data/mols/", {"/a", "/b", "/c", "/data/mols"}},
        {{}, m_dir / "bundlex", {"/a", "/b", "/c", QString::fromStdString(m_dir / "bundlex")}},
        {{2}, "", {"/a", "/b", "/c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        auto pDialog = OpenWith("/a|/b|/c", "");
        QListWidget* pList = Find<QListWidget>(*pDialog, "m_pMDDList");
        Select(pList, c.selected);
        CQueuedAnswers answers;
        // The click does not return until the browse dialog is answered, so the answer has to be
        // waiting beforehand.
        answers.Queue(c.chosen);
        Find<QPushButton>(*pDialog, "m_pMDDAdd")->click();
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(answers.Asked()[0].m_title, "Browse for Molecular Database Directory");
        EXPECT_EQ(Items(pList), c.items);
        EXPECT_EQ(pDialog->DatabasePathsChanged(), !c.chosen.empty());
        EXPECT_EQ(ApplyEnabled(*pDialog), !c.chosen.empty());
    }
}

TEST_F(CPathsPageTest, RemoveSelectedTakesOutTheSelectedRowsOnly)
{
    auto pDialog = OpenWith("", "/a|/b|/c|/d");
    QListWidget* pList = Find<QListWidget>(*pDialog, "m_pRDDList");
    QPushButton* pRemove = Find<QPushButton>(*pDialog, "m_pRDDRemoveSelected");
    // Nothing is selected after opening, and the button follows the selection.
    EXPECT_FALSE(pRemove->isEnabled());
    Select(pList, {0, 2});
    EXPECT_TRUE(pRemove->isEnabled());
    // Once row 0 is gone, /c has moved from row 2 to row 1. Keeping /b and /d shows that the rows
    // are not mixed up by this shift.
    pRemove->click();
    EXPECT_EQ(Items(pList), (QStringList{"/b", "/d"}));
    // The dialog's own list must agree with the widget; the size is asserted first so that reading
    // entry 1 stays within bounds.
    ASSERT_EQ(pDialog->ReactionDirectories().m_entries.size(), 2u);
    EXPECT_EQ(pDialog->ReactionDirectories().m_entries[1].m_path, "/d");
}

TEST_F(CPathsPageTest, ApplyStoresAChangedListAndRestartsOnlyItsIndex)
{
    CPreferences& p = GetPreferences();
    // Both masks start with two bits set, so a reset to all ones can be told from a mask left
    // alone.
    p.m_qcdDirectoryMask = 0x3;
    p.m_rdbDirectoryMask = 0x3;
    auto pDialog = OpenWith("/q1", "/r1|/r2");
    {
        Select(Find<QListWidget>(*pDialog, "m_pRDDList"), {0});
        Find<QPushButton>(*pDialog, "m_pRDDRemoveSelected")->click();
        CQueuedAnswers answers;
        // Apply shows a message about the reload, and this answer closes it.
        answers.Queue("OK");
        ASSERT_TRUE(pDialog->applyClicked());
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(QString::fromStdString(answers.Asked()[0].m_text).trimmed(),
                  "Reaction database reload has started.");
    }
    EXPECT_EQ(p.m_reactionPaths, "/r2");
    // The list changed, so its mask goes back to all directories, while the molecular mask beside
    // it keeps 0x3.
    EXPECT_EQ(p.m_rdbDirectoryMask, 0xFFFFFFFFu);
    EXPECT_EQ(p.m_qcdDirectoryMask, 0x3u);
    EXPECT_EQ(Stored("ReactionPaths2"), "/r2");
    EXPECT_FALSE(ApplyEnabled(*pDialog));
    ReactionNameIndex().Wait();
    // Neither loading nor loaded means that the molecular index was never started by the first
    // apply.
    EXPECT_FALSE(MoleculeNameIndex().IsLoading() || MoleculeNameIndex().IsLoaded());
    // Emptied: the empty text, all directories chosen, the index restarted on none.
    {
        Select(Find<QListWidget>(*pDialog, "m_pMDDList"), {0});
        Find<QPushButton>(*pDialog, "m_pMDDRemoveSelected")->click();
        CQueuedAnswers answers;
        answers.Queue("OK");
        ASSERT_TRUE(pDialog->applyClicked());
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(QString::fromStdString(answers.Asked()[0].m_text).trimmed(),
                  "QCD database reload has started.");
    }
    EXPECT_EQ(p.m_databasePaths, "");
    EXPECT_EQ(p.m_qcdDirectoryMask, 0xFFFFFFFFu);
    // The optional equals an empty text only if the key is present, so this also proves that the
    // emptied list was written rather than skipped.
    EXPECT_EQ(Stored("QCDPaths2"), "");
    // A load over no directories still has to finish successfully, with no entries.
    EXPECT_TRUE(MoleculeNameIndex().Wait());
    EXPECT_EQ(MoleculeNameIndex().EntryCount(), 0u);
}

TEST_F(CPathsPageTest, AnEntryAddedAndRemovedAgainChangesNothing)
{
    auto pDialog = OpenWith("/a", "");
    QListWidget* pList = Find<QListWidget>(*pDialog, "m_pMDDList");
    CQueuedAnswers answers;
    // This answer is for the browse dialog. The count of questions must still be one after the
    // apply, since a reload message would make it two.
    answers.Queue("/x");
    Find<QPushButton>(*pDialog, "m_pMDDAdd")->click();
    EXPECT_TRUE(ApplyEnabled(*pDialog));
    // With no selection the new entry went to the end, which is row 1. Taking it out restores the
    // opened list, and Apply goes off because the contents are compared, not because edits are
    // counted.
    Select(pList, {1});
    Find<QPushButton>(*pDialog, "m_pMDDRemoveSelected")->click();
    EXPECT_FALSE(ApplyEnabled(*pDialog));
    // No reload message is asked for, and nothing is saved.
    ASSERT_TRUE(pDialog->applyClicked());
    EXPECT_EQ(answers.Asked().size(), 1u);
    EXPECT_TRUE(NothingSaved());
}

TEST_F(CPathsPageTest, AStoredEntryThatDoesNotParseIsShownAndKeptUntilRemoved)
{
    // As the start-up leaves it: the record holds the valid part, the store the text.
    {
        CQtSettingsStore store;
        store.SetValue("QCDPaths2", "/a|bad entry|/c");
        // The text must have reached the settings file before the dialog reads it through a store
        // of its own.
        ASSERT_TRUE(store.Sync());
    }
    // The key names a setting whose stored text did not parse, and the value is the part in use.
    // The dialog then shows the stored text instead of the preferences, which is why /c appears
    // although it is not in use.
    GetPreferences().m_unparsedDirectoryLists["QCDPaths2"] = "/a";
    auto pDialog = OpenWith("/a", "");
    QListWidget* pList = Find<QListWidget>(*pDialog, "m_pMDDList");
    EXPECT_EQ(Items(pList), (QStringList{"/a", "(invalid) bad entry", "/c"}));
    EXPECT_FALSE(ApplyEnabled(*pDialog));
    CQueuedAnswers answers;
    // Two applies follow, and both change the stored list, so two reload messages need an answer.
    answers.Queue("OK");
    answers.Queue("OK");
    Select(pList, {2});
    Find<QPushButton>(*pDialog, "m_pMDDRemoveSelected")->click();
    ASSERT_TRUE(pDialog->applyClicked());
    // The "(invalid)" mark is for display and is not saved. The list in use stays "/a", yet the
    // apply still has to write, because the stored text lost /c.
    EXPECT_EQ(Stored("QCDPaths2"), "/a|bad entry");
    EXPECT_EQ(GetPreferences().m_databasePaths, "/a");
    // Initialize refills the same widgets, so pList may be used further, and the unparsed entry
    // must survive the reload.
    pDialog->Initialize(false);
    EXPECT_EQ(Items(pList), (QStringList{"/a", "(invalid) bad entry"}));
    EXPECT_FALSE(ApplyEnabled(*pDialog));
    Select(pList, {1});
    Find<QPushButton>(*pDialog, "m_pMDDRemoveSelected")->click();
    ASSERT_TRUE(pDialog->applyClicked());
    EXPECT_EQ(Stored("QCDPaths2"), "/a");
    // With the bad entry gone the whole text parses, so the mark on this setting has to go too;
    // otherwise the next opening would still treat it as unparsed.
    EXPECT_TRUE(GetPreferences().m_unparsedDirectoryLists.empty());
}

TEST_F(CPathsPageTest, PathsOutsideAsciiStayExactThroughApplyAndEveryStart)
{
    // The names are given as UTF-8 bytes, two for the accented letter and three for each of the
    // Chinese characters, so any conversion through another encoding would show up as different
    // bytes.
    const std::string cafe = m_dir / "caf\xC3\xA9";
    const std::string cjk = m_dir / "\xE6\x95\xB0\xE6\x8D\xAE\xE5\xBA\x93"; // 数据库
    const std::string both = cafe + "|" + cjk;
    auto pDialog = OpenWith("", "");
    {
        CQueuedAnswers answers;
        // Two buttons with two paths make four browse dialogs, and the two OKs after them are for
        // the reload messages of the two lists.
        for (const char* add : {"m_pMDDAdd", "m_pRDDAdd"})
            for (const std::string& path : {cafe, cjk}) {
                answers.Queue(path);
                Find<QPushButton>(*pDialog, add)->click();
            }
        answers.Queue("OK");
        answers.Queue("OK");
        ASSERT_TRUE(pDialog->applyClicked());
    }
    // Several rounds are needed because a wrong conversion at loading or saving could add to
    // itself from one start to the next.
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        // A fresh record stands for a new start, so the paths found below can have come from the
        // store alone.
        GetPreferences() = CPreferences();
        LoadProgramSettings();
        // The message is evaluated when the check fails, so front() is not called on an empty
        // vector.
        EXPECT_TRUE(m_problems.empty()) << m_problems.front();
        EXPECT_EQ(GetPreferences().m_reactionPaths, both);
        EXPECT_EQ(GetPreferences().m_databasePaths, both);
        pDialog->Initialize(false);
        const QStringList shown{QString::fromStdString(cafe), QString::fromStdString(cjk)};
        EXPECT_EQ(Items(Find<QListWidget>(*pDialog, "m_pRDDList")), shown);
        EXPECT_EQ(Items(Find<QListWidget>(*pDialog, "m_pMDDList")), shown);
        EXPECT_FALSE(ApplyEnabled(*pDialog));
    }
}

TEST_F(CPathsPageTest, AReactionListWithAnInvalidEntryKeepsItsPathsOutsideAscii)
{
    const std::string cjk = "/d/\xE6\x95\xB0\xE6\x8D\xAE"; // 数据
    {
        QSettings settings("korvell", "Quorvat");
        // The settings object writes its values when it is destroyed at the end of this block,
        // before the first start reads them.
        settings.setValue("ReactionPaths2", QString::fromStdString(cjk + "|bad entry"));
    }
    // Every start is expected to report the invalid entry once; the problems are cleared so that
    // the next start again counts from zero. The dialog is returned, so the caller owns it.
    const auto startAndOpen = [&] {
        GetPreferences() = CPreferences();
        LoadProgramSettings();
        auto pDialog = Open();
        EXPECT_EQ(m_problems.size(), 1u);
        m_problems.clear();
        return pDialog;
    };
    auto pDialog = startAndOpen();
    EXPECT_EQ(GetPreferences().m_reactionPaths, cjk);
    QListWidget* pList = Find<QListWidget>(*pDialog, "m_pRDDList");
    EXPECT_EQ(Items(pList), (QStringList{QString::fromStdString(cjk), "(invalid) bad entry"}));
    {
        CQueuedAnswers answers;
        answers.Queue("/e/caf\xC3\xA9");
        Find<QPushButton>(*pDialog, "m_pRDDAdd")->click();
        // The browse answer is used up by now, so this one goes to the reload message.
        answers.Queue("OK");
        ASSERT_TRUE(pDialog->applyClicked());
    }
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        // The assignment destroys the former dialog and its widgets, so pList is no longer valid
        // from here and the list is looked up again.
        pDialog = startAndOpen();
        // In use: the paths before the invalid entry; stored: every entry, exact.
        EXPECT_EQ(GetPreferences().m_reactionPaths, cjk);
        // The added path stands after the invalid entry, so it is stored and shown but does not
        // come into use.
        EXPECT_EQ(Items(Find<QListWidget>(*pDialog, "m_pRDDList")),
                  (QStringList{QString::fromStdString(cjk), "(invalid) bad entry",
                               QString::fromUtf8("/e/caf\xC3\xA9")}));
    }
}

// ---- the Hosts page ----

class CHostsPageTest : public CPreferencesDialogTest
{
protected:
    // The default is an index into the given hosts and must be within them. It is set last,
    // because it is looked up among hosts that have to be in the list already, and the list takes
    // ownership of them.
    static void SetHosts(const std::vector<std::pair<std::string, std::string>>& hosts,
                         int defaultIndex)
    {
        CHostsPrefs& list = GetHostsPrefs();
        list.Clear();
        for (const auto& [name, protocol] : hosts)
            list.Append(std::make_unique<CHostPrefs>(name, protocol));
        list.SetDefault(list.GetHost(defaultIndex));
    }
    // Name and protocol are joined by a comma, so a host without a protocol ends with one, as in
    // "LocalHost,".
    static std::vector<std::string> Names(const CHostsPrefs& hosts)
    {
        std::vector<std::string> names;
        for (int i = 0; i < hosts.Count(); ++i)
            names.push_back(hosts.GetHost(i)->m_name + "," + hosts.GetHost(i)->m_protocol);
        return names;
    }
    // The editor's answer: this text typed, then OK.
    static void Enter(CQueuedAnswers& answers, const char* text)
    {
        // The action runs later, when the editor opens, and holds just the pointer, so the text
        // must live until then; string literals do.
        answers.QueueAction([text](QDialog& dialog) {
            // The cast to a reference throws if some other dialog opens, so a wrong dialog cannot
            // pass unnoticed.
            auto& editor = dynamic_cast<CNewEditHostDialog&>(dialog);
            editor.HostCombo()->setEditText(text);
            editor.accept();
        });
    }
    void Click(const CPreferencesDialog& dialog, const char* button)
    {
        Find<QPushButton>(dialog, button)->click();
    }
};

TEST_F(CHostsPageTest, NewHostsGoAfterTheSelectionAndTheLocalHostFirst)
{
    // No hosts file has been written in this private HOME, so the dialog starts from the program's
    // list.
    SetHosts({{"a", "ssh/scp"}, {"b", "ssh/scp"}}, 0);
    auto pDialog = Open();
    QTableWidget* pTable = Find<QTableWidget>(*pDialog, "m_pHostsTable");
    EXPECT_FALSE(ApplyEnabled(*pDialog));
    pTable->selectRow(1);
    CQueuedAnswers answers;
    // The typed text differs in case from "localhost" but still counts as the local host. It keeps
    // its spelling, gets no protocol and goes first, although row 1 was selected.
    Enter(answers, "LocalHost");
    Click(*pDialog, "m_pHostsNewButton");
    EXPECT_EQ(Names(pDialog->WorkingHosts()),
              (std::vector<std::string>{"LocalHost,", "a,ssh/scp", "b,ssh/scp"}));
    EXPECT_EQ(pTable->item(0, 1)->text(), "<local>");
    // The new host becomes the default as well as the selected row, which decides where the next
    // one goes.
    EXPECT_EQ(pDialog->WorkingHosts().DefaultIndex(), 0);
    EXPECT_TRUE(ApplyEnabled(*pDialog));
    Enter(answers, "qvnode");
    // The local host at row 0 is now selected, so qvnode goes to row 1 and not behind b, the row
    // chosen at the start.
    Click(*pDialog, "m_pHostsNewButton");
    EXPECT_EQ(Names(pDialog->WorkingHosts()),
              (std::vector<std::string>{"LocalHost,", "qvnode,ssh/scp", "a,ssh/scp", "b,ssh/scp"}));
    EXPECT_EQ(pTable->item(1, 1)->text(), "ssh/scp");
    EXPECT_EQ(pDialog->WorkingHosts().DefaultIndex(), 1);
    // Applied, the program's list and the file are the dialog's.
    ASSERT_TRUE(pDialog->applyClicked());
    EXPECT_TRUE(GetHostsPrefs().SameAs(pDialog->WorkingHosts()));
    // The file lies below HOME, which the fixture has pointed at the temporary directory.
    const std::string file = ReadFileText(m_dir / ".quorvatrc/hosts.xml");
    EXPECT_NE(file.find("<host name=\"qvnode\" protocol=\"ssh/scp\" default=\"yes\"/>"),
              std::string::npos)
        << file;
    EXPECT_FALSE(ApplyEnabled(*pDialog));
}

TEST_F(CHostsPageTest, DeletingTheOnlyHostLeavesNoDefault)
{
    SetHosts({{"far", "ssh/scp"}}, 0);
    auto pDialog = Open();
    // The page opens with the default host's row selected, so the button works without a selection
    // made by the test.
    EXPECT_TRUE(Find<QPushButton>(*pDialog, "m_pHostsDeleteButton")->isEnabled());
    Click(*pDialog, "m_pHostsDeleteButton");
    EXPECT_EQ(pDialog->WorkingHosts().Count(), 0);
    // The default must be cleared with its host, since a pointer to the deleted host would be left
    // behind otherwise.
    EXPECT_EQ(pDialog->WorkingHosts().GetDefault(), nullptr);
    EXPECT_EQ(Find<QTableWidget>(*pDialog, "m_pHostsTable")->rowCount(), 0);
    // No row is left to act on, so the buttons that need one go off, while the emptied list is
    // itself a change to apply.
    EXPECT_FALSE(Find<QPushButton>(*pDialog, "m_pHostsDeleteButton")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(*pDialog, "m_pHostsEditButton")->isEnabled());
    EXPECT_TRUE(ApplyEnabled(*pDialog));
}

TEST_F(CHostsPageTest, DeletingAMiddleHostSelectsTheRowThatTookItsPlace)
{
    // The default is at index 1, so opening the page selects b and the delete below acts on it.
    SetHosts({{"a", "ssh/scp"}, {"b", "ssh/scp"}, {"c", "ssh/scp"}}, 1);
    auto pDialog = Open();
    Click(*pDialog, "m_pHostsDeleteButton");
    EXPECT_EQ(Names(pDialog->WorkingHosts()), (std::vector<std::string>{"a,ssh/scp", "c,ssh/scp"}));
    // After b is gone, c moves from row 2 to row 1. It takes over the selection and with it the
    // default.
    EXPECT_EQ(pDialog->WorkingHosts().GetDefault()->m_name, "c");
}

TEST_F(CHostsPageTest, EditingWithoutAChangeLeavesApplyOff)
{
    SetHosts({{"localhost", ""}, {"far", "ssh/scp"}}, 0);
    auto pDialog = Open();
    CQueuedAnswers answers;
    // The editor is accepted as it opened, so the host gets back the values it had.
    answers.Queue("accept");
    Click(*pDialog, "m_pHostsEditButton");
    EXPECT_FALSE(ApplyEnabled(*pDialog));
    EXPECT_EQ(Find<QTableWidget>(*pDialog, "m_pHostsTable")->item(0, 1)->text(), "<local>");
    Enter(answers, "near");
    Click(*pDialog, "m_pHostsEditButton");
    // The edited host keeps row 0, and since it is no longer local it gains a protocol although
    // just a name was typed.
    EXPECT_EQ(Names(pDialog->WorkingHosts()),
              (std::vector<std::string>{"near,ssh/scp", "far,ssh/scp"}));
    EXPECT_TRUE(ApplyEnabled(*pDialog));
}

TEST_F(CHostsPageTest, EachOpeningCopiesTheHostsFileAsItIsNow)
{
    SetHosts({{"old", "ssh/scp"}}, 0);
    // The first opening finds a file that agrees with the program's list.
    ASSERT_TRUE(CHostsIO::Write());
    auto pDialog = Open();
    // Another program changes the file while the program runs.
    SetHosts({{"new", "ssh/scp"}, {"other", "ssh/scp"}}, 1);
    // Write saves the program's list, so that list is changed for a moment to produce the other
    // file.
    ASSERT_TRUE(CHostsIO::Write());
    // Putting the old host back makes memory and file differ, so the names below can have come
    // from the file alone.
    SetHosts({{"old", "ssh/scp"}}, 0);
    pDialog->Initialize(false);
    EXPECT_EQ(Names(pDialog->WorkingHosts()),
              (std::vector<std::string>{"new,ssh/scp", "other,ssh/scp"}));
    // The hosts just read are also what later edits are compared with, so the difference from the
    // program's list does not count as a change by the user.
    EXPECT_FALSE(ApplyEnabled(*pDialog));
}

} // namespace
