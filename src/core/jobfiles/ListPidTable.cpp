/*
 * Changes, extends and reads a small table file of fixed 8-byte records. A change opens the file
 * through CLockedFile, reads it whole, builds the new bytes in memory and hands them to Replace,
 * using the same object from the read to the write. The functions that take no path first get the
 * directory from EnsureTmpDirectory and then call their At counterpart. The readers use a plain
 * read-only descriptor instead and give an empty result when it cannot be opened.
 */
#include "core/jobfiles/ListPidTable.h"

#include "core/jobfiles/JobDirectory.h"
#include "core/jobfiles/ReplaceLockedFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The records rewritten by the action; bytes after the last whole record stay.
std::vector<char> ApplyAction(const std::vector<char>& table, int key, int action)
{
    std::vector<char> result;
    result.reserve(table.size());
    size_t at = 0;
    // A record with the key is treated wherever it stands, duplicates included. With 20 bytes the
    // loop handles the records at 0 and 8 and stops at 16, which leaves 4 bytes for the insert
    // after the loop.
    for (; at + kListPidRecordSize <= table.size(); at += kListPidRecordSize) {
        int32_t recordKey = 0;
        int32_t flag = 0;
        std::memcpy(&recordKey, &table[at], sizeof recordKey);
        std::memcpy(&flag, &table[at + 4], sizeof flag);
        if (recordKey == key) {
            if (action == kListPidRemove)
                continue;
            // The action values 0 and 1 are also the flag values, so the action is stored
            // directly; with an unknown action the record is copied as it was.
            if (action == kListPidStarted || action == kListPidNotStarted)
                flag = action;
        }
        const char* pKey = reinterpret_cast<const char*>(&recordKey);
        const char* pFlag = reinterpret_cast<const char*>(&flag);
        result.insert(result.end(), pKey, pKey + sizeof recordKey);
        result.insert(result.end(), pFlag, pFlag + sizeof flag);
    }
    result.insert(result.end(), table.begin() + static_cast<std::ptrdiff_t>(at), table.end());
    return result;
}

} // namespace

int UpdateListPidTableAt(const std::string& path, int key, int action)
{
    CLockedFile file;
    int result = file.Open(path, true);
    if (result != 0)
        return result;
    std::vector<char> table;
    result = file.ReadAll(table, kListPidMaxRecords * kListPidRecordSize);
    if (result != 0)
        return result;
    if (table.empty())
        return ::ftruncate(file.Descriptor(), 0) == 0 ? 0 : errno;
    const std::vector<char> updated = ApplyAction(table, key, action);
    // Equal bytes mean that the key is absent, that its flag already has the value or that the
    // action is unknown; the file is then not rewritten.
    if (updated == table)
        return 0;
    return file.Replace(updated.data(), updated.size());
}

int UpdateListPidTable(int key, int action)
{
    std::string directory;
    const int result = EnsureTmpDirectory(directory);
    if (result != 0)
        return result;
    return UpdateListPidTableAt(directory + kListPidTableName, key, action);
}

int AddListPidRecordAt(const std::string& path, int key, int flag)
{
    CLockedFile file;
    int result = file.Open(path, true);
    if (result != 0)
        return result;
    std::vector<char> table;
    result = file.ReadAll(table, kListPidMaxRecords * kListPidRecordSize);
    if (result != 0)
        return result;
    // A partial record at the end is cut off so that a new one starts on a multiple of 8: 20 bytes
    // become 16.
    table.resize(table.size() - table.size() % kListPidRecordSize);
    for (size_t at = 0; at < table.size(); at += kListPidRecordSize) {
        int32_t recordKey = 0;
        std::memcpy(&recordKey, &table[at], sizeof recordKey);
        if (recordKey == key) {
            const int32_t newFlag = flag;
            std::memcpy(&table[at + 4], &newFlag, sizeof newFlag);
            return file.Replace(table.data(), table.size());
        }
    }
    // Tested after the search, so that in a full table of 800 bytes the flag of an existing key
    // can still be set.
    if (table.size() >= static_cast<size_t>(kListPidMaxRecords * kListPidRecordSize))
        return EFBIG;
    const int32_t record[2] = {key, flag};
    const char* pRecord = reinterpret_cast<const char*>(record);
    table.insert(table.end(), pRecord, pRecord + sizeof record);
    return file.Replace(table.data(), table.size());
}

int AddListPidRecord(int key, int flag)
{
    std::string directory;
    const int result = EnsureTmpDirectory(directory);
    if (result != 0)
        return result;
    return AddListPidRecordAt(directory + kListPidTableName, key, flag);
}

std::vector<std::pair<int, int>> ReadListPidRecordsAt(const std::string& path)
{
    std::vector<std::pair<int, int>> records;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return records;
    std::vector<char> table(kListPidMaxRecords * kListPidRecordSize);
    const ssize_t got = ::read(descriptor, table.data(), table.size());
    ::close(descriptor);
    // A failed read gives -1 and the loop does not run; a partial record at the end is left out,
    // so 20 bytes give two records.
    for (ssize_t at = 0; at + kListPidRecordSize <= got; at += kListPidRecordSize) {
        int32_t key = 0;
        int32_t flag = 0;
        std::memcpy(&key, &table[static_cast<size_t>(at)], sizeof key);
        std::memcpy(&flag, &table[static_cast<size_t>(at) + 4], sizeof flag);
        records.emplace_back(key, flag);
    }
    return records;
}

std::vector<int> ReadListPidKeysAt(const std::string& path)
{
    std::vector<int> keys;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return keys;
    // Room for 100 records, filled by one read; records beyond that are not returned.
    std::vector<char> table(kListPidMaxRecords * kListPidRecordSize);
    const ssize_t got = ::read(descriptor, table.data(), table.size());
    ::close(descriptor);
    for (ssize_t at = 0; at + kListPidRecordSize <= got; at += kListPidRecordSize) {
        int32_t key = 0;
        std::memcpy(&key, &table[static_cast<size_t>(at)], sizeof key);
        keys.push_back(key);
    }
    return keys;
}

std::vector<int> ReadListPidKeys()
{
    std::string directory;
    if (EnsureTmpDirectory(directory) != 0)
        return {};
    return ReadListPidKeysAt(directory + kListPidTableName);
}
