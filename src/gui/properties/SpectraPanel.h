#pragma once

// The spectra panel: the vibrational modes and the IR spectra of the focus
// molecule on its one tab, "IR".  The NMR and UV-vis widgets are kept and
// refreshed with the panel but shown on no tab.  The panel keeps no model
// data: every refresh reads the current document again.
#include <QDockWidget>

#include <memory>

class CMsgBox;
class CSpectraIRWidget;
class CSpectraNMRWidget;
class CSpectraUVvisWidget;
class QTabWidget;

class CSpectraPanel : public QDockWidget
{
    Q_OBJECT

public:
    explicit CSpectraPanel(QWidget* pMainWindow);
    ~CSpectraPanel() override;

    // Refreshes the IR, UV-vis and NMR widgets, shown or not.
    void UpdateSpectra();
    int UpdateCount() const { return m_updateCount; }

    QTabWidget* TabWidget() const { return m_pTabs; }
    CSpectraIRWidget* IRWidget() const { return m_pIRWidget; }
    CSpectraUVvisWidget* UVvisWidget() const { return m_pUVvisWidget.get(); }
    CSpectraNMRWidget* NMRWidget() const { return m_pNMRWidget.get(); }

signals:
    void shown();
    void hidden();

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;

private:
    CSpectraIRWidget* m_pIRWidget = nullptr; // the tab's page
    std::unique_ptr<CSpectraUVvisWidget> m_pUVvisWidget;
    std::unique_ptr<CSpectraNMRWidget> m_pNMRWidget;
    QTabWidget* m_pTabs = nullptr;
    int m_updateCount = 0;
};

// Makes the first spectra panel above the widget the parent of the box's
// messages; without one the box keeps the main window.
void SetMessageBoxParent(QWidget* pWidget, CMsgBox& box);
