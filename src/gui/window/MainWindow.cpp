/*
 * Builds the main window, places it on the screen, passes refresh requests to the view and panels,
 * and fills the status bar. The constructor registers the window with the session, loads the
 * settings, makes the bars and the view, and only then starts the timers and name indexes that
 * depend on them. The destructor first cuts the callbacks and signals that could still reach the
 * window, then lets its members go. Status updates take names from the molecule index through
 * answers kept in m_statusAnswers.
 */
#include "gui/window/MainWindow.h"

#include "core/model/RadiusSet.h"
#include "core/model/StatusMessage.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "core/storage/PreferencesStore.h"
#include "gui/builderpanel/BuildPanel.h"
#include "gui/builderpanel/EntryBuild.h"
#include "gui/calc/MonitorWindow.h"
#include "gui/common/NameDatabase.h"
#include "gui/common/NameIndexLookup.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/preferences/ColorsIO.h"
#include "gui/preferences/HostsIO.h"
#include "gui/preferences/ProgramSettings.h"
#include "gui/preferences/QtSettingsStore.h"
#include "gui/view/GLWorkspace.h"
#include "gui/view/TextFace.h"
#include "gui/window/AnimateBar.h"
#include "gui/window/StatusBar.h"
#include "platform/BundlePath.h"

#include <QGuiApplication>
#include <QImage>
#include <QPrinter>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <memory>

namespace {
// A plain function, so that it can be registered as the settings problem reporter; the box's
// answer is not needed.
void ShowSettingsProblem(const std::string& text)
{
    CMsgBox box;
    (void)box.ShowMessage(kMsgWarning, text, __FILE__, __LINE__);
}

// Fills the path only when it is empty and the bundle is known, so a library from the loaded
// settings wins. A bundle at /Applications/A.app gives
// /Applications/A.app/Contents/Resources/Databases/Library/ligands.quorvat.
void DefaultCustomLibrary()
{
    CPreferences& preferences = GetPreferences();
    const std::string bundle = GetBundlePath();
    if (preferences.m_customLibrary.empty() && !bundle.empty())
        preferences.m_customLibrary =
            bundle + "/Contents/Resources/Databases" + "/Library/ligands.quorvat";
}
} // namespace

CMainWindow::CMainWindow()
{
    CQuorSession::SetMainWindow(this);
    CPreferences& preferences = GetPreferences();
    // Set ahead of LoadProgramSettings, so these values cannot overwrite what loading stores.
    preferences.m_webApplication = "firefox";
    preferences.m_documentViewer = "xpdf";
    preferences.m_endOfLine = 1;
    // Registered before the settings are loaded, so that a problem met while loading can already
    // be shown.
    SetSettingsProblemReporter(ShowSettingsProblem);
    LoadProgramSettings();
    DefaultCustomLibrary();
    CreateTextFaces();
    preferences.ReadSemiEmpiricalElements();
    CreateActions();
    CreateToolBars();
    CreateBuildPanel();
    CreateAnimateToolBar();
    CreateMenus();
    CreateStatusBar();
    // The view becomes a child of the window as its central widget.
    m_pGLWorkspace = new CGLWorkspace;
    m_pAnimateBar = new CAnimateBar(this);
    // Needs the tool bar from CreateAnimateToolBar, which was made empty above.
    m_pAnimateToolBar->addWidget(m_pAnimateBar);
    setCentralWidget(m_pGLWorkspace);
    m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    ReadWindowSettings();
    UpdateMenus();
    // Shown after the first status update, which would clear it at once.
    if (statusBar() == m_pStatusBar)
        m_pStatusBar->showMessage(tr("Initial Message"));
    setWindowTitle(tr("Quorvat Verdant Graphical User Interface"));
    UpdateGL();
    RefreshAnimateBar();
    // Until here JobMonitorTimer() and SubmitQuorvat() return null, so code run by the earlier
    // steps must allow for that.
    m_pJobs = std::make_unique<CJobLink>(*this);
    connect(m_animationClock.Timer(), &QTimer::timeout, this, &CMainWindow::AnimateTimeout);
    StartAnimationTimer();
    connect(m_pJobs->PollTimer(), &QTimer::timeout, this, &CMainWindow::JobMonitorTimeout);
    m_pJobs->StartPolling();
    StartNameIndexes();
}

CMainWindow::~CMainWindow()
{
    // The lookup registered by StartNameIndexes goes before the indexes shut down, so no formula
    // asks an index that is closing.
    RegisterNameLookup(nullptr);
    // The panels and tool windows outlive this body: the base class hides
    // and deletes them, and what they signal then (a panel's hidden()) must
    // not reach this window once its members are gone.
    for (QObject* pChild : findChildren<QObject*>())
        pChild->disconnect(this);
    // findChildren reaches only descendants of this window, so the monitor window is disconnected
    // separately and need not be one of them.
    if (CMonitorWindow* pMonitor = m_panels.MonitorWindow())
        pMonitor->disconnect(this);
    // Loaders post to this window; none may outlive it.
    MoleculeNameIndex().Shutdown();
    ReactionNameIndex().Shutdown();
    SetSettingsProblemReporter(nullptr);
    // From here on Current() returns null, which callers such as the application event filter test
    // for.
    CQuorSession::SetMainWindow(nullptr);
}

