// The Setup, Display, Options and Help menus' commands and the panels they
// show: the panels and dialogs are the window's kept ones (CWindowPanels);
// output and spreadsheet windows are made anew each time.
#include "gui/window/MainWindow.h"

#include "core/calcsettings/Calculations.h"
#include "core/molecule/Molecule.h"
#include "core/molecule/SpinState.h"
#include "core/storage/DebugLog.h"
#include "gui/calc/CalculationsDialog.h"
#include "gui/calc/MonitorWindow.h"
#include "gui/calc/OutputDockWindow.h"
#include "gui/calc/OutputTextEdit.h"
#include "gui/calc/SubmitDialog.h"
#include "gui/common/ButtonBoxStyle.h"
#include "gui/databases/SimilaritiesPanel.h"
#include "gui/dialogs/AboutBox.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/document/SaveDocument.h"
#include "gui/preferences/ColorPanel.h"
#include "gui/preferences/HostsIO.h"
#include "gui/preferences/HostsPrefs.h"
#include "gui/preferences/PreferencesDialog.h"
#include "gui/preferences/ProgramSettings.h"
#include "gui/preferences/SpreadsheetDockWindow.h"
#include "gui/properties/PlotsDialog.h"
#include "gui/properties/PropertyPanel.h"
#include "gui/properties/SpectraPanel.h"
#include "gui/surfaces/SurfacesPanel.h"
#include "gui/view/GLWorkspace.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>

namespace {

// The job runs every molecule of the document with its own settings: a spin
// state that one of them cannot have fails the job at the engine.  Empty when
// every molecule fits; otherwise the first one's reason.
std::string DocumentSpinMismatch(const CQuorDoc& document)
{
    for (int i = 0; i < document.MoleculeCount(); ++i) {
        CMolecule& molecule = *document.GetMolecule(i);
        CCalculations settings;
        molecule.GetCalculations(settings);
        std::string reason = SpinMismatch(settings, molecule);
        if (!reason.empty())
            return reason;
    }
    return std::string();
}

} // namespace

bool CMainWindow::IsColorPanelVisible() const
{
    return m_panels.IsColorPanelVisible();
}

QWidget* CMainWindow::ActiveDatabaseWindow()
{
    return m_panels.ActiveDatabaseWindow();
}

void CMainWindow::UpdateColorPanel(int target)
{
    m_panels.SetColorTarget(target);
}

void CMainWindow::RefreshColorTarget(quint64 target)
{
    if (target == CColorPanel::kBuilderPreviewTarget) {
        RepaintBuildPreview();
        RepaintPropertyPreview();
    } else if (target == CColorPanel::kDatabasePreviewTarget) {
        RepaintDatabasesPreview();
    } else {
        // The view draws table colours from compiled material lists.
        if (m_pGLWorkspace != nullptr)
            m_pGLWorkspace->RebuildMaterialLists();
        UpdateGL();
    }
}

void CMainWindow::RefreshSimilaritiesPanel()
{
    m_panels.RefreshSimilarities();
}

void CMainWindow::RefreshSurfacesPanel()
{
    m_panels.RefreshSurfaces();
}

void CMainWindow::SurfacesTriggered()
{
    bool shown = false;
    CSurfacesPanel* pPanel = m_panels.ToggleSurfaces(shown);
    if (shown)
        pPanel->Refresh();
    UpdateMenus();
}

void CMainWindow::CalculationsTriggered()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return;
    CCalculationsDialog& dialog = m_panels.CalculationsDialog();
    dialog.Load();
    const int result = RunModal(dialog);
    if (result == 0)
        return;
    if (result > 1) {
        // The submission runs from the event loop, once the dialog is gone.
        DebugLog("CalculationsTriggered: sending QV_USER_EVENT_SUBMITSAVE, rc:%d\n", result);
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(QV_USER_EVENT_SUBMITSAVE)));
        return;
    }
    pDocument->UpdateMainWindow();
}

