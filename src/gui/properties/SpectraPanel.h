#pragma once

// The spectra panel: IR, UV/vis and NMR spectra of the focus molecule.
#include <QDockWidget>

class CSpectraPanel : public QDockWidget
{
    Q_OBJECT

public:
    explicit CSpectraPanel(QWidget* pMainWindow);

    // Refreshes the IR, UV/vis and NMR widgets.
    void UpdateSpectra();
    int UpdateCount() const { return m_updateCount; }

signals:
    void shown();
    void hidden();

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;

private:
    int m_updateCount = 0;
};
