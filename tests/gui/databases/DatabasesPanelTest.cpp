// The databases panel over searchers of the test: its tabs, status texts,
// the enabled states of its controls, the hits as they arrive and the
// retrieval loop.
#include "gui/databases/DatabasesPanel.h"

#include "../window/MainWindowFixture.h"
#include "EnvironmentGuard.h"
#include "FakeSearcher.h"
#include "HttpsTestServer.h"
#include "NameIndexFiles.h"
#include "NameIndexFixtures.h"
#include "PaintCounter.h"
#include "TempDir.h"
#include "core/render/ColorTable.h"
#include "gui/databases/CSDList.h"
#include "gui/databases/DatabasesPanelFragment3D.h"
#include "gui/databases/PDBList.h"
#include "gui/databases/QMDList.h"
#include "gui/databases/QRDList.h"
#include "gui/databases/StatusLine.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/preferences/ColorPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The text of the first message box, without the line end the box adds.
std::string Said(const CQueuedAnswers& answers)
{
    // Reads just the first box, so one must have been asked before the call; tests that expect a
    // single notice check the count themselves.
    return QString::fromStdString(answers.Asked().at(0).m_text).trimmed().toStdString();
}

// These bits choose the kind of search in the upper part of a filter word, and the methods lie
// below them, so a test can combine both, as in kName | 0x3.
constexpr uint32_t kStructure = 0x01000000;
constexpr uint32_t kName = 0x02000000;
constexpr uint32_t kFormula = 0x04000000;
constexpr uint32_t kWeight = 0x08000000;
constexpr uint32_t kIsomers = 0x10000000;
// The option bit that puts the CSD tab into the panel; with it cleared the next UpdateStatus takes
// the tab out.
constexpr uint32_t kCsdOn = 0x4;

// The seven controls, in the order of the table of their enabled states.
const char* const kControls[] = {"Search",        "StopSearch",      "SearchOptions", "Retrieve",
                                 "StopRetrieval", "RetrieveOptions", "SearchField"};
using ControlStates = std::array<bool, 7>;

// Builds the panel on first use, not in the constructor, so a test or a derived fixture can first
// set preferences or put real searchers in place. Tests then play the worker's part through the
// fakes and let Settle or ChooseCell run the event loop until the panel has caught up.
class CDatabasesPanelTest : public CMainWindowFixture
{
protected:
    // The index directory is still empty here, yet both loads succeed, so the indexes count as
    // loaded and don't hold off a search. Both databases start on a search by name, which needs no
    // document.
    CDatabasesPanelTest()
    {
        Window();
        GetPreferences().m_qcdFilters = kName;
        GetPreferences().m_rdbFilters = kName;
        GetPreferences().m_csdOptions = kCsdOn;
        EXPECT_TRUE(LoadIndex(m_moleculeIndex, m_indexDir.Path()));
        EXPECT_TRUE(LoadIndex(m_reactionIndex, m_indexDir.Path()));
    }
    // The panel goes while the indexes it points to and the main window it belongs to still exist.
    ~CDatabasesPanelTest() override { m_pPanel.reset(); }

    // Makes a panel whenever there is none, so a test gets a fresh one by resetting m_pPanel and
    // calling this again. The old fakes went with the old panel, which is why their pointers are
    // cleared first.
    CDatabasesPanel& Panel()
    {
        if (!m_pPanel) {
            m_fakes.clear();
            CDatabaseSearchers searchers;
            // Lists the owners in the order of the Source values, so one index serves this table,
            // m_realSearchers and m_fakes.
            std::unique_ptr<CDBInterface>* owned[] = {&searchers.m_pMolecular,
                                                      &searchers.m_pReaction, &searchers.m_pPdb,
                                                      &searchers.m_pCsd};
            for (size_t source = 0; source < m_realSearchers.size(); ++source) {
                if (m_realSearchers[source]) {
                    *owned[source] = m_realSearchers[source]();
                    // The null keeps the later entries of m_fakes at their own source numbers.
                    m_fakes.push_back(nullptr);
                    continue;
                }
                auto pFake = std::make_unique<CFakeSearcher>();
                // The plain pointer is noted before ownership moves to the panel, and it stays
                // good as long as that panel lives.
                m_fakes.push_back(pFake.get());
                *owned[source] = std::move(pFake);
            }
            searchers.m_pMoleculeIndex = &m_moleculeIndex;
            searchers.m_pReactionIndex = &m_reactionIndex;
            m_pPanel = std::make_unique<CDatabasesPanel>(&Window(), std::move(searchers));
            m_pPanel->UpdateStatus();
        }
        return *m_pPanel;
    }
    // Calling Panel() first makes sure the list of fakes is filled. Not for a source with a real
    // searcher, whose entry is null.
    CFakeSearcher& Fake(CDatabasesPanel::Source source)
    {
        Panel();
        return *m_fakes[source];
    }

    // A missing child records a failure but still returns null, so a caller that goes on to use
    // the pointer would crash after the message.
    template <typename T> T* Child(const char* name)
    {
        T* pChild = Panel().findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(pChild, nullptr) << name;
        return pChild;
    }
    ControlStates States()
    {
        ControlStates states{};
        // isEnabled() is also false when a parent widget is disabled, so the states are those the
        // user meets.
        for (size_t i = 0; i < states.size(); ++i)
            states[i] = Child<QWidget>(kControls[i])->isEnabled();
        return states;
    }
    QString HitLabel(int source)
    {
        return Child<QLabel>(("Hits" + std::to_string(source)).c_str())->text();
    }
    QStringList TabLabels()
    {
        QStringList labels;
        for (int i = 0; i < Panel().Tabs()->count(); ++i)
            labels << Panel().Tabs()->tabText(i);
        return labels;
    }
    // The tab index equals the source number; CSD comes last, so taking its tab out doesn't shift
    // the others.
    void ShowTab(CDatabasesPanel::Source source) { Panel().Tabs()->setCurrentIndex(source); }
    // Runs the event loop until the panel shows everything its searchers
    // reported (a limit only against a panel that never gets there).
    void Settle()
    {
        ASSERT_TRUE(QTest::qWaitFor([this]() { return !Panel().HasPendingReports(); }, 60000));
    }
    // Makes the cell current and waits for the preview to follow.
    void ChooseCell(QTableWidget& table, int row, int column)
    {
        table.setCurrentCell(row, column);
        ASSERT_TRUE(QTest::qWaitFor([this]() { return !Panel().HasPendingPreview(); }, 60000));
    }
    // A finished search of the source with hits of these names.
    void Search(CDatabasesPanel::Source source, const std::vector<QString>& names)
    {
        // The tab must be current first, because the one Search button acts on the searcher of the
        // current tab.
        ShowTab(source);
        Child<QAbstractButton>("Search")->click();
        for (const QString& name : names)
            Fake(source).ReportHit(name, name + "-2");
        // The answer is queued before the end is reported, since the notice opens from inside
        // Settle and would otherwise find none waiting.
        CQueuedAnswers answers;
        answers.Queue("OK");
        Fake(source).Finish(false);
        Settle();
        EXPECT_EQ(answers.Asked().size(), 1u);
    }
    // A search of the tab through the panel, waited for to its notice.
    void SearchAndWait(CDatabasesPanel::Source source, const QString& text)
    {
        ShowTab(source);
        Child<QLineEdit>("SearchField")->setText(text);
        // Set up before the click so that the notice finds its answer whenever the worker's end is
        // delivered.
        CQueuedAnswers answers;
        answers.Queue("OK");
        ASSERT_TRUE(Child<QWidget>("Search")->isEnabled());
        Child<QAbstractButton>("Search")->click();
        // The worker may be done before its end is delivered: wait for the
        // notice (a limit only against a search that never ends).
        ASSERT_TRUE(QTest::qWaitFor([&answers]() { return !answers.Asked().empty(); }, 120000));
        EXPECT_EQ(Said(answers), "Search completed.");
    }
    // Completed searches sort the table, so tests look a row up by its text. When nothing matches,
    // a failure is recorded and row 0 is returned.
    int RowOf(CDatabasesPanel::Source source, const QString& text)
    {
        const CDBInterface& table = *Panel().Searcher(source);
        for (int row = 0; row < table.rowCount(); ++row)
            if (table.item(row, 0)->text() == text)
                return row;
        ADD_FAILURE() << "no row " << text.toStdString();
        return 0;
    }
    CMolecule& Preview() { return Panel().Preview()->PreviewMolecule(); }
    int Picks() { return Preview().NumberOfPicks(); }
    // Selects whole rows of the table.
    static void SelectRows(QTableWidget& table, const std::vector<int>& rows)
    {
        // Rows are added one after another in the order given, and that order shows again in what
        // a retrieval takes: {2, 0} is retrieved as 2, then 0.
        table.clearSelection();
        for (int row : rows)
            table.selectionModel()->select(table.model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // The program's searchers in place of fakes, by source.
    std::array<std::function<std::unique_ptr<CDBInterface>()>, CDatabasesPanel::kSourceCount>
        m_realSearchers;
    CTempDir m_indexDir;
    CNameDatabase m_moleculeIndex;
    CNameDatabase m_reactionIndex;
    // Not owning: the panel holds the searchers. An entry is null where a real one was made.
    std::vector<CFakeSearcher*> m_fakes;
    // Declared last and so destroyed before the indexes and the directory above it, even without
    // the explicit resets.
    std::unique_ptr<CDatabasesPanel> m_pPanel;
};

} // namespace

TEST_F(CDatabasesPanelTest, TabsTitlesAndTheCsdTabFollowTheOptions)
{
    EXPECT_EQ(TabLabels(), (QStringList{"QMD", "QRD", "PDB", "CSD"}));
    EXPECT_EQ(Panel().windowTitle(), "The Quorvat Molecular Database");
    const struct
    {
        CDatabasesPanel::Source m_tab;
        const char* m_title;
    } cases[] = {{CDatabasesPanel::kReaction, "The Quorvat Reaction Database"},
                 {CDatabasesPanel::kPdb, "The Online Protein Data Bank"},
                 {CDatabasesPanel::kCsd, "The Cambridge Structural Database"},
                 {CDatabasesPanel::kMolecular, "The Quorvat Molecular Database"}};
    for (const auto& c : cases) {
        ShowTab(c.m_tab);
        EXPECT_EQ(Panel().windowTitle(), c.m_title);
        EXPECT_EQ(Panel().CurrentSearcher(), Panel().Searcher(c.m_tab));
    }
    // The bit cleared while the CSD tab is current: the tab goes.
    ShowTab(CDatabasesPanel::kCsd);
    // Changing the preference alone does nothing to the tabs; UpdateStatus reads it and removes or
    // adds the tab.
    GetPreferences().m_csdOptions = 0;
    Panel().UpdateStatus();
    EXPECT_EQ(TabLabels(), (QStringList{"QMD", "QRD", "PDB"}));
    EXPECT_NE(Panel().CurrentSearcher(), Panel().Searcher(CDatabasesPanel::kCsd));
    GetPreferences().m_csdOptions = kCsdOn;
    Panel().UpdateStatus();
    EXPECT_EQ(TabLabels(), (QStringList{"QMD", "QRD", "PDB", "CSD"}));
}

TEST_F(CDatabasesPanelTest, TheCsdTabWithoutItsProgramFallsBackToTheFirstTab)
{
    // Starting from the PDB tab tells the two possible fallbacks apart: the panel goes to the
    // first tab, not back to the one shown before.
    ShowTab(CDatabasesPanel::kPdb);
    Fake(CDatabasesPanel::kCsd).m_available = false;
    ShowTab(CDatabasesPanel::kCsd);
    EXPECT_EQ(Panel().Tabs()->currentIndex(), 0);
    EXPECT_EQ(Panel().windowTitle(), "The Quorvat Molecular Database");
}

TEST_F(CDatabasesPanelTest, TheSearchFieldFollowsTheKindOfSearchAndTheTab)
{
    // The molecular and reaction tabs name the field after the kind of search and hide it for
    // structures and isomers. The PDB tab shows its field whatever the kind, and the CSD tab shows
    // the output box in its place.
    const struct
    {
        CDatabasesPanel::Source m_tab;
        uint32_t m_filters;
        bool m_fieldShown;
        const char* m_label;
        bool m_outputShown;
    } cases[] = {
        {CDatabasesPanel::kMolecular, kName | 0x3, true, "By Name:", false},
        {CDatabasesPanel::kMolecular, kFormula, true, "By Formula:", false},
        {CDatabasesPanel::kMolecular, kWeight, true, "By Weight:", false},
        {CDatabasesPanel::kMolecular, kStructure, false, "", false},
        {CDatabasesPanel::kMolecular, kIsomers, false, "", false},
        {CDatabasesPanel::kReaction, kFormula, true, "By Formula:", false},
        {CDatabasesPanel::kReaction, kStructure, false, "", false},
        {CDatabasesPanel::kPdb, kStructure, true, "By PDB ID:", false},
        {CDatabasesPanel::kCsd, kName, false, "", true},
    };
    Panel().show();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_tab) + " " + std::to_string(c.m_filters));
        GetPreferences().m_qcdFilters = c.m_filters;
        GetPreferences().m_rdbFilters = c.m_filters;
        ShowTab(c.m_tab);
        // Several cases in a row use the same tab, and selecting the current tab again gives no
        // change signal, so the controls are updated by hand.
        Panel().UpdateControls();
        EXPECT_EQ(Child<QLineEdit>("SearchField")->isVisibleTo(&Panel()), c.m_fieldShown);
        EXPECT_EQ(Child<QLabel>("SearchLabel")->isVisibleTo(&Panel()), c.m_fieldShown);
        if (c.m_fieldShown)
            EXPECT_EQ(Child<QLabel>("SearchLabel")->text(), c.m_label);
        EXPECT_EQ(Child<QCheckBox>("Output")->isVisibleTo(&Panel()), c.m_outputShown);
    }
}