void CMainWindow::SubmitTriggered()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return;
    // Every way to submit ends here: a job the engines would refuse is not
    // sent, nor is anything saved for it.
    if (const std::string reason = DocumentSpinMismatch(*pDocument); !reason.empty()) {
        CMsgBox box;
        box.m_pParent = this;
        box.ShowMessage(kMsgFailure, "This calculation cannot be submitted: " + reason + ".",
                        __FILE__, __LINE__);
        return;
    }
    // The launch that follows the save goes to the chosen host; the local
    // machine (no host) runs the document here.
    m_pJobs->SetSubmitHost({});
    if (GetHostsPrefs().Count() > 0) {
        CSubmitDialog dialog(this);
        ApplyButtonBoxStyle(*dialog.ButtonBox());
        if (RunModal(dialog) != QDialog::Accepted)
            return;
        m_pJobs->SetSubmitHost(dialog.SelectedHost());
        // The new default persists; a failed write has warned the user.
        (void)CHostsIO::Write();
    }
    DebugLog("SubmitTriggered: Submit chosen from menu\n");
    const int result = SaveDocument(*pDocument, std::string(), true);
    if (result == 1)
        pDocument->UpdateMainWindow();
    else
        DebugLog("SubmitTriggered: SaveDocument returned %d, not submitting from here- "
                 "submitting from sheet?\n",
                 result);
}

void CMainWindow::OutputTriggered()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return;
    auto* pWindow = new COutputDockWindow(pDocument, this);
    pWindow->show();
    pWindow->activateWindow();
    pWindow->raise();
    pWindow->TextEdit()->setFocus(Qt::OtherFocusReason);
    UpdateMenus();
}

void CMainWindow::PropertyTriggered()
{
    if (CQuorSession::CurrentDocument() == nullptr)
        return;
    bool shown = false;
    CPropertyPanel* pPanel = m_panels.ToggleProperties(shown);
    if (shown) {
        pPanel->activateWindow();
        pPanel->raise();
        pPanel->UpdatePropertyPanel();
    }
    UpdateMenus();
}

void CMainWindow::SpectraTriggered()
{
    if (CQuorSession::CurrentDocument() == nullptr)
        return;
    bool shown = false;
    CSpectraPanel* pPanel = m_panels.ToggleSpectra(shown);
    if (shown)
        pPanel->UpdateSpectra();
    UpdateMenus();
}

void CMainWindow::SpreadsheetTriggered()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return;
    auto* pWindow = new CSpreadsheetDockWindow(*pDocument, this);
    pWindow->show();
    pWindow->activateWindow();
}

void CMainWindow::PlotsTriggered()
{
    if (CQuorSession::CurrentDocument() == nullptr)
        return;
    CPlotsDialog& dialog = m_panels.PlotsDialog();
    dialog.Reset();
    (void)RunModal(dialog);
    // The dialog's OK sets the "Properties" switch in the preferences; the
    // settings store is written here, a layer above the dialog.
    if (dialog.PropertiesPreferenceChanged())
        (void)SaveProgramPreferences();
}

void CMainWindow::SimilaritiesTriggered()
{
    bool shown = false;
    CSimilaritiesPanel* pPanel = m_panels.ToggleSimilarities(shown);
    if (shown)
        pPanel->UpdatePanel();
    UpdateMenus();
}

void CMainWindow::PreferencesTriggered()
{
    CPreferencesDialog& dialog = m_panels.PreferencesDialog();
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    dialog.Initialize(held.testFlag(Qt::ShiftModifier) && held.testFlag(Qt::ControlModifier));
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    UpdateGL();
    UpdateMenus();
}

void CMainWindow::ColorsTriggered()
{
    bool shown = false;
    CColorPanel* pPanel = m_panels.ToggleColors(shown);
    connect(pPanel, &CColorPanel::refreshRequested, this, &CMainWindow::RefreshColorTarget,
            Qt::UniqueConnection);
    if (shown) {
        pPanel->activateWindow();
        pPanel->SetColorTarget(0, 0);
    }
}

void CMainWindow::MonitorTriggered()
{
    m_panels.ShowMonitor().activateWindow();
}

void CMainWindow::HelpTriggered()
{
    bool shown = false;
    (void)m_panels.ToggleHelp(shown);
    UpdateMenus();
}

void CMainWindow::about()
{
    CAboutBox box(this);
    (void)RunModal(box);
}
