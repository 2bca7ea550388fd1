/*
 * Keeps the embedded files of a molecule as a map from upper-case name to blob and moves them
 * between the "Embedded" storage, memory and copies on disk. Load reads only headers; the bytes
 * follow when GetBlobData, Unpack or the save of a renamed file needs them. Unpack requires
 * MakeUnpackDirectory first, and from then on RefreshUnpacked brings edits of the disk copy into
 * the blob before a modification check, rename or save uses it. Remove and Rename leave the
 * storage alone: they leave deleted blobs or entries in m_orphanStreams, which Save works off.
 */
#include "core/records/BinaryList.h"

#include "core/records/Binary.h"
#include "core/storage/MsgStack.h"
#include "core/storage/PathFunctions.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "platform/DirectoryListing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// An unpacked copy whose modification time is this close to the moment it was
// examined may still be edited within the same time-stamp tick; it is read back
// until it is older.
constexpr int64_t kRacyNanoseconds = 2'000'000'000;

// Names come from documents and users; only a plain name may become a file in the
// unpack directory, so that nothing is written, read or deleted outside it.  No
// separator means "." and ".." are the only names that leave it; a leading "."
// (they and hidden files) is refused, dots inside a name ("a..b.txt") are not.
bool IsPlainFileName(const std::string& name)
{
    // The explicit length 3 puts the NUL into the search set; without it the string would end
    // before that character. A NUL inside a name would cut the path short in the C calls.
    return !name.empty() && name[0] != '.' &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

int64_t Nanoseconds(const timespec& t)
{
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

CBinaryList::CBinaryList() = default;

CBinaryList::~CBinaryList()
{
    // With the blobs gone, RemoveUnpacked has none to refresh, so the disk copies are deleted
    // without reading edits back. A caller that wants those edits must collect them earlier.
    m_blobs.clear();
    RemoveUnpacked();
    m_storage.Detach();
}

void CBinaryList::Clear()
{
    m_blobs.clear();
    m_orphanStreams.clear();
}

bool CBinaryList::Load(CFileHandle& molecule, CMsgStack& messages)
{
    Clear();
    m_storage.Detach();
    if (!m_storage.OpenExistingChild("Embedded", &molecule))
        return true;
    std::vector<std::string> streams;
    if (!m_storage.ListStreams(streams))
        return true;
    for (const std::string& streamName : streams) {
        CStream in;
        if (!in.Open(streamName, "r", &m_storage))
            continue;
        auto pBlob = std::make_unique<CBinary>("", streamName, BLOB_EMPTY);
        // A stream without a readable header is no file of ours; leave it alone.
        if (!pBlob->ReadHeader(in, messages) || pBlob->GetState() == BLOB_EMPTY)
            continue;
        // The upper-case key makes Find ignore case, while the blob keeps the spelling from its
        // header.
        m_blobs[ToUpper(pBlob->GetName())] = std::move(pBlob);
    }
    return true;
}

CBinary* CBinaryList::Find(const std::string& name) const
{
    auto it = m_blobs.find(ToUpper(name));
    return it == m_blobs.end() ? nullptr : it->second.get();
}

// After a failed load the pointer is null while size still holds the header's value, so callers
// must test the pointer and not the size alone.
uint8_t* CBinaryList::GetBlobData(CBinary& blob, uint32_t& size, CMsgStack& messages)
{
    if (blob.GetState() == BLOB_STORED)
        (void)blob.LoadData(m_storage, messages);
    return blob.GetData(size);
}

bool CBinaryList::Add(const std::string& name, CStream& in, CMsgStack& messages)
{
    const int32_t size = in.GetSize();
    if (size < 0) {
        messages.Add(kMsgFailure, "Bad stream inside Add.", __FILE__, __LINE__);
        return false;
    }
    CBinary* pExisting = Find(name);
    if (pExisting != nullptr && pExisting->GetState() != BLOB_DELETED) {
        messages.Add(kMsgFailure, name + " already exists. Duplicate names are not allowed.",
                     __FILE__, __LINE__);
        return false;
    }

    // A revived file and a new one report their failures in their own words.
    const bool revive = pExisting != nullptr;
    // The bytes are read completely before the list changes, so a failed allocation or read leaves
    // the map and a deleted entry as they were.
    CMallocPtr<uint8_t> pData(
        static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : static_cast<size_t>(size))));
    if (!pData) {
        messages.Add(kMsgFailure,
                     revive ? "Malloc failed inside Add." : "Malloc failed inside of Add.",
                     __FILE__, __LINE__);
        return false;
    }
    if (in.Seek(0, SEEK_SET) != 0 ||
        in.Read(pData.get(), static_cast<uint32_t>(size)) != static_cast<uint32_t>(size)) {
        messages.Add(kMsgFailure,
                     revive ? "Binary read failed inside Add."
                            : "Binary read failed inside of Add.",
                     __FILE__, __LINE__);
        return false;
    }

    CBinary* pBlob = pExisting;
    if (pBlob != nullptr) {
        // A removed file that was saved comes back in place: its stream is rewritten.
        pBlob->SetName(name);
    } else {
        auto pNew = std::make_unique<CBinary>(name, "", BLOB_LOADED);
        pBlob = pNew.get();
        m_blobs[ToUpper(name)] = std::move(pNew);
    }
    pBlob->SetData(std::move(pData), static_cast<uint32_t>(size));
    pBlob->SetState(BLOB_LOADED);
    // The flag is needed besides the CRC check: an empty file has CRC 0, which equals the m_crc of
    // a new or reset blob, so it would look unmodified and not be saved.
    pBlob->SetFlags(static_cast<uint32_t>(CBinary::kChangeEmbedded), 0);
    return true;
}

