/*
 * Recognises molecule and list files by a marker in their text or by their name, and finds them in
 * a directory. The content tests share AnyLine, which reads a file line by line and stops at the
 * first match. ListQmolFiles filters a directory listing through StaysInside and IsQmolFile, while
 * FindMoleculeListFiles goes by name in a directory and by content for a single file.
 */
#include "core/storage/MoleculeListFiles.h"

#include "core/storage/FreeDeleter.h"
#include "core/storage/PathFunctions.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "core/storage/TextLineReader.h"
#include "platform/DirectoryListing.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>

#include <sys/stat.h>

namespace {

std::optional<struct stat> Status(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file counts as regular here; StaysInside
    // uses lstat to see the link itself.
    struct stat info
    {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return info;
}

bool IsRegular(const std::string& path)
{
    const auto info = Status(path);
    return info && S_ISREG(info->st_mode);
}

// Whether a line of the regular file passes the test; only the first line
// when firstOnly.
bool AnyLine(const std::string& path, bool firstOnly,
             const std::function<bool(const std::string&)>& test)
{
    // Checked before the open, since opening a named pipe for reading would wait for a writer.
    if (!IsRegular(path))
        return false;
    CStream stream;
    if (!stream.OpenFile(path, "r"))
        return false;
    CTextLineReader lines(stream);
    std::string line;
    while (lines.Next(line)) {
        if (test(line))
            return true;
        // Reached after the first line has been tested, so firstOnly still gives that line its
        // chance; an empty file never gets here and yields false.
        if (firstOnly)
            return false;
    }
    return false;
}

bool Contains(const std::string& text, const char* pPart)
{
    return text.find(pPart) != std::string::npos;
}

std::string RealPath(const std::string& path)
{
    // With a null buffer realpath allocates the result with malloc, so it is freed through
    // CMallocPtr; a failure gives an empty string.
    CMallocPtr<char> pResolved(::realpath(path.c_str(), nullptr));
    return pResolved ? std::string(pResolved.get()) : std::string();
}

// An entry of the directory that is no symbolic link, or one whose target
// lies inside the directory: a list never reaches files elsewhere.
bool StaysInside(const std::string& entry, const std::string& resolvedDirectory)
{
    struct stat info
    {};
    if (::lstat(entry.c_str(), &info) != 0)
        return false;
    if (!S_ISLNK(info.st_mode))
        return true;
    const std::string target = RealPath(entry);
    // The "/" after the prefix is what separates siblings: for the directory "/d/list" the target
    // "/d/list2/x" shares all 7 characters, but its next one is "2", so it is refused.
    return !resolvedDirectory.empty() && target.size() > resolvedDirectory.size() &&
           target.compare(0, resolvedDirectory.size(), resolvedDirectory) == 0 &&
           target[resolvedDirectory.size()] == '/';
}

bool IsListFileName(const std::string& name)
{
    const std::string extension = ".qlst";
    // The size test keeps the start of substr from wrapping below zero for names shorter than the
    // extension.
    return EqualsNoCase(name, "listoutput") ||
           (name.size() >= extension.size() &&
            EqualsNoCase(std::string_view(name).substr(name.size() - extension.size()), extension));
}

} // namespace

bool IsMoleculeListFile(const std::string& path)
{
    return AnyLine(path, false, [](const std::string& line) {
        return Contains(line, "MULTIPLE=") || Contains(line, "BEGIN_MOLECULE_ORDERING=");
    });
}

bool IsQmolFile(const std::string& path)
{
    return AnyLine(path, true, [](const std::string& line) { return Contains(line, "INPUT="); });
}

void ListQmolFiles(const std::string& directory, std::vector<std::string>& names)
{
    names.clear();
    std::vector<std::string> all;
    if (!ListDirectoryNames(directory, all))
        return;
    // Resolved once for all entries. If this fails, links are refused but plain files are still
    // listed.
    const std::string resolved = RealPath(directory);
    for (const std::string& name : all) {
        const std::string entry = directory + "/" + name;
        // The link test comes first, so a file outside the directory is not opened.
        if (StaysInside(entry, resolved) && IsQmolFile(entry))
            names.push_back(name);
    }
}

void FindMoleculeListFiles(std::string& path, std::string& listPath, std::string& sheetPath)
{
    listPath.clear();
    const auto info = Status(path);
    if (!info)
        return;
    if (!S_ISREG(info->st_mode)) {
        std::vector<std::string> names;
        if (!ListDirectoryNames(path, names))
            return;
        for (const std::string& name : names) {
            if (IsListFileName(name))
                listPath = path + "/" + name;
            else if (EqualsNoCase(name, "sheet"))
                sheetPath = path + "/" + name;
        }
        return;
    }
    if (!IsMoleculeListFile(path))
        return;
    // Both outputs are copied before splitPath shortens path: "/d/listoutput" becomes listPath and
    // sheetPath, and path ends as "/d".
    listPath = path;
    sheetPath = path;
    splitPath(path, &path, nullptr);
}
