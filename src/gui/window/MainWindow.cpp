#include "gui/window/MainWindow.h"

#include "core/model/RadiusSet.h"
#include "core/model/StatusMessage.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "core/storage/PreferencesStore.h"
#include "gui/builderpanel/BuildPanel.h"
#include "gui/builderpanel/EntryBuild.h"
#include "gui/calc/GUIMessageServer.h"
#include "gui/calc/MonitorWindow.h"
#include "gui/calc/SubmitJob.h"
#include "gui/calc/SubmitQuorvat.h"
#include "gui/common/NameDatabase.h"
#include "gui/common/NameIndexLookup.h"
#include "gui/databases/DatabasesPanel.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/preferences/ColorsIO.h"
#include "gui/preferences/HostsIO.h"
#include "gui/preferences/ProgramSettings.h"
#include "gui/preferences/QtSettingsStore.h"
#include "gui/properties/PropertyPanel.h"
#include "gui/properties/SpectraPanel.h"
#include "gui/view/GLWorkspace.h"
#include "gui/view/TextFace.h"
#include "gui/window/AnimateBar.h"
#include "gui/window/StatusBar.h"
#include "platform/BundlePath.h"

#include <QDockWidget>
#include <QImage>
#include <QPrinter>
#include <QSettings>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <memory>

int AnimationIntervalMs(int framesPerSecond)
{
    return 1000 / (framesPerSecond < 1 ? 1 : framesPerSecond);
}

namespace {
void ShowSettingsProblem(const std::string& text)
{
    CMsgBox box;
    (void)box.ShowMessage(kMsgWarning, text, __FILE__, __LINE__);
}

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
    preferences.m_webApplication = "firefox";
    preferences.m_documentViewer = "xpdf";
    preferences.m_endOfLine = 1;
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
    m_pMessageServer = std::make_unique<CGUIMessageServer>();
    m_pSubmitQuorvat = std::make_unique<CSubmitQuorvat>();
    m_pSubmitJob = std::make_unique<CSubmitJob>();
    m_pAnimateTimer = new QTimer(this);
    connect(m_pAnimateTimer, &QTimer::timeout, this, &CMainWindow::AnimateTimeout);
    StartAnimationTimer();
    m_pJobMonitorTimer = new QTimer(this);
    connect(m_pJobMonitorTimer, &QTimer::timeout, this, &CMainWindow::JobMonitorTimeout);
    m_pJobMonitorTimer->start(3000);
    StartNameIndexes();
}

CMainWindow::~CMainWindow()
{
    RegisterNameLookup(nullptr);
    // The panels and tool windows outlive this body: the base class hides
    // and deletes them, and what they signal then (a panel's hidden()) must
    // not reach this window once its members are gone.
    for (QObject* pChild : findChildren<QObject*>())
        pChild->disconnect(this);
    if (m_pMonitorWindow)
        m_pMonitorWindow->disconnect(this);
    // Loaders post to this window; none may outlive it.
    MoleculeNameIndex().Shutdown();
    ReactionNameIndex().Shutdown();
    SetSettingsProblemReporter(nullptr);
    CQuorSession::SetMainWindow(nullptr);
}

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
    DockPanel(*m_pBuildPanel);
    connect(m_pBuildPanel, &CBuildPanel::shown, this, &CMainWindow::BuildPanelShown);
    connect(m_pBuildPanel, &CBuildPanel::closed, this, &CMainWindow::BuildPanelClosed);
    connect(m_pBuildPanel, &CBuildPanel::clicked, this, &CMainWindow::BuildPanelClicked);
    m_pBuildPanel->hide();
}

void CMainWindow::DockPanel(QDockWidget& panel)
{
    addDockWidget(Qt::RightDockWidgetArea, &panel);
    // Panels show when their commands ask, not when they are made.
    panel.hide();
    // The first time it shows, the panel takes the size its contents ask for;
    // after that the size the user gives it stands.
    auto pFirstShow = std::make_shared<QMetaObject::Connection>();
    *pFirstShow = connect(&panel, &QDockWidget::visibilityChanged, this,
                          [this, &panel, pFirstShow](bool visible) {
                              if (!visible)
                                  return;
                              disconnect(*pFirstShow);
                              FitDockToContents(panel);
                              // A dock whose contents were laid out only by this
                              // show is held to its old width until the window's
                              // layout has run: fit it once more after that pass.
                              QTimer::singleShot(0, &panel, [this, &panel] {
                                  if (panel.isVisible())
                                      FitDockToContents(panel);
                              });
                          });
}