bool CBinaryList::AddFile(const std::string& path, CMsgStack& messages)
{
    return AddFileAs(path, GetPathBaseName(path) + GetPathExtension(path), messages);
}

bool CBinaryList::AddFileUnique(const std::string& path, std::string& name, CMsgStack& messages)
{
    name.clear();
    const std::string base = GetPathBaseName(path);
    const std::string extension = GetPathExtension(path);
    std::string candidate = base + extension;
    // Find also returns deleted blobs, so a removed name is not reused here. With base "notes" and
    // extension ".txt", and notes.txt and notes1.txt taken, the result is notes2.txt.
    for (int k = 1; Find(candidate) != nullptr; ++k)
        FormatString(candidate, "%s%d%s", base.c_str(), k, extension.c_str());
    if (!AddFileAs(path, candidate, messages))
        return false;
    name = candidate;
    return true;
}

bool CBinaryList::AddFileAs(const std::string& path, const std::string& name, CMsgStack& messages)
{
    CStream in;
    const int32_t size = in.OpenFile(path, "r") ? in.GetSize() : -1;
    if (size < 0) {
        messages.Add(kMsgWarning, path + " open failed.", __FILE__, __LINE__);
        return false;
    }
    // The sum is made in 64 bits from unpacked sizes, and a file that fills the quota exactly
    // passes. Add does not check the quota itself.
    if (static_cast<uint64_t>(size) + TotalSize() > kQuota) {
        std::string text;
        FormatString(text, "Space quota of %d bytes exceeded.", static_cast<int>(kQuota));
        messages.Add(kMsgWarning, text, __FILE__, __LINE__);
        return false;
    }
    return Add(name, in, messages);
}

