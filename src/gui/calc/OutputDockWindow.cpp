#include "gui/calc/OutputDockWindow.h"

#include "core/molecule/Molecule.h"
#include "gui/calc/OutputTextEdit.h"
#include "gui/calc/OutputView.h"
#include "gui/document/QuorDoc.h"

#include <QCloseEvent>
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

    QSettings settings;
    QPoint position = settings.value("OutputWindowPosition", normalGeometry().topLeft()).toPoint();
    const QSize size = settings.value("OutputWindowSize", normalGeometry().size()).toSize();
    position.setX(std::max(position.x(), kLeastX));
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
