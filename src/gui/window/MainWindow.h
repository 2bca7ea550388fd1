#pragma once

// The program's single top-level window: the 3-D view in the centre, the
// builder dock, the command tool bars and menus, the bottom tool bar with the
// mode bar, the status bar, the timers and the job objects.  Worker threads
// reach it through the custom events 1001-1015.
#include "core/model/ToolModes.h"
#include "gui/common/DocumentWindow.h"
#include "gui/window/StatusAnswers.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CAnimateBar;
class CBuildPanel;
class CCalculationsDialog;
class CColorPanel;
class CHelpPanel;
class CMonitorWindow;
class CPlotsDialog;
class CPreferencesDialog;
class CSimilaritiesPanel;
class CSurfacesPanel;
class CConfigureDialog;
class CDatabasesPanel;
class CGLWorkspace;
class CGUIMessageServer;
class CMinimizerEventPoster;
class CPropertyPanel;
class CSpectraPanel;
class CStatusBar;
class CSubmitJob;
class CSubmitQuorvat;
class QAction;
class QActionGroup;
class QDockWidget;
class QMenu;
class QPrinter;
class QTimer;
class QToolBar;

// The animation interval in milliseconds for a frames-per-second preference;
// a rate below 1 counts as 1.
int AnimationIntervalMs(int framesPerSecond);
// The keywords a minimisation hands the library: " SECOND ", or with Shift
// held in test mode the calculation keyword line trimmed, between blanks.
std::string MinimizeKeywordText(bool shiftHeld, bool testMode, const std::string& calculationLine);

class CMainWindow : public CDocumentWindow
{
    Q_OBJECT

public:
    // The 70 actions in the order they are built.
    enum ActionId : int
    {
        kNew,
        kOpen,
        kClose,
        kSave,
        kSaveAs,
        kNewMolecule,
        kDeleteMolecule,
        kAppendMolecules,
        kPrint,
        kPrintSetup,
        kExit,
        kUndo,
        kCut,
        kCopy,
        kPaste,
        kCenter,
        kClear,
        kWire,
        kBallWire,
        kTube,
        kBallSpoke,
        kSpaceFilling,
        kLine,
        kHide,
        kGlobalModel,
        kCoupled,
        kHydrogens,
        kLabels,
        kRibbons,
        kHydrogenBonds,
        kCFD,
        kConfigure,
        kView,
        kAdd,
        kDelete,
        kBond,
        kBreak,
        kMinimize,
        kDistance,
        kAngle,
        kDihedral,
        kFreeze,
        kConformer,
        kSimilarity,
        kConstrainDistance,
        kConstrainAngle,
        kConstrainDihedral,
        kDefinePoint,
        kDefinePlane,
        kDefineCFD,
        kAlign,
        kCalculations,
        kSurfaces,
        kSubmit,
        kOutput,
        kProperties,
        kSpectra,
        kSpreadsheet,
        kPlots,
        kSimilarities,
        kDatabases,
        kLigands,
        kReaction,
        kTautomers,
        kPreferences,
        kColors,
        kMonitor,
        kLowerGL,
        kHelp,
        kAbout,
        kActionCount
    };

    CMainWindow();
    ~CMainWindow() override;
    // The session's main window (CDocumentWindow::Current() as the window it is).
    static CMainWindow* Current();

    CGLWorkspace* GLWorkspace() const { return m_pGLWorkspace; }
    QAction* Action(ActionId id) const { return m_actions[id]; }
    QActionGroup* ModelGroup() const { return m_pModelGroup; }
    CStatusBar* StatusBar() const { return m_pStatusBar; }
    CBuildPanel* BuildPanel() const { return m_pBuildPanel; }
    QToolBar* AnimateToolBar() const { return m_pAnimateToolBar; }
    // The mode bar under the 3-D view.
    CAnimateBar* AnimateBar() const { return m_pAnimateBar; }
    QTimer* AnimateTimer() const { return m_pAnimateTimer; }
    QTimer* JobMonitorTimer() const { return m_pJobMonitorTimer; }
    CSubmitQuorvat* SubmitQuorvat() const { return m_pSubmitQuorvat.get(); }
    // The command tool bars in the order File, Build, Geometry, Search.
    std::array<QToolBar*, 4> CommandToolBars() const;
    // The ten menus in menu-bar order, the Help menu last.
    const std::array<QMenu*, 10>& Menus() const { return m_menus; }

    // Panels created on first use and kept; the pointers stay null until then.
    CDatabasesPanel* DatabasesPanel(bool create);
    CPropertyPanel* PropertyPanel(bool create);
    CSpectraPanel* SpectraPanel(bool create);

