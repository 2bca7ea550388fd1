/*
 * Runs a real main window against documents, settings and events that the tests prepare, and
 * compares its actions, menus, timers, status bar, panels and stored geometry with fixed
 * expectations. A test gets the window through Window(), often fills the session with water
 * documents, then triggers an action, sends a key, calls a slot or posts a numbered event, and
 * runs the event loop before looking at the result. The window, the documents and the tests share
 * the session, the preferences, the settings stores and the two name indexes. What is put there
 * before the first Window() call therefore acts on the start, while a later change shows only
 * after the matching update call or event. Where a message box is expected, its answer has to be
 * queued before the call or event loop that raises it.
 */
#include "gui/window/MainWindow.h"

#include "MainWindowFixture.h"
#include "NameIndexFiles.h"
#include "core/compute/MinLibrary.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/ToolModes.h"
#include "core/molecule/Molecule.h"
#include "core/molecule/NameLookup.h"
#include "core/records/Card.h"
#include "core/storage/DebugLog.h"
#include "core/storage/Preferences.h"
#include "core/storage/SettingsStore.h"
#include "core/storage/Stream.h"
#include "gui/builderpanel/BuildPanel.h"
#include "gui/calc/JobStatusEvent.h"
#include "gui/calc/MonitorWindow.h"
#include "gui/calc/OutputDockWindow.h"
#include "gui/calc/OutputTextEdit.h"
#include "gui/calc/SubmitQuorvat.h"
#include "gui/common/NameDatabase.h"
#include "gui/databases/DatabasesPanel.h"
#include "gui/databases/SimilaritiesPanel.h"
#include "gui/databases/StandardNamesDialog.h"
#include "gui/dialogs/HelpPanel.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/preferences/ColorPanel.h"
#include "gui/properties/PropertyPanel.h"
#include "gui/properties/SpectraPanel.h"
#include "gui/surfaces/SurfacesPanel.h"
#include "gui/view/GLWorkspace.h"
#include "gui/window/StatusBar.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace {

// Shorthands for the state of one action. They read the action as it stands and refresh nothing,
// so a test that changed a document or a mode must call UpdateMenus() first. Through Window() they
// also make the window if it does not exist yet.
class CMainWindowTest : public CMainWindowFixture
{
protected:
    bool Enabled(CMainWindow::ActionId id) { return Window().Action(id)->isEnabled(); }
    bool Checked(CMainWindow::ActionId id) { return Window().Action(id)->isChecked(); }
};

using A = CMainWindow;

// Nothing is stored before the window is made, so each value here is what the start chooses for
// itself. A changed default belongs in this test as well as in the code that sets it.
TEST_F(CMainWindowTest, FirstStartUsesTheDefaults)
{
    CMainWindow& window = Window();
    EXPECT_EQ(window.pos(), QPoint(20, 20));
    EXPECT_EQ(window.size(), QSize(1024, 768));
    EXPECT_EQ(window.windowTitle(), "Quorvat Verdant Graphical User Interface");
    for (QToolBar* pToolBar : window.CommandToolBars()) {
        EXPECT_EQ(window.toolBarArea(pToolBar), Qt::TopToolBarArea);
        EXPECT_EQ(pToolBar->iconSize(), QSize(24, 24));
    }
    EXPECT_TRUE(window.AnimateTimer()->isActive());
    // 33 ms is 1000 / 30 rounded down, which fits the default animation rate of 30 that the
    // settings-warning test reads from the preferences. The job monitor ticks far more slowly,
    // every 3 seconds.
    EXPECT_EQ(window.AnimateTimer()->interval(), 33);
    EXPECT_TRUE(window.JobMonitorTimer()->isActive());
    EXPECT_EQ(window.JobMonitorTimer()->interval(), 3000);
    // No support directory is passed to the fixture, so the program looks in m_bundle, and the
    // default library path has to start there.
    EXPECT_EQ(GetPreferences().m_customLibrary,
              m_bundle.Path() + "/Contents/Resources/Databases/Library/ligands.quorvat");
    EXPECT_EQ(GetPreferences().m_webApplication, "firefox");
    EXPECT_EQ(GetPreferences().m_documentViewer, "xpdf");

    // The window is not shown in this test, so isVisible() would be false for every child.
    // isVisibleTo() asks whether the panel would appear once the window does.
    EXPECT_FALSE(window.BuildPanel()->isVisibleTo(&window));
    EXPECT_EQ(window.dockWidgetArea(window.BuildPanel()), Qt::RightDockWidgetArea);
    QToolBar* pAnimate = window.AnimateToolBar();
    EXPECT_EQ(pAnimate->windowTitle(), "&Animate ToolBar");
    EXPECT_EQ(window.toolBarArea(pAnimate), Qt::BottomToolBarArea);
    EXPECT_FALSE(pAnimate->isMovable());
    EXPECT_FALSE(pAnimate->isFloatable());
    EXPECT_FALSE(pAnimate->toggleViewAction()->isEnabled());
    // Two functions that differ only in their first letter: Qt's own accessor and the window's
    // typed one. Both must give the same object, or messages would go to a bar nobody sees.
    EXPECT_EQ(window.statusBar(), window.StatusBar());
    EXPECT_EQ(window.statusBar()->currentMessage(), "Initial Message");
}

// The start reads the stored values, corrects them and writes them back. The memory limit of 100
// is raised to 256, and the second /db/a is dropped from the list while the order of the first
// occurrences stays.
TEST_F(CMainWindowTest, StartCorrectsTheStoredJobLimitsAndDirectoryLists)
{
    {
        // The braces end this QSettings before the window is made; its destructor writes out
        // pending changes, so the start finds them.
        QSettings settings("korvell", "Quorvat");
        settings.setValue("JobMaxMemoryMB", "100");
        settings.setValue("QCDPaths2", "/db/a|/db/b|/db/a");
    }
    Window();
    QSettings settings("korvell", "Quorvat");
    EXPECT_EQ(settings.value("JobMaxMemoryMB").toString(), "256");
    EXPECT_EQ(settings.value("QCDPaths2").toString(), "/db/a|/db/b");
    // A QSettings without arguments opens the store named by the organisation and application
    // names that the fixture sets, which is a different one from the store opened by name above.
    EXPECT_FALSE(QSettings().contains("QCDPaths2")); // the default store keeps geometry only
}

// Two unrelated problems, a number that cannot be read and a bad directory entry, must end up in a
// single box with one line each. A start that asked once per problem would fail the count below.
TEST_F(CMainWindowTest, StartShowsTheSettingsProblemsInOneWarning)
{
    {
        QSettings settings("korvell", "Quorvat");
        settings.setValue("Governor", "fast");
        settings.setValue("ReactionPaths2", "/r|r2");
    }
    // The warning comes up while the window is being constructed, so its answer has to be waiting
    // before Window() is called.
    CQueuedAnswers answers;
    answers.Queue("OK");
    Window();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text,
              "Settings whose stored values could not be read keep their defaults: Governor\n"
              "Directory list \"ReactionPaths2\" has an invalid entry: r2\n");
    EXPECT_EQ(GetPreferences().m_animationRate, 30);
    EXPECT_EQ(GetPreferences().m_reactionPaths, "/r");
    // The bad entry is left out of the preferences in memory, but the stored list keeps its text.
    // This differs from a duplicate entry, which the start also removes from the store.
    EXPECT_EQ(QSettings("korvell", "Quorvat").value("ReactionPaths2").toString(), "/r|r2");
}

