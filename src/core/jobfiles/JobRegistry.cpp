/*
 * Adds a line to the job registry by rewriting the file: the contents are read, extended in memory
 * and put back through the same CLockedFile, so that writers taking that lock do not lose each
 * other's lines.
 */
#include "core/jobfiles/JobRegistry.h"

#include "core/jobfiles/ReplaceLockedFile.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <sys/stat.h>

std::string JobRegistryPath()
{
    const char* pHome = std::getenv("HOME");
    if (pHome == nullptr || *pHome == '\0')
        return std::string();
    return std::string(pHome) + "/.quorvatrc/submit_quorvat";
}

int AppendJobRegistryLineAt(const std::string& path, const std::string& line)
{
    CLockedFile file;
    int result = file.Open(path, true);
    if (result != 0)
        return result;
    std::vector<char> contents;
    result = file.ReadAll(contents);
    if (result != 0)
        return result;
    // Without this, a last line "a:b" with no line feed would run into a new "c:d" as "a:bc:d".
    if (!contents.empty() && contents.back() != '\n')
        contents.push_back('\n');
    contents.insert(contents.end(), line.begin(), line.end());
    contents.push_back('\n');
    return file.Replace(contents.data(), contents.size());
}

int AppendJobRegistryLine(const std::string& line)
{
    const std::string path = JobRegistryPath();
    if (path.empty())
        return ENOENT;
    const std::string directory = path.substr(0, path.rfind('/'));
    // Only the last directory level is made; HOME itself must exist.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    return AppendJobRegistryLineAt(path, line);
}
