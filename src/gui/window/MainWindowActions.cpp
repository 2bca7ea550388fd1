// The main window's actions, menus and tool bars, and the enabling and
// checking that follow the current document.
#include "gui/window/MainWindow.h"

#include "core/model/ToolModes.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "gui/builderpanel/BuildPanel.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/view/GLWorkspace.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <algorithm>

namespace {
using Slot = void (CMainWindow::*)();

// Builds the main window's actions from a table, places them in the tool bars and menus, and keeps
// their enabled and checked states in step with the current document. CreateActions has to run
// first, because it fills m_actions, the array indexed by ActionId that the other functions read.
// The tool bars come next, since CreateMenus adds their show/hide actions to the Options menu.
// After that UpdateMenus can run as often as needed: it takes a snapshot through CurrentMenuState
// and applies it with the rule tables for models and tools, setting states without triggering the
// actions.
struct CActionEntry
{
    // Index under which CreateActions stores the action in m_actions, so lookups do not depend on
    // the row's position.
    CMainWindow::ActionId m_id;
    // Passed through tr; the ampersand marks the access key, which should be unique within a menu.
    const char* m_text;
    const char* m_icon; // stem of ":/images/<stem>_32.png"; null: none
    // Null leaves the action without a shortcut; otherwise the text goes through tr before it is
    // parsed as a key sequence.
    const char* m_key;
    Slot m_slot; // null: the application's closeAllWindows
    const char* m_tip;
    // Qt flips a checkable action's mark when the user clicks it, before the slot runs, so
    // UpdateMenus has to set the mark again from the real state.
    bool m_checkable;
};

using A = CMainWindow;

// In the order the actions are built; "&Ligands" comes before "Transition &States".
const CActionEntry kActionEntries[] = {
    {A::kNew, "&New", "new", "Ctrl+N", &A::NewTriggered, "Create a new document", false},
    {A::kOpen, "&Open...", "open", "Ctrl+O", &A::OpenTriggered, "Open an existing document", false},
    {A::kClose, "&Close", "close", "Ctrl+W", &A::CloseTriggered, "Close the active document",
     false},
    {A::kSave, "&Save", "save", "Ctrl+S", &A::SaveTriggered, "Save the active document", false},
    {A::kSaveAs, "Save &As...", "saveas", nullptr, &A::SaveAsTriggered,
     "Save the active document with a new name", false},
    {A::kNewMolecule, "N&ew Molecule", nullptr, nullptr, &A::NewMoleculeTriggered,
     "Add a new molecule to the document", false},
    {A::kDeleteMolecule, "&Delete Molecule", nullptr, nullptr, &A::DeleteMoleculeTriggered,
     "Delete the active molecule from the document.", false},
    {A::kAppendMolecules, "Append &Molecule(s)...", nullptr, nullptr, &A::AppendMoleculesTriggered,
     "Append molecules to the current document", false},
    {A::kPrint, "&Print...", nullptr, "Ctrl+P", &A::PrintTriggered, "Print workspace", false},
    {A::kPrintSetup, "P&rint Setup...", nullptr, nullptr, &A::PrintSetupTriggered,
     "Change the printer and printing options", false},
    {A::kExit, "E&xit", nullptr, nullptr, nullptr, "Exit the application", false},
    {A::kUndo, "&Undo", nullptr, "Ctrl+Z", &A::UndoTriggered, "Undo the last action.", false},
    {A::kCut, "Cu&t", nullptr, "Ctrl+X", &A::CutTriggered,
     "Cut the selection and put it on the clipboard.", false},
    {A::kCopy, "&Copy", nullptr, "Ctrl+C", &A::CopyTriggered,
     "Copy the selection and put it on the clipboard.", false},
    {A::kPaste, "&Paste", nullptr, "Ctrl+V", &A::PasteTriggered, "Insert clipboard contents.",
     false},
    {A::kCenter, "Cente&r", nullptr, nullptr, &A::CenterTriggered, "Center the current molecule.",
     false},
    {A::kClear, "C&lear", nullptr, nullptr, &A::ClearTriggered, "Clear the current molecule.",
     false},

    {A::kWire, "&Wire", nullptr, nullptr, &A::WireTriggered,
     "Display active molecule as a wire model.", true},
    {A::kBallWire, "Ba&ll and Wire", nullptr, nullptr, &A::BallWireTriggered,
     "Display active molecule as a ball and wire model.", true},
    {A::kTube, "&Tube", nullptr, nullptr, &A::TubeTriggered,
     "Display active molecule as a tube model.", true},
    {A::kBallSpoke, "Ball and Spo&ke", nullptr, nullptr, &A::BallSpokeTriggered,
     "Display active molecule as a ball and spoke model.", true},
    {A::kSpaceFilling, "Spa&ce Filling", nullptr, nullptr, &A::SpaceFillingTriggered,
     "Display active molecule as a space filling model.", true},
    {A::kLine, "Li&ne", nullptr, nullptr, &A::SchematicTriggered,
     "Display active molecule as a line model.", true},
    {A::kHide, "&Hide", nullptr, nullptr, &A::HideTriggered, "Hide the active molecule.", true},
    {A::kGlobalModel, "&Global Model", nullptr, nullptr, &A::GlobalModelsTriggered,
     "Apply settings to all molecules in the document.", true},
    {A::kCoupled, "C&oupled", nullptr, nullptr, &A::CoupledTriggered,
     "Couple together all molecules so they move as a unit.", true},
    {A::kHydrogens, "H&ydrogens", nullptr, nullptr, &A::HydrogensTriggered,
     "Show or hide hydrogens.", true},
    {A::kLabels, "L&abels", nullptr, nullptr, &A::LabelsTriggered, "Show or hide labels.", true},
    {A::kRibbons, "R&ibbons", nullptr, nullptr, &A::RibbonsTriggered, "Show or hide ribbons.",
     true},
    {A::kHydrogenBonds, "Hydrogen &Bonds", nullptr, nullptr, &A::HydrogenBondsTriggered,
     "Show of hide hydrogen bonds.", true},
    {A::kCFD, "CFD's", nullptr, nullptr, &A::CFDTriggered,
     "Show of hide chemical function descriptors.", true},
    {A::kConfigure, "&Configure...", nullptr, nullptr, &A::ConfigureTriggered,
     "Configure model for active molecule.", false},

    {A::kView, "&View", "view", nullptr, &A::ViewTriggered, "Select an object.", true},
    {A::kAdd, "Add &Fragment", "add", nullptr, &A::AddTriggered,
     "Select an open valence to attach a fragment.", true},
    {A::kDelete, "&Delete", "delete", nullptr, &A::DeleteTriggered, "Select an object to delete.",
     true},
    {A::kBond, "M&ake Bond", "bond", nullptr, &A::BondTriggered,
     "Select two open valences to make a bond.", true},
    {A::kBreak, "&Break Bond", "break", nullptr, &A::BreakTriggered, "Select a bond to break.",
     true},
    {A::kMinimize, "&Minimize", "minimize", nullptr, &A::MinimizeTriggered,
     "Apply energy minimizer.", true},
    {A::kDistance, "Measure &Distance", "distance", nullptr, &A::DistanceTriggered,
     "Select two atoms, a bond, ...", true},
    {A::kAngle, "Measure &Angle", "angle", nullptr, &A::AngleTriggered,
     "Select three atoms, two bonds, ...", true},
    {A::kDihedral, "Measure D&ihedral", "dihedral", nullptr, &A::DihedralTriggered,
     "Select four atoms, three bonds, ...", true},
    {A::kFreeze, "&Freeze Center", "freeze", nullptr, &A::FreezeTriggered,
     "Select atom to freeze/thaw", true},
    {A::kConformer, "Set &Torsions", "conform", nullptr, &A::ConformerTriggered,
     "Select bond or ring atom to conform about", true},
    {A::kSimilarity, "Set Si&milarity Centers", "similarity", nullptr, &A::SimilarityTriggered,
     "Select Center", true},
    {A::kConstrainDistance, "&Constrain Distance", "constrain_distance", nullptr,
     &A::ConstrainDistanceTriggered, "Select two atoms, a bond, ...", true},
    {A::kConstrainAngle, "Co&nstrain Angle", "constrain_angle", nullptr,
     &A::ConstrainAngleTriggered, "Select three atoms, two bonds, ...", true},
    {A::kConstrainDihedral, "Con&strain Dihedral", "constrain_dihedral", nullptr,
     &A::ConstrainDihedralTriggered, "Select four atoms, three bonds, ...", true},
    {A::kDefinePoint, "Define P&oint", "point", nullptr, &A::DefinePointTriggered,
     "Select atoms. Repeat to terminate", true},
    {A::kDefinePlane, "Define P&lane", "plane", nullptr, &A::DefinePlaneTriggered,
     "Select three atoms.", true},
    {A::kDefineCFD, "D&efine CFD", "cfd", nullptr, &A::DefineCFDTriggered, "Select three atoms.",
     true},
    {A::kAlign, "Ali&gn", "align", nullptr, &A::AlignTriggered, "Select atoms.", true},

    {A::kCalculations, "&Calculations...", nullptr, nullptr, &A::CalculationsTriggered,
     "Setup calculation.", false},
    {A::kSurfaces, "S&urfaces", nullptr, nullptr, &A::SurfacesTriggered, "Setup surfaces.", true},
    {A::kSubmit, "&Submit", nullptr, nullptr, &A::SubmitTriggered, "Submit calculation.", false},
    {A::kOutput, "&Output", nullptr, nullptr, &A::OutputTriggered,
     "Open an output window for the active document.", false},
    {A::kProperties, "&Properties", nullptr, nullptr, &A::PropertyTriggered,
     "Show/Hide the properties panel", true},
    // The menu reads "Spectra" with T as its access key.
    {A::kSpectra,
     "Spe"
     "c&tra",
     nullptr, nullptr, &A::SpectraTriggered, "Show/Hide the spectra panel", true},
    {A::kSpreadsheet, "&Spreadsheet", nullptr, nullptr, &A::SpreadsheetTriggered,
     "Open a spreadsheet window for the active document.", false},
    {A::kPlots, "P&lots...", nullptr, nullptr, &A::PlotsTriggered, "Create Plots.", false},
    {A::kSimilarities, "S&imilarities...", nullptr, nullptr, &A::SimilaritiesTriggered,
     "Display Similarities.", true},
    {A::kDatabases, "&Databases", "databases", nullptr, &A::DatabasesTriggered, "Search Databases.",
     true},
    {A::kLigands, "&Ligands", "ligands", nullptr, &A::LigandsTriggered, "Ligands.", true},
    {A::kReaction, "Transition &States", "transition", nullptr, &A::ReactionTriggered,
     "Select atoms, bonds, and points.", true},
    {A::kTautomers, "&Tautomers", "tautomers", nullptr, &A::TautomersTriggered, "Tautomer Finder",
     true},
    {A::kPreferences, "&Preferences", nullptr, nullptr, &A::PreferencesTriggered,
     "Display and modify program prefereces.", false},
    {A::kColors, "&Colors", nullptr, nullptr, &A::ColorsTriggered, "Display the color editor.",
     true},
    {A::kMonitor, "&Monitor", nullptr, nullptr, &A::MonitorTriggered, "Launch the monitor.", false},
    {A::kLowerGL, "Lower &GL", nullptr, nullptr, &A::LowerGL, "Lower the Main GL Window.", false},
    {A::kHelp, "&Help", nullptr, nullptr, &A::HelpTriggered, "Help", false},
    {A::kAbout, "&About...", nullptr, nullptr, &A::about, "Display version number and copyright",
     false},
};
// Catches a row added without an id, or an id without a row. It compares counts alone: a repeated
// id together with a forgotten one would pass and leave an element of m_actions unassigned.
static_assert(std::size(kActionEntries) == CMainWindow::kActionCount);

// The model actions with the display bits that check them (0: a document flag).
struct CModelRule
{
    // Also used to find the rule that belongs to the group's checked action.
    CMainWindow::ActionId m_id;
    // Tested as two 32-bit halves. Ribbons, 0x400000000, gives a low word of 0 and a high word of
    // 4; Wire, 0x1, gives 1 and 0.
    uint64_t m_bits;
};
// The first seven rows, Wire to Hide, are the exclusive styles that CreateActions puts into
// m_pModelGroup. Every member of that group needs a row here, because UpdateMenus looks up the
// checked one and uses the result without testing for a miss.
const CModelRule kModelRules[] = {
    {A::kWire, 0x1},
    {A::kBallWire, 0x2},
    {A::kTube, 0x4},
    {A::kBallSpoke, 0x8},
    {A::kSpaceFilling, 0x10},
    {A::kLine, 0x1000000},
    {A::kHide, 0x20},
    {A::kGlobalModel, 0},
    {A::kCoupled, 0},
    {A::kHydrogens, 0x40},
    {A::kLabels, 0x80},
    {A::kRibbons, 0x400000000},
    {A::kHydrogenBonds, 0x2000000000000},
    {A::kCFD, 0x40000000000000},
};

// The tool-mode actions with their mode and whether they need a writable document.
struct CToolRule
{
    CMainWindow::ActionId m_id;
    // Compared with the focus molecule's mode to decide whether the tool is shown as checked.
    ToolMode m_mode;
    // False for viewing and the three measuring tools, which therefore stay available in a
    // read-only document as long as a molecule has the focus.
    bool m_needsWritable;
};
// Databases, Ligands, Transition States and Tautomers are modes too, but UpdateMenus handles them
// separately after this table.
const CToolRule kToolRules[] = {
    {A::kView, MODE_VIEW, false},
    {A::kAdd, MODE_ADD, true},
    {A::kDelete, MODE_DELETE, true},
    {A::kBond, MODE_BOND, true},
    {A::kBreak, MODE_BREAK, true},
    {A::kMinimize, MODE_MINIMIZE, true},
    {A::kDistance, MODE_DISTANCE, false},
    {A::kAngle, MODE_ANGLE, false},
    {A::kDihedral, MODE_DIHEDRAL, false},
    {A::kFreeze, MODE_FREEZE, true},
    {A::kConformer, MODE_CONFORMER, true},
    {A::kSimilarity, MODE_SIMILARITY, true},
    {A::kConstrainDistance, MODE_CONSTRAIN_DISTANCE, true},
    {A::kConstrainAngle, MODE_CONSTRAIN_ANGLE, true},
    {A::kConstrainDihedral, MODE_CONSTRAIN_DIHEDRAL, true},
    {A::kDefinePoint, MODE_DEFINE_POINT, true},
    {A::kDefinePlane, MODE_DEFINE_PLANE, true},
    {A::kDefineCFD, MODE_DEFINE_CFD, true},
    {A::kAlign, MODE_ALIGN, true},
};

// What the current document offers, as UpdateMenus tests it.
struct CMenuState
{
    bool m_document = false;  // D
    // Implies m_document, because it is set after the test for a missing document; rules that need
    // both can test this one alone.
    bool m_writable = false;  // W
    // Can be true while m_focus is false: a document may hold molecules with none of them in
    // focus.
    bool m_molecules = false; // M
    bool m_focus = false;     // F
    // True when the focus molecule has a saved geometry to go back to; it says nothing about write
    // access, which UpdateMenus tests as well.
    bool m_undo = false;      // U
    // Stays 0 without a focus molecule, and that 0 is still compared with the tool modes when a
    // document is open.
    ToolMode m_mode = 0;
};

// Condenses the session into a few flags, so that the rules in UpdateMenus read as plain
// conditions. The result is a snapshot: it has to be taken again after the document, its focus or
// its mode changes.
CMenuState CurrentMenuState()
{
    CMenuState state;
    const CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    // Without a document the defaults stand, so everything that depends on the document ends up
    // disabled and unchecked.
    if (pDocument == nullptr)
        return state;
    state.m_document = true;
    state.m_writable = pDocument->m_readOnly == 0;
    state.m_molecules = pDocument->MoleculeCount() > 0;
    const CMolecule* pFocus = pDocument->GetFocus();
    state.m_focus = pFocus != nullptr;
    // The focus test comes first because it guards the pointer used after it.
    state.m_undo = state.m_focus && pFocus->HasSavedGeometry();
    state.m_mode = state.m_focus ? pFocus->GetMode() : 0;
    return state;
}

using ActionList = std::initializer_list<CMainWindow::ActionId>;

// Turns a stem into three resource names: "new" gives ":/images/new_16.png", "new_24.png" and
// "new_32.png" in the same folder. The sizes match those UpdateToolbarStyle can choose, so a size
// added there needs drawings and an entry here.
QIcon ActionIcon(const char* stem)
{
    // Each drawing is rendered at every size the tool-bar styles use, so no
    // size is a blurred scaling of another.
    QIcon icon;
    for (int size : {16, 24, 32})
        icon.addFile(QString(":/images/%1_%2.png").arg(stem).arg(size), QSize(size, size));
    return icon;
}
} // namespace