TEST_F(CDatabasesPanelTest, TheOutputBoxKeepsItsStateAcrossTabChanges)
{
    Panel().show();
    ShowTab(CDatabasesPanel::kCsd);
    QCheckBox* pOutput = Child<QCheckBox>("Output");
    pOutput->setChecked(true);
    // Each tab's page is a stack of two: index 0 is shown without the output and index 1 with it.
    // The page stays the same object while other tabs are shown.
    auto* pPage = qobject_cast<QStackedWidget*>(Panel().Tabs()->currentWidget());
    ASSERT_NE(pPage, nullptr);
    EXPECT_EQ(pPage->currentIndex(), 1);
    ShowTab(CDatabasesPanel::kPdb);
    EXPECT_FALSE(pOutput->isVisibleTo(&Panel()));
    ShowTab(CDatabasesPanel::kCsd);
    EXPECT_TRUE(pOutput->isChecked());
    pOutput->setChecked(false);
    EXPECT_EQ(pPage->currentIndex(), 0);
    ShowTab(CDatabasesPanel::kMolecular);
    ShowTab(CDatabasesPanel::kCsd);
    EXPECT_FALSE(pOutput->isChecked());
}

// A running search leaves just Stop Search enabled. Otherwise Search needs a document for
// structure, isomer and CSD searches, Retrieve needs at least one row, and the PDB tab has no
// search options.
TEST_F(CDatabasesPanelTest, ControlsFollowTheStateOfTheCurrentSearcher)
{
    //                 Search Stop  SOpts  Retr   StopR  ROpts  Field
    const struct
    {
        const char* m_what;
        CDatabasesPanel::Source m_tab;
        uint32_t m_filters;
        bool m_document;
        bool m_searching;
        int m_hits;
        ControlStates m_states;
    } cases[] = {
        {"idle by name",
         CDatabasesPanel::kMolecular,
         kName,
         false,
         false,
         0,
         {true, false, true, false, false, true, true}},
        {"idle with hits",
         CDatabasesPanel::kMolecular,
         kName,
         false,
         false,
         2,
         {true, false, true, true, false, true, true}},
        {"structure without document",
         CDatabasesPanel::kMolecular,
         kStructure,
         false,
         false,
         0,
         {false, false, true, false, false, true, true}},
        {"structure with document",
         CDatabasesPanel::kMolecular,
         kStructure,
         true,
         false,
         0,
         {true, false, true, false, false, true, true}},
        {"isomers without document",
         CDatabasesPanel::kReaction,
         kIsomers,
         false,
         false,
         0,
         {false, false, true, false, false, true, true}},
        {"searching",
         CDatabasesPanel::kMolecular,
         kName,
         true,
         true,
         2,
         {false, true, false, false, false, false, false}},
        {"PDB idle",
         CDatabasesPanel::kPdb,
         kStructure,
         false,
         false,
         0,
         {true, false, false, false, false, true, true}},
        {"PDB searching",
         CDatabasesPanel::kPdb,
         kName,
         false,
         true,
         0,
         {false, true, false, false, false, false, false}},
        {"CSD without document",
         CDatabasesPanel::kCsd,
         kName,
         false,
         false,
         1,
         {false, false, true, true, false, true, true}},
        {"CSD with document",
         CDatabasesPanel::kCsd,
         kName,
         true,
         false,
         0,
         {true, false, true, false, false, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_what);
        GetPreferences().m_qcdFilters = c.m_filters;
        GetPreferences().m_rdbFilters = c.m_filters;
        // Documents of the case before would otherwise enable a structure search in a case that
        // expects none.
        CloseAllDiscarding(m_session);
        if (c.m_document)
            WaterDocument(1);
        CFakeSearcher& fake = Fake(c.m_tab);
        // Empty rows are enough here, because the state of Retrieve depends on the row count and
        // not on the cells.
        fake.setRowCount(c.m_hits);
        fake.m_searching = c.m_searching;
        ShowTab(c.m_tab);
        Panel().UpdateControls();
        EXPECT_EQ(States(), c.m_states);
        // All cases share one panel, so the fake goes back to idle and empty before the next case
        // shows another tab.
        fake.m_searching = false;
        fake.setRowCount(0);
    }
}

// Each searcher keeps its own state, and the shared buttons just reflect the one whose tab is
// current, so a busy molecular tab must not hold off the PDB search.
TEST_F(CDatabasesPanelTest, SearchesOfTwoTabsRunAtOnceAndTheControlsShowTheCurrentOne)
{
    ShowTab(CDatabasesPanel::kMolecular);
    Child<QLineEdit>("SearchField")->setText("benzene");
    Child<QAbstractButton>("Search")->click();
    ASSERT_EQ(Fake(CDatabasesPanel::kMolecular).m_searches, (std::vector<std::string>{"benzene"}));
    EXPECT_FALSE(Child<QWidget>("Search")->isEnabled());
    ShowTab(CDatabasesPanel::kPdb);
    EXPECT_TRUE(Child<QWidget>("Search")->isEnabled());
    Child<QLineEdit>("SearchField")->setText("1abc");
    // Return in the field starts a search just as the button does, and the text reaches the PDB
    // searcher instead of the molecular one.
    emit Child<QLineEdit>("SearchField")->returnPressed();
    EXPECT_EQ(Fake(CDatabasesPanel::kPdb).m_searches, (std::vector<std::string>{"1abc"}));
    // Hits of the tab not shown land in its own table and status page.
    Fake(CDatabasesPanel::kMolecular).ReportHit("Benzene");
    Settle();
    EXPECT_EQ(Fake(CDatabasesPanel::kMolecular).rowCount(), 1);
    EXPECT_EQ(Fake(CDatabasesPanel::kPdb).rowCount(), 0);
    EXPECT_EQ(HitLabel(0), "Hit(s) = 1");
    EXPECT_EQ(HitLabel(2), "Hit(s) = 0");
    // Stop Search changes nothing until the searcher's complete arrives.
    ShowTab(CDatabasesPanel::kMolecular);
    Child<QAbstractButton>("StopSearch")->click();
    // The request is noted at once, but the search still counts as running, so Stop Search stays
    // enabled until the end has been handled below.
    EXPECT_TRUE(Fake(CDatabasesPanel::kMolecular).IsStopRequested());
    EXPECT_TRUE(Child<QWidget>("StopSearch")->isEnabled());
    CQueuedAnswers answers;
    answers.Queue("OK");
    Fake(CDatabasesPanel::kMolecular).Finish(true);
    Settle();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(Said(answers), "Search aborted at your request.");
    EXPECT_EQ(HitLabel(0), "Hit(s) = 1");
    EXPECT_FALSE(Child<QWidget>("StopSearch")->isEnabled());
    EXPECT_TRUE(Child<QWidget>("Search")->isEnabled());
}

// Each index blocks its own tab alone: while the molecular one isn't loaded, the reaction tab
// shows no text and can search. The options stay open to the user throughout.
TEST_F(CDatabasesPanelTest, AnUnloadedIndexShowsLoadingAndHoldsOffItsSearch)
{
    m_moleculeIndex.MarkNotLoaded();
    ShowTab(CDatabasesPanel::kMolecular);
    Panel().UpdateStatus();
    EXPECT_EQ(Panel().StatusText(), "Database Loading...");
    EXPECT_FALSE(Child<QWidget>("Search")->isEnabled());
    EXPECT_TRUE(Child<QWidget>("SearchOptions")->isEnabled());
    ShowTab(CDatabasesPanel::kReaction);
    EXPECT_EQ(Panel().StatusText(), "");
    EXPECT_TRUE(Child<QWidget>("Search")->isEnabled());
    ShowTab(CDatabasesPanel::kMolecular);
    // Loading doesn't reach the panel by itself in this test, so UpdateStatus stands for the event
    // that would tell it.
    ASSERT_TRUE(LoadIndex(m_moleculeIndex, m_indexDir.Path()));
    Panel().UpdateStatus();
    EXPECT_EQ(Panel().StatusText(), "");
    EXPECT_TRUE(Child<QWidget>("Search")->isEnabled());
}

TEST_F(CDatabasesPanelTest, HitsArriveUnsortedAndAreSortedWhenTheSearchCompletes)
{
    ShowTab(CDatabasesPanel::kMolecular);
    CFakeSearcher& fake = Fake(CDatabasesPanel::kMolecular);
    Child<QAbstractButton>("Search")->click();
    // With sorting on, QTableWidget moves a row as soon as its cell in the sort column is set, so
    // cells filled in afterwards would land in another row.
    EXPECT_FALSE(fake.isSortingEnabled());
    for (const char* name : {"Toluene", "Benzene", "Phenol"})
        fake.ReportHit(name, "x");
    fake.ReportProgress(60);
    Settle();
    EXPECT_EQ(HitLabel(0), "Hit(s) = 3");
    EXPECT_EQ(Child<QProgressBar>("Progress0")->value(), 60);
    ASSERT_EQ(fake.rowCount(), 3);
    EXPECT_EQ(fake.item(0, 0)->text(), "Toluene"); // in arrival order meanwhile
    // No editable flag on either column, so a double click can't change the text of a hit.
    EXPECT_EQ(fake.item(0, 0)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    EXPECT_EQ(fake.item(0, 1)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    CQueuedAnswers answers;
    answers.Queue("OK");
    fake.Finish(false);
    Settle();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(Said(answers), "Search completed.");
    EXPECT_TRUE(fake.isSortingEnabled());
    const QString sorted[] = {"Benzene", "Phenol", "Toluene"};
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(fake.item(row, 0)->text(), sorted[row]) << row;
    EXPECT_EQ(fake.item(0, 1)->text(), "x"); // the rows moved whole
    EXPECT_TRUE(Child<QWidget>("Retrieve")->isEnabled());
    // The next search starts from nothing.
    Child<QAbstractButton>("Search")->click();
    Settle();
    EXPECT_EQ(fake.rowCount(), 0);
    EXPECT_EQ(HitLabel(0), "Hit(s) = 0");
    EXPECT_EQ(Child<QProgressBar>("Progress0")->value(), 0);
}

TEST_F(CDatabasesPanelTest, TheViewFollowsTheNewestHitAndShowsTheFirstRowOnceSorted)
{
    // The panel needs a real size on screen, since the scroll bar has no range before the table is
    // laid out.
    Panel().setFloating(true);
    Panel().resize(600, 400);
    Panel().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Panel()));
    ShowTab(CDatabasesPanel::kMolecular);
    CFakeSearcher& fake = Fake(CDatabasesPanel::kMolecular);
    QScrollBar* pScroll = fake.verticalScrollBar();
    Child<QAbstractButton>("Search")->click();
    for (int i = 0; i < 200; ++i)
        fake.ReportHit(QString::number(1000 + i));
    Settle();
    ASSERT_GT(pScroll->maximum(), 0);
    EXPECT_EQ(pScroll->value(), pScroll->maximum());
    // Hits and the end queued together, as from a worker: the end wins.
    for (int i = 0; i < 200; ++i)
        QMetaObject::invokeMethod(
            &fake, [&fake, i]() { fake.ReportHit(QString::number(2000 + i)); },
            Qt::QueuedConnection);
    CQueuedAnswers answers;
    answers.Queue("OK");
    QMetaObject::invokeMethod(
        &fake, [&fake]() { fake.Finish(false); }, Qt::QueuedConnection);
    // Blocks until events come instead of polling, and leaves as soon as the notice has been
    // asked. The extra pass after it handles what is still queued, so a late scroll to the newest
    // hit would show.
    while (answers.Asked().empty())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
    EXPECT_EQ(fake.rowCount(), 400);
    EXPECT_EQ(pScroll->value(), 0);
}

// With no rows there is nothing to sort or retrieve, but the notice must still come, which Search
// checks.
TEST_F(CDatabasesPanelTest, ASearchWithoutHitsLeavesACountOfNought)
{
    Search(CDatabasesPanel::kReaction, {});
    EXPECT_EQ(HitLabel(1), "Hit(s) = 0");
    EXPECT_EQ(Fake(CDatabasesPanel::kReaction).rowCount(), 0);
    EXPECT_FALSE(Child<QWidget>("Retrieve")->isEnabled());
}

// A failure has told the user why: the panel adds neither "completed" nor
// "aborted", whichever way the searcher reports its end; the next search that
// ends well says so again.
TEST_F(CDatabasesPanelTest, AFailedSearchIsNotReportedAsCompleted)
{
    // Covers both ways a searcher may report its end after a failure, since a stop would otherwise
    // bring the "aborted" notice.
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped);
        ShowTab(CDatabasesPanel::kPdb);
        Child<QAbstractButton>("Search")->click();
        CQueuedAnswers silent;
        Fake(CDatabasesPanel::kPdb).Fail(stopped);
        Settle();
        EXPECT_TRUE(silent.Asked().empty());
        EXPECT_TRUE(Child<QWidget>("Search")->isEnabled());
    }
    // Shows that the failure isn't remembered: Search expects exactly one notice for this run.
    Search(CDatabasesPanel::kPdb, {"1ABC"});
    EXPECT_EQ(Fake(CDatabasesPanel::kPdb).rowCount(), 1);
}

