// The main window's tool commands, the builder panel's coupling with the
// building tools and the Model menu's styles, options and switches.  The
// tool belongs to the focus molecule; every command here sets it through
// SetToolMode.
#include "gui/window/MainWindow.h"

#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "core/tools/TautomerEnumerator.h"
#include "gui/builderpanel/BuildPanel.h"
#include "gui/databases/DatabasesPanel.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/preferences/ConfigureDialog.h"

namespace {

// Bit of the Align and Similarity preference words: compare by structure, so
// the focus molecule needs no pharmacophore features.
constexpr uint32_t kByStructure = 0x4;
// Every bit is set, so CountCFDs leaves out no kind of feature.
constexpr uint32_t kAllFeatureKinds = 0xFFFFFFFFu;
// The change bit given to SetModified by the document switches below; it is unrelated to the 0x20
// that HideTriggered passes as a model style.
constexpr uint32_t kChangeDisplay = 0x20;

// Null without a document or without a focus molecule. Commands ask again after SetToolMode
// instead of keeping the pointer, since that call can make another document current.
CMolecule* FocusMolecule()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    return pDocument != nullptr ? pDocument->GetFocus() : nullptr;
}

// These are the tools that go with the builder panel: showing the panel keeps one of them active,
// and closing it ends them.
bool IsBuildingMode(ToolMode mode)
{
    return mode == MODE_ADD || mode == MODE_DELETE || mode == MODE_BOND || mode == MODE_BREAK;
}

} // namespace

void CMainWindow::SetToolMode(ToolMode mode)
{
    // The panel comes first because showing it can lead back through BuildPanelShown to
    // NewTriggered or AddTriggered, and so into this method again. ShowBuildPanel does nothing for
    // a visible panel, and the document is looked up only afterwards. The other building tools do
    // not open the panel.
    if (mode == MODE_ADD)
        ShowBuildPanel();
    RefreshAnimateBar();
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument != nullptr && pDocument->GetFocus() != nullptr)
        pDocument->SetMode(mode);
    // Showing the builder may have made a new document current.
    pDocument = CQuorSession::CurrentDocument();
    // Unlike the mode, this needs no focus molecule, and it also runs when the tool chosen is the
    // one already active.
    if (pDocument != nullptr)
        pDocument->ClearPicksAndUndo();
}

// Comes last in a command, so that the view and the menus show the state the command has left.
void CMainWindow::EndToolCommand()
{
    UpdateGL();
    UpdateMenus();
}

void CMainWindow::ShowBuildPanel()
{
    if (m_pBuildPanel == nullptr || m_pBuildPanel->isVisible())
        return;
    // Brought up to date before it is shown, so the panel does not appear with old contents. A
    // panel already visible returns above and is not refreshed.
    m_pBuildPanel->UpdateDisplayStack();
    m_pBuildPanel->show();
}

void CMainWindow::HideBuildPanel()
{
    if (m_pBuildPanel != nullptr && m_pBuildPanel->isVisible())
        m_pBuildPanel->hide();
}

bool CMainWindow::IsBuildPanelVisible() const
{
    return m_pBuildPanel != nullptr && m_pBuildPanel->isVisible();
}

// ---- tools ----

void CMainWindow::ViewTriggered()
{
    // A document with a single empty molecule, such as a new one in which nothing was built, is
    // closed on leaving for the view tool. It may be gone after that, so the lines below go
    // through the session and do not use pDocument.
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument != nullptr && pDocument->MoleculeCount() == 1 &&
        pDocument->GetMolecule(0)->IsEmpty())
        CloseTriggered(); // the save question may keep it open
    // The mode is set before the panel is hidden: BuildPanelClosed calls ViewTriggered only while
    // a building tool is active, so it finds nothing to do here.
    SetToolMode(MODE_VIEW);
    HideBuildPanel();
    EndToolCommand();
}

void CMainWindow::AddTriggered()
{
    // Without this check MODE_ADD would open the builder with no document to build in; making one
    // is left to NewTriggered.
    if (CQuorSession::CurrentDocument() == nullptr)
        return;
    SetToolMode(MODE_ADD);
    EndToolCommand();
}

void CMainWindow::DeleteTriggered()
{
    // Like the other tool commands that follow without a check of their own, this relies on
    // SetToolMode, which sets no mode when there is no document or focus molecule.
    SetToolMode(MODE_DELETE);
    EndToolCommand();
}

void CMainWindow::BondTriggered()
{
    SetToolMode(MODE_BOND);
    EndToolCommand();
}

