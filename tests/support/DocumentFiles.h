#pragma once

// What a saved document leaves on disk, read without the storage engine, so
// that a failed save can be shown to have changed nothing.

#include "FileContents.h"

#include <filesystem>
#include <map>
#include <string>

// Every file of a document with its bytes; the lock file is not content.
inline std::map<std::string, std::string> DocumentBytes(const std::string& path)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    if (fs::is_regular_file(path)) {
        files[""] = ReadFileText(path);
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(path))
        if (entry.is_regular_file() && entry.path().filename() != "_locked")
            files[fs::relative(entry.path(), path).string()] = ReadFileText(entry.path().string());
    return files;
}

// Entries directly in a folder: a failed save must leave no temporary beside
// the document.
inline int CountEntries(const std::string& directory)
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory))
        ++count;
    return count;
}
