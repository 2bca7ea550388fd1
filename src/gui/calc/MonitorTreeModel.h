#pragma once

// The item model of the job monitor window: the rows of the monitor database
// as a tree under a root row that holds the column titles.  A new database
// block is merged into the rows already shown, so that unchanged rows stay
// (selection and expansion with them).
#include "gui/calc/MonitorTreeItem.h"

#include <QAbstractItemModel>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMonitorTreeModel : public QAbstractItemModel
{
public:
    explicit CMonitorTreeModel(QObject* pParent = nullptr);
    ~CMonitorTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    CMonitorTreeItem* Root() const { return m_pRoot.get(); }
    CMonitorTreeItem* ItemOf(const QModelIndex& index) const;
    QModelIndex IndexOf(CMonitorTreeItem* pItem, int column = 0) const;

    // Merges a database block (every line but its last, which closes it).
    void MergeBlock(const std::vector<std::string>& lines);
    // Builds the rows under the parent anew from the lines, without merging.
    void RebuildTree(CMonitorTreeItem* pParent, const std::vector<std::string>& lines);
    // The periodic refresh: CPU times of running processes, Wall/CPU texts.
    // Answers the number of running molecule tasks.
    int Refresh();

    // The clock of the Wall/CPU texts (the current time unless replaced).
    void SetClock(std::function<CJobTime()> clock) { m_clock = std::move(clock); }
    CJobTime Now() const { return m_clock(); }

private:
    void MergeLine(CMonitorTreeItem* pParent, const std::string& line, int depth);
    void RemoveUnseen(CMonitorTreeItem* pParent);
    void ClearSeen(CMonitorTreeItem* pItem);
    int Accumulate(CMonitorTreeItem* pItem);
    void ResetAccumulated(CMonitorTreeItem* pItem);

    std::unique_ptr<CMonitorTreeItem> m_pRoot;
    std::function<CJobTime()> m_clock;
};

// Reads the monitor database under its lock and merges it into the model:
// 0 (also when the file does not exist), or the error of the directory, the
// lock (given up after 5 s) or the read.
int ReadMonitorBlock(CMonitorTreeModel& model);
int ReadMonitorBlockAt(CMonitorTreeModel& model, const std::string& path);
// The monitor database's text as read for the model: 0 and the text, 0 and no
// text when the file does not exist, or the error as above.
int ReadMonitorDbText(std::string& text);

// Adds the CPU time of the process and of the processes it has started (its
// live descendants) to time; false when it is unknown.
bool accumProcessTime(int pid, CJobTime& time);
