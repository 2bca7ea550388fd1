#pragma once

// The Open command's dialog: a pop-up of ten file kinds chooses which files
// and folders are listed (directory documents and calculation folders by their
// marker entries, list files by their first line); the chosen kind is kept in
// the setting "OpenTypePref"; every chosen file goes to the session's open.
#include <cstdint>
#include <string>

class QWidget;

// A kind code: four characters, the first in the most significant byte.
constexpr uint32_t KindCode(const char (&text)[5])
{
    return (static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
}

// The kind shown next; the stored preference replaces it when the dialog opens.
extern uint32_t g_openKind;

// Shows the dialog and opens the chosen files in the order chosen; 0.
int RunNativeOpenDialog(QWidget* pMainWindow);

// Whether the item at the path is listed under the kind: folders without any
// marker are always listed (to be browsed).
bool NativeOpenFilterProc(const std::string& path, bool isFolder, uint32_t kind);

// The file's first line (1023 characters at most) begins with "MULTIPLE=" in
// any letter case; false for a missing, unreadable or empty file.
bool IsMultipleListFile(const std::string& path);