// The worker is joined before the event loop runs, so all its hits are waiting by the time Settle
// handles them on the panel's thread.
TEST_F(CDatabasesPanelTest, HitsQueuedFromAWorkerThreadArriveInOrder)
{
    ShowTab(CDatabasesPanel::kPdb);
    CFakeSearcher& fake = Fake(CDatabasesPanel::kPdb);
    Child<QAbstractButton>("Search")->click();
    std::thread worker([&fake]() {
        for (int i = 0; i < 50; ++i)
            fake.ReportHit(QString::number(i));
    });
    worker.join();
    Settle();
    ASSERT_EQ(fake.rowCount(), 50);
    for (int row = 0; row < 50; ++row) // in arrival order until the search ends
        EXPECT_EQ(fake.item(row, 0)->text(), QString::number(row));
    EXPECT_EQ(HitLabel(2), "Hit(s) = 50");
    CQueuedAnswers answers;
    answers.Queue("OK");
    // The end is reported from a thread as well, and must still bring its notice on the panel's
    // thread.
    std::thread([&fake]() { fake.Finish(false); }).join();
    Settle();
    EXPECT_EQ(answers.Asked().size(), 1u);
}

// A worker streams hits faster than rows go in: they go in over several
// turns of the event loop, in arrival order, and the end of the search waits
// for the last of them, the controls showing the search as running meanwhile.
// Between turns no row stands empty (rows are made in blocks ahead of their
// cells), and once the stream pauses the table repaints again.
TEST_F(CDatabasesPanelTest, AStreamOfHitsGoesInOverSeveralTurnsInOrderBeforeItsEnd)
{
    constexpr int kHits = 5000;
    ShowTab(CDatabasesPanel::kMolecular);
    CFakeSearcher& fake = Fake(CDatabasesPanel::kMolecular);
    Child<QAbstractButton>("Search")->click();
    // Joins the worker before returning, so a whole batch is waiting while no row of it has gone
    // in yet.
    const auto stream = [&fake](int first, bool finish) {
        std::thread worker([&fake, first, finish]() {
            for (int i = first; i < first + kHits; ++i)
                fake.ReportHit(QString::number(i));
            if (finish)
                fake.Finish(false);
        });
        worker.join();
    };
    stream(10000, false);
    bool sawPartOfTheRows = false;
    int emptyRowSeen = -1;
    QTimer turns;
    turns.setInterval(0);
    // A timer of interval 0 fires on each pass of the event loop and so sees the table between two
    // batches of rows. A count between 0 and 5000 proves that the work was split, and an empty
    // last cell would reveal a row made ahead of its text.
    QObject::connect(&turns, &QTimer::timeout, [&]() {
        const int rows = fake.rowCount();
        sawPartOfTheRows |= rows > 0 && rows < kHits;
        if (rows > 0 && fake.item(rows - 1, 0) == nullptr)
            emptyRowSeen = rows - 1;
    });
    turns.start();
    Settle();
    turns.stop();
    EXPECT_TRUE(sawPartOfTheRows);
    EXPECT_EQ(emptyRowSeen, -1);
    EXPECT_TRUE(fake.updatesEnabled());
    ASSERT_EQ(fake.rowCount(), kHits);
    for (int row = 0; row < kHits; ++row)
        ASSERT_EQ(fake.item(row, 0)->text(), QString::number(10000 + row)) << row;
    EXPECT_EQ(HitLabel(0), "Hit(s) = 5000");

    stream(20000, true);
    // The worker has already reported its end, but its rows are still waiting, so a fresh look at
    // the controls must still find the search running.
    Panel().UpdateStatus();
    EXPECT_FALSE(Child<QWidget>("Search")->isEnabled()) << "its rows are still going in";
    EXPECT_FALSE(Child<QWidget>("Retrieve")->isEnabled());
    int rowsAtNotice = -1;
    QString countAtNotice;
    CQueuedAnswers answers;
    // Takes the row count and the label while the notice is open, since values read after Settle
    // couldn't show whether the rows came before the notice.
    answers.QueueAction([&](QDialog& dialog) {
        rowsAtNotice = fake.rowCount();
        countAtNotice = HitLabel(0);
        dialog.accept();
    });
    Settle();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(Said(answers), "Search completed.");
    // No new search was started between the two streams, so the second 5000 rows join the first.
    EXPECT_EQ(rowsAtNotice, 2 * kHits);
    EXPECT_EQ(countAtNotice, "Hit(s) = 10000");
    EXPECT_TRUE(fake.isSortingEnabled());
    EXPECT_TRUE(Child<QWidget>("Search")->isEnabled());
}

