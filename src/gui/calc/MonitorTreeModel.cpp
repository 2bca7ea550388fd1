/*
 * Keeps the job monitor's tree in step with the monitor database and presents it as a Qt item
 * model. ReadMonitorBlock finds the path, reads the file under a write lock, splits the text into
 * lines and hands them to MergeBlock, which updates, adds and removes rows in place. RebuildTree
 * instead replaces all rows below an item. Refresh needs no new text: it collects CPU time from
 * running processes and rewrites the time column. Each valid index carries a raw pointer to its
 * CMonitorTreeItem, so rows must be removed only inside the begin and end calls that tell the
 * views.
 */
#include "gui/calc/MonitorTreeModel.h"

#include "core/jobfiles/JobDirectory.h"
#include "core/jobfiles/MonitorDb.h"
#include "core/jobfiles/ProcessInfo.h"
#include "core/storage/DebugLog.h"

#include <QColor>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr long kMicrosPerSecond = 1000000;
constexpr int kLockLimitMs = 5000;
constexpr int kLockPollMs = 20;
// Becomes the root's columns, which headerData shows as column titles; the constructor puts blanks
// of key length before it.
const char* const kRootLine = "DESC=\"Description\"DESC2=\"Analysis\"JSTAT=\"Status\"TIMEDESC=\"Wall/CPU\"";

CJobTime SystemNow()
{
    timeval now = {};
    ::gettimeofday(&now, nullptr);
    return {static_cast<long>(now.tv_sec), static_cast<long>(now.tv_usec)};
}

// Carries whole seconds out of the microseconds: 1 s 700000 plus 0 s 600000 gives 2 s 300000.
void AddTime(CJobTime& to, const CJobTime& add)
{
    to.m_seconds += add.m_seconds;
    to.m_microseconds += add.m_microseconds;
    to.m_seconds += to.m_microseconds / kMicrosPerSecond;
    to.m_microseconds %= kMicrosPerSecond;
}

// A non-zero process id anywhere below the row counts, whether or not that row's status says it is
// running.
bool HasExecutingDescendant(const CMonitorTreeItem& item)
{
    for (int i = 0; i < item.ChildCount(); ++i) {
        const CMonitorTreeItem& child = *item.Child(i);
        if (child.m_pid != 0 || HasExecutingDescendant(child))
            return true;
    }
    return false;
}

// A row whose job runs now: started, not ended.
bool IsRunning(const CMonitorTreeItem& item)
{
    return item.m_wallEnd.m_seconds == 0 && item.m_status.compare(0, 2, "In") == 0;
}

// The length compared between a line and a row of depth c: the identifier and
// c position numbers, cut to what both texts hold.
bool SamePrefix(const std::string& line, const std::string& key, int depth)
{
    const size_t length = kRowIdLength + kRowLevelWidth * static_cast<size_t>(depth);
    // A row's prefix also matches the lines of its descendants, so callers must compare depths
    // too.
    return line.compare(0, length, key, 0, length) == 0;
}

// The depth read from the 19 position characters after the first level.
int DepthAfterFirstLevel(const std::string& line)
{
    int depth = 0;
    constexpr size_t kStart = kRowIdLength + kRowLevelWidth;
    for (size_t at = kStart; at + kRowLevelWidth - 1 <= kStart + 19 && at < line.size();
         at += kRowLevelWidth) {
        // atoi returns 0 for blanks as well as for a written 0, so the first empty level ends the
        // count.
        if (std::atoi(line.substr(at, kRowLevelWidth - 1).c_str()) == 0)
            break;
        ++depth;
    }
    return depth;
}

// Takes a waiting write lock, giving up after the limit so that a stuck
// monitor cannot freeze the window.  0 or the system's error number.
int LockWithLimit(int descriptor)
{
    // Zeroing matters: l_start and l_len of 0 cover the whole file, and F_OFD_SETLK requires l_pid
    // to be 0.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockLimitMs);
    for (;;) {
        // The lock belongs to the open file description, so it also conflicts with locks taken
        // through another open of the file in this process. It goes when ReadMonitorDbTextAt
        // closes the descriptor.
        if (::fcntl(descriptor, F_OFD_SETLK, &lock) == 0)
            return 0;
        // These three mean that the lock is held elsewhere or the call was interrupted, and are
        // tried again every 20 ms for up to 5000 ms; other errors end the wait at once.
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return errno;
        if (std::chrono::steady_clock::now() >= deadline)
            return EAGAIN;
        std::this_thread::sleep_for(std::chrono::milliseconds(kLockPollMs));
    }
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    const char* cursor = text.c_str();
    std::string line;
    while (NextLine(cursor, line) >= 0)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

} // namespace

