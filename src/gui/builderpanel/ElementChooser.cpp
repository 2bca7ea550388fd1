/*
 * Fills a popup grid with element buttons and turns clicks and drags into one chosen element. A
 * click comes in through ElementTriggered, a release away from the pressed button through
 * mouseReleaseAfterMove; both end in Choose, which marks the element, emits elementChanged and
 * hides the table. ShowFor must be told the opener, because the press and release handlers compare
 * the pointer with it.
 */
#include "gui/builderpanel/ElementChooser.h"

#include "gui/builderpanel/ElementToggle.h"

#include <QAction>
#include <QGridLayout>
#include <QMouseEvent>

#include <algorithm>

namespace {

// Buttons are this much narrower than the widest size hint, so the table
// stays compact while every column has one width.
constexpr int kWidthTrim = 12;

// Half-open rectangle of the widget in global coordinates.
bool LiesOn(const QWidget& widget, const QPoint& global)
{
    const QPoint topLeft = widget.mapToGlobal(QPoint(0, 0));
    const QPoint bottomRight = widget.mapToGlobal(QPoint(widget.width(), widget.height()));
    return global.x() >= topLeft.x() && global.x() < bottomRight.x() &&
           global.y() >= topLeft.y() && global.y() < bottomRight.y();
}

} // namespace

QPoint ChooserPosition(const QRect& buttonGlobal, int buttonHintHeight, int chooserHintWidth,
                       const QRect& screen)
{
    const int y = buttonGlobal.top() + buttonHintHeight;
    // A button at left 100, 40 wide, under a 300 wide chooser gives 100 - 130 = -30, which a
    // screen starting at 0 moves to 0.
    int x = buttonGlobal.left() - (chooserHintWidth - buttonGlobal.width()) / 2;
    if (x < screen.left())
        x = screen.left();
    if (x + chooserHintWidth > screen.left() + screen.width())
        x = screen.left() + screen.width() - chooserHintWidth;
    return QPoint(x, y);
}

CElementChooser::CElementChooser(QWidget* pParent) : QFrame(pParent, Qt::Popup)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(1);
    setMidLineWidth(1);
    m_pGrid = new QGridLayout(this);
    m_pGrid->setSpacing(2);
    AddElement(1, 0, 0);
    AddElement(2, 0, 17);
    AddRun(3, 4, 1, 0);
    // Columns run from 0 to 17: element 5 starts at 12, so 10 lands at 17 below element 2.
    AddRun(5, 10, 1, 12);
    AddRun(11, 12, 2, 0);
    AddRun(13, 18, 2, 12);
    AddRun(19, 36, 3, 0);
    AddRun(37, 54, 4, 0);
    AddRun(55, 57, 5, 0);
    AddRun(72, 86, 5, 3);
    AddRun(87, 89, 6, 0);
    AddRun(104, 111, 6, 3);
    AddRun(58, 71, 8, 3);
    AddRun(90, 103, 9, 3);
    int widest = 0;
    for (const CElementToggle* pToggle : m_toggles)
        widest = std::max(widest, pToggle->sizeHint().width());
    for (CElementToggle* pToggle : m_toggles) {
        pToggle->setMinimumWidth(widest - kWidthTrim);
        pToggle->setMaximumWidth(widest - kWidthTrim);
    }
    m_pGrid->activate();
}

void CElementChooser::AddElement(int element, int row, int column)
{
    auto* pToggle = new CElementToggle(element, this);
    m_toggles.push_back(pToggle);
    m_pGrid->addWidget(pToggle, row, column);
    connect(pToggle, &CElementToggle::mouseRelease, this, &CElementChooser::mouseReleaseAfterMove);
}

void CElementChooser::AddRun(int first, int last, int row, int column)
{
    for (int element = first; element <= last; ++element)
        AddElement(element, row, column + element - first);
}

void CElementChooser::SetElement(int element)
{
    // Buttons are also raised here, because hovering leaves them down without checking them. An
    // element outside the table leaves nothing checked.
    for (CElementToggle* pToggle : m_toggles) {
        if (pToggle->AtomicNumber() != element) {
            pToggle->setDown(false);
            pToggle->setChecked(false);
        }
    }
    for (CElementToggle* pToggle : m_toggles) {
        if (pToggle->AtomicNumber() == element)
            pToggle->setChecked(true);
    }
}

void CElementChooser::ShowFor(QWidget* pOpener)
{
    m_pOpener = pOpener;
    // The flag suppresses one showing and is then cleared, so the next click on the opener shows
    // the table again.
    if (m_openerPressed) {
        m_openerPressed = false;
        return;
    }
    show();
}

void CElementChooser::Choose(const CElementToggle& toggle)
{
    const int element = toggle.AtomicNumber();
    SetElement(element);
    emit elementChanged(element);
    hide();
}

void CElementChooser::ElementTriggered(QAction* pAction)
{
    if (!pAction)
        return;
    for (CElementToggle* pToggle : m_toggles) {
        if (pToggle->Action() == pAction)
            Choose(*pToggle);
    }
}

void CElementChooser::mouseReleaseAfterMove(QPoint globalPosition)
{
    // Global coordinates are needed because the release belongs to the button that was pressed. A
    // release between buttons inside the frame chooses nothing and leaves the table open.
    if (!LiesOn(*this, globalPosition))
        hide();
    for (CElementToggle* pToggle : m_toggles) {
        if (LiesOn(*pToggle, globalPosition)) {
            Choose(*pToggle);
            return;
        }
    }
}

void CElementChooser::mousePressEvent(QMouseEvent* pEvent)
{
    // The base handler closes a popup that is pressed outside its rectangle; the flag set
    // afterwards tells ShowFor that this same press did it.
    QWidget::mousePressEvent(pEvent);
    if (pEvent->button() == Qt::LeftButton && m_pOpener &&
        LiesOn(*m_pOpener, pEvent->globalPosition().toPoint()))
        m_openerPressed = true;
}

void CElementChooser::mouseReleaseEvent(QMouseEvent* pEvent)
{
    QFrame::mouseReleaseEvent(pEvent);
    if (pEvent->button() != Qt::LeftButton)
        return;
    // Letting go over the opener keeps the table open, so a plain click can open it.
    if (m_pOpener && LiesOn(*m_pOpener, pEvent->globalPosition().toPoint()))
        return;
    if (rect().contains(pEvent->position().toPoint()))
        return;
    hide();
}

void CElementChooser::hideEvent(QHideEvent* pEvent)
{
    QFrame::hideEvent(pEvent);
    emit hidden();
}