// Rows that went in over many turns, in arrival order, are sorted on their
// first column by the time the notice asks, equal names in arrival order, as
// the table's own sort by the texts leaves them; a later click on the
// header sorts by the texts again.
TEST_F(CDatabasesPanelTest, AStreamOfHitsIsSortedOnItsFirstColumnAtItsEnd)
{
    // The eight stems and the seven suffix digits combine to 56 different texts, so each one comes
    // up about 107 times and the order among equal names is really tested. The stems mix upper and
    // lower case, a prefix and an empty string.
    constexpr int kHits = 6000;
    const char* const names[] = {"beta", "Beta", "alpha", "Alpha", "b", "", "gamma 10", "gamma 9"};
    ShowTab(CDatabasesPanel::kPdb);
    CFakeSearcher& fake = Fake(CDatabasesPanel::kPdb);
    Child<QAbstractButton>("Search")->click();
    std::thread worker([&fake, &names]() {
        // As 7919 leaves 7 when divided by 8, the stems are taken backwards: "beta0", "gamma 91",
        // "gamma 102" and so on. The second column holds the arrival number.
        for (int i = 0; i < kHits; ++i)
            fake.ReportHit(QString::fromLatin1(names[(i * 7919) % std::size(names)]) +
                               QString::number(i % 7),
                           QString::number(i));
        fake.Finish(false);
    });
    worker.join();
    std::vector<std::pair<QString, QString>> atNotice;
    CQueuedAnswers answers;
    // Copies the table while the notice is open, because the rows must be in order by then and not
    // just after it.
    answers.QueueAction([&](QDialog& dialog) {
        for (int row = 0; row < fake.rowCount(); ++row)
            atNotice.emplace_back(fake.item(row, 0)->text(), fake.item(row, 1)->text());
        dialog.accept();
    });
    Settle();
    ASSERT_EQ(answers.Asked().size(), 1u);
    ASSERT_EQ(atNotice.size(), size_t(kHits));
    // Neighbours are enough to prove the whole order: names don't decrease, and within a run of
    // equal names the arrival numbers rise.
    for (int row = 1; row < kHits; ++row) {
        const auto& [name, arrival] = atNotice[row];
        const auto& [nameBefore, arrivalBefore] = atNotice[row - 1];
        ASSERT_FALSE(name < nameBefore) << row;
        if (name == nameBefore)
            ASSERT_LT(arrivalBefore.toInt(), arrival.toInt()) << row;
    }
    // Sorting what is already sorted must leave each row where it was; a differing row would mean
    // that the panel's order isn't the table's own.
    fake.sortItems(0, Qt::AscendingOrder); // by the texts, keeping equal ones in place
    for (int row = 0; row < kHits; ++row)
        ASSERT_EQ(fake.item(row, 1)->text(), atNotice[row].second) << row;
    // Descending by the texts, the first of the greatest names stays first.
    fake.sortItems(0, Qt::DescendingOrder);
    // Finds the first arrival among the greatest names, which a stable descending sort puts in row
    // 0.
    const auto firstOfLast = std::find_if(atNotice.begin(), atNotice.end(), [&](const auto& row) {
        return row.first == atNotice.back().first;
    });
    EXPECT_EQ(fake.item(0, 1)->text(), firstOfLast->second);
}

// A new search started while the rows of the last still go in clears them,
// and the table repaints again, also when the new search finds nothing.
TEST_F(CDatabasesPanelTest, ANewSearchInTheMiddleOfAStreamStartsFromAnEmptyRepaintingTable)
{
    ShowTab(CDatabasesPanel::kPdb);
    CFakeSearcher& fake = Fake(CDatabasesPanel::kPdb);
    Child<QAbstractButton>("Search")->click();
    std::thread worker([&fake]() {
        for (int i = 0; i < 20000; ++i)
            fake.ReportHit(QStringLiteral("old %1").arg(i));
    });
    worker.join();
    // Waits for the first rows and no longer, so that the new search begins while most of the
    // 20000 are still to go in. The assertion after it checks that this state was really reached.
    ASSERT_TRUE(QTest::qWaitFor([&fake]() { return fake.rowCount() > 0; }, 60000));
    ASSERT_TRUE(Panel().HasPendingReports()) << "the stream ended before a new search";
    (void)fake.Search(nullptr);
    CQueuedAnswers answers;
    answers.Queue("OK");
    // Ends the new search without a hit, so no later row can be what turns repainting on again.
    fake.Finish(false);
    Settle();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(fake.rowCount(), 0);
    EXPECT_EQ(HitLabel(2), "Hit(s) = 0");
    // Updates are held off while rows go in, and an interrupted batch must not leave the table in
    // that state.
    EXPECT_TRUE(fake.updatesEnabled());
}

// What a search left waiting goes when the next one starts or the user
// stops it; the count of a stopped search is that of the rows it shows.
TEST_F(CDatabasesPanelTest, ANewSearchOrAStopDropsTheRowsStillWaiting)
{
    ShowTab(CDatabasesPanel::kPdb);
    CFakeSearcher& fake = Fake(CDatabasesPanel::kPdb);
    // Nothing runs the event loop between the return of this helper and the next step of the test,
    // so all 3000 hits are still waiting then.
    const auto stream = [&fake](bool finish) {
        std::thread worker([&fake, finish]() {
            for (int i = 0; i < 3000; ++i)
                fake.ReportHit(QStringLiteral("old %1").arg(i));
            if (finish)
                fake.Finish(false);
        });
        worker.join();
    };
    Child<QAbstractButton>("Search")->click();
    stream(true);
    {
        // The dropped search had reported its end, so a notice here would mean that its end
        // outlived its rows.
        CQueuedAnswers noNotice; // the finished search's end goes with its rows
        (void)fake.Search(nullptr);
        fake.ReportHit("new");
        Settle();
        ASSERT_EQ(fake.rowCount(), 1);
        EXPECT_EQ(fake.item(0, 0)->text(), "new");
        EXPECT_EQ(HitLabel(2), "Hit(s) = 1");
        EXPECT_TRUE(noNotice.Asked().empty());
    }
    // These hits belong to the search that already shows "new". They are still waiting when Stop
    // Search is clicked, so the table ends with that one row.
    stream(false);
    Panel().UpdateControls();
    ASSERT_TRUE(Child<QWidget>("StopSearch")->isEnabled());
    Child<QAbstractButton>("StopSearch")->click();
    CQueuedAnswers answers;
    answers.Queue("OK");
    // The stop drops the waiting rows, but the notice comes with the searcher's own end.
    fake.Finish(true);
    Settle();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(Said(answers), "Search aborted at your request.");
    ASSERT_EQ(fake.rowCount(), 1);
    EXPECT_EQ(HitLabel(2), "Hit(s) = 1");
}

TEST_F(CDatabasesPanelTest, ChoosingARowShowsItsNameAndClearingHitsEmptiesTheStatus)
{
    Search(CDatabasesPanel::kMolecular, {"Benzene", "Phenol"});
    CFakeSearcher& fake = Fake(CDatabasesPanel::kMolecular);
    // Chooses the second column, so the status must take its text from column 0 of the row and not
    // from the chosen cell.
    ChooseCell(fake, 1, 1);
    EXPECT_EQ(Panel().StatusText(), fake.item(1, 0)->text());
    // Another source's clear empties the status line, also while not shown.
    emit Fake(CDatabasesPanel::kPdb).clearHits();
    // The signal comes from a source whose tab isn't shown; the status line is shared, so its text
    // goes all the same.
    Settle();
    EXPECT_EQ(Panel().StatusText(), "");
}

// Sorting moves the cells: the name shown is that of the row the chosen cell
// is in now, whichever cell of the row is chosen.
TEST_F(CDatabasesPanelTest, AfterASortTheStatusShowsTheNameOfTheChosenCellsRow)
{
    Search(CDatabasesPanel::kMolecular, {"Benzene", "Phenol", "Aniline", "Toluene"});
    CFakeSearcher& fake = Fake(CDatabasesPanel::kMolecular);
    ASSERT_EQ(fake.rowCount(), 4);
    fake.sortItems(0, Qt::DescendingOrder);
    ASSERT_EQ(fake.item(0, 0)->text(), "Toluene");
    // The rows are visited out of order and both columns of each in turn, so a name remembered
    // from the row's place before the sort would show up as wrong.
    for (int row : {0, 3, 1, 2}) {
        for (int column : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
            ChooseCell(fake, row, column);
            EXPECT_EQ(Panel().StatusText(), fake.item(row, 0)->text());
        }
    }
}

