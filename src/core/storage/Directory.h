#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// True when a stream or storage name can safely become a file or directory name
// inside a document: not empty, not "." or "..", no "/" or NUL, at most 31
// characters (the longest name a compound file can hold).
bool IsValidEntryName(std::string_view name);
// A name read from outside (a molecule title in a chemistry file) made fit to
// be an entry name: "/", "\", NUL and other control characters become "_",
// surrounding blanks go, and the text is cut to the longest entry name without
// splitting a UTF-8 character.  Empty when no usable name is left ("", "."
// or "..").  The result, when not empty, passes IsValidEntryName.
std::string SafeEntryName(std::string_view text);

// The directory carries the document banner "_quorvatdir" (the molecule
// banner "_quorvat") as a regular file, not a link.
bool IsDirectoryDocument(const std::string& path);
bool IsDataDirectory(const std::string& path);

// The directory form of a document store.  It maps stream and storage names to
// file and sub-directory names, marks document and molecule directories with
// banner files, guards a document against a second writer with the lock file
// "_locked", and honours the in-use marker "_inuse".  It holds no path: every
// operation takes the directory path.  Owned by the CFileHandle that opened the
// document.  Integer results are 1 for success and -1 for failure.
class CDirectory
{
public:
    CDirectory();

    // One of the open results of OpenResult.h.  In modes "r+", "w" and "w+" an
    // OPEN_OK result means this store wrote the directory's lock (TookLock).
    // A stale lock is removed in every mode, except that "r" leaves a lock
    // naming this process to the handle of ours that may still hold it.
    [[nodiscard]] int32_t Open(const std::string& path, const std::string& mode);

    // The file (sub-directory) name of a stream (storage); an unmapped name
    // stands for itself.
    std::string StreamFileName(const std::string& name) const;
    std::string StorageFileName(const std::string& name) const;

    bool IsReadOnly() const { return m_readOnly == 1; }
    // True when Open wrote the lock file, which is then this store's to remove.
    bool TookLock() const { return m_tookLock; }
    // Set when the handle that opened the store closes it: handles that still
    // share the store must not write into a document they no longer hold.
    void MarkClosed() { m_closed = true; }
    bool IsClosed() const { return m_closed; }
    void Flush() {}

    // Names of the regular files (sub-directories) of a directory, in the order
    // the directory yields them, "." and ".." skipped; a symbolic link is
    // neither.  -1 when the directory cannot be opened.
    static int ListFiles(const std::string& path, std::vector<std::string>& names);
    static int ListDirectories(const std::string& path, std::vector<std::string>& names);

    // Creates the directory (mode 0755) when nothing is at the path; 1 when a
    // directory is there afterwards.  Both are for storages below a document's
    // root: a symbolic link is refused (-1), never followed.
    static int MakeDirectory(const std::string& path);
    static int IsDirectory(const std::string& path);
    static int RemoveFile(const std::string& path);
    // Removes the regular files of a directory, its sub-directories down to
    // depth further levels, and the directory itself; 1 when the directory went.
    static int RemoveTree(const std::string& path, int depth);

    // Banner files; false when the file cannot be written or is a symbolic
    // link (which is left alone).
    [[nodiscard]] static bool WriteDataMarker(const std::string& path);
    [[nodiscard]] static bool WriteDocumentMarker(const std::string& path);
    // Creates the lock file naming this process, never replacing an existing
    // one: 1 written, 0 another lock file is already there, -1 not writable.
    static int WriteLock(const std::string& path);

    // True when the lock file names another process that still runs, or cannot
    // be understood.  A lock naming this process or a dead one is removed.
    static bool IsLocked(const std::string& path);
    static bool IsInUse(const std::string& path);
    static void RemoveLock(const std::string& path);

    // A molecule directory or a document directory is emptied as such; any
    // other directory is left alone.
    static void Clear(const std::string& path);
    static void ClearDataDirectory(const std::string& path);
    // False when the document banner cannot be written back.
    [[nodiscard]] static bool ClearDocumentDirectory(const std::string& path);
    // Clears the document, removes its markers and the directory itself; false
    // while foreign contents keep the directory in place.
    static bool RemoveDirectoryDocument(const std::string& path);

private:
    // IsLocked; a lock naming this process is removed only when removeOwnLock.
    static bool CheckLock(const std::string& path, bool removeOwnLock);
    // Modes "w" and "w+" (plusMode): create, or clear and lock, the directory.
    int32_t OpenForWriting(const std::string& path, bool plusMode);
    int32_t LockExisting(const std::string& path);

    int32_t m_readOnly = 0;
    std::map<std::string, std::string> m_storageNames;
    std::map<std::string, std::string> m_streamNames;
    bool m_tookLock = false;
    bool m_closed = false;
};
