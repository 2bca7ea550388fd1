#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CPreferences;
class CSettingsStore;

// Reads every preference that has a settings key into preferences.  A key that
// is absent, or whose text is not a valid value, leaves the field as it was;
// the three job limits then take their computed defaults instead ("concListQuota"
// the processor count, "JobMaxMemoryMB" DefaultJobMemoryMB but at least 512,
// "JobMaxDiskGB" 5).  "Governor" is kept within 1..30.  Text fields marked Latin-1
// hold one byte per stored character (a character beyond U+00FF becomes "?");
// "ReactionPaths2" is stored in that form too, but holds any bytes (the UTF-8
// of its paths) exactly, and a stored text with a character beyond U+00FF
// reads as its UTF-8.
// The keys of the invalid values are returned so that the caller can report them.
std::vector<std::string> LoadPreferences(CPreferences& preferences, const CSettingsStore& store);

// Writes every preference that has a settings key but "dialog_buttons" (numbers
// in the C locale) and syncs the store; false when the store could not be
// written.  A directory list that did not parse at start-up and is unchanged
// since is not written, so its stored text stays whole.
[[nodiscard]] bool SavePreferences(const CPreferences& preferences, CSettingsStore& store);

// A directory list cleaned up: parsed by ParseDirectoryList (a leading "."
// becomes the bundle directory), repeated paths after the first dropped, joined
// by "|".  A list with an invalid entry keeps the paths before it, unconverted,
// and names the entry.
struct CCleanedDirectoryList
{
    std::string m_list;
    std::optional<std::string> m_invalidEntry;
};
CCleanedDirectoryList CleanDirectoryListChecked(std::string_view text);
std::string CleanDirectoryList(std::string_view text);

// The stored text of a directory list ("QCDPaths2" or "ReactionPaths2") in
// the form the record holds it, as the load reads it; nothing when the key is
// absent.  The writer stores a record's text as the save does.  Any other key
// throws std::invalid_argument.
std::optional<std::string> ReadDirectoryListText(const CSettingsStore& store, std::string_view key);
void WriteDirectoryListText(CSettingsStore& store, std::string_view key, const std::string& text);

// The start-up correction, right after the load: "concListQuota" below 1 becomes
// 1 and "JobMaxMemoryMB" below 256 becomes 256 (each written only when changed);
// both database directory lists ("QCDPaths2", "ReactionPaths2") are cleaned and
// written.  A list with an invalid entry is used in its valid part but its
// stored text is left as it is, and a message naming the entry is added to
// problems.  False when the store could not be written.
[[nodiscard]] bool NormalizePathsAndJobLimits(CPreferences& preferences, CSettingsStore& store,
                                              std::vector<std::string>& problems);

// The default memory limit per job in megabytes: physical memory shared by
// concListQuota jobs, less 96 MiB, clamped to 0..4294967295 (a quota of 0
// gives the maximum, a negative one 0).
uint32_t DefaultJobMemoryMB(uint64_t physicalMemoryBytes, int32_t concListQuota);
// The same for this machine and the program's "concListQuota".
uint32_t DefaultJobMemoryMB();

// An address as messages and the debug log may show it: scheme and host only,
// so that a user name, password, path or query never appears in clear.  Text
// without "://" gives "(address)".
std::string UrlForMessages(std::string_view url);