TEST_F(CDatabasesPanelTest, TheStatusLineShowsUsualNamesInFullAndEndsATooLongOneInAnEllipsis)
{
    // Eight copies of the name make a text far wider than the panel at its smallest, while the
    // three others must fit there.
    const QString tooLong =
        QStringLiteral("2,2'-[ethane-1,2-diylbis(oxy)]diethanamine ").repeated(8);
    Search(CDatabasesPanel::kMolecular,
           {"Benzene", "Database Loading...", "2-(4-isobutylphenyl)propanoic acid", tooLong});
    // At the panel's smallest floating size.
    Panel().setFloating(true);
    // The smallest width is the hardest case for the usual names, which must still be shown in
    // full.
    Panel().resize(Panel().minimumSizeHint().width(), 300);
    Panel().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Panel()));
    auto* pLine = Child<CStatusLine>("StatusLabel");
    CPaintCounter paints(*pLine);
    CFakeSearcher& fake = Fake(CDatabasesPanel::kMolecular);
    // The search has sorted the rows, so each name is read from the table and not taken from the
    // list above.
    for (int row = 0; row < fake.rowCount(); ++row) {
        const QString name = fake.item(row, 0)->text();
        SCOPED_TRACE(name.toStdString());
        const int paintsBefore = paints.m_paints;
        ChooseCell(fake, row, 0);
        QApplication::processEvents();
        EXPECT_EQ(Panel().StatusText(), name);
        EXPECT_GT(paints.m_paints, paintsBefore); // the new name is drawn
        // The line keeps the height of one line of text, so a long name neither wraps nor pushes
        // the layout apart.
        EXPECT_EQ(pLine->height(), pLine->fontMetrics().height());
        if (name == tooLong) {
            // U+2026 is the ellipsis character; with it cut off, the rest must be an unchanged
            // beginning of the name.
            EXPECT_TRUE(pLine->ShownText().endsWith(QChar(0x2026)));
            EXPECT_TRUE(name.startsWith(pLine->ShownText().chopped(1)));
        } else {
            EXPECT_EQ(pLine->ShownText(), name);
        }
    }
}

// A finished search has no selected rows, though Retrieve is enabled because there are hits, so
// the click leads to a question and not to a retrieval.
TEST_F(CDatabasesPanelTest, RetrieveWithoutASelectionAsksForOne)
{
    Search(CDatabasesPanel::kMolecular, {"Benzene"});
    CQueuedAnswers answers;
    answers.Queue("OK");
    Child<QAbstractButton>("Retrieve")->click();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(Said(answers), "First, select compounds from the list.");
    EXPECT_TRUE(Fake(CDatabasesPanel::kMolecular).m_retrieved.empty());
}

// A selected row holds two selected cells but must be taken once. The water document then grows
// from one molecule to three, in the order in which the rows were selected.
TEST_F(CDatabasesPanelTest, WholeRowsAreRetrievedOnceIntoTheCurrentDocument)
{
    CQuorDoc* pDocument = WaterDocument(1);
    Search(CDatabasesPanel::kMolecular, {"Benzene", "Phenol", "Toluene"});
    CFakeSearcher& fake = Fake(CDatabasesPanel::kMolecular);
    ControlStates during{};
    // Looks at the controls from inside the loop: Stop Retrieval must be the one control enabled,
    // because a search started now could change the rows being retrieved.
    fake.m_onRetrieve = [&](int) { during = States(); };
    SelectRows(fake, {2, 0});
    Child<QAbstractButton>("Retrieve")->click();
    EXPECT_EQ(fake.m_retrieved, (std::vector<int>{2, 0}));
    EXPECT_EQ(during, (ControlStates{false, false, false, false, true, false, false}));
    EXPECT_EQ(CQuorSession::CurrentDocument(), pDocument);
    EXPECT_EQ(pDocument->MoleculeCount(), 3);
    EXPECT_FALSE(Panel().IsRetrieving());
    EXPECT_TRUE(Panel().Tabs()->isEnabled());
    EXPECT_TRUE(fake.isEnabled());
    EXPECT_EQ(States(), (ControlStates{true, false, true, true, false, true, true}));
}

TEST_F(CDatabasesPanelTest, AfterASortTheSelectedRowsAreRetrievedWhereTheyAreNow)
{
    WaterDocument(1);
    Search(CDatabasesPanel::kMolecular, {"Benzene", "Phenol", "Toluene"});
    CFakeSearcher& fake = Fake(CDatabasesPanel::kMolecular);
    fake.sortItems(0, Qt::DescendingOrder);
    ASSERT_EQ(fake.item(2, 0)->text(), "Benzene");
    std::vector<QString> names;
    // Reads the name at the moment of each retrieval, which shows that the row numbers refer to
    // the order after the sort.
    fake.m_onRetrieve = [&](int row) { names.push_back(fake.item(row, 0)->text()); };
    SelectRows(fake, {2, 0});
    Child<QAbstractButton>("Retrieve")->click();
    EXPECT_EQ(fake.m_retrieved, (std::vector<int>{2, 0}));
    EXPECT_EQ(names, (std::vector<QString>{"Benzene", "Toluene"}));
}

TEST_F(CDatabasesPanelTest, ARetrievalIntoANewDocumentStartsItEmptyAndCoupled)
{
    CQuorDoc* pOld = WaterDocument(1);
    Search(CDatabasesPanel::kMolecular, {"Benzene", "Phenol"});
    CFakeSearcher& fake = Fake(CDatabasesPanel::kMolecular);
    // Asks for a new document although one is open, so the old one must keep its single molecule.
    fake.m_toNewDocument = true;
    SelectRows(fake, {0, 1});
    Child<QAbstractButton>("Retrieve")->click();
    CQuorDoc* pNew = CQuorSession::CurrentDocument();
    ASSERT_NE(pNew, pOld);
    EXPECT_EQ(pNew->MoleculeCount(), 2);
    EXPECT_EQ(pNew->m_coupled, 1);
    // The new document carries a mark of modification, so the molecules in it count as unsaved.
    EXPECT_NE(pNew->GetModified() & 0x20, 0u);
    EXPECT_EQ(pOld->MoleculeCount(), 1);
}

// A new document is made when none is open or when one is asked for. If each hit then fails, it
// must go again and leave the count and the current document as they were.
TEST_F(CDatabasesPanelTest, ANewDocumentThatReceivesNothingIsClosedAgain)
{
    const struct
    {
        const char* m_what;
        bool m_hadDocument;
        bool m_toNewDocument;
    } cases[] = {{"no document open", false, false}, {"asked for a new one", true, true}};
    Search(CDatabasesPanel::kMolecular, {"Benzene", "Phenol"});
    CFakeSearcher& fake = Fake(CDatabasesPanel::kMolecular);
    fake.m_retrieveSucceeds = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_what);
        // Closing everything first lets the case without a document really start with none.
        CloseAllDiscarding(m_session);
        CQuorDoc* pBefore = c.m_hadDocument ? WaterDocument(1) : nullptr;
        fake.m_toNewDocument = c.m_toNewDocument;
        fake.m_retrieved.clear();
        SelectRows(fake, {0, 1});
        CQueuedAnswers answers; // an empty document closes without a question
        Child<QAbstractButton>("Retrieve")->click();
        // Both rows were tried, so one failed hit doesn't end the loop.
        EXPECT_EQ(fake.m_retrieved.size(), 2u);
        EXPECT_EQ(CQuorSession::DocumentCount(), c.m_hadDocument ? 1 : 0);
        EXPECT_EQ(CQuorSession::CurrentDocument(), pBefore);
    }
}

TEST_F(CDatabasesPanelTest, StopRetrievalEndsTheLoopAfterTheCurrentHit)
{
    WaterDocument(1);
    Search(CDatabasesPanel::kMolecular, {"A", "B", "C", "D"});
    CFakeSearcher& fake = Fake(CDatabasesPanel::kMolecular);
    fake.m_onRetrieve = [&](int row) {
        // The zero timer fires when the loop runs events between hits. Row 1 is then already done,
        // so rows 0 and 1 are retrieved and 2 and 3 are not.
        if (row == 1) // a click that waits in the queue until the hit is done
            QTimer::singleShot(0, Child<QAbstractButton>("StopRetrieval"), &QAbstractButton::click);
    };
    SelectRows(fake, {0, 1, 2, 3});
    Child<QAbstractButton>("Retrieve")->click();
    EXPECT_EQ(fake.m_retrieved, (std::vector<int>{0, 1}));
    EXPECT_FALSE(Panel().IsRetrieving());
}

// The loop must notice that its target is gone instead of going by the address alone. The
// replacement holds two molecules and must still hold two afterwards, so nothing was added to it.
TEST_F(CDatabasesPanelTest, ClosingTheTargetDocumentDuringARetrievalStopsTheLoop)
{
    for (const bool newDocument : {false, true}) {
        SCOPED_TRACE(newDocument ? "new document" : "current document");
        CloseAllDiscarding(m_session);
        WaterDocument(1);
        Search(CDatabasesPanel::kMolecular, {"A", "B", "C"});
        CFakeSearcher& fake = Fake(CDatabasesPanel::kMolecular);
        fake.m_toNewDocument = newDocument;
        fake.m_retrieved.clear();
        fake.m_onRetrieve = [&](int row) {
            if (row == 1) // the user closes it while the events run between hits
                QTimer::singleShot(0, [&]() {
                    // Discards the changes without a question, as an open question would hold up
                    // the close.
                    const CDiscardChanges discard;
                    Window().CloseTriggered();
                    // Another document may take the freed address.
                    WaterDocument(2);
                });
        };
        SelectRows(fake, {0, 1, 2});
        Child<QAbstractButton>("Retrieve")->click();
        EXPECT_EQ(fake.m_retrieved, (std::vector<int>{0, 1}));
        EXPECT_FALSE(Panel().IsRetrieving());
        ASSERT_NE(CQuorSession::CurrentDocument(), nullptr);
        EXPECT_EQ(CQuorSession::CurrentDocument()->MoleculeCount(), 2);
        // The callback refers to variables of this pass of the loop, so it is taken off before
        // they go.
        fake.m_onRetrieve = nullptr;
    }
}

