/*
 * Runs the main window's menu commands by calling their handlers, then checks the session, the
 * panels, the preferences, the clipboard and the files they write. Commands that open a modal
 * dialog block until it closes, so a test queues its answers first and afterwards reads back what
 * was asked. Submission and launch travel as posted events, which take effect when the test
 * processes events. The host list, the preferences, the clipboard and the debug log are shared by
 * the whole process, so tests set or empty what they rely on, or read just the part of the log
 * added since they began.
 */
#include "CommandsFixture.h"
#include "FileContents.h"
#include "core/model/ToolModes.h"
#include "core/storage/DebugLog.h"
#include "core/storage/SettingsStore.h"
#include "gui/builderpanel/BuildPanel.h"
#include "gui/builderpanel/ContentList.h"
#include "gui/calc/CalculationsDialog.h"
#include "gui/calc/MonitorWindow.h"
#include "gui/calc/OutputTextEdit.h"
#include "gui/calc/SubmitDialog.h"
#include "gui/databases/DatabasesPanel.h"
#include "gui/databases/SimilaritiesPanel.h"
#include "gui/dialogs/HelpPanel.h"
#include "gui/preferences/ColorPanel.h"
#include "gui/preferences/HostsIO.h"
#include "gui/preferences/HostsPrefs.h"
#include "gui/preferences/PreferencesDialog.h"
#include "gui/preferences/QtSettingsStore.h"
#include "gui/preferences/SpreadsheetDockWindow.h"
#include "gui/preferences/SpreadsheetWidget.h"
#include "gui/properties/PlotsDialog.h"
#include "gui/properties/PropertyCurveLevel.h"
#include "gui/properties/PropertyCurvePane.h"
#include "gui/properties/PropertyPanel.h"
#include "gui/properties/SpectraPanel.h"
#include "gui/surfaces/SurfacesPanel.h"
#include "gui/view/GLWorkspace.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTextBrowser>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using A = CMainWindow;

// The debug log stays open on its first file for the whole process, so every
// test of this executable shares one; a test reads what was added after it began.
const std::string& SharedDebugLog()
{
    // A function-local static is initialised once, on the first call, so the log is opened a
    // single time however many tests ask for its path.
    static const std::string path = [] {
        // Static as well, so that the directory outlives the lambda and the log file keeps its
        // place until the process ends.
        static CTempDir directory;
        const std::string logPath = directory.Path() + "/debug.log";
        CMemorySettingsStore store;
        store.SetValue("VEZevurerDebug", logPath);
        OpenDebugLog(store);
        return logPath;
    }();
    return path;
}

// The program-wide host list for one test; empty again afterwards.
class CHostsGuard
{
public:
    // Replaces the whole list with the given names, all using "ssh/scp". Their order matters: the
    // tests choose a host by table row, so in {"alpha", "beta"} row 1 is beta.
    explicit CHostsGuard(const std::vector<std::string>& hosts)
    {
        // Hosts left by earlier code would shift the rows and change the count, so the list is
        // emptied before it is filled.
        GetHostsPrefs().Clear();
        for (const std::string& name : hosts)
            GetHostsPrefs().Append(std::make_unique<CHostPrefs>(name, "ssh/scp"));
    }
    ~CHostsGuard() { GetHostsPrefs().Clear(); }
    // A copy would empty the shared list at its own end, while the first guard was still in use.
    CHostsGuard(const CHostsGuard&) = delete;
    CHostsGuard& operator=(const CHostsGuard&) = delete;
};

// Gives a widget the keyboard focus, its window (the main window, or a
// spreadsheet window of its own) made active first.
void Focus(QWidget& widget)
{
    QWidget* pWindow = widget.window();
    // Activation is requested only when another window is active; otherwise there would be nothing
    // to wait for.
    if (QApplication::activeWindow() != pWindow) {
        pWindow->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pWindow));
    }
    // The display may deliver the activation's own focus change after the
    // window reports itself active; it then moves the focus once more, so the
    // focus is asked again until it stays.
    const bool focused = QTest::qWaitFor([&widget] {
        // Focus is requested again only if it has moved away, so a widget that already holds it
        // gets no further focus change.
        if (QApplication::focusWidget() != &widget)
            widget.setFocus(Qt::OtherFocusReason);
        // Pending events are handled before the result is read. A late focus change therefore
        // counts in this round, and the next round can answer it.
        QApplication::processEvents();
        return QApplication::focusWidget() == &widget;
    });
    // A failed ASSERT returns from this helper, not from the test that called it. The failure is
    // recorded, but the caller's following lines still run.
    ASSERT_TRUE(focused);
    ASSERT_EQ(QApplication::focusWidget(), &widget);
}

TEST_F(CCommandsTest, NewLeavesTheOldFocusInViewAndOpensAnUntitledDocumentInAdd)
{
    CMainWindow& window = Window();
    CQuorDoc* pOld = WaterDocument(1);
    // The old document starts in a mode other than MODE_VIEW, so the check below proves that New
    // changed it.
    pOld->SetMode(MODE_DISTANCE);
    window.NewTriggered();
    EXPECT_EQ(pOld->GetFocus()->GetMode(), MODE_VIEW);
    CQuorDoc* pNew = CQuorSession::CurrentDocument();
    ASSERT_NE(pNew, pOld);
    EXPECT_EQ(m_session.Count(), 2);
    ASSERT_NE(pNew->GetFocus(), nullptr);
    EXPECT_EQ(pNew->GetFocus()->GetMode(), MODE_ADD);
    // An empty path stem is what marks the new document as untitled.
    EXPECT_TRUE(pNew->m_pathStem.empty());
    EXPECT_TRUE(window.BuildPanel()->isVisible());
}

