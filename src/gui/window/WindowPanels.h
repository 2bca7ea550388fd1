#pragma once

// The panels and dialogs the main window's commands show.  Each is made on
// first use with the window as parent and kept, so a panel reopens as the
// user left it; until then its pointer stays null and every refresh of it
// does nothing.  The monitor window has no parent and goes with this object.
// Kept apart from the window so that what exists, what is shown and how a
// panel is docked is answered in one place.
#include <memory>

class CCalculationsDialog;
class CColorPanel;
class CConfigureDialog;
class CDatabasesPanel;
class CDocumentWindow;
class CHelpPanel;
class CMonitorWindow;
class CPlotsDialog;
class CPreferencesDialog;
class CPropertyPanel;
class CSimilaritiesPanel;
class CSpectraPanel;
class CSurfacesPanel;
class QDockWidget;
class QWidget;

// Which panels the user sees: a minimized or hidden panel counts as not seen
// (its menu tick is off, and its command brings it back).
struct CShownPanels
{
    bool m_surfaces = false;
    bool m_properties = false;
    bool m_spectra = false;
    bool m_similarities = false;
    bool m_colors = false;
};

class CWindowPanels
{
public:
    // The window parents and docks the panels; it outlives this object.
    explicit CWindowPanels(CDocumentWindow& window);
    ~CWindowPanels();
    CWindowPanels(const CWindowPanels&) = delete;
    CWindowPanels& operator=(const CWindowPanels&) = delete;

    // Puts a panel into the window's right dock area, hidden, to open at its
    // contents' size the first time it shows.
    void Dock(QDockWidget& panel);

    // The panels the window reaches by name; made (and docked) when create is set.
    CDatabasesPanel* DatabasesPanel(bool create);
    CPropertyPanel* PropertyPanel(bool create);
    CSpectraPanel* SpectraPanel(bool create);
    // Null until the Monitor command first showed it.
    CMonitorWindow* MonitorWindow() const { return m_pMonitorWindow.get(); }

    // The show-or-hide commands: each makes its panel on first use and ties
    // the window's menu ticks to it.  A panel out of view (closed, hidden or
    // minimized) is brought back and `shown` set; a panel in view is hidden.
    CSurfacesPanel* ToggleSurfaces(bool& shown);
    CPropertyPanel* ToggleProperties(bool& shown);
    CSpectraPanel* ToggleSpectra(bool& shown);
    CSimilaritiesPanel* ToggleSimilarities(bool& shown);
    CColorPanel* ToggleColors(bool& shown);
    CHelpPanel* ToggleHelp(bool& shown);
    // The monitor window, made on first use, restored and in front.
    CMonitorWindow& ShowMonitor();

    // The modal dialogs, made on first use.
    CCalculationsDialog& CalculationsDialog();
    CPlotsDialog& PlotsDialog();
    CPreferencesDialog& PreferencesDialog();
    CConfigureDialog& ConfigureDialog();

    CShownPanels ShownPanels() const;
    bool IsColorPanelVisible() const;
    // The databases panel when it is shown, else the window.
    QWidget* ActiveDatabaseWindow() const;

    // Refreshes; each does nothing while its panel does not exist.
    void RefreshProperties();
    void RefreshSpectra();
    void RefreshSurfaces();
    void RefreshSimilarities();
    void RefreshDatabasesStatus();
    void RepaintPropertyPreview();
    void RepaintDatabasesPreview();
    void SetColorTarget(int target);

    // Closes every panel that exists, as the window closes.
    void CloseAll();

private:
    template <class Panel> Panel* Toggle(Panel*& pPanel, bool& shown);
    template <class Panel> Panel* MakeDocked(Panel*& pPanel, bool create);

    struct CMonitorWindowDeleter
    {
        void operator()(CMonitorWindow* pWindow) const;
    };

    CDocumentWindow& m_window;
    CPropertyPanel* m_pPropertyPanel = nullptr;
    CSpectraPanel* m_pSpectraPanel = nullptr;
    CDatabasesPanel* m_pDatabasesPanel = nullptr;
    CColorPanel* m_pColorPanel = nullptr;
    CHelpPanel* m_pHelpPanel = nullptr;
    CSimilaritiesPanel* m_pSimilaritiesPanel = nullptr;
    CSurfacesPanel* m_pSurfacesPanel = nullptr;
    CPlotsDialog* m_pPlotsDialog = nullptr;
    CCalculationsDialog* m_pCalculationsDialog = nullptr;
    CPreferencesDialog* m_pPreferencesDialog = nullptr;
    CConfigureDialog* m_pConfigureDialog = nullptr;
    std::unique_ptr<CMonitorWindow, CMonitorWindowDeleter> m_pMonitorWindow;
};