TEST_F(CDatabasesPanelTest, TheOptionButtonsRunTheCurrentSearchersSheets)
{
    ShowTab(CDatabasesPanel::kReaction);
    Child<QAbstractButton>("SearchOptions")->click();
    Child<QAbstractButton>("RetrieveOptions")->click();
    // Just the searcher of the current tab may be asked; the molecular one stays at 0.
    EXPECT_EQ(Fake(CDatabasesPanel::kReaction).m_searchOptionRuns, 1);
    EXPECT_EQ(Fake(CDatabasesPanel::kReaction).m_retrieveOptionRuns, 1);
    EXPECT_EQ(Fake(CDatabasesPanel::kMolecular).m_searchOptionRuns, 0);
}

// Without a kind bit no search could be chosen, so a structure search is added and the method bits
// are kept: 0x3F becomes 0x0100003F. A kind that is already set stays.
TEST_F(CDatabasesPanelTest, AMolecularSearchKindIsChosenWhenThePreferencesHaveNone)
{
    const struct
    {
        uint32_t m_before;
        uint32_t m_after;
    } cases[] = {{0x3F, 0x0100003F}, {kWeight | 0x1, kWeight | 0x1}, {0, kStructure}};
    for (const auto& c : cases) {
        GetPreferences().m_qcdFilters = c.m_before;
        // The choice is made when a panel is set up, so each case needs a new one.
        m_pPanel.reset();
        Panel();
        EXPECT_EQ(GetPreferences().m_qcdFilters, c.m_after);
    }
}

TEST_F(CDatabasesPanelTest, APressInThePreviewPointsTheOpenColourEditorAtItsBackground)
{
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    Panel().show();
    CDatabasesPanelFragment3D* pPreview = Panel().Preview();
    // A press while the colour editor isn't open must leave no target behind, which the check for
    // 0 confirms once it opens.
    QTest::mousePress(pPreview, Qt::LeftButton);
    QTest::mouseRelease(pPreview, Qt::LeftButton);
    Window().ColorsTriggered();
    auto* pColors = Window().findChild<CColorPanel*>();
    ASSERT_NE(pColors, nullptr);
    ASSERT_TRUE(pColors->isVisible());
    EXPECT_EQ(pColors->ColorTarget(), 0u);
    QTest::mousePress(pPreview, Qt::LeftButton);
    QTest::mouseRelease(pPreview, Qt::LeftButton);
    // Now that the editor is visible, the same press selects the preview's background and its
    // entry in the colour table.
    EXPECT_EQ(pColors->ColorTarget(), 0x2000000u);
    EXPECT_EQ(pColors->TargetEntry(), g_colorTable.FindByName("DB Background"));
    // Hidden again here: a colour panel still shown reports its hiding to a
    // main window that is already being destroyed.
    Window().ColorsTriggered();
}

TEST_F(CDatabasesPanelTest, AFloatingPanelReopensWhereItWasClosed)
{
    const struct
    {
        const char* m_what;
        bool m_maximised;
        QRect m_place;
    } cases[] = {{"normal", false, {120, 90, 520, 380}}, {"maximised", true, {60, 40, 480, 360}}};
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_what);
        // Starts each case with a new panel, so nothing but the stored settings can carry a place
        // over.
        m_pPanel.reset();
        Panel().setFloating(true);
        Panel().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Panel()));
        Panel().move(c.m_place.topLeft());
        Panel().resize(c.m_place.size());
        // Taken before maximising, as this normal place is the one that must be stored and not the
        // size of the screen.
        const QRect before(Panel().pos(), Panel().size());
        if (c.m_maximised) {
            Panel().showMaximized();
            ASSERT_TRUE(Panel().isMaximized());
        }
        Panel().close();
        EXPECT_FALSE(Panel().isMaximized()); // its normal geometry is what was stored
        const QSettings settings;
        EXPECT_EQ(settings.value("DBWindowPosition").toPoint(), before.topLeft());
        EXPECT_EQ(settings.value("DBWindowSize").toSize(), before.size());
        // A panel made anew takes the place when it floats.
        m_pPanel.reset();
        Panel().setFloating(true);
        EXPECT_EQ(QRect(Panel().pos(), Panel().size()), before);
    }
}

// A docked panel gets its place from the main window, so a position stored from there would be
// meaningless once it floats.
TEST_F(CDatabasesPanelTest, ADockedPanelStoresNoGeometry)
{
    Panel().show();
    Panel().close();
    EXPECT_FALSE(QSettings().contains("DBWindowPosition"));
    EXPECT_FALSE(QSettings().contains("DBWindowSize"));
}

namespace {

// Method bits that SearchIndex adds to the kind: a search by name runs with the word 0x02000F3F.
constexpr uint32_t kAllMethods = 0xF3F;

// The panel's molecular tab over the program's molecular searcher and an
// index of a few small molecules.
class CDatabasesPanelIndexTest : public CDatabasesPanelTest
{
protected:
    CDatabasesPanelIndexTest()
    {
        // The base class loaded this directory while it was empty, so the files are written now
        // and the index is loaded a second time. Close must come first, since it finishes the
        // files.
        CNameIndexFiles files(m_indexDir.Path(), "small");
        for (const auto& [smiles, name] : {std::pair<const char*, const char*>{"CO", "Methanol"},
                                           {"CCO", "Ethanol"},
                                           {"c1ccccc1", "Benzene"},
                                           {"CC(C)C", "Isobutane"}})
            EXPECT_TRUE(files.Add(*MoleculeOf(smiles, name)));
        EXPECT_TRUE(files.Close());
        EXPECT_TRUE(LoadIndex(m_moleculeIndex, m_indexDir.Path()));
        GetPreferences().m_qcdMask = 0;
        GetPreferences().m_qcdDirectoryMask = 0xFFFFFFFFu;
        // Must be set before the first call of Panel(), which reads this table while it builds the
        // searchers.
        m_realSearchers[CDatabasesPanel::kMolecular] = [this]() {
            return std::make_unique<CQMDList>(nullptr, m_moleculeIndex);
        };
    }

    // Refers into the current panel, so the reference isn't to be kept across a reset of m_pPanel.
    CDBInterface& List() { return *Panel().Searcher(CDatabasesPanel::kMolecular); }

    // A search of the kind through the panel, waited for to its notice.
    void SearchIndex(uint32_t kind, const QString& text)
    {
        GetPreferences().m_qcdFilters = kind | kAllMethods;
        SearchAndWait(CDatabasesPanel::kMolecular, text);
    }
    // Hides the two-argument version of the base class, which is why the call below names that
    // class.
    int RowOf(const QString& name)
    {
        return CDatabasesPanelTest::RowOf(CDatabasesPanel::kMolecular, name);
    }
};

} // namespace

TEST_F(CDatabasesPanelIndexTest, ANameHitIsPreviewedBallAndWireWithoutPicks)
{
    SearchIndex(kName, "Benzene");
    ASSERT_EQ(List().rowCount(), 1);
    EXPECT_EQ(HitLabel(0), "Hit(s) = 1");
    ChooseCell(List(), 0, 0);
    EXPECT_EQ(Panel().StatusText(), "Benzene");
    // Benzene is C6H6, so the preview holds all 12 atoms, hydrogens included.
    EXPECT_EQ(Preview().m_geometry.m_atoms.size(), 12u);
    EXPECT_NE(Preview().TestModelBits(0x2, 0), 0u);
    // The bit tested before this is the one model on show; none of the four others may be set as
    // well.
    EXPECT_EQ(Preview().TestModelBits(0x1 | 0x4 | 0x8 | 0x10, 0), 0u);
    EXPECT_EQ(Picks(), 0);
    // A new search empties the preview.
    SearchIndex(kName, "Nothing of the kind");
    EXPECT_EQ(List().rowCount(), 0);
    EXPECT_TRUE(Preview().m_geometry.m_atoms.empty());
    EXPECT_EQ(Panel().StatusText(), "");
}

TEST_F(CDatabasesPanelIndexTest, AStructureHitPicksTheAtomsTheQueryMatched)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pQuery = pDocument->NewMolecule(-1, "query", true);
    // Reads water as the query: an oxygen with two hydrogens, one of which becomes the wildcard
    // below. An oxygen with one hydrogen and any neighbour then matches both alcohols.
    ASSERT_EQ(pQuery->ReadSmiles("O", ""), "");
    // One hydrogen of the oxygen stands for any substituent.
    for (const auto& pAtom : pQuery->m_geometry.m_atoms)
        if (pAtom->m_element == 1) {
            // Just the first hydrogen is changed; if both were, the query would no longer ask for
            // a hydrogen on the oxygen.
            pAtom->m_freeValence = 1;
            pAtom->m_wildcard = 1;
            break;
        }
    SearchIndex(kStructure, "");
    ASSERT_GE(List().rowCount(), 2);
    ChooseCell(List(), RowOf("Methanol"), 1);
    EXPECT_EQ(Panel().StatusText(), "Methanol");
    EXPECT_EQ(Picks(), 2); // the oxygen and its hydrogen
    // Row and column -1 leave the table without a current cell, which must empty the preview as
    // well as the status.
    ChooseCell(List(), -1, -1);
    EXPECT_TRUE(Preview().m_geometry.m_atoms.empty());
    EXPECT_EQ(Panel().StatusText(), "");
}

TEST_F(CDatabasesPanelIndexTest, AHitWhoseEntryFileIsGoneOrWhoseIndexReloadedLeavesAnEmptyPreview)
{
    // The text matches within a name, so "anol" finds Methanol and Ethanol, two rows to move
    // between.
    SearchIndex(kName, "anol");
    ASSERT_EQ(List().rowCount(), 2);
    ChooseCell(List(), RowOf("Ethanol"), 0);
    ASSERT_FALSE(Preview().m_geometry.m_atoms.empty());
    // Just the file of the entries goes; the index in memory still lists the hit, so the failure
    // comes when the preview reads the molecule.
    ASSERT_EQ(std::remove((m_indexDir / "small.qventry").c_str()), 0);
    ChooseCell(List(), RowOf("Methanol"), 0);
    EXPECT_TRUE(Preview().m_geometry.m_atoms.empty()); // and no message
    // The rows of the last load no longer reach a record.
    ASSERT_TRUE(LoadIndex(m_moleculeIndex, m_indexDir.Path()));
    ChooseCell(List(), RowOf("Ethanol"), 0);
    EXPECT_TRUE(Preview().m_geometry.m_atoms.empty());
}