TEST_F(CCommandsTest, NewMoleculeAppendsAnAddModeFocusWithAUniqueName)
{
    CMainWindow& window = Window();
    CQuorDoc* pDocument = WaterDocument(1);
    const std::string first = pDocument->GetMolecule(0)->m_name;
    window.NewMoleculeTriggered();
    ASSERT_EQ(pDocument->MoleculeCount(), 2);
    EXPECT_EQ(pDocument->GetFocus(), pDocument->GetMolecule(1));
    // The new name is compared with the one taken before the command, so a default name that
    // repeats the first molecule's would fail here.
    EXPECT_NE(pDocument->GetMolecule(1)->m_name, first);
    EXPECT_EQ(pDocument->GetFocus()->GetMode(), MODE_ADD);
}

TEST_F(CCommandsTest, CenterBringsTheFocusMoleculeBackToTheMiddle)
{
    CMainWindow& window = Window();
    CQuorDoc* pDocument = WaterDocument(2);
    // With the global model off, the molecules keep separate translations, and Center is expected
    // to reset that of the focus molecule alone.
    pDocument->m_globalModel = false;
    for (int i = 0; i < 2; ++i)
        pDocument->GetMolecule(i)->m_translation = {1.0, 2.0, 3.0};
    window.CenterTriggered();
    const std::array<double, 3> middle = {0.0, 0.0, 0.0};
    const std::array<double, 3> moved = {1.0, 2.0, 3.0};
    EXPECT_EQ(pDocument->GetFocus()->m_translation, middle);
    // Which of the two waters has the focus is not assumed; the other one is worked out here and
    // must keep its shift of 1, 2, 3.
    CMolecule* pOther = pDocument->GetMolecule(0) == pDocument->GetFocus()
                            ? pDocument->GetMolecule(1)
                            : pDocument->GetMolecule(0);
    EXPECT_EQ(pOther->m_translation, moved);
}

TEST_F(CCommandsTest, DeleteMoleculeOnTheOnlyMoleculeAsksFirst)
{
    CMainWindow& window = Window();
    CQuorDoc* pDocument = WaterDocument(1);
    {
        // The inner block ends this set of answers before the second one is made, so the count of
        // one question below covers the confirmed deletion alone.
        CQueuedAnswers answers;
        answers.Queue("Cancel");
        window.DeleteMoleculeTriggered();
    }
    EXPECT_EQ(pDocument->MoleculeCount(), 1);
    CQueuedAnswers answers;
    answers.Queue("OK");
    window.DeleteMoleculeTriggered();
    EXPECT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(pDocument->MoleculeCount(), 0);
    // Deleting the last molecule keeps the document but leaves it without a focus, so code that
    // runs afterwards has to expect a null focus.
    EXPECT_EQ(pDocument->GetFocus(), nullptr);
}

TEST_F(CCommandsTest, CloseWithoutAnotherDocumentShowsTheBareTitleAndHidesTheBuilder)
{
    CMainWindow& window = Window();
    window.NewTriggered();
    ASSERT_TRUE(window.BuildPanel()->isVisible());
    window.CloseTriggered();
    EXPECT_EQ(m_session.Count(), 0);
    EXPECT_EQ(window.windowTitle(), "Quorvat Verdant Graphical User Interface");
    EXPECT_FALSE(window.BuildPanel()->isVisible());
}

TEST_F(CCommandsTest, AppendTakesDocumentsInAnyCaseAndRemembersTheLastDirectory)
{
    CMainWindow& window = Window();
    CQuorDoc* pDocument = WaterDocument(1);
    const std::string dir = m_bundle.Path();
    // Only /a, /c and /e are created. The paths in /b, /d and /f below name files that do not
    // exist, and they must be passed over because of their extensions.
    for (const char* sub : {"/a", "/c", "/e"})
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir + sub)));
    WriteDocument(dir + "/a/one.QUORVAT", DocumentForm::Compound, {{"M0001"}});
    WriteDocument(dir + "/c/two.QuorDir", DocumentForm::Directory, {{"M0001"}, {"M0002"}});
    WriteDocument(dir + "/e/three.quorvat", DocumentForm::Compound, {{"M0001"}});
    struct CCase
    {
        std::string m_answer; // the chosen files, one a line
        int m_added;
        std::string m_directory; // the Directory preference afterwards
    };
    // In the second case one.QUORVAT brings one molecule and two.QuorDir two, so three are added.
    // The directory becomes /c, that of the last document, although x.sdf in /d comes later in the
    // answer. The third case has a leading blank, which must not stop the file from being found.
    const CCase cases[] = {
        {dir + "/a/one.QUORVAT\n" + dir + "/b/notes.txt", 1, dir + "/a"},
        {dir + "/a/one.QUORVAT\n" + dir + "/c/two.QuorDir\n" + dir + "/d/x.sdf", 3, dir + "/c"},
        {" " + dir + "/e/three.quorvat", 1, dir + "/e"},
        // The extension is tested before the blanks go: a trailing tab is not a document.
        {dir + "/e/three.quorvat\t", 0, "unchanged"},
        {dir + "/f/only.txt", 0, "unchanged"},
        {"", 0, "unchanged"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_answer);
        // Reset in each round, so that a directory remembered from the case before cannot pass for
        // the result of this one.
        GetPreferences().m_defaultDirectory = "unchanged";
        // The same document grows from case to case, so the expected count is taken relative to
        // its size at the start of the round.
        const int before = pDocument->MoleculeCount();
        CQueuedAnswers answers;
        answers.Queue(c.m_answer);
        window.AppendMoleculesTriggered();
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(answers.Asked()[0].m_title, "Append Molecules");
        EXPECT_EQ(pDocument->MoleculeCount(), before + c.m_added);
        EXPECT_EQ(GetPreferences().m_defaultDirectory, c.m_directory);
    }
}