void CMainWindow::SetChecked(ActionId id, bool checked)
{
    // Changing the mark from code emits toggled but not triggered, and the command slots are
    // connected to triggered. That is why UpdateMenus can set marks without starting the commands
    // behind them.
    m_actions[id]->setChecked(checked);
}

void CMainWindow::SetEnabled(ActionId id, bool enabled)
{
    // A disabled action also stops answering its shortcut, so these states control the keyboard as
    // well as the menus and buttons.
    m_actions[id]->setEnabled(enabled);
}

void CMainWindow::CreateActions()
{
    // One pass creates, configures, connects and stores each action. The window is the parent and
    // so deletes the actions; m_actions merely points to them.
    for (const CActionEntry& entry : kActionEntries) {
        auto* pAction = new QAction(tr(entry.m_text), this);
        if (entry.m_icon != nullptr)
            pAction->setIcon(ActionIcon(entry.m_icon));
        if (entry.m_key != nullptr)
            pAction->setShortcut(QKeySequence(tr(entry.m_key)));
        pAction->setStatusTip(tr(entry.m_tip));
        pAction->setCheckable(entry.m_checkable);
        // Exit is the row with a null slot. closeAllWindows sends close events instead of quitting
        // outright, so closeEvent can still refuse when the session does not close its documents.
        if (entry.m_slot != nullptr)
            connect(pAction, &QAction::triggered, this, entry.m_slot);
        else
            connect(pAction, &QAction::triggered, qApp, &QApplication::closeAllWindows);
        m_actions[entry.m_id] = pAction;
        // The seven styles stand before Configure in the table, so their elements of m_actions are
        // filled by the time this row is reached. Moving Configure ahead of them would put
        // unassigned pointers into the group.
        if (entry.m_id == kConfigure) {
            // A new action group is exclusive by default: checking one style unchecks the previous
            // one. Hydrogens, Labels and the other display switches stay outside it because they
            // combine freely with a style.
            m_pModelGroup = new QActionGroup(this);
            for (ActionId id : {kWire, kBallWire, kTube, kBallSpoke, kSpaceFilling, kLine, kHide})
                m_pModelGroup->addAction(m_actions[id]);
        }
    }
}