// The status line follows each row change at once; the preview follows the
// row a quick run of changes ends on, once the events waiting are done, and
// rows gone meanwhile leave it empty.
TEST_F(CDatabasesPanelIndexTest, AQuickRunOfRowChangesPreviewsTheRowItEndsOn)
{
    SearchIndex(kName, "anol");
    ASSERT_EQ(List().rowCount(), 2);
    // No events run between the two changes, so the status is already on Methanol while the
    // preview has not been read at all.
    List().setCurrentCell(RowOf("Ethanol"), 0);
    List().setCurrentCell(RowOf("Methanol"), 0);
    EXPECT_EQ(Panel().StatusText(), "Methanol");
    EXPECT_TRUE(Preview().m_geometry.m_atoms.empty());
    ASSERT_TRUE(QTest::qWaitFor([this]() { return !Panel().HasPendingPreview(); }, 60000));
    // Methanol has 6 atoms and ethanol 9, so the count tells which row the preview ended on.
    EXPECT_EQ(Preview().m_geometry.m_atoms.size(), 6u);
    List().setCurrentCell(RowOf("Ethanol"), 0);
    // The rows go while the preview of Ethanol is still pending, so the delayed step must cope
    // with a row that no longer exists.
    List().setRowCount(0);
    ASSERT_TRUE(QTest::qWaitFor([this]() { return !Panel().HasPendingPreview(); }, 60000));
    EXPECT_TRUE(Preview().m_geometry.m_atoms.empty());
    EXPECT_EQ(Panel().StatusText(), "");
}

// An index file that is a pipe holds the index's loader in its read until the
// test ends the pipe: meanwhile the index is loading.
class CHeldIndexLoad
{
public:
    explicit CHeldIndexLoad(std::string pipe) : m_pipe(std::move(pipe))
    {
        // Opening a pipe for reading blocks until a writer opens it, which holds the loader at
        // this file for as long as the test needs.
        m_made = ::mkfifo(m_pipe.c_str(), 0600) == 0;
    }
    // Also covers a test that leaves early at a failed assertion: without a release the loader
    // would wait in its read for ever.
    ~CHeldIndexLoad() { Release(); }
    // A copy would release the same pipe twice, and the second open would wait for a reader that
    // never comes.
    CHeldIndexLoad(const CHeldIndexLoad&) = delete;
    CHeldIndexLoad& operator=(const CHeldIndexLoad&) = delete;

    bool Made() const { return m_made; }
    // Ends the pipe: the loader's read finds its end (and waits for it first).
    void Release()
    {
        if (!m_made)
            return;
        // Opening for writing waits until the loader has opened the other end. Closing without
        // writing then gives the loader an empty file.
        const int writer = ::open(m_pipe.c_str(), O_WRONLY);
        if (writer >= 0)
            ::close(writer);
        // Makes a second call do nothing, so a test may release the pipe itself and leave the
        // destructor to run afterwards.
        m_made = false;
    }

private:
    std::string m_pipe;
    bool m_made = false;
};

TEST_F(CDatabasesPanelIndexTest, AReloadOfTheIndexClearsItsRowsAndTheirPreview)
{
    SearchIndex(kName, "anol");
    ASSERT_EQ(List().rowCount(), 2);
    ChooseCell(List(), RowOf("Ethanol"), 0);
    ASSERT_FALSE(Preview().m_geometry.m_atoms.empty());
    // Lies in the index directory with the extension of an index file, so the next load comes to
    // read it.
    CHeldIndexLoad held(m_indexDir / "zz.qvindex");
    ASSERT_TRUE(held.Made());
    // Starts the load without waiting for its end, which leaves the index in its loading state
    // while the pipe is held.
    m_moleculeIndex.Start(m_indexDir.Path());
    ASSERT_TRUE(m_moleculeIndex.IsLoading());
    // Stands for a hit that was queued before the reload. It belongs to the old records, so it has
    // to go with the rows and must not appear after them.
    CSearchHit waiting; // a hit of the last load not shown yet
    waiting.m_text3 = "Waiting";
    Panel().qmdHitAdded(waiting);
    Panel().UpdateStatus(); // as the event of the load's start has it
    Settle();
    EXPECT_EQ(List().rowCount(), 0);
    EXPECT_TRUE(Preview().m_geometry.m_atoms.empty());
    EXPECT_EQ(Panel().StatusText(), "Database Loading...");
    EXPECT_FALSE(Child<QWidget>("Search")->isEnabled());
    EXPECT_FALSE(Child<QWidget>("Retrieve")->isEnabled());
    // The loader has to be let go before Wait, which would otherwise never return.
    held.Release();
    ASSERT_TRUE(m_moleculeIndex.Wait());
    Panel().UpdateStatus(); // the event of the load's end
    EXPECT_EQ(Panel().StatusText(), "");
    EXPECT_TRUE(Child<QWidget>("Search")->isEnabled());
}

// The preview showed a molecule of the reloaded index, so it is emptied too, while the reaction
// row belongs to an index that didn't change.
TEST_F(CDatabasesPanelIndexTest, AReloadOfOneIndexLeavesTheOtherTabsRows)
{
    ShowTab(CDatabasesPanel::kReaction);
    Child<QAbstractButton>("Search")->click();
    Fake(CDatabasesPanel::kReaction).ReportHit("Kept");
    SearchIndex(kName, "anol");
    ChooseCell(List(), RowOf("Ethanol"), 0);
    CHeldIndexLoad held(m_indexDir / "zz.qvindex");
    ASSERT_TRUE(held.Made());
    m_moleculeIndex.Start(m_indexDir.Path());
    // Changing the tab is what makes the panel look at the indexes here, so the rows of the
    // molecular tab must go even though it is no longer the current one.
    ShowTab(CDatabasesPanel::kReaction); // UpdateStatus, with the reaction tab current
    EXPECT_EQ(List().rowCount(), 0);
    EXPECT_EQ(Fake(CDatabasesPanel::kReaction).rowCount(), 1);
    EXPECT_TRUE(Preview().m_geometry.m_atoms.empty());
    held.Release();
    ASSERT_TRUE(m_moleculeIndex.Wait());
}

namespace {

// The sum of the five method bits of the reaction sheet: 0x1, 0x2, 0x10, 0x40 and 0x80.
constexpr uint32_t kReactionMethods = 0xD3;

// The reaction tab over the program's reaction searcher and an index of a
// ring opening and an enolate shift, with their arrows.
class CDatabasesPanelReactionTest : public CDatabasesPanelTest
{
protected:
    // Loads the reaction index from a directory of its own, so the molecular index of the base
    // class stays empty. The factory has to be in place before the panel is first used.
    CDatabasesPanelReactionTest()
    {
        CNameIndexFiles files(m_reactionDir.Path(), "reactions");
        for (const auto& [smiles, arrows, name] :
             {std::tuple<const char*, const char*, const char*>{"C1=CCC1", "<2,3:1,2><0,1:0,3>",
                                                                "Opening"},
              {"[O-]C=C", "<0:0,1><1,2:2>", "Enolate"}}) {
            CMolecule reaction(name, name);
            EXPECT_EQ(reaction.ReadSmiles(smiles, arrows), "");
            // Names a method for which kReactionMethods has a bit, 0x1.
            reaction.m_geometry.m_calculations.m_options[5] = "3-21G";
            EXPECT_TRUE(files.Add(reaction));
        }
        EXPECT_TRUE(files.Close());
        EXPECT_TRUE(LoadIndex(m_reactionIndex, m_reactionDir.Path()));
        GetPreferences().m_rdbMask = 0;
        GetPreferences().m_rdbDirectoryMask = 0xFFFFFFFFu;
        m_realSearchers[CDatabasesPanel::kReaction] = [this]() {
            return std::make_unique<CQRDList>(nullptr, m_reactionIndex);
        };
    }

    CTempDir m_reactionDir;
};

} // namespace

TEST_F(CDatabasesPanelReactionTest, AReactionFoundByStructureIsPreviewedPickedAndRetrieved)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pQuery = pDocument->NewMolecule(-1, "query", true);
    ASSERT_EQ(pQuery->ReadSmiles("C1=CCC1", "<2,3:1,2><0,1:0,3>"), "");
    GetPreferences().m_rdbFilters = kStructure | kReactionMethods;
    // Clearing bit 0 alone leaves the other retrieval options as they were.
    GetPreferences().m_rdbPostFilters &= ~1u; // into the current document
    SearchAndWait(CDatabasesPanel::kReaction, "");
    CDBInterface& list = *Panel().Searcher(CDatabasesPanel::kReaction);
    ASSERT_GE(list.rowCount(), 1);
    // The number of rows isn't fixed, but each must be the ring opening; the enolate shift lacks
    // the ring of the query.
    for (int row = 0; row < list.rowCount(); ++row)
        EXPECT_EQ(list.item(row, 0)->text(), "Opening");
    EXPECT_EQ(HitLabel(1), "Hit(s) = " + QString::number(list.rowCount()));
    ChooseCell(list, 0, 0);
    EXPECT_EQ(Panel().StatusText(), "Opening");
    // Cyclobutene is C4H6, so the preview has 10 atoms. The query is the whole molecule, so all 10
    // are picked.
    EXPECT_EQ(Preview().m_geometry.m_atoms.size(), 10u);
    EXPECT_NE(Preview().TestModelBits(0x2, 0), 0u);
    EXPECT_EQ(Picks(), 10);
    SelectRows(list, {0});
    Child<QAbstractButton>("Retrieve")->click();
    ASSERT_EQ(pDocument->MoleculeCount(), 2);
    // The focus moves to the retrieved molecule, and its transitions show that the arrows came
    // along with the atoms.
    ASSERT_NE(pDocument->GetFocus(), pQuery);
    EXPECT_GT(pDocument->GetFocus()->NumberOfTransitions(), 0);
}

