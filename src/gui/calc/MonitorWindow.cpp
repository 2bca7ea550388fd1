/*
 * Shows the job tree, keeps its times current and lets the user stop, cancel or start jobs from a
 * context menu. Showing the window reads the database once and starts the timer; a timer tick only
 * has the model refresh the rows it already holds, and hiding the window stops the timer. For the
 * menu, the selected row is resolved to its list, molecule and running process, first to choose
 * the entries and again to carry out the chosen one. Stopping passes through the ownership checks
 * of TerminateOwnJob, while starting only changes the list's entry in the list-PID table.
 */
#include "gui/calc/MonitorWindow.h"

#include "core/jobfiles/ListPidTable.h"
#include "core/jobfiles/ProcessInfo.h"
#include "core/storage/DebugLog.h"
#include "gui/calc/MachineDescription.h"
#include "gui/calc/MonitorTreeModel.h"

#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QTreeView>

#include <csignal>

#include <unistd.h>

namespace {

constexpr int kRefreshMs = 3000;
// The database's start times are whole seconds of another clock's reading.
constexpr long kStartTolerance = 2;

CMonitorWindow* g_pInstance = nullptr;

// The machine's name and description, read once for the life of the process.
const QString& HostName()
{
    static const QString name = [] {
        // The array is zeroed and its last byte kept out of the call, so the name is terminated
        // even when it is cut off.
        char text[256] = {};
        ::gethostname(text, sizeof text - 1);
        return QString::fromLocal8Bit(text);
    }();
    return name;
}

const QString& MachineText()
{
    static const QString text = [] {
        char buffer[kMachineDescriptionSize] = {};
        DescribeMachine(buffer);
        return QString::fromLocal8Bit(buffer);
    }();
    return text;
}

} // namespace

bool TerminateOwnJob(int pid, long recordedStartSeconds)
{
    CProcessStat stat;
    long started = 0;
    // The order matters: the pid must be positive because kill() takes 0 and negative numbers as
    // process groups, and stat and started are filled by the calls before they are used. With a
    // recorded start of 1000, a process started at 1002 passes and one started at 1003 is refused.
    bool ours = pid > 0 && IsLiveProcess(pid) && ProcessRealUid(pid) == int(::getuid()) &&
                ReadProcessStat(pid, stat) && ProcessStartEpoch(pid, started) &&
                started <= recordedStartSeconds + kStartTolerance;
    if (ours) {
        // The answer starts again at false and needs a live runner in the same process group, so
        // an empty list-PID table refuses every pid.
        ours = false;
        for (int runner : ReadListPidKeys()) {
            CProcessStat runnerStat;
            if (IsLiveProcess(runner) && ReadProcessStat(runner, runnerStat) &&
                runnerStat.m_processGroup == stat.m_processGroup)
                ours = true;
        }
    }
    if (!ours) {
        DebugLog("contextMenuRequested: pid %d is not our job\n", pid);
        return false;
    }
    // True means that the signal was sent, not that the process has ended.
    return ::kill(pid, SIGTERM) == 0;
}

CMonitorWindow::CMonitorWindow() : QWidget(nullptr), m_pModel(std::make_unique<CMonitorTreeModel>())
{
    // Creates the label and the tree view, so it must run before m_form's widgets are used.
    m_form.setupUi(this);
    QTreeView* pTree = m_form.m_pTreeView;
    pTree->setAllColumnsShowFocus(true);
    pTree->setUniformRowHeights(true);
    pTree->setSelectionMode(QAbstractItemView::SingleSelection);
    pTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    pTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pTree, &QWidget::customContextMenuRequested, this, &CMonitorWindow::contextMenuRequested);
    // The model comes before the widths, because the header has no columns to resize until a model
    // is set.
    pTree->setModel(m_pModel.get());
    const int widths[] = {235, 175, 100, 120};
    for (int column = 0; column < 4; ++column)
        pTree->setColumnWidth(column, widths[column]);
    QFont font = m_form.m_pStatusLabel->font();
    font.setPointSize(12);
    m_form.m_pStatusLabel->setFont(font);
    SetStatusText(0);
    setWindowTitle(tr("Quorvat Job Monitor"));
    // Created stopped; showEvent starts it, so a window that was never shown does no periodic
    // work.
    m_pTimer = new QTimer(this);
    connect(m_pTimer, &QTimer::timeout, this, &CMonitorWindow::UpdateMonitor);
    g_pInstance = this;
}

CMonitorWindow::~CMonitorWindow()
{
    // A window created later has taken over the pointer, and then it must stay.
    if (g_pInstance == this)
        g_pInstance = nullptr;
    // The view lets go of the model before the model goes.
    m_form.m_pTreeView->setModel(nullptr);
}

CMonitorWindow* CMonitorWindow::Instance()
{
    return g_pInstance;
}

void CMonitorWindow::showEvent(QShowEvent* pEvent)
{
    QWidget::showEvent(pEvent);
    Reload();
    m_pTimer->start(kRefreshMs);
    emit shown();
}

void CMonitorWindow::hideEvent(QHideEvent* pEvent)
{
    QWidget::hideEvent(pEvent);
    m_pTimer->stop();
    emit hidden();
}

