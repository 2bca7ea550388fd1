#pragma once

#include "core/storage/FileHandle.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CBinary;
class CMsgStack;
class CStream;

// The files a user embedded in a molecule, kept one stream per file ("Blob00",
// "Blob01", ...) in the molecule's child storage "Embedded".  Names compare
// ignoring case.  Files can be unpacked into a private directory so that other
// programs can open them; an edited unpacked copy is noticed and saved.  A save
// writes only what changed.  Owned by the molecule.
class CBinaryList
{
public:
    // Most bytes all files of a molecule may hold together.
    static constexpr uint64_t kQuota = 5000000;

    CBinaryList();
    // Destroys the blobs, then the files this list unpacked and its unpack directory.
    ~CBinaryList();
    CBinaryList(const CBinaryList&) = delete;
    CBinaryList& operator=(const CBinaryList&) = delete;

    void Clear();
    // Reads the headers of the files in the molecule's "Embedded" storage; the
    // bytes stay there until needed.  True; a missing storage gives an empty list.
    [[nodiscard]] bool Load(CFileHandle& molecule, CMsgStack& messages);
    // Writes new and changed files, removes the streams of removed ones and,
    // when no file is left, the "Embedded" storage.  False when a file could not
    // be saved (the others are saved all the same).
    [[nodiscard]] bool Save(CFileHandle& molecule, CMsgStack& messages);
    // CBinary::kChangeEmbedded when anything is to be saved, else 0.  Reads back
    // an unpacked copy only when its size or modification time changed.
    uint64_t IsModified();

    // The file of that name (any case), or null; deleted files included.
    CBinary* Find(const std::string& name) const;
    // The bytes of a file, loaded first when needed; null when they cannot be had.
    uint8_t* GetBlobData(CBinary& blob, uint32_t& size, CMsgStack& messages);

    // Adds the stream's content as a file.
    [[nodiscard]] bool Add(const std::string& name, CStream& in, CMsgStack& messages);
    // Adds a disk file under its own name, within the space quota.
    [[nodiscard]] bool AddFile(const std::string& path, CMsgStack& messages);
    // As AddFile, under a free name ("a.png", then "a1.png", "a2.png", ...),
    // returned in `name`.
    [[nodiscard]] bool AddFileUnique(const std::string& path, std::string& name,
                                     CMsgStack& messages);
    // Gives a file the base name of `newName`; the extension stays.
    [[nodiscard]] bool Rename(const std::string& oldName, const std::string& newName,
                              CMsgStack& messages);
    [[nodiscard]] bool Remove(const std::string& name, CMsgStack& messages);
    // Writes the file into the unpack directory (MakeUnpackDirectory first).
    [[nodiscard]] bool Unpack(const std::string& name, CMsgStack& messages);

    void ListNames(std::vector<std::string>& names) const;
    void ListSizes(std::vector<int32_t>& sizes) const;
    uint64_t TotalSize() const;
    // Entries of the unpack directory other than "." and "..".
    void ListUnpacked(std::vector<std::string>& names) const;
    // Takes back edits of the unpacked copies, then deletes the files this list
    // unpacked and the directory it made (only when nothing else is left in it).
    void RemoveUnpacked();
    // The first of "Blob00", "Blob01", ... that no file uses as its stream.
    std::string NewStreamName() const;
    // Removes the streams of deleted files; those that stay are kept for the
    // next save.  False (with a message) when any stays.
    bool RemoveOrphanStreams(CMsgStack& messages);

    // Makes a private directory (mode 0700, a fresh unique name) inside `parent`,
    // or inside the system's temporary directory when `parent` is empty, for
    // unpacking.  True at once when the list has one.
    [[nodiscard]] bool MakeUnpackDirectory(const std::string& parent, CMsgStack& messages);
    // The unpack directory ending in "/", empty until made.
    const std::string& GetUnpackDirectory() const { return m_unpackDirectory; }
    // Forgets the "Embedded" storage without closing anything.
    void DetachStorage() { m_storage.Detach(); }

private:
    // An unpacked copy written by this list, and what the file looked like when
    // it was last read back.
    struct CUnpackedCopy
    {
        std::string m_fileName;
        int64_t m_size = -1;
        timespec m_mtime{};
        uint64_t m_inode = 0;
        bool m_trusted = false; // old enough that an edit must change the time
    };

    using BlobMap = std::map<std::string, std::unique_ptr<CBinary>>;

    bool AddFileAs(const std::string& path, const std::string& name, CMsgStack& messages);
    // Reads an edited unpacked copy back into its blob; false when it cannot be read.
    bool RefreshUnpacked(const std::string& key, CBinary& blob);
    void Remember(CUnpackedCopy& copy) const;
    void DeleteUnpacked(const std::string& key);
    bool SaveBlob(CBinary& blob, CMsgStack& messages);

    BlobMap m_blobs; // keyed by upper-cased name
    CFileHandle m_storage;
    std::string m_unpackDirectory;
    std::map<std::string, CUnpackedCopy> m_unpacked; // keyed like m_blobs
    // Streams of files that gave their name to another file while removed.
    std::vector<std::string> m_orphanStreams;
};