void CMainWindow::BreakTriggered()
{
    SetToolMode(MODE_BREAK);
    EndToolCommand();
}

void CMainWindow::DistanceTriggered()
{
    SetToolMode(MODE_DISTANCE);
    EndToolCommand();
}

void CMainWindow::AngleTriggered()
{
    SetToolMode(MODE_ANGLE);
    EndToolCommand();
}

void CMainWindow::DihedralTriggered()
{
    SetToolMode(MODE_DIHEDRAL);
    EndToolCommand();
}

void CMainWindow::ConstrainDistanceTriggered()
{
    SetToolMode(MODE_CONSTRAIN_DISTANCE);
    EndToolCommand();
}

void CMainWindow::ConstrainAngleTriggered()
{
    SetToolMode(MODE_CONSTRAIN_ANGLE);
    EndToolCommand();
}

void CMainWindow::ConstrainDihedralTriggered()
{
    SetToolMode(MODE_CONSTRAIN_DIHEDRAL);
    EndToolCommand();
}

void CMainWindow::DefinePointTriggered()
{
    SetToolMode(MODE_DEFINE_POINT);
    EndToolCommand();
}

void CMainWindow::DefinePlaneTriggered()
{
    SetToolMode(MODE_DEFINE_PLANE);
    EndToolCommand();
}

void CMainWindow::FreezeTriggered()
{
    SetToolMode(MODE_FREEZE);
    EndToolCommand();
}

void CMainWindow::ReactionTriggered()
{
    SetToolMode(MODE_REACTION);
    EndToolCommand();
}

void CMainWindow::DefineCFDTriggered()
{
    SetToolMode(MODE_DEFINE_CFD);
    EndToolCommand();
}

void CMainWindow::LigandsTriggered()
{
    // Returning here leaves the current tool, the view and the menus as they were.
    if (FocusMolecule() == nullptr)
        return;
    SetToolMode(MODE_LIGANDS);
    EndToolCommand();
}

// Gives the focus molecule features to compare by, unless it has some or the options do not need
// them. Options 0x5 contain the bit 0x4 and return at once; options 0x3 do not and go on to the
// count.
void CMainWindow::PrepareFeatures(uint32_t options)
{
    CMolecule* pFocus = FocusMolecule();
    if (pFocus == nullptr || (options & kByStructure) != 0)
        return;
    // Features already present are kept; registration runs only when the count is zero.
    int count = 0;
    pFocus->CountCFDs(&count, kAllFeatureKinds, false);
    if (count > 0)
        return;
    // Hydrogens are grown before the registration, so that RegisterCFDs works on the molecule as
    // this step leaves it.
    pFocus->GrowHydrogens(false);
    int found = 0;
    pFocus->RegisterCFDs(&found);
}

void CMainWindow::AlignTriggered()
{
    if (FocusMolecule() == nullptr)
        return;
    SetToolMode(MODE_ALIGN);
    // Looked up again, because SetToolMode may have changed the current document since the check
    // above.
    if (CMolecule* pFocus = FocusMolecule())
        pFocus->ClearSelectedBond();
    PrepareFeatures(GetPreferences().m_alignOptions);
    EndToolCommand();
}

void CMainWindow::SimilarityTriggered()
{
    if (FocusMolecule() == nullptr)
        return;
    SetToolMode(MODE_SIMILARITY);
    if (CMolecule* pFocus = FocusMolecule()) {
        // Both masks are full, so no kind of pick is excluded.
        pFocus->Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
        pFocus->ClearSelectedBond();
    }
    PrepareFeatures(GetPreferences().m_similarityOptions);
    EndToolCommand();
}

void CMainWindow::ConformerTriggered()
{
    if (FocusMolecule() == nullptr)
        return;
    SetToolMode(MODE_CONFORMER);
    if (CMolecule* pFocus = FocusMolecule())
        pFocus->ClearSelectedBond();
    EndToolCommand();
}

void CMainWindow::TautomersTriggered()
{
    if (FocusMolecule() == nullptr)
        return;
    SetToolMode(MODE_TAUTOMERS);
    if (CMolecule* pFocus = FocusMolecule()) {
        pFocus->ClearSelectedBond();
        // The enumerator is a shared one: GenerateTautomerList later asks the same object to
        // follow the focus molecule and collects the list from it.
        TautomerEnumerator().Start(pFocus->m_geometry);
    }
    EndToolCommand();
}