bool CBinaryList::Rename(const std::string& oldName, const std::string& newName,
                         CMsgStack& messages)
{
    // With extensions ".txt" and ".doc", renaming a.txt to b.doc gives b.txt; the loop below
    // requires both b.doc and b.txt to be free.
    const std::string finalName = GetPathBaseName(newName) + GetPathExtension(oldName);
    // The extension of the old name stays, so the final name is checked as well:
    // taking the key of another file would destroy it.  A change of case only is
    // no clash.
    const CBinary* pOld = Find(oldName);
    for (const std::string& name : {newName, finalName}) {
        const CBinary* pOther = Find(name);
        if (pOther != nullptr && pOther != pOld && pOther->GetState() != BLOB_DELETED) {
            messages.Add(kMsgFailure, "The name \"" + name + "\" is already in use.", __FILE__,
                         __LINE__);
            return false;
        }
    }
    auto it = m_blobs.find(ToUpper(oldName));
    if (it == m_blobs.end()) {
        messages.Add(kMsgFailure, oldName + " not found.", __FILE__, __LINE__);
        return false;
    }
    if (!IsPlainFileName(finalName)) {
        messages.Add(kMsgFailure, "\"" + finalName + "\" is not a valid file name.", __FILE__,
                     __LINE__);
        return false;
    }
    CBinary& blob = *it->second;
    if (blob.GetState() == BLOB_UNPACKED) {
        // m_unpacked uses the same keys as m_blobs, so edits are collected and the disk copy is
        // deleted while the old key still stands. A later Unpack writes the file under its new
        // name.
        if (!RefreshUnpacked(it->first, blob)) {
            messages.Add(kMsgWarning,
                         "Unable to rename embedded file " + oldName + "\nIs it being edited?",
                         __FILE__, __LINE__);
            return false;
        }
        DeleteUnpacked(it->first);
        blob.SetState(BLOB_LOADED);
    }

    const std::string newKey = ToUpper(finalName);
    auto target = m_blobs.find(newKey);
    // A change of case only gives the same key, so target equals it; erasing it would destroy the
    // file being renamed.
    if (target != m_blobs.end() && target != it) {
        // A removed file held the name: its stream still goes at the next save.
        if (!target->second->GetStreamName().empty())
            m_orphanStreams.push_back(target->second->GetStreamName());
        m_blobs.erase(target);
    }
    // Map keys are constant, so the node is taken out, given its new key and put back without
    // copying the blob. The erase above leaves the key free, as the insert requires.
    auto node = m_blobs.extract(it);
    node.key() = newKey;
    CBinary& renamed = *m_blobs.insert(std::move(node)).position->second;
    renamed.SetName(finalName);
    return true;
}

bool CBinaryList::Remove(const std::string& name, CMsgStack& messages)
{
    auto it = m_blobs.find(ToUpper(name));
    if (it == m_blobs.end()) {
        messages.Add(kMsgFailure, name + " not found.", __FILE__, __LINE__);
        return false;
    }
    CBinary& blob = *it->second;
    if (blob.GetState() == BLOB_UNPACKED)
        DeleteUnpacked(it->first);
    // A blob that was saved stays in the map as BLOB_DELETED, so that Save can remove its stream
    // or Add can revive it. One without a stream has nothing in the storage and goes at once.
    const std::string streamName = blob.GetStreamName();
    blob.Reset();
    blob.SetStreamName(streamName);
    blob.SetState(BLOB_DELETED);
    if (streamName.empty())
        m_blobs.erase(it);
    return true;
}

bool CBinaryList::MakeUnpackDirectory(const std::string& parent, CMsgStack& messages)
{
    // One directory serves the list until RemoveUnpacked removes it; another parent given in the
    // meantime has no effect.
    if (!m_unpackDirectory.empty())
        return true;
    std::string base = parent;
    if (base.empty()) {
        const char* pTmp = std::getenv("TMPDIR");
        base = pTmp != nullptr && *pTmp != '\0' ? pTmp : "/tmp";
    }
    // "/var/tmp//" becomes "/var/tmp"; the size test keeps "/" from becoming empty.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and creates the directory
    // for its owner only. The slash added afterwards lets file names be appended directly.
    std::string pattern = base + "/QuorvatEmbedded-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        messages.Add(kMsgFailure, "Unable to create an unpack directory in " + base + ".", __FILE__,
                     __LINE__);
        return false;
    }
    m_unpackDirectory = pattern + "/";
    return true;
}