// Null before the constructor has registered the window and after the destructor has withdrawn it.
CMainWindow* CMainWindow::Current()
{
    // The session only ever holds this program's one main window.
    return static_cast<CMainWindow*>(CQuorSession::MainWindow());
}

QOpenGLWidget* CMainWindow::ViewWidget() const
{
    return m_pGLWorkspace;
}

QImage CMainWindow::ViewImage(int factor)
{
    return m_pGLWorkspace != nullptr ? m_pGLWorkspace->GetHighRezImage(factor) : QImage();
}

void CMainWindow::FitViewToScene()
{
    if (m_pGLWorkspace != nullptr)
        m_pGLWorkspace->FitScene();
}

void CMainWindow::CreateBuildPanel()
{
    // The entry page stores a newly chosen custom library at once.
    CEntryBuild::SetPreferencesSaver(SaveProgramPreferences);
    m_pBuildPanel = new CBuildPanel(this);
    m_panels.Dock(*m_pBuildPanel);
    connect(m_pBuildPanel, &CBuildPanel::shown, this, &CMainWindow::BuildPanelShown);
    connect(m_pBuildPanel, &CBuildPanel::closed, this, &CMainWindow::BuildPanelClosed);
    connect(m_pBuildPanel, &CBuildPanel::clicked, this, &CMainWindow::BuildPanelClicked);
    m_pBuildPanel->hide();
}

// Makes the bottom bar fixed: it cannot float or move, and its disabled toggle action keeps the
// user from hiding it through the tool bar menu. The constructor adds the mode bar to it later.
void CMainWindow::CreateAnimateToolBar()
{
    m_pAnimateToolBar = new QToolBar(tr("&Animate ToolBar"), this);
    m_pAnimateToolBar->setObjectName("AnimateToolBar");
    m_pAnimateToolBar->setFloatable(false);
    m_pAnimateToolBar->setMovable(false);
    m_pAnimateToolBar->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::BottomToolBarArea, m_pAnimateToolBar);
}

void CMainWindow::CreateStatusBar()
{
    m_pStatusBar = new CStatusBar(this);
    setStatusBar(m_pStatusBar);
}

void CMainWindow::StartNameIndexes()
{
    // Names answered so far came from the indexes as they were before this start, so they are
    // dropped first.
    m_statusAnswers.ForgetNames();
    MoleculeNameIndex().Start(GetPreferences().m_databasePaths);
    ReactionNameIndex().Start(GetPreferences().m_reactionPaths);
    // Formulas find heats of formation, names and CAS numbers in it.
    RegisterMoleculeNameLookup();
}

namespace {

// The window opens whole on the screen it is placed on (or the primary one):
// no larger than its available area, less room for the frame, and moved in
// from the edges so that the status bar stays in sight.
void FitOnScreen(QPoint& position, QSize& size)
{
    constexpr int kFrameAllowance = 48;
    const QScreen* pScreen = QGuiApplication::screenAt(position);
    if (pScreen == nullptr)
        pScreen = QGuiApplication::primaryScreen();
    if (pScreen == nullptr)
        return;
    const QRect area = pScreen->availableGeometry();
    // On a 1920 x 1080 area at the origin the size is held to 1872 x 1032; the default 1024 x 768
    // passes unchanged.
    size = size.boundedTo(area.size() - QSize(kFrameAllowance, kFrameAllowance));
    // QRect::right() is left + width - 1, hence the + 1. With the same area and a width of 1024
    // the limit is 1920 - 1024 - 48 = 848, so a saved x of 1500 becomes 848.
    const int right = area.right() + 1 - size.width() - kFrameAllowance;
    const int bottom = area.bottom() + 1 - size.height() - kFrameAllowance;
    // The bounded size keeps this limit from falling left of the area; the outer max catches a
    // saved position beyond the left edge, such as one from a screen since removed.
    position.setX(std::max(area.left(), std::min(position.x(), right)));
    position.setY(std::max(area.top(), std::min(position.y(), bottom)));
}

} // namespace

void CMainWindow::ReadWindowSettings()
{
    QSettings settings;
    QPoint position = settings.value("MainWindowPosition", QPoint(20, 20)).toPoint();
    QSize size = settings.value("MainWindowSize", QSize(1024, 768)).toSize();
    FitOnScreen(position, size);
    move(position);
    resize(size);
    // Applied again after the resize, so that the fitted position holds even if resizing shifted
    // the window.
    move(position);
}


