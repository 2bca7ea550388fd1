/*
 * Lays out the main window's status bar and runs the popup that opens above its button. The
 * setters only replace label text. A button click toggles the popup, taking its visibility at that
 * moment as the state, and a change of the main window's geometry places an open popup again. Both
 * routes go through PlaceNamesPopup, which finds the button's screen and leaves the arithmetic to
 * NamesPopupPosition.
 */
#include "gui/window/StatusBar.h"

#include "gui/databases/StandardNamesDialog.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolButton>

namespace {
constexpr const char* kUpIcon = ":/images/up_small_16.png";
constexpr const char* kDownIcon = ":/images/down_small_16.png";

// A label whose minimum width fits the sample text, then emptied.
QLabel* FieldLabel(QWidget* pParent, const QString& sample, int widthFactor, bool indent)
{
    auto* pLabel = new QLabel(sample, pParent);
    if (indent)
        pLabel->setIndent(3);
    else
        pLabel->setMargin(3);
    // Measured after the indent or margin is set, so that the hint includes it; a factor of 3
    // reserves three times the sample's width.
    pLabel->setMinimumWidth(widthFactor * pLabel->sizeHint().width());
    pLabel->clear();
    return pLabel;
}
} // namespace

// With the button at (1800, 1050), a 300 by 200 popup and a screen 1920 wide from 0, y becomes
// 850, and x moves from 1800 to 1620 because 2100 passes the edge.
QPoint NamesPopupPosition(const QPoint& buttonTopLeft, const QSize& popupSize,
                          const QRect& screenGeometry)
{
    QPoint position(buttonTopLeft.x(), buttonTopLeft.y() - popupSize.height());
    // Computed by hand because QRect::right() gives one pixel less than x plus width.
    const int screenRight = screenGeometry.x() + screenGeometry.width();
    if (position.x() + popupSize.width() > screenRight)
        position.setX(screenRight - popupSize.width());
    return position;
}

CStatusBar::CStatusBar(QWidget* pMainWindow) : QStatusBar(pMainWindow)
{
    m_pMessageLabel = new QLabel(tr("Status"), this);
    m_pMessageLabel->setIndent(3);
    // The stretch gives the message the spare width; the permanent widgets added below stay
    // visible while a temporary message covers this label.
    addWidget(m_pMessageLabel, 10);

    m_pNamesAction = new QAction(QIcon(kUpIcon), QString(), this);
    m_pNamesButton = new QToolButton(this);
    m_pNamesButton->setDefaultAction(m_pNamesAction);
    m_pNamesButton->setIconSize(QSize(20, 20));
    m_pNamesButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(m_pNamesButton, &QToolButton::triggered, this, &CStatusBar::triggeredStandardButton);

    m_pNameLabel = FieldLabel(this, "2-propanol 'OC(C)C'", 3, true);
    m_pTautomerLabel = FieldLabel(this, "Tautomer", 1, false);
    m_pSymmetryLabel = FieldLabel(this, "SYMY", 1, false);
    addPermanentWidget(m_pNamesButton);
    addPermanentWidget(m_pNameLabel);
    addPermanentWidget(m_pTautomerLabel);
    addPermanentWidget(m_pSymmetryLabel);

    m_pNamesPopup = new CStandardNamesDialog(pMainWindow);
    m_pNamesPopup->hide();
}

void CStatusBar::SetMessage(const std::string& text)
{
    // A temporary message hides the label, so it has to go before the new text can be seen.
    clearMessage();
    m_pMessageLabel->setText(QString::fromStdString(text));
}

void CStatusBar::showEvent(QShowEvent* pEvent)
{
    QStatusBar::showEvent(pEvent);
    // A message shown before the bar was first on screen left the message
    // label to be shown with the bar, under it: one text at a time.  Hidden
    // as the bar hides it for a message, so that the label returns with the
    // next status text.
    if (!currentMessage().isEmpty() && m_pMessageLabel->isVisible()) {
        m_pMessageLabel->hide();
        // hide() marks the label as explicitly hidden, and the bar does not show such widgets
        // again when its message clears.
        m_pMessageLabel->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    }
}

void CStatusBar::SetName(const std::string& text)
{
    m_pNameLabel->setText(QString::fromStdString(text));
}

void CStatusBar::SetTautomer(const std::string& text)
{
    m_pTautomerLabel->setText(QString::fromStdString(text));
}

void CStatusBar::SetSymmetry(const std::string& text)
{
    m_pSymmetryLabel->setText(QString::fromStdString(text));
}

void CStatusBar::SetNamesEntry(const CMolecule* pMolecule, const CIndexEntry* pEntry)
{
    m_pNamesPopup->SetEntry(pMolecule, pEntry);
}

void CStatusBar::PlaceNamesPopup()
{
    const QPoint buttonTopLeft = m_pNamesButton->mapToGlobal(QPoint(0, 0));
    QScreen* pScreen = QGuiApplication::screenAt(buttonTopLeft);
    // The button's corner can lie outside every screen, for instance when the window is dragged
    // partly off.
    if (pScreen == nullptr)
        pScreen = QGuiApplication::primaryScreen();
    const QRect screen = pScreen != nullptr ? pScreen->geometry() : QRect();
    // Uses the size hint, not the current size, because a click places the popup before resizing
    // it to that hint.
    m_pNamesPopup->move(NamesPopupPosition(buttonTopLeft, m_pNamesPopup->sizeHint(), screen));
}

void CStatusBar::triggeredStandardButton(QAction* /*pAction*/)
{
    if (m_pNamesPopup->isVisible()) {
        m_pNamesPopup->hide();
        m_pNamesAction->setIcon(QIcon(kUpIcon));
        return;
    }
    PlaceNamesPopup();
    m_pNamesPopup->resize(m_pNamesPopup->sizeHint());
    m_pNamesPopup->show();
    m_pNamesAction->setIcon(QIcon(kDownIcon));
}

void CStatusBar::mainGeometryChanged()
{
    // A hidden popup can wait: the next click places it before showing it.
    if (m_pNamesPopup->isVisible())
        PlaceNamesPopup();
}

// Returns the label's own text, even while a temporary message hides it.
QString CStatusBar::MessageText() const
{
    return m_pMessageLabel->text();
}

QString CStatusBar::NameText() const
{
    return m_pNameLabel->text();
}

QString CStatusBar::TautomerText() const
{
    return m_pTautomerLabel->text();
}

QString CStatusBar::SymmetryText() const
{
    return m_pSymmetryLabel->text();
}