// The untitled document's submission asks where to save it first: the save
// panel shows the program's title; these tests cancel it.
bool IsSavePanel(const CAskedQuestion& question)
{
    // The title is read from the preferences at the time of the check, so the test follows the
    // product title in use instead of a fixed text.
    return question.m_title == GetPreferences().m_productTitle;
}

TEST_F(CCommandsTest, CalculationsClosedWithSubmitSubmitsAfterTheDialogIsGone)
{
    const std::string& logPath = SharedDebugLog();
    CMainWindow& window = Window();
    WaterDocument(1);
    // The log holds the output of earlier tests too. Its present length marks where this test's
    // own part begins.
    const size_t logStart = ReadFileText(logPath).size();
    CQueuedAnswers answers;
    // The reference form of dynamic_cast throws if another kind of dialog turns up, so a wrong
    // dialog cannot pass unnoticed.
    answers.QueueAction([](QDialog& dialog) {
        dynamic_cast<CCalculationsDialog&>(dialog).SubmitButton()->click();
    });
    answers.Queue("reject");
    window.CalculationsTriggered();
    // Only the dialog itself has been asked so far. The submission waits as a posted event, and
    // the save panel appears once processEvents delivers it.
    EXPECT_EQ(answers.Asked().size(), 1u);
    QApplication::processEvents();
    ASSERT_EQ(answers.Asked().size(), 2u);
    EXPECT_TRUE(IsSavePanel(answers.Asked()[1]));
    const std::string log = ReadFileText(logPath).substr(logStart);
    // The logged rc of 2 differs from QDialog's Rejected (0) and Accepted (1), the two results
    // that submit nothing in the next test.
    EXPECT_NE(log.find("CalculationsTriggered: sending QV_USER_EVENT_SUBMITSAVE, rc:2"),
              std::string::npos);
    EXPECT_NE(log.find("SubmitTriggered: Submit chosen from menu"), std::string::npos);
    // The rejected save panel ends the submission, and the save's return value in the log is the
    // trace of it.
    EXPECT_NE(log.find("SubmitTriggered: SaveDocument returned -128"), std::string::npos);
}

TEST_F(CCommandsTest, CalculationsOkOrCancelSubmitsNothing)
{
    CMainWindow& window = Window();
    WaterDocument(1);
    for (const char* answer : {"accept", "reject"}) {
        CQueuedAnswers answers; // a save question would find no answer and fail
        answers.Queue(answer);
        window.CalculationsTriggered();
        // A submission posted by mistake would run here and ask its save question, so the count is
        // checked after the events and not before.
        QApplication::processEvents();
        EXPECT_EQ(answers.Asked().size(), 1u);
    }
}

TEST_F(CCommandsTest, SubmitAsksForAHostOnlyWhenThereAreHosts)
{
    CTempDir home;
    CEnvironmentGuard homeGuard("HOME", home.Path().c_str());
    CMainWindow& window = Window();
    WaterDocument(1);
    {
        // With an empty list there is no host to choose, and the first and only question is
        // already the save panel.
        CHostsGuard hosts({});
        CQueuedAnswers answers;
        answers.Queue("reject");
        window.SubmitTriggered();
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_TRUE(IsSavePanel(answers.Asked()[0]));
    }
    {
        // Rejecting the host dialog ends the command: no save panel follows and no host file is
        // written.
        CHostsGuard hosts({"alpha", "beta"});
        CQueuedAnswers answers;
        answers.Queue("reject");
        window.SubmitTriggered();
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(answers.Asked()[0].m_title, "Submit");
        EXPECT_FALSE(
            QFileInfo::exists(QString::fromStdString(home.Path() + "/.quorvatrc/hosts.xml")));
    }
    // Row 1 is beta. The save panel that follows is rejected, yet the choice must already have
    // been made the default and written to the file.
    CHostsGuard hosts({"alpha", "beta"});
    CQueuedAnswers answers;
    answers.QueueAction([](QDialog& dialog) {
        dynamic_cast<CSubmitDialog&>(dialog).HostsTable()->selectRow(1);
        dialog.accept();
    });
    answers.Queue("reject");
    window.SubmitTriggered();
    ASSERT_EQ(answers.Asked().size(), 2u);
    EXPECT_TRUE(IsSavePanel(answers.Asked()[1]));
    ASSERT_NE(GetHostsPrefs().GetDefault(), nullptr);
    EXPECT_EQ(GetHostsPrefs().GetDefault()->m_name, "beta");
    // The file reads back as the list it was written from.
    GetHostsPrefs().Clear();
    // The list in memory was just emptied, so the names, the protocol and the default checked
    // below can only come from the file.
    ASSERT_TRUE(CHostsIO::Read());
    ASSERT_EQ(GetHostsPrefs().Count(), 2);
    EXPECT_EQ(GetHostsPrefs().GetHost(0)->m_name, "alpha");
    EXPECT_EQ(GetHostsPrefs().GetHost(0)->m_protocol, "ssh/scp");
    ASSERT_NE(GetHostsPrefs().GetDefault(), nullptr);
    EXPECT_EQ(GetHostsPrefs().GetDefault()->m_name, "beta");
}

