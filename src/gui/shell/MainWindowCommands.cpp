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

void CMainWindow::CalculationsTriggered() {}
void CMainWindow::SurfacesTriggered() {}
void CMainWindow::SubmitTriggered() {}
void CMainWindow::OutputTriggered() {}
void CMainWindow::PropertyTriggered() {}
void CMainWindow::SpectraTriggered() {}
void CMainWindow::SpreadsheetTriggered() {}
void CMainWindow::PlotsTriggered() {}
void CMainWindow::SimilaritiesTriggered() {}
void CMainWindow::PreferencesTriggered() {}
void CMainWindow::ColorsTriggered() {}
void CMainWindow::MonitorTriggered() {}
void CMainWindow::HelpTriggered() {}
void CMainWindow::about() {}
