/*
 * Lets callers work with a document in the same way whether it is a compound file or a directory
 * tree. Open chooses the form and makes the handle the owner of the store; children and copies
 * share that store through a shared pointer and add their own path, to which entry names are
 * joined. Closing the owner marks the store closed, and since each handle asks the store whether
 * it is open, the sharing handles become null at that moment. The two functions at the end move
 * whole streams through memory on top of CStream::Open.
 */
#include "core/storage/FileHandle.h"

#include "core/storage/Directory.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Preferences.h"
#include "core/storage/SSFile.h"
#include "core/storage/Stream.h"
#include "platform/Assert.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Sector size of new compound files; the engine takes anything but 12 as 9.
int SectorShiftPreference()
{
    return static_cast<int>(GetPreferences().m_sectorShift);
}

// Whole strings are compared, so "rb" or an empty mode is unknown and Open fails before it looks
// at the disk.
bool IsKnownMode(const std::string& mode)
{
    return mode == "r" || mode == "r+" || mode == "w" || mode == "w+";
}

// Anything at all is there, a symbolic link included.
bool PathExists(const std::string& path)
{
    struct stat info
    {};
    // lstat examines the link itself, so a link whose target is gone still counts as present and
    // is not taken for a missing entry.
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

CFileHandle::~CFileHandle()
{
    Close();
}

// m_ownsStore is left out of the list and keeps its default of false, so destroying a copy never
// closes the store.
CFileHandle::CFileHandle(const CFileHandle& other)
    : m_pSSFile(other.m_pSSFile), m_basePath(other.m_basePath), m_pDirectory(other.m_pDirectory),
      m_dirPath(other.m_dirPath)
{}

CFileHandle& CFileHandle::operator=(const CFileHandle& other)
{
    if (this != &other) {
        // Closes a store this handle owned before the pointers are overwritten. It also leaves
        // m_ownsStore false, which is why the copy does not set it.
        Close();
        m_pSSFile = other.m_pSSFile;
        m_basePath = other.m_basePath;
        m_pDirectory = other.m_pDirectory;
        m_dirPath = other.m_dirPath;
    }
    return *this;
}

CFileHandle::CFileHandle(CFileHandle&& other) noexcept
    : m_pSSFile(std::move(other.m_pSSFile)), m_basePath(std::move(other.m_basePath)),
      m_pDirectory(std::move(other.m_pDirectory)), m_dirPath(std::move(other.m_dirPath)),
      m_ownsStore(other.m_ownsStore)
{
    // Moving a bool only copies it, so the source would still claim ownership without this.
    other.Reset();
}

CFileHandle& CFileHandle::operator=(CFileHandle&& other) noexcept
{
    if (this != &other) {
        Close();
        m_pSSFile = std::move(other.m_pSSFile);
        m_basePath = std::move(other.m_basePath);
        m_pDirectory = std::move(other.m_pDirectory);
        m_dirPath = std::move(other.m_dirPath);
        m_ownsStore = other.m_ownsStore;
        other.Reset();
    }
    return *this;
}

void CFileHandle::Reset()
{
    // Drops only this handle's share. No lock is removed and no file closed here, so an owner has
    // to go through Close.
    m_pSSFile.reset();
    m_basePath.clear();
    m_pDirectory.reset();
    m_dirPath.clear();
    m_ownsStore = false;
}

void CFileHandle::Detach()
{
    Reset();
}

bool CFileHandle::IsNull() const
{
    return !StoreIsOpen();
}

bool CFileHandle::StoreIsOpen() const
{
    // A pointer alone proves nothing: the root may have closed the store while this handle still
    // keeps the object alive.
    return (m_pSSFile && m_pSSFile->IsOpen()) || (m_pDirectory && !m_pDirectory->IsClosed());
}

bool CFileHandle::IsReadOnly() const
{
    // A handle without a store answers false, so false does not mean that the handle can be
    // written to.
    return (m_pDirectory && m_pDirectory->IsReadOnly()) || (m_pSSFile && m_pSSFile->IsReadOnly());
}

void CFileHandle::Flush()
{
    // The call goes to the shared store without a path, so flushing a child is the same as
    // flushing the root.
    if (m_pDirectory)
        m_pDirectory->Flush();
    else if (m_pSSFile)
        m_pSSFile->Commit();
}

int32_t CFileHandle::Open(const std::string& path, const std::string& mode, bool toDirectory)
{
    if (!IsNull() || !IsKnownMode(mode))
        return OPEN_FAILED;
    // When reading, the form on disk decides and toDirectory is ignored: mode "r" with toDirectory
    // false still opens a directory document. A path that is neither kind of directory is tried as
    // a compound file.
    const bool useDirectory = (mode == "r" || mode == "r+")
                                  ? IsDirectoryDocument(path) || IsDataDirectory(path)
                                  : toDirectory;
    return useDirectory ? OpenDirectory(path, mode) : OpenCompound(path, mode);
}

int32_t CFileHandle::OpenCompound(const std::string& path, const std::string& mode)
{
    // The root has the empty path, so its children get paths such as "/Molecules".
    m_basePath.clear();
    auto pFile = std::make_shared<CSSFile>();
    int32_t result = OPEN_OK;
    // Creating starts the file afresh, which would wipe a document that has
    // been handed to a calculation: such a document stays as it is and is
    // reported in use (kept open, as after any OPEN_IN_USE), as the directory
    // form does.
    if ((mode == "w" || mode == "w+") && HasCompoundSignature(path)) {
        // Mode "r+" finds out whether the file is in use without emptying it. Any other outcome, a
        // failed probe included, closes the probe and lets the creation go ahead.
        const int32_t probe = pFile->OpenCompoundFile(path, "r+", SectorShiftPreference());
        if (probe == OPEN_IN_USE || probe == OPEN_LOCKED)
            result = probe;
        else
            pFile->Close();
    }
    if (result == OPEN_OK)
        result = pFile->OpenCompoundFile(path, mode, SectorShiftPreference());
    // A store in use is kept and owned, so that the caller's Close releases it. With OPEN_LOCKED
    // or a failure the local pointer is simply dropped and the handle stays null.
    if (result == OPEN_OK || result == OPEN_IN_USE) {
        m_pSSFile = std::move(pFile);
        m_ownsStore = true;
    }
    return result;
}

int32_t CFileHandle::OpenDirectory(const std::string& path, const std::string& mode)
{
    m_dirPath.clear();
    auto pDirectory = std::make_shared<CDirectory>();
    const int32_t result = pDirectory->Open(path, mode);
    if (result == OPEN_OK || result == OPEN_IN_USE) {
        m_pDirectory = std::move(pDirectory);
        // Close needs this path to remove the lock, and children extend it to reach their own
        // directories.
        m_dirPath = path;
        m_ownsStore = true;
    }
    return result;
}

void CFileHandle::Close()
{
    if (m_ownsStore) {
        // The lock goes only if this store took it. This must come before Reset, which clears the
        // path.
        if (m_pDirectory && m_pDirectory->TookLock())
            CDirectory::RemoveLock(m_dirPath);
        // StoreIsOpen reads this mark through IsClosed, which is how children that are still
        // around become null.
        if (m_pDirectory)
            m_pDirectory->MarkClosed();
        if (m_pSSFile)
            m_pSSFile->Close();
    }
    Reset();
}

bool CFileHandle::OpenOrCreateChild(const std::string& name, const CFileHandle* pParent)
{
    return OpenChild(name, pParent, true);
}

bool CFileHandle::OpenExistingChild(const std::string& name, const CFileHandle* pParent)
{
    return OpenChild(name, pParent, false);
}

bool CFileHandle::OpenChild(const std::string& name, const CFileHandle* pParent, bool create)
{
    // The handle must be null, because the store pointer and path are overwritten below without
    // closing what was there.
    if (!IsNull())
        FailAssertion("VUZovu/FileHandle", __LINE__, "IsNull()");
    // A name becomes a path component: "..", "/" and the like would leave the
    // parent's storage.
    if (pParent == nullptr || pParent == this || pParent->IsNull() || !IsValidEntryName(name))
        return false;
    bool opened = false;
    // The child takes over the parent's form and store but not its ownership; m_ownsStore is left
    // untouched.
    if (pParent->m_pDirectory) {
        m_pDirectory = pParent->m_pDirectory;
        m_dirPath = pParent->m_dirPath + "/" + m_pDirectory->StorageFileName(name);
        opened = create ? CDirectory::MakeDirectory(m_dirPath) == 1
                        : CDirectory::IsDirectory(m_dirPath) == 1;
    } else {
        m_pSSFile = pParent->m_pSSFile;
        // Under the root, "Molecules" becomes "/Molecules", and an entry "m1" inside it becomes
        // "/Molecules/m1".
        m_basePath = pParent->m_basePath + "/" + name;
        opened = create ? m_pSSFile->CreateStorage(m_basePath) == 1
                        : m_pSSFile->IsStorage(m_basePath) == 1;
    }
    // Pointer and path were set before the attempt, so a failure must clear them, or the handle
    // would seem open on a storage that is not there.
    if (!opened)
        Reset();
    return opened;
}

bool CFileHandle::ListStorages(std::vector<std::string>& names) const
{
    names.clear();
    // A null handle yields an empty list and true, so callers that must tell it from an empty
    // storage have to ask IsNull first.
    if (IsNull())
        return true;
    if (m_pDirectory)
        return CDirectory::ListDirectories(m_dirPath, names) == 1;
    if (m_pSSFile)
        return m_pSSFile->ListStorages(m_basePath, names) == 1;
    return true;
}

bool CFileHandle::ListStreams(std::vector<std::string>& names) const
{
    names.clear();
    if (IsNull())
        return true;
    if (m_pDirectory)
        return CDirectory::ListFiles(m_dirPath, names) == 1;
    if (m_pSSFile)
        return m_pSSFile->ListStreams(m_basePath, names) == 1;
    return true;
}

CFileHandle* CFileHandle::OpenOrCreateMoleculeList(CFileHandle& listHandle,
                                                   std::vector<std::string>& names)
{
    return OpenMoleculeList(listHandle, names, true);
}

CFileHandle* CFileHandle::OpenExistingMoleculeList(CFileHandle& listHandle,
                                                   std::vector<std::string>& names)
{
    return OpenMoleculeList(listHandle, names, false);
}

CFileHandle* CFileHandle::OpenMoleculeList(CFileHandle& listHandle, std::vector<std::string>& names,
                                           bool create)
{
    names.clear();
    if (IsNull())
        return nullptr;
    if (m_pDirectory) {
        // A failed listing would look like a document without molecules.
        if (!ListStorages(names))
            return nullptr;
        // In the directory form molecules lie beside the document's other sub-directories, and
        // only the marker tells them apart.
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [this](const std::string& name) {
                                       return !IsDataDirectory(m_dirPath + "/" + name);
                                   }),
                    names.end());
        // listHandle stays untouched here, so callers must go on with the returned pointer and not
        // with listHandle.
        return this;
    }
    if (!m_pSSFile)
        return nullptr;
    // A list handle that is already open is used again as it is. The flag makes a failed listing
    // release only what this call opened.
    const bool openedHere = listHandle.IsNull();
    if (openedHere) {
        const bool opened = create ? listHandle.OpenOrCreateChild("Molecules", this)
                                   : listHandle.OpenExistingChild("Molecules", this);
        if (!opened) {
            listHandle.Reset();
            return nullptr;
        }
    }
    if (!listHandle.ListStorages(names)) {
        if (openedHere)
            listHandle.Reset();
        return nullptr;
    }
    return &listHandle;
}

