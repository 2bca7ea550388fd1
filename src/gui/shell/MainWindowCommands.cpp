// The main window's command slots.  Each is connected to its action; the
// bodies come with the commands, tool modes, document-wide operations and
// minimisation, and do nothing until then.
#include "gui/shell/MainWindow.h"

#include "gui/builderpanel/BuildPanel.h"

void CMainWindow::NewTriggered() {}
void CMainWindow::OpenTriggered() {}
void CMainWindow::CloseTriggered() {}
void CMainWindow::SaveTriggered() {}
void CMainWindow::SaveAsTriggered() {}
void CMainWindow::NewMoleculeTriggered() {}
void CMainWindow::DeleteMoleculeTriggered() {}
void CMainWindow::AppendMoleculesTriggered() {}
void CMainWindow::PrintTriggered() {}
void CMainWindow::PrintSetupTriggered() {}
void CMainWindow::UndoTriggered() {}
void CMainWindow::CutTriggered() {}
void CMainWindow::CopyTriggered() {}
void CMainWindow::PasteTriggered() {}
void CMainWindow::CenterTriggered() {}
void CMainWindow::ClearTriggered() {}
void CMainWindow::WireTriggered() {}
void CMainWindow::BallWireTriggered() {}
void CMainWindow::TubeTriggered() {}
void CMainWindow::BallSpokeTriggered() {}
void CMainWindow::SpaceFillingTriggered() {}
void CMainWindow::SchematicTriggered() {}
void CMainWindow::HideTriggered() {}
void CMainWindow::GlobalModelsTriggered() {}
void CMainWindow::CoupledTriggered() {}
void CMainWindow::HydrogensTriggered() {}
void CMainWindow::LabelsTriggered() {}
void CMainWindow::RibbonsTriggered() {}
void CMainWindow::HydrogenBondsTriggered() {}
void CMainWindow::CFDTriggered() {}
void CMainWindow::ConfigureTriggered() {}

void CMainWindow::ViewTriggered()
{
    // The tool modes come with the Model menu; the view shows the change.
    UpdateGL();
}

void CMainWindow::AddTriggered() {}
void CMainWindow::DeleteTriggered() {}
void CMainWindow::BondTriggered() {}
void CMainWindow::BreakTriggered() {}
void CMainWindow::DistanceTriggered() {}
void CMainWindow::AngleTriggered() {}
void CMainWindow::DihedralTriggered() {}
void CMainWindow::FreezeTriggered() {}
void CMainWindow::ConformerTriggered() {}
void CMainWindow::SimilarityTriggered() {}
void CMainWindow::ConstrainDistanceTriggered() {}
void CMainWindow::ConstrainAngleTriggered() {}
void CMainWindow::ConstrainDihedralTriggered() {}
void CMainWindow::DefinePointTriggered() {}
void CMainWindow::DefinePlaneTriggered() {}
void CMainWindow::DefineCFDTriggered() {}
void CMainWindow::AlignTriggered() {}
void CMainWindow::CalculationsTriggered() {}
void CMainWindow::SurfacesTriggered() {}
void CMainWindow::SubmitTriggered() {}
void CMainWindow::OutputTriggered() {}
void CMainWindow::PropertyTriggered() {}
void CMainWindow::SpectraTriggered() {}
void CMainWindow::SpreadsheetTriggered() {}
void CMainWindow::PlotsTriggered() {}
void CMainWindow::SimilaritiesTriggered() {}
void CMainWindow::DatabasesTriggered() {}
void CMainWindow::ReactionTriggered() {}
void CMainWindow::LigandsTriggered() {}
void CMainWindow::TautomersTriggered() {}
void CMainWindow::PreferencesTriggered() {}
void CMainWindow::ColorsTriggered() {}
void CMainWindow::MonitorTriggered() {}
void CMainWindow::HelpTriggered() {}
void CMainWindow::about() {}
void CMainWindow::BuildPanelShown() {}
void CMainWindow::BuildPanelClosed() {}
void CMainWindow::BuildPanelClicked() {}