CMonitorTreeModel::CMonitorTreeModel(QObject* pParent)
    : QAbstractItemModel(pParent), m_clock(SystemNow)
{
    const std::string rootLine = std::string(kRowKeyLength, ' ') + kRootLine;
    m_pRoot = std::make_unique<CMonitorTreeItem>(rootLine, 0, nullptr);
}

CMonitorTreeModel::~CMonitorTreeModel() = default;

CMonitorTreeItem* CMonitorTreeModel::ItemOf(const QModelIndex& index) const
{
    // The invalid index stands for the hidden root here, and IndexOf and parent turn the root back
    // into it.
    return index.isValid() ? static_cast<CMonitorTreeItem*>(index.internalPointer()) : m_pRoot.get();
}

QModelIndex CMonitorTreeModel::IndexOf(CMonitorTreeItem* pItem, int column) const
{
    if (pItem == nullptr || pItem == m_pRoot.get())
        return {};
    return createIndex(pItem->Row(), column, pItem);
}

QModelIndex CMonitorTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    CMonitorTreeItem* pChild = ItemOf(parent)->Child(row);
    return pChild != nullptr ? createIndex(row, column, pChild) : QModelIndex();
}

QModelIndex CMonitorTreeModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    CMonitorTreeItem* pParent = ItemOf(index)->Parent();
    if (pParent == nullptr || pParent == m_pRoot.get())
        return {};
    return createIndex(pParent->Row(), 0, pParent);
}

int CMonitorTreeModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return ItemOf(parent)->ChildCount();
}

int CMonitorTreeModel::columnCount(const QModelIndex& parent) const
{
    return static_cast<int>(ItemOf(parent)->m_columns.size());
}

QVariant CMonitorTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const CMonitorTreeItem* pItem = ItemOf(index);
    if (role == Qt::DisplayRole)
        return pItem->m_columns.value(index.column());
    if (role != Qt::ForegroundRole)
        return {};
    if (index.column() != 2)
        return QColor(Qt::black);
    const QString& status = pItem->m_columns.at(2);
    if (status == "In Progress")
        return QColor(Qt::blue);
    if (status == "Completed")
        return QColor(Qt::green);
    if (status == "Failed" || status == "Aborted")
        return QColor(Qt::red);
    return QColor(Qt::black);
}

QVariant CMonitorTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_pRoot->m_columns.value(section);
    return {};
}

Qt::ItemFlags CMonitorTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void CMonitorTreeModel::ClearSeen(CMonitorTreeItem* pItem)
{
    pItem->m_seen = false;
    for (int i = 0; i < pItem->ChildCount(); ++i)
        ClearSeen(pItem->Child(i));
}

void CMonitorTreeModel::MergeBlock(const std::vector<std::string>& lines)
{
    // Marks, merges, then sweeps: a row stays only if its own line is in this block, since a line
    // for a descendant does not mark the rows above it.
    ClearSeen(m_pRoot.get());
    m_pRoot->m_seen = true;
    // The last line is not merged, so a block of one line or none leaves the tree empty. Writing i
    // + 1 keeps the test right for an empty vector, where size() - 1 would wrap.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        MergeLine(m_pRoot.get(), lines[i], RowDepth(lines[i]));
    RemoveUnseen(m_pRoot.get());
}

void CMonitorTreeModel::MergeLine(CMonitorTreeItem* pParent, const std::string& line, int depth)
{
    // Keys are unique, so starting the search at the hint finds the same row.
    const int count = pParent->ChildCount();
    for (int k = 0; k < count; ++k) {
        // The modulo wraps the search and brings back a hint left too large by removed rows: hint
        // 3 of 5 rows visits 3, 4, 0, 1, 2.
        const int i = (pParent->m_mergeHint + k) % count;
        CMonitorTreeItem* pChild = pParent->Child(i);
        if (!SamePrefix(line, pChild->m_key, pChild->m_depth))
            continue;
        if (depth == pChild->m_depth) {
            pParent->m_mergeHint = i;
            pChild->Update(line, Now());
            emit dataChanged(createIndex(i, 0, pChild), createIndex(i, 3, pChild));
            return;
        }
        if (depth > pChild->m_depth) {
            pParent->m_mergeHint = i;
            MergeLine(pChild, line, depth);
            return;
        }
    }
    const int row = pParent->ChildCount();
    pParent->m_mergeHint = row;
    beginInsertRows(IndexOf(pParent), row, row);
    CMonitorTreeItem* pItem =
        pParent->AppendChild(std::make_unique<CMonitorTreeItem>(line, depth, pParent));
    // Done before endInsertRows, so that views first see the row with its times and ids in place.
    pItem->Update(line, Now());
    endInsertRows();
}