TEST_F(CMainWindowTest, ActionsCarryTheirTextsShortcutsAndTips)
{
    CMainWindow& window = Window();
    // Holds each action's address once. If two ids led to the same action the set would stay
    // smaller than the number of ids, so a size of 70 shows both the count and that no action is
    // shared.
    std::set<QAction*> distinct;
    int shortcuts = 0;
    for (int i = 0; i < A::kActionCount; ++i) {
        QAction* pAction = window.Action(static_cast<A::ActionId>(i));
        ASSERT_NE(pAction, nullptr) << i;
        distinct.insert(pAction);
        shortcuts += pAction->shortcut().isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(distinct.size(), 70u);
    EXPECT_EQ(shortcuts, 9);

    struct CCase
    {
        A::ActionId m_id;
        const char* m_text;
        const char* m_key;
        const char* m_tip;
        bool m_checkable;
    };
    const CCase cases[] = {
        {A::kNew, "&New", "Ctrl+N", "Create a new document", false},
        {A::kClose, "&Close", "Ctrl+W", "Close the active document", false},
        {A::kUndo, "&Undo", "Ctrl+Z", "Undo the last action.", false},
        {A::kPaste, "&Paste", "Ctrl+V", "Insert clipboard contents.", false},
        {A::kHydrogenBonds, "Hydrogen &Bonds", "", "Show of hide hydrogen bonds.", true},
        {A::kPreferences, "&Preferences", "", "Display and modify program prefereces.", false},
        {A::kDefineCFD, "D&efine CFD", "", "Select three atoms.", true},
        {A::kLowerGL, "Lower &GL", "", "Lower the Main GL Window.", false},
    };
    for (const CCase& c : cases) {
        QAction* pAction = window.Action(c.m_id);
        EXPECT_EQ(pAction->text(), c.m_text);
        // An empty text gives an empty key sequence, which equals the shortcut of an action that
        // has none. The same comparison therefore covers both kinds of rows.
        EXPECT_EQ(pAction->shortcut(), QKeySequence(c.m_key)) << c.m_text;
        EXPECT_EQ(pAction->statusTip(), c.m_tip);
        EXPECT_EQ(pAction->isCheckable(), c.m_checkable) << c.m_text;
    }
    EXPECT_FALSE(window.Action(A::kView)->icon().isNull());
    EXPECT_EQ(window.ModelGroup()->actions().size(), 7);
}

TEST_F(CMainWindowTest, MenusHoldTheirActionsInOrder)
{
    CMainWindow& window = Window();
    QStringList titles;
    for (QMenu* pMenu : window.Menus())
        titles << pMenu->title();
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&Model", "&Geometry", "&Build", "&Setup",
                                   "&Display", "Se&arch", "&Options", "&Help"}));

    // Flattens a menu to its texts, with ";" for a separator, so that one list comparison checks
    // entries, order and grouping together. The access-key marks stay in and are compared too.
    const auto menuTexts = [](QMenu* pMenu) {
        QStringList texts;
        for (QAction* pAction : pMenu->actions())
            texts << (pAction->isSeparator() ? ";" : pAction->text());
        return texts;
    };
    // Menus() is indexed in the order of the titles checked above: 2 is Model, 3 Geometry, 5
    // Setup, 6 Display, 7 Search, 8 Options and 9 Help. A menu inserted in the middle shifts the
    // indexes used here and in the other tests.
    EXPECT_EQ(menuTexts(window.Menus()[5]),
              QStringList({"&Calculations...", "S&urfaces", ";", "&Submit"}));
    // The two adjacent literals join to the single entry "Spec&tra".
    EXPECT_EQ(menuTexts(window.Menus()[6]), QStringList({"&Output", ";", "&Properties", "S&urfaces",
                                                         "Spe"
                                                         "c&tra",
                                                         ";", "&Spreadsheet", "P&lots..."}));
    EXPECT_EQ(
        menuTexts(window.Menus()[8]),
        QStringList({"&Preferences", "&Colors", "&Monitor", "&About...", ";", "Model Kit",
                     "&File Toolbar", "&Build Toolbar", "&Geometry Toolbar", "S&earch Toolbar"}));

    // The shipped help pages are reached from the last menu.
    EXPECT_EQ(menuTexts(window.Menus()[9]), QStringList({"&Help", "&About..."}));
    // A menu can be in Menus() without having been put into the menu bar, so the bar itself is
    // asked as well.
    EXPECT_TRUE(window.menuBar()->actions().contains(window.Menus()[9]->menuAction()));

    EXPECT_EQ(menuTexts(window.Menus()[2]),
              QStringList({"&Wire", "Ba&ll and Wire", "&Tube", "Ball and Spo&ke", "Spa&ce Filling",
                           "Li&ne", "&Hide", ";", "&Global Model", "C&oupled", ";", "H&ydrogens",
                           "L&abels", "R&ibbons", "Hydrogen &Bonds", "CFD's", ";",
                           "&Configure..."}));
    EXPECT_EQ(menuTexts(window.Menus()[3]),
              QStringList({"Measure &Distance", "Measure &Angle", "Measure D&ihedral", ";",
                           "&Freeze Center", "Set &Torsions", "Set Si&milarity Centers", ";",
                           "&Constrain Distance", "Co&nstrain Angle", "Con&strain Dihedral", ";",
                           "Define P&oint", "Define P&lane", "D&efine CFD", ";", "Ali&gn"}));
    EXPECT_EQ(menuTexts(window.Menus()[7]),
              QStringList({"&Databases", "&Ligands", "Transition &States", "&Tautomers", ";",
                           "S&imilarities..."}));

    // Every action but the one that lowers the GL window has its place.
    for (int i = 0; i < A::kActionCount; ++i) {
        const auto id = static_cast<A::ActionId>(i);
        // associatedObjects() lists the menus, bars and other objects an action was added to.
        // Comparing its emptiness with the id test checks both directions: the GL action must have
        // no place, and each other action must have at least one.
        EXPECT_EQ(window.Action(id)->associatedObjects().isEmpty(), id == A::kLowerGL)
            << window.Action(id)->text().toStdString();
    }
}

// The tools that once had no place are reached from their menus.
TEST_F(CMainWindowTest, ToolsWithoutAButtonWorkFromTheirMenus)
{
    // The document exists before the menus are updated, so that the tools needing a focus molecule
    // are enabled when they are triggered.
    CMolecule* pFocus = WaterDocument(1)->GetFocus();
    CMainWindow& window = Window();
    window.UpdateMenus();
    // Triggers an action only after checking that its menu holds it and that it is enabled, so a
    // missing or disabled entry is reported as such and not as a mode that failed to change. A
    // failed ASSERT ends only this lambda; the test itself goes on with its next statement.
    const auto fromMenu = [&](int menu, A::ActionId id) {
        QAction* pAction = window.Action(id);
        ASSERT_TRUE(window.Menus()[static_cast<size_t>(menu)]->actions().contains(pAction))
            << pAction->text().toStdString();
        ASSERT_TRUE(pAction->isEnabled()) << pAction->text().toStdString();
        pAction->trigger();
        QCoreApplication::processEvents();
    };
    const struct
    {
        int m_menu;
        A::ActionId m_id;
        ToolMode m_mode;
    } tools[] = {
        {3, A::kSimilarity, MODE_SIMILARITY},
        {3, A::kDefineCFD, MODE_DEFINE_CFD},
        {7, A::kLigands, MODE_LIGANDS},
    };
    for (const auto& tool : tools) {
        fromMenu(tool.m_menu, tool.m_id);
        EXPECT_EQ(pFocus->GetMode(), tool.m_mode) << tool.m_id;
        // Choosing a tool sets the molecule's mode; the tick is compared only after the menus have
        // been brought up to date with it.
        window.UpdateMenus();
        EXPECT_TRUE(Checked(tool.m_id)) << tool.m_id;
    }
    constexpr uint32_t kFeaturesShownHi = 0x400000;
    // The bit lies in the second of the two display words, hence the zero mask for the first. Only
    // the change is tested, so the test does not depend on whether features are shown at the
    // start.
    const bool featuresShown = pFocus->TestModelBits(0, kFeaturesShownHi) != 0;
    fromMenu(2, A::kCFD);
    EXPECT_NE(pFocus->TestModelBits(0, kFeaturesShownHi) != 0, featuresShown);

    // A panel embedded in a hidden window never counts as visible, so the window has to be on the
    // screen before isVisible() below can mean anything.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    fromMenu(7, A::kSimilarities);
    auto* pPanel = window.findChild<CSimilaritiesPanel*>();
    ASSERT_NE(pPanel, nullptr);
    EXPECT_TRUE(pPanel->isVisible());
    pPanel->close();
}

// Distinct colours of an image, transparency included.
int ColourCount(const QImage& image)
{
    // One fixed format makes the pixel values comparable whatever format the image came in. They
    // include the alpha, so the same red at two opacities counts as two colours.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    std::set<QRgb> colours;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            colours.insert(argb.pixel(x, y));
    return static_cast<int>(colours.size());
}

TEST_F(CMainWindowTest, ActionImagesAreDistinctPicturesAtEveryToolbarSize)
{
    CMainWindow& window = Window();
    int withIcons = 0;
    for (int size : {16, 24, 32}) {
        // A new map for each size: pictures are compared only with others of their own size,
        // because images of different sizes could never be equal.
        std::map<QByteArray, QString> seen; // the pixels of each image and whose they are
        for (int i = 0; i < A::kActionCount; ++i) {
            QAction* pAction = window.Action(static_cast<A::ActionId>(i));
            if (pAction->icon().isNull())
                continue;
            // Counts in the 16-pixel pass only. Counting in all three passes would give 84 for 28
            // icons.
            withIcons += size == 16 ? 1 : 0;
            const QString text = pAction->text();
            // Each size is drawn for itself, never scaled from another.
            EXPECT_TRUE(pAction->icon().availableSizes().contains(QSize(size, size)))
                << text.toStdString() << " " << size;
            const QImage image = pAction->icon()
                                     .pixmap(QSize(size, size))
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(image.size(), QSize(size, size)) << text.toStdString();
            // A plain square with a frame on a clear ground has three colours.
            EXPECT_GE(ColourCount(image), 8) << text.toStdString() << " " << size;
            // The image was converted to four bytes a pixel, so a row needs no padding and the
            // bytes are the picture alone, for example 16 x 16 x 4 = 1024 of them. QByteArray
            // copies them, so the key outlives the image.
            const QByteArray pixels(reinterpret_cast<const char*>(image.constBits()),
                                    static_cast<int>(image.sizeInBytes()));
            // emplace() leaves an existing entry alone and returns it. On a clash, therefore, the
            // message can name the action that had the picture first.
            const auto [it, added] = seen.emplace(pixels, text);
            EXPECT_TRUE(added) << text.toStdString() << " looks like " << it->second.toStdString()
                               << " at " << size;
        }
    }
    // Every command of the four tool bars has its picture, and so do the
    // tools offered only in the menus.
    EXPECT_EQ(withIcons, 28);
}

