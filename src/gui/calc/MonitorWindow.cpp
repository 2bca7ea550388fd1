#include "gui/calc/MonitorWindow.h"

#include <QTableWidget>
#include <QVBoxLayout>

CMonitorWindow::CMonitorWindow() : QWidget(nullptr)
{
    setObjectName("MonitorWindow");
    setWindowTitle(tr("Job Monitor"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pJobs = new QTableWidget(0, 3, this);
    pJobs->setHorizontalHeaderLabels({tr("Job"), tr("Host"), tr("Status")});
    pLayout->addWidget(pJobs);
}