void CMainWindow::DatabasesTriggered()
{
    // Passing false only looks for the panel, while true also makes it. The signal is connected
    // just once, when the panel is new; connecting at every call would run ViewTriggered several
    // times for one closing.
    const bool created = DatabasesPanel(false) == nullptr;
    CDatabasesPanel* pPanel = DatabasesPanel(true);
    if (created)
        connect(pPanel, &CDatabasesPanel::closed, this, &CMainWindow::ViewTriggered);
    SetToolMode(MODE_DATABASES);
    // A panel that is already showing is neither raised nor given a status update.
    if (pPanel->isHidden()) {
        pPanel->show();
        pPanel->activateWindow();
        pPanel->raise();
        pPanel->UpdateStatus();
    }
    EndToolCommand();
}

// ---- the builder panel ----

void CMainWindow::BuildPanelShown()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    // With no document a new one is started, and with a tool that does not build the add tool is
    // chosen. A building tool stays: showing the panel during MODE_DELETE does not switch to
    // MODE_ADD.
    if (pDocument == nullptr)
        NewTriggered();
    else if (!IsBuildingMode(pDocument->GetMode()))
        AddTriggered();
}

void CMainWindow::BuildPanelClosed()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    // A tool that does not build, such as a distance measurement, survives the closing of the
    // panel.
    if (pDocument != nullptr && IsBuildingMode(pDocument->GetMode()))
        ViewTriggered();
}

void CMainWindow::BuildPanelClicked()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    // Stricter than BuildPanelShown: a click in the panel also turns the delete, bond and break
    // tools into the add tool.
    if (pDocument != nullptr && pDocument->GetMode() != MODE_ADD)
        AddTriggered();
}

// ---- model styles, options and switches ----

void CMainWindow::SetModelStyle(uint32_t lo, uint32_t hi)
{
    // The flags come as two 32-bit words, lo and hi, and each style command below passes a single
    // bit. The view and menus are updated even when there is no document.
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument())
        pDocument->SetModelStyle(lo, hi);
    EndToolCommand();
}

void CMainWindow::ToggleModelOptions(uint32_t lo, uint32_t hi)
{
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument())
        pDocument->ToggleModelOptions(lo, hi);
    EndToolCommand();
}

void CMainWindow::WireTriggered()
{
    SetModelStyle(0x1, 0);
}

void CMainWindow::BallWireTriggered()
{
    SetModelStyle(0x2, 0);
}

void CMainWindow::TubeTriggered()
{
    SetModelStyle(0x4, 0);
}

void CMainWindow::BallSpokeTriggered()
{
    SetModelStyle(0x8, 0);
}

void CMainWindow::SpaceFillingTriggered()
{
    SetModelStyle(0x10, 0);
}

void CMainWindow::SchematicTriggered()
{
    SetModelStyle(0x1000000, 0);
}

void CMainWindow::HideTriggered()
{
    // Hiding is a model style like wire or tube, so it goes through SetModelStyle and is not a
    // switch that a second call flips back.
    SetModelStyle(0x20, 0);
}

void CMainWindow::HydrogensTriggered()
{
    // From here on the commands flip options, so calling one twice restores the earlier state.
    ToggleModelOptions(0x40, 0);
}

void CMainWindow::LabelsTriggered()
{
    ToggleModelOptions(0x80, 0);
}

void CMainWindow::RibbonsTriggered()
{
    // This bit is in the high word, so it does not collide with the 0x4 that TubeTriggered passes
    // in the low word.
    ToggleModelOptions(0, 0x4);
}

void CMainWindow::HydrogenBondsTriggered()
{
    ToggleModelOptions(0, 0x20000);
}

void CMainWindow::CFDTriggered()
{
    ToggleModelOptions(0, 0x400000);
}

void CMainWindow::GlobalModelsTriggered()
{
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument()) {
        // Any nonzero value counts as on and becomes 0, and 0 becomes 1. The field is written
        // directly, so the document has to be told of the change separately.
        pDocument->m_globalModel = pDocument->m_globalModel != 0 ? 0 : 1;
        pDocument->SetModified(kChangeDisplay);
    }
    EndToolCommand();
}

void CMainWindow::CoupledTriggered()
{
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument()) {
        pDocument->m_coupled = pDocument->m_coupled != 0 ? 0 : 1;
        pDocument->SetModified(kChangeDisplay);
    }
    EndToolCommand();
}

void CMainWindow::ConfigureTriggered()
{
    CConfigureDialog& dialog = m_panels.ConfigureDialog();
    // The dialog is kept between uses, so it is initialised before each showing; after a cancel
    // neither the view nor the menus are updated.
    dialog.Initialize();
    if (RunModal(dialog) == QDialog::Accepted)
        EndToolCommand();
}
