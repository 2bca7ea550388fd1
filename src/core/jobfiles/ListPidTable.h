#pragma once

// The list-PID table in the job directory: "QUORVAT_List_PIDs", an array of
// 8-byte records in the machine's byte order, {int32 key: a list runner's
// process id, int32 flag: 1 started, 0 not}.  The job tools add records; the
// front end changes or removes them to release a waiting list.
#include <string>
#include <utility>
#include <vector>

constexpr const char* kListPidTableName = "/QUORVAT_List_PIDs";
constexpr int kListPidRecordSize = 8;
constexpr int kListPidMaxRecords = 100;

enum ListPidAction
{
    kListPidNotStarted = 0, // flag 0
    kListPidStarted = 1,    // flag 1
    kListPidRemove = 2      // record left out
};

// Applies the action to the record with the key, under the table's
// exclusive lock; any other action or a key not in the table changes
// nothing.  0 on success; EFBIG (nothing changed) for a table of more than
// 100 records; else the system's error number (EACCES for a job directory
// that is not private).
int UpdateListPidTable(int key, int action);
// The same on the table at the path.
int UpdateListPidTableAt(const std::string& path, int key, int action);

// Appends the record {key, flag} under the lock, unless the key is there
// already (its flag is then set).  0 on success; EFBIG (nothing changed) when
// the table holds 100 records; else the system's error number.
int AddListPidRecord(int key, int flag);
int AddListPidRecordAt(const std::string& path, int key, int flag);

// The records in table order: {key, flag}.
std::vector<std::pair<int, int>> ReadListPidRecordsAt(const std::string& path);

// The keys (list runners' process ids) of the table's records; empty when the
// table is missing or unreadable.
std::vector<int> ReadListPidKeys();
std::vector<int> ReadListPidKeysAt(const std::string& path);