TEST_F(CMainWindowTest, ToolbarButtonsShowTheirActionsTextAsTip)
{
    CMainWindow& window = Window();
    int buttons = 0;
    for (QToolBar* pToolBar : window.CommandToolBars()) {
        for (QAction* pAction : pToolBar->actions()) {
            if (pAction->isSeparator())
                continue;
            // A tool bar makes its own button for a plain action, and the tip belongs to that
            // button. A null here means that the action is not shown as a QToolButton.
            auto* pButton = qobject_cast<QToolButton*>(pToolBar->widgetForAction(pAction));
            ASSERT_NE(pButton, nullptr) << pAction->text().toStdString();
            // The text as the menus show it, without the access-key marks and dots.
            const QString shown =
                pAction->text().remove(QLatin1Char('&')).remove(QLatin1String("..."));
            EXPECT_EQ(pButton->toolTip(), shown);
            ++buttons;
        }
    }
    // One term for each tool bar; separators were skipped, and the sum of 24 is what is compared.
    EXPECT_EQ(buttons, 4 + 6 + 11 + 3);
}

// Without a document, the commands that stay usable are those that make or open one, concern the
// program or its printing, or open a window of their own. The others listed must be disabled.
TEST_F(CMainWindowTest, MenusWithoutADocumentEnableOnlyTheAlwaysSet)
{
    Window().UpdateMenus();
    for (A::ActionId id :
         {A::kNew, A::kOpen, A::kPrint, A::kPrintSetup, A::kExit, A::kSimilarities, A::kDatabases,
          A::kPreferences, A::kColors, A::kMonitor, A::kLowerGL, A::kHelp, A::kAbout})
        EXPECT_TRUE(Enabled(id)) << id;
    for (A::ActionId id : {A::kClose, A::kSave, A::kSaveAs, A::kUndo, A::kCut, A::kCopy, A::kPaste,
                           A::kClear, A::kWire, A::kConfigure, A::kView, A::kAdd, A::kDistance,
                           A::kCalculations, A::kSubmit, A::kReaction})
        EXPECT_FALSE(Enabled(id)) << id;
    // Ticks show a document's mode, its display or an open panel. With neither a document nor a
    // panel, none may remain.
    for (int i = 0; i < A::kActionCount; ++i)
        EXPECT_FALSE(Checked(static_cast<A::ActionId>(i))) << i;
}

// Read-only blocks the commands that would change or submit the document, but not those that look
// at it. Measuring a distance stays enabled while constraining an angle does not, and Save As
// stays while Save does not.
TEST_F(CMainWindowTest, MenusOfAReadOnlyDocumentWithAFocusMolecule)
{
    CQuorDoc* pDocument = WaterDocument(1);
    // The flag is set directly on the document, which tells nobody, so the menus are right only
    // after the UpdateMenus() that follows.
    pDocument->m_readOnly = 1;
    Window().UpdateMenus();
    for (A::ActionId id :
         {A::kClose, A::kSaveAs, A::kView, A::kDistance, A::kAngle, A::kDihedral, A::kWire,
          A::kHide, A::kCFD, A::kConfigure, A::kCalculations, A::kOutput, A::kProperties,
          A::kSpectra, A::kSurfaces, A::kSpreadsheet, A::kPlots, A::kCopy})
        EXPECT_TRUE(Enabled(id)) << id;
    for (A::ActionId id : {A::kSave,      A::kNewMolecule, A::kDeleteMolecule, A::kAppendMolecules,
                           A::kUndo,      A::kCenter,      A::kClear,          A::kSubmit,
                           A::kCut,       A::kAdd,         A::kDelete,         A::kBond,
                           A::kBreak,     A::kMinimize,    A::kFreeze,         A::kConstrainAngle,
                           A::kDefineCFD, A::kAlign,       A::kLigands,        A::kReaction,
                           A::kTautomers})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Checked(A::kView));
    // The builder panel may still be opened for a read-only document, even though the Add tool is
    // disabled.
    EXPECT_TRUE(Window().BuildPanel()->toggleViewAction()->isEnabled());
}

// A mode consists of two 32-bit words, and a tool is ticked only when both match exactly. The row
// {0, 1} ticks Define CFD, but {1, 1} ticks nothing although it contains the same second word, so
// a test for single bits would fail here.
TEST_F(CMainWindowTest, ToolChecksFollowTheExactModeWord)
{
    CMolecule* pFocus = WaterDocument(1)->GetFocus();
    struct CCase
    {
        uint32_t m_lo;
        uint32_t m_hi;
        std::vector<A::ActionId> m_checked;
    };
    const CCase cases[] = {
        {0x10, 0, {A::kDatabases}},    {0, 1, {A::kDefineCFD}},   {1, 1, {}},
        {0x800000, 0, {A::kReaction}}, {0x2000000, 0, {A::kAdd}},
    };
    const std::vector<A::ActionId> modeActions = {A::kView,
                                                  A::kAdd,
                                                  A::kDelete,
                                                  A::kBond,
                                                  A::kBreak,
                                                  A::kMinimize,
                                                  A::kDistance,
                                                  A::kAngle,
                                                  A::kDihedral,
                                                  A::kFreeze,
                                                  A::kConformer,
                                                  A::kSimilarity,
                                                  A::kConstrainDistance,
                                                  A::kConstrainAngle,
                                                  A::kConstrainDihedral,
                                                  A::kDefinePoint,
                                                  A::kDefinePlane,
                                                  A::kDefineCFD,
                                                  A::kAlign,
                                                  A::kDatabases,
                                                  A::kLigands,
                                                  A::kReaction,
                                                  A::kTautomers};
    for (const CCase& c : cases) {
        pFocus->SetMode(c.m_lo, c.m_hi);
        Window().UpdateMenus();
        for (A::ActionId id : modeActions) {
            // Each action in the list is compared for each mode, so a tick that should not be
            // there fails just as a missing one does.
            const bool expected =
                std::find(c.m_checked.begin(), c.m_checked.end(), id) != c.m_checked.end();
            EXPECT_EQ(Checked(id), expected) << std::hex << c.m_lo << " " << c.m_hi << " " << id;
        }
    }
}

TEST_F(CMainWindowTest, ModelChecksFollowTheDisplayWord)
{
    CMolecule* pFocus = WaterDocument(1)->GetFocus();
    // Two bits are set, yet only one entry of the group can be ticked: with 0x1 and 0x4 together
    // it is Tube and not Wire.
    pFocus->SetModel(0x1 | 0x4, 0);
    Window().UpdateMenus();
    EXPECT_TRUE(Checked(A::kTube));
    EXPECT_FALSE(Checked(A::kWire));
    pFocus->SetModel(0x10, 0);
    Window().UpdateMenus();
    EXPECT_TRUE(Checked(A::kSpaceFilling));
    EXPECT_FALSE(Checked(A::kTube));
    pFocus->SetModel(0, 0);
    Window().UpdateMenus();
    // A display word of zero must also take away the last tick; otherwise Space Filling from the
    // step before would stay marked.
    EXPECT_EQ(Window().ModelGroup()->checkedAction(), nullptr);
}

TEST_F(CMainWindowTest, ToolbarStyleChoosesAreaButtonsAndIconSize)
{
    CMainWindow& window = Window();
    struct CCase
    {
        int m_style;
        Qt::ToolBarArea m_area;
        Qt::ToolButtonStyle m_buttons;
        int m_iconSize;
    };
    // An icon size of -1 marks the row that shows text only and has no icon size to check. Style 7
    // gives the 24 pixels that the first start has as well.
    const CCase cases[] = {
        {0, Qt::LeftToolBarArea, Qt::ToolButtonTextOnly, -1},
        {1, Qt::TopToolBarArea, Qt::ToolButtonIconOnly, 16},
        {3, Qt::TopToolBarArea, Qt::ToolButtonIconOnly, 32},
        {7, Qt::TopToolBarArea, Qt::ToolButtonIconOnly, 24},
    };
    for (const CCase& c : cases) {
        GetPreferences().m_toolbarStyle = c.m_style;
        window.UpdateToolbarStyle();
        for (QToolBar* pToolBar : window.CommandToolBars()) {
            EXPECT_EQ(window.toolBarArea(pToolBar), c.m_area) << c.m_style;
            EXPECT_EQ(pToolBar->toolButtonStyle(), c.m_buttons) << c.m_style;
            if (c.m_iconSize > 0) {
                EXPECT_EQ(pToolBar->iconSize(), QSize(c.m_iconSize, c.m_iconSize));
            }
        }
    }
}

