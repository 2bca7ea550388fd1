#pragma once

// An existing item that a save is about to replace.  The item is moved aside
// (renamed to a hidden name in its folder) before the save and removed only
// once the save has succeeded; when the save fails it is put back, so a
// failed save loses nothing.
#include <string>

class CPendingReplacement
{
public:
    CPendingReplacement() = default;
    // An item still aside is put back.
    ~CPendingReplacement();
    CPendingReplacement(const CPendingReplacement&) = delete;
    CPendingReplacement& operator=(const CPendingReplacement&) = delete;

    // 0 when the item at the path is aside, else the system's error number.
    int MoveAside(const std::string& path);
    bool IsPending() const { return !m_asidePath.empty(); }
    // The new item took the place: the old one is removed (a folder with its
    // tree; symbolic links are removed, never followed).
    void Commit();
    // The save failed: what it left at the path goes, the old item returns.
    void Restore();

private:
    std::string m_path;
    std::string m_asidePath;
};

// Removes a file, or a folder with its whole tree without following symbolic
// links; true when nothing is left at the path.
bool RemoveItem(const std::string& path);