namespace {
// Adds the actions; kActionCount stands for a separator.
void AddActions(QToolBar* pToolBar, QMenu* pMenu,
                const std::array<QAction*, CMainWindow::kActionCount>& actions, ActionList ids)
{
    // Callers pass either a tool bar or a menu and null for the other. With both given, separators
    // would go to both but actions to the tool bar alone; with neither, the first action would go
    // through a null menu.
    for (CMainWindow::ActionId id : ids) {
        // Has to be tested before the array is indexed, since kActionCount lies one past the last
        // element.
        if (id == CMainWindow::kActionCount) {
            if (pToolBar != nullptr)
                pToolBar->addSeparator();
            if (pMenu != nullptr)
                pMenu->addSeparator();
        } else if (pToolBar != nullptr) {
            pToolBar->addAction(actions[id]);
        } else {
            pMenu->addAction(actions[id]);
        }
    }
}

// A readable name for the marker that AddActions recognises. It is not an action and must not be
// used as an index into m_actions or passed to SetEnabled or SetChecked.
constexpr CMainWindow::ActionId kSeparator = CMainWindow::kActionCount;

// Serves both the Build tool bar and the Build menu, so a change here shows in both. A named
// initializer_list keeps its backing array alive for its own lifetime, which for these constants
// is the whole program.
const ActionList kBuildTools = {A::kView, kSeparator, A::kAdd,    A::kDelete,
                                A::kBond, A::kBreak,  kSeparator, A::kMinimize};
// Shorter than kGeometryMenu, which adds the similarity centers and the CFD definition; a tool
// meant for both places has to be entered in both lists.
const ActionList kGeometryTools = {A::kDistance,       A::kAngle,
                                   A::kDihedral,       kSeparator,
                                   A::kFreeze,         A::kConformer,
                                   kSeparator,         A::kConstrainDistance,
                                   A::kConstrainAngle, A::kConstrainDihedral,
                                   kSeparator,         A::kDefinePoint,
                                   A::kDefinePlane,    kSeparator,
                                   A::kAlign};
// Ligands and Similarities are left to kSearchMenu.
const ActionList kSearchTools = {A::kDatabases, A::kReaction, A::kTautomers};
// The menus hold the tool bars' tools and the tools without a button.
const ActionList kGeometryMenu = {A::kDistance,       A::kAngle,
                                  A::kDihedral,       kSeparator,
                                  A::kFreeze,         A::kConformer,
                                  A::kSimilarity,     kSeparator,
                                  A::kConstrainDistance, A::kConstrainAngle,
                                  A::kConstrainDihedral, kSeparator,
                                  A::kDefinePoint,    A::kDefinePlane,
                                  A::kDefineCFD,      kSeparator,
                                  A::kAlign};
// The same QAction objects sit in the menu and on the tool bar, so one call to SetEnabled or
// SetChecked updates both.
const ActionList kSearchMenu = {A::kDatabases, A::kLigands,    A::kReaction,
                                A::kTautomers, kSeparator, A::kSimilarities};
} // namespace