// The first entry for printing depends on which widget has the focus when the File menu is about
// to open. The signal is emitted by hand, so the menu need not really open, and its handler
// renames the action.
TEST_F(CMainWindowTest, FileMenuNamesPrintOutputForAnOutputView)
{
    CMainWindow& window = Window();
    window.show();
    COutputTextEdit output;
    output.show();
    QApplication::setActiveWindow(&output);
    output.setFocus();
    QApplication::processEvents();
    // Stops the test if the platform did not hand over the focus, because the text would then be
    // decided by another widget.
    ASSERT_EQ(QApplication::focusWidget(), &output);
    emit window.Menus()[0]->aboutToShow();
    EXPECT_EQ(window.Action(A::kPrint)->text(), "&Print Output...");
    // Hides the output view and gives the focus to the GL view, so that the second emission has to
    // restore the ordinary text and not merely leave the last one.
    output.hide();
    QApplication::setActiveWindow(&window);
    window.GLWorkspace()->setFocus();
    QApplication::processEvents();
    emit window.Menus()[0]->aboutToShow();
    EXPECT_EQ(window.Action(A::kPrint)->text(), "&Print...");
}

TEST_F(CMainWindowTest, NameIndexEventRefreshesAnExistingDatabasesPanel)
{
    CMainWindow& window = Window();
    // The loaders of the start post 1008 too; let them finish first.
    MoleculeNameIndex().Shutdown();
    ReactionNameIndex().Shutdown();
    QApplication::processEvents();
    CDatabasesPanel* pPanel = window.DatabasesPanel(true);
    // Read after the panel has been obtained and the old events are used up, so that only the
    // event posted next can raise it.
    const int before = pPanel->UpdateCount();
    // Posted events belong to Qt, which deletes them after delivery, so they must be made with
    // new.
    QCoreApplication::postEvent(&window, new QEvent(QEvent::Type(1008)));
    QApplication::processEvents();
    EXPECT_EQ(pPanel->UpdateCount(), before + 1);
}

// A load posts one event at its start and one at its end. Each load therefore adds two updates to
// the panel: the count is before + 2 after Start() and before + 4 after Reload().
TEST_F(CMainWindowTest, ANameIndexLoadTellsTheWindowAtItsStartAndEndAndShowsItsMessages)
{
    CMainWindow& window = Window();
    MoleculeNameIndex().Shutdown();
    ReactionNameIndex().Shutdown();
    QApplication::processEvents();
    CDatabasesPanel* pPanel = window.DatabasesPanel(true);
    // An index file of another version: its message waits for the window.
    CTempDir database;
    {
        // The file holds a single record, written by hand. The close is checked, so a failed write
        // stops the test here and does not show up later as a missing message.
        CStream index;
        ASSERT_TRUE(index.OpenFile(database / "old.qvindex", "w"));
        CCard card;
        card.BeginRecord(0xBD000312);
        card.PutString("old");
        ASSERT_TRUE(card.WriteRecord(&index));
        ASSERT_TRUE(index.CloseChecked());
    }
    CQueuedAnswers answers;
    answers.Queue("OK");
    const int before = pPanel->UpdateCount();
    MoleculeNameIndex().Start(database.Path());
    // Waits for the loader only. What it posted stays in the queue until processEvents(), and that
    // is when the panel is updated and the message box appears.
    ASSERT_TRUE(MoleculeNameIndex().Wait());
    QApplication::processEvents();
    EXPECT_EQ(pPanel->UpdateCount(), before + 2);
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_NE(answers.Asked()[0].m_text.find("is a version 2 file."), std::string::npos);
    MoleculeNameIndex().Reload(database.Path());
    ASSERT_TRUE(MoleculeNameIndex().Wait());
    // The reload meets the same file and raises its message again. The second answer is queued
    // after the loader has ended but before the events are processed, which is early enough.
    answers.Queue("OK");
    QApplication::processEvents();
    EXPECT_EQ(pPanel->UpdateCount(), before + 4);
    MoleculeNameIndex().Shutdown();
}

// The window registers the look-up at its start and must take it back when it is destroyed, or the
// program would keep a pointer to an object whose owner is gone.
TEST_F(CMainWindowTest, TheMolecularIndexIsTheNameLookupWhileTheWindowLives)
{
    // Clears what an earlier test may have registered, so that the pointer found below can come
    // only from this window.
    RegisterNameLookup(nullptr);
    Window();
    const CNameLookup* pLookup = RegisteredNameLookup();
    ASSERT_NE(pLookup, nullptr);
    // Ends the loads begun by the window's start and uses up their events, so that the answers
    // come from the index built here.
    MoleculeNameIndex().Shutdown();
    ReactionNameIndex().Shutdown();
    QApplication::processEvents();
    // Water in a molecular index of the test's own: the look-up finds it.
    CTempDir database;
    CMolecule water("water", "water");
    // ReadSmiles() returns an error text, and an empty one means success.
    ASSERT_EQ(water.ReadSmiles("O", ""), "");
    CNameIndexFiles files(database.Path(), "water");
    CIndexFixtureFields fields;
    // The registry number is held as one integer without its hyphens: 7732-18-5 becomes 7732185.
    fields.m_cas = 7732185;
    ASSERT_TRUE(files.Add(water, fields) && files.Close());
    MoleculeNameIndex().Start(database.Path());
    ASSERT_TRUE(MoleculeNameIndex().Wait());
    QApplication::processEvents();
    std::string smiles;
    // The look-up is asked with the SMILES that the molecule itself produces, not with the text it
    // was read from.
    ASSERT_EQ(water.GetSmiles(smiles), 0);
    std::string name;
    uint32_t cas = 0;
    EXPECT_TRUE(pLookup->LookupName(smiles, name, cas));
    EXPECT_EQ(name, "water");
    EXPECT_EQ(cas, 7732185u);
    m_pWindow.reset();
    EXPECT_EQ(RegisteredNameLookup(), nullptr);
}

// Five events are posted but only two boxes may appear. A plain event with the number 1009 carries
// no box, a job status with an empty text has nothing to say, and a plain event with the number
// 1012 is no JobStatusEvent. The handlers must therefore look at more than the number of an event.
TEST_F(CMainWindowTest, MessageAndJobStatusEventsShowTheirBoxes)
{
    CMainWindow& window = Window();
    CQueuedAnswers answers;
    CMsgBox box;
    box.Add(0, "from a worker", "", 0);
    QCoreApplication::postEvent(&window, new CMsgEvent(1009, box));
    QCoreApplication::postEvent(&window, new QEvent(QEvent::Type(1009)));
    QCoreApplication::postEvent(&window, new JobStatusEvent("Job \"a\" has started.", "more"));
    QCoreApplication::postEvent(&window, new JobStatusEvent("", "nothing"));
    QCoreApplication::postEvent(&window, new QEvent(QEvent::Type(1012)));
    answers.Queue("OK");
    answers.Queue("OK");
    QApplication::processEvents();
    ASSERT_EQ(answers.Asked().size(), 2u);
    // rfind() with position 0 can match only at the beginning, so this is a "starts with" test
    // that allows more text after the message.
    EXPECT_EQ(answers.Asked()[0].m_text.rfind("from a worker", 0), 0u);
    EXPECT_EQ(answers.Asked()[1].m_text, "Job \"a\" has started.");
    EXPECT_EQ(answers.Asked()[1].m_informativeText, "more");
}

TEST_F(CMainWindowTest, SubmitEventsAreLoggedAndLaunchNothingWithoutTheHelper)
{
    const std::string logPath = m_bundle.Path() + "/debug.log";
    CMemorySettingsStore store;
    store.SetValue("VEZevurerDebug", logPath);
    // The log is opened before the window handles any event, so that both submission events can be
    // written to it.
    OpenDebugLog(store);
    CMainWindow& window = Window();
    CQuorDoc* pDocument = WaterDocument(1);
    // A mode other than the view is set so that the last check can tell whether the launch, which
    // has no helper to run, left the tool alone.
    pDocument->GetFocus()->SetMode(0x80, 0);
    // The submission's save asks where to save the untitled document: cancelled.
    CQueuedAnswers answers;
    answers.Queue("reject");
    QCoreApplication::postEvent(&window, new QEvent(QEvent::Type(1014)));
    QCoreApplication::postEvent(&window, new QEvent(QEvent::Type(1015)));
    QApplication::processEvents();
    EXPECT_EQ(answers.Asked().size(), 1u);
    std::ifstream log(logPath);
    std::stringstream text;
    text << log.rdbuf();
    // When the log already went to another test's file, this one stays empty and the checks below
    // have nothing to read, so the test is skipped and not failed.
    if (text.str().empty())
        GTEST_SKIP() << "the debug log was opened by an earlier test";
    EXPECT_NE(text.str().find("CMainWindow::event: handling QV_USER_EVENT_SUBMITSAVE"),
              std::string::npos);
    EXPECT_NE(text.str().find("CMainWindow::event: handling QV_USER_EVENT_SUBMITLAUNCH"),
              std::string::npos);
    EXPECT_EQ(pDocument->GetFocus()->GetMode(), 0x80u);
}

