/*
 * Reads a directory's entries into the caller's vector, through a handle that closes itself on the
 * way out.
 */
#include "platform/DirectoryListing.h"

#include <dirent.h>

#include <memory>

namespace {

struct CDirCloser
{
    void operator()(DIR* pDir) const { ::closedir(pDir); }
};

} // namespace

bool ListDirectoryNames(const std::string& path, std::vector<std::string>& names)
{
    names.clear();
    std::unique_ptr<DIR, CDirCloser> pDir(::opendir(path.c_str()));
    if (!pDir)
        return false;
    while (const dirent* pEntry = ::readdir(pDir.get())) {
        // Copied at once, because a later readdir may overwrite the entry.
        const std::string name = pEntry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    return true;
}
