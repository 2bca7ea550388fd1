#include "core/storage/MoleculeListFiles.h"

#include "platform/DirectoryListing.h"

#include <fstream>
#include <memory>

#include <sys/stat.h>

namespace {

// The longest first line looked at, as a 2048-byte line buffer holds it.
constexpr std::size_t kMaxLine = 2047;

// A regular file whose first line (ended by CR or LF) contains "INPUT=".
bool IsQmolFile(const std::string& path)
{
    struct stat info
    {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    char c = 0;
    while (line.size() < kMaxLine && in.get(c) && c != '\n' && c != '\r')
        line += c;
    return line.find("INPUT=") != std::string::npos;
}

} // namespace

void ListQmolFiles(const std::string& directory, std::vector<std::string>& names)
{
    std::vector<std::string> all;
    (void)ListDirectoryNames(directory, all);
    names.clear();
    for (const std::string& name : all) {
        if (IsQmolFile(directory + "/" + name))
            names.push_back(name);
    }
}