void CMainWindow::CreateToolBars()
{
    // Four tool bars are created in the order in which they should appear, each filled right away
    // from m_actions.
    m_pFileToolBar = addToolBar(tr("&File Toolbar"));
    AddActions(m_pFileToolBar, nullptr, m_actions, {kNew, kOpen, kClose, kSaveAs});
    m_pBuildToolBar = addToolBar(tr("&Build Toolbar"));
    AddActions(m_pBuildToolBar, nullptr, m_actions, kBuildTools);
    m_pGeometryToolBar = addToolBar(tr("&Geometry Toolbar"));
    AddActions(m_pGeometryToolBar, nullptr, m_actions, kGeometryTools);
    m_pSearchToolBar = addToolBar(tr("S&earch Toolbar"));
    AddActions(m_pSearchToolBar, nullptr, m_actions, kSearchTools);
    // Qt's saveState and restoreState identify a tool bar by its object name. Dropping the
    // ampersand turns "S&earch Toolbar" into "Search Toolbar".
    for (QToolBar* pToolBar : CommandToolBars())
        pToolBar->setObjectName(pToolBar->windowTitle().remove('&'));
    // Called last because it works on the finished tool bars and gives them their area, button
    // style and icon size.
    UpdateToolbarStyle();
}

void CMainWindow::UpdateToolbarStyle()
{
    // Read afresh on each call, so calling this again after a change of the preference restyles
    // the existing tool bars.
    const int style = GetPreferences().m_toolbarStyle;
    // Style 1 gives 16 pixels, 3 gives 32 and any other value 24. Style 0 gets 24 too but does not
    // use it, as its buttons show text.
    const int iconSize = style == 1 ? 16 : style == 3 ? 32 : 24;
    for (QToolBar* pToolBar : CommandToolBars()) {
        if (style == 0) {
            pToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
            // For a tool bar the window already manages, addToolBar moves it to the given area
            // instead of adding it twice. Text buttons go to the left edge, icon buttons to the
            // top.
            addToolBar(Qt::LeftToolBarArea, pToolBar);
        } else {
            pToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
            pToolBar->setIconSize(QSize(iconSize, iconSize));
            addToolBar(Qt::TopToolBarArea, pToolBar);
        }
    }
}

