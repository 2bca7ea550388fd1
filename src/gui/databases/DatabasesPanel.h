#pragma once

// The databases panel: searches of the molecular, reaction, CSD and PDB
// databases.  The main window creates it on first use and refreshes its status.
#include <QDockWidget>

class QLabel;

class CDatabasesPanel : public QDockWidget
{
    Q_OBJECT

public:
    explicit CDatabasesPanel(QWidget* pMainWindow);

    // Sets the status label ("Database Loading..." while a name index still
    // loads) and repaints the preview.
    void UpdateStatus();
    void RepaintPreview();
    QString StatusText() const;
    int UpdateCount() const { return m_updateCount; }

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    QLabel* m_pStatusLabel = nullptr;
    QWidget* m_pPreview = nullptr;
    int m_updateCount = 0;
};