    // Refresh operations; each does nothing while its panel does not exist.
    void UpdateGL() override;
    void RefreshAnimateBar() override;
    void RefreshPropertyPanel() override;
    void RefreshSurfacesPanel() override;
    void RefreshSpectraPanel() override;
    void RefreshSimilaritiesPanel() override;
    void RefreshDatabasesStatus() override;
    void RefreshBuildEntry() override;
    void RepaintBuildPreview();
    void RepaintPropertyPreview();
    void RepaintDatabasesPreview();
    // Draws again what shows the colour the colour editor just changed: the
    // preview whose background it is, else the 3-D view.
    void RefreshColorTarget(quint64 target);
    void UpdateColorPanel(int target) override;
    void RefreshAllPanels() override;

    void StartAnimationTimer();
    void StopAnimationTimer();
    // Starts the animation timer when a document or a focus molecule animates.
    void RestartAnimation() override;
    // Fills the name with the focus molecule's database name and hands the
    // status bar the entry found.
    void LookUpDatabaseName(std::string& name);

    // Tool modes (MainWindowTools.cpp): every tool command sets the focus
    // molecule's tool through SetToolMode.
    void SetToolMode(ToolMode mode);
    void ShowBuildPanel();
    void HideBuildPanel();
    bool IsBuildPanelVisible() const override;
    QAction* PropertiesAction() const override { return m_actions[kProperties]; }

    // ---- minimisation and generated lists ----
    // Event 1001: the minimiser's newest step into the focus molecule.
    void MinimizerStepped();
    // New documents made of the focus molecule's conformers, tautomers and
    // the selected ligands' pharmacophores.
    void GenerateConformerList();
    void GenerateTautomerList();
    void ExtractLigandPharmacophores();
    // The focus molecules' name-index and tautomer answers of the status
    // updates, kept until a structure changes.
    const CStatusAnswers& StatusAnswers() const { return m_statusAnswers; }

    // The 3-D view seen through the window's interface.
    QOpenGLWidget* ViewWidget() const override;
    QImage ViewImage(int factor) override;
    void FitViewToScene() override;

    // Services of the File, Setup, Display, Options and Help commands.
    bool IsColorPanelVisible() const override;
    // The databases panel when it is shown, else the main window.
    QWidget* ActiveDatabaseWindow() override;
    void SetApplicationTitle();
    QPrinter* Printer() const { return m_pPrinter.get(); }
    CMonitorWindow* MonitorWindow() const { return m_pMonitorWindow.get(); }

public slots:
    void UpdateMenus() override;
    void UpdateStatus();
    void UpdateToolbarStyle() override;
    void AnimateTimeout();
    void JobMonitorTimeout();
    void LowerGL();
    void BuildPanelShown();
    void BuildPanelClosed();
    void BuildPanelClicked();
    void EditAboutToShow();
    void FileAboutToShow();