TEST_F(CCommandsTest, TheLaunchAfterSubmitGoesToTheChosenRemoteHostOnce)
{
    CTempDir home;
    CEnvironmentGuard homeGuard("HOME", home.Path().c_str());
    const std::string& logPath = SharedDebugLog();
    CMainWindow& window = Window();
    WaterDocument(1);
    // Posts the launch event directly, since the cancelled save never gets that far, and returns
    // only the log text that the launch added.
    const auto launch = [&] {
        const size_t logStart = ReadFileText(logPath).size();
        // The event queue takes ownership of the event and deletes it after delivery, so it must
        // be created with new and not deleted here.
        QCoreApplication::postEvent(&window, new QEvent(QEvent::Type(QV_USER_EVENT_SUBMITLAUNCH)));
        QApplication::processEvents();
        return ReadFileText(logPath).substr(logStart);
    };
    struct Case
    {
        int row;
        const char* launched;
    };
    // The local machine runs the document here; any other host gets it.
    const Case cases[] = {{1, "HandleSubmitLaunch: launching on beta"},
                          {0, "HandleSubmitLaunch: launching here"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        CHostsGuard hosts({"localhost", "beta"});
        CQueuedAnswers answers;
        answers.QueueAction([&c](QDialog& dialog) {
            dynamic_cast<CSubmitDialog&>(dialog).HostsTable()->selectRow(c.row);
            dialog.accept();
        });
        // Cancelling the save does not cancel the host choice, which still decides where the next
        // launch goes.
        answers.Queue("reject");
        window.SubmitTriggered();
        // The first launch uses the chosen host. The second must be local even after beta was
        // chosen, which shows that the choice was cleared.
        EXPECT_NE(launch().find(c.launched), std::string::npos);
        // The choice is used once.
        EXPECT_NE(launch().find("HandleSubmitLaunch: launching here"), std::string::npos);
    }
}

TEST_F(CCommandsTest, PreferencesOpensTheDialogFilledAndKeepsItForTheNextTime)
{
    CTempDir home;
    CEnvironmentGuard homeGuard("HOME", home.Path().c_str());
    CMainWindow& window = Window();
    // Keeps the address of the dialog from both rounds; equal addresses at the end mean that one
    // dialog was reused and not made again.
    std::vector<QDialog*> shown;
    for (int round = 0; round < 2; ++round) {
        CQueuedAnswers answers;
        answers.QueueAction([&shown](QDialog& dialog) {
            auto& preferences = dynamic_cast<CPreferencesDialog&>(dialog);
            shown.push_back(&dialog);
            // Without the modifiers and with test mode off the box stays hidden.
            EXPECT_TRUE(preferences.TestModeCheck()->isHidden());
            // Checked in both rounds: filling the dialog from the preferences must not count as a
            // change by the user, or Apply would be enabled.
            EXPECT_FALSE(preferences.ApplyButton()->isEnabled());
            preferences.ButtonBox()->button(QDialogButtonBox::Ok)->click();
        });
        window.PreferencesTriggered();
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(answers.Asked()[0].m_title, "Preferences");
    }
    // Guards the indexing below: if a dialog did not open, the test stops here.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], shown[1]);
}

// The Plots command resets its dialog from the preference, and a switch
// changed by OK reaches the settings store; OK without a Y choice makes no
// plot.
TEST_F(CCommandsTest, PlotsMakesAPlotAndSavesAChangedPropertiesSwitch)
{
    CMainWindow& window = Window();
    CQuorDoc* pDocument = WaterDocument(2);
    // One opening of the dialog: the state it must show, what the user then does, and the totals
    // afterwards. m_plots counts all plots of the document so far, not those of the round.
    struct CRound
    {
        bool m_shownChecked;
        bool m_checked;
        bool m_chooseY;
        size_t m_plots;
        const char* m_stored;
    };
    // The rounds build on each other. The first ticks the switch and makes the plot, the second
    // finds it ticked and adds nothing, and the third unticks it. The plot count therefore stays
    // at 1 while the stored value goes "1", "1", "0".
    const CRound rounds[] = {
        {false, true, true, 1, "1"},
        {true, true, false, 1, "1"},
        {true, false, false, 1, "0"},
    };
    for (const CRound& round : rounds) {
        SCOPED_TRACE(round.m_stored);
        CQueuedAnswers answers;
        answers.QueueAction([&round](QDialog& dialog) {
            auto& plots = dynamic_cast<CPlotsDialog&>(dialog);
            EXPECT_EQ(plots.PropertiesCheck()->isChecked(), round.m_shownChecked);
            plots.PropertiesCheck()->setChecked(round.m_checked);
            plots.Tabs()->setCurrentIndex(0);
            if (round.m_chooseY)
                plots.XYYList()->item(0)->setSelected(true);
            plots.Buttons()->button(QDialogButtonBox::Ok)->click();
        });
        window.PlotsTriggered();
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(answers.Asked()[0].m_title, "Plots");
        EXPECT_EQ(pDocument->m_charts.m_plots.size(), round.m_plots);
        EXPECT_EQ(GetPreferences().m_loadProperties, round.m_checked ? 1 : 0);
        // A new store object does the reading, so the value comes from the settings and not from
        // something an earlier object still held.
        EXPECT_EQ(CQtSettingsStore().Value("LoadProperties"), round.m_stored);
    }
}

// A curve pane edit reaches the 3-D view: the plot is drawn again from the
// edited curve, and undoing the edit draws the first picture again.
TEST_F(CCommandsTest, ACurvePaneEditRedrawsThePlotInTheView)
{
    CMainWindow& window = Window();
    CQuorDoc* pDocument = WaterDocument(4);
    (void)pDocument->m_sheet.m_titles.SetRule("Value", "=");
    // The values 1, 4, 2, 3 rise and fall, so the curve is not a flat line and taking its line
    // away changes the picture visibly.
    const char* const values[] = {"=1", "=4", "=2", "=3"};
    for (int i = 0; i < 4; ++i)
        pDocument->GetMolecule(i)->m_rules.SetOrRemoveRule("Value", values[i]);
    CPlot* pPlot = pDocument->m_charts.AddPlot("Plot1");
    CPlotCurve* pCurve = pDocument->m_charts.NewCurve(pPlot, "Curve1", "Value");
    pCurve->m_lineWidth = 4;
    window.PropertyTriggered();
    auto* pPanel = window.findChild<CPropertyPanel*>();
    ASSERT_NE(pPanel, nullptr);
    // The curve is picked and the window updated before the pane is used, because the pane's edits
    // go to the picked curve.
    pDocument->GetFocus()->SetPicks({pCurve});
    pDocument->UpdateMainWindow();
    auto& pane = *static_cast<CPropertyCurveLevel*>(pPanel->Page(PropertyPage::Curve))->CurvePane();

    // The reference picture is taken after picking, so that the pick itself cannot account for a
    // difference between the images.
    const QImage before = window.ViewImage(1);
    ASSERT_FALSE(before.isNull());
    pane.fitActivated(0); // no line through the points
    EXPECT_EQ(pCurve->m_fitType, 0);
    const QImage without = window.ViewImage(1);
    // QImage compares the contents of the pictures, so this fails if the view still shows the old
    // plot after the edit.
    EXPECT_NE(without, before);
    pane.fitActivated(1);
    // Equality here also shows that drawing is repeatable. Without that, the difference found
    // above would prove little.
    EXPECT_EQ(window.ViewImage(1), before);
    // The picks hold a plain pointer to the curve, so they are emptied before the fixture takes
    // the document down.
    pDocument->GetFocus()->SetPicks({});
}

TEST_F(CCommandsTest, PrintFollowsTheFocus)
{
    CMainWindow& window = Window();
    WaterDocument(1);
    // The main window is the parent and deletes the widget with itself, so the test does not.
    auto* pOutput = new COutputTextEdit(&window);
    pOutput->setPlainText("Total energy of the water molecule");
    pOutput->setGeometry(0, 0, 200, 100);
    pOutput->show();
    struct CCase
    {
        bool m_outputFocused;
        // Printed text embeds its font in the PDF, while the 3-D view goes in as a picture.
        const char* m_mark; // a PDF object that only this kind of print has
    };
    for (const CCase c : {CCase{true, "/FontFile"}, CCase{false, "/Subtype /Image"}}) {
        SCOPED_TRACE(c.m_mark);
        // Both cases set the focus explicitly, since the print command looks at the focus widget
        // to decide what to print.
        if (c.m_outputFocused)
            Focus(*pOutput);
        else
            pOutput->clearFocus();
        // Each case writes a file of its own, so the second cannot pass on bytes left by the
        // first.
        const std::string pdf = m_bundle.Path() + (c.m_outputFocused ? "/text.pdf" : "/view.pdf");
        // PDF output goes to the named file, so the test needs no printer on the machine.
        window.Printer()->setOutputFormat(QPrinter::PdfFormat);
        window.Printer()->setOutputFileName(QString::fromStdString(pdf));
        CQueuedAnswers answers;
        // Finished as accepted without the dialog's own accept, which would
        // put its (empty) choice of printer over the PDF output.
        answers.QueueAction([](QDialog& dialog) { dialog.done(QDialog::Accepted); });
        window.PrintTriggered();
        const std::string bytes = ReadFileText(pdf);
        EXPECT_NE(bytes.find(c.m_mark), std::string::npos);
    }
}

TEST_F(CCommandsTest, SpreadsheetTwiceOpensTwoWindows)
{
    CMainWindow& window = Window();
    WaterDocument(2);
    // Unlike the panel commands, a second call does not toggle the first window; it opens another
    // one on the same document.
    window.SpreadsheetTriggered();
    window.SpreadsheetTriggered();
    EXPECT_EQ(window.findChildren<CSpreadsheetDockWindow*>().size(), 2);
}

TEST_F(CCommandsTest, PanelsAreMadeOnceAndToggled)
{
    CMainWindow& window = Window();
    WaterDocument(1);
    window.ColorsTriggered();
    ASSERT_EQ(window.findChildren<CColorPanel*>().size(), 1);
    // The pointer is used again after the second command. The panel is expected to be hidden and
    // kept, not deleted.
    CColorPanel* pColors = window.findChildren<CColorPanel*>().front();
    EXPECT_TRUE(pColors->isVisible());
    EXPECT_TRUE(window.IsColorPanelVisible());
    EXPECT_TRUE(window.Action(A::kColors)->isChecked());
    window.ColorsTriggered();
    EXPECT_EQ(window.findChildren<CColorPanel*>().size(), 1);
    EXPECT_FALSE(pColors->isVisible());
    // The menu action's check mark has to follow the panel in both directions, or the menu would
    // show a hidden panel as open.
    EXPECT_FALSE(window.Action(A::kColors)->isChecked());

    window.SurfacesTriggered();
    ASSERT_EQ(window.findChildren<CSurfacesPanel*>().size(), 1);
    EXPECT_TRUE(window.findChildren<CSurfacesPanel*>().front()->isVisible());
    EXPECT_TRUE(window.Action(A::kSurfaces)->isChecked());
    window.SurfacesTriggered();
    EXPECT_FALSE(window.findChildren<CSurfacesPanel*>().front()->isVisible());
    EXPECT_FALSE(window.Action(A::kSurfaces)->isChecked());

    window.HelpTriggered();
    ASSERT_EQ(window.findChildren<CHelpPanel*>().size(), 1);
    EXPECT_TRUE(window.findChildren<CHelpPanel*>().front()->isVisible());
    window.HelpTriggered();
    EXPECT_FALSE(window.findChildren<CHelpPanel*>().front()->isVisible());

    window.MonitorTriggered();
    CMonitorWindow* pMonitor = window.MonitorWindow();
    ASSERT_NE(pMonitor, nullptr);
    // The monitor has no parent, so findChildren on the main window would not list it, and it is
    // reached through MonitorWindow() instead.
    EXPECT_EQ(pMonitor->parent(), nullptr);
    EXPECT_TRUE(pMonitor->isVisible());
    window.MonitorTriggered();
    // A second command returns to the same monitor window; its identity is what is checked here,
    // not whether it is hidden.
    EXPECT_EQ(window.MonitorWindow(), pMonitor);
}

// Contents wider than any title, standing in for a panel's pages.
QWidget* WideContents()
{
    // The label has no parent yet. The stack or dock widget it is put into takes ownership of it.
    return new QLabel(QString(30, QLatin1Char('W')));
}

// Room for the title left of the title bar's buttons.
int TitleRoom(const QDockWidget& panel)
{
    // Starts from the full width and moves left to the nearest visible title bar button. A panel
    // 200 wide with buttons at 160 and 180 has room for 160. The object name test passes over
    // buttons that belong to the panel's contents.
    int room = panel.width();
    for (QAbstractButton* pButton : panel.findChildren<QAbstractButton*>())
        if (pButton->objectName().startsWith("qt_dockwidget_") && pButton->isVisible())
            room = std::min(room, pButton->geometry().left());
    return room;
}

TEST_F(CCommandsTest, PanelsOpenDockedInsideTheWindowAtTheirContentsSize)
{
    CMainWindow& window = Window();
    WaterDocument(1);
    window.UpdateMenus();
    QStackedWidget* pBuilderPages = window.BuildPanel()->BuildStack();
    ASSERT_NE(pBuilderPages, nullptr);
    // Without wide contents a panel could reach its width from the title alone, and the size check
    // below would say nothing about its pages.
    pBuilderPages->addWidget(WideContents());
    window.PropertyPanel(true)->setWidget(WideContents());

    struct CCase
    {
        const char* m_name;
        std::function<QDockWidget*()> m_open;
    };
    // Every entry opens its panel with the command a user would choose and then returns it. The
    // lambdas run inside the loop below, so each panel opens only after the one before has been
    // checked and hidden.
    const CCase cases[] = {
        {"builder",
         [&] {
             window.BuildPanel()->toggleViewAction()->trigger();
             return window.BuildPanel();
         }},
        {"properties",
         [&] {
             window.PropertyTriggered();
             return window.PropertyPanel(false);
         }},
        {"spectra",
         [&] {
             window.SpectraTriggered();
             return window.SpectraPanel(false);
         }},
        {"colours",
         [&] {
             window.ColorsTriggered();
             return window.findChild<CColorPanel*>();
         }},
        {"similarities",
         [&] {
             window.SimilaritiesTriggered();
             return window.findChild<CSimilaritiesPanel*>();
         }},
        {"databases",
         [&] {
             window.DatabasesTriggered();
             return window.DatabasesPanel(false);
         }},
    };
    for (const CCase& c : cases) {
        QDockWidget* pPanel = c.m_open();
        ASSERT_NE(pPanel, nullptr) << c.m_name;
        // The second pass carries the dock's fit after the window's layout.
        QApplication::processEvents();
        // Layout work is delivered through events, and the first pass can itself cause more. The
        // geometry is therefore read only after this second one.
        QApplication::processEvents();
        ASSERT_TRUE(pPanel->isVisible()) << c.m_name;
        EXPECT_FALSE(pPanel->isFloating()) << c.m_name;
        EXPECT_EQ(window.dockWidgetArea(pPanel), Qt::RightDockWidgetArea) << c.m_name;
        // Inside the window, beside the view and below the menu bar and tool bars.
        EXPECT_TRUE(window.rect().contains(pPanel->geometry())) << c.m_name;
        EXPECT_GE(pPanel->geometry().top(), window.centralWidget()->geometry().top()) << c.m_name;
        // QRect::right() is left + width - 1, so a view 600 wide that starts at 0 gives 599, and a
        // panel right beside it begins at 600 or a little further.
        EXPECT_GE(pPanel->geometry().left(), window.centralWidget()->geometry().right())
            << c.m_name;
        // Wide enough for what the contents ask and for the whole title.
        EXPECT_GE(pPanel->width(), pPanel->sizeHint().width()) << c.m_name;
        // Width alone is not enough: the title must fit in front of the buttons, so its length in
        // the panel's font is compared with the room left there.
        EXPECT_GE(TitleRoom(*pPanel),
                  pPanel->fontMetrics().horizontalAdvance(pPanel->windowTitle()))
            << c.m_name;
        // Hidden before the next case, so that the panels do not share the dock area and squeeze
        // one another.
        pPanel->hide();
        QApplication::processEvents();
    }
}

// The main window over the support directory of the build, with its help pages.
class CHelpMenuTest : public CMainWindowFixture
{
protected:
    // QUORVAT_SUPPORT_DIR is a string literal supplied by the build. The same macro forms the
    // expected page address below, so both refer to one directory.
    CHelpMenuTest() : CMainWindowFixture(QUORVAT_SUPPORT_DIR) {}
};

TEST_F(CHelpMenuTest, HelpFromTheHelpMenuShowsTheHomePage)
{
    CMainWindow& window = Window();
    // Help is taken as the last menu. The title is checked next, so a menu added after it shows up
    // as a clear failure.
    QMenu* pMenu = window.Menus().back();
    ASSERT_EQ(pMenu->title(), "&Help");
    QAction* pHelp = nullptr;
    // The entry carries the same text as its menu. The ampersand marks the keyboard shortcut and
    // is part of the text, so it has to be in the comparison.
    for (QAction* pAction : pMenu->actions())
        if (pAction->text() == "&Help")
            pHelp = pAction;
    ASSERT_NE(pHelp, nullptr);
    // Triggering the action also tests its connection to the command, which calling HelpTriggered
    // directly would leave out.
    pHelp->trigger();
    const QList<CHelpPanel*> panels = window.findChildren<CHelpPanel*>();
    ASSERT_EQ(panels.size(), 1);
    EXPECT_TRUE(panels.front()->isVisible());
    EXPECT_EQ(panels.front()->Browser()->source(),
              QUrl::fromLocalFile(QStringLiteral(QUORVAT_SUPPORT_DIR "/Quorvat_Home.html")));
    // The title comes from the HTML itself, so this holds only if the page was really loaded; the
    // source address alone would not show that.
    EXPECT_EQ(panels.front()->Browser()->documentTitle(), "Quorvat Help");
}

TEST_F(CCommandsTest, CommandsNeedingADocumentDoNothingWithoutOne)
{
    // No document is made, so the session is empty. Every command below must notice this and
    // return before it opens a dialog, because no answer is queued.
    CMainWindow& window = Window();
    window.PropertyTriggered();
    window.SpreadsheetTriggered();
    window.OutputTriggered();
    window.CalculationsTriggered();
    window.SubmitTriggered();
    window.PlotsTriggered();
    window.AppendMoleculesTriggered();
    window.SaveTriggered();
    window.SaveAsTriggered();
    window.CenterTriggered();
    EXPECT_TRUE(window.findChildren<CSpreadsheetDockWindow*>().isEmpty());
    EXPECT_TRUE(window.findChildren<CCalculationsDialog*>().isEmpty());
}

// The Edit commands and their enabling follow the widget with the focus.
class CEditFocusTest : public CCommandsTest
{
protected:
    // The window comes first because the other widgets are its children. The clipboard gets a
    // known text, so a Copy that does nothing can be told from one that replaces it.
    void SetUp() override
    {
        Window();
        m_pDocument = WaterDocument(2);
        m_pOutput = new COutputTextEdit(&Window());
        m_pOutput->setPlainText("SCF converged");
        m_pList = new CContentList(&Window());
        m_pList->addItem("benzene");
        m_pOutput->show();
        m_pList->show();
        QApplication::clipboard()->setText("on the clipboard");
    }

    // The spreadsheet window opens in a window of its own, made active.
    CSpreadsheetWidget& OpenSpreadsheet()
    {
        // Makes a new spreadsheet window on each call. The search takes the first one found, so a
        // test should call this once.
        Window().SpreadsheetTriggered();
        m_pSheet = Window().findChildren<CSpreadsheetWidget*>().front();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_pSheet->window()));
        return *m_pSheet;
    }

    // The enabled state is worked out when the Edit menu is about to open. That step is run first,
    // since the action would otherwise still show the state of an earlier focus.
    bool Enabled(A::ActionId id)
    {
        Window().EditAboutToShow();
        return Window().Action(id)->isEnabled();
    }

    CQuorDoc* m_pDocument = nullptr;
    COutputTextEdit* m_pOutput = nullptr;
    CContentList* m_pList = nullptr;
    // Null until OpenSpreadsheet() has run; SetUp makes only the other two widgets.
    CSpreadsheetWidget* m_pSheet = nullptr;
};

