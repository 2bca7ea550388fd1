#include "gui/calc/OutputDockWindow.h"

#include "core/molecule/Molecule.h"
#include "gui/calc/OutputTextEdit.h"
#include "gui/calc/OutputView.h"
#include "gui/document/QuorDoc.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace {

constexpr int kLeastX = 25;
constexpr int kReopenDrop = 4;

QString WindowTitle(const CQuorDoc* pDoc)
{
    std::string title = "Output- " + pDoc->m_name;
    if (pDoc->GetFocus() != nullptr && !pDoc->GetFocus()->GetPath().empty())
        title += ":" + pDoc->GetFocus()->GetPath();
    return QString::fromStdString(title);
}

// The top left corner that keeps the rectangle on the screen it is on (or
// the primary one), as far as it fits there.
QPoint OnScreen(const QRect& wanted)
{
    QScreen* pScreen = QGuiApplication::screenAt(wanted.topLeft());
    if (pScreen == nullptr)
        pScreen = QGuiApplication::primaryScreen();
    if (pScreen == nullptr)
        return wanted.topLeft();
    const QRect area = pScreen->availableGeometry();
    const int x = std::max(area.left(), std::min(wanted.left(), area.right() + 1 - wanted.width()));
    const int y = std::max(area.top(), std::min(wanted.top(), area.bottom() + 1 - wanted.height()));
    return QPoint(x, y);
}

} // namespace

COutputDockWindow::COutputDockWindow(CQuorDoc* pDoc, QWidget* pParent) : QDialog(pParent, Qt::Tool)
{
    setObjectName("OutputDockWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    m_pView = new COutputView(pDoc);
    pDoc->AddOutputBrowser(m_pView);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pView);
    setWindowTitle(WindowTitle(pDoc));

    RestoreGeometry();
}

void COutputDockWindow::RestoreGeometry()
{
    QSettings settings;
    // The first window opens at the size that shows its text; a stored size
    // never shrinks it below what its contents need.
    QSize size = sizeHint();
    if (settings.contains("OutputWindowSize"))
        size = settings.value("OutputWindowSize").toSize().expandedTo(minimumSizeHint());
    resize(size);
    // Without a stored place the window is placed as the other tool windows
    // are, over its parent.
    if (!settings.contains("OutputWindowPosition"))
        return;
    QPoint position = settings.value("OutputWindowPosition").toPoint();
    position.setX(std::max(position.x(), kLeastX));
    position = OnScreen(QRect(position, size));
    move(position);
    resize(size);
    move(position);
}

COutputDockWindow::~COutputDockWindow()
{
    if (m_pView != nullptr && m_pView->Document() != nullptr)
        m_pView->Document()->RemoveOutputBrowser(m_pView);
}

COutputTextEdit* COutputDockWindow::TextEdit() const
{
    return m_pView->TextEdit();
}

void COutputDockWindow::closeEvent(QCloseEvent* pEvent)
{
    QSettings settings;
    settings.setValue("OutputWindowPosition", pos() + QPoint(0, kReopenDrop));
    settings.setValue("OutputWindowSize", size());
    QDialog::closeEvent(pEvent);
    emit closed();
}
