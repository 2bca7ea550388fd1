#include "gui/databases/DatabasesPanel.h"

#include "gui/common/NameDatabase.h"

#include <QLabel>
#include <QVBoxLayout>

CDatabasesPanel::CDatabasesPanel(QWidget* pMainWindow) : QDockWidget(tr("Databases"), pMainWindow)
{
    setObjectName("DatabasesPanel");
    auto* pBody = new QWidget(this);
    auto* pLayout = new QVBoxLayout(pBody);
    m_pPreview = new QWidget(pBody);
    m_pStatusLabel = new QLabel(pBody);
    pLayout->addWidget(m_pPreview, 1);
    pLayout->addWidget(m_pStatusLabel);
    setWidget(pBody);
}

void CDatabasesPanel::UpdateStatus()
{
    const bool loading = MoleculeNameIndex().IsLoading() || ReactionNameIndex().IsLoading();
    m_pStatusLabel->setText(loading ? tr("Database Loading...") : QString());
    RepaintPreview();
    ++m_updateCount;
}

void CDatabasesPanel::RepaintPreview()
{
    m_pPreview->update();
}

QString CDatabasesPanel::StatusText() const
{
    return m_pStatusLabel->text();
}

void CDatabasesPanel::closeEvent(QCloseEvent* pEvent)
{
    QDockWidget::closeEvent(pEvent);
    emit closed();
}
