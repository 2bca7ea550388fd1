#pragma once

// The periodic-table pop-up of the expert page: 111 element buttons laid out
// as the periodic table, lanthanides and actinides in two rows below.  An
// element is chosen by a click, or by pressing the page's element button,
// dragging into the table and releasing over an element; a press on one
// element released over another chooses the second.
#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

class CElementToggle;
class QAction;
class QGridLayout;

// Where the chooser opens below its button: its top edge at the bottom of
// the button's size hint, centred on the button, kept within the screen's
// horizontal extent when it fits (the left edge wins when it does not).
QPoint ChooserPosition(const QRect& buttonGlobal, int buttonHintHeight, int chooserHintWidth,
                       const QRect& screen);

class CElementChooser : public QFrame
{
    Q_OBJECT

public:
    explicit CElementChooser(QWidget* pParent = nullptr);

    // Checks the element's button; every other button is unchecked and up.
    void SetElement(int element);
    // Shows the chooser for the widget that opens it, unless the press that
    // led here was the one that closed it.
    void ShowFor(QWidget* pOpener);

    const std::vector<CElementToggle*>& Toggles() const { return m_toggles; }
    QGridLayout* Grid() const { return m_pGrid; }

signals:
    void elementChanged(int element);
    void hidden();

public slots:
    void ElementTriggered(QAction* pAction);
    void mouseReleaseAfterMove(QPoint globalPosition);

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;

private:
    void AddElement(int element, int row, int column);
    void AddRun(int first, int last, int row, int column);
    void Choose(const CElementToggle& toggle);

    QGridLayout* m_pGrid = nullptr;
    std::vector<CElementToggle*> m_toggles;
    QWidget* m_pOpener = nullptr;
    bool m_openerPressed = false;
};