bool CBinaryList::Unpack(const std::string& name, CMsgStack& messages)
{
    messages.Clear(); // the list then holds only what went wrong with this file
    if (m_unpackDirectory.empty()) {
        messages.Add(kMsgFailure, "Empty unpack path detected.", __FILE__, __LINE__);
        return false;
    }
    auto it = m_blobs.find(ToUpper(name));
    if (it == m_blobs.end()) {
        messages.Add(kMsgFailure, "FileName not found.", __FILE__, __LINE__);
        return false;
    }
    CBinary& blob = *it->second;
    if (blob.GetState() == BLOB_UNPACKED)
        return true;
    if (blob.GetState() == BLOB_DELETED) {
        messages.Add(kMsgFailure, name + " is deleted.", __FILE__, __LINE__);
        return false;
    }
    if (!IsPlainFileName(name)) {
        messages.Add(kMsgFailure, "\"" + name + "\" is not a valid file name.", __FILE__, __LINE__);
        return false;
    }
    uint32_t size = 0;
    const uint8_t* pData = GetBlobData(blob, size, messages);
    // Catches a failed load and also a stream without a data record, which ReadData accepts while
    // the state stays BLOB_STORED.
    if (blob.GetState() != BLOB_LOADED)
        return false;

    if (mkdir(m_unpackDirectory.c_str(), 0700) != 0 && errno != EEXIST) {
        messages.Add(kMsgFailure, "mkdir of " + m_unpackDirectory + " failed", __FILE__, __LINE__);
        return false;
    }
    const std::string path = m_unpackDirectory + name;
    {
        CStream out;
        if (!out.OpenFile(path, "w")) {
            messages.Add(kMsgFailure, "fopen of " + path + " failed", __FILE__, __LINE__);
            return false;
        }
        // The copy is registered before the first byte is written, so that DeleteUnpacked can find
        // and remove a partial file on both failure paths.
        CUnpackedCopy& copy = m_unpacked[it->first];
        copy = CUnpackedCopy();
        copy.m_fileName = name;
        if (size > 0 && (pData == nullptr || !out.Write(pData, size))) {
            out.Close();
            DeleteUnpacked(it->first);
            messages.Add(kMsgFailure, "WriteBinary to " + path + " failed.", __FILE__, __LINE__);
            return false;
        }
        if (!out.CloseChecked()) {
            DeleteUnpacked(it->first);
            messages.Add(kMsgFailure, "WriteBinary to " + path + " failed.", __FILE__, __LINE__);
            return false;
        }
    }
    // Runs after the close, so that the size and time recorded are those of the finished file.
    // Being so new, the copy is normally read back at the next check.
    Remember(m_unpacked[it->first]);
    blob.SetState(BLOB_UNPACKED);
    return true;
}

void CBinaryList::Remember(CUnpackedCopy& copy) const
{
    // The clock is read before stat, so an edit between the two makes the file look younger, not
    // older. A file written at 10.0 s and examined at 10.1 s is 0.1 s old and will be read again;
    // examined at 13.0 s it is 3 s old and m_trusted becomes true. A modification time in the
    // future gives a negative age and also leads to reading again.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    struct stat info
    {};
    if (stat((m_unpackDirectory + copy.m_fileName).c_str(), &info) != 0) {
        copy.m_size = -1;
        copy.m_trusted = false;
        return;
    }
    copy.m_size = info.st_size;
    copy.m_mtime = info.st_mtim;
    copy.m_inode = info.st_ino;
    copy.m_trusted = Nanoseconds(now) - Nanoseconds(info.st_mtim) > kRacyNanoseconds;
}

// True means that the copy could be examined, whether it changed or not; a change shows in the
// blob's flags, set by ReloadFromFile. False means that the entry or file is missing or could not
// be read.
bool CBinaryList::RefreshUnpacked(const std::string& key, CBinary& blob)
{
    auto it = m_unpacked.find(key);
    if (it == m_unpacked.end())
        return false;
    CUnpackedCopy& copy = it->second;
    const std::string path = m_unpackDirectory + copy.m_fileName;
    struct stat info
    {};
    if (stat(path.c_str(), &info) != 0)
        return false;
    // Reading is skipped only when size, inode and time all match. The inode reveals an editor
    // that saves by putting a new file in place of the old one.
    if (copy.m_trusted && info.st_size == copy.m_size && info.st_ino == copy.m_inode &&
        Nanoseconds(info.st_mtim) == Nanoseconds(copy.m_mtime))
        return true;
    // Examined before the read: a change during the read shows at the next check.
    CUnpackedCopy before = copy;
    Remember(before);
    if (!blob.ReloadFromFile(path))
        return false;
    copy = before;
    return true;
}

