#include "gui/window/WindowPanels.h"

#include "gui/calc/CalculationsDialog.h"
#include "gui/calc/MonitorWindow.h"
#include "gui/common/DocumentWindow.h"
#include "gui/databases/DatabasesPanel.h"
#include "gui/databases/SimilaritiesPanel.h"
#include "gui/dialogs/HelpPanel.h"
#include "gui/preferences/ColorPanel.h"
#include "gui/preferences/ConfigureDialog.h"
#include "gui/preferences/PreferencesDialog.h"
#include "gui/properties/PlotsDialog.h"
#include "gui/properties/PropertyPanel.h"
#include "gui/properties/SpectraPanel.h"
#include "gui/surfaces/SurfacesPanel.h"

#include <QDockWidget>
#include <QTimer>

#include <algorithm>
#include <initializer_list>
#include <type_traits>

namespace {

// Shows the window restored from minimized and in front of the others.
void BringBack(QWidget& window)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
}

bool IsShown(const QWidget* pPanel)
{
    return pPanel != nullptr && pPanel->isVisible() && !pPanel->isMinimized();
}

void FitDockToContents(QMainWindow& window, QDockWidget& panel)
{
    // A dock's minimum leaves room for its buttons but not for its title: a
    // bare dock of the same kind measures the buttons, the text is added.
    QDockWidget bare;
    bare.setFeatures(panel.features());
    const int titleWidth =
        bare.minimumSizeHint().width() + panel.fontMetrics().horizontalAdvance(panel.windowTitle());
    const QSize hint = panel.sizeHint();
    window.resizeDocks({&panel}, {std::min(std::max(hint.width(), titleWidth), window.width() / 2)},
                       Qt::Horizontal);
    // Beside other panels it also gets the height it asks for.
    window.resizeDocks({&panel}, {std::min(hint.height(), window.height() / 2)}, Qt::Vertical);
}

// Makes the dialog on first use, parented to the window.
template <class Dialog> Dialog& MadeOnce(Dialog*& pDialog, QWidget& window)
{
    if (pDialog == nullptr)
        pDialog = new Dialog(&window);
    return *pDialog;
}

} // namespace

void CWindowPanels::CMonitorWindowDeleter::operator()(CMonitorWindow* pWindow) const
{
    std::default_delete<CMonitorWindow>()(pWindow);
}

CWindowPanels::CWindowPanels(CDocumentWindow& window) : m_window(window) {}

CWindowPanels::~CWindowPanels() = default;

void CWindowPanels::Dock(QDockWidget& panel)
{
    QMainWindow& window = m_window;
    window.addDockWidget(Qt::RightDockWidgetArea, &panel);
    // Panels show when their commands ask, not when they are made.
    panel.hide();
    // The first time it shows, the panel takes the size its contents ask for;
    // after that the size the user gives it stands.
    auto pFirstShow = std::make_shared<QMetaObject::Connection>();
    *pFirstShow = QObject::connect(&panel, &QDockWidget::visibilityChanged, &window,
                                   [&window, &panel, pFirstShow](bool visible) {
                                       if (!visible)
                                           return;
                                       QObject::disconnect(*pFirstShow);
                                       FitDockToContents(window, panel);
                                       // A dock whose contents were laid out only by this show is
                                       // held to its old width until the window's layout has run:
                                       // fit it once more after that pass.
                                       QTimer::singleShot(0, &panel, [&window, &panel] {
                                           if (panel.isVisible())
                                               FitDockToContents(window, panel);
                                       });
                                   });
}

template <class Panel> Panel* CWindowPanels::MakeDocked(Panel*& pPanel, bool create)
{
    if (pPanel == nullptr && create) {
        pPanel = new Panel(&m_window);
        Dock(*pPanel);
    }
    return pPanel;
}

CDatabasesPanel* CWindowPanels::DatabasesPanel(bool create)
{
    return MakeDocked(m_pDatabasesPanel, create);
}

CPropertyPanel* CWindowPanels::PropertyPanel(bool create)
{
    return MakeDocked(m_pPropertyPanel, create);
}

CSpectraPanel* CWindowPanels::SpectraPanel(bool create)
{
    return MakeDocked(m_pSpectraPanel, create);
}

template <class Panel> Panel* CWindowPanels::Toggle(Panel*& pPanel, bool& shown)
{
    if (pPanel == nullptr) {
        pPanel = new Panel(&m_window);
        if constexpr (std::is_base_of_v<QDockWidget, Panel>)
            Dock(*pPanel);
    }
    // The menu check marks follow the panel, whoever shows or hides it.
    QObject::connect(pPanel, &Panel::shown, &m_window, &CDocumentWindow::UpdateMenus,
                     Qt::UniqueConnection);
    QObject::connect(pPanel, &Panel::hidden, &m_window, &CDocumentWindow::UpdateMenus,
                     Qt::UniqueConnection);
    // However the panel went (closed, hidden, minimized), the command brings
    // it back; only a panel in view is hidden by it.
    shown = !pPanel->isVisible() || pPanel->isMinimized();
    if (shown)
        BringBack(*pPanel);
    else
        pPanel->hide();
    return pPanel;
}

