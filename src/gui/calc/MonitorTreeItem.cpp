/*
 * Turns one monitor database line into a tree row with four columns and keeps its values for
 * later. The constructor fills the columns, but the status, process ids and times are stored only
 * by Update, so a new row needs both calls. Update ends in UpdateTimes, which can also run alone
 * to rewrite the Wall/CPU column from the stored times. Each row owns its children through
 * unique_ptr and holds a plain pointer to its parent, so removing a row destroys everything below
 * it.
 */
#include "gui/calc/MonitorTreeItem.h"

#include <cstdlib>

namespace {

std::string Tag(const std::string& line, const char* tag)
{
    std::string value;
    RowTagValue(line, tag, value);
    return value;
}

void ReadTime(const std::string& line, const char* tag, CJobTime& time)
{
    std::string value;
    if (RowTagValue(line, tag, value))
        ParseJobTime(value, time);
}

} // namespace

CMonitorTreeItem::CMonitorTreeItem(const std::string& line, int depth, CMonitorTreeItem* pParent)
    : m_key(line.substr(0, kRowKeyLength)), m_depth(depth), m_pParent(pParent)
{
    m_columns = {QString::fromStdString(Tag(line, "DESC")), QString::fromStdString(Tag(line, "DESC2")),
                 QString::fromStdString(Tag(line, "JSTAT")),
                 QString::fromStdString(Tag(line, "TIMEDESC"))};
}

void CMonitorTreeItem::Update(const std::string& line, const CJobTime& now)
{
    m_seen = true;
    std::string value;
    if (RowTagValue(line, "DESC", value) && !value.empty()) {
        m_desc = value;
        m_columns[0] = QString::fromStdString(value);
    }
    if (RowTagValue(line, "DESC2", value) && !value.empty()) {
        m_desc2 = value;
        m_columns[1] = QString::fromStdString(value);
    }
    if (RowTagValue(line, "JSTAT", value) && !value.empty()) {
        m_status = value;
        m_columns[2] = QString::fromStdString(value);
    }
    // Unlike the texts above, an empty PID is taken and becomes 0, which the model's Accumulate
    // treats as no process.
    if (RowTagValue(line, "PID", value))
        m_pid = std::atoi(value.c_str());
    if (RowTagValue(line, "PARPID", value))
        m_parentPid = std::atoi(value.c_str());
    ReadTime(line, "WSTART", m_wallStart);
    ReadTime(line, "WEND", m_wallEnd);
    ReadTime(line, "CPU", m_cpu);
    UpdateTimes(now);
}

void CMonitorTreeItem::UpdateTimes(const CJobTime& now)
{
    if (m_wallStart.m_seconds <= 0 && m_wallStart.m_microseconds <= 0)
        return;
    // A copy, so that m_cpu keeps the value from the line and repeated calls do not add
    // m_cpuAccumulated twice.
    CJobTime cpu = m_cpu;
    cpu.m_seconds += m_cpuAccumulated.m_seconds;
    cpu.m_microseconds += m_cpuAccumulated.m_microseconds;
    m_columns[3] = QString::fromStdString(FormatJobTimes(m_wallStart, m_wallEnd, cpu, now));
}

CMonitorTreeItem* CMonitorTreeItem::Child(int row) const
{
    if (row < 0 || row >= ChildCount())
        return nullptr;
    return m_children[static_cast<size_t>(row)].get();
}

int CMonitorTreeItem::Row() const
{
    if (m_pParent == nullptr)
        return 0;
    for (int i = 0; i < m_pParent->ChildCount(); ++i)
        if (m_pParent->m_children[static_cast<size_t>(i)].get() == this)
            return i;
    return 0;
}

CMonitorTreeItem* CMonitorTreeItem::AppendChild(std::unique_ptr<CMonitorTreeItem> pChild)
{
    m_children.push_back(std::move(pChild));
    // Stays valid when the vector grows, since the items themselves do not move.
    return m_children.back().get();
}

void CMonitorTreeItem::RemoveChild(int row)
{
    if (row >= 0 && row < ChildCount())
        m_children.erase(m_children.begin() + row);
}