void CMonitorTreeModel::RemoveUnseen(CMonitorTreeItem* pParent)
{
    // Runs backwards, since removing a row moves the later ones down. An unseen row goes with its
    // whole subtree, whatever the marks below it.
    for (int row = pParent->ChildCount() - 1; row >= 0; --row) {
        CMonitorTreeItem* pChild = pParent->Child(row);
        if (pChild->m_seen) {
            RemoveUnseen(pChild);
            continue;
        }
        beginRemoveRows(IndexOf(pParent), row, row);
        pParent->RemoveChild(row);
        endRemoveRows();
    }
}

void CMonitorTreeModel::RebuildTree(CMonitorTreeItem* pParent, const std::vector<std::string>& lines)
{
    // A reset makes views drop their indexes, whose pointers to the removed items would dangle.
    beginResetModel();
    pParent->RemoveAllChildren();
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Depth counts from pParent, and the root adds 1 for the first level, which
        // DepthAfterFirstLevel skips: a line with one non-zero number after that level gets 0 + 1
        // + 1 = 2 under the root.
        const int depth = pParent->m_depth + DepthAfterFirstLevel(line) + (pParent == m_pRoot.get() ? 1 : 0);
        // Placed as a merge places it, but every row is new.
        CMonitorTreeItem* pPlace = pParent;
        // Goes down one level per pass until no child's prefix matches. A parent's line must come
        // before those of its children, or they are placed higher up.
        for (bool descended = true; descended;) {
            descended = false;
            for (int c = pPlace->ChildCount() - 1; c >= 0; --c) {
                CMonitorTreeItem* pChild = pPlace->Child(c);
                if (pChild->m_depth < depth && SamePrefix(line, pChild->m_key, pChild->m_depth)) {
                    pPlace = pChild;
                    descended = true;
                    break;
                }
            }
        }
        pPlace->AppendChild(std::make_unique<CMonitorTreeItem>(line, depth, pPlace))->Update(line, Now());
    }
    endResetModel();
}

void CMonitorTreeModel::ResetAccumulated(CMonitorTreeItem* pItem)
{
    pItem->m_cpuAccumulated = {};
    for (int i = 0; i < pItem->ChildCount(); ++i)
        ResetAccumulated(pItem->Child(i));
}

// Returns how many rows of depth 2, pItem included, have a status that starts with "In", whether
// or not a process is read for them.
int CMonitorTreeModel::Accumulate(CMonitorTreeItem* pItem)
{
    int running = 0;
    if (pItem->m_depth == 2 && pItem->m_status.compare(0, 2, "In") == 0)
        ++running;
    // Only a running row's own process is read: its parent is the front end,
    // whose time is no job's, and an ended row holds the time its job sent
    // (its process may be gone, or another by now).
    if (pItem->m_pid != 0 && IsRunning(*pItem) && !HasExecutingDescendant(*pItem)) {
        DebugLog("%s-%s HasNoExecutingSubjobs: accumulating time\n", pItem->m_desc.c_str(),
                 pItem->m_desc2.c_str());
        CJobTime used;
        accumProcessTime(pItem->m_pid, used);
        AddTime(pItem->m_cpuAccumulated, used);
        DebugLog(" base is now %d secs %d usecs\n", int(used.m_seconds), int(used.m_microseconds));
        DebugLog(" Ccum is now %d secs %d usecs\n", int(pItem->m_cpuAccumulated.m_seconds),
                 int(pItem->m_cpuAccumulated.m_microseconds));
        // Stops before the root, at depth 0. An ancestor of this row has a process id below it and
        // so reads no process itself; its sum comes only from this loop, which keeps the time from
        // counting twice.
        for (CMonitorTreeItem* pUp = pItem->Parent(); pUp != nullptr && pUp->m_depth >= 1;
             pUp = pUp->Parent()) {
            const CJobTime old = pUp->m_cpuAccumulated;
            AddTime(pUp->m_cpuAccumulated, used);
            DebugLog(" bubbling up new cpu %d secs %d usecs\n", int(old.m_seconds),
                     int(pUp->m_cpuAccumulated.m_seconds));
        }
    }
    for (int i = 0; i < pItem->ChildCount(); ++i)
        running += Accumulate(pItem->Child(i));
    return running;
}