void CBinaryList::DeleteUnpacked(const std::string& key)
{
    auto it = m_unpacked.find(key);
    if (it == m_unpacked.end())
        return;
    if (IsPlainFileName(it->second.m_fileName))
        std::remove((m_unpackDirectory + it->second.m_fileName).c_str());
    // The entry goes even when the file could not be removed, so the loop in RemoveUnpacked is
    // sure to end.
    m_unpacked.erase(it);
}

uint64_t CBinaryList::IsModified()
{
    if (!m_orphanStreams.empty())
        return CBinary::kChangeEmbedded;
    for (auto& [key, pBlob] : m_blobs) {
        if (pBlob->GetState() == BLOB_DELETED)
            return CBinary::kChangeEmbedded;
        // The refresh must come before the blob's own check, which then sees the edits. A copy
        // that cannot be read counts as modified.
        if (pBlob->GetState() == BLOB_UNPACKED && !RefreshUnpacked(key, *pBlob))
            return CBinary::kChangeEmbedded;
        if (pBlob->IsModified() != 0)
            return CBinary::kChangeEmbedded;
    }
    return 0;
}

bool CBinaryList::SaveBlob(CBinary& blob, CMsgStack& messages)
{
    if (blob.GetStreamName().empty())
        blob.SetStreamName(NewStreamName());
    if (blob.IsModified() == 0)
        return true;
    // The whole blob is made in memory first, so that a failure cannot leave its
    // stream cut short.
    CStream packed;
    bool ok = packed.OpenMemory() && blob.WriteCompressed(packed);
    if (ok) {
        CStream out;
        const int32_t size = packed.GetSize();
        ok = size >= 0 && out.Open(blob.GetStreamName(), "w", &m_storage) &&
             out.Write(packed.GetData(), static_cast<uint32_t>(size)) && out.CloseChecked();
        // WriteCompressed has by now cleared the flags and stored the new CRC, so after a failure
        // here the blob would look saved. Setting the flag again makes the next save retry.
        if (!ok)
            blob.SetFlags(static_cast<uint32_t>(CBinary::kChangeEmbedded), 0);
    }
    if (!ok)
        messages.Add(kMsgFailure, "Unable to save embedded file " + blob.GetName() + ".", __FILE__,
                     __LINE__);
    return ok;
}

bool CBinaryList::Save(CFileHandle& molecule, CMsgStack& messages)
{
    if (m_blobs.empty() && m_orphanStreams.empty())
        return true;
    if (m_storage.IsNull() && !m_storage.OpenOrCreateChild("Embedded", &molecule)) {
        messages.Add(kMsgFailure, "Unable to create \"Embedded\" storage.", __FILE__, __LINE__);
        return false;
    }
    bool ok = RemoveOrphanStreams(messages);
    for (auto it = m_blobs.begin(); it != m_blobs.end();) {
        CBinary& blob = *it->second;
        switch (blob.GetState()) {
        case BLOB_LOADED:
            // SaveBlob stands to the left of && so that it runs even after an earlier failure; one
            // bad file does not keep the others from being saved.
            ok = SaveBlob(blob, messages) && ok;
            break;
        case BLOB_STORED:
            // With no bytes in memory only the flags can mark this blob, as after a rename. Its
            // name shares a stream with the bytes, so they must be loaded to write it again and
            // are dropped afterwards.
            if (blob.IsModified() != 0) {
                if (!blob.LoadData(m_storage, messages) || blob.GetState() != BLOB_LOADED)
                    ok = false;
                else
                    ok = SaveBlob(blob, messages) && ok;
                blob.Unload();
            }
            break;
        case BLOB_UNPACKED:
            if (RefreshUnpacked(it->first, blob)) {
                ok = SaveBlob(blob, messages) && ok;
            } else {
                messages.Add(kMsgWarning,
                             "Cannot access embedded file " + blob.GetName() +
                                 "\nIs it being edited?",
                             __FILE__, __LINE__);
                ok = false;
            }
            break;
        case BLOB_DELETED:
            // A stream that stays is removed again at the next save.
            if (!blob.GetStreamName().empty())
                m_orphanStreams.push_back(blob.GetStreamName());
            // The erase ends the life of blob, so its stream name is queued first. It returns the
            // next entry, which is why this case skips the increment below.
            it = m_blobs.erase(it);
            ok = RemoveOrphanStreams(messages) && ok;
            if (m_blobs.empty() && m_orphanStreams.empty()) {
                // The list lets go of its own handle before the emptied storage is removed from
                // the molecule.
                m_storage.Detach();
                if (!molecule.RemoveStorage("Embedded")) {
                    messages.Add(kMsgFailure, "Unable to remove \"Embedded\" storage.", __FILE__,
                                 __LINE__);
                    ok = false;
                }
            }
            continue;
        default:
            break;
        }
        ++it;
    }
    return ok;
}

