#pragma once

// One row of the job monitor's tree: a list, a molecule of a list or one of
// a molecule's sub-jobs, made from one line of the monitor database.
#include "core/jobfiles/MonitorMessages.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class CMonitorTreeItem
{
public:
    // A new row takes its key, depth and columns from the line.
    CMonitorTreeItem(const std::string& line, int depth, CMonitorTreeItem* pParent);

    // Marks the row seen and takes the line's values: a tag left empty keeps
    // its column; the Wall/CPU column is set once the job has started.
    void Update(const std::string& line, const CJobTime& now);
    // Recomputes the Wall/CPU column.
    void UpdateTimes(const CJobTime& now);

    CMonitorTreeItem* Parent() const { return m_pParent; }
    int ChildCount() const { return static_cast<int>(m_children.size()); }
    CMonitorTreeItem* Child(int row) const;
    // The row's position among its parent's children; 0 for the root.
    int Row() const;
    CMonitorTreeItem* AppendChild(std::unique_ptr<CMonitorTreeItem> pChild);
    void RemoveChild(int row);
    void RemoveAllChildren() { m_children.clear(); }

    QStringList m_columns; // Description, Analysis, Status, Wall/CPU
    std::string m_key;     // the first 62 characters of the line
    int m_depth = 0;
    std::string m_desc;
    std::string m_desc2;
    std::string m_status;
    CJobTime m_wallStart;
    CJobTime m_wallEnd;
    CJobTime m_cpu;
    CJobTime m_cpuAccumulated;
    int m_pid = 0;
    int m_parentPid = 0;
    bool m_seen = false;
    // Where the last merged line was found among the children: a block lists
    // rows in order, so the next line's row is usually there or just after.
    int m_mergeHint = 0;

private:
    CMonitorTreeItem* m_pParent = nullptr;
    std::vector<std::unique_ptr<CMonitorTreeItem>> m_children;
};