TEST_F(CEditFocusTest, OutputTextCopiesOnlyASelection)
{
    Focus(*m_pOutput);
    EXPECT_FALSE(Enabled(A::kCopy));
    EXPECT_FALSE(Enabled(A::kCut));
    EXPECT_FALSE(Enabled(A::kPaste));
    // Called although the action is disabled: the command itself must also leave the clipboard
    // alone when nothing is selected.
    Window().CopyTriggered();
    EXPECT_EQ(QApplication::clipboard()->text(), "on the clipboard");
    m_pOutput->selectAll();
    EXPECT_TRUE(Enabled(A::kCopy));
    Window().CopyTriggered();
    EXPECT_EQ(QApplication::clipboard()->text(), "SCF converged");
    // Paste has no output-text case: the 3-D view pastes, here nothing.
    Window().PasteTriggered();
    EXPECT_EQ(m_pOutput->toPlainText(), "SCF converged");
    EXPECT_EQ(m_pDocument->MoleculeCount(), 2);
}

TEST_F(CEditFocusTest, SpreadsheetTableCopiesAndPastesCells)
{
    QTableView* pTable = OpenSpreadsheet().Table();
    Focus(*pTable);
    // The table has the focus but no cell is selected yet, which is not enough for Copy.
    EXPECT_FALSE(Enabled(A::kCopy));
    pTable->setCurrentIndex(pTable->model()->index(1, 0));
    pTable->selectionModel()->select(pTable->model()->index(1, 0),
                                     QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(Enabled(A::kCopy));
    EXPECT_TRUE(Enabled(A::kPaste));
    EXPECT_FALSE(Enabled(A::kCut));
    Window().CopyTriggered();
    // A single cell is copied as its text followed by a line end, with no tab.
    EXPECT_EQ(QApplication::clipboard()->text(), "M0001\n");
    // Text fills the columns from the first one; fields past the last
    // column are dropped.
    m_pDocument->m_sheet.m_titles.SetRule("Mass", "=");
    // The new title becomes a column only when the models are reset. A reset drops the selection,
    // so the cell is selected again below.
    m_pDocument->ResetSpreadsheetModels();
    pTable->selectionModel()->select(pTable->model()->index(1, 0),
                                     QItemSelectionModel::ClearAndSelect);
    QApplication::clipboard()->setText("x\t2");
    Window().PasteTriggered();
    // The selected cell is in column 0, yet the first field of the text lands in column 1 of that
    // row.
    EXPECT_EQ(pTable->model()->index(1, 1).data().toString(), "x");
    EXPECT_EQ(pTable->model()->columnCount(), 3);
    // The focus decides where a paste goes: the text fills cells, and no molecule is added to the
    // document.
    EXPECT_EQ(m_pDocument->MoleculeCount(), 2);
}

TEST_F(CEditFocusTest, SpreadsheetContextMenuEndsWithTheMainWindowsProperties)
{
    QMenu menu;
    OpenSpreadsheet().FillContextMenu(menu);
    ASSERT_FALSE(menu.actions().isEmpty());
    // It is the very same action object and not a copy, so the context menu shares its state and
    // its effect with the main window's menu.
    EXPECT_EQ(menu.actions().back(), Window().Action(A::kProperties));
    EXPECT_TRUE(menu.actions()[menu.actions().size() - 2]->isSeparator());
}

TEST_F(CEditFocusTest, FragmentListPastesAndFallsToTheViewForCopy)
{
    Focus(*m_pList);
    m_pList->setCurrentRow(0);
    EXPECT_TRUE(Enabled(A::kClear));
    // The clipboard holds just the text from SetUp, and the list accepts a paste only when there
    // is a molecule to take.
    EXPECT_FALSE(Enabled(A::kPaste));
    // Copy has no fragment-list case: the 3-D view copies the focus molecule.
    Window().CopyTriggered();
    EXPECT_TRUE(CGLWorkspace::HasClipboardMolecule());
    // The copied molecule is what turns Paste on; the focus and the current row have not changed
    // since the check above.
    EXPECT_TRUE(Enabled(A::kPaste));
    // The list pastes into its attachment point; without one it adds nothing
    // but still reports the paste.
    QSignalSpy pasted(m_pList, &CContentList::pastedItems);
    Window().PasteTriggered();
    EXPECT_EQ(pasted.count(), 1);
    // Still the three atoms of water, so the paste that was reported attached nothing to the focus
    // molecule.
    EXPECT_EQ(m_pDocument->GetFocus()->NumberOfAtoms(), 3);
    // A molecule is on the clipboard and a row is current, so the read-only flag alone now
    // switches both commands off.
    m_pList->m_readOnly = true;
    EXPECT_FALSE(Enabled(A::kPaste));
    EXPECT_FALSE(Enabled(A::kClear));
}

TEST_F(CEditFocusTest, NothingIsEnabledWithoutADocument)
{
    // Focus and selection are set up as in the output text test, where they enable Copy. The
    // missing document is then the one reason left for it to be disabled.
    Focus(*m_pOutput);
    m_pOutput->selectAll();
    CloseAllDiscarding(m_session);
    for (A::ActionId id : {A::kCut, A::kCopy, A::kPaste, A::kClear}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(Enabled(id));
    }
}

} // namespace
