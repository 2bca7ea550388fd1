#pragma once

// The start-up correction of stored settings.
#include <string>

class CPreferences;
class CSettingsStore;

// A directory list ("|"-joined) with every repeated directory after its first
// occurrence dropped, the order otherwise kept.
std::string RemoveDuplicateDirectories(const std::string& list);

// Raises concListQuota to 1 and JobMaxMemoryMB to 256 when they are lower,
// storing only a raised value, and stores both database directory lists
// ("QCDPaths2", "ReactionPaths2") without repeated directories.  False when
// the store could not be written.
[[nodiscard]] bool StoreCorrectedSettings(CPreferences& preferences, CSettingsStore& store);
