#pragma once

// A shared file (the list-PID table, the job registry) held under its
// whole-file write lock, read whole, and rewritten by a temporary in the same
// directory renamed over it, so a crash mid-rewrite leaves the old contents.
// Because a rewrite replaces the file, a process that waited for the lock
// checks afterwards that it still holds the file at the path and starts over
// when not.
#include <cstddef>
#include <string>
#include <vector>

#include <sys/stat.h>

class CLockedFile
{
public:
    CLockedFile() = default;
    ~CLockedFile();
    CLockedFile(const CLockedFile&) = delete;
    CLockedFile& operator=(const CLockedFile&) = delete;

    // Opens the file for reading and writing without following a link
    // (creating it 0600 when `create`) and takes the lock: waiting when
    // `wait`, else once.  0, or the system's error number (EAGAIN or EACCES
    // when locked elsewhere).
    int Open(const std::string& path, bool wait, bool create = true);
    // The whole file; EFBIG (nothing read) when it is longer than `limit`
    // bytes (0: no limit).
    int ReadAll(std::vector<char>& out, size_t limit = 0);
    // Writes the bytes to a temporary beside the file and renames it over the
    // file; the lock is kept until Close.  0 or the system's error number.
    int Replace(const void* pData, size_t size);
    // Closing releases the lock.
    void Close();

    int Descriptor() const { return m_descriptor; }
    // The file's status when it was locked.
    const struct stat& Status() const { return m_status; }

private:
    int OpenOnce(bool wait, bool create, bool& replaced);

    std::string m_path;
    int m_descriptor = -1;
    struct stat m_status = {};
};
