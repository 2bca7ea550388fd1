#pragma once

#include <string>

// A document, or a whole file, made under a temporary name beside its target
// and put in the target's place by one rename, so that the target path always
// names either the old item or the complete new one, whatever happens to the
// process in between.
//
// Begin makes the temporary: a copy of a source (a compound file byte for byte,
// a directory document tree by tree) or nothing at all, for the caller to
// create.  The caller writes into it, Sync flushes it to the disk, Commit swaps
// it with the target (renameat2 with RENAME_EXCHANGE, else the old item is
// renamed aside first) and RemoveOld removes the old item once the caller has
// let go of it.  Until Commit succeeds the target is not touched, and the
// destructor removes a temporary that was never committed.
//
// Temporaries are named "." + target file name + "." + process id + "-" +
// number + ".qvsave"; those of processes that no longer run are removed by the
// next Begin for the same target.
class CStagedStorage
{
public:
    explicit CStagedStorage(std::string targetPath);
    ~CStagedStorage();
    CStagedStorage(const CStagedStorage&) = delete;
    CStagedStorage& operator=(const CStagedStorage&) = delete;

    // Makes the temporary.  With a source it becomes a copy (the lock file of a
    // directory document is not copied); without one nothing is created and the
    // caller creates the temporary itself.  False when the copy failed (nothing
    // is left behind) or the target is the source itself.
    [[nodiscard]] bool Begin(const std::string& sourcePath);
    const std::string& TempPath() const { return m_tempPath; }
    const std::string& TargetPath() const { return m_targetPath; }

    // Flushes the temporary to the disk: the file, or every file of a tree.
    [[nodiscard]] bool Sync() const;
    // Puts the temporary in the target's place.  False when it could not be
    // done; the target is then as it was and the temporary still exists.
    [[nodiscard]] bool Commit();
    // Removes what the target held before Commit (nothing when it held nothing).
    void RemoveOld();
    // Tests take the fallback of systems without an exchanging rename.
    void SetExchangeAllowed(bool allowed) { m_exchangeAllowed = allowed; }

    // Removes the temporaries left beside the target by processes that no
    // longer run, and by this one.
    static void RemoveStaleTemporaries(const std::string& targetPath);

private:
    std::string m_targetPath;
    std::string m_tempPath;
    std::string m_oldPath; // the old item after Commit, until RemoveOld
    bool m_committed = false;
    bool m_exchangeAllowed = true;
};

// Both paths name the same file or directory (same device and inode).
bool IsSameItem(const std::string& a, const std::string& b);
// Removes a file, or a directory with its whole tree, never following a
// symbolic link; true when nothing is left at the path.
bool RemovePathTree(const std::string& path);
// Copies a regular file, or a directory tree of regular files and
// directories (symbolic links and the lock file "_locked" are skipped), to a
// target that must not exist yet.  Permission bits are kept.
[[nodiscard]] bool CopyPathTree(const std::string& sourcePath, const std::string& targetPath);