CSurfacesPanel* CWindowPanels::ToggleSurfaces(bool& shown)
{
    return Toggle(m_pSurfacesPanel, shown);
}

CPropertyPanel* CWindowPanels::ToggleProperties(bool& shown)
{
    return Toggle(m_pPropertyPanel, shown);
}

CSpectraPanel* CWindowPanels::ToggleSpectra(bool& shown)
{
    return Toggle(m_pSpectraPanel, shown);
}

CSimilaritiesPanel* CWindowPanels::ToggleSimilarities(bool& shown)
{
    return Toggle(m_pSimilaritiesPanel, shown);
}

CColorPanel* CWindowPanels::ToggleColors(bool& shown)
{
    return Toggle(m_pColorPanel, shown);
}

CHelpPanel* CWindowPanels::ToggleHelp(bool& shown)
{
    return Toggle(m_pHelpPanel, shown);
}

CMonitorWindow& CWindowPanels::ShowMonitor()
{
    if (!m_pMonitorWindow)
        m_pMonitorWindow.reset(new CMonitorWindow());
    BringBack(*m_pMonitorWindow);
    return *m_pMonitorWindow;
}

CCalculationsDialog& CWindowPanels::CalculationsDialog()
{
    return MadeOnce(m_pCalculationsDialog, m_window);
}

CPlotsDialog& CWindowPanels::PlotsDialog()
{
    return MadeOnce(m_pPlotsDialog, m_window);
}

CPreferencesDialog& CWindowPanels::PreferencesDialog()
{
    return MadeOnce(m_pPreferencesDialog, m_window);
}

CConfigureDialog& CWindowPanels::ConfigureDialog()
{
    return MadeOnce(m_pConfigureDialog, m_window);
}

CShownPanels CWindowPanels::ShownPanels() const
{
    CShownPanels shown;
    shown.m_surfaces = IsShown(m_pSurfacesPanel);
    shown.m_properties = IsShown(m_pPropertyPanel);
    shown.m_spectra = IsShown(m_pSpectraPanel);
    shown.m_similarities = IsShown(m_pSimilaritiesPanel);
    shown.m_colors = IsShown(m_pColorPanel);
    return shown;
}

bool CWindowPanels::IsColorPanelVisible() const
{
    return m_pColorPanel != nullptr && m_pColorPanel->isVisible();
}

QWidget* CWindowPanels::ActiveDatabaseWindow() const
{
    if (m_pDatabasesPanel != nullptr && m_pDatabasesPanel->isVisible())
        return m_pDatabasesPanel;
    return &m_window;
}

void CWindowPanels::RefreshProperties()
{
    if (m_pPropertyPanel != nullptr)
        m_pPropertyPanel->UpdatePropertyPanel();
}

void CWindowPanels::RefreshSpectra()
{
    if (m_pSpectraPanel != nullptr)
        m_pSpectraPanel->UpdateSpectra();
}

void CWindowPanels::RefreshSurfaces()
{
    if (m_pSurfacesPanel != nullptr)
        m_pSurfacesPanel->Refresh();
}

void CWindowPanels::RefreshSimilarities()
{
    if (m_pSimilaritiesPanel != nullptr)
        m_pSimilaritiesPanel->UpdatePanel();
}

void CWindowPanels::RefreshDatabasesStatus()
{
    if (m_pDatabasesPanel != nullptr)
        m_pDatabasesPanel->UpdateStatus();
}

void CWindowPanels::RepaintPropertyPreview()
{
    if (m_pPropertyPanel != nullptr)
        m_pPropertyPanel->Preview()->update();
}

void CWindowPanels::RepaintDatabasesPreview()
{
    if (m_pDatabasesPanel != nullptr)
        m_pDatabasesPanel->RepaintPreview();
}

void CWindowPanels::SetColorTarget(int target)
{
    if (m_pColorPanel != nullptr)
        m_pColorPanel->SetColorTarget(static_cast<uint32_t>(target), 0);
}

void CWindowPanels::CloseAll()
{
    for (QWidget* pPanel : std::initializer_list<QWidget*>{
             m_pSurfacesPanel, m_pPropertyPanel, m_pSpectraPanel, m_pColorPanel, m_pDatabasesPanel,
             m_pSimilaritiesPanel, m_pHelpPanel})
        if (pPanel != nullptr)
            pPanel->close();
}
