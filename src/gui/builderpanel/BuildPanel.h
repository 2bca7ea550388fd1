#pragma once

// The dockable builder panel on the right of the main window.  Its pages come
// with the builder panels; the main window uses its signals, its preview and the
// page switch.
#include <QDockWidget>

class QStackedWidget;

class CBuildPanel : public QDockWidget
{
    Q_OBJECT

public:
    explicit CBuildPanel(QWidget* pMainWindow);

    // Shows the preview page of the current builder kind.
    void UpdateDisplayStack();
    // Schedules a repaint of the fragment preview.
    void RepaintPreview();
    // Makes the entry page apply its current fragment choice again.
    void EntryTriggered();

    QWidget* Preview() const { return m_pPreview; }

signals:
    void shown();
    void closed();
    void clicked();

protected:
    void showEvent(QShowEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;

private:
    QStackedWidget* m_pStack = nullptr;
    QWidget* m_pPreview = nullptr;
};