void CMainWindow::WriteWindowSettings()
{
    QSettings settings;
    // A maximized window stores its normal geometry, so that the next start does not take the
    // full-screen size for the ordinary one.
    if (isMaximized()) {
        showNormal();
        settings.setValue("MainWindowPosition", normalGeometry().topLeft());
        settings.setValue("MainWindowSize", normalGeometry().size());
        return;
    }
    settings.setValue("MainWindowPosition", pos());
    settings.setValue("MainWindowSize", size());
}

std::array<QToolBar*, 4> CMainWindow::CommandToolBars() const
{
    return {m_pFileToolBar, m_pBuildToolBar, m_pGeometryToolBar, m_pSearchToolBar};
}

// Only queues a repaint, so several calls before the event loop runs again cost one paint. The
// null test covers calls made before the constructor has created the view.
void CMainWindow::UpdateGL()
{
    if (m_pGLWorkspace != nullptr)
        m_pGLWorkspace->update();
}

void CMainWindow::RefreshAnimateBar()
{
    if (m_pAnimateBar != nullptr)
        m_pAnimateBar->UpdateBar();
}

void CMainWindow::RefreshPropertyPanel()
{
    m_panels.RefreshProperties();
}

void CMainWindow::RefreshSpectraPanel()
{
    m_panels.RefreshSpectra();
}

void CMainWindow::RefreshDatabasesStatus()
{
    m_panels.RefreshDatabasesStatus();
}

void CMainWindow::RefreshBuildEntry()
{
    if (m_pBuildPanel != nullptr)
        m_pBuildPanel->RefreshEntryPage();
}

void CMainWindow::RepaintBuildPreview()
{
    if (m_pBuildPanel != nullptr)
        m_pBuildPanel->UpdateFragment3D();
}

void CMainWindow::RepaintPropertyPreview()
{
    m_panels.RepaintPropertyPreview();
}

void CMainWindow::RepaintDatabasesPreview()
{
    m_panels.RepaintDatabasesPreview();
}

// Leaves out the builder's entry page and the fragment, property and databases previews, which
// have refresh calls of their own.
void CMainWindow::RefreshAllPanels()
{
    UpdateGL();
    RefreshAnimateBar();
    RefreshSurfacesPanel();
    RefreshPropertyPanel();
    RefreshSpectraPanel();
    RefreshSimilaritiesPanel();
    RefreshDatabasesStatus();
    UpdateColorPanel(0);
}

void CMainWindow::LowerGL()
{
    if (m_pGLWorkspace != nullptr)
        m_pGLWorkspace->lower();
}

void CMainWindow::StartAnimationTimer()
{
    m_animationClock.Start();
}

void CMainWindow::StopAnimationTimer()
{
    m_animationClock.Stop();
}

void CMainWindow::RestartAnimation()
{
    m_animationClock.Restart();
}

// Gathers every text first and then sets all four fields, so values left from the previous
// document are replaced even when no document is open.
void CMainWindow::UpdateStatus()
{
    CStatusMessage status;
    std::string name;
    std::string pointGroup;
    bool tautomer = false;
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument()) {
        pDocument->GetStatus(status);
        tautomer = m_statusAnswers.HasTautomers(*pDocument);
        (void)pDocument->GetPointGroup(pointGroup);
        LookUpDatabaseName(name);
    } else {
        // Called without a document too, since it also clears the status bar's names entry, which
        // may still refer to an earlier molecule.
        LookUpDatabaseName(name);
        status.m_text = "Ready.";
    }
    m_pStatusBar->SetMessage(status.m_text);
    m_pStatusBar->SetName(name);
    m_pStatusBar->SetTautomer(tautomer ? "Tautomer" : "");
    m_pStatusBar->SetSymmetry(pointGroup);
}

void CMainWindow::LookUpDatabaseName(std::string& name)
{
    name.clear();
    const CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pFocus = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
    // Molecules of 200 atoms or more are not looked up: 199 atoms still get a name, 200 leave it
    // empty and clear the entry.
    if (pFocus == nullptr || pFocus->NumberOfAtoms() >= 200) {
        m_pStatusBar->SetNamesEntry(nullptr, nullptr);
        return;
    }
    std::string smiles;
    (void)m_statusAnswers.FindName(*pFocus, MoleculeNameIndex(), name, smiles);
    std::string entryName;
    // The SMILES string handed to FindName above is the key for the entry, so the name lookup has
    // to come first.
    m_pStatusBar->SetNamesEntry(pFocus, MoleculeNameIndex().FindEntry(smiles, entryName));
    // In test mode the key is shown after the name: benzene with c1ccccc1 reads benzene
    // 'c1ccccc1'.
    if (GetPreferences().m_testMode != 0)
        name += " '" + smiles + "'";
}
