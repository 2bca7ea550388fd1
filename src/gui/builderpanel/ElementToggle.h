#pragma once

// One element of the periodic-table pop-up: a checkable tool button showing
// the element's symbol, with its name as tooltip.  A button under the
// pointer looks pressed while the pointer passes, so a press-drag-release
// through the table shows where it would land.
#include <QPoint>
#include <QToolButton>

class CElementChooser;
class QAction;

class CElementToggle : public QToolButton
{
    Q_OBJECT

public:
    CElementToggle(int element, CElementChooser* pChooser);

    int AtomicNumber() const { return m_atomicNumber; }
    QAction* Action() const { return m_pAction; }

signals:
    // A left-button release outside the button (global position): a press
    // that began here ended elsewhere.
    void mouseRelease(QPoint globalPosition);

protected:
    void enterEvent(QEnterEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;

private:
    int m_atomicNumber = 0;
    QAction* m_pAction = nullptr;
};