namespace {

// PDB text of two models, of one and two atoms.
std::string TwoModelPdb()
{
    // The two models differ in size, so a test can tell from the number of atoms which one it was
    // given.
    std::string text = "HEADER    TEST ENTRY\n";
    for (int model = 0; model < 2; ++model) {
        text += "MODEL     " + std::to_string(model + 1) + "\n";
        for (int atom = 0; atom <= model; ++atom) {
            // PDB lines have fixed columns, so each number has its full width; a line of about 80
            // characters fits in the buffer.
            char line[96];
            std::snprintf(line, sizeof line,
                          "ATOM  %5d  CA  ALA A%4d    %8.3f%8.3f%8.3f  1.00  0.00           C\n",
                          atom + 1, atom + 1, 1.5 * atom, 0.0, 0.0);
            text += line;
        }
        text += "ENDMDL\n";
    }
    return text + "END\n";
}

// The PDB tab over the program's PDB searcher and a loopback https server.
class CDatabasesPanelPdbTest : public CDatabasesPanelTest
{
protected:
    // The address holds a placeholder for the identifier, so searching for 1ABC asks the local
    // server for /files/1ABC.pdb.
    CDatabasesPanelPdbTest()
    {
        EXPECT_TRUE(m_server.IsRunning());
        GetPreferences().m_pdbUrl = m_server.Url("/files/%s.pdb").toStdString();
        m_realSearchers[CDatabasesPanel::kPdb] = []() { return std::make_unique<CPDBList>(); };
    }
    // The server is a member of this class and would be destroyed before the base destructor runs,
    // so the panel that talks to it goes here first.
    ~CDatabasesPanelPdbTest() override { m_pPanel.reset(); }

    CHttpsTestServer m_server;
};

} // namespace

TEST_F(CDatabasesPanelPdbTest, AnIdFromTheServerListsItsModelsPreviewsAndRetrievesThem)
{
    m_server.AddFile("1ABC.pdb", TwoModelPdb());
    SearchAndWait(CDatabasesPanel::kPdb, "1ABC");
    CDBInterface& list = *Panel().Searcher(CDatabasesPanel::kPdb);
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(HitLabel(2), "Hit(s) = 2");
    // The models are numbered from 0 in the list, so "1ABC[1]" is the second one, with two atoms.
    const int second = RowOf(CDatabasesPanel::kPdb, "1ABC[1]");
    ChooseCell(list, second, 0);
    EXPECT_EQ(Panel().StatusText(), "1ABC[1]");
    EXPECT_EQ(Preview().m_geometry.m_atoms.size(), 2u);
    // Opened after the search so that it is the current document when Retrieve is clicked; with
    // its water it has two molecules afterwards.
    CQuorDoc* pDocument = WaterDocument(1);
    GetPreferences().m_pdbPostFilters &= ~1u; // into the current document
    SelectRows(list, {second});
    Child<QAbstractButton>("Retrieve")->click();
    ASSERT_EQ(pDocument->MoleculeCount(), 2);
    EXPECT_EQ(pDocument->GetFocus()->m_geometry.m_atoms.size(), 2u);
}

namespace {

namespace fs = std::filesystem;

// The CSD tab over the program's CSD searcher running the stand-in search
// program on a small database of the test's own.
class CDatabasesPanelCsdTest : public CDatabasesPanelTest
{
protected:
    // Lays out a home with a version file, the database files and a link to the search program,
    // all before the panel asks the searcher whether the program is there.
    CDatabasesPanelCsdTest()
    {
        fs::create_directories(m_csdHome + "/csd");
        fs::create_directories(m_csdHome + "/bin/Linux");
        fs::create_directories(m_home);
        WriteText(m_csdHome + "/VERSION.541", "");
        for (const char* suffix : {"ind", "msk", "tcd"})
            WriteText(m_csdHome + "/csd/as541be." + suffix, "");
        std::string database;
        // Each entry carries its SMILES and a mol2 block made from the same SMILES, so the
        // molecule searched and the molecule previewed agree.
        for (const auto& [refcode, name, smiles] :
             {std::tuple<const char*, const char*, const char*>{"BENZEN", "benzene", "c1ccccc1"},
              {"PHENOL", "phenol", "Oc1ccccc1"},
              {"ETHANL", "ethanol", "CCO"}})
            database += std::string("ENTRY ") + refcode + "\nNAME " + name +
                        "\nCLASS organic\nSMILES " + smiles + "\nMOL2\n" + Mol2Of(smiles) +
                        "END MOL2\n";
        WriteText(m_csdHome + "/csd/as541be.inv", database);
        fs::create_symlink(QUORVAT_CSD_STAND_IN, m_csdHome + "/bin/Linux/thomas.x");
        // Contains 0x4, without which there would be no CSD tab, and 0x10, which sends a retrieval
        // into a new document.
        GetPreferences().m_csdOptions = 0x57;
        m_realSearchers[CDatabasesPanel::kCsd] = []() { return std::make_unique<CCSDList>(); };
    }
    // The panel goes before the environment variables are put back and the directory is removed,
    // both of which happen as this class's members are destroyed.
    ~CDatabasesPanelCsdTest() override { m_pPanel.reset(); }

    static void WriteText(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string Mol2Of(const std::string& smiles)
    {
        // The molecule writes to a stream opened on a file, so the text takes a detour over the
        // disk; each call overwrites the same file, which lies outside the home.
        const std::string scratch = m_csdDir / "scratch.mol2";
        CMolecule molecule("entry", "");
        EXPECT_EQ(molecule.ReadSmiles(smiles, ""), "");
        CStream stream;
        EXPECT_TRUE(stream.OpenFile(scratch, "w"));
        EXPECT_TRUE(molecule.WriteSybylMol2(stream));
        // Closing writes out what is still buffered; reading earlier could miss the end of the
        // text.
        stream.Close();
        return FileBytes(scratch);
    }
    CCSDList& List() { return *qobject_cast<CCSDList*>(Panel().Searcher(CDatabasesPanel::kCsd)); }
    // QIcon has no comparison of its own, so icons are drawn at one size and their pixels
    // compared.
    static QImage IconImage(const QIcon& icon) { return icon.pixmap(16).toImage(); }

    // The order of these members matters: the paths are built from the directory, and the guards
    // take their values from the paths. The blank in "csd home" also shows that the searcher copes
    // with one in a path.
    CTempDir m_csdDir;
    std::string m_csdHome = m_csdDir / "csd home";
    std::string m_home = m_csdDir / "home";
    // Set as the fixture is constructed, before the real searcher exists, so its lookups find the
    // test's home instead of the user's own.
    CEnvironmentGuard m_csdHomeGuard{"CSDHOME", m_csdHome.c_str()};
    CEnvironmentGuard m_homeGuard{"HOME", m_home.c_str()};
    CEnvironmentGuard m_testOptions{"CSDSEARCH_TEST", nullptr};
};

} // namespace

TEST_F(CDatabasesPanelCsdTest, ASearchMarksTheRetrievableRowsJoinsItsWorkerAndPreviewsTheMatch)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pQuery = pDocument->NewMolecule(-1, "query", true);
    ASSERT_EQ(pQuery->ReadSmiles("c1ccccc1", ""), "");
    SearchAndWait(CDatabasesPanel::kCsd, "");
    // Benzene and phenol contain the ring of the query and ethanol doesn't, so two of the three
    // entries are listed.
    ASSERT_EQ(List().rowCount(), 2);
    EXPECT_EQ(HitLabel(3), "Hit(s) = 2");
    EXPECT_EQ(List().JoinSearchThread(), -1) << "the panel joined the worker";
    // The null check comes first, because two missing images would compare equal and hide a wrong
    // icon.
    const QImage retrievable = IconImage(QIcon(":/images/csd_structure.png"));
    ASSERT_FALSE(retrievable.isNull());
    for (int row = 0; row < List().rowCount(); ++row)
        EXPECT_EQ(IconImage(List().item(row, 0)->icon()), retrievable) << row;
    // The benzene entry holds the whole query: its atoms picked in the
    // query's order; the phenol entry has a hydrogen less, no match.
    ChooseCell(List(), RowOf(CDatabasesPanel::kCsd, "BENZEN"), 0);
    EXPECT_EQ(Panel().StatusText(), "benzene");
    // All 12 atoms of benzene are in the query, so the number of picks equals the number of atoms.
    ASSERT_EQ(Preview().m_geometry.m_atoms.size(), 12u);
    EXPECT_NE(Preview().TestModelBits(0x2, 0), 0u);
    EXPECT_EQ(Picks(), 12);
    // Matching links the query's atoms to those of the previewed molecule, which the next preview
    // replaces, so the links must be gone by now.
    for (const auto& pAtom : pQuery->m_geometry.m_atoms)
        EXPECT_EQ(pAtom->m_pPartner, nullptr) << "no pointer into the preview is left";
    ChooseCell(List(), RowOf(CDatabasesPanel::kCsd, "PHENOL"), 0);
    // Phenol, C6H6O, has 13 atoms: the entry is shown in full even though nothing in it can be
    // picked.
    EXPECT_EQ(Preview().m_geometry.m_atoms.size(), 13u);
    EXPECT_EQ(Picks(), 0);
    // Retrieved into a new document, as the options (0x10) ask.
    SelectRows(List(), {RowOf(CDatabasesPanel::kCsd, "BENZEN")});
    Child<QAbstractButton>("Retrieve")->click();
    CQuorDoc* pNew = CQuorSession::CurrentDocument();
    ASSERT_NE(pNew, pDocument);
    // The new document holds just the retrieved entry, with the same 12 atoms as its preview.
    ASSERT_EQ(pNew->MoleculeCount(), 1);
    EXPECT_EQ(pNew->GetFocus()->m_geometry.m_atoms.size(), 12u);
}