bool CBinaryList::RemoveOrphanStreams(CMsgStack& messages)
{
    std::vector<std::string> remaining;
    for (const std::string& streamName : m_orphanStreams) {
        if (!m_storage.RemoveStream(streamName)) {
            messages.Add(kMsgFailure, "Unable to remove embedded stream " + streamName + ".",
                         __FILE__, __LINE__);
            remaining.push_back(streamName);
        }
    }
    m_orphanStreams.swap(remaining);
    return m_orphanStreams.empty();
}

// Tries Blob00, Blob01 and so on; after Blob99 comes Blob100. Orphans count as used, because a new
// blob that took such a name would lose its stream when the orphan is removed.
std::string CBinaryList::NewStreamName() const
{
    std::string name;
    for (int i = 0;; ++i) {
        FormatString(name, "Blob%02d", i);
        bool used = false;
        for (const auto& entry : m_blobs)
            used = used || entry.second->GetStreamName() == name;
        for (const std::string& orphan : m_orphanStreams)
            used = used || orphan == name;
        if (!used)
            return name;
    }
}

void CBinaryList::ListNames(std::vector<std::string>& names) const
{
    names.clear();
    for (const auto& entry : m_blobs)
        if (entry.second->GetState() != BLOB_DELETED)
            names.push_back(entry.second->GetName());
}

// Uses the same loop and filter as ListNames, so equal positions in the two results belong to the
// same file as long as the list does not change between the calls.
void CBinaryList::ListSizes(std::vector<int32_t>& sizes) const
{
    sizes.clear();
    for (const auto& entry : m_blobs)
        if (entry.second->GetState() != BLOB_DELETED)
            sizes.push_back(static_cast<int32_t>(entry.second->GetSize()));
}

uint64_t CBinaryList::TotalSize() const
{
    uint64_t total = 0;
    for (const auto& entry : m_blobs)
        if (entry.second->GetState() != BLOB_DELETED)
            total += entry.second->GetSize();
    return total;
}

// The names come from the directory itself, not from m_unpacked, so files put there by other
// programs can appear as well.
void CBinaryList::ListUnpacked(std::vector<std::string>& names) const
{
    names.clear();
    if (!m_unpackDirectory.empty())
        (void)ListDirectoryNames(m_unpackDirectory, names);
}

void CBinaryList::RemoveUnpacked()
{
    // Edits of unpacked copies go back into their blobs before the copies go.
    for (auto& [key, pBlob] : m_blobs) {
        if (pBlob->GetState() == BLOB_UNPACKED) {
            (void)RefreshUnpacked(key, *pBlob);
            // The state changes even when the refresh failed; the blob then keeps the bytes it
            // last held, which Unpack had loaded.
            pBlob->SetState(BLOB_LOADED);
        }
    }
    // The argument refers to the key inside the entry being erased, so DeleteUnpacked must not use
    // it after its erase. The files go first because rmdir needs an empty directory; if it fails,
    // the path is kept and MakeUnpackDirectory goes on using it.
    while (!m_unpacked.empty())
        DeleteUnpacked(m_unpacked.begin()->first);
    // rmdir removes the directory only when it is empty: nothing of anyone else goes.
    if (!m_unpackDirectory.empty() && rmdir(m_unpackDirectory.c_str()) == 0)
        m_unpackDirectory.clear();
}
