#pragma once

// The similarities panel: the match table of the current document.
#include <QDockWidget>

class CSimilaritiesPanel : public QDockWidget
{
    Q_OBJECT

public:
    explicit CSimilaritiesPanel(QWidget* pMainWindow);

    // Rebinds the panel to the current document.
    void UpdatePanel();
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