void CMainWindow::CreateMenus()
{
    QMenuBar* pBar = menuBar();
    const char* titles[] = {"&File",  "&Edit",    "&Model",  "&Geometry", "&Build",
                            "&Setup", "&Display", "Se&arch", "&Options",  "&Help"};
    // The titles are matched to m_menus by index, and the calls below rely on the same numbers: 0
    // is File, 3 is Geometry, 9 is Help. Inserting a title means renumbering those calls.
    for (size_t i = 0; i < m_menus.size(); ++i) {
        m_menus[i] = pBar->addMenu(tr(titles[i]));
        // Index 7 is Search, so the separator falls between Search and Options.
        if (i == 7)
            pBar->addSeparator();
    }
    AddActions(nullptr, m_menus[0], m_actions,
               {kNew, kOpen, kClose, kSave, kSaveAs, kSeparator, kNewMolecule, kDeleteMolecule,
                kAppendMolecules, kSeparator, kPrint, kPrintSetup, kSeparator, kExit});
    AddActions(nullptr, m_menus[1], m_actions,
               {kUndo, kSeparator, kCut, kCopy, kPaste, kCenter, kSeparator, kClear, kPreferences});
    AddActions(nullptr, m_menus[2], m_actions,
               {kWire, kBallWire, kTube, kBallSpoke, kSpaceFilling, kLine, kHide, kSeparator,
                kGlobalModel, kCoupled, kSeparator, kHydrogens, kLabels, kRibbons, kHydrogenBonds,
                kCFD, kSeparator, kConfigure});
    AddActions(nullptr, m_menus[3], m_actions, kGeometryMenu);
    AddActions(nullptr, m_menus[4], m_actions, kBuildTools);
    // Surfaces appears here and in the Display menu as one shared action, so its check mark agrees
    // in both.
    AddActions(nullptr, m_menus[5], m_actions, {kCalculations, kSurfaces, kSeparator, kSubmit});
    AddActions(
        nullptr, m_menus[6], m_actions,
        {kOutput, kSeparator, kProperties, kSurfaces, kSpectra, kSeparator, kSpreadsheet, kPlots});
    AddActions(nullptr, m_menus[7], m_actions, kSearchMenu);
    AddActions(nullptr, m_menus[8], m_actions,
               {kPreferences, kColors, kMonitor, kAbout, kSeparator});
    // The build panel has to exist before the menus are created. Its toggle action, supplied by
    // Qt, shows and hides the panel and keeps its own check mark.
    m_menus[8]->addAction(m_pBuildPanel->toggleViewAction());
    for (QToolBar* pToolBar : CommandToolBars())
        m_menus[8]->addAction(pToolBar->toggleViewAction());
    // The shipped help pages are reached from the Help menu, where users look for them.
    AddActions(nullptr, m_menus[9], m_actions, {kHelp, kAbout});
    // File and Edit depend on the widget with the keyboard focus, which can change without a call
    // to UpdateMenus, so both are brought up to date just before they open.
    connect(m_menus[0], &QMenu::aboutToShow, this, &CMainWindow::FileAboutToShow);
    connect(m_menus[1], &QMenu::aboutToShow, this, &CMainWindow::EditAboutToShow);
}

