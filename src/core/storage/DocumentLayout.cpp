/*
 * Recognises, removes and copies documents stored either as one compound file or as a marked
 * directory. A compound source that is to stay a file is copied byte for byte; otherwise both ends
 * are opened as handles and the content goes over entry by entry, first at document level and per
 * molecule, with child storages walked through the same helpers. Those paths meet in CopyStream,
 * which moves the bytes with CopyContents. An entry absent from the source counts as copied, while
 * a failure is remembered and later entries are still tried, so a false result can go with a
 * partly filled target.
 */
#include "core/storage/DocumentLayout.h"

#include "core/storage/Directory.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MoleculeListFiles.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Preferences.h"
#include "core/storage/SSFile.h"
#include "core/storage/Stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kCopyBlockSize = 50000;
constexpr int32_t kScanBlockSize = 4096;
// The same length limit as in IsValidEntryName, so a numbered name accepted here is never too long
// to be an entry name.
constexpr std::size_t kMaxNumberedName = 31;

// "Molecules" as a compound-file entry name: UTF-16 little-endian.
constexpr uint8_t kMoleculesName[18] = {0x4D, 0,    0x6F, 0,    0x6C, 0,    0x65, 0,    0x63,
                                        0,    0x75, 0,    0x6C, 0,    0x65, 0,    0x73, 0};

// Both paths name one existing file or directory (through links or not).
bool IsSameFile(const std::string& a, const std::string& b)
{
    // A path that does not exist makes the answer false, which lets a copy to a new target go
    // ahead. Device and inode are compared together because an inode number is unique only within
    // one device.
    struct stat infoA
    {};
    struct stat infoB
    {};
    return ::stat(a.c_str(), &infoA) == 0 && ::stat(b.c_str(), &infoB) == 0 &&
           infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
}

// Copies everything readable from one open stream to another; false when a
// write fails or fewer bytes arrive than the source holds.
bool CopyContents(CStream& in, CStream& out)
{
    std::vector<uint8_t> buffer(kCopyBlockSize);
    int64_t copied = 0;
    for (;;) {
        // A count of 0 ends the loop without telling the end from a failure; the checks after the
        // loop do that. A source of 120000 bytes read in full blocks arrives as 50000, 50000 and
        // 20000, and the sum must equal GetSize, so the source has to be at its start on entry.
        const uint32_t count = in.Read(buffer.data(), kCopyBlockSize);
        if (count == 0)
            break;
        if (!out.Write(buffer.data(), count))
            return false;
        copied += count;
    }
    out.Flush();
    return in.HasError() == 0 && out.HasError() == 0 && copied == in.GetSize();
}

// Anything in a stream's (storage's) place, a symbolic link included; a
// listing that fails counts as present, so that nothing is taken as missing.
bool EntryExists(const std::string& name, CFileHandle& handle, bool storage)
{
    // In the directory form the name is mapped first: stream "Input" is looked up as "input",
    // storage "Sheet" as "SpreadSheet". lstat examines a link itself, so a dangling link still
    // counts as present, where stat would find nothing.
    if (CDirectory* pDirectory = handle.GetDirectory()) {
        const std::string file =
            storage ? pDirectory->StorageFileName(name) : pDirectory->StreamFileName(name);
        struct stat info
        {};
        return ::lstat((handle.GetDirPath() + "/" + file).c_str(), &info) == 0;
    }
    std::vector<std::string> names;
    const bool listed = storage ? handle.ListStorages(names) : handle.ListStreams(names);
    return !listed || std::find(names.begin(), names.end(), name) != names.end();
}

// Opens the child storage `name` of the source and, when it exists, the same
// child of the target, and hands both to copy.
template <typename Copy>
bool CopyChildStorage(const std::string& name, CFileHandle& source, CFileHandle& target, Copy copy)
{
    // The source child is opened first, so a storage missing there does not leave an empty one in
    // the target. A missing child gives true; one that is present but cannot be opened gives
    // false.
    CFileHandle from;
    if (!from.OpenExistingChild(name, &source))
        return !EntryExists(name, source, true); // a link there is refused, not skipped
    CFileHandle to;
    if (!to.OpenOrCreateChild(name, &target))
        return false;
    const bool copied = copy(from, to);
    from.Detach();
    to.Detach();
    return copied;
}

// Embedded files, of the document or of one molecule.
bool CopyEmbedded(CFileHandle& source, CFileHandle& target)
{
    return CopyChildStorage("Embedded", source, target, [](CFileHandle& from, CFileHandle& to) {
        return CopyNumberedStreams("Blob", from, to);
    });
}

bool CopyStreams(std::initializer_list<const char*> names, CFileHandle& source, CFileHandle& target)
{
    // The call stands to the left of && so that it runs even after an earlier failure. With the
    // operands swapped, the first failed stream would stop the copying of the rest.
    bool copied = true;
    for (const char* name : names)
        copied = CopyStream(name, source, target) && copied;
    return copied;
}