bool CFileHandle::RemoveStream(const std::string& name)
{
    if (IsNull() || !IsValidEntryName(name))
        return false;
    if (m_pDirectory) {
        const std::string path = m_dirPath + "/" + m_pDirectory->StreamFileName(name);
        return !PathExists(path) || CDirectory::RemoveFile(path) == 1;
    }
    if (m_pSSFile) {
        const std::string path = m_basePath + "/" + name;
        // Asking HasEntry first makes a missing entry count as success, while a failed removal
        // still gives false.
        return !m_pSSFile->HasEntry(path) || m_pSSFile->RemoveEntry(path) == 1;
    }
    return false;
}

bool CFileHandle::RenameStream(const std::string& from, const std::string& to)
{
    if (IsNull() || !IsValidEntryName(from) || !IsValidEntryName(to))
        return false;
    if (m_pDirectory) {
        const std::string source = m_dirPath + "/" + m_pDirectory->StreamFileName(from);
        const std::string target = m_dirPath + "/" + m_pDirectory->StreamFileName(to);
        return std::rename(source.c_str(), target.c_str()) == 0;
    }
    CStream memory;
    // The order protects the data: the old stream is removed only after the new one has been
    // written, so a failed read or write leaves it in place.
    return ReadStreamToMemory(from, *this, memory) && WriteStreamFromMemory(to, *this, memory) &&
           RemoveStream(from);
}

