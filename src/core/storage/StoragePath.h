#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CMsgStack;

// A directory-entry name as stored in a compound file: UTF-16LE with the
// character in the low byte, NUL-terminated, zero-filled, at most 31 characters.
using CEntryName = std::array<uint8_t, 64>;

// Cuts component n (1 = first) of a storage path into name.  Returns 1 when
// it is the last component, 2 when more follow (always for n = 0, with an
// empty name), 0 when the path has fewer than n components, -1 for an empty
// path or one not starting with "/".
[[nodiscard]] int PathComponent(std::string_view path, int n, CEntryName& name);

// 1 when path is "/" followed by components of 1 to 31 characters (no NUL)
// separated by single "/" and not ending in "/"; -1 otherwise.
[[nodiscard]] int IsValidStoragePath(std::string_view path);

// Splits a "|"-separated directory-list setting into paths.  Each path starts
// with "/" or "."; with relativeToBundle a leading "." becomes the application
// bundle's path.  On failure one failure message is added to messages and the
// paths completed before the fault stay in the list.
[[nodiscard]] bool ParseDirectoryList(std::string_view text, std::vector<std::string>& paths,
                                      CMsgStack& messages, bool relativeToBundle);
