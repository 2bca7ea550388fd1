/*
 * Keeps an existing file or folder under another name while a save writes to its path. MoveAside
 * renames it, then Commit deletes it or Restore puts it back. A non-empty m_asidePath marks the
 * pending state and both calls clear it, so the destructor restores only when neither has run.
 */
#include "gui/document/PendingReplacement.h"

#include "core/storage/PathFunctions.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

// A free hidden name beside the path.
std::string AsideName(const std::string& path)
{
    const std::string directory = GetPathDirectory(path);
    const std::string name = path.substr(directory.empty() ? 0 : directory.size() + 1);
    const std::string prefix = (directory.empty() ? std::string() : directory + "/") + "." + name;
    // For "/a/b.x" in process 12 the first candidate is "/a/.b.x.replaced-12-0". symlink_status
    // does not follow links, so a dangling link counts as taken.
    for (int number = 0;; ++number) {
        std::string candidate =
            prefix + ".replaced-" + std::to_string(getpid()) + "-" + std::to_string(number);
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error)))
            return candidate;
    }
}

} // namespace

bool RemoveItem(const std::string& path)
{
    std::error_code error;
    std::filesystem::remove_all(path, error);
    // A path that never existed also counts as removed.
    return !error && !std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

CPendingReplacement::~CPendingReplacement()
{
    Restore();
}

int CPendingReplacement::MoveAside(const std::string& path)
{
    const std::string aside = AsideName(path);
    if (std::rename(path.c_str(), aside.c_str()) != 0)
        return errno != 0 ? errno : EIO;
    m_path = path;
    m_asidePath = aside;
    return 0;
}

void CPendingReplacement::Commit()
{
    if (!IsPending())
        return;
    (void)RemoveItem(m_asidePath);
    m_asidePath.clear();
}

void CPendingReplacement::Restore()
{
    if (!IsPending())
        return;
    // The path must be clear first, as rename cannot replace a folder that has contents.
    if (RemoveItem(m_path))
        (void)std::rename(m_asidePath.c_str(), m_path.c_str());
    m_asidePath.clear();
}