void CMainWindow::UpdateMenus()
{
    // The flags in s also guard the two pointers below: m_document stands for a non-null pDocument
    // and m_focus for a non-null pFocus. Conditions that dereference them must test the flag
    // first.
    const CMenuState s = CurrentMenuState();
    const CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    const CMolecule* pFocus = pDocument != nullptr ? pDocument->GetFocus() : nullptr;

    SetEnabled(kSave, s.m_writable);
    SetEnabled(kSaveAs, s.m_document);
    SetEnabled(kClose, s.m_document);
    SetEnabled(kNewMolecule, s.m_writable);
    // Deleting and appending both need at least one molecule in a writable document, whereas a new
    // molecule needs write access alone.
    SetEnabled(kDeleteMolecule, s.m_molecules && s.m_writable);
    SetEnabled(kAppendMolecules, s.m_molecules && s.m_writable);
    SetEnabled(kUndo, s.m_writable && s.m_undo);
    // Sets Cut, Copy and Paste from the focused widget here too, because their shortcuts must work
    // even if the Edit menu is never opened.
    EditAboutToShow();
    SetEnabled(kCenter, s.m_writable && s.m_molecules);
    // Has to follow EditAboutToShow, which also sets Clear; this document-based value replaces
    // that one until the Edit menu is next opened.
    SetEnabled(kClear, s.m_writable && s.m_molecules);

    for (const CModelRule& rule : kModelRules) {
        SetEnabled(rule.m_id, s.m_focus);
        bool checked = false;
        // Global Model and Coupled have no display bits: their marks come from flags of the
        // document, although they are enabled like the others by the focus molecule.
        if (rule.m_id == kGlobalModel)
            checked = s.m_document && pDocument->m_globalModel != 0;
        else if (rule.m_id == kCoupled)
            checked = s.m_document && pDocument->m_coupled != 0;
        else
            checked = s.m_focus && pFocus->TestModelBits(uint32_t(rule.m_bits),
                                                         uint32_t(rule.m_bits >> 32)) != 0;
        // Unchecking one of the exclusive group's actions is allowed only
        // while the group lets nothing be checked; set the checked one last.
        if (checked || m_actions[rule.m_id]->actionGroup() == nullptr)
            SetChecked(rule.m_id, checked);
    }
    // No style bit at all leaves the group with nothing checked.
    if (QAction* pChecked = m_pModelGroup->checkedAction()) {
        // Always finds a rule, since the group's members are the first seven rows of kModelRules.
        const auto* pRule =
            std::find_if(std::begin(kModelRules), std::end(kModelRules),
                         [&](const CModelRule& r) { return m_actions[r.m_id] == pChecked; });
        // Changing from Wire to Tube needs nothing more: the loop checked Tube and the group
        // released Wire. This test catches the case where no style took over, for instance when
        // the focus molecule is gone and Wire is still marked.
        const bool stillSet =
            s.m_focus &&
            pFocus->TestModelBits(uint32_t(pRule->m_bits), uint32_t(pRule->m_bits >> 32)) != 0;
        if (!stillSet) {
            // The optional policy is in force just long enough to clear the mark; restoring
            // Exclusive afterwards keeps the user from clicking the current style off.
            m_pModelGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
            pChecked->setChecked(false);
            m_pModelGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
        }
    }
    SetEnabled(kConfigure, s.m_focus);

    for (const CToolRule& rule : kToolRules) {
        // In a read-only document with a focus molecule, Measure Distance is enabled and Add
        // Fragment is not.
        SetEnabled(rule.m_id, s.m_focus && (!rule.m_needsWritable || s.m_writable));
        // The mark follows the molecule's mode whether or not the tool is enabled.
        SetChecked(rule.m_id, s.m_document && s.m_mode == rule.m_mode);
    }

    for (ActionId id :
         {kCalculations, kSurfaces, kOutput, kProperties, kSpectra, kSpreadsheet, kPlots})
        SetEnabled(id, s.m_focus);
    // Submitting needs write access in addition to the focus molecule that the other calculation
    // and display commands ask for.
    SetEnabled(kSubmit, s.m_focus && s.m_writable);
    // These marks report which panels are open, so they also come right when a panel was closed by
    // other means than its menu entry.
    const CShownPanels shown = m_panels.ShownPanels();
    SetChecked(kSurfaces, shown.m_surfaces);
    SetChecked(kProperties, shown.m_properties);
    SetChecked(kSpectra, shown.m_spectra);

    SetChecked(kSimilarities, shown.m_similarities);
    // Databases takes its mark from the mode, not from a panel, and its enabled state is left
    // untouched here.
    SetChecked(kDatabases, s.m_document && s.m_mode == MODE_DATABASES);
    // Same rule as for the tools in kToolRules that need a writable document.
    for (const auto& [id, mode] :
         {std::pair{kLigands, MODE_LIGANDS}, std::pair{kReaction, MODE_REACTION},
          std::pair{kTautomers, MODE_TAUTOMERS}}) {
        SetEnabled(id, s.m_focus && s.m_writable);
        SetChecked(id, s.m_document && s.m_mode == mode);
    }
    SetChecked(kColors, shown.m_colors);
    // Disables the menu entry that toggles the panel; the panel itself stays shown or hidden as it
    // was.
    m_pBuildPanel->toggleViewAction()->setEnabled(s.m_focus);
    UpdateStatus();
}

void CMainWindow::FileAboutToShow()
{
    QWidget* pFocus = QApplication::focusWidget();
    // Tests the class by its meta-object name, so this file does not need the class's header. A
    // renamed class would silently fail the test and leave the plain text.
    const bool outputText = pFocus != nullptr && pFocus->inherits("COutputTextEdit");
    m_actions[kPrint]->setText(outputText ? tr("&Print Output...") : tr("&Print..."));
}