bool CFileHandle::RemoveStorage(const std::string& name)
{
    if (IsNull() || !IsValidEntryName(name))
        return false;
    if (m_pDirectory) {
        // A link in a storage's place is refused by RemoveTree, never followed.
        const std::string path = m_dirPath + "/" + m_pDirectory->StorageFileName(name);
        return !PathExists(path) || CDirectory::RemoveTree(path, 2) == 1;
    }
    if (m_pSSFile) {
        const std::string path = m_basePath + "/" + name;
        return !m_pSSFile->HasEntry(path) || m_pSSFile->RemoveTree(path) == 1;
    }
    return false;
}

bool CFileHandle::WriteMarkerFile()
{
    if (IsNull())
        return false;
    return !m_pDirectory || CDirectory::WriteDataMarker(m_dirPath);
}

bool CStream::Open(const std::string& name, const std::string& mode, CFileHandle* pHandle)
{
    // The name becomes a file name or a path component in either form.
    if (pHandle == nullptr || !IsValidEntryName(name))
        return false;
    // GetDirectory and GetSSFile both give null once the root has closed the store, so opening a
    // stream then ends in false.
    if (CDirectory* pDirectory = pHandle->GetDirectory()) {
        // A stream is a plain file of the document: a symbolic link planted in
        // a foreign document must not make a save write outside it.
        const std::string path = pHandle->GetDirPath() + "/" + pDirectory->StreamFileName(name);
        struct stat info
        {};
        // lstat fails for a stream that does not exist yet, and the call goes on to OpenFile,
        // which decides by the mode.
        if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            return false;
        return OpenFile(path, mode);
    }
    if (CSSFile* pFile = pHandle->GetSSFile())
        return OpenStorageStream(pHandle->GetBasePath() + "/" + name, mode, pFile);
    return false;
}

