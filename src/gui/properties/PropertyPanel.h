#pragma once

// The property panel: the properties of the selected object.  The main
// window creates it on first use and refreshes it after changes.
#include <QDockWidget>

class CPropertyPanel : public QDockWidget
{
    Q_OBJECT

public:
    explicit CPropertyPanel(QWidget* pMainWindow);

    // Picks and refreshes the page for the current selection.
    void UpdatePropertyPanel();
    QWidget* Preview() const { return m_pPreview; }
    int UpdateCount() const { return m_updateCount; }

signals:
    void shown();
    void hidden();

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;

private:
    QWidget* m_pPreview = nullptr;
    int m_updateCount = 0;
};
