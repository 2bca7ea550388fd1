#pragma once

// The job monitor window: the jobs of the monitor database as a tree of
// lists, their molecules and the molecules' sub-jobs, with status and times.
// A top-level window without parent, created by the Monitor command on first
// use and kept by the main window.  While shown it refreshes every 3000 ms.
#include "gui/calc/MonitorWindowForm.h"

#include <QWidget>

#include <memory>

class CMonitorTreeItem;
class CMonitorTreeModel;
class QTimer;

class CMonitorWindow : public QWidget
{
    Q_OBJECT

public:
    CMonitorWindow();
    ~CMonitorWindow() override;

    // The window that exists now, if any (the monitor link refreshes it).
    static CMonitorWindow* Instance();

    CMonitorTreeModel* Model() const { return m_pModel.get(); }
    QTimer* Timer() const { return m_pTimer; }
    const Ui::MonitorWindowClass& Form() const { return m_form; }

    // The context menu's entries for a row: Stop Molecule, Start, Cancel or
    // Stop List as the row's jobs allow.
    QStringList MenuEntries(const QModelIndex& index) const;
    // Carries out a chosen entry for the row.
    void RunMenuEntry(const QModelIndex& index, const QString& entry);
    // Reads the monitor database anew and shows its rows with their times
    // and the count of tasks running at once, not at the next refresh.
    void Reload();

signals:
    void hidden();
    void shown();

public slots:
    void contextMenuRequested(const QPoint& point);
    void UpdateMonitor();

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;

private:
    struct CTargets
    {
        CMonitorTreeItem* m_pList = nullptr;
        CMonitorTreeItem* m_pMolecule = nullptr;
        CMonitorTreeItem* m_pMoleculeJob = nullptr; // the molecule's first running sub-job
        int m_listPid = 0;
        int m_moleculePid = 0;
    };
    CTargets TargetsOf(const QModelIndex& index) const;
    void SetStatusText(int running);

    Ui::MonitorWindowClass m_form;
    std::unique_ptr<CMonitorTreeModel> m_pModel;
    QTimer* m_pTimer = nullptr;
};

// Sends SIGTERM to a job process only when it is ours beyond doubt: alive, of
// our real uid, in the process group of a list runner of the list-PID table
// and not started after the database recorded the job's start (a reused pid
// is never signalled).  False, logged, when it is not.
bool TerminateOwnJob(int pid, long recordedStartSeconds);