// Every molecule that will be copied must have a name that can become a file
// or an entry name on both sides; molecules left out of the map do not matter.
bool NamesAreStorable(const std::vector<std::string>& names,
                      const std::map<std::string, std::string>& nameMap)
{
    // The map leads from source name to target name. A pair such as "a/b" to "ab" is refused
    // because of its source side, and a target name of 32 bytes because of its length.
    for (const std::string& name : names) {
        auto it = nameMap.find(name);
        if (it != nameMap.end() && (!IsValidEntryName(name) || !IsValidEntryName(it->second)))
            return false;
    }
    return true;
}

bool CopyMolecules(CFileHandle& sourceList, const std::vector<std::string>& names,
                   CFileHandle& target, const std::map<std::string, std::string>& nameMap)
{
    CFileHandle targetListHandle;
    std::vector<std::string> targetNames;
    // Molecules are opened under the returned pointer, not under the local handle directly; null
    // means that no list could be opened or created.
    CFileHandle* pTargetList = target.OpenOrCreateMoleculeList(targetListHandle, targetNames);
    if (pTargetList == nullptr)
        return false;
    bool copied = true;
    for (const std::string& name : names) {
        auto it = nameMap.find(name);
        if (it == nameMap.end())
            continue;
        CFileHandle from;
        CFileHandle to;
        // A molecule that cannot be opened on either side turns the result false, but the loop
        // goes on with the next one.
        if (!from.OpenExistingChild(name, &sourceList) ||
            !to.OpenOrCreateChild(it->second, pTargetList)) {
            copied = false;
            continue;
        }
        copied = CopyMoleculeStreams(from, to) && copied;
        from.Detach();
        to.Detach();
    }
    targetListHandle.Detach();
    return copied;
}

// Copies the document-level content of an open source into an open target.
bool CopyDocumentContents(CFileHandle& source, CFileHandle* pSourceList,
                          const std::vector<std::string>& names, CFileHandle& target,
                          const std::map<std::string, std::string>& nameMap)
{
    bool copied = CopyStream("Document", source, target);
    // A source without a molecule list is not a failure; the other document parts are still
    // copied.
    if (pSourceList != nullptr)
        copied = CopyMolecules(*pSourceList, names, target, nameMap) && copied;
    copied = CopyEmbedded(source, target) && copied;
    copied = CopyChildStorage("Charts", source, target,
                              [](CFileHandle& from, CFileHandle& to) {
                                  return CopyStream("Plots", from, to);
                              }) &&
             copied;
    copied = CopyStream("TextSheet", source, target) && copied;
    copied = CopyChildStorage(
                 "Sheet", source, target,
                 [](CFileHandle& from, CFileHandle& to) {
                     return CopyStreams({"Labels", "Titles", "SheetData", "Calculator"}, from, to);
                 }) &&
             copied;
    return copied;
}

} // namespace

std::string DefaultDocumentExtension()
{
    return GetPreferences().m_fileStyle != 0 ? ".quordir" : ".quorvat";
}

bool ScanForMoleculesEntry(const std::string& path)
{
    // This searches for the bytes of the name at any offset and does not walk the entries of the
    // compound file, so true means only that the bytes occur somewhere.
    CStream file;
    if (!file.OpenFile(path, "rs"))
        return false;
    std::vector<uint8_t> block(kScanBlockSize);
    const auto* pName = std::begin(kMoleculesName);
    for (;;) {
        // Successive blocks overlap by 17 bytes, one less than the name. After a full block
        // covering 0 to 4095 the next starts at 4079, the first position where a name would not
        // have fitted whole. A file of exactly 4096 bytes then yields a last read of 17, too short
        // for the name, which ends the loop.
        const uint32_t count = file.Read(block.data(), kScanBlockSize);
        if (count < sizeof kMoleculesName)
            return false;
        if (std::search(block.begin(), block.begin() + count, pName, std::end(kMoleculesName)) !=
            block.begin() + count)
            return true;
        if (count < static_cast<uint32_t>(kScanBlockSize))
            return false; // the last, short block has been searched whole
        // Step back so that a name across two blocks is found.
        if (file.Seek(-static_cast<int32_t>(sizeof kMoleculesName - 1), SEEK_CUR) != 0)
            return false;
    }
}

// The signature test comes first, so the scan through the file is spent only on files that pass
// it.
bool IsCompoundDocument(const std::string& path)
{
    return HasCompoundSignature(path) && ScanForMoleculesEntry(path);
}

bool ContainsQmolFiles(const std::string& path)
{
    std::vector<std::string> names;
    ListQmolFiles(path, names);
    return !names.empty();
}

// A directory without the document banner falls through to unlink, which does not remove
// directories, so such a folder stays and the result is false.
bool RemoveDocument(const std::string& path)
{
    if (IsDirectoryDocument(path))
        return CDirectory::RemoveDirectoryDocument(path);
    return ::unlink(path.c_str()) == 0;
}

