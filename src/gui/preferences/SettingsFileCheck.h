#pragma once

// The start-up check of the program's settings file.  The platform's reader
// of that file stops at the first line it cannot follow (a quote left open
// runs on to the end of the file) and keeps nothing after it, and the next
// save writes the file again from what it kept: one damaged line would cost
// every setting after it.  So the file is read line by line first, and a line
// the reader could stumble over is taken out before the reader sees it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CSettingsTextCheck
{
    // The sound lines, each ended by "\n".
    std::string m_soundText;
    // The lines left out, counted from 1 ("\n" ends a line).
    std::vector<size_t> m_damagedLines;
    // No sound setting is left, or the damaged lines outnumber the sound ones:
    // the text is no settings file at all.
    bool m_unreadable = false;
};

// Sorts the lines of a settings file.  A sound line is valid UTF-8 without
// control characters but tabs, with every quote closed and no backslash at
// its end, and is blank, a comment (";"), a group ("[" with "]") or a key
// with "=".
CSettingsTextCheck CheckSettingsText(std::string_view text);

// Checks the settings file at path, before anything reads it.  A file with
// damaged lines is written again without them, and the file as it was is kept
// beside it as "<path>.damaged"; an unreadable file is moved aside to
// "<path>.unreadable", so that its settings start from their defaults but it
// is never written over.  Returns what was done, for the user; nothing when
// the file is sound, absent or cannot be opened.
std::optional<std::string> MendSettingsFile(const std::string& path);
