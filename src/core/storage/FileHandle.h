#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDirectory;
class CSSFile;

// The one handle on a document's storage, whatever its form on disk: a compound
// file (CSSFile) or a directory tree (CDirectory).  A handle names one storage:
// the document's root, its molecule list, one molecule, a molecule's
// "Graphics", and so on.  Streams inside it are opened with CStream::Open.
//
// The handle that Open filled (the root) owns the store: Close, or its
// destructor, closes it.  Child handles and copies share the store without
// owning it; they are released with Detach (or Reset) and never close it.
// Children should be released before the root is closed; one that is not
// becomes null with it (it keeps the closed store alive but reaches nothing).
class CFileHandle
{
public:
    CFileHandle() = default;
    ~CFileHandle();
    // A copy shares the store but does not own it.
    CFileHandle(const CFileHandle& other);
    CFileHandle& operator=(const CFileHandle& other);
    // A move hands over ownership.
    CFileHandle(CFileHandle&& other) noexcept;
    CFileHandle& operator=(CFileHandle&& other) noexcept;

    // Forgets the store and both paths without closing anything.
    void Reset();
    void Detach();
    bool IsNull() const;
    bool IsReadOnly() const;
    void Flush();

    // Opens a document (an open result of OpenResult.h).  Modes "r" and "r+"
    // take the form found on disk; "w" and "w+" create the directory form when
    // toDirectory is true, else a compound file.  A handle that is already open
    // gets OPEN_FAILED.  After OPEN_IN_USE the handle is open and must be
    // closed by the caller; after any other result but OPEN_OK it is null.
    [[nodiscard]] int32_t Open(const std::string& path, const std::string& mode, bool toDirectory);
    // Closes a store this handle owns (removing the lock it took); a handle that
    // does not own its store is only detached.
    void Close();

    // Makes this (null) handle a child of the parent's storage, creating the
    // storage when missing.  False for a null parent, a name that cannot be an
    // entry (see IsValidEntryName) or a failure; the handle then stays null.
    [[nodiscard]] bool OpenOrCreateChild(const std::string& name, const CFileHandle* pParent);
    // The same, but only for a storage that exists; nothing is created.
    [[nodiscard]] bool OpenExistingChild(const std::string& name, const CFileHandle* pParent);

    // Names of the child storages (streams, marker files included in the
    // directory form); false only when the listing fails.
    [[nodiscard]] bool ListStorages(std::vector<std::string>& names) const;
    [[nodiscard]] bool ListStreams(std::vector<std::string>& names) const;

    // Lists the document's molecule entries and returns the handle under which
    // they lie: this handle in the directory form (only sub-directories marked
    // "_quorvat" count), else listHandle opened on "Molecules" (created when
    // missing).  Null on failure.  listHandle is the caller's to detach.
    CFileHandle* OpenOrCreateMoleculeList(CFileHandle& listHandle, std::vector<std::string>& names);
    // The same, but a compound document without "Molecules" gives null.
    CFileHandle* OpenExistingMoleculeList(CFileHandle& listHandle, std::vector<std::string>& names);

    // Removal of a missing entry is no error; an invalid name removes nothing
    // and gives false, as does an entry that cannot be removed.
    [[nodiscard]] bool RemoveStream(const std::string& name);
    [[nodiscard]] bool RemoveStorage(const std::string& name);
    // Gives stream `from` the name `to`, replacing a stream of that name: in
    // the directory form by one rename, so the stream under `to` is always
    // either the old or the new one; in a compound file by a copy.  False
    // when `from` is missing or a step fails.
    [[nodiscard]] bool RenameStream(const std::string& from, const std::string& to);
    // Writes the molecule banner "_quorvat" into a directory-form storage
    // (false when that fails); nothing for a compound file.
    [[nodiscard]] bool WriteMarkerFile();

    // The compound file, or null; not the caller's.
    CSSFile* GetSSFile() const { return StoreIsOpen() ? m_pSSFile.get() : nullptr; }
    // This storage's path inside the compound file: empty for the root.
    const std::string& GetBasePath() const { return m_basePath; }
    // The directory store, or null; not the caller's.
    CDirectory* GetDirectory() const { return StoreIsOpen() ? m_pDirectory.get() : nullptr; }
    // This storage's directory in the file system.
    const std::string& GetDirPath() const { return m_dirPath; }

private:
    // The shared store has not been closed by its root.
    bool StoreIsOpen() const;
    int32_t OpenCompound(const std::string& path, const std::string& mode);
    int32_t OpenDirectory(const std::string& path, const std::string& mode);
    bool OpenChild(const std::string& name, const CFileHandle* pParent, bool create);
    CFileHandle* OpenMoleculeList(CFileHandle& listHandle, std::vector<std::string>& names,
                                  bool create);

    std::shared_ptr<CSSFile> m_pSSFile;
    std::string m_basePath;
    std::shared_ptr<CDirectory> m_pDirectory;
    std::string m_dirPath;
    bool m_ownsStore = false; // this handle's Open made the store
};

class CStream;

// Whole-stream transfers between a storage and memory.  Compound-file streams
// are unbuffered, so record readers and writers go through memory: a stream of
// many small records costs one read or one write of the file, and a writer
// that fails leaves the stored stream as it was.

// Reads the whole named stream into `memory` (opened here as an owned memory
// stream, positioned at its start); false when the stream cannot be opened or
// read whole.
[[nodiscard]] bool ReadStreamToMemory(const std::string& name, CFileHandle& storage,
                                      CStream& memory);
// Replaces the named stream by everything `memory` holds, in one write.
[[nodiscard]] bool WriteStreamFromMemory(const std::string& name, CFileHandle& storage,
                                         CStream& memory);