// The result of the read is dropped: after a failure the times and the count are still refreshed
// for the rows the model holds.
void CMonitorWindow::Reload()
{
    (void)ReadMonitorBlock(*m_pModel);
    UpdateMonitor();
}

void CMonitorWindow::UpdateMonitor()
{
    SetStatusText(m_pModel->Refresh());
}

void CMonitorWindow::SetStatusText(int running)
{
    const QString text = running == 1 ? tr("%1 task running on \"%2\" (%3)")
                                      : tr("%1 tasks running on \"%2\" (%3)");
    // The count goes in first, then both names in a single call, so a percent sign in the host
    // name is not taken for a placeholder.
    m_form.m_pStatusLabel->setText(text.arg(running).arg(HostName(), MachineText()));
}

// Climbs from the row to the root, collecting what it passes: a sub-job row yields its molecule
// and its list, a list row only the list. An invalid index yields empty targets.
CMonitorWindow::CTargets CMonitorWindow::TargetsOf(const QModelIndex& index) const
{
    CTargets targets;
    for (CMonitorTreeItem* pItem = m_pModel->ItemOf(index); index.isValid() && pItem != nullptr &&
                                                           pItem != m_pModel->Root();
         pItem = pItem->Parent()) {
        if (pItem->m_depth == 1) {
            targets.m_pList = pItem;
            targets.m_listPid = RowListPid(pItem->m_key);
        } else if (pItem->m_depth == 2) {
            targets.m_pMolecule = pItem;
            for (int i = 0; i < pItem->ChildCount(); ++i) {
                // The first child with a pid stands for the molecule: with child pids 0, 412 and
                // 415 the target is 412. Without one the pid stays 0 and no Stop Molecule entry is
                // offered.
                if (pItem->Child(i)->m_pid != 0) {
                    targets.m_pMoleculeJob = pItem->Child(i);
                    targets.m_moleculePid = pItem->Child(i)->m_pid;
                    break;
                }
            }
        }
    }
    DebugLog("contextMenuRequested:found molPID %d, listPID %d for selection\n",
             targets.m_moleculePid, targets.m_listPid);
    return targets;
}

QStringList CMonitorWindow::MenuEntries(const QModelIndex& index) const
{
    QStringList entries;
    const CTargets targets = TargetsOf(index);
    if (targets.m_moleculePid != 0)
        entries << tr("Stop Molecule \"%1\"").arg(QString::fromStdString(targets.m_pMolecule->m_desc));
    // A list that is neither pending nor in progress adds no entry.
    if (targets.m_pList != nullptr) {
        const QString list = QString::fromStdString(targets.m_pList->m_desc);
        if (targets.m_pList->m_status == "Pending")
            entries << tr("Start List \"%1\"").arg(list) << tr("Cancel List \"%1\"").arg(list);
        else if (targets.m_pList->m_status == "In Progress")
            entries << tr("Stop List \"%1\"").arg(list);
    }
    return entries;
}

void CMonitorWindow::RunMenuEntry(const QModelIndex& index, const QString& entry)
{
    // The timer keeps running while the menu is open, so the pids are looked up again instead of
    // being carried over from the menu.
    const CTargets targets = TargetsOf(index);
    const std::string text = entry.toStdString();
    if (entry.startsWith("Stop Molecule")) {
        DebugLog("killing molecule %s\n", text.c_str());
        if (targets.m_moleculePid != 0) {
            DebugLog("contextMenuRequested:sending SIGTERM to mol process %d\n", targets.m_moleculePid);
            // The sub-job is set together with the pid, so a pid other than 0 means the pointer is
            // not null.
            TerminateOwnJob(targets.m_moleculePid, targets.m_pMoleculeJob->m_wallStart.m_seconds);
        }
    } else if (entry.startsWith("Stop List") || entry.startsWith("Cancel List")) {
        // Stopping and cancelling are the same act here: SIGTERM to the list's process.
        DebugLog("killing list %s\n", text.c_str());
        if (targets.m_listPid != 0) {
            DebugLog("contextMenuRequested:sending SIGTERM to list process %d\n", targets.m_listPid);
            TerminateOwnJob(targets.m_listPid, targets.m_pList->m_wallStart.m_seconds);
        }
    } else if (entry.startsWith("Start List")) {
        DebugLog("Starting list %s\n", text.c_str());
        if (targets.m_listPid != 0)
            (void)UpdateListPidTable(targets.m_listPid, kListPidStarted);
    }
}

void CMonitorWindow::contextMenuRequested(const QPoint& point)
{
    QTreeView* pTree = m_form.m_pTreeView;
    const QModelIndexList selected = pTree->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    // The selection holds one index per column of the single selected row, so the first one is
    // enough. The menu acts on this row, whatever lies under the pointer.
    const QModelIndex index = selected.first();
    QMenu menu(this);
    for (const QString& entry : MenuEntries(index))
        menu.addAction(entry);
    menu.addSeparator();
    // The point is in viewport coordinates, hence the mapping through the viewport. A dismissed
    // menu returns null.
    QAction* pChosen = menu.exec(pTree->viewport()->mapToGlobal(point));
    if (pChosen != nullptr)
        RunMenuEntry(index, pChosen->text());
}
