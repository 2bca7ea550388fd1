#include "core/sheet/MoleculeListFiles.h"

#include <fstream>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// The longest first line looked at, as a 2048-byte line buffer holds it.
constexpr std::size_t kMaxLine = 2047;

struct CDirCloser
{
    void operator()(DIR* pDir) const { ::closedir(pDir); }
};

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
    names.clear();
    std::unique_ptr<DIR, CDirCloser> pDir(::opendir(directory.c_str()));
    if (!pDir)
        return;
    while (const dirent* pEntry = ::readdir(pDir.get())) {
        const std::string name = pEntry->d_name;
        if (name != "." && name != ".." && IsQmolFile(directory + "/" + name))
            names.push_back(name);
    }
}
