#pragma once

// The program's single top-level window: the 3-D view in the centre, the
// builder dock, the command tool bars and menus, the bottom tool bar with the
// mode bar and the status bar.  Its kept panels and dialogs, its animation
// clock and its link to calculation jobs are members of their own
// (CWindowPanels, CAnimationClock, CJobLink).  Worker threads reach it
// through the custom events 1001-1015.
#include "core/model/ToolModes.h"
#include "gui/common/DocumentWindow.h"
#include "gui/window/AnimationClock.h"
#include "gui/window/JobLink.h"
#include "gui/window/StatusAnswers.h"
#include "gui/window/WindowPanels.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CAnimateBar;
class CBuildPanel;
class CDatabasesPanel;
class CGLWorkspace;
class CMinimizerEventPoster;
class CMonitorWindow;
class CPropertyPanel;
class CSpectraPanel;
class CStatusBar;
class CSubmitQuorvat;
class QAction;
class QActionGroup;
class QMenu;
class QPrinter;
class QTimer;
class QToolBar;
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
    QTimer* AnimateTimer() const { return m_animationClock.Timer(); }
    QTimer* JobMonitorTimer() const { return m_pJobs ? m_pJobs->PollTimer() : nullptr; }
    CSubmitQuorvat* SubmitQuorvat() const { return m_pJobs ? &m_pJobs->SubmitQuorvat() : nullptr; }
    // The command tool bars in the order File, Build, Geometry, Search.
    std::array<QToolBar*, 4> CommandToolBars() const;
    // The ten menus in menu-bar order, the Help menu last.
    const std::array<QMenu*, 10>& Menus() const { return m_menus; }

    // Panels created on first use and kept; the pointers stay null until then.
    CDatabasesPanel* DatabasesPanel(bool create) { return m_panels.DatabasesPanel(create); }
    CPropertyPanel* PropertyPanel(bool create) { return m_panels.PropertyPanel(create); }
    CSpectraPanel* SpectraPanel(bool create) { return m_panels.SpectraPanel(create); }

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
    CMonitorWindow* MonitorWindow() const { return m_panels.MonitorWindow(); }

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

    CAnimationClock m_animationClock{*this};
    // Made as the window's last parts; declared before the parts below, so it
    // goes after them: jobs may report until the last moment.
    std::unique_ptr<CJobLink> m_pJobs;
    CGLWorkspace* m_pGLWorkspace = nullptr;
    CAnimateBar* m_pAnimateBar = nullptr;
    CStatusBar* m_pStatusBar = nullptr;
    CBuildPanel* m_pBuildPanel = nullptr;
    std::array<QMenu*, 10> m_menus{};
    QToolBar* m_pFileToolBar = nullptr;
    QToolBar* m_pBuildToolBar = nullptr;
    QToolBar* m_pGeometryToolBar = nullptr;
    QToolBar* m_pSearchToolBar = nullptr;
    QToolBar* m_pAnimateToolBar = nullptr;
    std::array<QAction*, kActionCount> m_actions{};
    QActionGroup* m_pModelGroup = nullptr;
    std::unique_ptr<QPrinter> m_pPrinter;
    // The panels and dialogs of the commands.
    CWindowPanels m_panels{*this};
    void SetModelStyle(uint32_t lo, uint32_t hi);
    void ToggleModelOptions(uint32_t lo, uint32_t hi);
    void PrepareFeatures(uint32_t options);
    void EndToolCommand();
    CMinimizerEventPoster* m_pMinimizerPoster = nullptr; // a child, made by the first Minimize
    // Takes a step the view was not yet due to show; a child, made by the
    // first step put off.
    QTimer* m_pMinimizerStepTimer = nullptr;
    CStatusAnswers m_statusAnswers;
};
