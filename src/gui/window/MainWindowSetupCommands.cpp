// The Setup, Display, Options and Help menus' commands and the panels they
// show: each panel is made on first use with the main window as parent and
// kept; output and spreadsheet windows are made anew each time.
#include "gui/window/MainWindow.h"

#include "core/storage/DebugLog.h"
#include "gui/calc/CalculationsDialog.h"
#include "gui/calc/MonitorWindow.h"
#include "gui/calc/OutputDockWindow.h"
#include "gui/calc/OutputTextEdit.h"
#include "gui/calc/SubmitDialog.h"
#include "gui/common/ButtonBoxStyle.h"
#include "gui/databases/DatabasesPanel.h"
#include "gui/databases/SimilaritiesPanel.h"
#include "gui/dialogs/AboutBox.h"
#include "gui/dialogs/HelpPanel.h"
#include "gui/dialogs/ModalAnswerer.h"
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

#include <type_traits>

void CMainWindow::CMonitorWindowDeleter::operator()(CMonitorWindow* pWindow) const
{
    std::default_delete<CMonitorWindow>()(pWindow);
}

namespace {

// Shows the window restored from minimized and in front of the others.
void BringBack(QWidget& window)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
}

} // namespace

template <class Panel> Panel* CMainWindow::TogglePanel(Panel*& pPanel, bool& shown)
{
    if (pPanel == nullptr) {
        pPanel = new Panel(this);
        if constexpr (std::is_base_of_v<QDockWidget, Panel>)
            DockPanel(*pPanel);
    }
    // The menu check marks follow the panel, whoever shows or hides it.
    connect(pPanel, &Panel::shown, this, &CMainWindow::UpdateMenus, Qt::UniqueConnection);
    connect(pPanel, &Panel::hidden, this, &CMainWindow::UpdateMenus, Qt::UniqueConnection);
    // However the panel went (closed, hidden, minimized), the command brings
    // it back; only a panel in view is hidden by it.
    shown = !pPanel->isVisible() || pPanel->isMinimized();
    if (shown)
        BringBack(*pPanel);
    else
        pPanel->hide();
    return pPanel;
}

bool CMainWindow::IsColorPanelVisible() const
{
    return m_pColorPanel != nullptr && m_pColorPanel->isVisible();
}

QWidget* CMainWindow::ActiveDatabaseWindow()
{
    if (m_pDatabasesPanel != nullptr && m_pDatabasesPanel->isVisible())
        return m_pDatabasesPanel;
    return this;
}

void CMainWindow::UpdateColorPanel(int target)
{
    if (m_pColorPanel != nullptr)
        m_pColorPanel->SetColorTarget(static_cast<uint32_t>(target), 0);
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
    if (m_pSimilaritiesPanel != nullptr)
        m_pSimilaritiesPanel->UpdatePanel();
}

void CMainWindow::RefreshSurfacesPanel()
{
    if (m_pSurfacesPanel != nullptr)
        m_pSurfacesPanel->Refresh();
}

void CMainWindow::SurfacesTriggered()
{
    bool shown = false;
    CSurfacesPanel* pPanel = TogglePanel(m_pSurfacesPanel, shown);
    if (shown)
        pPanel->Refresh();
    UpdateMenus();
}

void CMainWindow::CalculationsTriggered()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return;
    if (m_pCalculationsDialog == nullptr)
        m_pCalculationsDialog = new CCalculationsDialog(this);
    m_pCalculationsDialog->Load();
    const int result = RunModal(*m_pCalculationsDialog);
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
    // The launch that follows the save goes to the chosen host; the local
    // machine (no host) runs the document here.
    m_submitHost.clear();
    if (GetHostsPrefs().Count() > 0) {
        CSubmitDialog dialog(this);
        ApplyButtonBoxStyle(*dialog.ButtonBox());
        if (RunModal(dialog) != QDialog::Accepted)
            return;
        m_submitHost = dialog.SelectedHost();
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
    CPropertyPanel* pPanel = TogglePanel(m_pPropertyPanel, shown);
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
    CSpectraPanel* pPanel = TogglePanel(m_pSpectraPanel, shown);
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
    if (m_pPlotsDialog == nullptr)
        m_pPlotsDialog = new CPlotsDialog(this);
    m_pPlotsDialog->Reset();
    (void)RunModal(*m_pPlotsDialog);
    // The dialog's OK sets the "Properties" switch in the preferences; the
    // settings store is written here, a layer above the dialog.
    if (m_pPlotsDialog->PropertiesPreferenceChanged())
        (void)SaveProgramPreferences();
}

void CMainWindow::SimilaritiesTriggered()
{
    bool shown = false;
    CSimilaritiesPanel* pPanel = TogglePanel(m_pSimilaritiesPanel, shown);
    if (shown)
        pPanel->UpdatePanel();
    UpdateMenus();
}

void CMainWindow::PreferencesTriggered()
{
    if (m_pPreferencesDialog == nullptr)
        m_pPreferencesDialog = new CPreferencesDialog(this);
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    m_pPreferencesDialog->Initialize(held.testFlag(Qt::ShiftModifier) &&
                                     held.testFlag(Qt::ControlModifier));
    if (RunModal(*m_pPreferencesDialog) != QDialog::Accepted)
        return;
    UpdateGL();
    UpdateMenus();
}

void CMainWindow::ColorsTriggered()
{
    bool shown = false;
    CColorPanel* pPanel = TogglePanel(m_pColorPanel, shown);
    connect(pPanel, &CColorPanel::refreshRequested, this, &CMainWindow::RefreshColorTarget,
            Qt::UniqueConnection);
    if (shown) {
        pPanel->activateWindow();
        pPanel->SetColorTarget(0, 0);
    }
}

void CMainWindow::MonitorTriggered()
{
    if (!m_pMonitorWindow)
        m_pMonitorWindow.reset(new CMonitorWindow());
    BringBack(*m_pMonitorWindow);
    m_pMonitorWindow->activateWindow();
}

void CMainWindow::HelpTriggered()
{
    bool shown = false;
    TogglePanel(m_pHelpPanel, shown);
    UpdateMenus();
}

void CMainWindow::about()
{
    CAboutBox box(this);
    (void)RunModal(box);
}