bool RemoveInUseMarker(const std::string& path)
{
    if (IsDirectoryDocument(path))
        return CDirectory::IsInUse(path) && CDirectory::RemoveFile(path + "/_inuse") == 1;
    if (!IsCompoundDocument(path))
        return false;
    CFileHandle handle;
    bool removed = false;
    // OPEN_IN_USE is the one result that leads to a removal; a document that opens normally has no
    // marker to take away and gives false. The marker stream is opened only to confirm that it
    // exists, and is closed again before it is removed.
    if (handle.Open(path, "r+", false) == OPEN_IN_USE) {
        CStream marker;
        if (marker.Open("_inuse", "r", &handle)) {
            marker.Close();
            removed = handle.RemoveStream("_inuse");
        }
    }
    handle.Close();
    return removed;
}

bool CopyDocumentStorage(const std::string& sourcePath, const std::string& targetPath,
                         bool toDirectory, const std::map<std::string, std::string>& nameMap)
{
    // Opening the target for writing would empty the source first.
    if (IsSameFile(sourcePath, targetPath))
        return false;
    // The name map is not consulted on this path: molecules keep their names and none is left out.
    if (HasCompoundSignature(sourcePath) && !toDirectory)
        return CopyFile(sourcePath, targetPath);

    CFileHandle source;
    if (source.Open(sourcePath, "r", false) != OPEN_OK) {
        source.Close(); // open after OPEN_IN_USE
        return false;
    }
    CFileHandle sourceListHandle;
    std::vector<std::string> names;
    CFileHandle* pSourceList = source.OpenExistingMoleculeList(sourceListHandle, names);
    // The target is only touched once the source is known to be copyable.
    if (!NamesAreStorable(names, nameMap)) {
        sourceListHandle.Detach();
        source.Close();
        return false;
    }

    CFileHandle target;
    bool copied = false;
    if (target.Open(targetPath, "w+", toDirectory) == OPEN_OK)
        copied = CopyDocumentContents(source, pSourceList, names, target, nameMap);
    // Close is called whether or not the target opened. The molecule list handle is detached
    // before the source it was opened from is closed.
    target.Close();
    sourceListHandle.Detach();
    source.Close();
    return copied;
}

bool CopyFile(const std::string& sourcePath, const std::string& targetPath)
{
    if (IsSameFile(sourcePath, targetPath))
        return false; // opening the target would empty the source
    CStream in;
    if (!in.OpenFile(sourcePath, "r"))
        return false;
    CStream out;
    // CloseChecked comes last and counts towards the result, since a write error may show up only
    // on closing. The source is opened before the target, so an unreadable source leaves an
    // existing target untouched.
    return out.OpenFile(targetPath, "w") && CopyContents(in, out) && out.CloseChecked();
}

bool CopyStream(const std::string& name, CFileHandle& source, CFileHandle& target)
{
    CStream in;
    if (!in.Open(name, "r", &source))
        return !EntryExists(name, source, false);
    CStream out;
    return out.Open(name, "w", &target) && CopyContents(in, out) && out.CloseChecked();
}

bool IsNumberedName(const std::string& prefix, const std::string& name)
{
    // With prefix "Blob", both "Blob12" and plain "Blob" pass, the latter because all_of holds for
    // an empty range, while "Blob1a" fails. The size test must precede all_of, which starts
    // prefix.size() characters into the name.
    return name.size() <= kMaxNumberedName && name.compare(0, prefix.size(), prefix) == 0 &&
           name.size() >= prefix.size() &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

bool CopyNumberedStreams(const std::string& prefix, CFileHandle& source, CFileHandle& target)
{
    std::vector<std::string> names;
    if (!source.ListStreams(names))
        return false;
    // Names that do not match the prefix are skipped without affecting the result.
    bool copied = true;
    for (const std::string& name : names) {
        if (IsNumberedName(prefix, name))
            copied = CopyStream(name, source, target) && copied;
    }
    return copied;
}

bool CopyMoleculeStreams(CFileHandle& source, CFileHandle& target)
{
    // A marker that cannot be written makes the result false, but the streams are still copied.
    bool copied = target.WriteMarkerFile();
    copied = CopyStreams({"Input", "Calculations", "Commands", "Geometry", "Molecule", "Rules",
                          "TextRules", "Output", "Output2", "Archive", "JobLog", "PropertyArchive",
                          "BinaryPropertyArchive", "MatchList", "CSDData", "info"},
                         source, target) &&
             copied;
    copied = CopyNumberedStreams("gr_request.", source, target) && copied;
    // The three prefixes need separate passes because a prefix must stand at the start of the
    // name: "MetaGraphic2" does not match "Graphic".
    copied = CopyChildStorage("Graphics", source, target,
                              [](CFileHandle& from, CFileHandle& to) {
                                  bool ok = CopyNumberedStreams("Graphic", from, to);
                                  ok = CopyNumberedStreams("MetaGraphic", from, to) && ok;
                                  return CopyNumberedStreams("StaticGraphic", from, to) && ok;
                              }) &&
             copied;
    copied = CopyEmbedded(source, target) && copied;
    return copied;
}