// A successful launch makes the document read-only and in use, switches the tool to the view and
// reports the start of the job. A refused one reports the error and must not touch the tool.
TEST_F(CMainWindowTest, SubmitLaunchLocksTheDocumentAndSwitchesToViewOnlyOnSuccess)
{
    CTempDir submitDirectory;
    {
        std::ofstream helper(submitDirectory.Path() + "/qv_submit");
        helper << "#!/bin/sh\nexec cat > /dev/null\n";
    }
    // A file made by a stream is not executable, so the owner's execute permission has to be added
    // before the launch.
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(submitDirectory.Path() + "/qv_submit"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    CEnvironmentGuard submit("QUOR_SUBMIT", submitDirectory.Path().c_str());
    CMainWindow& window = Window();
    const std::string path = m_bundle / "job.quorvat";
    // The document comes from a file on disk, so it has a path and the launch need not ask for
    // one. The job's name in the message below is the stem of this file.
    WriteDocument(path, DocumentForm::Compound, {{"M0001"}});
    ASSERT_TRUE(m_session.OpenFile(path));
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    // A tool other than the view is chosen so that the switch to the view can be seen.
    pDocument->GetFocus()->SetMode(MODE_DISTANCE, 0);
    CQueuedAnswers answers;
    answers.Queue("OK");
    QCoreApplication::postEvent(&window, new QEvent(QEvent::Type(1015)));
    // The launch posts the job-status event, which the next round shows.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(pDocument->m_readOnly, 1);
    EXPECT_TRUE(pDocument->m_inUse);
    EXPECT_EQ(pDocument->GetFocus()->GetMode(), MODE_VIEW);
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "Job \"job\" has started.");

    // A second launch meets the first one's marker: it is refused and the
    // tool stays.
    pDocument->GetFocus()->SetMode(MODE_DISTANCE, 0);
    answers.Queue("OK");
    QCoreApplication::postEvent(&window, new QEvent(QEvent::Type(1015)));
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[1].m_title, "Submit");
    EXPECT_EQ(answers.Asked()[1].m_text, "Error, unable create \"_inuse\" lock.");
    EXPECT_EQ(pDocument->GetFocus()->GetMode(), MODE_DISTANCE);
    // Destroys the window while the helper's directory and the environment setting still exist.
    // The fixture's destructor would do it only after these locals are gone.
    m_pWindow.reset();
}