    // Commands; their bodies come with the commands, tool modes, document-wide
    // operations and minimisation.
    void NewTriggered();
    void OpenTriggered();
    void CloseTriggered() override;
    void SaveTriggered();
    void SaveAsTriggered();
    void NewMoleculeTriggered();
    void DeleteMoleculeTriggered();
    void AppendMoleculesTriggered();
    void PrintTriggered();
    void PrintSetupTriggered();
    void UndoTriggered();
    void CutTriggered();
    void CopyTriggered();
    void PasteTriggered();
    void CenterTriggered();
    void ClearTriggered();
    void WireTriggered();
    void BallWireTriggered();
    void TubeTriggered();
    void BallSpokeTriggered();
    void SpaceFillingTriggered();
    void SchematicTriggered();
    void HideTriggered();
    void GlobalModelsTriggered();
    void CoupledTriggered();
    void HydrogensTriggered();
    void LabelsTriggered();
    void RibbonsTriggered();
    void HydrogenBondsTriggered();
    void CFDTriggered();
    void ConfigureTriggered();
    void ViewTriggered() override;
    void AddTriggered();
    void DeleteTriggered();
    void BondTriggered();
    void BreakTriggered();
    void MinimizeTriggered();
    void DistanceTriggered();
    void AngleTriggered();
    void DihedralTriggered();
    void FreezeTriggered();
    void ConformerTriggered();
    void SimilarityTriggered();
    void ConstrainDistanceTriggered();
    void ConstrainAngleTriggered();
    void ConstrainDihedralTriggered();
    void DefinePointTriggered();
    void DefinePlaneTriggered();
    void DefineCFDTriggered();
    void AlignTriggered();
    void CalculationsTriggered();
    void SurfacesTriggered();
    void SubmitTriggered();
    void OutputTriggered();
    void PropertyTriggered();
    void SpectraTriggered();
    void SpreadsheetTriggered();
    void PlotsTriggered();
    void SimilaritiesTriggered();
    void DatabasesTriggered();
    void ReactionTriggered();
    void LigandsTriggered();
    void TautomersTriggered();
    void PreferencesTriggered();
    void ColorsTriggered();
    void MonitorTriggered();
    void HelpTriggered();
    void about();

protected:
    bool event(QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void keyReleaseEvent(QKeyEvent* pEvent) override;
    void moveEvent(QMoveEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;

private:
    void ReadWindowSettings();
    void WriteWindowSettings();
    void CreateActions();
    void CreateToolBars();
    void CreateBuildPanel();
    // Puts a panel into the right dock area, to open at its contents' size.
    void DockPanel(QDockWidget& panel);
    void FitDockToContents(QDockWidget& panel);
    void CreateAnimateToolBar();
    void CreateMenus();
    void CreateStatusBar();
    void StartNameIndexes();
    void HandleCustomEvent(QEvent& event);
    void HandleSubmitLaunch();
    void ToggleStereo(int value);
    bool ButtonHeldInView() const;
    void SetChecked(ActionId id, bool checked);
    void SetEnabled(ActionId id, bool enabled);

    QTimer* m_pAnimateTimer = nullptr;
    QTimer* m_pJobMonitorTimer = nullptr;
    // Kept to the end of the process: jobs may report until the last moment.
    std::unique_ptr<CGUIMessageServer> m_pMessageServer;
    std::unique_ptr<CSubmitJob> m_pSubmitJob;
    // The remote host the next submit launch goes to; empty: this machine.
    std::string m_submitHost;
    std::unique_ptr<CSubmitQuorvat> m_pSubmitQuorvat;
    CGLWorkspace* m_pGLWorkspace = nullptr;
    CAnimateBar* m_pAnimateBar = nullptr;
    CStatusBar* m_pStatusBar = nullptr;
    CBuildPanel* m_pBuildPanel = nullptr;
    CPropertyPanel* m_pPropertyPanel = nullptr;
    CSpectraPanel* m_pSpectraPanel = nullptr;
    CDatabasesPanel* m_pDatabasesPanel = nullptr;
    std::array<QMenu*, 10> m_menus{};
    QToolBar* m_pFileToolBar = nullptr;
    QToolBar* m_pBuildToolBar = nullptr;
    QToolBar* m_pGeometryToolBar = nullptr;
    QToolBar* m_pSearchToolBar = nullptr;
    QToolBar* m_pAnimateToolBar = nullptr;
    std::array<QAction*, kActionCount> m_actions{};
    QActionGroup* m_pModelGroup = nullptr;
    std::unique_ptr<QPrinter> m_pPrinter;

    // Panels and dialogs of the commands, created on first use and kept; the
    // monitor window has no parent and goes with the main window.
    struct CMonitorWindowDeleter
    {
        void operator()(CMonitorWindow* pWindow) const;
    };
    CColorPanel* m_pColorPanel = nullptr;
    CHelpPanel* m_pHelpPanel = nullptr;
    CSimilaritiesPanel* m_pSimilaritiesPanel = nullptr;
    CSurfacesPanel* m_pSurfacesPanel = nullptr;
    CPlotsDialog* m_pPlotsDialog = nullptr;
    CCalculationsDialog* m_pCalculationsDialog = nullptr;
    CPreferencesDialog* m_pPreferencesDialog = nullptr;
    std::unique_ptr<CMonitorWindow, CMonitorWindowDeleter> m_pMonitorWindow;
    // Shows a panel kept in the member, creating it first; hides it when shown.
    template <class Panel> Panel* TogglePanel(Panel*& pPanel, bool& shown);
    // The label configuration dialog, created on first use (MainWindowTools.cpp).
    CConfigureDialog* m_pConfigureDialog = nullptr;
    void SetModelStyle(uint32_t lo, uint32_t hi);
    void ToggleModelOptions(uint32_t lo, uint32_t hi);
    void PrepareFeatures(uint32_t options);
    void EndToolCommand();
    CMinimizerEventPoster* m_pMinimizerPoster = nullptr; // a child, made by the first Minimize
    CStatusAnswers m_statusAnswers;
};