bool ReadStreamToMemory(const std::string& name, CFileHandle& storage, CStream& memory)
{
    CStream in;
    if (!in.Open(name, "r", &storage) || !memory.OpenMemory())
        return false;
    constexpr uint32_t kChunk = 1 << 16;
    std::vector<char> chunk(kChunk);
    for (;;) {
        const uint32_t read = in.Read(chunk.data(), kChunk);
        if (read > 0 && !memory.Write(chunk.data(), read))
            return false;
        // A short read ends the loop. A stream of 150000 bytes arrives as 65536, 65536 and 18928;
        // one of exactly 65536 needs a second read that returns 0.
        if (read < kChunk)
            break;
    }
    // A short read can also come from an error, so the error state and the total are checked. A
    // negative size means that there is nothing to compare with.
    if (in.HasError() != 0 || (in.GetSize() >= 0 && memory.GetSize() != in.GetSize()))
        return false;
    // Writing left the position at the end; readers expect to begin at the first byte.
    memory.Rewind();
    return true;
}

bool WriteStreamFromMemory(const std::string& name, CFileHandle& storage, CStream& memory)
{
    const int32_t size = memory.GetSize();
    // Checked before the target is opened with "w", so unusable memory does not touch the stored
    // stream. Size 0 is valid even without a buffer and stores an empty stream.
    if (size < 0 || (size > 0 && memory.GetData() == nullptr))
        return false;
    CStream out;
    // The result of closing counts too, so an error that shows up only then is still reported.
    return out.Open(name, "w", &storage) &&
           (size == 0 || out.Write(memory.GetData(), static_cast<uint32_t>(size))) &&
           out.CloseChecked();
}
