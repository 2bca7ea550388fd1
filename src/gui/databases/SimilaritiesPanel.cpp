#include "gui/databases/SimilaritiesPanel.h"

#include <QTableWidget>

CSimilaritiesPanel::CSimilaritiesPanel(QWidget* pMainWindow)
    : QDockWidget(tr("Similarities"), pMainWindow)
{
    setObjectName("SimilaritiesPanel");
    setWidget(new QTableWidget(this));
}

void CSimilaritiesPanel::UpdatePanel()
{
    // The match table comes with the similarities panel itself.
    ++m_updateCount;
}

void CSimilaritiesPanel::showEvent(QShowEvent* pEvent)
{
    QDockWidget::showEvent(pEvent);
    emit shown();
}

void CSimilaritiesPanel::hideEvent(QHideEvent* pEvent)
{
    QDockWidget::hideEvent(pEvent);
    emit hidden();
}