int CMonitorTreeModel::Refresh()
{
    const CJobTime now = Now();
    // Must come before Accumulate, which adds to the sums; otherwise each refresh would count the
    // same process time again.
    ResetAccumulated(m_pRoot.get());
    const int running = Accumulate(m_pRoot.get());
    std::function<void(CMonitorTreeItem*)> retime = [&](CMonitorTreeItem* pItem) {
        pItem->UpdateTimes(now);
        for (int i = 0; i < pItem->ChildCount(); ++i)
            retime(pItem->Child(i));
    };
    for (int i = 0; i < m_pRoot->ChildCount(); ++i)
        retime(m_pRoot->Child(i));
    std::function<void(CMonitorTreeItem*)> announce = [&](CMonitorTreeItem* pItem) {
        // One signal for each parent's block of children, since dataChanged covers only rows that
        // share a parent.
        if (pItem->ChildCount() > 0)
            emit dataChanged(index(0, 0, IndexOf(pItem)), index(pItem->ChildCount() - 1, 3, IndexOf(pItem)));
        for (int i = 0; i < pItem->ChildCount(); ++i)
            announce(pItem->Child(i));
    };
    announce(m_pRoot.get());
    return running;
}

bool accumProcessTime(int pid, CJobTime& time)
{
    DebugLog("accumProcessTime: ps line is |/proc/%d/stat|\n", pid);
    long seconds = 0;
    long microseconds = 0;
    // A list runner computes through the engine it has started: the
    // engine's time, and that of the helpers it starts, is the job's.
    if (!ProcessTreeCpuTime(pid, seconds, microseconds))
        return false;
    DebugLog("accumProcessTime: have a good pipe\n");
    DebugLog("accumProcessTime: ps translated time is %d seconds, %d microseconds\n", int(seconds),
             int(microseconds));
    // Adds to what time already holds, so Accumulate passes a fresh value to get one process
    // tree's time. On the failure return above, time is unchanged.
    AddTime(time, {seconds, microseconds});
    return true;
}

namespace {

// found: false when the file does not exist (0 is returned).
int ReadMonitorDbTextAt(const std::string& path, std::string& text, bool& found)
{
    text.clear();
    // F_WRLCK needs a descriptor open for writing, hence O_RDWR. Any failure to open counts as not
    // found, including a symbolic link as the last part of the path.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    found = descriptor >= 0;
    if (!found)
        return 0;
    int result = LockWithLimit(descriptor);
    if (result == 0)
        result = inhale_mondb(descriptor, text);
    ::close(descriptor);
    if (result != 0)
        std::fprintf(stderr, "%s: GETBLK transaction returned %d on write-lock attempt\n",
                     "Quorvat Verdant", result);
    return result;
}

} // namespace

int ReadMonitorBlockAt(CMonitorTreeModel& model, const std::string& path)
{
    std::string text;
    bool found = false;
    const int result = ReadMonitorDbTextAt(path, text, found);
    // A failed read or a missing file leaves the rows as they are; merging an empty text would
    // remove them all.
    if (result != 0 || !found)
        return result;
    DebugLog("GETBLK: block was \n%s", text.c_str());
    model.MergeBlock(SplitLines(text));
    return 0;
}

int ReadMonitorDbText(std::string& text)
{
    std::string path;
    const int result = GetMonitorDbPath(path);
    if (result != 0)
        return result;
    // Not passed on: a missing file gives the caller 0 and an empty text.
    bool found = false;
    return ReadMonitorDbTextAt(path, text, found);
}

int ReadMonitorBlock(CMonitorTreeModel& model)
{
    std::string path;
    const int result = GetMonitorDbPath(path);
    if (result != 0)
        return result;
    return ReadMonitorBlockAt(model, path);
}
