// The main window's command slots.  Each is connected to its action; the
// bodies come with the commands, tool modes, document-wide operations and
// minimisation, and do nothing until then.
#include "gui/shell/MainWindow.h"

#include "gui/builderpanel/BuildPanel.h"

void CMainWindow::SaveTriggered() {}
void CMainWindow::SaveAsTriggered() {}
void CMainWindow::CenterTriggered() {}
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
void CMainWindow::MinimizeTriggered() {}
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
void CMainWindow::SurfacesTriggered() {}
void CMainWindow::DatabasesTriggered() {}
void CMainWindow::ReactionTriggered() {}
void CMainWindow::LigandsTriggered() {}
void CMainWindow::TautomersTriggered() {}
void CMainWindow::BuildPanelShown() {}
void CMainWindow::BuildPanelClosed() {}
void CMainWindow::BuildPanelClicked() {}