TEST_F(CMainWindowTest, APressInTheViewLeavesMinimizeWhenAutoRevertIsOn)
{
    struct Case
    {
        int autoRevert;
        bool builderShown;
        ToolMode after;
    };
    // With auto-revert on, the press leads to the view, or to Add when the builder panel is shown.
    // With it off, the minimise tool stays.
    const Case cases[] = {{1, false, MODE_VIEW}, {1, true, MODE_ADD}, {0, false, MODE_MINIMIZE}};
    CMainWindow& window = Window();
    window.show();
    CQuorDoc* pDocument = WaterDocument(1);
    for (const Case& c : cases) {
        // Names the failing row by a number: 10, 11 and 0 for the three cases in order.
        SCOPED_TRACE(c.autoRevert * 10 + (c.builderShown ? 1 : 0));
        GetPreferences().m_autoRevert = c.autoRevert;
        window.BuildPanel()->setVisible(c.builderShown);
        pDocument->SetMode(MODE_MINIMIZE);
        QTest::mousePress(window.GLWorkspace(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        // The button is released again so that the next case does not begin with the view still
        // taking part in a press.
        QTest::mouseRelease(window.GLWorkspace(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        EXPECT_EQ(pDocument->GetMode(), c.after);
    }
}

TEST_F(CMainWindowTest, StereoKeysToggleAndStoreThePreference)
{
    CMainWindow& window = Window();
    struct CCase
    {
        int m_start;
        std::vector<Qt::Key> m_keys;
        int m_result;
    };
    // Each of the two keys switches its own stereo mode on, or off when it is already on: 3 stands
    // for mode 1 and 4 for mode 2. From 2 the key 3 goes straight to 1, while the key 4 returns to
    // 0. The result is stored at once, not only when the window closes.
    const CCase cases[] = {
        {0, {Qt::Key_3, Qt::Key_3}, 0},
        {2, {Qt::Key_3}, 1},
        {1, {Qt::Key_4}, 2},
        {2, {Qt::Key_4}, 0},
    };
    for (const CCase& c : cases) {
        GetPreferences().m_stereo = c.m_start;
        for (Qt::Key key : c.m_keys)
            QTest::keyClick(&window, key);
        EXPECT_EQ(GetPreferences().m_stereo, c.m_result) << c.m_start;
        EXPECT_EQ(QSettings("korvell", "Quorvat").value("Stereo").toString(),
                  QString::number(c.m_result));
    }
    // The last argument marks the event as an auto-repeat. The last case left the value at 0 and
    // it must stay there, or holding the key down would make the stereo mode flicker.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, "3", true);
    QApplication::sendEvent(&window, &repeated);
    EXPECT_EQ(GetPreferences().m_stereo, 0);
}

// The two flags tell other code whether a key is being held, so they must be set by the press and
// cleared only by the real release.
TEST_F(CMainWindowTest, DeleteAndInsertKeysFollowPressAndRelease)
{
    CMainWindow& window = Window();
    QTest::keyPress(&window, Qt::Key_Delete);
    QTest::keyPress(&window, Qt::Key_Insert);
    EXPECT_TRUE(window.m_deleteKeyDown);
    EXPECT_TRUE(window.m_insertKeyDown);
    // Some platforms send a release with each auto-repeat while the key is still down. Such a
    // release must not clear the flag.
    QKeyEvent repeatedRelease(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier, "", true);
    QApplication::sendEvent(&window, &repeatedRelease);
    EXPECT_TRUE(window.m_deleteKeyDown);
    QTest::keyRelease(&window, Qt::Key_Delete);
    QTest::keyRelease(&window, Qt::Key_Insert);
    EXPECT_FALSE(window.m_deleteKeyDown);
    EXPECT_FALSE(window.m_insertKeyDown);
}

// Page Up moves towards the last document and Page Down towards the first. At either end the index
// stays where it is and does not wrap around, and without any document it stays at -1.
TEST_F(CMainWindowTest, DocumentKeysStopAtTheEnds)
{
    CMainWindow& window = Window();
    QTest::keyClick(&window, Qt::Key_Home);
    EXPECT_EQ(m_session.CurrentIndex(), -1);
    WaterDocument(1);
    WaterDocument(1);
    CQuorDoc* pLast = WaterDocument(1);
    ASSERT_EQ(CQuorSession::CurrentDocument(), pLast);
    QTest::keyClick(&window, Qt::Key_PageUp);
    EXPECT_EQ(m_session.CurrentIndex(), 2);
    QTest::keyClick(&window, Qt::Key_Home);
    EXPECT_EQ(m_session.CurrentIndex(), 0);
    QTest::keyClick(&window, Qt::Key_PageDown);
    EXPECT_EQ(m_session.CurrentIndex(), 0);
    QTest::keyClick(&window, Qt::Key_PageUp);
    EXPECT_EQ(m_session.CurrentIndex(), 1);
    QTest::keyClick(&window, Qt::Key_End);
    EXPECT_EQ(m_session.CurrentIndex(), 2);
}

TEST_F(CMainWindowTest, CloseWritesTheGeometryAndClosesTheDocuments)
{
    CMainWindow& window = Window();
    WaterDocument(1);
    window.move(60, 70);
    window.resize(800, 600);
    // Both indexes hold an entry when the window closes.
    CTempDir database;
    CMolecule water("water", "");
    ReadXyz(water, kWaterXyz);
    CNameIndexFiles files(database.Path(), "water");
    ASSERT_TRUE(files.Add(water) && files.Close());
    // Both indexes are loaded from the same directory with its single entry, so that the emptied
    // count after the close proves a real change for each of them.
    for (CNameDatabase* pIndex : {&MoleculeNameIndex(), &ReactionNameIndex()}) {
        pIndex->Start(database.Path());
        ASSERT_TRUE(pIndex->Wait());
        ASSERT_EQ(pIndex->EntryCount(), 1u);
    }
    // close() returns true only if the window accepted the event. The unchanged document raises no
    // question, so no answer is queued.
    EXPECT_TRUE(window.close());
    EXPECT_EQ(m_session.Count(), 0);
    // Both indexes are shut down, their loaders joined.
    for (CNameDatabase* pIndex : {&MoleculeNameIndex(), &ReactionNameIndex()}) {
        EXPECT_FALSE(pIndex->IsLoading());
        EXPECT_EQ(pIndex->EntryCount(), 0u);
    }
    // The geometry is in the default store, not in the one that keeps the preferences.
    QSettings settings;
    EXPECT_EQ(settings.value("MainWindowPosition").toPoint(), QPoint(60, 70));
    EXPECT_EQ(settings.value("MainWindowSize").toSize(), QSize(800, 600));
}

// A stored size or place larger than the screen (another monitor, a smaller
// screen since) still opens the window whole on the screen.
TEST_F(CMainWindowTest, StoredGeometryBeyondTheScreenOpensWhollyOnIt)
{
    {
        // Stored before the window is made, because the geometry is read at its start.
        QSettings settings;
        settings.setValue("MainWindowPosition", QPoint(3000, 2500));
        settings.setValue("MainWindowSize", QSize(4000, 3000));
    }
    CMainWindow& window = Window();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Guards the premise: the size checks below assume a screen with reasonable room.
    ASSERT_GT(area.width(), 600);
    const QRect placed(window.pos(), window.size());
    EXPECT_TRUE(area.contains(placed)) << placed.x() << "," << placed.y() << " "
                                       << placed.width() << "x" << placed.height();
    // The window must be fitted to the screen, not merely shrunk until it fits, so more than half
    // of the width is demanded.
    EXPECT_GT(window.width(), area.width() / 2);
}

// While the window is maximised its current size is that of the screen. What must be stored is the
// geometry it returns to, or the next start would open a screen-sized window that is not
// maximised.
TEST_F(CMainWindowTest, CloseWhileMaximisedStoresTheNormalGeometry)
{
    CMainWindow& window = Window();
    window.move(60, 70);
    window.resize(800, 600);
    window.show();
    QApplication::processEvents();
    // Read after the window has been shown, since the window system may place it somewhere other
    // than the position asked for.
    const QRect normal = window.geometry();
    window.showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(window.isMaximized());
    EXPECT_TRUE(window.close());
    QSettings settings;
    EXPECT_EQ(settings.value("MainWindowPosition").toPoint(), normal.topLeft());
    EXPECT_EQ(settings.value("MainWindowSize").toSize(), QSize(800, 600));
}

// Records the order in which the watched widgets receive their close events.
class CCloseOrder : public QObject
{
public:
    // The watcher has to live only as long as its records are needed: Qt drops an event filter
    // whose object has been destroyed.
    void Watch(QWidget* pWidget)
    {
        ASSERT_NE(pWidget, nullptr);
        pWidget->installEventFilter(this);
    }
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Close)
            m_closed.emplace_back(pWatched->metaObject()->className());
        // Returning false passes the event on to the widget. Returning true would swallow the
        // close, and the panel would stay open because it was being watched.
        return false;
    }
    std::vector<std::string> m_closed;
};

// The question about unsaved changes comes before anything else is undone. Cancel must therefore
// leave the documents open, the panels unclosed and the geometry unwritten, and the same close
// answered with Discard then does all three.
TEST_F(CMainWindowTest, CloseAsksForUnsavedChangesAndCancelKeepsEverything)
{
    CMainWindow& window = Window();
    window.move(60, 70);
    std::vector<CQuorDoc*> documents;
    for (const char* name : {"first", "second", "third"}) {
        const std::string path = m_bundle / (std::string(name) + ".quorvat");
        WriteDocument(path, DocumentForm::Compound, {{"M0001"}});
        ASSERT_TRUE(m_session.OpenFile(path));
        documents.push_back(CQuorSession::CurrentDocument());
    }
    // Only the middle document is marked as changed, so exactly one question is due, and it must
    // name "second".
    documents[1]->m_changed = true;
    const A::ActionId panels[] = {A::kSurfaces,  A::kProperties,   A::kSpectra, A::kColors,
                                  A::kDatabases, A::kSimilarities, A::kHelp};
    for (A::ActionId id : panels)
        window.Action(id)->trigger();
    // The panels are the window's children: docks and dialogs.
    CCloseOrder order;
    // Watches the direct children after the panels have been created; widgets made later would not
    // be recorded.
    for (QObject* pChild : window.children())
        if (auto* pWidget = qobject_cast<QWidget*>(pChild))
            order.Watch(pWidget);

    CQueuedAnswers answers;
    answers.Queue("Cancel");
    EXPECT_FALSE(window.close());
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "Do you want to save the changes to \"second\"?\n");
    EXPECT_EQ(m_session.Count(), 3);
    EXPECT_TRUE(order.m_closed.empty());
    {
        QSettings settings;
        // The window was moved beforehand, so a position written too early, before the answer,
        // would be found here.
        EXPECT_FALSE(settings.contains("MainWindowPosition"));
        EXPECT_FALSE(settings.contains("MainWindowSize"));
    }

    answers.Queue("Discard");
    EXPECT_TRUE(window.close());
    EXPECT_EQ(m_session.Count(), 0);
    const std::vector<std::string> expected = {
        "CSurfacesPanel",  "CPropertyPanel",     "CSpectraPanel", "CColorPanel",
        "CDatabasesPanel", "CSimilaritiesPanel", "CHelpPanel"};
    // Other children, such as tool bars, are watched too and may receive close events. Only the
    // panels are kept, in the order of their events, and that order is part of what is compared.
    std::vector<std::string> panelsClosed;
    for (const std::string& name : order.m_closed)
        if (std::find(expected.begin(), expected.end(), name) != expected.end())
            panelsClosed.push_back(name);
    EXPECT_EQ(panelsClosed, expected);
    QSettings settings;
    EXPECT_EQ(settings.value("MainWindowPosition").toPoint(), QPoint(60, 70));
    EXPECT_TRUE(settings.contains("MainWindowSize"));
}

TEST_F(CMainWindowTest, CloseAnsweredSaveWritesTheChangedDocument)
{
    // 0 selects the compound form, the same one the document was written in.
    GetPreferences().m_fileStyle = 0;
    CMainWindow& window = Window();
    const std::string path = m_bundle / "kept.quorvat";
    WriteDocument(path, DocumentForm::Compound, {{"M0001"}});
    ASSERT_TRUE(m_session.OpenFile(path));
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    // The member is changed directly, which marks nothing, so the changed flag has to be set by
    // hand for the close to ask.
    pDocument->GetFocus()->m_translation = {1.5, 0, 0};
    pDocument->m_changed = true;
    CQueuedAnswers answers;
    answers.Queue("Save");
    EXPECT_TRUE(window.close());
    EXPECT_EQ(m_session.Count(), 0);
    // Reads the file into a document outside the session, so the value found is the one on disk
    // and not one left in memory.
    CQuorDoc reopened;
    ASSERT_TRUE(reopened.Open(path));
    ASSERT_NE(reopened.GetFocus(), nullptr);
    // 1.5 has an exact binary form, so the comparison needs no tolerance.
    EXPECT_EQ(reopened.GetFocus()->m_translation[0], 1.5);
}

// Caffeine built from SMILES and exported as PDB (no bond orders): Exit and
// Close answered Save offer the document form, whatever was exported last,
// and end only once the document holds the molecule.
TEST_F(CMainWindowTest, ExitAndCloseAfterAnExportSaveADocument)
{
    // Four rounds: each of the two document forms with each of the two commands.
    for (const DocumentForm form : {DocumentForm::Directory, DocumentForm::Compound})
        for (const A::ActionId command : {A::kExit, A::kClose}) {
            SCOPED_TRACE(std::string(FormExtension(form)) +
                         (command == A::kExit ? " Exit" : " Close"));
            CTempDir folder;
            GetPreferences().m_fileStyle = form == DocumentForm::Directory ? 1 : 0;
            GetPreferences().m_defaultDirectory = folder.Path();
            // Drops the window of the round before, which Exit has closed, so that this round
            // starts with a new one under the preferences just set.
            m_pWindow.reset();
            CMainWindow& window = Window();
            window.show();
            CQuorDoc* pDocument = m_session.NewEmptyDocument();
            pDocument->m_name = "Quorvat";
            CMolecule* pCaffeine = pDocument->NewMolecule(-1, "caffeine", true);
            ASSERT_EQ(pCaffeine->ReadSmiles("CN1C=NC2=C1C(=O)N(C(=O)N2C)C", ""), "");
            // The built coordinates are kept before any file is written, as the measure for what
            // the saved document must hold.
            const std::vector<double> built = Coordinates(*pCaffeine);
            const int atoms = pCaffeine->NumberOfAtoms();
            pDocument->m_changed = true;
            window.UpdateMenus();

            // The name offered by the panel, as it stands when confirmed.
            auto nameField = [](QDialog& dialog) {
                return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                    ->text()
                    .toStdString();
            };
            CQueuedAnswers answers;
            std::string exported;
            answers.QueueAction([&](QDialog& dialog) {
                auto* pFormats = dialog.findChild<QComboBox*>(QStringLiteral("m_pFormat"));
                ASSERT_NE(pFormats, nullptr);
                pFormats->setCurrentIndex(14); // PDB
                // setCurrentIndex() does not emit activated(), which Qt sends only for a choice
                // made by the user, so it is emitted here for the dialog to react to the new
                // format.
                emit pFormats->activated(14);
                // Read after the format has changed, because the offered name follows the format's
                // extension.
                exported = nameField(dialog);
                dialog.accept();
            });
            answers.Queue("OK"); // "... exported to ..."
            window.Action(A::kSaveAs)->trigger();
            ASSERT_TRUE(std::filesystem::exists(folder / exported)) << exported;
            // An export is no save of the document. If it cleared the flag, the command below
            // would close without asking and the molecule would be lost.
            ASSERT_TRUE(pDocument->m_changed);

            std::string offered;
            answers.Queue("Save");
            answers.QueueAction([&](QDialog& dialog) {
                offered = nameField(dialog);
                dialog.accept();
            });
            window.Action(command)->trigger();
            EXPECT_EQ(m_session.Count(), 0);
            // Both commands close the document, but only Exit closes the window as well.
            EXPECT_EQ(window.isVisible(), command != A::kExit);
            // The stem of the export, with the document form's extension.
            EXPECT_EQ(offered, exported.substr(0, exported.size() - 4) + FormExtension(form));
            const std::string saved = folder / offered;
            CQuorDoc reopened;
            ASSERT_TRUE(reopened.Open(saved));
            ASSERT_NE(reopened.GetFocus(), nullptr);
            EXPECT_EQ(reopened.GetFocus()->NumberOfAtoms(), atoms);
            const std::vector<double> read = Coordinates(*reopened.GetFocus());
            ASSERT_EQ(read.size(), built.size());
            for (size_t i = 0; i < read.size(); ++i)
                EXPECT_NEAR(read[i], built[i], 1e-6) << i;
            reopened.CloseStorage();
        }
}

TEST_F(CMainWindowTest, AnimationTickStepsDocumentsAndStopsWhenIdle)
{
    CMainWindow& window = Window();
    CQuorDoc* pDocument = WaterDocument(3);
    pDocument->m_animating = 1;
    window.StartAnimationTimer();
    // The slot is called directly, so exactly one step is made and the test does not depend on
    // real time. The focus moves from molecule 0 to 1.
    window.AnimateTimeout();
    EXPECT_EQ(pDocument->FocusIndex(), 1);
    EXPECT_TRUE(window.AnimateTimer()->isActive());

    // A button held in the view pauses the document but keeps the timer.
    window.GLWorkspace()->m_idle = false;
    window.AnimateTimeout();
    EXPECT_EQ(pDocument->FocusIndex(), 1);
    EXPECT_TRUE(window.AnimateTimer()->isActive());
    window.GLWorkspace()->m_idle = true;

    // Typing in a line edit skips the tick.
    QLineEdit edit;
    edit.show();
    QApplication::setActiveWindow(&edit);
    edit.setFocus();
    QApplication::processEvents();
    // Where the platform does not give the line edit the focus, the condition is not met and this
    // part is left out.
    if (QApplication::focusWidget() == &edit) {
        window.AnimateTimeout();
        EXPECT_EQ(pDocument->FocusIndex(), 1);
    }
    edit.hide();
    QApplication::processEvents();

    pDocument->m_animating = 0;
    // With nothing left to animate, the tick itself stops the timer. RestartAnimation() must then
    // start it again only if some document is animating.
    window.AnimateTimeout();
    EXPECT_FALSE(window.AnimateTimer()->isActive());
    window.RestartAnimation();
    EXPECT_FALSE(window.AnimateTimer()->isActive());
    pDocument->m_animating = 1;
    window.RestartAnimation();
    EXPECT_TRUE(window.AnimateTimer()->isActive());
}

// Both timers' slots must do nothing while a modal dialog is open. The documents keep their
// molecule and the job watcher is not polled, although the slots are called as usual.
TEST_F(CMainWindowTest, TicksAreSkippedWhileAModalDialogIsUp)
{
    CMainWindow& window = Window();
    CQuorDoc* pDocument = WaterDocument(3);
    pDocument->m_animating = 1;
    CSubmitQuorvat& watcher = *window.SubmitQuorvat();
    QDialog dialog(&window);
    dialog.setModal(true);
    // show() returns at once, unlike exec(), so the test can call the slots while the dialog is
    // up.
    dialog.show();
    QApplication::processEvents();
    ASSERT_NE(QApplication::activeModalWidget(), nullptr);
    const int polls = watcher.PollCount();
    window.AnimateTimeout();
    window.JobMonitorTimeout();
    EXPECT_EQ(pDocument->FocusIndex(), 0);
    EXPECT_EQ(watcher.PollCount(), polls);
    dialog.hide();
    QApplication::processEvents();

    // A button held in the view holds back the job polling too. Once it is released, one call
    // makes exactly one poll.
    window.GLWorkspace()->m_idle = false;
    window.JobMonitorTimeout();
    EXPECT_EQ(watcher.PollCount(), polls);
    window.GLWorkspace()->m_idle = true;
    window.JobMonitorTimeout();
    EXPECT_EQ(watcher.PollCount(), polls + 1);
}

TEST_F(CMainWindowTest, MovingTheWindowMovesAnOpenNamesPopup)
{
    CMainWindow& window = Window();
    window.show();
    QApplication::processEvents();
    CStatusBar& bar = *window.StatusBar();
    bar.NamesButton()->click();
    ASSERT_TRUE(bar.NamesPopup()->isVisible());
    window.move(90, 80);
    QApplication::processEvents();
    // Taken after the move, so the popup is measured against the button's new place. Its top lies
    // one popup height above the button's: with the button at 700 and a height of 200, it is at
    // 500.
    const QPoint button = bar.NamesButton()->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(bar.NamesPopup()->pos().y(), button.y() - bar.NamesPopup()->sizeHint().height());
    bar.NamesButton()->click();
    EXPECT_FALSE(bar.NamesPopup()->isVisible());
}

TEST_F(CMainWindowTest, StatusWithoutADocumentIsReady)
{
    CMainWindow& window = Window();
    window.UpdateStatus();
    // The window's own message is shown apart from Qt's temporary message. UpdateStatus() sets the
    // first and clears the second, which still held the text from the start.
    EXPECT_EQ(window.StatusBar()->MessageText(), "Ready.");
    EXPECT_EQ(window.statusBar()->currentMessage(), "");
    EXPECT_EQ(window.StatusBar()->NameText(), "");
}

TEST_F(CMainWindowTest, StatusShowsTheFocusToolAndItsDatabaseName)
{
    CMainWindow& window = Window();
    // Ends the loads of the window's start, so that the name can come only from the index made
    // below.
    MoleculeNameIndex().Shutdown();
    ReactionNameIndex().Shutdown();
    QApplication::processEvents();
    CQuorDoc* pDocument = WaterDocument(1);
    pDocument->SetMode(MODE_DELETE);
    CTempDir database;
    CMolecule water("water", "");
    ReadXyz(water, kWaterXyz);
    CNameIndexFiles files(database.Path(), "water");
    ASSERT_TRUE(files.Add(water) && files.Close());
    MoleculeNameIndex().Start(database.Path());
    ASSERT_TRUE(MoleculeNameIndex().Wait());
    // The index tells the window it changed (1008 at the start and at the end).
    QApplication::processEvents();
    window.UpdateStatus();
    EXPECT_EQ(window.StatusBar()->MessageText(), "Select object to delete.");
    EXPECT_EQ(window.StatusBar()->NameText(), "water");
    EXPECT_EQ(window.StatusBar()->TautomerText(), "");
    EXPECT_EQ(window.StatusBar()->SymmetryText(), "");
    // The standard-names popup gets the focus molecule's entry, but none for
    // a molecule of 200 atoms.
    const CStandardNamesDialog& names = *window.StatusBar()->NamesPopup();
    ASSERT_NE(names.Entry(), nullptr);
    EXPECT_EQ(names.Entry()->m_name, "water");
    CMolecule* pLarge = pDocument->NewMolecule(-1, "large", true);
    // Puts the atoms in a row 2.0 apart, the last one at 398. The new molecule has the focus, so
    // the next update has to take the water's entry away.
    for (int i = 0; i < 200; ++i)
        pLarge->m_geometry.AddAtom(6, 4, 0, 2.0 * i, 0, 0);
    window.UpdateStatus();
    EXPECT_EQ(names.Entry(), nullptr);
    pDocument->SetFocusIndex(0);
    window.UpdateStatus();
    ASSERT_NE(names.Entry(), nullptr);
    // A reload drops it: its record handles go stale.
    MoleculeNameIndex().Shutdown();
    MoleculeNameIndex().Start(database.Path());
    ASSERT_TRUE(MoleculeNameIndex().Wait());
    QApplication::processEvents();
    // UpdateStatus() is not called in between: the events of the reload alone must drop the entry,
    // because using it after the reload would follow handles that are no longer valid.
    EXPECT_EQ(names.Entry(), nullptr);
    MoleculeNameIndex().Shutdown();
}

// The answers are kept by structure, not by molecule. Repeated updates and a second water cost
// nothing, while an edit leads to one new name look-up and one new tautomer search, so the count
// goes from 2 to 4.
TEST_F(CMainWindowTest, AnUnchangedStructureIsNotAskedAgain)
{
    CMainWindow& window = Window();
    CQuorDoc* pDocument = WaterDocument(2);
    CMolecule* pFocus = pDocument->GetFocus();
    window.UpdateStatus();
    const int first = window.StatusAnswers().Computations();
    EXPECT_EQ(first, 2) << "one name lookup and one tautomer search";
    EXPECT_FALSE(pFocus->m_geometry.m_smiles.empty());
    window.UpdateStatus();
    window.UpdateMenus();
    // Another molecule of the same structure shares the answers.
    pDocument->SetFocusIndex(1);
    window.UpdateStatus();
    EXPECT_EQ(window.StatusAnswers().Computations(), first);
    // An edit drops the molecule's SMILES; the new structure is asked about.
    pFocus = pDocument->GetFocus();
    pFocus->RemoveAtom(pFocus->GetAtom(2));
    // Removing the atom is followed by the notice that the structure has changed. The molecule's
    // SMILES must be empty after it, since the old text would bring back the answers for the old
    // structure.
    pFocus->Changed(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    EXPECT_TRUE(pFocus->m_geometry.m_smiles.empty());
    window.UpdateStatus();
    EXPECT_EQ(window.StatusAnswers().Computations(), first + 2);
}

// The copy of a run's steps into its molecule is tested with the minimiser
// (MinimizeTest.cpp); here only an event that finds nothing to copy into.
TEST_F(CMainWindowTest, MinimizerEventWithoutARunChangesNothing)
{
    CMainWindow& window = Window();
    // Sent first with no document at all and later with a document but no run, since the handler
    // must cope with both.
    QCoreApplication::postEvent(&window, new QEvent(QEvent::Type(1001)));
    QApplication::processEvents();
    CQuorDoc* pDocument = WaterDocument(1);
    CMolecule* pFocus = pDocument->GetFocus();
    double before[3];
    pFocus->GetAtomPosition(1, before);
    QCoreApplication::postEvent(&window, new QEvent(QEvent::Type(1001)));
    QApplication::processEvents();
    double after[3];
    pFocus->GetAtomPosition(1, after);
    // Compared exactly: the position must not have been written at all, not merely written with a
    // near value.
    EXPECT_EQ(after[0], before[0]);
}

} // namespace

namespace {

// Closes a panel as its window's title-bar button does: a window of its own
// is closed through its platform window, a docked panel through its close.
void CloseLikeItsTitleBar(QWidget& panel)
{
    // windowHandle() is null until the platform window has been created, and then the panel's own
    // close() has to be used.
    if (panel.isWindow() && panel.windowHandle() != nullptr)
        panel.windowHandle()->close();
    else
        panel.close();
    QCoreApplication::processEvents();
}

// One command and the panel it opens. m_panel looks the panel up afresh on each call and gives
// null if there is none, because a panel may be deleted when it is closed and a kept pointer would
// then be stale.
struct CPanelCase
{
    CMainWindow::ActionId m_id;
    std::function<QWidget*(CMainWindow&)> m_panel;
    bool m_ticked; // the command's menu entry carries a tick
};

// The cases shared by the reopening test and the destruction test. A new panel added here is
// covered by both, and m_ticked has to say whether its menu entry shows that it is open.
std::vector<CPanelCase> PanelCases()
{
    return {
        {A::kSurfaces, [](CMainWindow& w) { return w.findChild<CSurfacesPanel*>(); }, true},
        {A::kProperties, [](CMainWindow& w) { return w.findChild<CPropertyPanel*>(); }, true},
        {A::kSpectra, [](CMainWindow& w) { return w.findChild<CSpectraPanel*>(); }, true},
        {A::kSimilarities, [](CMainWindow& w) { return w.findChild<CSimilaritiesPanel*>(); }, true},
        {A::kColors, [](CMainWindow& w) { return w.findChild<CColorPanel*>(); }, true},
        {A::kHelp, [](CMainWindow& w) { return w.findChild<CHelpPanel*>(); }, false},
        {A::kMonitor, [](CMainWindow& w) { return static_cast<QWidget*>(w.MonitorWindow()); },
         false},
        {A::kOutput, [](CMainWindow& w) { return w.findChild<COutputDockWindow*>(); }, false},
    };
}

} // namespace

// However a panel or tool window was closed, its command brings it back, and
// the command's tick follows whether it is shown.
TEST_F(CMainWindowTest, EveryPanelReopensFromItsCommandAfterItsWindowIsClosed)
{
    WaterDocument(1);
    CMainWindow& window = Window();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.UpdateMenus();
    for (const CPanelCase& c : PanelCases()) {
        QAction* pAction = window.Action(c.m_id);
        SCOPED_TRACE(pAction->text().toStdString());
        // The first round opens the panel, and the second shows that the command still works after
        // the panel was closed or deleted.
        for (int round = 0; round < 2; ++round) {
            pAction->trigger();
            QCoreApplication::processEvents();
            QWidget* pPanel = c.m_panel(window);
            ASSERT_NE(pPanel, nullptr);
            EXPECT_TRUE(pPanel->isVisible()) << "round " << round;
            if (c.m_ticked) {
                EXPECT_TRUE(pAction->isChecked()) << "round " << round;
            }
            CloseLikeItsTitleBar(*pPanel);
            // processEvents() does not carry out deleteLater(), so the deferred deletions are
            // delivered explicitly. The lookup that follows then finds either no panel or one that
            // is really kept.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            pPanel = c.m_panel(window);
            // A panel may be deleted by its close or only hidden; both count as closed.
            EXPECT_TRUE(pPanel == nullptr || !pPanel->isVisible()) << "round " << round;
            EXPECT_FALSE(pAction->isChecked()) << "round " << round;
        }
        // A window of its own that was minimized comes back restored.
        pAction->trigger();
        QWidget* pPanel = c.m_panel(window);
        ASSERT_NE(pPanel, nullptr);
        // A docked panel cannot be minimised on its own, and the output window is left out as
        // well. These are closed again so that the next case starts without them.
        if (!pPanel->isWindow() || c.m_id == A::kOutput) {
            CloseLikeItsTitleBar(*pPanel);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            continue;
        }
        pPanel->showMinimized();
        QCoreApplication::processEvents();
        // The command must bring the minimised window back. If it acted as a plain switch, it
        // would hide the window instead.
        pAction->trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(pPanel->isVisible());
        EXPECT_FALSE(pPanel->isMinimized());
        if (c.m_ticked) {
            EXPECT_TRUE(pAction->isChecked());
        }
        CloseLikeItsTitleBar(*pPanel);
    }
}

// Destroying the main window with every panel shown sends nothing into the
// half-destroyed window (the sanitizers would report the call).
TEST_F(CMainWindowTest, DestroyingTheWindowWithEveryPanelShownIsClean)
{
    // The document and the menu update come before the triggers, so that the commands needing a
    // document are enabled.
    WaterDocument(1);
    CMainWindow& window = Window();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.UpdateMenus();
    for (const CPanelCase& c : PanelCases()) {
        window.Action(c.m_id)->trigger();
        QCoreApplication::processEvents();
        ASSERT_NE(c.m_panel(window), nullptr) << window.Action(c.m_id)->text().toStdString();
        EXPECT_TRUE(c.m_panel(window)->isVisible()) << window.Action(c.m_id)->text().toStdString();
    }
    // A QPointer turns null when its object is destroyed, so it can be read after the window is
    // gone and shows that the panel went with it.
    QPointer<CColorPanel> pColors = window.findChild<CColorPanel*>();
    // Destroys the window here, inside the test and with the panels still open, and not later in
    // the fixture's destructor.
    m_pWindow.reset();
    EXPECT_TRUE(pColors.isNull());
}
