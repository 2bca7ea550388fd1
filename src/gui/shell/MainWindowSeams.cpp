#include "gui/shell/MainWindowSeams.h"

#include "gui/builderpanel/BuildPanel.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/QuorDoc.h"
#include "gui/shell/QuorSession.h"

void SelectTool(CMainWindow& window, ToolMode mode)
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument != nullptr && pDocument->GetFocus() != nullptr)
        pDocument->SetMode(mode);
    CBuildPanel* pPanel = window.BuildPanel();
    if (mode == MODE_ADD && pPanel != nullptr && !pPanel->isVisible()) {
        pPanel->UpdateDisplayStack();
        pPanel->show();
    }
}

void HideBuilder(CMainWindow& window)
{
    if (CBuildPanel* pPanel = window.BuildPanel(); pPanel != nullptr && pPanel->isVisible())
        pPanel->hide();
}

bool AppendDocumentMolecules(CQuorDoc& /*document*/, const std::string& /*path*/)
{
    // TODO: the document's own append comes with import; until then nothing
    // is appended.
    return false;
}