void CMainWindow::FitDockToContents(QDockWidget& panel)
{
    // A dock's minimum leaves room for its buttons but not for its title: a
    // bare dock of the same kind measures the buttons, the text is added.
    QDockWidget bare;
    bare.setFeatures(panel.features());
    const int titleWidth =
        bare.minimumSizeHint().width() + panel.fontMetrics().horizontalAdvance(panel.windowTitle());
    const QSize hint = panel.sizeHint();
    resizeDocks({&panel}, {std::min(std::max(hint.width(), titleWidth), width() / 2)},
                Qt::Horizontal);
    // Beside other panels it also gets the height it asks for.
    resizeDocks({&panel}, {std::min(hint.height(), height() / 2)}, Qt::Vertical);
}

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
    m_statusAnswers.ForgetNames();
    MoleculeNameIndex().Start(GetPreferences().m_databasePaths);
    ReactionNameIndex().Start(GetPreferences().m_reactionPaths);
    // Formulas find heats of formation, names and CAS numbers in it.
    RegisterMoleculeNameLookup();
}

void CMainWindow::ReadWindowSettings()
{
    QSettings settings;
    const QPoint position = settings.value("MainWindowPosition", QPoint(20, 20)).toPoint();
    const QSize size = settings.value("MainWindowSize", QSize(1024, 768)).toSize();
    move(position);
    resize(size);
    move(position);
}

void CMainWindow::WriteWindowSettings()
{
    QSettings settings;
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

CDatabasesPanel* CMainWindow::DatabasesPanel(bool create)
{
    if (m_pDatabasesPanel == nullptr && create) {
        m_pDatabasesPanel = new CDatabasesPanel(this);
        DockPanel(*m_pDatabasesPanel);
    }
    return m_pDatabasesPanel;
}

CPropertyPanel* CMainWindow::PropertyPanel(bool create)
{
    if (m_pPropertyPanel == nullptr && create) {
        m_pPropertyPanel = new CPropertyPanel(this);
        DockPanel(*m_pPropertyPanel);
    }
    return m_pPropertyPanel;
}

CSpectraPanel* CMainWindow::SpectraPanel(bool create)
{
    if (m_pSpectraPanel == nullptr && create) {
        m_pSpectraPanel = new CSpectraPanel(this);
        DockPanel(*m_pSpectraPanel);
    }
    return m_pSpectraPanel;
}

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
    if (m_pPropertyPanel != nullptr)
        m_pPropertyPanel->UpdatePropertyPanel();
}

void CMainWindow::RefreshSpectraPanel()
{
    if (m_pSpectraPanel != nullptr)
        m_pSpectraPanel->UpdateSpectra();
}

void CMainWindow::RefreshDatabasesStatus()
{
    if (m_pDatabasesPanel != nullptr)
        m_pDatabasesPanel->UpdateStatus();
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
    if (m_pPropertyPanel != nullptr)
        m_pPropertyPanel->Preview()->update();
}

void CMainWindow::RepaintDatabasesPreview()
{
    if (m_pDatabasesPanel != nullptr)
        m_pDatabasesPanel->RepaintPreview();
}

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
    if (m_pAnimateTimer != nullptr)
        m_pAnimateTimer->start(AnimationIntervalMs(GetPreferences().m_animationRate));
}

void CMainWindow::StopAnimationTimer()
{
    if (m_pAnimateTimer != nullptr)
        m_pAnimateTimer->stop();
}

void CMainWindow::RestartAnimation()
{
    for (int i = 0; i < CQuorSession::DocumentCount(); ++i) {
        const CQuorDoc* pDocument = CQuorSession::GetDocumentAt(i);
        const CMolecule* pFocus = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
        const bool vibrating = pFocus != nullptr && pFocus->m_geometry.m_vibrationMode != 0;
        if (pDocument != nullptr && (pDocument->m_animating != 0 || vibrating)) {
            StartAnimationTimer();
            return;
        }
    }
}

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
    if (pFocus == nullptr || pFocus->NumberOfAtoms() >= 200) {
        m_pStatusBar->SetNamesEntry(nullptr, nullptr);
        return;
    }
    std::string smiles;
    (void)m_statusAnswers.FindName(*pFocus, MoleculeNameIndex(), name, smiles);
    std::string entryName;
    m_pStatusBar->SetNamesEntry(pFocus, MoleculeNameIndex().FindEntry(smiles, entryName));
    if (GetPreferences().m_testMode != 0)
        name += " '" + smiles + "'";
}
